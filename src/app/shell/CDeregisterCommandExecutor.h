#pragma once
// "DEREGISTER": stops kavo's host service through its stop sub-executor and
// removes the installed script; with the flag set, also removes the tool's
// provider registration and namespaces from the controller (then the
// command succeeds once the provider is gone, whatever the removal of the
// script did). A stop refused or failed ends the command with the stop's
// code and the provider kept, unless the service is not installed at all.
#include "CServiceCommandExecutor.h"

class CDeregisterCommandExecutor : public CServiceCommandExecutor
{
public:
    CDeregisterCommandExecutor(bool autoMode, bool quiet, QSharedPointer<CZorbToolsServiceManager> manager,
                               QSharedPointer<CCommandExecutor> stop, CToviAdapter& adapter,
                               CToviInterface& toviInterface, bool removeProvider);

    // The stop's RetCode when it failed, else the removal's result; 0 once
    // the provider was removed (or found absent) with the flag set, which a
    // failed stop reaches only for a service that is not installed.
    int execute() override;
    bool isCommandAllowed() override { return true; }

private:
    // The provider registration removed: 0, or `result` when that failed.
    int removeProviderRegistration(int result);

    QSharedPointer<CCommandExecutor> m_stop;  // the stop sub-executor
    bool m_removeProvider;                    // remove the provider registration too
};
