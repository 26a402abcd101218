/*
 * Prints the version through the shared message path; the full line is built around versionText,
 * so the short and long forms cannot show different numbers.
 */
#include "CVersionCommandExecutor.h"

#include "KavoVersion.h"

CVersionCommandExecutor::CVersionCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                 bool shortForm)
    : CCommandExecutor(autoMode, quiet, toviInterface), m_shortForm(shortForm)
{
}

QString CVersionCommandExecutor::versionText()
{
    // Both values go in with one arg call, so a percent sign inside the first could not be taken
    // for a marker.
    return QStringLiteral("%1 \"%2\"").arg(KavoVersion::fullVersion(), KavoVersion::buildNumber());
}

QString CVersionCommandExecutor::versionLine()
{
    return QString("%1 version %2").arg("Integrated Kavo Tools", versionText());
}

int CVersionCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_OK;
    printUserMessage(m_shortForm ? versionText() : versionLine(), false, true, Information, 0);
    return RC_OK;
}
