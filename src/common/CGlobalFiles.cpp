// Plain files and framed texts.
#include "CGlobal.h"

#include <QFile>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

bool CGlobal::copyFile(const QString& source, const QString& target, bool overwrite)
{
    if (!QFile::exists(source))
        return false;
    if (overwrite)
        QFile::remove(target);
    return QFile::copy(source, target);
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
