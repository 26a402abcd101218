// The staging directory: components are downloaded, unpacked and run from it,
// and the engine's files are staged into it, all by root, and it is emptied
// before every refill. So it must be a folder of this user that nobody else
// can write into or swap out from under the program, and its name must not
// make the clean-up reach a system folder.
#include "CGlobal.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders directly under "/" of an ESXi host and of the usual Linux layout:
// emptying one of them would wreck the host.
const QStringList kTopLevelSystemFolders = {
    QStringLiteral("altbootbank"), QStringLiteral("bin"),       QStringLiteral("boot"),
    QStringLiteral("bootbank"),    QStringLiteral("dev"),       QStringLiteral("etc"),
    QStringLiteral("home"),        QStringLiteral("lib"),       QStringLiteral("lib32"),
    QStringLiteral("lib64"),       QStringLiteral("libx32"),    QStringLiteral("locker"),
    QStringLiteral("lost+found"),  QStringLiteral("media"),     QStringLiteral("mnt"),
    QStringLiteral("opt"),         QStringLiteral("proc"),      QStringLiteral("productLocker"),
    QStringLiteral("root"),        QStringLiteral("run"),       QStringLiteral("sbin"),
    QStringLiteral("scratch"),     QStringLiteral("srv"),       QStringLiteral("store"),
    QStringLiteral("sys"),         QStringLiteral("tardisks"),  QStringLiteral("tardisks.noauto"),
    QStringLiteral("tmp"),         QStringLiteral("usr"),       QStringLiteral("var"),
    QStringLiteral("vmfs"),        QStringLiteral("vmimages"),
};

bool refuse(QString& error, const QString& text)
{
    error = text;
    return false;
}

// Others may write into the folder: group or world write permission, unless
// the sticky bit keeps them from removing or renaming what they do not own
// and root or this user owns the folder itself.
bool writableByOthers(const struct stat& info)
{
    if (!(info.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    const bool trustedOwner = info.st_uid == 0 || info.st_uid == ::geteuid();
    return !((info.st_mode & S_ISVTX) && trustedOwner);
}

// Creates every missing folder of the path, 0700; a folder that appears
// meanwhile is taken as it is (the checks that follow judge it).
bool createMissing(const QString& path, QString& error)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(prefix);
        struct stat info;
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return refuse(error, QStringLiteral("%1 is not a folder").arg(prefix));
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(error, QStringLiteral("The folder %1 cannot be created").arg(prefix));
    }
    return true;
}

// The folders above the staging directory, as the file system resolves them:
// none may be writable by others.
bool checkFoldersAbove(const QString& path, QString& error)
{
    const QString parent = QFileInfo(path).absolutePath();
    const QString resolved = QFileInfo(parent).canonicalFilePath();
    if (resolved.isEmpty())
        return refuse(error, QStringLiteral("The folder %1 cannot be resolved").arg(parent));
    QString folder = resolved;
    for (;;) {
        struct stat info;
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
            return refuse(error, QStringLiteral("The folder %1 cannot be read").arg(folder));
        if (writableByOthers(info))
            return refuse(error, QStringLiteral("The folder %1 above the staging directory is writable by others")
                                     .arg(folder));
        if (folder == QLatin1String("/"))
            return true;
        folder = QFileInfo(folder).absolutePath();
    }
}

// The staging directory itself, opened without following a link: a folder of
// this user that only this user can write, made 0700.
bool checkFolder(const QString& path, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(error, errno == ELOOP ? QStringLiteral("The staging directory %1 is a symbolic link").arg(path)
                                            : QStringLiteral("The staging directory %1 cannot be opened").arg(path));
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        error = QStringLiteral("The staging directory %1 cannot be read").arg(path);
    else if (info.st_uid != ::geteuid())
        ok = refuse(error, QStringLiteral("The staging directory %1 belongs to another user").arg(path));
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        ok = refuse(error, QStringLiteral("The staging directory %1 is writable by others").arg(path));
    else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        ok = refuse(error, QStringLiteral("The staging directory %1 cannot be made private").arg(path));
    ::close(fd);
    return ok;
}

} // namespace

bool CGlobal::checkStagingDirectoryPath(const QString& path, QString& error)
{
    if (path.isEmpty())
        return refuse(error, QStringLiteral("The staging directory is not set"));
    if (!path.startsWith(QLatin1Char('/')))
        return refuse(error, QStringLiteral("The staging directory %1 is not an absolute path").arg(path));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        return refuse(error, QStringLiteral("The staging directory %1 leads out of its folder with \"..\"").arg(path));
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return refuse(error, QStringLiteral("The staging directory %1 is the root folder").arg(path));
    if (clean.count(QLatin1Char('/')) == 1
        && kTopLevelSystemFolders.contains(clean.mid(1), Qt::CaseInsensitive))
        return refuse(error, QStringLiteral("The staging directory %1 is a system folder").arg(path));
    struct stat info;
    if (::lstat(QFile::encodeName(clean).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return refuse(error, QStringLiteral("The staging directory %1 is a symbolic link").arg(path));
    return true;
}

bool CGlobal::prepareStagingDirectory(const QString& path, QString& error)
{
    if (!checkStagingDirectoryPath(path, error))
        return false;
    const QString clean = QDir::cleanPath(path);
    return createMissing(clean, error) && checkFoldersAbove(clean, error) && checkFolder(clean, error);
}
