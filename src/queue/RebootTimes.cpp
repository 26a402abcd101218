/*
 * Parses and prints the boot and window times, passing a text that does not parse on as an invalid
 * QDateTime instead of reporting an error.
 */
#include "RebootTimes.h"

namespace RebootTimes {

namespace {
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");
}

QDateTime recorded(const QString& text)
{
    return QDateTime::fromString(text, kFormat);
}

QString text(const QDateTime& time)
{
    return time.isValid() ? time.toString(kFormat) : QString();
}

QDateTime iso(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

bool earlier(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid())
        return b.isValid();
    return b.isValid() && a < b;
}

bool bootedSince(const QString& recordedText, const QDateTime& hostBoot)
{
    const QDateTime deployed = recorded(recordedText).addSecs(5);
    if (!deployed.isValid() || !hostBoot.isValid())
        return earlier(deployed, hostBoot);
    // With 12:00:00 recorded, deployed is 12:00:05: a boot at 12:00:05.900 answers false, one at
    // 12:00:06 true.
    return deployed.toSecsSinceEpoch() < hostBoot.toSecsSinceEpoch();
}

} // namespace RebootTimes
