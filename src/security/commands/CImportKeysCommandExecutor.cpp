/*
 * Imports a folder of public keys through the verifier the executor is given, in two steps joined
 * by one member. execute asks isCommandAllowed first, which fills m_folder from the parameters;
 * only then does importPublicKeys get that folder. A refusal or a failed import ends in a user
 * message and RC_FAILURE.
 */
#include "CImportKeysCommandExecutor.h"

#include "CToviInterface.h"
#include "GlobalConstants.h"

CImportKeysCommandExecutor::CImportKeysCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                       QSharedPointer<CSecurityUtilityLinux> verifier,
                                                       HIntentList parameters)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_parameters(std::move(parameters)),
      m_verifier(std::move(verifier))
{
}

bool CImportKeysCommandExecutor::isCommandAllowed()
{
    bool allowed = false;
    // The walk does not stop at the first hit: with the values "/a", "" and "/b", m_folder ends as
    // "/b". Null records and empty values are passed over.
    for (const HSharedPtr& parameter : m_parameters) {
        bool ok = false;
        const QString value = parameter ? parameter->gs("parameter_value", ok) : QString();
        if (ok && !value.isEmpty()) {
            m_folder = value;
            allowed = true;
        }
    }
    // The status is read even when no folder was found, and it can only take permission away: a
    // valid folder is refused too while it says Installing.
    const QString status = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    if (status.compare(QLatin1String("Installing"), Qt::CaseInsensitive) == 0) {
        printUserMessage(QStringLiteral("The Import of public keys has failed since the status is Installing."), true,
                         true, Information, 0);
        allowed = false;
    }
    return allowed;
}

int CImportKeysCommandExecutor::execute()
{
    if (!isCommandAllowed()) {
        printUserMessage(QStringLiteral("The Import of public keys has failed. The command was not structured "
                                        "correctly."),
                         true, true, Information, 0);
        return RC_FAILURE;
    }
    if (m_verifier->importPublicKeys(m_folder, true) == RC_OK) {
        printUserMessage(QStringLiteral("The Import of the public keys has been successfully done."), true, true,
                         Information, 0);
        return RC_OK;
    }
    printUserMessage(QStringLiteral("The Import of public keys has failed. Check Logs for more details."), true, true,
                     Information, 0);
    return RC_FAILURE;
}
