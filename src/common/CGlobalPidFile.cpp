// The service's pid file: written at the service's start, deleted at its end,
// and replaced whole by the next start when a service ended abnormally.
#include "CGlobal.h"
#include "CLogger.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kPidFilePath[] = "/var/run/kavod.pid";

} // namespace

bool CGlobal::writeLinuxServicePidToFile()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("ZORBTools: writeLinuxServicePidToFile\n"));
    // The pid goes into a new file of a unique name beside the pid file,
    // which then takes its place: whatever stood at the path (an older pid
    // file, or a link planted there) is replaced, never written through, and
    // the pid is the whole content.
    QByteArray temporary = QByteArray(kPidFilePath) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    QFile file;
    bool written = ::fchmod(fd, 0644) == 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        && file.write(pid) == pid.size() && file.flush();
    if (file.isOpen())
        file.close();
    else
        ::close(fd);
    written = written && ::rename(temporary.constData(), kPidFilePath) == 0;
    if (!written)
        ::unlink(temporary.constData());
    return written;
}

bool CGlobal::readLinuxServicePidFile(int& pid)
{
    QFile file(QString::fromLatin1(kPidFilePath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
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
    QFile::remove(QString::fromLatin1(kPidFilePath));
}
