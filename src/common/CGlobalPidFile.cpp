// The service's pid file: written at the service's start, deleted at its end,
// and replaced whole by the next start when a service ended abnormally.
//
// The service holds an exclusive lock on the file from the moment it appears
// until it is removed (the descriptor is closed when the process ends, and
// children do not inherit it): the stop command signals only a pid named by
// a file somebody holds, never the number a dead service left behind.
#include "CGlobal.h"
#include "CLogger.h"
#include "DescriptorWrite.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPidFilePath[] = "/var/run/kavod.pid";

// The locked descriptor of the pid file this process wrote; -1 while none.
int g_pidFileLock = -1;

} // namespace

bool CGlobal::writeLinuxServicePidToFile()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("ZORBTools: writeLinuxServicePidToFile\n"));
    // The pid goes into a new file of a unique name beside the pid file,
    // which then takes its place: whatever stood at the path (an older pid
    // file, or a link planted there) is replaced, never written through, and
    // the pid is the whole content. The lock is taken before the file
    // appears under its name.
    QByteArray temporary = QByteArray(kPidFilePath) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    const bool written = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fchmod(fd, 0644) == 0 && kavo_io::writeWhole(fd, pid)
        && ::rename(temporary.constData(), kPidFilePath) == 0;
    if (!written) {
        ::unlink(temporary.constData());
        ::close(fd);
        return false;
    }
    if (g_pidFileLock >= 0)
        ::close(g_pidFileLock);
    g_pidFileLock = fd;
    return true;
}

bool CGlobal::isLinuxServicePidFileHeld()
{
    const int fd = ::open(kPidFilePath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A shared lock is refused only while somebody holds the exclusive one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool CGlobal::readLinuxServicePidFile(int& pid)
{
    QFile file(QString::fromLatin1(kPidFilePath));
    // Bytes as they stand: text mode would drop a carriage return inside the
    // line and join the digits around it into another number.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool number = false;
    const int read = QString::fromLatin1(file.readLine(64)).trimmed().toInt(&number, 10);
    if (!number)
        return false;
    pid = read;
    return true;
}

void CGlobal::deleteLinuxServicePidFile()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("ZORBTools: deleteLinuxServicePidFile\n"));
    // Removed before the lock goes, so that nobody finds the file unheld.
    QFile::remove(QString::fromLatin1(kPidFilePath));
    if (g_pidFileLock >= 0) {
        ::close(g_pidFileLock);
        g_pidFileLock = -1;
    }
}
