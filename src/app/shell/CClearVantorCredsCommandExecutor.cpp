/*
 * Deletes the stored Vantor credentials through the REST adapter and tells the user how it went;
 * the separate permission check compares the deploy status with three busy states, and execute()
 * does not call it.
 */
#include "CClearVantorCredsCommandExecutor.h"

#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

CClearVantorCredsCommandExecutor::CClearVantorCredsCommandExecutor(bool autoMode, bool quiet,
                                                                   CToviInterface& toviInterface,
                                                                   CToviAdapter& adapter)
    : CCommandExecutor(autoMode, quiet, toviInterface), m_adapter(adapter)
{
}

int CClearVantorCredsCommandExecutor::execute()
{
    if (m_adapter.removeVantorCredentials() != RC_OK) {
        printUserMessage("Unable to remove Vantor credentials from database.", true, true, Information, 0);
        return RC_FAILURE;
    }
    printUserMessage("Removed Vantor credentials from database.", true, true, Information, 0);
    return RC_OK;
}

bool CClearVantorCredsCommandExecutor::isCommandAllowed()
{
    // The status is read afresh on each call. Case does not matter, so "installing" refuses as
    // "Installing" does, while an empty status matches none of the three and the command is
    // allowed.
    const QString status = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    for (const char* busy : {"Staging", "Installing", "Activating"}) {
        if (status.compare(busy, Qt::CaseInsensitive) == 0) {
            printUserMessage(
                QString("Current deploy status is %1. Vantor credentials cannot be cleared in this state").arg(status),
                true, true, Information, 0);
            return false;
        }
    }
    return true;
}
