/*
 * Runs the start request in two stages: a gate on controller access, request state and mode, then
 * a switch on the host service's status that launches the service only when it is not running.
 * Controller access is refreshed first, because both the request check and the mode check depend
 * on it. After a launch the status is asked a second time, and that answer, not the launch itself,
 * decides the result.
 */
#include "CStartCommandExecutor.h"

#include "CToviInterface.h"
#include "CZORBTOOLSApplication.h"
#include "GlobalConstants.h"

CStartCommandExecutor::CStartCommandExecutor(bool autoMode, bool quiet,
                                             QSharedPointer<CZorbToolsServiceManager> manager, CToviAdapter& adapter,
                                             CToviInterface& toviInterface, bool pendleMode)
    : CServiceCommandExecutor(autoMode, quiet, toviInterface, std::move(manager), adapter), m_pendleMode(pendleMode)
{
}

bool CStartCommandExecutor::isCommandAllowed()
{
    // Without the controller the request state is not asked for, so it cannot hold the service
    // back.
    if (!isControllerAccessible())
        return true;
    QString status;
    // requestKind also fills in status for the message below, and it is called in the queued mode
    // too.
    if (requestKind(status) != RequestKind::Busy || m_pendleMode)
        return true;
    tell(QString("Current deploy status is %1. start command is not allowed").arg(status), Information, 0);
    return false;
}

int CStartCommandExecutor::execute()
{
    refreshControllerAccess();
    if (!isCommandAllowed())
        return RC_FAILURE;
    const bool accessible = isControllerAccessible();
    const QString mode = accessible ? toviInterface().getString(ZORBTOOLS_NS, "Mode") : QString();
    const QString verify = toviInterface().getString(ZORBTOOLS_NS, "Verify");
    // A "Mode" of "Auto" is enough by itself; with "onDemand" a "Verify" of "autoVerify" still
    // counts, but only outside the queued mode.
    const bool wanted = mode.contains("auto", Qt::CaseInsensitive)
        || (!m_pendleMode && verify.compare("autoVerify", Qt::CaseInsensitive) == 0);
    // The mode can refuse only when the controller answers; otherwise mode is empty and the start
    // goes ahead.
    if (accessible && !wanted) {
        tell("This operation is not allowed as the mode is onDemand", Information, 0);
        return RC_FAILURE;
    }
    switch (manager().getServiceStatus()) {
    case CZorbToolsServiceManager::NotRunning:
        return start();
    case CZorbToolsServiceManager::Running:
        if (pidFileHeldByAnother())
            return RC_FAILURE;
        tell("KAVO Service is already running", Information, 0);
        return RC_OK;
    case CZorbToolsServiceManager::NotInstalled:
        tell("Failed to get details of KAVO Service; KAVO may not be registered as a service", Information, 0);
        return RC_FAILURE;
    default:
        return RC_FAILURE;
    }
}

int CStartCommandExecutor::start()
{
    if (manager().startService() != RC_OK) {
        tell("Failed to start KAVO Service", Error, 7);
        auditEvent("KAVO failed to start its service");
        return RC_FAILURE;
    }
    // A successful startService means only that the process was launched, so the service gets 20
    // seconds to show itself before its status is believed.
    CZORBTOOLSApplication::timeToWait(20000);
    QString message = "Failed to start KAVO Service";
    QString event = "KAVO failed to start its service";
    int result = RC_FAILURE;
    switch (manager().getServiceStatus()) {
    case CZorbToolsServiceManager::Running:
        message = event = "KAVO Service started successfully";
        result = RC_OK;
        break;
    // The launch worked but the service does not show as running yet; this counts as success, with
    // a hint to look again.
    case CZorbToolsServiceManager::StartPending:
        message = event = "KAVO Service accepted the start request successfully\nCheck the service status after some time";
        result = RC_OK;
        break;
    default:
        break;
    }
    tell(message, Information, 7);
    auditEvent(event);
    return result;
}
