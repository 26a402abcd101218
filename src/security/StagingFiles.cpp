/*
 * Removes and writes files in a staging folder and copies resources of the compiled-in bundle
 * there. A file is replaced by unlinking the old name and creating a new file, not by writing into
 * what is there, so a symbolic link at that name is removed rather than followed. Failures come
 * back as false, without a log line.
 */
#include "StagingFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The bundle is compiled into this static library; registering it by name
// here also keeps the linker from dropping it. Outside any namespace, as Qt
// asks.
static void registerTrustBundle()
{
    Q_INIT_RESOURCE(sign);
}

namespace {

// Writes every byte; false on the first failure.
bool writeAll(int fd, const QByteArray& content)
{
    for (qint64 done = 0; done < content.size();) {
        const ssize_t step = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (step < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes counts as a failure; otherwise the loop might never end.
        if (step <= 0)
            return false;
        done += step;
    }
    return true;
}

} // namespace

namespace StagingFiles {

bool remove(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

bool replace(const QString& path, const QByteArray& content)
{
    return remove(path) && create(path, content);
}

bool create(const QString& path, const QByteArray& content)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, content);
    // close() comes first in the condition so that the descriptor is released even after a failed
    // write; its own error also fails the call, and the partial file is unlinked.
    if (::close(fd) == 0 && written)
        return true;
    ::unlink(native.constData());
    return false;
}

bool readTrustResource(const QString& name, QByteArray& content)
{
    // The static makes the registration run once, before the first resource is opened.
    static const bool registered = (registerTrustBundle(), true);
    (void)registered;
    QFile resource(QStringLiteral(":/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    content = resource.readAll();
    return true;
}

bool writeTrustResource(const QString& name, const QString& folder)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return false;
    const QString path = QDir(folder).filePath(name);
    QByteArray content;
    // The old file goes first, so a failed read leaves no stale copy behind.
    if (!remove(path) || !readTrustResource(name, content))
        return false;
    return replace(path, content);
}

} // namespace StagingFiles
