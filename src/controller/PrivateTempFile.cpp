#include "PrivateTempFile.h"

#include "CGlobal.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

PrivateTempFile::PrivateTempFile(const QString& stem)
{
    const QString folder = CGlobal::g_engineTmpDir.canonicalPath();
    m_path = (folder.isEmpty() ? QStringLiteral("<no temporary folder>") : folder) + QLatin1Char('/') + stem
             + QStringLiteral(".XXXXXX");
    if (folder.isEmpty())
        return;
    QByteArray name = QFile::encodeName(m_path);
    m_fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
    if (m_fd >= 0)
        m_path = QFile::decodeName(name);
}

PrivateTempFile::~PrivateTempFile()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

bool PrivateTempFile::replaceContent(const char* data, qint64 size)
{
    if (m_fd < 0)
        return false;
    // Written over, then cut to its size: a cut to nothing before every
    // write makes some file systems flush the file when a reader closes it.
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(m_fd, data + written, size_t(size - written), off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return ::ftruncate(m_fd, off_t(size)) == 0;
}
