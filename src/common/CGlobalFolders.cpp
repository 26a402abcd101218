// Whole folder trees: copy (or move) the files that match name filters within
// a time budget, delete a tree or its content, add up sizes, read free space.
// Listings leave out hidden entries and are sorted by name with case ignored.
// A symbolic link inside a tree is an entry of its own: deleting removes the
// link, never what it points at, and no walk descends through one; the
// deletions go through descriptors (DescriptorTree.h).
#include "CGlobal.h"
#include "CLogger.h"
#include "DescriptorTree.h"
#include "HostToolOutput.h"
#include "UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

namespace {

const QDir::SortFlags kListOrder = QDir::Name | QDir::IgnoreCase;
// How long df may take, in asked milliseconds.
const int kDfTimeoutMs = 30000;

// The budget check that copyFolder makes at every tenth item: true when the
// time is up. `count` counts the items since the last check.
bool budgetSpent(int& count, int timeoutMs)
{
    if (timeoutMs <= 0 || ++count < 10)
        return false;
    count = 0;
    const qint64 elapsed = CGlobal::g_timer.elapsed();
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Count  =%1 Time elapsed = %2, TimeOut = %3").arg(10).arg(elapsed).arg(timeoutMs));
    return elapsed > timeoutMs;
}

// A copy whose budget ran out succeeded only when nothing was left to copy:
// a caller that reads success goes on as if every file were in place.
bool budgetEndedWithNothingLeft(int entriesLeft)
{
    if (entriesLeft <= 0)
        return true;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Copy stopped by the time budget with %1 entries left to copy").arg(entriesLeft));
    return false;
}

// Copies one file with up to three attempts.
bool copyWithRetries(const QString& source, const QString& target)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("copying file: %1").arg(source));
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (CGlobal::copyFile(source, target, false)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("file succesfully copied"));
            return true;
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("File : %1 copy failed. Retrying the operation").arg(source));
    }
    return false;
}

// The real sub-folders of a folder (symbolic links to folders left out).
QStringList realSubfolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, kListOrder);
}

} // namespace

bool CGlobal::copyFolder(const QString& source, const QString& target, const QStringList& nameFilters,
                         bool recursive, bool makeExecutable, bool removeSource,
                         const QStringList& exclusions, int timeoutMs)
{
    if (!QDir(source).exists())
        return false;
    if (!QDir(target).exists() && !QDir().mkdir(target))
        return false;
    bool copied = true;
    int count = 0;
    const QStringList files = QDir(source).entryList(nameFilters, QDir::Files | QDir::NoDotAndDotDot, kListOrder);
    const QStringList subfolders = recursive ? realSubfolders(source) : QStringList();
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files.at(i);
        if (!exclusions.isEmpty() && exclusions.contains(file, Qt::CaseInsensitive)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("File %1 present in exclusion List. Not copying it").arg(file));
        } else {
            const QString from = source + QLatin1Char('/') + file;
            const QString to = target + QLatin1Char('/') + file;
            copied = copyWithRetries(from, to);
            if (copied && removeSource)
                QFile::remove(from);
            if (copied && makeExecutable)
                QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOwner);
        }
        if (budgetSpent(count, timeoutMs))
            return copied && budgetEndedWithNothingLeft(files.size() - 1 - i + subfolders.size());
        if (!copied)
            return false;
    }
    count = 0;
    for (int i = 0; i < subfolders.size(); ++i) {
        const QString& sub = subfolders.at(i);
        copied = copyFolder(source + QLatin1Char('/') + sub, target + QLatin1Char('/') + sub, nameFilters, true,
                            makeExecutable, removeSource, QStringList(), 0);
        if (!copied)
            return false;
        if (budgetSpent(count, timeoutMs))
            return budgetEndedWithNothingLeft(subfolders.size() - 1 - i);
    }
    return copied;
}

bool CGlobal::removeFolder(const QString& folder)
{
    // A link in the folder's place goes, never what it points at (/tmp is
    // writable by everyone).
    const QFileInfo info(QDir::cleanPath(folder));
    const UniqueFd parent(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent.valid() && DescriptorTree::remove(parent.get(), QFile::encodeName(info.fileName()).constData());
}

bool CGlobal::clearFolder(const QString& folder)
{
    const UniqueFd opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return opened.valid() && DescriptorTree::clear(opened.get());
}

bool CGlobal::removeZorbmirelDir(bool useTempPath)
{
    QString base;
    if (useTempPath)
        getTempPath(base);
    else
        getZorbMirelTempDir(base);
    const QString name = QStringLiteral("ZORBMIREL");
    if (QDir(base).entryList({name}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return true;
    return removeFolder(base + QLatin1Char('/') + name);
}

void CGlobal::getZorbMirelFilesSize(const QString& folder, const QStringList& nameFilters, quint64& total)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList matches = dir.entryInfoList(nameFilters, QDir::AllEntries | QDir::NoDotAndDotDot, kListOrder);
    for (const QFileInfo& entry : matches)
        total += static_cast<quint64>(entry.size());
    for (const QString& sub : realSubfolders(folder))
        getZorbMirelFilesSize(folder + QLatin1Char('/') + sub, nameFilters, total);
}

bool CGlobal::getFreeDiskSpace(const QString& path, quint64& freeBytes)
{
    // df gets the path as one argument of its own, absolute so that it can
    // never read as an option.
    QByteArray output;
    QByteArray error;
    int exitCode = -1;
    if (!runProcess(QString(), QStringLiteral("df"), {QStringLiteral("-P"), QFileInfo(path).absoluteFilePath()},
                    output, error, exitCode, kDfTimeoutMs)
        || exitCode != 0 || output.isEmpty())
        return false;
    freeBytes = HostToolOutput::dfFreeBytes(output);
    KAVO_LOG(CLogger::INFO, QStringLiteral("space available in bytes  is %1").arg(freeBytes));
    return true;
}
