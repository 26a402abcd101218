/*
 * Turns a numeric result code into the text a controller knows it by. One table maps codes to bare
 * IDs; convertRetCodeToMessageID reads it, and CGlobal::getRedfishMessageID puts a registry prefix
 * and the program version in front of what it finds. A code without a row is no error on this
 * path: it travels through as an empty bare ID. A new code with a message therefore needs both its
 * enumerator and a row here, since nothing at compile time ties the two together.
 */
#include "RetCode.h"

#include "CGlobal.h"
#include "KavoVersion.h"

#include <QHash>

namespace {

// The registry's IDs are spelt as registered with the controller, slips
// included ("Verfication", "Succesfull", "Upto"): peers match them letter for
// letter.
const QHash<int32_t, QString>& messageIds()
{
    // Built once, at the first call, and only read afterwards; C++ makes that first construction
    // safe when several threads arrive together. The key is the number and not the enumerator's
    // name, so two names with one value share a row: RC_HTTP_412 and
    // RC_STATE_CHANGED_IN_SERVER_SETTINGS are both 16, and either one gives
    // "StateChangedInServerSettings". Each number may stand here once, because a second row with
    // the same key would silently replace the first.
    static const QHash<int32_t, QString> table = {
        {RC_COMPONENT_FAILED_TO_DEPLOY, "ComponentFailedToDeploy"},
        {RC_STATE_CHANGED_IN_SERVER_SETTINGS, "StateChangedInServerSettings"},
        {RC_SUCCESS, "Success"},
        {RC_CLEAR_STAGING_FAILED, "ClearStagingFailed"},
        {RC_INVALID_BASELINE_URI, "InvalidBaselineUri"},
        {RC_INVALID_BASELINE_URI_DETAIL, "InvalidBaselineUriDetail"},
        {RC_INSUFFICIENT_DISK_SPACE, "InsufficientDiskSpace"},
        {RC_INSUFFICIENT_DISK_SPACE_DETAIL, "InsufficientDiskSpaceDetail"},
        {RC_VIRTUAL_MEDIA_MOUNTING_FAILED, "VirtualMediaMountingFailed"},
        {RC_VIRTUAL_MEDIA_BUSY, "VirtualMediaBusy"},
        {RC_BASELINE_URI_IS_NOT_AN_FENNIC, "BaselineUriIsNotAnFennic"},
        {RC_BASELINE_URI_IS_NOT_AN_FENNIC_DETAIL, "BaselineUriIsNotAnFennicDetail"},
        {RC_FILE_COPY_ERROR, "FileCopyError"},
        {RC_ZORB_MIREL_EXECUTION_ERROR, "ZorbMirelExecutionError"},
        {RC_ZORB_MIREL_INVENTORY_FAILED, "ZorbMirelInventoryFailed"},
        {RC_ZORB_MIREL_DEPLOYMENT_FAILED, "ZorbMirelDeploymentFailed"},
        {RC_ZORB_MIREL_VERSION_MISMATCH, "ZorbMirelVersionMismatch"},
        {RC_MIREL_RUNNING_INSTANCE_FOUND, "MirelRunningInstanceFound"},
        {RC_STAGING_DIRECTORY_VALIDATION_FAILED, "StagingDirectoryValidationFailed"},
        {RC_STAGING_DIRECTORY_VALIDATION_FAILED_DETAIL, "StagingDirectoryValidationFailedDetail"},
        {RC_STAGING_DIRECTORY_CREATION_FAILED, "StagingDirectoryCreationFailed"},
        {RC_STAGING_DIRECTORY_CREATION_FAILED_DETAIL, "StagingDirectoryCreationFailedDetail"},
        {RC_STAGING_TIME_OUT_OCCURRED, "StagingTimeOutOccurred"},
        {RC_REBOOT_ERROR, "RebootError"},
        {RC_RECOVERY_STAGE_FAILED, "RecoveryStageFailed"},
        {RC_RECOVERY_DEPLOY_FAILED, "RecoveryDeployFailed"},
        {RC_UNKNOWN_DATA_IN_ZORB_SERVER_SETTINGS, "UnknownDataInZorbServerSettings"},
        {RC_SCHEDULE_MISSED, "ScheduleMissed"},
        {RC_UNSUPPORTED_MODE_FOR_SCHEDULE, "UnsupportedModeForSchedule"},
        {RC_INVALID_SCHEDULE_TIME, "InvalidScheduleTime"},
        {RC_STAGED_IN_ON_DEMAND_MODE, "StagedInOnDemandMode"},
        {RC_STAGED_IN_AUTO_MODE, "StagedInAutoMode"},
        {RC_DEPLOYED_IN_ON_DEMAND_MODE, "DeployedInOnDemandMode"},
        {RC_DEPLOYED_IN_AUTO_MODE, "DeployedInAutoMode"},
        {RC_RETRY_STAGE_AT_SCHEDULE_TIME, "RetryStageAtScheduleTime"},
        {RC_MIREL_SECURITY_VERFICATION_FAILED, "MirelSecurityVerficationFailed"},
        {RC_ACTIVATION_FAILED, "ActivationFailed"},
        {RC_ACTIVATION_FAILED_DETAIL, "ActivationFailedDetail"},
        {RC_ACTIVATION_FAILED_DUE_TO_MISSING_FILES, "ActivationFailedDueToMissingFiles"},
        {RC_MIREL_DEBRANDED_VERSION, "MirelDebrandedVersion"},
        {RC_MIREL_PREVIOUS_VERSION, "MirelPreviousVersion"},
        {RC_INSTALL_FAILED_DUE_TO_MISSING_FILES, "InstallFailedDueToMissingFiles"},
        {RC_COMP_SECURITY_VERFICATION_FAILED, "CompSecurityVerficationFailed"},
        {RC_REBOOT_DETECTION_FAILED, "RebootDetectionFailed"},
        {RC_VANTOR_QUEUED_UPDATE_PENDING, "VantorQueuedUpdatePending"},
        {RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED, "VantorQueuedUpdateRebootRequired"},
        {RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS, "VantorQueuedUpdateInProgress"},
        {RC_VANTOR_QUEUED_UPDATE_COMPLETED, "VantorQueuedUpdateCompleted"},
        {RC_LEGACY_AND_VANTOR_QUEUED_UPDATES_REQUESTED, "LegacyAndVantorQueuedUpdatesRequested"},
        {RC_VANTOR_QUEUED_UPDATE_DISABLED, "VantorQueuedUpdateDisabled"},
        {RC_MIREL_EXECUTION_ERROR, "MirelExecutionError"},
        {RC_MIREL_INVENTORY_FAILED, "MirelInventoryFailed"},
        {RC_MIREL_DEPLOYMENT_FAILED, "MirelDeploymentFailed"},
        {RC_STAGED_IN_ON_DEMAND_VANTOR_QUEUED_MODE, "StagedInOnDemandVantorQueuedMode"},
        {RC_STAGED_IN_AUTO_VANTOR_QUEUED_MODE, "StagedInAutoVantorQueuedMode"},
        {RC_DEPLOYED_IN_ON_DEMAND_VANTOR_QUEUED_MODE, "DeployedInOnDemandVantorQueuedMode"},
        {RC_DEPLOYED_IN_AUTO_VANTOR_QUEUED_MODE, "DeployedInAutoVantorQueuedMode"},
        {RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE, "MirelVersionMismatchInHighSecurityMode"},
        {RC_SYSTEM_NOT_IN_MAINTENANCE_MODE, "SystemNotInMaintenanceMode"},
        {RC_FAILED_DEPENDENCY_COMPONENT, "FailedDependencyComponent"},
        {RC_REBOOT_COULD_NOT_BE_HONORED, "RebootCouldNotBeHonored"},
        {RC_PENDING_REQUEST_ACCEPTED, "PendingRequestAccepted"},
        {RC_VIRTUAL_MEDIA_MOUNT_SUCCESFULL, "VirtualMediaMountSuccesfull"},
        {RC_VIRTUAL_MEDIA_MOUNT_RETRY, "VirtualMediaMountRetry"},
        {RC_COPYING_REQUIRED_FILES, "CopyingRequiredFiles"},
        {RC_LAUNCH_MIREL_STAGING, "LaunchMirelStaging"},
        {RC_LAUNCH_MIREL_INSTALL, "LaunchMirelInstall"},
        {RC_LAUNCH_MIREL_VERIFY, "LaunchMirelVerify"},
        {RC_STAGE_COMPONENT, "StageComponent"},
        {RC_VERIFY_STAGED_FILES, "VerifyStagedFiles"},
        {RC_REBOOTING_SYSTEM, "RebootingSystem"},
        {RC_COMPONENT_UPTO_DATE, "ComponentUptoDate"},    };
    return table;
}

} // namespace

// The look-up leaves the table unchanged when a code is not found and returns a
// default-constructed QString. RC_SUCCESS (33) gives "Success", while RC_OK (0) and RC_HTTP_404
// (71) have no row and give the empty string, so a caller that needs an ID has to test for that.
QString convertRetCodeToMessageID(RetCode code)
{
    return messageIds().value(code);
}

// Overwrites messageId with prefix, version and bare ID joined by dots. With g_isVrel10orHigher
// true, RC_SUCCESS becomes "KAVO.2.4.0.Success"; with it false, "ZORBKAVO.2.4.0.Success".
int CGlobal::getRedfishMessageID(RetCode code, QString& messageId)
{
    // The flag is read anew on each call, so it has to be settled before the first ID is built;
    // otherwise IDs from one run could carry different prefixes.
    const QString prefix = g_isVrel10orHigher ? QStringLiteral("KAVO") : QStringLiteral("ZORBKAVO");
    messageId = prefix + QLatin1Char('.') + KavoVersion::programVersion() + QLatin1Char('.')
                + convertRetCodeToMessageID(code);
    // The result is RC_OK even for a code without a row; messageId then ends in the dot after the
    // version, as in "KAVO.2.4.0.".
    return RC_OK;
}
