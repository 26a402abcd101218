// The service's pid file as whatever bytes a host left in it: the reader
// never crashes, answers a number only for a decimal line, and leaves the
// given pid alone otherwise. Runs in the host sandbox, where
// "/var/run/kavod.pid" is the sandbox's own.
#include "CGlobal.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    QFile file(QStringLiteral("/var/run/kavod.pid"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    int pid = -7;
    const bool read = CGlobal::readLinuxServicePidFile(pid);
    if (!read && pid != -7)
        abort();
    if (read) {
        // The number came from the first line's digits alone.
        const QByteArray first = QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\n').first();
        if (!first.contains(QByteArray::number(pid < 0 ? -qint64(pid) : qint64(pid))))
            abort();
    }
    return 0;
}
