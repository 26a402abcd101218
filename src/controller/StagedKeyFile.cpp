/*
 * Replaces a file by way of a staged sibling: the path is split into folder and name, stage()
 * writes and syncs the new content in that folder, and commit() renames it over the old file. Once
 * the folder is open, files are reached through its descriptor, so a later change of the folder's
 * path cannot redirect them. A non-empty m_stagedName marks a copy still to be committed or
 * removed.
 */
#include "StagedKeyFile.h"

#include "DescriptorWrite.h"
#include "VeskSecurity.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ".<name>." and 16 hex digits from the channel library's DRBG, or from the
// kernel's generator when that cannot serve.
QByteArray uniqueName(const QByteArray& name)
{
    // Either source must fill all eight bytes; otherwise the name is empty and stage() gives up.
    unsigned char bytes[8];
    if (VeskSec_Random(bytes, sizeof bytes) != 0 && getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return QByteArray();
    return '.' + name + '.' + QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex();
}

} // namespace

StagedKeyFile::StagedKeyFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int slash = native.lastIndexOf('/');
    if (slash < 0)
        return;
    m_name = native.mid(slash + 1);
    m_folder = native.left(slash);
    // "<folder>//kavo_aes" names the file in <folder>.
    while (m_folder.size() > 1 && m_folder.endsWith('/'))
        m_folder.chop(1);
    // "/kavo_aes" leaves an empty folder part, which stands for the root.
    if (m_folder.isEmpty())
        m_folder = "/";
}

StagedKeyFile::~StagedKeyFile()
{
    dropStaged();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

bool StagedKeyFile::openFolder()
{
    if (m_folderFd >= 0)
        return true;
    // Only the last folder is created, so a missing parent fails here. One that already exists
    // goes on to the checks below.
    if (m_name.isEmpty() || (::mkdir(m_folder.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    const int fd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Owner and type are read from the open descriptor, so the folder checked is the very one used
    // afterwards.
    struct stat info;
    const bool own = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (own && ((info.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0)) {
        m_folderFd = fd;
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

bool StagedKeyFile::stage(const QByteArray& content)
{
    dropStaged();
    if (!openFolder())
        return false;
    struct stat info;
    const bool present = ::fstatat(m_folderFd, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    // A missing key file is fine, but any other lookup error refuses the stage.
    if (present ? !S_ISREG(info.st_mode) : errno != ENOENT)
        return false;
    int fd = -1;
    // Only a name collision is tried again, with a fresh name each time.
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        m_stagedName = uniqueName(m_name);
        if (m_stagedName.isEmpty())
            break;
        fd = ::openat(m_folderFd, m_stagedName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        m_stagedName.clear();
        return false;
    }
    // The rights are exactly 0600 whatever the umask.
    const bool written = ::fchmod(fd, 0600) == 0 && kavo_io::writeWhole(fd, content) && ::fsync(fd) == 0;
    // The close comes first so that the descriptor is released even after a failed write, and its
    // own error counts as a failed write.
    if (::close(fd) != 0 || !written) {
        dropStaged();
        return false;
    }
    return true;
}

bool StagedKeyFile::commit()
{
    // A failed rename keeps m_stagedName, so the destructor or the next stage() still removes the
    // copy.
    if (m_stagedName.isEmpty() || ::renameat(m_folderFd, m_stagedName.constData(), m_folderFd, m_name.constData()) != 0)
        return false;
    m_stagedName.clear();
    // The new name lasts through a crash.
    ::fsync(m_folderFd);
    return true;
}

void StagedKeyFile::dropStaged()
{
    if (m_stagedName.isEmpty())
        return;
    ::unlinkat(m_folderFd, m_stagedName.constData(), 0);
    m_stagedName.clear();
}
