// Plain files and framed texts.
#include "CGlobal.h"

#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rest of `in` appended to `out` through a buffer, for file systems
// where copy_file_range does not serve.
bool copyByReading(int in, int out)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < count;) {
            const ssize_t step = ::write(out, buffer + done, static_cast<size_t>(count - done));
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0)
                return false;
            done += step;
        }
    }
}

// Copies one file's content and permissions. The target is created new:
// an existing file (or a link in its place) is never replaced. A copy that
// breaks off leaves no target behind.
bool copyOneFile(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray targetName = QFile::encodeName(target);
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    ssize_t step = 0;
    for (off_t left = info.st_size; left > 0 && (step = ::copy_file_range(in, nullptr, out, nullptr,
                                                                         static_cast<size_t>(left), 0)) > 0;)
        left -= step;
    // 0 means that the source shrank meanwhile: what it held is copied.
    bool copied = step >= 0 || copyByReading(in, out);
    copied = ::fchmod(out, info.st_mode & 07777) == 0 && ::close(out) == 0 && copied;
    ::close(in);
    if (!copied)
        ::unlink(targetName.constData());
    return copied;
}

} // namespace

bool CGlobal::copyFile(const QString& source, const QString& target, bool overwrite)
{
    if (!QFile::exists(source))
        return false;
    if (overwrite)
        QFile::remove(target);
    return copyOneFile(source, target);
}

bool CGlobal::deleteFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return true;
    // Rights are changed on the file itself, never through a symbolic link;
    // and a file that could not be removed gets its rights back rather than
    // staying writable by everybody.
    const bool plainFile = S_ISREG(info.st_mode);
    if (plainFile)
        ::chmod(native.constData(), S_IWOTH);
    if (::unlink(native.constData()) == 0)
        return true;
    if (plainFile)
        ::chmod(native.constData(), info.st_mode & 07777);
    return false;
}

bool CGlobal::readFromFile(QString& content, const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    content = stream.readAll();
    return true;
}

bool CGlobal::writeToFile(QString& content, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    file.write(content.toUtf8());
    return true;
}

namespace {

// The text without the first start marker and the last end marker, trimmed.
// A marker that is absent is simply not removed.
QString cutMarkers(QString text, const QString& start, const QString& end)
{
    const int startPos = text.indexOf(start, 0, Qt::CaseSensitive);
    const int endPos = text.lastIndexOf(end, -1, Qt::CaseSensitive);
    const bool endAfterStart = startPos < 0 || endPos >= startPos + start.size();
    if (endPos >= 0 && endAfterStart)
        text.remove(endPos, end.size());
    if (startPos >= 0)
        text.remove(startPos, start.size());
    return text.trimmed();
}

} // namespace

bool CGlobal::checkStringWithinSubstrings(QString& text, const QString& start, const QString& end)
{
    text = cutMarkers(text, start, end);
    return !text.isEmpty();
}

QString CGlobal::extractStringWithinSubstrings(const QString& text, const QString& start,
                                               const QString& end)
{
    return cutMarkers(text, start, end);
}
