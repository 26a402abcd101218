/*
 * Parses ISO date-times and measures the gap between two.
 */
#include "ScheduleClock.h"

#include <climits>

namespace ScheduleClock {

QDateTime instant(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

int minutesBetween(const QDateTime& from, const QDateTime& to)
{
    // 119 seconds give 1 minute, and -59 seconds give 0.
    const qint64 minutes = from.msecsTo(to) / 1000 / 60;
    return minutes > INT_MAX ? INT_MAX : minutes < INT_MIN ? INT_MIN : int(minutes);
}

} // namespace ScheduleClock
