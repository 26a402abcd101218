/*
 * Cuts the JSON out of an answer body and reads documents, error IDs and text members from it.
 * Both body readers go through jsonPart and then the parser, and they set their output argument
 * only once the value has been read, so a caller's earlier value survives a failure.
 */
#include "ToviBody.h"

#include "CLogger.h"
#include "GlobalConstants.h"
#include "LoggableText.h"
#include "RetCode.h"

namespace ToviBody {

QString jsonPart(const QByteArray& body)
{
    const int brace = body.indexOf('{');
    if (brace < 0)
        return QString();
    // The NUL is searched for from the brace on, so one in the skipped prefix does not cut the
    // text: "x\0{}\0y" yields "{}".
    const int nul = body.indexOf('\0', brace);
    return QString::fromUtf8(body.constData() + brace, (nul < 0 ? body.size() : nul) - brace);
}

int readDocument(const QByteArray& body, HSharedPtr& document)
{
    const QString text = jsonPart(body);
    if (text.isEmpty())
        return RC_FAILURE;
    const HSharedPtr read = CHIntent::toHIntentFromJson(text);
    if (!read)
        return RC_FAILURE;
    document = read;
    return RC_OK;
}

bool readErrorMessageId(const QByteArray& body, QString& messageId)
{
    // A body without a brace is left quietly, without the log line used below.
    if (!body.contains('{'))
        return false;
    const QString text = jsonPart(body);
    if (text.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No error details in response"));
        return false;
    }
    const HSharedPtr document = CHIntent::toHIntentFromJson(text);
    if (!document)
        return false;
    bool ok = false;
    const HSharedPtr error = document->gh(QStringLiteral("error"), ok);
    if (!ok)
        return false;
    const HIntentList details = error->ghl(MSG_EXTENSION_INFO, ok);
    if (details.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No error details in response"));
        return false;
    }
    const QString id = details.first()->gs(MSGID, ok);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor Error Msg ID is %1").arg(LoggableText::of(id)));
    if (ok)
        messageId = id;
    return ok;
}

QString textMember(const CHIntent& document, const QString& member)
{
    // The kind is checked before reading, so a number or bool never comes out as text.
    if (document.type(member) != QMetaType::QString)
        return QString();
    bool ok = false;
    const QString text = document.gs(member, ok);
    return ok && text != QLatin1String("null") ? text : QString();
}

} // namespace ToviBody
