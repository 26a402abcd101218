#pragma once
// Whether the host rebooted since a deployment stored its boot time in
// "LastBootUptime" ("yyyyMMddhhmmss", local time, whole seconds). The times
// are compared in whole seconds with 5 s of slack either way, because the
// host's boot time is derived from its uptime and moves by a second or so
// between two reads.
//
//   host boot > stored + 5 s          Rebooted
//   within 5 s of each other          NotRebooted
//   host boot < stored - 5 s          DetectionFailed
//   stored time empty or unparsable,
//   or no host boot time              DetectionFailed
//
// A verdict needs two valid times: an invalid one would order before every
// valid time and pass for a reboot that never was.
#include <QDateTime>
#include <QString>

namespace RebootDecision {

enum Outcome { Rebooted, NotRebooted, DetectionFailed };

Outcome decide(const QString& storedText, const QDateTime& hostBoot);
// The host's boot time, invalid when the host does not give one.
QDateTime hostBoot();
// The form "LastBootUptime" holds; "" for an invalid time.
QString text(const QDateTime& time);
// The host's boot time as "LastBootUptime" holds it; "" when the host does
// not give one.
QString hostBootText();

} // namespace RebootDecision
