#include "RebootDecision.h"

#include "CGlobal.h"

namespace RebootDecision {

namespace {
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");
constexpr qint64 kSlackSeconds = 5;
} // namespace

Outcome decide(const QString& storedText, const QDateTime& hostBoot)
{
    const QDateTime stored = QDateTime::fromString(storedText, kFormat);
    if (!stored.isValid() || !hostBoot.isValid())
        return DetectionFailed;
    const qint64 storedSeconds = stored.toSecsSinceEpoch();
    const qint64 bootSeconds = hostBoot.toSecsSinceEpoch();
    if (bootSeconds > storedSeconds + kSlackSeconds)
        return Rebooted;
    if (bootSeconds < storedSeconds - kSlackSeconds)
        return DetectionFailed;
    return NotRebooted;
}

QDateTime hostBoot()
{
    QDateTime boot;
    return CGlobal::getLastBootTime(boot) ? boot : QDateTime();
}

QString text(const QDateTime& time)
{
    // A time the format cannot carry (a year before 1 from an absurd
    // uptime) would be stored as text no later VERIFY reads back.
    const QString out = time.isValid() ? time.toString(kFormat) : QString();
    return QDateTime::fromString(out, kFormat).isValid() ? out : QString();
}

QString hostBootText()
{
    return text(hostBoot());
}

} // namespace RebootDecision
