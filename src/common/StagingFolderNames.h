#pragma once
// The names a staging folder may not have. Root creates, empties, fills, runs
// from and deletes in the staging folder, and its name comes from outside
// (the controller, the infrastructure manager, a settings file, SET), so the
// name may not reach what the host, the program or the virtual machines
// need: the host's system folders, the program's own folders, a datastore's
// root, and the shared temporary folders themselves. Each is judged as the
// name is given and as the file system resolves it, against the protected
// folders as named and as resolved, letter case ignored. The default staging
// folder and the old default, and what lies inside them, are the only
// exceptions, and only as named, letter case counting: a default reached
// through a link is judged by where it leads, as any other folder.
#include <QString>

namespace StagingFolderNames {

// Why the text cannot name a staging folder at all, before anything is
// looked up or made: empty, a control character (at or below 0x1F, or 0x7F:
// the name stands on a line of the engine's input file and of the logs),
// longer than a path may be (PATH_MAX with its closing zero), a part longer
// than NAME_MAX, not absolute, a ".." part, or "/". Empty when it may.
QString malformed(const QString& path);

// A character at or below 0x1F, or 0x7F.
bool holdsControlCharacter(const QString& text);

// `folder` (cleaned) is the default staging folder or the old default, as
// named.
bool isDefault(const QString& folder);

// Empty when the name may serve; otherwise the reason, a sentence naming the
// folder. `folder` is absolute and cleaned, `real` its resolved form.
QString refusal(const QString& folder, const QString& real);

} // namespace StagingFolderNames
