#include "CDeregisterCommandExecutor.h"

#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

CDeregisterCommandExecutor::CDeregisterCommandExecutor(bool autoMode, bool quiet,
                                                       QSharedPointer<CZorbToolsServiceManager> manager,
                                                       QSharedPointer<CCommandExecutor> stop, CToviAdapter& adapter,
                                                       CToviInterface& toviInterface, bool removeProvider)
    : CServiceCommandExecutor(autoMode, quiet, toviInterface, std::move(manager), adapter),
      m_stop(std::move(stop)),
      m_removeProvider(removeProvider)
{
}

int CDeregisterCommandExecutor::execute()
{
    isCommandAllowed();
    const int stopped = m_stop->execute();
    int result = stopped;
    if (stopped != 0) {
        tell("Failed to stop service. Service deregistration failed", Information, 7);
        auditEvent("KAVO failed to stop its service. Service deregistration failed");
        // A stop refused or failed leaves a service that may still run: its
        // provider stays with it. Only a service that is not installed has
        // nothing to stop.
        if (manager().getServiceStatus() != CZorbToolsServiceManager::NotInstalled)
            return stopped;
    } else if ((result = manager().unInstallService()) == 0) {
        tell("Service deregistration successful", Information, 7);
        auditEvent("KAVO service deregistration successful");
    } else {
        tell("Service deregistration failed", Information, 7);
        auditEvent("KAVO service deregistration failed");
    }
    return m_removeProvider ? removeProviderRegistration(result) : result;
}

int CDeregisterCommandExecutor::removeProviderRegistration(int result)
{
    if (!adapter().doesZorbKavoNameSpaceExists())
        return RC_OK;
    if (const int removed = adapter().deregisterZorbToolsNS(); removed != 0) {
        tell("Failed to remove the KAVO Tovi Provider", Error, 0);
        // A provider left behind keeps the tool's pages served: the
        // deregistration failed, however cleanly the service stopped.
        return result != RC_OK ? result : removed;
    }
    tell("Successfully removed KAVO Tovi Provider", Information, 0);
    for (const QString& ns : {ZORBTOOLS_NS, ZORBTOOLS_SETTINGS_NS, ZORBTOOLS_SYSTEM_INVENTORY_NS})
        toviInterface().unInitialize(ns);
    return RC_OK;
}
