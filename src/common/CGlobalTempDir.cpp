// The program's temporary directory, "/var/tmp/kavo". It holds the log
// files, the database and the staging folder, and kavo runs as root, so it is
// made private (0700) and a symbolic link, a non-folder or a folder of another
// owner in its place is refused: anyone able to plant one could otherwise
// steer root's writes.
#include "CGlobal.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QString kFolderName = QStringLiteral("kavo");

// Makes `path` a private folder of this user, or accepts one that is.
bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return ::chmod(native.constData(), 0700) == 0;
    if (errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        CGlobal::printOnConsole(
            QStringLiteral("ERROR :: %1 is not a folder of this user (a symbolic link, a file or "
                           "a folder of another owner stands there); it is not used")
                .arg(path),
            true);
        return false;
    }
    // A folder left writable by others from an earlier install is closed.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return ::chmod(native.constData(), 0700) == 0;
    return true;
}

// Makes "kavo" in `parent` (and any missing parents) private and ready.
bool makeKavoFolder(const QString& parent)
{
    if (!QDir().mkpath(parent))
        return false;
    return makePrivateFolder(QDir(parent).absoluteFilePath(kFolderName));
}

void reportFailure(const QString& parent)
{
    CGlobal::printOnConsole(QStringLiteral("ERROR :: Not able to create the KAVO directory in %1\n")
                                .arg(QDir(parent).canonicalPath()),
                            true);
}

} // namespace

bool CGlobal::setTempDir(const QString& baseFolder)
{
    if (!baseFolder.isEmpty()) {
        g_engineTmpDir.setPath(baseFolder);
        if (makeKavoFolder(baseFolder)) {
            g_engineTmpDir.setPath(QDir(baseFolder).absoluteFilePath(kFolderName));
            return true;
        }
        reportFailure(baseFolder);
    }
    const QString defaultParent = QStringLiteral("/var/tmp");
    g_engineTmpDir.setPath(defaultParent);
    if (!makeKavoFolder(defaultParent)) {
        reportFailure(defaultParent);
        return false;
    }
    getOldZorbKavoDir();
    g_engineTmpDir.setPath(QDir(defaultParent).absoluteFilePath(kFolderName));
    QString tmpPath;
    getTempDir(tmpPath);
    return true;
}
