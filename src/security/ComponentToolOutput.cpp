/*
 * Turns the raw output of rpm and sha512sum into names, sets and single values that callers can
 * compare with what they expect. The package and digest checks split the output with lines() and
 * take every text before a colon as a possible name. Reading a signature takes two steps:
 * signatureLine() picks the line, then keyIdOf() cuts the key ID out of it.
 */
#include "ComponentToolOutput.h"

#include "GlobalConstants.h"
#include "KnownSigningKeys.h"

#include <QRegularExpression>

namespace {

// The signature field of "rpm -qpi", and the description that ends the fields:
// the description's own lines are the packager's free text.
const QRegularExpression kSignatureLabel(QStringLiteral("^Signature\\s*:"));
const QRegularExpression kDescriptionStart(QStringLiteral("^Description\\s*:"));

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n'));
}

// Every text before a ":" of the line: the names the line may be about.
QStringList prefixesBeforeColons(const QString& line)
{
    QStringList prefixes;
    // A name may hold colons itself, so "a:b.rpm: OK" gives both "a" and "a:b.rpm"; the caller
    // decides which one counts.
    for (int colon = line.indexOf(QLatin1Char(':')); colon >= 0; colon = line.indexOf(QLatin1Char(':'), colon + 1))
        prefixes << line.left(colon);
    return prefixes;
}

} // namespace

namespace ComponentToolOutput {

QStringList lines(const QByteArray& output)
{
    QStringList result = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    // Text that ends in a line feed splits into one empty piece too many. Only that piece goes, so
    // blank lines before it stay, and empty output gives an empty list.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

QSet<QString> checksigPassed(const QByteArray& output, const QStringList& paths)
{
    QSet<QString> wanted;
    for (const QString& path : paths) {
        if (!holdsLineBreak(path))
            wanted.insert(path);
    }
    static const QRegularExpression verdict(RPM_CHECKSIG_REGEX);
    QHash<QString, int> linesAbout;
    QSet<QString> passing;
    for (const QString& line : lines(output)) {
        for (const QString& prefix : prefixesBeforeColons(line)) {
            if (!wanted.contains(prefix))
                continue;
            // Counted before the verdict is looked at: one OK line and one failing line about the
            // same path give 2, and the path is dropped below.
            ++linesAbout[prefix];
            const QRegularExpressionMatch match = verdict.match(line);
            if (match.hasMatch() && match.captured(1) == prefix)
                passing.insert(prefix);
        }
    }
    QSet<QString> passed;
    for (const QString& path : passing) {
        if (linesAbout.value(path) == 1)
            passed.insert(path);
    }
    return passed;
}

QString signatureLine(const QByteArray& output)
{
    QString found;
    int count = 0;
    for (const QString& line : lines(output)) {
        // Reading on into the free text could raise the count to 2 and lose the real line.
        if (kDescriptionStart.match(line).hasMatch())
            break;
        if (kSignatureLabel.match(line).hasMatch()) {
            found = line;
            ++count;
        }
    }
    return count == 1 ? found : QString();
}

QString keyIdOf(const QString& signatureLine, KeyIdProblem& problem)
{
    if (!signatureLine.contains(QLatin1String("key ID"), Qt::CaseInsensitive)) {
        problem = KeyIdProblem::NotFound;
        return QString();
    }
    // A line ending in a blank has an empty last section and so becomes Unparsable; a word shorter
    // than eight characters is returned whole.
    const QString keyId = signatureLine.section(QLatin1Char(' '), -1).trimmed().right(8);
    problem = keyId.isEmpty() ? KeyIdProblem::Unparsable : KeyIdProblem::None;
    return keyId;
}

QString linesHolding(const QByteArray& output, const QString& text)
{
    QStringList holding;
    for (const QString& line : lines(output)) {
        if (line.contains(text, Qt::CaseSensitive))
            holding << line;
    }
    return holding.join(QLatin1Char(' ')).trimmed();
}

QStringList missingKnownKeys(const QByteArray& output)
{
    const QString installed = QString::fromLocal8Bit(output).simplified();
    QStringList missing;
    for (const KnownSigningKey& key : KnownSigningKeys::all()) {
        if (!KnownSigningKeys::installedExpression(key).match(installed).hasMatch())
            missing << KnownSigningKeys::resourceName(key);
    }
    return missing;
}

DigestCheck digestCheck(const QByteArray& output)
{
    static const QString ok = QStringLiteral(": OK");
    DigestCheck check;
    for (const QString& line : lines(output)) {
        // "a.rpm: OK" puts "a.rpm" into both sets, "a.rpm: FAILED" into named only.
        if (line.endsWith(ok))
            check.passed.insert(line.chopped(ok.size()));
        for (const QString& prefix : prefixesBeforeColons(line))
            check.named.insert(prefix);
    }
    return check;
}

QStringList keyListEntries(const QString& text)
{
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

} // namespace ComponentToolOutput
