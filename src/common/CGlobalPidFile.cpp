// The service's pid file: written at the service's start, deleted at its end,
// and replaced whole by the next start when a service ended abnormally.
#include "CGlobal.h"
#include "CLogger.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const char kPidFilePath[] = "/var/run/kavod.pid";

} // namespace

bool CGlobal::writeLinuxServicePidToFile()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("ZORBTools: writeLinuxServicePidToFile\n"));
    QFile file(QString::fromLatin1(kPidFilePath));
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The new pid is the whole content: a shorter one over a longer one
    // leaves no digits of the old behind.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    const bool written = file.resize(0) && file.write(pid) == pid.size();
    file.close();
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
