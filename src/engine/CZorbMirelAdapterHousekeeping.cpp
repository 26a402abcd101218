// The engine adapter's file operations around the engine: its data folder
// and database cache files, the check that the staged engine is complete,
// and the bundle description with its version.
#include "CZorbMirelAdapter.h"

#include "CLogger.h"
#include "EngineNames.h"
#include "ReportTree.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNoBundle = QStringLiteral("Bundle XML file is not found in this ISO; ISO is not a valid FENNIC");

bool isCacheFile(const char* name)
{
    return fnmatch("*.pdb-wal", name, 0) == 0 || fnmatch("*.pdb-shm", name, 0) == 0;
}

// Deletes the cache files in the open folder and below it. Entries are
// looked at without following links, so a link is never descended through
// nor anything outside the folder deleted; rights are left as they are
// (removal needs none on the file). `attempted` tells whether anything was
// tried, `last` what the last attempt gave.
void removeCacheFilesAt(int folderFd, bool& attempted, bool& last)
{
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info;
        if (::fstatat(::dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && isCacheFile(name)) {
            attempted = true;
            last = ::unlinkat(::dirfd(listing), name, 0) == 0;
        } else if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                removeCacheFilesAt(child, attempted, last);
        }
    }
    ::closedir(listing);
}

} // namespace

bool CZorbMirelAdapter::getZorbmirelDirPath(bool, QString& folder)
{
    folder = EngineNames::kEngineDataFolder;
    return true;
}

bool CZorbMirelAdapter::removeDbCacheFiles(QString folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool attempted = false, last = false;
    removeCacheFilesAt(fd, attempted, last);
    return attempted && last;
}

bool CZorbMirelAdapter::compareZorbMirelFiles()
{
    KAVO_LOG(CLogger::INFO, traceText("compareZorbMirelFiles"));
    const QDir engine(engineDirectory);
    const QDir x64(engine.absoluteFilePath(QStringLiteral("x64")));
    const QDir rest(x64.absoluteFilePath(QStringLiteral("rest")));
    QStringList present;
    for (const QDir& folder : {engine, x64, rest})
        present += folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    for (const QString& name : requiredEngineFiles) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL Files : %1\n").arg(name));
        if (!present.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool CZorbMirelAdapter::getBPXMLFile(QString folder, QString& path)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("bp*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty())
        return false;
    path = dir.absoluteFilePath(names.first());
    return true;
}

int CZorbMirelAdapter::readFennicVersion(QString& version)
{
    QString path;
    if (!getBPXMLFile(sourcePath, path)) {
        KAVO_LOG(CLogger::ERROR, kNoBundle);
        return RC_FAILURE;
    }
    const HSharedPtr bundle = CHIntent::toHIntentFromNormalXMLFile(path);
    if (!bundle) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to read the contents of file %1").arg(path));
        return RC_FAILURE;
    }
    const HSharedPtr element = ReportTree::at(bundle, {QStringLiteral("version")});
    if (!element) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("version field is empty in xml file %1").arg(path));
        return RC_FAILURE;
    }
    QString text = ReportTree::text(element, QStringLiteral("value__attr"));
    const QString revision = ReportTree::text(element, QStringLiteral("revision__attr"));
    if (!revision.isEmpty())
        text += QStringLiteral(" ") + revision;
    version = text;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Bundle XML file is : %1 and FENNIC version is : %2").arg(path, version));
    return RC_OK;
}

int CZorbMirelAdapter::isFennicValid(QString folder)
{
    QString path;
    if (getBPXMLFile(folder, path))
        return RC_OK;
    KAVO_LOG(CLogger::ERROR, kNoBundle);
    return RC_FAILURE;
}
