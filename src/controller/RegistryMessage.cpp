/*
 * Turns message IDs and registry files into report text. A lookup goes from file text to parsed
 * document to "Messages" to the entry, and leaves with an empty string at the first step that
 * fails. Filling is a separate call on the text the lookup returned, and the functions share no
 * state, so they can be used in any order.
 */
#include "RegistryMessage.h"

#include "CGlobal.h"
#include "CHIntent.h"
#include "CLogger.h"

#include <QMap>

RegistryMessageId splitMessageId(const QString& messageId)
{
    const QStringList parts = messageId.split(QLatin1Char('.'));
    const QString& first = parts.first();
    return {parts.last(), first.compare(QLatin1String("KAVO"), Qt::CaseInsensitive) == 0
                              || first.compare(QLatin1String("ZORBKAVO"), Qt::CaseInsensitive) == 0};
}

QString registryResolution(const QString& path, const QString& messageId, bool withMessage)
{
    QString text;
    if (!CGlobal::readFromFile(text, path)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Reading Contents from file %1 failed").arg(path));
        return QString();
    }
    const HSharedPtr registry = CHIntent::toHIntentFromJson(text);
    if (!registry) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Could not convert JSON content from %1 to HIntent").arg(path));
        return QString();
    }
    bool ok = false;
    const HSharedPtr messages = registry->gh(QStringLiteral("Messages"), ok);
    if (!ok) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("File %1 does not contain 'Messages' section").arg(path));
        return QString();
    }
    // An empty ID skips the lookup and becomes a null entry, so it ends in the same error as an
    // unknown ID.
    const HSharedPtr entry = messageId.isEmpty() ? HSharedPtr() : messages->gh(messageId, ok);
    if (!entry) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("File %1 does not contain %2 code").arg(path, messageId));
        return QString();
    }
    QString result = entry->gs(QStringLiteral("Resolution"), ok);
    if (withMessage) {
        const QString message = entry->gs(QStringLiteral("Message"), ok);
        // No separator is put between the two texts: "Disk full." and "Retry." give "Disk
        // full.Retry.", while a resolution of "none" gives "Disk full." alone.
        result = result.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0 ? message : message + result;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Resolution message is%1").arg(result));
    return result;
}

namespace {

// The number of a placeholder starting at `at` ("%" then one or two
// digits, not "%0"), 0 when there is none; `length` its characters.
int placeholderAt(const QString& text, int at, int& length)
{
    // At most two digits are taken, so "%123" is placeholder 12 followed by a plain "3", and "%05"
    // is placeholder 5 with length 3.
    if (text[at] != QLatin1Char('%') || at + 1 >= text.size() || !text[at + 1].isDigit())
        return 0;
    int number = text[at + 1].digitValue();
    length = 2;
    if (at + 2 < text.size() && text[at + 2].isDigit()) {
        number = number * 10 + text[at + 2].digitValue();
        length = 3;
    }
    return number;
}

} // namespace

QString fillMessageArguments(const QString& text, const QStringList& arguments)
{
    // The placeholders present, lowest first, each mapped to its argument.
    QMap<int, QString> filled;
    int length = 0;
    for (int i = 0; i < text.size(); ++i)
        if (const int number = placeholderAt(text, i, length))
            filled.insert(number, QString());
    int next = 0;
    // The map's key order decides who gets which argument: "%3 %1 %3" with "a", "b" maps 1 to "a"
    // and 3 to "b", giving "b a b". The loop header has no increment because erase() already
    // returns the next entry.
    for (auto it = filled.begin(); it != filled.end(); ) {
        if (next < arguments.size())
            (it++).value() = arguments[next++];
        else
            it = filled.erase(it);
    }
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size();) {
        const int number = placeholderAt(text, i, length);
        const auto it = number ? filled.constFind(number) : filled.constEnd();
        if (it != filled.constEnd()) {
            out += it.value();
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}
