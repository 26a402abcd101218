#pragma once
// Reading an engine report's record tree (as the plain XML reader builds
// it) the way the engine's reports need: an element that occurs once reads
// like one that repeats, and a missing element reads as the empty text,
// false or the missing-integer value, never as a failure.
#include "CHIntent.h"

#include <QStringList>

#include <ctime>

namespace ReportTree {

// The child record at the path below `record`; null when a step is missing
// or is no record.
inline HSharedPtr at(const HSharedPtr& record, const QStringList& path)
{
    return record ? record->getTreePathHIntent(path) : HSharedPtr();
}

// The records of a repeated element (one or more); empty when there is none.
inline HIntentList list(const HSharedPtr& record, const QString& element)
{
    if (!record)
        return HIntentList();
    record->changeBasicToList(element);
    bool ok = false;
    return record->ghl(element, ok);
}

inline QString text(const HSharedPtr& record, const QString& element)
{
    bool ok = false;
    return record ? record->gs(element, ok) : QString();
}

inline bool flag(const HSharedPtr& record, const QString& element)
{
    bool ok = false;
    return record && record->gb(element, ok);
}

inline int number(const HSharedPtr& record, const QString& element)
{
    bool ok = false;
    return record ? record->gi(element, ok) : int(CHIntent::kNoLongLong);
}

// Sets a member whatever it held before: a report or a document from the
// controller may hold a member of that name of another kind.
template <class T>
void put(CHIntent& record, const QString& member, const T& value)
{
    if (!record.amm(member, value)) {
        record.removeMember(member);
        record.amm(member, value);
    }
}

// Modification times are taken from the file system as they are, never
// through a local-time conversion, which would share the C library's time
// zone state with other threads.
//
// The file's modification time (links followed); false when it has none.
bool modificationTime(const QString& path, timespec& when);
inline bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The newest file of the pattern in the folder (by modification time);
// an empty name when there is none.
QString newestFile(const QString& folder, const QString& pattern);

} // namespace ReportTree
