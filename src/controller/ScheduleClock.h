#pragma once
// The controller's clock against a scheduled time, read the one way that the
// schedule's steps and the status report share: both are ISO 8601
// date-times (a text without "Z" or an offset is local time), and the time
// between them counts in whole minutes. A text that does not read as a
// date-time is no time at all: nothing is computed from it.
#include <QDateTime>
#include <QString>

namespace ScheduleClock {

// The text as a date-time; invalid when it is none.
QDateTime instant(const QString& text);

// Whole minutes from `from` to `to` (both valid), each division truncated
// toward zero and clamped to the int range: years apart must not wrap a far
// past into a future.
int minutesBetween(const QDateTime& from, const QDateTime& to);

} // namespace ScheduleClock
