#pragma once
// Registers the tool's provider and namespaces with the controller again
// (a sub-executor of the deploy-finish command only; it has no keyword).
#include "CCommandExecutor.h"

class CToviAdapter;

class CRegisterProviderCommandExecutor : public CCommandExecutor
{
public:
    CRegisterProviderCommandExecutor(bool autoMode, bool quiet, CToviAdapter& adapter, CToviInterface& toviInterface);

    // The result of the registration with overwrite (0 success); its
    // std::runtime_error passes.
    int execute() override;
    bool isCommandAllowed() override { return true; }

private:
    CToviAdapter& m_adapter;  // the process's REST adapter
};
