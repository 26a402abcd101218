/*
 * Delegates the whole registration to the adapter, passing true so that existing entries are
 * overwritten, and returns the adapter's code unchanged for the calling graph to judge.
 */
#include "CRegisterProviderCommandExecutor.h"

#include "CLogger.h"
#include "CToviAdapter.h"

CRegisterProviderCommandExecutor::CRegisterProviderCommandExecutor(bool autoMode, bool quiet, CToviAdapter& adapter,
                                                                   CToviInterface& toviInterface)
    : CCommandExecutor(autoMode, quiet, toviInterface), m_adapter(adapter)
{
}

int CRegisterProviderCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    KAVO_LOG(CLogger::INFO, "Performing provider registration");
    return m_adapter.initializeZorbKavoNS(true);
}
