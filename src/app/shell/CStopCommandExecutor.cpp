/*
 * Carries out the stop request: a gate on the request state, then signal, wait and poll, then a
 * tail that records the stopped state. One gate serves both isCommandAllowed and canRunNow; the
 * second refreshes controller access itself and leaves out the messages of an allowed stop, while
 * execute refreshes before it calls the first. The mode is read before the gate and handed down,
 * so the recorded state follows the mode as it was before the service stopped.
 */
#include "CStopCommandExecutor.h"

#include "CClock.h"
#include "CClockTimer.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "CZORBTOOLSApplication.h"
#include "GlobalConstants.h"

namespace {

bool isOnDemand(const QString& mode)
{
    return mode.contains("onDemand", Qt::CaseInsensitive);
}

} // namespace

CStopCommandExecutor::CStopCommandExecutor(bool autoMode, bool quiet, QSharedPointer<CZorbToolsServiceManager> manager,
                                           CToviAdapter& adapter, CToviInterface& toviInterface)
    : CServiceCommandExecutor(autoMode, quiet, toviInterface, std::move(manager), adapter)
{
}

bool CStopCommandExecutor::isCommandAllowed()
{
    return requestAllows(true);
}

bool CStopCommandExecutor::canRunNow()
{
    refreshControllerAccess();
    return requestAllows(false);
}

bool CStopCommandExecutor::requestAllows(bool announce)
{
    // With no controller or no namespace there is no request state to respect, so the stop is
    // allowed at once, without the notices printed further down.
    if (!isControllerAccessible() || !adapter().doesZorbKavoNameSpaceExists())
        return true;
    QString status;
    const RequestKind kind = requestKind(status);
    const int updateMode = toviInterface().getUpdateMode();
    const QString requestor = toviInterface().getString(ZORBTOOLS_NS, "OperationRequestor");
    // Busy alone does not refuse: the update mode must also be one of these two. A busy request
    // under another update mode falls through and the stop is allowed.
    if (kind == RequestKind::Busy
        && (updateMode == RC_VANTOR_QUEUED_MODE_NOT_IN_USE || updateMode == RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS)) {
        // Both branches refuse; only the wording depends on who asked for the operation.
        if (updateMode == RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS
            && requestor.compare("OS Administrator", Qt::CaseInsensitive) == 0)
            tell("Stop command is not allowed when Vantor queued update is in progress", Information, 0);
        else
            tell(QString("Current deploy status is %1. stop command is not allowed").arg(status), Information, 0);
        return false;
    }
    // The silent check ends here. Refusals above are printed for both callers.
    if (!announce)
        return true;
    // A scheduled request that gets this far does not block the stop; the user is only told that
    // it will wait.
    if (status.compare("Scheduled", Qt::CaseInsensitive) == 0)
        tell(QString("A deploy request has been Scheduled at %1. Scheduled deploy request will not be processed "
                     "when the service is stopped.")
                 .arg(toviInterface().getScheduleTime()),
             Information, 0);
    // Printed before any signal is sent: it says that the gate was passed, not that the service
    // has stopped.
    tell("KAVO Service accepted the stop request successfully", Information, 0);
    return true;
}

int CStopCommandExecutor::execute()
{
    refreshControllerAccess();
    const QString mode = toviInterface().getString(ZORBTOOLS_NS, "Mode");
    if (!isCommandAllowed())
        return RC_COMMAND_NOT_ALLOWED;
    switch (manager().getServiceStatus()) {
    case CZorbToolsServiceManager::Running:
        return stopRunning(mode);
    // A service that is already down still goes through the tail, so "ServiceState" is brought
    // into line and the command succeeds.
    case CZorbToolsServiceManager::NotRunning:
        tell("KAVO is not running as a service", Information, 0);
        return stoppedTail(mode);
    case CZorbToolsServiceManager::NotInstalled:
        tell("Failed to get details of KAVO Service; KAVO may not be registered as a service", Warning, 0);
        [[fallthrough]];
    // Also reached by the pending states, which end in failure here without a signal being sent.
    default:
        if (isOnDemand(mode))
            tell("This operation is not allowed as the mode is onDemand", Information, 0);
        return RC_FAILURE;
    }
}

int CStopCommandExecutor::stopRunning(const QString& mode)
{
    if (pidFileHeldByAnother()) {
        tell("KAVO Service could not be stopped", Information, 0);
        return RC_FAILURE;
    }
    adapter().lockZorbREST();
    tell("KAVO Service is running; stopping it", Information, 0);
    // The result is not needed here: if the Linux manager sends no signal it notes no stop
    // request, so a service still up shows as Running below and ends in the failure branch.
    manager().stopService();
    // Released before the long wait, so that the lock covers only the signal.
    adapter().unlockZorbREST();
    CZORBTOOLSApplication::timeToWait(20000);

    int status = manager().getServiceStatus();
    if (status == CZorbToolsServiceManager::StopPending) {
        CClockTimer stopwatch;
        stopwatch.start();
        tell("Waiting for KAVO Service to stop", Information, 0);
        do {
            CClock::sleepMs(10000);
            status = manager().getServiceStatus();
            // The budget is tested after the fresh status, so a service that ended during the last
            // sleep still counts as stopped. With 10 seconds a round, the 300000 ms are used up at
            // about the 30th poll.
            if (stopwatch.elapsed() >= kPollBudgetMs && status == CZorbToolsServiceManager::StopPending) {
                // The stop request stands; the service records its own
                // "Stopped" when it ends.
                tell("KAVO Service is performing an operation, Check the service status after the operation is "
                     "completed",
                     Information, 0);
                return RC_OK;
            }
        } while (status == CZorbToolsServiceManager::StopPending);
    }
    // Anything but NotRunning is a failure, whether it was seen after the first wait or after the
    // polls.
    if (status != CZorbToolsServiceManager::NotRunning) {
        tell("KAVO Service could not be stopped", Information, 0);
        return RC_FAILURE;
    }
    tell("KAVO Service stopped successfully", Information, 0);
    return stoppedTail(mode);
}

int CStopCommandExecutor::stoppedTail(const QString& mode)
{
    // The command's result does not depend on this write: 0 says that the service is down, not
    // that the state was recorded.
    toviInterface().setString(ZORBTOOLS_NS, "ServiceState", isOnDemand(mode) ? "Disabled" : "Stopped");
    KAVO_LOG(CLogger::INFO, "KAVO Service stopped successfully", 7);
    auditEvent("KAVO Service stopped successfully");
    return RC_OK;
}
