/*
 * Guards the way from a stored package name to a file that is installed or deleted, and moves the
 * component records on afterwards. ownPackagePath does the checking and removeOwnPackage builds on
 * it; both tell "absent" from "refused" by whether `why` is empty. The record update touches no
 * files and works on the list it is given.
 */
#include "OwnPackage.h"

#include "CGlobal.h"
#include "ReportTree.h"
#include "StagingFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using ReportTree::put;

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QString ownPackagePath(const QString& stagingDirectory, const QString& name, QString& why)
{
    why.clear();
    if (!CGlobal::checkStagingDirectory(stagingDirectory, why))
        return QString();
    if (!isBareFileName(name)) {
        why = QStringLiteral("The program's own package name \"%1\" is no file name of the staging directory").arg(name);
        return QString();
    }
    const QString path = QDir(stagingDirectory).absoluteFilePath(name);
    struct stat info;
    // lstat looks at the entry itself, so a link fails the regular-file test below instead of
    // being followed. A failed lstat leaves `why` empty, which callers read as "no such file".
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    if (!S_ISREG(info.st_mode)) {
        why = QStringLiteral("The program's own package %1 is no regular file").arg(path);
        return QString();
    }
    return path;
}

bool removeOwnPackage(const QString& stagingDirectory, const QString& name, QString& why)
{
    // An empty path with an empty reason means there is nothing to delete, which counts as
    // success; with a reason it is a refusal.
    if (ownPackagePath(stagingDirectory, name, why).isEmpty())
        return why.isEmpty();
    StagingFolder folder;
    return folder.take(stagingDirectory, StagingFolder::ExistingOnly, why) && folder.removeFile(name, why);
}

bool ownPackageInstalled(const QString& returnCode)
{
    bool number = false;
    const int code = returnCode.toInt(&number, 10);
    // "1" gives true; "0", "1x" and an empty text give false, the last two because toInt fails.
    return number && code == 1;
}

HIntentList withOwnRecordsUpdated(const HIntentList& records, const QString& name, bool installed)
{
    HIntentList updated;
    for (const HSharedPtr& record : records) {
        bool has = false;
        const QString fileName = record ? record->gs(QStringLiteral("ComponentFileName"), has) : QString();
        // Null records stay in the list too, so the result has the same length and positions as
        // the input.
        if (!record || name.isEmpty() || !fileName.contains(name, Qt::CaseSensitive)) {
            updated.append(record);
            continue;
        }
        const HSharedPtr own = HSharedPtr::create(*record);
        if (installed) {
            const QString installedVersion = record->gs(QStringLiteral("InstalledVersion"), has);
            // Installed "1.0" with baseline "1.1" becomes previous "1.0", installed "1.1". The
            // values come from `record`, not from the copy being changed.
            put(*own, QStringLiteral("PreviousInstalledVersion"),
                installedVersion.isEmpty() ? QStringLiteral("NotInstalled") : installedVersion);
            put(*own, QStringLiteral("InstalledVersion"), record->gs(QStringLiteral("VersionInBaseline"), has));
            put(*own, QStringLiteral("DeploymentResult"), QStringLiteral("Success"));
        } else {
            put(*own, QStringLiteral("InstalledVersion"), QString());
            put(*own, QStringLiteral("DeploymentResult"), QStringLiteral("Failed"));
        }
        updated.append(own);
    }
    return updated;
}
