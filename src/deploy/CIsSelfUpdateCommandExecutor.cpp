/*
 * Answers a query about the request in hand: execute reads one flag through the namespace
 * interface, prints a single word for it and returns the same code for either answer, writing
 * nothing back.
 */
#include "CIsSelfUpdateCommandExecutor.h"

#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "RetCode.h"

CIsSelfUpdateCommandExecutor::CIsSelfUpdateCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces)
    : CCommandExecutor(autoMode, quiet, namespaces), m_namespaces(namespaces)
{
}

int CIsSelfUpdateCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    const bool selfUpdate = m_namespaces.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
    printUserMessage(selfUpdate ? QStringLiteral("yes") : QStringLiteral("no"), true, true, Information, 0);
    return RC_FAILURE;
}
