#pragma once
// Files the verifier writes into a staging directory: copies of the embedded
// trust material (bundle "sign": the public keys and the per-version digest
// lists) and its own results. Whatever stood at the name before is removed
// without following a link, and the file is made new, so the check reads
// only what it wrote: never a planted key or list, never through a link to a
// file elsewhere, whose target stays untouched.
#include <QByteArray>
#include <QString>

namespace StagingFiles {

// Removes what stands at path (a link itself, not its target); true when
// nothing stands there any more.
bool remove(const QString& path);

// Writes content as a new file at path. False when anything stands there
// already (it is left alone) or the file cannot be written (then nothing of
// it is left at path).
bool create(const QString& path, const QByteArray& content);

// Removes what stands at path and writes content as a new file there. On
// false nothing of it is left at path.
bool replace(const QString& path, const QByteArray& content);

// The resource of that name from the bundle "sign"; false when the bundle
// holds none.
bool readTrustResource(const QString& name, QByteArray& content);

// Removes any file of the resource's name from the folder, then writes the
// embedded resource there under that name. False when the bundle holds no
// such resource (the old file is gone all the same), when the name is not a
// plain file name, or when it cannot be written.
bool writeTrustResource(const QString& name, const QString& folder);

} // namespace StagingFiles
