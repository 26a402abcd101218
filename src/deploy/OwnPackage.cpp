#include "OwnPackage.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

QString ownPackagePath(const QString& stagingDirectory, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QString();
    const QString path = QDir(stagingDirectory).absoluteFilePath(name);
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QString();
    return path;
}
