// One run of the deployment engine with its progress watcher, and the three
// passes built on it: the stage dry run, the deploy and the verify dry run.
#include "CZorbMirelAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CMirelGranularUpdate.h"
#include "EngineNames.h"
#include "GlobalConstants.h"
#include "SecretBytes.h"
#include "StagingFolderNames.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>

using namespace EngineNames;

namespace {

// The folders stand on lines of their own in the input file, and a line end
// in a name would add an option of its own: why a staging folder the rule
// refuses, or a source folder with a control character, is never written
// there; empty when they may be.
QString folderRefusal(const QString& engineDirectory, const QString& sourcePath)
{
    QString refusal;
    if (!CGlobal::checkStagingDirectory(engineDirectory, refusal))
        return refusal;
    if (StagingFolderNames::holdsControlCharacter(sourcePath))
        return QStringLiteral("The source folder holds a control character");
    return QString();
}

} // namespace

RetCode CZorbMirelAdapter::runZorbMirel(QStringList& arguments, int timeout, QString key, QString rootDirectory)
{
    KAVO_LOG(CLogger::INFO, traceText("runZorbMirel"));
    const QString program = engineProgram();
    KAVO_LOG(CLogger::INFO, QStringLiteral("In runZorbMirel(); programName=%1 argList=%2")
                                .arg(program, arguments.join(QLatin1Char(' '))));
    const QStringList existing = QDir(kEngineLogFolder).entryList({kExecutionDetailsPattern}, QDir::Files);
    std::unique_ptr<CMirelGranularUpdate> watcher(new CMirelGranularUpdate(existing, namespaceInterface));
    watcher->start(QThread::InheritPriority);

    QByteArray input = key.toUtf8();
    QByteArray output, errors;
    int exitCode = -1;
    // The engine gets its folders by path: the staging folder passed its
    // rule (prepareRun), which leaves nobody but root and this user able to
    // change the way to it.
    const bool ended = CGlobal::runProcess(x64Folder(), program, arguments, input, output, errors, exitCode, timeout,
                                           rootDirectory, debranded);
    kavo_security::wipe(input);
    const RetCode result = ended ? validateCommandResponse(exitCode) : RC_FAILURE;

    watcher->StopFileWatcher();
    CGlobal::sleep(kWatcherGraceMs);
    watcher->join();
    watcher.reset();
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("output = [%1] error = [%2]").arg(QString::fromUtf8(output), QString::fromUtf8(errors)));
    return result;
}

bool CZorbMirelAdapter::prepareRun(const QString& pass, const QString& inputFile, bool tpmRule,
                                   QStringList& arguments, QString& key)
{
    const QString refusal = folderRefusal(engineDirectory, sourcePath);
    if (!refusal.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The %1 pass is not started: %2").arg(pass, refusal));
        return false;
    }
    QString text;
    if (tpmRule)
        updateTPMFlag(arguments, text);
    text += prepareInputFileContents(pass);
    const int created = createEncryptedInputFile(text, inputFile, key);
    kavo_security::wipe(text);
    if (created != RC_OK) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("The %1 pass is not started: its input file could not be made").arg(pass));
        return false;
    }
    getCommandArgList(arguments, inputFile, pass);
    return true;
}

RetCode CZorbMirelAdapter::stage(HIntentList& components, bool& selfUpdateFound, QString& selfUpdateFileName,
                                 int timeout)
{
    KAVO_LOG(CLogger::INFO, traceText("stage"));
    const QString inputFile = QDir(engineDirectory).absoluteFilePath(ZORBMIREL_INPUT_FILENAME_STAGE);
    QStringList arguments;
    QString key;
    RetCode result = RC_FAILURE;
    if (prepareRun(QStringLiteral("Stage"), inputFile, true, arguments, key)) {
        result = runZorbMirel(arguments, timeout, key, sourcePath);
        kavo_security::wipe(key);
    }
    if (result == RC_ENGINE_SUCCESS || result == RC_ENGINE_SUCCESS_REBOOT_REQUIRED || result == RC_ENGINE_UP_TO_DATE) {
        bool nothingToInstall = false;
        if (readComponentsfromXML(components, selfUpdateFound, selfUpdateFileName, nothingToInstall, false) != RC_OK)
            result = RC_ENGINE_GENERAL_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL return code while stage is : %1").arg(result));
    return result;
}

RetCode CZorbMirelAdapter::install()
{
    KAVO_LOG(CLogger::INFO, traceText("install"));
    const QString inputFile = QDir(engineDirectory).absoluteFilePath(ZORBMIREL_INPUT_FILENAME_DEPLOY);
    CGlobal::deleteFile(inputFile);
    QStringList arguments;
    QString key;
    RetCode result = RC_FAILURE;
    if (prepareRun(QStringLiteral("Deploy"), inputFile, deployWantsTpmRule(), arguments, key)) {
        result = runZorbMirel(arguments, offlineEnvironment ? kOfflineDeployTimeoutMs : kDeployTimeoutMs, key,
                              QString());
        kavo_security::wipe(key);
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL completed return code : %1").arg(result));
    return result;
}

RetCode CZorbMirelAdapter::verify(HIntentList& components)
{
    KAVO_LOG(CLogger::INFO, traceText("verify"));
    const QString inputFile = QDir(engineDirectory).absoluteFilePath(ZORBMIREL_INPUT_FILENAME_VERIFY);
    if (!CGlobal::deleteFile(inputFile))
        KAVO_LOG(CLogger::INFO, QStringLiteral(" Unable to remove inputfile "));
    removeCombinedReports();
    QStringList arguments;
    QString key;
    RetCode result = RC_FAILURE;
    if (prepareRun(QStringLiteral("Verify"), inputFile, true, arguments, key)) {
        result = runZorbMirel(arguments, kVerifyTimeoutMs, key, QString());
        kavo_security::wipe(key);
    }
    HIntentList found;
    if (result == RC_ENGINE_SUCCESS || result == RC_ENGINE_SUCCESS_REBOOT_REQUIRED || result == RC_ENGINE_UP_TO_DATE) {
        bool selfUpdateFound = false, nothingToInstall = false;
        QString selfUpdateFileName;
        if (readComponentsfromXML(found, selfUpdateFound, selfUpdateFileName, nothingToInstall, true) != RC_OK)
            result = RC_ENGINE_GENERAL_FAILURE;
        else
            result = nothingToInstall ? RC_OK : RC_ACTIVATION_FAILED;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL return code while verify is : %1").arg(result));
    components = found;
    return result;
}

// Reports of earlier runs would be read as this run's. What stands there
// is removed by what it is (a link as a link, never followed), by path in
// the staging folder that the commands running the engine judged first.
void CZorbMirelAdapter::removeCombinedReports()
{
    const QDir folder(engineDirectory);
    const QStringList names = folder.entryList({QStringLiteral("*MIREL_Combined_Report*")},
                                               QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        KAVO_LOG(CLogger::INFO, QStringLiteral(" combined report files : %1 ").arg(name));
        const QString path = folder.absoluteFilePath(name);
        struct stat entry;
        const bool isFolder = ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISDIR(entry.st_mode);
        if (isFolder)
            KAVO_LOG(CLogger::INFO, CGlobal::removeFolder(path)
                                        ? QStringLiteral("combinedreport folder is removed")
                                        : QStringLiteral(" not able to remove combinedreport folder"));
        else
            KAVO_LOG(CLogger::INFO, CGlobal::deleteFile(path) ? QStringLiteral("combinedreport file is removed")
                                                              : QStringLiteral(" not able to remove combinedreport"));
    }
}
