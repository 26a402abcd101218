// The staging directory: components are downloaded, unpacked and run from it,
// and the engine's files are staged into it, all by root, and it is emptied
// before every refill. So it must be a folder of this user that nobody else
// can write into or swap out from under the program, and its name must not
// make the work reach a folder the host, the program or a datastore needs
// (StagingFolderNames.h). A folder the rule refuses is left as it is: the
// whole judgment comes before anything is made or made private.
#include "CGlobal.h"
#include "StagingFolderNames.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
// meanwhile is taken as it is (the judgment that follows sees it).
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

// The deepest folder above the staging directory that exists, as the file
// system resolves it. A file on the way only keeps the folder from being
// made (createMissing says so).
bool existingFolderAbove(const QString& path, QString& folder, QString& error)
{
    folder = QFileInfo(path).absolutePath();
    struct stat info;
    while (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        folder = QFileInfo(folder).absolutePath();
    folder = QFileInfo(folder).canonicalFilePath();
    return !folder.isEmpty() || refuse(error, QStringLiteral("The folder above %1 cannot be resolved").arg(path));
}

// The folders above the staging directory, as the file system resolves
// them: none may be writable by others.
bool checkFoldersAbove(const QString& path, QString& error)
{
    QString folder;
    if (!existingFolderAbove(path, folder, error))
        return false;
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

// The staging directory itself, opened without following a link: a folder
// of this user that only this user can write; with makePrivate it is made
// 0700.
bool checkFolder(const QString& path, bool makePrivate, QString& error)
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
    else if (makePrivate && (info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        ok = refuse(error, QStringLiteral("The staging directory %1 cannot be made private").arg(path));
    ::close(fd);
    return ok;
}

// The name as given: absolute, no "..", not "/".
bool checkName(const QString& path, QString& error)
{
    if (path.isEmpty())
        return refuse(error, QStringLiteral("The staging directory is not set"));
    if (!path.startsWith(QLatin1Char('/')))
        return refuse(error, QStringLiteral("The staging directory %1 is not an absolute path").arg(path));
    if (path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral("..")))
        return refuse(error, QStringLiteral("The staging directory %1 leads out of its folder with \"..\"").arg(path));
    if (QDir::cleanPath(path) == QLatin1String("/"))
        return refuse(error, QStringLiteral("The staging directory %1 is the root folder").arg(path));
    return true;
}

// The entry at the name: no link. `folder` tells whether a folder is
// there; anything else there only keeps it from being made.
bool checkEntry(const QString& clean, bool& folder, QString& error)
{
    struct stat info;
    const bool exists = ::lstat(QFile::encodeName(clean).constData(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode))
        return refuse(error, QStringLiteral("The staging directory %1 is a symbolic link").arg(clean));
    folder = exists && S_ISDIR(info.st_mode);
    return true;
}

} // namespace

bool CGlobal::checkStagingDirectory(const QString& path, QString& error)
{
    if (!checkName(path, error))
        return false;
    const QString clean = QDir::cleanPath(path);
    bool folder = false;
    if (!checkEntry(clean, folder, error))
        return false;
    const QString real = StagingFolderNames::resolved(clean);
    if (real.isEmpty())
        return refuse(error, QStringLiteral("The staging directory %1 cannot be resolved: a link on its way leads "
                                            "nowhere").arg(path));
    const QString refused = StagingFolderNames::refusal(clean, real);
    if (!refused.isEmpty())
        return refuse(error, refused);
    return checkFoldersAbove(clean, error) && (!folder || checkFolder(clean, false, error));
}

bool CGlobal::prepareStagingDirectory(const QString& path, QString& error)
{
    if (!checkStagingDirectory(path, error))
        return false;
    const QString clean = QDir::cleanPath(path);
    // What was made meanwhile is judged again before it is made private.
    return createMissing(clean, error) && checkStagingDirectory(clean, error) && checkFolder(clean, true, error);
}
