#include "SettingsFileSave.h"

#include "DescriptorWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString& error, const QString& text)
{
    error = text;
    return false;
}

QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A new file of `mode` beside the target: "." + name + "." + twelve random
// hex digits from the kernel's generator; -1 when none can be created.
int createTemporary(int dir, const QString& name, mode_t mode, QByteArray& temporary)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
            return -1;
        temporary = QFile::encodeName("." + name + ".")
                    + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
        const int fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool SettingsFileSave::write(const QString& path, const QByteArray& bytes, Folder folder, QString& error)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return fail(error, QString("%1 names no file").arg(path));
    const QString folderPath = target.absolutePath();
    // A folder the user names is reached through links, as /scratch and the
    // datastores are on every host; the program's own folders are taken
    // only as they are.
    const int noFollow = folder == Folder::OwnOnly ? O_NOFOLLOW : 0;
    const int dir = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC);
    if (dir < 0)
        return fail(error, QString("The folder %1 cannot be opened: %2").arg(folderPath, reason()));
    struct stat info;
    if (folder == Folder::OwnOnly && (::fstat(dir, &info) != 0 || info.st_uid != ::geteuid())) {
        ::close(dir);
        return fail(error, QString("The folder %1 belongs to another user").arg(folderPath));
    }

    // The program's own backups hold the settings a deployment restores:
    // no other user reads them.
    const mode_t mode = folder == Folder::OwnOnly ? 0600 : 0644;
    QByteArray temporary;
    const int fd = createTemporary(dir, name, mode, temporary);
    if (fd < 0) {
        const QString why = reason();
        ::close(dir);
        return fail(error, QString("No file can be created in %1: %2").arg(folderPath, why));
    }
    // Every byte written, then forced to the disk before the rename: these
    // files are what a deployment restores the settings from, and a power
    // cut after the rename must not leave an empty file in the old one's
    // place. A full disk shows at one of the two, or at the close on a
    // network file system.
    bool ok = kavo_io::writeWhole(fd, bytes) && ::fsync(fd) == 0;
    QString why = ok ? QString() : reason();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = reason();
    }
    if (ok && ::renameat(dir, temporary.constData(), dir, QFile::encodeName(name).constData()) != 0) {
        ok = false;
        why = reason();
    }
    if (!ok) {
        ::unlinkat(dir, temporary.constData(), 0);
        error = QString("%1 cannot be written: %2").arg(path, why);
    }
    ::close(dir);
    return ok;
}
