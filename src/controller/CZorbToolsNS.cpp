/*
 * Checks four members of the namespace document through one DocumentCheck without stopping between
 * them, so a single call can report several faults before passed() gives the verdict.
 */
#include "CZorbToolsNS.h"

#include "DocumentCheck.h"

bool CZorbToolsNS::isValid(QStringList* faults) const
{
    DocumentCheck check(*this, faults);
    check.integerIn(QStringLiteral("PollingIntervalInMinutes"), 2, 1440,
                    "Unable to find polling interval in kavo settings namespace",
                    "PollingIntervalInMinutes value %1 is invalid");
    // Staging directory and mode borrow the rules of their set commands, so a value in the
    // document is judged as the command would judge it.
    check.text(QStringLiteral("StagingDirectory"), DocumentCheck::setCommandRule(SET_STAGINGDIRECTORY),
               "Unable to find Staging directory in kavo settings namespace", "Staging directory value %1 is invalid");
    check.text(QStringLiteral("Mode"), DocumentCheck::setCommandRule(SET_MODE), "Unable to find mode in kavo namespace",
               "Mode value %1 is invalid");
    // The requestor must be one of three fixed names, and this check alone names its log level.
    check.text(QStringLiteral("OperationRequestor"),
               DocumentCheck::oneOf({QStringLiteral("ZorbHalyard"), QStringLiteral("OS Administrator"),
                                     QStringLiteral("Vantor Tessary")}),
               "Unable to find OperationRequestor in zorbkavo namespace", "OperationRequestor value %1 is invalid",
               CLogger::ERROR);
    return check.passed();
}
