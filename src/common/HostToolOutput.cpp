/*
 * Turns the raw bytes of tool output into answers by splitting them into lines and fields, or by
 * trimming a single value, and then matching or converting the text. The readers share no state,
 * and each checks the number of parts before it takes one by position, so short output ends in
 * false, zero or unchanged counts.
 */
#include "HostToolOutput.h"

#include <QRegularExpression>

#include <limits>

namespace HostToolOutput {

namespace {

// Tool output as text lines; Latin-1 keeps every byte a character.
QStringList lines(const QByteArray& output)
{
    return QString::fromLatin1(output).split(QLatin1Char('\n'));
}

} // namespace

bool lspciShowsDevice(const QByteArray& output, const QString& vendor, const QString& device,
                      const QString& subsystemVendor, const QString& subsystemDevice)
{
    // The identifiers are escaped and so match literally; an empty one would match anywhere.
    const QRegularExpression pattern(QRegularExpression::escape(vendor) + ".*"
                                     + QRegularExpression::escape(device) + ".*"
                                     + QRegularExpression::escape(subsystemVendor) + ".*"
                                     + QRegularExpression::escape(subsystemDevice));
    for (const QString& line : lines(output)) {
        if (pattern.match(line).hasMatch())
            return true;
    }
    return false;
}

bool esxiVersion(const QByteArray& output, QString& version)
{
    const int zero = output.indexOf('\0');
    const QString text = QString::fromLatin1(zero < 0 ? output : output.left(zero)).trimmed();
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() <= 2)
        return false;
    version = parts.at(2);
    return true;
}

int64_t uptimeMilliseconds(const QByteArray& output)
{
    bool ok = false;
    // simplified() drops the line break the tool prints after the number.
    const qint64 microseconds = QString::fromLatin1(output).simplified().toLongLong(&ok, 10);
    return ok ? microseconds / 1000 : 0;
}

int64_t uptimeSeconds(const QByteArray& output)
{
    return uptimeMilliseconds(output) / 1000;
}

uint64_t dfFreeBytes(const QByteArray& output)
{
    const QStringList outputLines = lines(output);
    if (outputLines.size() < 2)
        return 0;
    const QStringList fields = outputLines.at(1).simplified().split(QLatin1Char(' '));
    if (fields.size() < 4)
        return 0;
    bool ok = false;
    const qulonglong blocks = fields.at(3).toULongLong(&ok, 10);
    if (!ok)
        return 0;
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    // Compared before multiplying, because the product could wrap: the limit is 2^54 - 1 blocks,
    // and 2^54 blocks times 1024 would give 0.
    return blocks > most / 1024 ? most : blocks * 1024;
}

bool psShowsProcess(const QByteArray& output, const QString& processName)
{
    // The name enters the pattern unescaped, and nothing anchors its left side, so a path before
    // it is accepted.
    const QRegularExpression pattern(processName + QStringLiteral("($|\\s)"));
    if (!pattern.isValid())
        return false;
    for (const QString& line : lines(output)) {
        if (pattern.match(line.trimmed()).hasMatch())
            return true;
    }
    return false;
}

// Adds to the caller's counts without resetting them.
void countKavoProcesses(const QByteArray& output, int& serviceCount, int& onDemandCount)
{
    const QString name = QStringLiteral("kavo");
    for (const QString& rawLine : lines(output)) {
        const QString line = rawLine.simplified();
        // The last occurrence skips folder names: "/opt/kavo/kavo -x" leaves "kavo -x", which
        // splits at the dash into "kavo" and "x" and counts as on-demand.
        const int at = line.lastIndexOf(name, -1, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const QString tail = line.mid(at).trimmed();
        const QStringList bySlash = tail.split(QLatin1Char('/'));
        if (bySlash.size() >= 2) {
            // The search ignored case, but this comparison does not, so "KAVO /svc" is not
            // counted.
            if (bySlash.at(0).trimmed() == name && bySlash.at(1).trimmed() == QLatin1String("svc"))
                ++serviceCount;
            continue;
        }
        const QStringList byDash = tail.split(QLatin1Char('-'));
        if (byDash.size() >= 2 && byDash.at(0).trimmed() == name)
            ++onDemandCount;
    }
}

bool cdromDriveNames(const QStringList& kernelLines, QStringList& names)
{
    for (const QString& line : kernelLines) {
        if (!line.startsWith(QLatin1String("drive name:"), Qt::CaseInsensitive))
            continue;
        const QString list = line.mid(line.indexOf(QLatin1Char(':')) + 1).simplified();
        // The first matching line decides: when it is empty, later lines are not tried and names
        // stays as it was.
        if (list.isEmpty())
            return false;
        names = list.split(QLatin1Char(' '));
        return true;
    }
    return false;
}

} // namespace HostToolOutput
