#pragma once
// Names that reach the staging copies from outside the program (the bundle
// database, the engine's dry-run report, the request's "InstallSet", the
// tool namespace) name one entry of one folder: a plain base name, whose
// path stays inside that folder. Root later runs what lands in the staging
// directory, so a name that would reach elsewhere is skipped.
#include <QString>

namespace StagingNames {

// Not empty, not "." or "..", and without "/" or "\".
bool isPlainName(const QString& name);
// isPlainName, with a log line naming what is skipped when it is not.
bool accepted(const QString& name);

// The path of `name` in `folder` when the name is plain and, should the
// entry exist, it resolves (links followed) inside the folder; empty, with a
// log line, otherwise.
QString pathInside(const QString& folder, const QString& name);

} // namespace StagingNames
