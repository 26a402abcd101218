#pragma once
// The install set of the high-security offline deploy, "installset.json":
// a JSON object whose "Sequence" lists the packages in deployment order.
// An entry is meant for this program when its "UpdatableBy" holds exactly
// one element, "RuntimeAgent", its "Command" is "ApplyUpdate" (both
// ignoring case) and it names "Filename" and "ExecutionParameters" (a
// number is taken as its decimal text). Everything else is passed over
// without a message.
#include <QList>
#include <QString>

struct InstallSetEntry
{
    QString Filename;             // the package's file name, as the set gives it
    QString ExecutionParameters;  // the package's parameters, blank-separated
    int WaitTimeSeconds = 0;      // seconds to wait after it; 0 when absent or not an integer
};

namespace InstallSet {

// The selected entries of the install set's text, in its order; none when
// the text is no JSON object or has no "Sequence" list.
QList<InstallSetEntry> selectedEntries(const QString& text);

// True when the name is a literal base name: not empty, no "/", not "." or
// "..", and no wildcard ("*", "?", "[") that a name filter would widen.
bool isLiteralBaseName(const QString& name);

} // namespace InstallSet
