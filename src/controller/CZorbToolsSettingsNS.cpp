/*
 * Validates a settings document by running one DocumentCheck over its top level and a second one
 * over its reboot options. Both append to the same fault list, so messages arrive in the order of
 * the checks. A failed check does not end the run; the result is collected and returned once at
 * the end.
 */
#include "CZorbToolsSettingsNS.h"

#include "DocumentCheck.h"

bool CZorbToolsSettingsNS::isValid(QStringList* faults) const
{
    DocumentCheck check(*this, faults);
    const bool maskValue = true;   // a baseline URI may carry a login
    check.text(QStringLiteral("UriBaseline"), DocumentCheck::setCommandRule(SET_BASELINEURI),
               "Unable to find Baseline uri in kavo settings namespace", "Baseline uri value %1 is invalid",
               CLogger::INFO, maskValue);
    check.text(QStringLiteral("AdditionalBaseline"), DocumentCheck::setCommandRule(SET_BASELINEURI),
               "Unable to find Additional Baseline uri in kavo settings namespace",
               "Additional Baseline uri value %1 is invalid", CLogger::INFO, maskValue);
    // Letter case is ignored, so "idle" passes as well as "Idle".
    check.text(QStringLiteral("RequestStatus"),
               DocumentCheck::oneOf({"Idle", "Pending", "Staging", "Staged", "StageFailed", "Installing",
                                     "InstalledPendingReboot", "InstallFailed", "Activating", "ActivateFailed",
                                     "Activated", "ScheduleFailed", "Scheduled"}),
               "Unable to find request status in kavo settings namespace", "Request Status value %1 is invalid");
    check.text(QStringLiteral("OperationMode"), DocumentCheck::oneOf({"Offline", "Online"}),
               "Unable to find Operation Mode in kavo settings namespace", "Operation Mode value %1 is invalid");
    const HSharedPtr reboot =
        check.child(QStringLiteral("RebootOptions"), "Unable to find reboot options in kavo settings namespace");
    // A missing child has already failed the outer check, so skipping its members here still
    // leaves the document invalid.
    if (reboot) {
        DocumentCheck options(*reboot, faults);
        // Both bounds are allowed: 60 and 3600 pass, 59 and 3601 are refused.
        options.integerIn(QStringLiteral("DelaySeconds"), 60, 3600,
                          "Unable to find reboot delay in kavo settings namespace", "Reboot delay value %1 is invalid");
        options.text(QStringLiteral("RebootMessage"), DocumentCheck::setCommandRule(SET_REBOOTMESSAGE),
                     "Unable to find reboot message in kavo settings namespace", "Reboot message value %1 is invalid");
        options.text(QStringLiteral("Action"), DocumentCheck::oneOf({"Always", "Never", "Yes", "No", "IfNeeded"}),
                     "Unable to find reboot action in kavo settings namespace", "Reboot action value %1 is invalid");
        // Without this step a fault inside the reboot options would be logged, yet the document
        // would still pass, since each DocumentCheck keeps its own result.
        check.include(options);
    }
    // Only presence as a bool is checked; false passes just as true does.
    check.flag(QStringLiteral("RebootAllowed"), "Unable to find reboot allowed flag in kavo settings namespace");
    return check.passed();
}
