// The service's pid file: written at the service's start, deleted at its end,
// and replaced whole by the next start when a service ended abnormally.
//
// The service holds an exclusive lock on the file from the moment it appears
// until it is removed (the descriptor is closed when the process ends, and
// children do not inherit it): the stop command signals only a pid named by
// a file somebody holds, never the number a dead service left behind.
//
// One service at a time: the file at the path is replaced or removed only by
// a process that holds its lock and has seen that the locked descriptor is
// still the file at the path (same device and inode). A live service holds
// its file for life, so no other start replaces it and nobody removes it; an
// empty place is taken with link(), which fails when another start was first.
//
// Only the running user can open the file (0600): a lock can be taken only
// through an open descriptor, so nobody else can hold the service's file and
// pass for a running service. A file another left readable (an earlier
// version wrote it 0644) may still be held by anyone who opened it; the
// holder is named by /proc/locks, so that a start can tell such a file from
// its service's.
#include "CClock.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "DescriptorWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char kPidFilePath[] = "/var/run/kavod.pid";
// Looks at the place again when its file changed in between or was held;
// a start that keeps finding it so gives up.
constexpr int kPlaceAttempts = 8;
constexpr int64_t kHeldRecheckMs = 10;

// The locked descriptor of the pid file this process wrote; -1 while none.
int g_pidFileLock = -1;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the descriptor's file is the one now at the path (the path's own
// entry: a link there is not followed).
bool isAtThePath(int fd)
{
    struct stat held = {}, atPath = {};
    return ::fstat(fd, &held) == 0 && ::lstat(kPidFilePath, &atPath) == 0 && sameFile(held, atPath);
}

// True when the descriptor's file is the one this process holds.
bool isOurs(int fd)
{
    struct stat file = {}, ours = {};
    return g_pidFileLock >= 0 && ::fstat(fd, &file) == 0 && ::fstat(g_pidFileLock, &ours) == 0 && sameFile(file, ours);
}

// Puts the new, locked file `temporary` at the pid file's path; false when a
// live service holds the file there or the place cannot be taken. Another
// start or a removal holds a file there for a moment only, a service for
// good: a held file is looked at again a few times before it counts as a
// service's. A link or another entry that cannot be opened as a file is no
// service's pid file: it is replaced, never written through.
bool takeThePlace(const char* temporary)
{
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        const int current = ::open(kPidFilePath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (current < 0 && errno == ENOENT) {
            if (::link(temporary, kPidFilePath) == 0) {
                ::unlink(temporary);
                return true;
            }
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (current < 0)
            return ::rename(temporary, kPidFilePath) == 0;
        bool locked = isOurs(current);
        bool held = false;
        if (!locked) {
            locked = ::flock(current, LOCK_EX | LOCK_NB) == 0;
            held = !locked && errno == EWOULDBLOCK;
        }
        const bool stillThere = locked && isAtThePath(current);
        const bool placed = stillThere && ::rename(temporary, kPidFilePath) == 0;
        ::close(current);
        if (stillThere || (!locked && !held))
            return placed;
        if (held)
            CClock::sleepMs(kHeldRecheckMs);
    }
    return false;
}

} // namespace

bool CGlobal::writeLinuxServicePidToFile()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("ZORBTools: writeLinuxServicePidToFile\n"));
    // The pid goes into a new file of a unique name beside the pid file,
    // which then takes its place: the pid is the whole content, and the
    // lock is taken before the file appears under its name. mkostemp makes
    // it 0600, whatever the umask, and it stays so.
    QByteArray temporary = QByteArray(kPidFilePath) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    const bool written = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && kavo_io::writeWhole(fd, pid)
        && takeThePlace(temporary.constData());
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

qint64 CGlobal::linuxServicePidFileHolder()
{
    const int fd = ::open(kPidFilePath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat file = {};
    const bool known = ::fstat(fd, &file) == 0;
    ::close(fd);
    if (!known)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2f:5678 0 EOF": the file as the
    // kernel prints it, major and minor in hex; a waiter's line has "->"
    // after the number and holds nothing.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    for (QByteArray line = locks.readLine(); !line.isEmpty(); line = locks.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(3) == "WRITE" && fields.at(5) == device)
            return fields.at(4).toLongLong();
    }
    return 0;
}

bool CGlobal::removeUnheldLinuxServicePidFile()
{
    const int fd = ::open(kPidFilePath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && isAtThePath(fd) && ::unlink(kPidFilePath) == 0;
    ::close(fd);
    return removed;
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
    if (g_pidFileLock < 0)
        return;
    // Removed before the lock goes, so that nobody finds the file unheld;
    // a file that stands there in its place is another's and stays.
    if (isAtThePath(g_pidFileLock))
        ::unlink(kPidFilePath);
    ::close(g_pidFileLock);
    g_pidFileLock = -1;
}
