/*
 * Picks the latest report of a folder by comparing modification times down to the nanosecond.
 */
#include "ReportTree.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

bool ReportTree::modificationTime(const QString& path, timespec& when)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    when = info.st_mtim;
    return true;
}

QString ReportTree::newestFile(const QString& folder, const QString& pattern)
{
    const QDir dir(folder);
    QString newest;
    timespec newestTime{0, 0};
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Unsorted)) {
        timespec when;
        // A file whose time cannot be read is skipped, and `when` is set before it is compared. On
        // equal times the first one listed stays.
        if (modificationTime(dir.absoluteFilePath(name), when) && (newest.isEmpty() || later(when, newestTime))) {
            newest = name;
            newestTime = when;
        }
    }
    return newest;
}
