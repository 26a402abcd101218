/*
 * Runs a child program and hands back its output and exit code, with an optional copy of the
 * output in a log file. run passes the argument list itself to the child; the quoted line made by
 * text serves only its error message here. The two file helpers do not follow a symbolic link as
 * the last part of a path, and run uses writeNewFile for its log.
 */
#include "HostCommand.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "DescriptorWrite.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HostCommand {

QString text(const QString& program, const QStringList& arguments)
{
    // The pattern needs at least one character, so an empty argument is quoted and shows as ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=,+@%-]+$"));
    QStringList words{program};
    for (const QString& argument : arguments) {
        if (plain.match(argument).hasMatch()) {
            words << argument;
            continue;
        }
        QString quoted = argument;
        // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote
        // and opens them again: it's becomes 'it'\''s'.
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        words << QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}

// True means the program ended, whatever its exit code. output and exitCode are set only then, and
// a log file that cannot be written does not change the result.
bool run(const QString& workingDir, const QString& program, const QStringList& arguments, const QString& logFile,
         QByteArray& output, int& exitCode)
{
    QByteArray merged;
    int code = 0;
    if (CGlobal::runChildProcess(workingDir, program, arguments, merged, code, -1) != CGlobal::ChildEnded) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The command (%1) could not be started").arg(text(program, arguments)));
        return false;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("The operation return code is : (%1)").arg(code));
    if (!logFile.isEmpty() && !writeNewFile(logFile, merged))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to write the command output to %1").arg(logFile));
    output = merged;
    exitCode = code;
    return true;
}

bool writeNewFile(const QString& path, const QByteArray& content)
{
    const QByteArray native = QFile::encodeName(path);
    // Removing the old file first lets O_EXCL below demand a new one; a path that did not exist is
    // no error.
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = kavo_io::writeWhole(fd, content);
    // close stands first so that it runs even after a failed write; a partly written file stays in
    // place.
    return ::close(fd) == 0 && written;
}

bool readFile(const QString& path, QByteArray& content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    QFile file;
    // The order matters: QFile takes over the descriptor only in the last step, so after any
    // failure it is still ours to close.
    const bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                          && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!readable) {
        ::close(fd);
        return false;
    }
    content = file.readAll();
    // On a read error content has already been replaced and may hold only part of the file.
    return file.error() == QFileDevice::NoError;
}

} // namespace HostCommand
