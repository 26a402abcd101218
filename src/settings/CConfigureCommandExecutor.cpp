/*
 * Configures BIOS and storage offline by taking selected pending tasks through fetch, signature
 * check and actuator run. execute either hands over to stageMedia or loads m_tasks and walks it in
 * the order ConfigureRules gives, stopping at the first task that fails. The tasks are shared
 * records: updateZorbToolsNSTaskResults changes one inside m_tasks and then writes the whole list
 * back, so m_tasks must be loaded before a task method runs. Positions in that list, not task
 * names, pass between the methods.
 */
#include "CConfigureCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "CToviInterface.h"
#include "ConfigureRules.h"
#include "StagingFolder.h"

#include <QDir>

namespace {

const int kActuatorTimeoutMs = 4500000;   // 75 minutes

QString taskNamespace(bool serverSettings)
{
    return serverSettings ? QStringLiteral("halyardtasksettings") : QStringLiteral("tasksettings");
}

// A null record and a missing name both give a null pointer, so calls can be nested, as in the
// lookup of TaskResults under Properties, and the caller needs just one check at the end.
HSharedPtr child(const HSharedPtr& record, const char* name)
{
    bool ok = false;
    const HSharedPtr value = record ? record->gh(QLatin1String(name), ok) : HSharedPtr();
    return ok ? value : HSharedPtr();
}

QString text(const HSharedPtr& record, const char* name)
{
    bool ok = false;
    const QString value = record ? record->gs(QLatin1String(name), ok) : QString();
    return ok ? value : QString();
}

QString stateText(CConfigureCommandExecutor::OfflineStatus state)
{
    switch (state) {
    case CConfigureCommandExecutor::Activated:
        return QStringLiteral("Activated");
    case CConfigureCommandExecutor::Running:
        return QStringLiteral("Running");
    default:
        return QStringLiteral("Failed");
    }
}

} // namespace

CConfigureCommandExecutor::CConfigureCommandExecutor(bool autoMode, bool quiet, HIntentList parameters,
                                                     CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                                     bool offlineEnvironment, bool serverSettings)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_tovi(toviInterface),
      m_toviAdapter(toviAdapter),
      m_offlineEnvironment(offlineEnvironment),
      m_serverSettings(serverSettings),
      m_parameters(std::move(parameters))
{
}

CConfigureCommandExecutor::~CConfigureCommandExecutor() = default;

bool CConfigureCommandExecutor::isCommandAllowed()
{
    if (!m_offlineEnvironment) {
        printUserMessage(QStringLiteral("Configure Command, Mode is recognised as Online. Will not continue"), true,
                         true, Information, 0);
        return false;
    }
    // BIOS and LOCALSTORAGE are looked for in the option values, STAGE in the option names, each
    // as a part of the text in any case. One record can set several flags, and nothing here clears
    // a flag again.
    for (const HSharedPtr& record : m_parameters) {
        const QString value = text(record, "parameter_value");
        if (value.contains(QLatin1String("LOCALSTORAGE"), Qt::CaseInsensitive))
            m_localStorage = true;
        if (value.contains(QLatin1String("BIOS"), Qt::CaseInsensitive))
            m_bios = true;
        if (text(record, "parameter_name").contains(QLatin1String("STAGE"), Qt::CaseInsensitive))
            m_stage = true;
    }
    if (m_bios || m_localStorage || m_stage)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("None of the flags are set. Configure operation will not do anything."));
    return false;
}

HIntentList CConfigureCommandExecutor::taskSettings()
{
    return m_tovi.getHIntentList(taskNamespace(m_serverSettings), QStringLiteral("TaskSettings"));
}

int CConfigureCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // Staging wins over configuring: with STAGE and BIOS both set, no actuator runs. It can come
    // before m_tasks is loaded, since the media code reads the settings through its own
    // taskSettings call.
    if (m_stage)
        return stageMedia();
    m_tasks = taskSettings();
    const auto order = ConfigureRules::runningOrder(m_tasks);
    if (order.isEmpty())
        return RC_FAILURE;
    // Each entry pairs a task kind with its position in m_tasks. A kind that was not selected is
    // passed over without error, so a run asked for BIOS alone that meets just a STORAGE task
    // returns RC_OK.
    for (const auto& task : order) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Inserted into tasksToProcess %1, %2").arg(task.first).arg(task.second));
        const bool bios = task.first.compare(QLatin1String("BIOS"), Qt::CaseInsensitive) == 0;
        const bool storage = task.first.compare(QLatin1String("STORAGE"), Qt::CaseInsensitive) == 0;
        if ((bios && m_bios) || (storage && m_localStorage)) {
            if (configureAndUpdateTask(task.second) != RC_OK)
                return RC_FAILURE;
        }
    }
    return RC_OK;
}

int CConfigureCommandExecutor::configureAndUpdateTask(int index)
{
    if (index < 0 || index >= m_tasks.size())
        return RC_FAILURE;
    const HSharedPtr properties = child(m_tasks.at(index), "Properties");
    if (!properties) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to read Properties from TaskSettings"));
        return RC_FAILURE;
    }
    const HSharedPtr results = child(properties, "TaskResults");
    const HSharedPtr baseline = child(properties, "BaselineSettings");
    if (!results || !baseline) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to read TaskResults and BaselineSettings from TaskSettings"));
        return RC_FAILURE;
    }
    const QString type = text(baseline, "Type");
    if (text(results, "TaskState").compare(QLatin1String("Pending"), Qt::CaseInsensitive) != 0) {
        printUserMessage(QStringLiteral("No configuration requested for %1; skipping configuration for %1").arg(type),
                         true, true, Information, 0);
        return RC_OK;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Updating Task State to Running for %1").arg(type));
    // Written before anything is fetched, so the settings show Running while the actuator works.
    // An early return added to the steps after this has to go through failTask, otherwise the
    // stored state would stay Running.
    updateZorbToolsNSTaskResults(index, QString(), Running);
    return configureAndUpdateResults(properties, index);
}

int CConfigureCommandExecutor::failTask(int index, const QString& messageId)
{
    updateZorbToolsNSTaskResults(index, messageId, Failed);
    return RC_FAILURE;
}

int CConfigureCommandExecutor::configureAndUpdateResults(HSharedPtr properties, int index)
{
    const HSharedPtr baseline = child(properties, "BaselineSettings");
    if (!baseline)
        return RC_FAILURE;
    const QString type = text(baseline, "Type");
    const QString programName = text(baseline, "ProgramName");
    // The namespace goes into a BLOB command: only a plain name is listed,
    // and only the type's own actuator is fetched.
    const QString blobNamespace = ConfigureRules::listedNamespace(programName, type);
    if (blobNamespace.isEmpty()) {
        printUserMessage(QStringLiteral("InvalidConfigureScript"), true, true, Information, 0);
        return failTask(index, QStringLiteral("InvalidConfigureScript"));
    }
    // The part after the last slash: "tmp/a.zip" gives "a.zip", and text without a slash stays
    // whole. The same name is later checked against its signature and run from the folder, so both
    // steps use one path.
    const QString actuator = programName.section(QLatin1Char('/'), -1);
    const QString folder = configurationFolder();
    // No piece or actuator of an earlier run may stand in for this one's.
    // The folder is emptied through the descriptor it is judged by.
    StagingFolder configuration;
    QString refusal;
    // The tests run left to right and stop at the first failure: an empty folder means
    // configurationFolder has refused and logged why, and clear is reached only once take has
    // accepted the folder.
    if (folder.isEmpty() || !configuration.take(folder, StagingFolder::ExistingOnly, refusal)
        || !configuration.clear()) {
        if (!refusal.isEmpty())
            KAVO_LOG(CLogger::ERROR, refusal);
        printUserMessage(QStringLiteral("ScriptReadFromBlobFailed"), true, true, Information, 0);
        return failTask(index, QStringLiteral("ScriptReadFromBlobFailed"));
    }
    QByteArray listing;
    m_toviAdapter.performTovicalls(REST_ZORBSKERRY, QStringLiteral("--list --namespace ") + blobNamespace, listing,
                                   CHIntent());
    QStringList pieces;
    bool readsFailed = false;
    // A failed read does not end the loop, but one empty path is enough to bar the join:
    // aggregateZipFiles is not called then, so no actuator is put together with a gap. The order
    // of the keys is the order of joining.
    for (const QString& key : ConfigureRules::pieceKeys(listing, type)) {
        const QString path = copyBinFileFromBlobToPath(key, folder);
        readsFailed = readsFailed || path.isEmpty();
        pieces << path;
    }
    if (readsFailed || aggregateZipFiles(type, folder, pieces) != RC_OK) {
        printUserMessage(QStringLiteral("ScriptReadFromBlobFailed"), true, true, Information, 0);
        return failTask(index, QStringLiteral("ScriptReadFromBlobFailed"));
    }
    // Has to stay between joining and running: python executes the archive as it lies in the
    // folder, so no step may change it after this check.
    if (validateSignature(folder, actuator) != RC_OK) {
        failTask(index, QStringLiteral("SignatureValidationFailed"));
        printUserMessage(QStringLiteral("SignatureValidationFailed"), true, true, Information, 0);
        return RC_FAILURE;
    }
    int exitCode = -1;
    if (!runActuator(folder + actuator, exitCode)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to run configure script"));
        return failTask(index, QStringLiteral("UnableToRunScript"));
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("The exitCode for the configure process is %1").arg(exitCode));
    const bool storage = type.compare(QLatin1String("STORAGE"), Qt::CaseInsensitive) == 0;
    // Exit code 16 counts as success for storage alone: 16 from a STORAGE task leads to Activated,
    // 16 from a BIOS task goes to mapExitCodeForConfigure and leads to Failed. When the success
    // cannot be written, the task still counts as failed for the walk, and execute stops there.
    if (exitCode == 0 || (exitCode == 16 && storage)) {
        if (updateZorbToolsNSTaskResults(index, QStringLiteral("Success"), Activated) != RC_OK) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("The result of the %1 task could not be written").arg(type));
            return RC_FAILURE;
        }
        return RC_OK;
    }
    return failTask(index, mapExitCodeForConfigure(exitCode, type));
}

bool CConfigureCommandExecutor::runActuator(const QString& actuator, int& exitCode)
{
    const QString program = QStringLiteral("python");
    KAVO_LOG(CLogger::INFO, QStringLiteral("Running command %1 %2").arg(program, actuator));
    QByteArray output, error;
    return CGlobal::runProcess(configurationFolder(), program, {actuator}, output, error, exitCode,
                               kActuatorTimeoutMs);
}

int CConfigureCommandExecutor::updateZorbToolsNSTaskResults(int index, const QString& messageId,
                                                           OfflineStatus state)
{
    // An index outside the list changes no record, yet the list is still written back below.
    if (index >= 0 && index < m_tasks.size()) {
        const HSharedPtr results = child(child(m_tasks.at(index), "Properties"), "TaskResults");
        if (results) {
            results->amm(QStringLiteral("MessageID"), messageId);
            results->amm(QStringLiteral("TaskState"), stateText(state));
        }
    }
    const QString ns = taskNamespace(m_serverSettings);
    int result = m_tovi.setHIntentList(ns, QStringLiteral("TaskSettings"), m_tasks);
    if (!m_serverSettings) {
        const int copied = m_tovi.syncTaskSettingsToHalyard(index);
        // The copy to the manager is tried even after a failed write, and the first error wins: a
        // write result of 1 with a copy result of 0 returns 1, and a good write with a failed copy
        // returns the copy's code.
        result = result != RC_OK ? result : copied;
    }
    return result;
}

QString CConfigureCommandExecutor::getStagingDirectoryPath()
{
    return QStringLiteral("/var/tmp/kavo/stagingdirectory");
}

QString CConfigureCommandExecutor::configurationFolder()
{
    // Root runs the actuator from here: the staging directory's rule holds.
    const QString folder = getStagingDirectoryPath() + QStringLiteral("/configure");
    QString error;
    // Runs on each call, so the folder is prepared again when the actuator is started; an empty
    // return tells the caller that the folder must not be used.
    if (!CGlobal::prepareStagingDirectory(folder, error)) {
        KAVO_LOG(CLogger::ERROR, error);
        return QString();
    }
    return folder + QLatin1Char('/');
}

QString CConfigureCommandExecutor::signatureFolder() { return QStringLiteral("/opt/kavo/signature_files/"); }
