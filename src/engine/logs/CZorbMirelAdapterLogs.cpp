// The engine's build files and its log-gathering script, for the engine
// adapter and the offline log transfer.
#include "EngineLogs.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "LogArchiveName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int kGatherTimeoutMs = 300000;
// Gathered archives kept in the logs folder.
constexpr int kArchivesKept = 6;

struct Script
{
    QString folder;   // where it lies and runs
    QString path;
};

// The copy to run: the engine folder's when preferred and present, else the
// program's own; false when neither serves. The engine folder is the
// staging directory: root runs from it only when the staging-directory rule
// accepts it.
bool chooseScript(bool preferEngineScript, const QString& engineFolder, Script& script)
{
    const QString engineCopy = QDir(engineFolder).absoluteFilePath(GATHERLOGS_SCRIPT);
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString programCopy = QDir(programFolder).absoluteFilePath(GATHERLOGS_SCRIPT);
    QString refusal;
    const bool engineFolderAccepted = CGlobal::checkStagingDirectory(engineFolder, refusal);
    if (!engineFolderAccepted)
        KAVO_LOG(CLogger::WARN, refusal);
    const bool engineExists = engineFolderAccepted && QFile::exists(engineCopy);
    const bool programExists = QFile::exists(programCopy);
    KAVO_LOG(CLogger::INFO, QStringLiteral("file exists %1\n").arg(engineExists ? 1 : 0));
    KAVO_LOG(CLogger::INFO, QStringLiteral("app file exists %1").arg(programExists ? 1 : 0));
    if (engineExists && preferEngineScript) {
        script = {QDir(engineFolder).absolutePath(), engineCopy};
        return true;
    }
    if (programExists) {
        script = {programFolder, programCopy};
        return true;
    }
    KAVO_LOG(CLogger::WARN, QStringLiteral("Unable to collect logs ; gatherlogs file doesn't exist \n"));
    return false;
}

// The engine's debug log folder: "mirel" in the program's temporary folder,
// or in the engine folder when the temporary folder is not there.
QString debugLogFolder(const QString& engineFolder)
{
    QString temp;
    CGlobal::getTempDir(temp);
    const QString canonical = CGlobal::g_tmpDir.canonicalPath();
    if (!canonical.isEmpty())
        return canonical + QStringLiteral("/") + MIREL;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("TEMP path is empty passing %1 as debuglogdir to gatherlog").arg(engineFolder));
    return engineFolder + QStringLiteral("/") + MIREL;
}

QStringList scriptArguments(const QString& engineFolder, bool kavoLogs, bool debugLogDir)
{
    QStringList arguments;
    if (debugLogDir) {
        const QString folder = debugLogFolder(engineFolder);
        KAVO_LOG(CLogger::INFO, QStringLiteral("Path for mirel debug log directory: %1").arg(folder));
        arguments << QStringLiteral("--debuglogdir") << folder;
    }
    if (kavoLogs)
        arguments << QStringLiteral("-kavologs");
    return arguments;
}

// The script's archive `name` becomes "<prefix>_<name>" beside it, whose
// path goes into `archivePath`. An archive of that name left by an earlier
// run goes first: when the script named an archive it did not write, the
// rename fails, and the older archive must not be handed on as this run's.
bool renameArchive(const QString& scriptFolder, const QString& name, const QString& prefix, QString& archivePath)
{
    const QDir folder(scriptFolder);
    const QString renamed = folder.absoluteFilePath(prefix + QStringLiteral("_") + name);
    if (!CGlobal::deleteFile(renamed)
        || std::rename(QFile::encodeName(folder.absoluteFilePath(name)).constData(),
                       QFile::encodeName(renamed).constData())
               != 0)
        return false;
    archivePath = renamed;
    return true;
}

// The prefix's ".tar.gz" archives move into the logs folder, which then
// keeps the newest six gathered archives of any prefix.
void moveIntoLogsFolder(const QString& prefix, const QString& scriptFolder)
{
    const QString logsFolder = CGlobal::g_engineTmpDir.absoluteFilePath(QStringLiteral("logs"));
    const QStringList moved{prefix + QStringLiteral("_*MIREL_KAVO_Logs_*.tar.gz")};
    if (CGlobal::copyFolder(scriptFolder, logsFolder, moved, false, false, true, QStringList(), 0))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Gatherlogs copied to %1 directory successfully\n").arg(logsFolder));
    else
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Gatherlogs copy failed\n"));
    const QDir logs(logsFolder);
    const QStringList kept = logs.entryList(
        {QStringLiteral("*_*MIREL_KAVO_Logs_*.zip"), QStringLiteral("*_*MIREL_KAVO_Logs_*.tar.gz")}, QDir::Files,
        QDir::Time);
    for (int i = kept.size() - 1; i >= kArchivesKept; --i)
        CGlobal::deleteFile(logs.absoluteFilePath(kept[i]));
}

} // namespace

bool EngineLogs::isMirelDebranded(QString directory)
{
    QStringList versions;
    return CGlobal::readMirelVersion(directory, versions) == RC_MIREL_DEBRANDED_VERSION;
}

bool EngineLogs::gatherLogs(QString prefix, bool preferEngineScript, bool moveToLogs, QString engineFolder,
                            QString& archivePath, bool kavoLogs, bool debugLogDir)
{
    Script script;
    if (!chooseScript(preferEngineScript, engineFolder, script))
        return false;
    const QStringList arguments = scriptArguments(engineFolder, kavoLogs, debugLogDir);
    KAVO_LOG(CLogger::INFO, QStringLiteral("In gatherlogs(); programName=%1 argList=%2")
                                .arg(script.path, arguments.join(QLatin1Char(' '))));
    QByteArray output, errors;
    int exitCode = 0;   // the script's exit code tells nothing: its output does
    if (!CGlobal::runProcess(script.folder, script.path, arguments, output, errors, exitCode, kGatherTimeoutMs)) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Error while running gatherlogs process"));
        return false;
    }
    QString name;
    if (!findLogArchiveName(output, name) || !renameArchive(script.folder, name, prefix, archivePath)) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Error while locating logs file \n"));
        return false;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Logs file name: %1").arg(archivePath));
    if (moveToLogs)
        moveIntoLogsFolder(prefix, script.folder);
    return true;
}
