// The deployment engine's files from the mounted bundle into the staging
// directory, and the two small copies of component packages that share the
// same rules: free space kept for twice what is copied, every copy through
// CGlobal::copyFolder (no overwrite, three attempts a file) within the stage
// budget, which the signature copies do not count against. The copies go by
// path: the stage road has the staging directory pass its rule first, which
// leaves nobody but root and this user able to change the way to it.
#include "CStageCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "StagingNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The one stage budget every engine-file copy keeps to.
const int kStageBudgetMs = 7200000;
// Room kept beyond twice the engine's size.
const unsigned long long kEngineReserveBytes = 1000000000ULL;

const QStringList& engineSignatureFiles()
{
    static const QStringList files = {QStringLiteral("mirel_aggr_linux64.compsig"),
                                      QStringLiteral("mirel_aggr_linux64.hash"), QStringLiteral("mirel_linux64.compsig"),
                                      QStringLiteral("mirel_linux64.hash")};
    return files;
}

QString in(const QString& folder, const QString& relative)
{
    return folder + QLatin1Char('/') + relative;
}

// Files of one folder, not recursive, the owner's execute bit added, within
// the stage budget.
bool copyEngineFiles(const QString& from, const QString& to, const QStringList& filters, bool recursive = false)
{
    return CGlobal::copyFolder(from, to, filters, recursive, true, false, QStringList(), kStageBudgetMs);
}

// The free bytes of the file system holding `path`; false when unreadable
// (the free-space checks then pass).
bool freeBytesAt(const QString& path, unsigned long long& freeBytes)
{
    quint64 bytes = 0;
    if (!CGlobal::getFreeDiskSpace(path, bytes))
        return false;
    freeBytes = bytes;
    return true;
}

} // namespace

bool CStageCommandExecutor::checkFreeSpaceZorbmirel(QString engineFolder, QStringList files, QString stagingDirectory,
                                                    unsigned long long& requiredBytes)
{
    unsigned long long freeBytes = 0;
    if (!freeBytesAt(stagingDirectory, freeBytes))
        return true;
    quint64 size = 0;
    CGlobal::getZorbMirelFilesSize(engineFolder, files, size);
    const unsigned long long required = 2 * size + kEngineReserveBytes;
    if (required <= freeBytes)
        return true;
    requiredBytes = required;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Available disk space is less than required space to copy MIREL\n"));
    return false;
}

int CStageCommandExecutor::copyRequiredFiles(QString engineFolder, QString stagingDirectory, bool debranded,
                                             QStringList requiredFiles, QStringList restToolFiles)
{
    inform(QStringLiteral("Copying MIREL files to %1...").arg(stagingDirectory));
    setGranularMessage(RC_COPYING_REQUIRED_FILES, QString(), true);
    if (!copyEngineFiles(engineFolder, stagingDirectory, requiredFiles)
        || !copyEngineFiles(in(engineFolder, QStringLiteral("x64")), in(stagingDirectory, QStringLiteral("x64")),
                            requiredFiles))
        return RC_FAILURE;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Elapsed time = %1").arg(CGlobal::g_timer.elapsed()));
    // A missing signature file shows in the engine-file verification.
    CGlobal::copyFolder(in(engineFolder, QStringLiteral("assets/signature")), stagingDirectory, engineSignatureFiles(),
                        false, false, false, QStringList(), 0);
    int result = RC_OK;
    if (debranded
        && !copyEngineFiles(in(engineFolder, QStringLiteral("x64/rest")), in(stagingDirectory, QStringLiteral("x64/rest")),
                            restToolFiles, true)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying vantorrest files to staging directory failed"));
        result = updateRequestStatus(QStringLiteral("StageFailed"),
                                     QStringLiteral("vantorrest files could not be copied to staging directory; Staging Failed"),
                                     RC_FILE_COPY_ERROR, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
    }
    // The stage road copies the catalogue first, so this copy normally finds
    // it in place and only logs.
    const QString catalogue = QStringLiteral("MIRELRegistryEN.json");
    if (!CGlobal::copyFile(in(engineFolder, QStringLiteral("assets/") + catalogue), in(stagingDirectory, catalogue), false))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying MIREL message catalogue to staging directory failed"));
    return result;
}

int CStageCommandExecutor::copyRemainingFiles(QString engineFolder, QString stagingDirectory, bool debranded,
                                              QStringList remainingFiles)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Copying remaining MIREL files to %1\n").arg(stagingDirectory));
    if (!copyEngineFiles(engineFolder, stagingDirectory, remainingFiles))
        return RC_FAILURE;
    if (!debranded)
        return RC_OK;
    if (copyEngineFiles(in(engineFolder, QStringLiteral("x64/veskdriver")),
                        in(stagingDirectory, QStringLiteral("x64/veskdriver")), QStringList(), true))
        return RC_OK;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying vesk driver files to staging directory failed"));
    return updateRequestStatus(QStringLiteral("StageFailed"),
                               QStringLiteral("vesk drivers could not be copied to staging directory; Staging Failed"),
                               RC_FILE_COPY_ERROR, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
}

bool CStageCommandExecutor::checkFreeSpaceComp(QString sourceFolder, QStringList fileNames, QString targetFolder,
                                               unsigned long long& requiredBytes)
{
    unsigned long long freeBytes = 0;
    if (!freeBytesAt(targetFolder, freeBytes))
        return true;
    unsigned long long total = 0;
    for (const QString& name : fileNames) {
        const QString path = StagingNames::pathInside(sourceFolder, name);
        if (!path.isEmpty())
            total += static_cast<unsigned long long>(QFileInfo(path).size());   // 0 when missing
    }
    const unsigned long long required = 2 * total;
    if (required <= freeBytes)
        return true;
    requiredBytes = required;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Insufficient available disk space to copy the components; Staging Failed"));
    return false;
}

bool CStageCommandExecutor::copyCompsigFiles(QString sourceFolder, QString targetFolder, QStringList componentFiles)
{
    // "p1.rpm" becomes "p1*.compsig": p1.compsig and p1.rpm.compsig both
    // match; a name without ".rpm" matches the package itself.
    QStringList filters;
    for (QString name : componentFiles)
        filters.append(name.replace(QStringLiteral(".rpm"), QStringLiteral("*.compsig")));
    // No filter at all would list every file.
    if (filters.isEmpty()
        || QDir(sourceFolder).entryList(filters, QDir::Files | QDir::NoDotAndDotDot).isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No components have compsig files"));
        return true;
    }
    return CGlobal::copyFolder(sourceFolder, targetFolder, filters, false, false, false, QStringList(), 0);
}
