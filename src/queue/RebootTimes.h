#pragma once
// The times the queued road compares: the boot time it records before it asks
// for a reboot ("LastBootUptime", "yyyyMMddhhmmss", local time), the host's
// boot time, and the controller's ISO 8601 times of an item's window.
#include <QDateTime>
#include <QString>

namespace RebootTimes {

// "LastBootUptime" read back; invalid for "", "none" or any other text.
QDateTime recorded(const QString& text);
// The form "LastBootUptime" holds; "" for an invalid time.
QString text(const QDateTime& time);
// An ISO 8601 text; invalid when it does not parse.
QDateTime iso(const QString& text);
// a before b, where a time that did not parse comes before every valid one
// (and two invalid ones are not ordered).
bool earlier(const QDateTime& a, const QDateTime& b);
// The host booted more than 5 s after the recorded "LastBootUptime" (an
// unreadable record counts as earlier than any boot). Compared in whole
// seconds, the record's resolution, so that 5 s is never a reboot.
bool bootedSince(const QString& recordedText, const QDateTime& hostBoot);

} // namespace RebootTimes
