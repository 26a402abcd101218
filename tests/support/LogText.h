#pragma once
// Helpers for tests that read log files back: timestamps are the one part of
// an entry a test cannot know, so they are checked for their form (C locale:
// English month abbreviations, 12-hour clock, am/pm) and masked as "<TS>".
#include "Files.h"
#include "Printers.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace kavotest {

// Every timestamp of the form "MMM-dd-yyyy hh:mm:ss:zzz ap" replaced by "<TS>".
inline QByteArray maskTimes(const QByteArray& text)
{
    static const QRegularExpression stamp(QStringLiteral(
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-(0[1-9]|[12]\\d|3[01])-\\d{4} "
        "(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d:\\d{3} (am|pm)"));
    return QString::fromUtf8(text).replace(stamp, QStringLiteral("<TS>")).toUtf8();
}

} // namespace kavotest
