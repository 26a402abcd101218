/*
 * Turns raw text and task records into checked names, keys and orders, and answers anything unfit
 * with an empty or false result instead of an error. actuatorName() is the common root of the
 * actuator rules: pieceKeys() and listedNamespace() both compare against its result and give up
 * when it is empty. runningOrder() reaches each task's settings through baselineSettings(). The
 * two gpg functions fit together, since the upper-case fingerprints that primaryFingerprints()
 * collects have the form signatureTrusted() looks up. No state is kept between calls.
 */
#include "ConfigureRules.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace ConfigureRules {

QString actuatorName(const QString& type)
{
    if (type.compare(QLatin1String("BIOS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("biosActuatorZIP");
    if (type.compare(QLatin1String("STORAGE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("localStorageActuatorZIP");
    return QString();
}

QStringList pieceKeys(const QByteArray& listing, const QString& type)
{
    // The name holds letters only, so it can go into the pattern below without escaping.
    const QString name = actuatorName(type);
    if (name.isEmpty())
        return {};
    const int nul = listing.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? listing : listing.left(nul));
    const QRegularExpression whole(QStringLiteral("^%1([0-9]*)$").arg(name));
    // The suffix's digits, leading zeros aside, ordered by length then text:
    // the numeric order at any length. Ties (suffixes "01" and "1") keep the
    // shorter key first.
    struct Piece
    {
        QString digits;
        QString key;
    };
    QList<Piece> pieces;
    QSet<QString> seen;
    // Lines are matched untrimmed and case-sensitively, so a key with a blank before or after it
    // is passed over.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = whole.match(line);
        if (!m.hasMatch() || seen.contains(line))
            continue;
        seen.insert(line);
        QString digits = m.captured(1);
        // Stops at one digit, so "007" becomes "7" and "000" becomes "0" rather than empty, which
        // would sort as the bare name.
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        pieces.append({digits, line});
    }
    // Digits are compared as text, never converted, so a long suffix cannot overflow. Of the
    // suffixes "10", "9" and none, the bare name comes first, then "9" because it is shorter, then
    // "10".
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        if (a.digits.isEmpty() != b.digits.isEmpty())
            return a.digits.isEmpty();
        if (a.digits.size() != b.digits.size())
            return a.digits.size() < b.digits.size();
        if (a.digits != b.digits)
            return a.digits < b.digits;
        return a.key.size() < b.key.size();
    });
    QStringList keys;
    for (const Piece& p : pieces)
        keys << p.key;
    // The joined file takes the bare name: a BLOB of that name is the
    // actuator only when it stands alone.
    if (keys.size() > 1 && keys.first() == name)
        keys.removeFirst();
    return keys;
}

QString listedNamespace(const QString& programName, const QString& type)
{
    // The leading slash yields an empty first part: "/ns/biosActuatorZIP" splits into "", "ns" and
    // the actuator name, which is the minimum of three.
    const QStringList parts = programName.split(QLatin1Char('/'));
    if (parts.size() < 3)
        return QString();
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    const QString ns = parts.at(parts.size() - 2);
    const QString name = actuatorName(type);
    if (name.isEmpty() || parts.last() != name || !allowed.match(ns).hasMatch())
        return QString();
    return ns;
}

HSharedPtr baselineSettings(const HSharedPtr& task)
{
    bool ok = false;
    const HSharedPtr properties = task ? task->gh(QStringLiteral("Properties"), ok) : HSharedPtr();
    if (!ok || !properties)
        return HSharedPtr();
    const HSharedPtr baseline = properties->gh(QStringLiteral("BaselineSettings"), ok);
    return ok ? baseline : HSharedPtr();
}

QList<QPair<QString, int>> runningOrder(const HIntentList& tasks)
{
    // The map iterates its keys in ascending order and each list keeps insertion order, which
    // together give the running order without a sort. Orders 2, 1, 2 at positions 0, 1, 2 come out
    // as positions 1, 0, 2.
    QMap<long long, QList<QPair<QString, int>>> byOrder;
    for (int i = 0; i < tasks.size(); ++i) {
        const HSharedPtr baseline = baselineSettings(tasks.at(i));
        if (!baseline)
            continue;
        bool ok = false;
        const QString type = baseline->gs(QStringLiteral("Type"), ok);
        if (!ok)
            continue;
        const int order = baseline->gi(QStringLiteral("Order"), ok);
        if (!ok)
            continue;
        byOrder[order].append(qMakePair(type, i));
    }
    QList<QPair<QString, int>> order;
    for (const auto& sameOrder : byOrder)
        order += sameOrder;
    return order;
}

bool signatureTrusted(const QByteArray& status, const QSet<QString>& trusted)
{
    // Two separate flags because both lines are required, in whichever order they appear.
    bool good = false, valid = false;
    for (const QByteArray& raw : status.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("[GNUPG:] "))
            continue;
        // Nine characters are the length of the "[GNUPG:] " prefix, so the first word is the
        // keyword.
        const QList<QByteArray> words = line.mid(9).split(' ');
        const QByteArray& keyword = words.first();
        // One such line refuses the whole output, even after a good signature was seen.
        if (keyword == "BADSIG" || keyword == "ERRSIG" || keyword == "EXPKEYSIG" || keyword == "REVKEYSIG"
            || keyword == "EXPSIG")
            return false;
        if (keyword == "GOODSIG")
            good = true;
        // VALIDSIG <fpr> <date> <stamp> <expiry> <version> <reserved> <algo>
        //          <hash> <class> <primary fpr>
        if (keyword == "VALIDSIG") {
            // With the keyword as word 0, the primary fingerprint is word 10, hence at least 11
            // words. A shorter line is refused, and so is the output when one of several valid
            // signatures comes from a key outside the set.
            if (words.size() < 11 || !trusted.contains(QString::fromLatin1(words.at(10)).toUpper()))
                return false;
            valid = true;
        }
    }
    return good && valid;
}

QSet<QString> primaryFingerprints(const QByteArray& colonListing)
{
    QSet<QString> prints;
    // Set by a "pub" record and cleared by the first "fpr" after it or by a "sub", so the
    // fingerprint of a subkey is not collected.
    bool afterPrimary = false;
    for (const QByteArray& line : colonListing.split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.first() == "pub") {
            afterPrimary = true;
        } else if (fields.first() == "fpr" && afterPrimary) {
            static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
            // The fingerprint is the tenth colon-separated field, index 9; a shorter record gives
            // an empty text, which the pattern rejects.
            const QString print = fields.size() > 9 ? QString::fromLatin1(fields.at(9)) : QString();
            if (hex.match(print).hasMatch())
                prints.insert(print.toUpper());
            afterPrimary = false;
        } else if (fields.first() == "sub") {
            afterPrimary = false;
        }
    }
    return prints;
}

} // namespace ConfigureRules
