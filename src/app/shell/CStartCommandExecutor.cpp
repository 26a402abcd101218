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
    if (!isControllerAccessible())
        return true;
    QString status;
    if (requestKind(status) != RequestKind::Busy || m_pendleMode)
        return true;
    tell(QString("Current deploy status is %1. start command is not allowed").arg(status), Information, 0);
    return false;
}

int CStartCommandExecutor::execute()
{
    refreshControllerAccess();
    if (!isCommandAllowed())
        return 1;
    const bool accessible = isControllerAccessible();
    const QString mode = accessible ? toviInterface().getString(ZORBTOOLS_NS, "Mode") : QString();
    const QString verify = toviInterface().getString(ZORBTOOLS_NS, "Verify");
    const bool wanted = mode.contains("auto", Qt::CaseInsensitive)
        || (!m_pendleMode && verify.compare("autoVerify", Qt::CaseInsensitive) == 0);
    if (accessible && !wanted) {
        tell("This operation is not allowed as the mode is onDemand", Information, 0);
        return 1;
    }
    switch (manager().getServiceStatus()) {
    case CZorbToolsServiceManager::NotRunning:
        return start();
    case CZorbToolsServiceManager::Running:
        tell("KAVO Service is already running", Information, 0);
        return 0;
    case CZorbToolsServiceManager::NotInstalled:
        tell("Failed to get details of KAVO Service; KAVO may not be registered as a service", Information, 0);
        return 1;
    default:
        return 1;
    }
}

int CStartCommandExecutor::start()
{
    if (manager().startService() != 0) {
        tell("Failed to start KAVO Service", Error, 7);
        auditEvent("KAVO failed to start its service");
        return 1;
    }
    CZORBTOOLSApplication::timeToWait(20000);
    QString message = "Failed to start KAVO Service";
    QString event = "KAVO failed to start its service";
    int result = 1;
    switch (manager().getServiceStatus()) {
    case CZorbToolsServiceManager::Running:
        message = event = "KAVO Service started successfully";
        result = 0;
        break;
    case CZorbToolsServiceManager::StartPending:
        message = event = "KAVO Service accepted the start request successfully\nCheck the service status after some time";
        result = 0;
        break;
    default:
        break;
    }
    tell(message, Information, 7);
    auditEvent(event);
    return result;
}
