#pragma once
// The program's own package in the staging directory, by the name the
// controller holds ("KavoCompName"): root verifies, installs and deletes it,
// so the name is taken only as a bare file name inside the folder.
#include <QString>

// The package's path: the name is a bare name (no "/", not "." or "..") of
// a regular file in the folder that is no link; empty otherwise.
QString ownPackagePath(const QString& stagingDirectory, const QString& name);
