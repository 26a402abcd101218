// The stored "LastBootUptime" (the first line) and the host's uptime answer
// (the rest) into VERIFY's reboot decision. Nothing may crash; a verdict
// needs two valid times, and "Rebooted" and "NotRebooted" must agree with
// the times compared in whole seconds; the boot time to store is empty or
// readable again.
#include "HostToolOutput.h"
#include "RebootDecision.h"

#include <QDateTime>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int end = input.indexOf('\n');
    const QString stored = QString::fromUtf8(end < 0 ? input : input.left(end));
    const QByteArray uptime = end < 0 ? QByteArray() : input.mid(end + 1);
    // The host's boot time as the program derives it from the uptime.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1798761600, Qt::UTC);
    const int64_t ms = HostToolOutput::uptimeMilliseconds(uptime);
    const QDateTime boot = ms >= 1000 ? now.addMSecs(-ms) : QDateTime();
    // The boot time stored after a verdict is empty when the host gave
    // none, and otherwise empty or a text the next VERIFY reads back.
    const QString bootText = RebootDecision::text(boot);
    if ((!boot.isValid() && !bootText.isEmpty())
        || (!bootText.isEmpty()
            && (bootText.size() != 14 || !QDateTime::fromString(bootText, QStringLiteral("yyyyMMddhhmmss")).isValid())))
        __builtin_trap();
    const RebootDecision::Outcome outcome = RebootDecision::decide(stored, boot);
    const QDateTime recorded = QDateTime::fromString(stored, QStringLiteral("yyyyMMddhhmmss"));
    if (!recorded.isValid() || !boot.isValid()) {
        if (outcome != RebootDecision::DetectionFailed)
            __builtin_trap();
        return 0;
    }
    const qint64 gap = boot.toSecsSinceEpoch() - recorded.toSecsSinceEpoch();
    const RebootDecision::Outcome expected = gap > 5 ? RebootDecision::Rebooted
        : gap < -5                                    ? RebootDecision::DetectionFailed
                                                      : RebootDecision::NotRebooted;
    if (outcome != expected)
        __builtin_trap();
    return 0;
}
