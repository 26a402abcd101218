/*
 * Registration first asks the controller for access, then applies the request-state rule, decides
 * from "Mode" whether to install, and finally prepares the staging folder. The access flag kept by
 * the base class steers these steps, so it must be refreshed before isCommandAllowed or the mode
 * is consulted. An unreachable controller does not block the command: the service is then
 * installed and the steps that need the controller's settings are skipped.
 */
#include "CRegisterCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZORBTOOLSApplication.h"
#include "GlobalConstants.h"

CRegisterCommandExecutor::CRegisterCommandExecutor(bool autoMode, bool quiet,
                                                   QSharedPointer<CZorbToolsServiceManager> manager,
                                                   QSharedPointer<CCommandExecutor> start, QString programPath,
                                                   CToviAdapter& adapter, CToviInterface& toviInterface,
                                                   bool installInEveryMode, bool leaveUnstarted)
    : CServiceCommandExecutor(autoMode, quiet, toviInterface, std::move(manager), adapter),
      m_start(std::move(start)),
      m_programPath(std::move(programPath)),
      m_installInEveryMode(installInEveryMode),
      m_leaveUnstarted(leaveUnstarted)
{
}

// With no controller there is no request status to judge, so the command is allowed. Otherwise
// both Activating and Busy refuse: "Staging" is refused, while "Installing" passes during a
// self-update.
bool CRegisterCommandExecutor::isCommandAllowed()
{
    if (!isControllerAccessible())
        return true;
    QString status;
    if (requestKind(status) == RequestKind::Free)
        return true;
    tell(QString("Current deploy status is %1. Register command is not allowed").arg(status), Information, 0);
    return false;
}

bool CRegisterCommandExecutor::canRunNow()
{
    refreshControllerAccess();
    if (!isCommandAllowed())
        return false;
    if (installed())
        return true;
    // The obstacle matters just for a fresh installation; an installed service has already
    // returned true above.
    const QString obstacle = manager().installObstacle();
    if (obstacle.isEmpty())
        return true;
    tell(obstacle, Error, 0);
    return false;
}

bool CRegisterCommandExecutor::installed()
{
    const int status = manager().getServiceStatus();
    return status == CZorbToolsServiceManager::Running || status == CZorbToolsServiceManager::NotRunning;
}

int CRegisterCommandExecutor::execute()
{
    refreshControllerAccess();
    if (!isCommandAllowed())
        return RC_COMMAND_NOT_ALLOWED;
    const bool accessible = isControllerAccessible();
    KAVO_LOG(CLogger::INFO, QString("Vantor Accessibility = %1").arg(accessible ? 1 : 0));
    const QString mode = accessible ? toviInterface().getString(ZORBTOOLS_NS, "Mode") : QString();
    // Any mode containing "auto" counts, in any letter case. When the controller answers with
    // another mode and m_installInEveryMode is false, nothing is installed or started, yet result
    // stays RC_OK and the command reports success.
    const bool wanted = m_installInEveryMode || mode.contains("auto", Qt::CaseInsensitive);

    int result = RC_OK;
    if (!accessible || wanted)
        result = installAndStart();
    if (result != RC_OK) {
        tell("Registration failed", Error, 7);
        auditEvent("KAVO service registration failed");
    } else {
        tell("Registration successful", Information, 7);
        auditEvent("KAVO service is registered successfully");
    }
    // The folder is attempted even after a failed installation, because its call stands before the
    // test of result. Its failure replaces RC_OK alone, so an earlier error code reaches the
    // caller unchanged.
    if (accessible && !createStagingDirectory() && result == RC_OK)
        result = RC_FAILURE;
    return result;
}

int CRegisterCommandExecutor::installAndStart()
{
    int result = RC_OK;
    if (installed()) {
        tell("Service already registered", Information, 0);
    } else {
        result = manager().installService(m_programPath);
        CZORBTOOLSApplication::timeToWait(5000);
        KAVO_LOG(CLogger::INFO, QString("installService status is = %1").arg(result));
        if (result != RC_OK)
            tell(manager().lastFailure(), Error, 0);
    }
    // A service found already installed also arrives here with RC_OK and is started, unless
    // m_leaveUnstarted is set.
    if (m_leaveUnstarted || result != RC_OK)
        return result;
    result = m_start->execute();
    KAVO_LOG(CLogger::INFO, QString("start command retCode is = %1").arg(result));
    return result;
}

bool CRegisterCommandExecutor::createStagingDirectory()
{
    QString error;
    if (CGlobal::prepareStagingDirectory(toviInterface().getString(ZORBTOOLS_NS, "StagingDirectory"), error))
        return true;
    tell(error, Error, 0);
    return false;
}
