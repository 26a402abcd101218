/*
 * Derived executors call refreshControllerAccess once and then read the cached answer, which is
 * false until that first call. requestKind, in contrast, reads the controller's namespaces anew
 * each time, so its answer can change between two calls.
 */
#include "CServiceCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

#include <stdexcept>

CServiceCommandExecutor::CServiceCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                 QSharedPointer<CZorbToolsServiceManager> manager,
                                                 CToviAdapter& adapter)
    : CCommandExecutor(autoMode, quiet, toviInterface), m_manager(std::move(manager)), m_adapter(adapter)
{
    // The test is on the member because the parameter has been moved from. It lets manager()
    // dereference the pointer without a check of its own.
    if (!m_manager)
        throw std::runtime_error("Uninitialized pointer of type CZorbToolsServiceManagerSharedPtr");
}

void CServiceCommandExecutor::refreshControllerAccess()
{
    // Any code other than RC_OK counts as not accessible, whatever the cause.
    m_controllerAccessible = m_adapter.vantorversionAndMVaultcheck() == RC_OK;
}

CServiceCommandExecutor::RequestKind CServiceCommandExecutor::requestKind(QString& requestStatus)
{
    requestStatus = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const bool selfUpdate = toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    // The order of these tests matters: "Pending" and "Installing" also end in "ing" and would be
    // Busy if the suffix were tested first. "Installing" without a self-update falls through to
    // Busy; an empty status is Free.
    if (requestStatus.compare("Pending", Qt::CaseInsensitive) == 0)
        return RequestKind::Free;
    if (requestStatus.compare("Activating", Qt::CaseInsensitive) == 0)
        return RequestKind::Activating;
    if (requestStatus.compare("Installing", Qt::CaseInsensitive) == 0 && selfUpdate)
        return RequestKind::Free;
    if (!requestStatus.endsWith("ing", Qt::CaseInsensitive))
        return RequestKind::Free;
    return RequestKind::Busy;
}

void CServiceCommandExecutor::tell(const QString& message, MsgType type, int severity)
{
    printUserMessage(message, true, true, type, severity);
}

bool CServiceCommandExecutor::pidFileHeldByAnother()
{
    const qint64 holder = m_manager->foreignPidFileHolder();
    if (holder == 0)
        return false;
    tell(QString("the pid file is held by process %1, which is not kavo's service").arg(holder), Error, 0);
    return true;
}

void CServiceCommandExecutor::auditEvent(const QString& text)
{
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(text, 0, QString(), false, 3, 1);
}
