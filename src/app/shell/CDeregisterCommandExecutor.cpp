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

bool CDeregisterCommandExecutor::installed()
{
    return manager().getServiceStatus() != CZorbToolsServiceManager::NotInstalled;
}

bool CDeregisterCommandExecutor::canRunNow()
{
    return !installed() || m_stop->canRunNow();
}

int CDeregisterCommandExecutor::execute()
{
    isCommandAllowed();
    // A service that is not installed leaves nothing to stop or remove: its
    // deregistration is complete.
    if (const int stopped = installed() ? m_stop->execute() : RC_OK; stopped != RC_OK) {
        tell("Failed to stop service. Service deregistration failed", Information, 7);
        auditEvent("KAVO failed to stop its service. Service deregistration failed");
        // A stop refused or failed leaves a service that may still run: its
        // provider stays with it.
        return stopped;
    }
    if (const int removed = manager().unInstallService(); removed != RC_OK) {
        tell(manager().lastFailure(), Error, 0);
        tell("Service deregistration failed", Information, 7);
        auditEvent("KAVO service deregistration failed");
        // The script left behind starts the service again: the provider
        // stays with it, as after a refused stop.
        return removed;
    }
    tell("Service deregistration successful", Information, 7);
    auditEvent("KAVO service deregistration successful");
    return m_removeProvider ? removeProviderRegistration() : RC_OK;
}

int CDeregisterCommandExecutor::removeProviderRegistration()
{
    if (!adapter().doesZorbKavoNameSpaceExists())
        return RC_OK;
    if (const int removed = adapter().deregisterZorbToolsNS(); removed != RC_OK) {
        tell("Failed to remove the KAVO Tovi Provider", Error, 0);
        return removed;
    }
    tell("Successfully removed KAVO Tovi Provider", Information, 0);
    for (const QString& ns : {ZORBTOOLS_NS, ZORBTOOLS_SETTINGS_NS, ZORBTOOLS_SYSTEM_INVENTORY_NS})
        toviInterface().unInitialize(ns);
    return RC_OK;
}
