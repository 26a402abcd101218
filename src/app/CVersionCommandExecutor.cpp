/*
 * Prints the version, bare in the short form and with the product name otherwise; execute returns
 * 0 even when isCommandAllowed refuses, so the return value does not tell whether anything was
 * printed.
 */
#include "CVersionCommandExecutor.h"

CVersionCommandExecutor::CVersionCommandExecutor(bool autoMode, bool quiet, bool shortForm)
    : CCommandExecutor(autoMode, quiet), m_shortForm(shortForm)
{
}

QString CVersionCommandExecutor::versionText()
{
    return QStringLiteral("2.4.0.0 \"55\"");
}

QString CVersionCommandExecutor::versionLine()
{
    return QString("%1 version %2").arg("Integrated Kavo Tools", versionText());
}

int CVersionCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return 0;
    printUserMessage(m_shortForm ? versionText() : versionLine(), false, true, Information, 0);
    return 0;
}
