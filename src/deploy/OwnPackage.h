#pragma once
// The program's own package in the staging directory, by the name the
// controller holds ("KavoCompName"): root verifies, installs and deletes it,
// so the name is taken only as a bare file name inside a folder the
// staging-directory rule accepts.
#include "CHIntent.h"

#include <QString>

// A name of a file in a folder, no path: not empty, no "/", not "." or "..".
bool isBareFileName(const QString& name);

// The package's path: the staging-directory rule accepts the folder and the
// name is a bare name (no "/", not "." or "..") of a regular file in it that
// is no link. Otherwise empty, with `why` saying what was refused (empty
// when there is no file of that name).
QString ownPackagePath(const QString& stagingDirectory, const QString& name, QString& why);

// Deletes the package at ownPackagePath through the staging directory taken
// by the rule (StagingFolder.h): true when it is gone or was never there;
// false, with `why` saying what was refused.
bool removeOwnPackage(const QString& stagingDirectory, const QString& name, QString& why);

// The own package's installation as the installation's return code
// ("kavoreturncode") tells it: a decimal number equal to 1 means installed;
// any other text, a number or not, means not installed.
bool ownPackageInstalled(const QString& returnCode);

// The component records in their order, the own package's (those whose
// "ComponentFileName" contains `name`, case-sensitive) as copies moved on
// (installed: the previous version from the installed one or
// "NotInstalled", the installed one from the baseline, "Success") or marked
// "Failed" with no installed version; the others as they are. An empty name
// would be contained in every file name: it matches no record.
HIntentList withOwnRecordsUpdated(const HIntentList& records, const QString& name, bool installed);
