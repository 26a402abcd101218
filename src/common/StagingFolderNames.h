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
// exceptions.
#include <QString>

namespace StagingFolderNames {

// The folder the file system reaches through `folder` (absolute, cleaned):
// its deepest existing part resolved, the rest appended. Empty when a part
// is a link that leads nowhere.
QString resolved(const QString& folder);

// Empty when the name may serve; otherwise the reason, a sentence naming the
// folder. `folder` is absolute and cleaned, `real` its resolved form.
QString refusal(const QString& folder, const QString& real);

} // namespace StagingFolderNames
