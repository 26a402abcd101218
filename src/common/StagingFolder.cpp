#include "StagingFolder.h"

#include "DescriptorTree.h"
#include "DescriptorWrite.h"
#include "StagingFolderNames.h"
#include "StagingFolderWalk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using StagingFolderWalk::End;
using StagingFolderWalk::Walk;

namespace {

const char* const kMarkerText = "kavo staging directory\n";

bool refuse(QString& error, const QString& text)
{
    error = text;
    return false;
}

// Kavo's marker: a regular file of this user that only this user may read.
bool marked(int folder)
{
    struct stat info;
    return ::fstatat(folder, StagingFolder::kMarker, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0600;
}

// A marker that does not pass (a default's from another user, say) is
// replaced.
bool mark(int folder)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd file(::openat(folder, StagingFolder::kMarker, flags, 0600));
    if (!file.valid() && errno == EEXIST && ::unlinkat(folder, StagingFolder::kMarker, 0) == 0)
        file.reset(::openat(folder, StagingFolder::kMarker, flags, 0600));
    return file.valid() && ::fchmod(file.get(), 0600) == 0 && kavo_io::writeWhole(file.get(), kMarkerText);
}

// Why the walk's end may not serve, in the order a reader looks for it:
// the name's own form first, then what it names, then who may change the
// way; empty when it may. A missing folder, or a file in its place, passes
// unless the folder must exist.
QString wayRefusal(const QString& clean, const Walk& walk, bool mustExist)
{
    switch (walk.end) {
    case End::LinkAtTheEnd:
        return QStringLiteral("The staging directory %1 is a symbolic link").arg(clean);
    case End::LeadsNowhere:
        return QStringLiteral("The staging directory %1 cannot be resolved: a link on its way leads nowhere").arg(clean);
    default:
        break;
    }
    const QString named = StagingFolderNames::refusal(clean, walk.real);
    if (!named.isEmpty())
        return named;
    switch (walk.end) {
    case End::Refused:
        return walk.refusal;
    case End::NotAFolder:
        return mustExist ? walk.refusal : QString();
    case End::Missing:
        return mustExist ? QStringLiteral("The staging directory %1 does not exist").arg(clean) : QString();
    default:
        return QString();
    }
}

// The folder itself: of this user, and nobody else may write into it.
QString folderRefusal(const QString& clean, const struct stat& info)
{
    if (info.st_uid != ::geteuid())
        return QStringLiteral("The staging directory %1 belongs to another user").arg(clean);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("The staging directory %1 is writable by others").arg(clean);
    return QString();
}

// Kavo empties only what it made: a folder with its marker, one it made
// just now, an empty one it takes over, or a default, which is kavo's own
// unless a link leads to it.
QString contentRefusal(const QString& clean, const Walk& walk)
{
    if (marked(walk.folder.get()) || walk.made || (StagingFolderNames::isDefault(clean) && walk.real == clean))
        return QString();
    bool empty = false;
    if (!DescriptorTree::holdsNothing(walk.folder.get(), empty))
        return QStringLiteral("The staging directory %1 cannot be read").arg(clean);
    if (empty)
        return QString();
    return QStringLiteral("The staging directory %1 holds files that kavo did not put there: empty it or choose "
                          "another folder")
        .arg(clean);
}

// The whole judgment of the walk's end; empty when it may serve.
QString refusal(const QString& clean, const Walk& walk, bool mustExist)
{
    QString why = wayRefusal(clean, walk, mustExist);
    if (why.isEmpty() && walk.end == End::Folder)
        why = folderRefusal(clean, walk.info);
    if (why.isEmpty() && walk.end == End::Folder)
        why = contentRefusal(clean, walk);
    return why;
}

} // namespace

bool StagingFolder::judge(const QString& path, QString& error)
{
    const QString malformed = StagingFolderNames::malformed(path);
    if (!malformed.isEmpty())
        return refuse(error, malformed);
    const QString clean = QDir::cleanPath(path);
    const QString why = refusal(clean, StagingFolderWalk::walk(clean, false), false);
    return why.isEmpty() || refuse(error, why);
}

bool StagingFolder::take(const QString& path, Creation creation, QString& error)
{
    if (!judge(path, error))
        return false;
    const QString clean = QDir::cleanPath(path);
    // What was made meanwhile is judged again, on the way that was made.
    Walk walk = StagingFolderWalk::walk(clean, creation == MakeMissing);
    const QString why = refusal(clean, walk, true);
    if (!why.isEmpty())
        return refuse(error, why);
    if (!marked(walk.folder.get()) && !mark(walk.folder.get()))
        return refuse(error, QStringLiteral("The staging directory %1 cannot be marked as kavo's").arg(clean));
    if ((walk.info.st_mode & 07777) != 0700 && ::fchmod(walk.folder.get(), 0700) != 0)
        return refuse(error, QStringLiteral("The staging directory %1 cannot be made private").arg(clean));
    m_parent = std::move(walk.parent);
    m_folder = std::move(walk.folder);
    m_name = walk.name;
    return true;
}

bool StagingFolder::clear()
{
    // A folder kavo took inside this one (CONFIGURE's, say) goes whole.
    return m_folder.valid() && DescriptorTree::clear(m_folder.get(), kMarker);
}

bool StagingFolder::removeFile(const QString& name, QString& error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return refuse(error, QStringLiteral("\"%1\" is no file name of the staging directory").arg(name));
    const QByteArray entry = QFile::encodeName(name);
    struct stat info;
    if (::fstatat(m_folder.get(), entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || refuse(error, QStringLiteral("%1 in the staging directory cannot be read").arg(name));
    if (!S_ISREG(info.st_mode))
        return refuse(error, QStringLiteral("%1 in the staging directory is no regular file").arg(name));
    if (::unlinkat(m_folder.get(), entry.constData(), 0) != 0)
        return refuse(error, QStringLiteral("%1 in the staging directory cannot be deleted").arg(name));
    return true;
}

bool StagingFolder::remove()
{
    if (!clear() || ::unlinkat(m_folder.get(), kMarker, 0) != 0)
        return false;
    return ::unlinkat(m_parent.get(), m_name.constData(), AT_REMOVEDIR) == 0;
}
