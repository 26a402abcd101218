// One automatic pass of the service, and the runs it shares with the
// on-demand run and the deployment commands: the recovery of an interrupted
// initialisation, the hand-over of a finished queued deployment and the
// import of a settings backup. Each builds its executor through the factory
// and runs it at once.
#include "CZORBTOOLSApplication.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CommandId.h"
#include "GlobalConstants.h"

#include <QFile>

namespace {

const char* const kRecoveryFile = "/usr/local/kavo/kavo_recovery.dat";

// A null value leaves "parameter_value" out altogether, which differs from a record holding an
// empty value; "importeverything" is passed by its name alone.
HSharedPtr parameterRecord(const QString& name, const QString* value)
{
    HSharedPtr record = HSharedPtr::create();
    record->amm("parameter_name", name);
    if (value)
        record->amm("parameter_value", *value);
    return record;
}

// Compares the whole text, so "AutoDeploy" matches "autodeploy" but "autodeployreboot" does not.
bool is(const QString& text, const char* word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

// True tells executeAutoMode to stop the pass: either an on-demand command is at work on the
// initialisation or the recovery run here failed. Without the file, or after a recovery that
// returned RC_OK, the pass goes on.
bool CZORBTOOLSApplication::recoveryEndsPass()
{
    if (!QFile::exists(kRecoveryFile))
        return false;
    // Asked before the recovery is started, so that the service does not run a second one beside
    // the on-demand command.
    if (CGlobal::isZorbKavoOnDemandRunning()) {
        KAVO_LOG(CLogger::INFO, "KAVO initialization is being done by an onDemand command");
        return true;
    }
    // Until the recovery works nothing else of the pass reaches the
    // controller; the next pass tries again while the file is there.
    return recoverInitialisation() != RC_OK;
}

void CZORBTOOLSApplication::executeAutoMode()
{
    CGlobal::unInitializeKavoLogger();
    CGlobal::initializeKavoLogger("kavoservice");
    // Comes before the recovery because the executor built there is given this same adapter.
    m_toviAdapter.readVantorCredentials();
    if (recoveryEndsPass()) {
        // This early return skips the posting at the end of the pass, so the logs of a failed or
        // postponed recovery are posted here. The logger pointer can be null.
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postLogsToCindle();
        return;
    }
    migrateProvider(true);
    setServiceState("Running");
    m_toviInterface.syncFromTovi(true, true, true, true);
    // The answer is a RetCode that describes the update request and the queue. It is not the
    // "Mode" setting, which executePendleAutoMode reads for itself.
    const int mode = m_toviInterface.checkUpdateMode();
    KAVO_LOG(CLogger::INFO, QString("Mode of update is detected as %1.").arg(mode));
    if (m_offlineEnvironment)
        m_toviInterface.syncTaskSettingsFromHalyard();

    // Only the pending, reboot-required and in-progress codes lead to a deployment. Codes without
    // a case do nothing more, and every case ends at the log posting below.
    switch (mode) {
    case RC_VANTOR_QUEUED_MODE_NOT_IN_USE:
        KAVO_LOG(CLogger::INFO, "A legacy update is initiated on a VMWare system. Skipping the request");
        break;
    case RC_VANTOR_QUEUED_UPDATE_PENDING:
    case RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED:
    case RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS: {
        // Comes before "OperationRequestor" is read, so that a value brought in by the sync counts
        // in this pass.
        m_toviInterface.syncOStoZorbTools(true);
        const QString requestor = m_toviInterface.getString(ZORBTOOLS_NS, "OperationRequestor");
        // Limited to a pending queue: one already in progress or waiting for a reboot goes
        // straight to the deployment check, whoever requested it.
        if (mode == RC_VANTOR_QUEUED_UPDATE_PENDING && is(requestor, "OS Administrator"))
            m_toviInterface.clearNonPendleMode();
        // The result is not used; a deployment that is refused or fails still lets the pass finish
        // and post its logs.
        executePendleAutoMode();
        break;
    }
    case RC_VANTOR_QUEUED_UPDATE_COMPLETED:
        m_toviInterface.syncOStoZorbTools(true);
        KAVO_LOG(CLogger::INFO, "No action needed, Vantor queued firmware/software update is completed.");
        keepRebootOptionsAfterQueue();
        break;
    case RC_VANTOR_QUEUED_UPDATE_EMPTY:
        m_toviInterface.syncOStoZorbTools(true);
        KAVO_LOG(CLogger::INFO, "No action needed, firmware deployment request is empty and Vantor queue is empty.");
        break;
    case RC_FAILURE:
        KAVO_LOG(CLogger::ERROR, "Not able to determine the update mode");
        break;
    default:
        break;
    }
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
}

void CZORBTOOLSApplication::keepRebootOptionsAfterQueue()
{
    const HSharedPtr options = m_toviInterface.getHIntent(ZORBTOOLS_SETTINGS_NS, "RebootOptions");
    if (!options) {
        KAVO_LOG(CLogger::ERROR, "The settings hold no RebootOptions; the reboot options after the queue are not set");
        return;
    }
    bool ok = false;
    const QString action = options->gs("Action", ok);
    // These two actions keep their own delay and message. The comparison heeds letter case, so any
    // other spelling is replaced below, together with the delay and the message.
    if (action == "IfNeeded" || action == "No")
        return;
    options->amm("Action", QString("IfNeeded"));
    options->amm("DelaySeconds", 60);
    options->amm("RebootMessage", QString("Rebooting this server"));
    m_toviInterface.setHIntent(ZORBTOOLS_SETTINGS_NS, "RebootOptions", options);
}

// Decides from "Mode", the requestor and the request's state whether the queue is deployed now.
// RC_OK also stands for a pass with nothing to do, so it does not prove that a deployment ran.
int CZORBTOOLSApplication::executePendleAutoMode()
{
    // Leaves the work to the on-demand command instead of starting a deployment beside it; this
    // counts as success.
    if (CGlobal::isZorbKavoOnDemandRunning())
        return RC_OK;
    const QString mode = m_toviInterface.getString(ZORBTOOLS_NS, "Mode");
    // A coarse first check that only sorts out modes without "auto" in them. A text such as
    // "autoother" passes it and is refused as unknown further down.
    if (!mode.contains("auto", Qt::CaseInsensitive)) {
        KAVO_LOG(CLogger::ERROR, "Mode is not auto mode, exiting");
        return RC_FAILURE;
    }
    if (is(mode, "autostage")) {
        KAVO_LOG(CLogger::INFO, QString("auto mode is %1 : nothing to be done").arg(mode));
        KAVO_LOG(CLogger::INFO,
                 "Execute deploy or deployreboot command to deploy the components in the task queue or change the "
                 "auto mode to autodeploy or autodeployreboot.");
        return RC_OK;
    }
    // Past the next check the mode is one of two, so false means "autodeploy" from there on.
    const bool reboot = is(mode, "autodeployreboot");
    if (!reboot && !is(mode, "autodeploy")) {
        KAVO_LOG(CLogger::ERROR, QString("Unknown Auto mode : %1").arg(mode));
        return RC_FAILURE;
    }
    // The third argument is auto mode and the last one queued mode, as the parameters passed by
    // importSettingsFromBackup and deployFinishForPendle show.
    CCommandExecutorFactory factory(m_toviAdapter, m_toviInterface, true, m_offlineEnvironment, false, true);
    const QString status = m_toviInterface.getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const QString requestor = m_toviInterface.getString(ZORBTOOLS_NS, "OperationRequestor");
    // An "OS Administrator" request starts in any state; other requestors need one of the listed
    // states. "InstalledPendingReboot" counts only with a reboot mode: "autodeployreboot" goes on
    // from it, while "autodeploy" stops here and returns RC_FAILURE.
    const bool starts = is(requestor, "OS Administrator") || is(status, "Staged") || is(status, "Installing")
        || is(status, "Scheduled") || (reboot && is(status, "InstalledPendingReboot"));
    if (!starts) {
        KAVO_LOG(CLogger::INFO, QString("Operation Requestor is %1 and Request state is %2, not starting deployment")
                                    .arg(requestor, status));
        return RC_FAILURE;
    }
    QSharedPointer<CCommandExecutor> executor;
    if (!factory.create(reboot ? CMD_DEPLOYREBOOT : CMD_DEPLOY, HIntentList(), executor))
        return RC_FAILURE;
    KAVO_LOG(CLogger::INFO, "Performing deployment\n");
    return executor->execute();
}

// Any result but RC_OK, a factory failure included, makes recoveryEndsPass end the pass.
int CZORBTOOLSApplication::recoverInitialisation()
{
    KAVO_LOG(CLogger::INFO, "In CZORBTOOLSApplication::recoverInitialisation()");
    // Auto mode, but not queued mode: the recovery is no part of the task-queue pass.
    CCommandExecutorFactory factory(m_toviAdapter, m_toviInterface, true, m_offlineEnvironment, false, false);
    QSharedPointer<CCommandExecutor> executor;
    if (!factory.create(CMD_DEPLOYFINISH, HIntentList(), executor))
        return RC_FAILURE;
    KAVO_LOG(CLogger::INFO, "Performing recovery of initialisation");
    return executor->execute();
}

int CZORBTOOLSApplication::deployFinishForPendle(bool queuedMode, CToviInterface& toviInterface,
                                                 CToviAdapter& adapter, bool offlineEnvironment, QString returnCode)
{
    // Auto mode is fixed to false here, whoever calls; only the queued mode is the caller's
    // choice. The return code travels to the executor as the "kavoreturncode" record.
    CCommandExecutorFactory factory(adapter, toviInterface, false, offlineEnvironment, false, queuedMode);
    QSharedPointer<CCommandExecutor> executor;
    if (!factory.create(CMD_QUEUED_UPDATE, {parameterRecord("kavoreturncode", &returnCode)}, executor)) {
        KAVO_LOG(CLogger::INFO, "vantorqueuedupdate command executor object creation failed");
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, "vantorqueuedupdate object creation successful");
    return executor->execute();
}

int CZORBTOOLSApplication::importSettingsFromBackup(bool autoMode, CToviInterface& toviInterface,
                                                    CToviAdapter& adapter, bool offlineEnvironment, QString fileName,
                                                    bool importEverything)
{
    CCommandExecutorFactory factory(adapter, toviInterface, autoMode, offlineEnvironment, true, false);
    HIntentList records{parameterRecord("FILENAME", &fileName)};
    // The record is added only when everything is wanted; a false flag is expressed by its
    // absence, not by a value.
    if (importEverything)
        records.append(parameterRecord("importeverything", nullptr));
    QSharedPointer<CCommandExecutor> executor;
    if (!factory.create(CMD_IMPORTCONFIG, records, executor)) {
        KAVO_LOG(CLogger::INFO, "Unable to create import command executor object");
        KAVO_LOG(CLogger::INFO, "Unable to import settings from backup");
        return RC_FAILURE;
    }
    const int result = executor->execute();
    // A failed run ends with the same log line as a failed creation, but the caller gets the
    // executor's own code instead of RC_FAILURE.
    if (result != RC_OK)
        KAVO_LOG(CLogger::INFO, "Unable to import settings from backup");
    return result;
}
