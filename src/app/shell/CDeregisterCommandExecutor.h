#pragma once
// "DEREGISTER": stops kavo's host service through its stop sub-executor and
// removes the installed script; with the flag set, also removes the tool's
// provider registration and namespaces from the controller. A stop refused
// or failed, or a script that cannot be removed, ends the command with that
// code and the provider kept; a service that is not installed has nothing
// to stop or remove, and its deregistration is complete.
#include "CServiceCommandExecutor.h"

class CDeregisterCommandExecutor : public CServiceCommandExecutor
{
public:
    CDeregisterCommandExecutor(bool autoMode, bool quiet, QSharedPointer<CZorbToolsServiceManager> manager,
                               QSharedPointer<CCommandExecutor> stop, CToviAdapter& adapter,
                               CToviInterface& toviInterface, bool removeProvider);

    // The stop's RetCode when it failed, else the removal's result; with
    // the flag set, then the provider's removal: 0 once it is gone (or was
    // found absent), else that failure's code.
    int execute() override;
    bool isCommandAllowed() override { return true; }
    // Nothing to stop, or the stop's judgement.
    bool canRunNow() override;

private:
    // The init script is installed.
    bool installed();
    // The provider registration removed: 0, or the removal's code.
    int removeProviderRegistration();

    QSharedPointer<CCommandExecutor> m_stop;  // the stop sub-executor
    bool m_removeProvider;                    // remove the provider registration too
};
