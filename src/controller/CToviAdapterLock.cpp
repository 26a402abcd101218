// The REST adapter's inter-process call lock: an exclusive flock on
// "/tmp/vantorrest.lock", a fixed name in a folder everyone may write,
// opened by root. The engine's REST tool shares the name, so it stays; the
// open is made safe instead: no link is followed, a new file is private, and
// only a regular file of this user with one link is used. A link, a FIFO, a
// folder or another user's file planted there leaves the adapter without a
// lock, and so without controller calls, rather than locking (or writing)
// through someone else's file.
#include "CToviAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "RetCode.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockFileName = QStringLiteral("vantorrest.lock");

// The open descriptor is a plain file of the effective user that no other
// name reaches.
bool isOwnPlainFile(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

} // namespace

void CToviAdapter::initZorbRESTLock()
{
    QString folder;
    if (!CGlobal::getTempPath(folder)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to get temp path"));
        folder.clear();
        m_lockFilePath.clear();
    } else {
        m_lockFilePath = QDir(folder).absoluteFilePath(kLockFileName);
    }
    if (!QDir().mkpath(folder))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to create the tmp directory %1").arg(folder));
    const QByteArray path = QFile::encodeName(m_lockFilePath);
    const int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && isOwnPlainFile(fd)) {
        m_lockFd = fd;
        return;
    }
    if (fd >= 0)
        ::close(fd);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to create %1 file").arg(m_lockFilePath));
}

void CToviAdapter::uninitZorbRESTLock()
{
    if (m_lockFd == -1)
        return;
    ::close(m_lockFd);
    m_lockFd = -1;   // the number may name another file from now on
}

int CToviAdapter::lockZorbREST()
{
    if (m_lockFd == -1)
        return RC_FAILURE;
    return ::flock(m_lockFd, LOCK_EX) == 0 ? RC_OK : RC_FAILURE;
}

int CToviAdapter::unlockZorbREST()
{
    if (m_lockFd == -1)
        return RC_FAILURE;
    return ::flock(m_lockFd, LOCK_UN) == 0 ? RC_OK : RC_FAILURE;
}
