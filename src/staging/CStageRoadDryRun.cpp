// The stage road's dry run and its outcome: the engine's stage pass within
// what is left of the 120-minute budget (or, in a direct deployment, the
// self-update decision alone), then "Staged", "Activated" or "StageFailed"
// and the system inventory.
#include "CStageCommandExecutor.h"
#include "StageRoad.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "StagingNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

// 64 bits wide, like the timer's elapsed(), so the subtraction in dryRun can go below zero without
// trouble when the budget is overrun.
const int64_t kBudgetMs = 7200000;
// No stage pass starts with this much time left or less.
const int64_t kLeastPassMs = 300000;

// "Up to date" and "reboot required" count as success as well. dryRun returns RC_ENGINE_SUCCESS in
// a direct deployment so that recordDryRun takes the same path as after a real pass.
bool isEngineSuccess(int result)
{
    return result == RC_ENGINE_SUCCESS || result == RC_ENGINE_SUCCESS_REBOOT_REQUIRED
           || result == RC_ENGINE_UP_TO_DATE;
}

} // namespace

// Whole minutes, rounded down. The figure can be below 120: dryRun already refuses a pass with
// five minutes left, and 6900000 ms elapsed then reads as 115 minutes.
QString CStageCommandExecutor::stageTimeoutText()
{
    return QStringLiteral("TimeOut occured; total time elapsed = %1 minutes, staging allowed time = 120 minutes")
        .arg(CGlobal::g_timer.elapsed() / 60000);
}

// Returns an engine code, or the time-out code when too little time is left, and writes no request
// status itself; that is recordDryRun's part. What it finds about components and the self-update
// goes into the road.
int CStageCommandExecutor::dryRun(StageRoad& road)
{
    // Set before anything can return, so that finish gathers the logs with the real engine build
    // even when the budget check below refuses the pass.
    road.stagePassReached = true;
    inform(QStringLiteral("Analyzing applicable components..."));
    QString version;
    // An unreadable version does not stop the stage; "Unknown" is stored in its place.
    if (road.engine->readFennicVersion(version) != RC_OK)
        version = QStringLiteral("Unknown");
    toviInterface.setString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("UriBaselineVersion"), version);
    // The removal is tried only when the data folder was found, and a failure of either is merely
    // logged. When tidyAfterSelfDiscovery has removed the database, this step is skipped.
    if (QFileInfo::exists(QDir(road.stagingDirectory).filePath(QStringLiteral("db/BaselineDB.pdb")))) {
        QString dataFolder;
        if (!road.engine->getZorbmirelDirPath(isAutoMode(), dataFolder) || !road.engine->removeDbCacheFiles(dataFolder))
            KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to remove .pdb-wal and .pdb-shm files\n"));
    }
    // With 6900000 ms elapsed, 300000 remain and the pass is refused; one millisecond less elapsed
    // lets it start. A direct deployment is held to the same limit, although it runs no pass.
    const int64_t remaining = kBudgetMs - CGlobal::g_timer.elapsed();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Remaining time = %1").arg(remaining));
    if (remaining <= kLeastPassMs)
        return RC_STAGING_TIME_OUT_OCCURRED;

    if (!road.directDeploy) {
        setGranularMessage(RC_LAUNCH_MIREL_STAGING, QString(), true);
        // The call fills the component list and the self-update fields of the road. Narrowing to
        // int loses nothing, since the remaining time is at most 7200000 here.
        const RetCode result =
            road.engine->stage(road.components, road.selfUpdateFound, road.selfUpdateFileName, int(remaining));
        // What this pass reports needs no second check. The flag is set even when no self-update
        // was found, so recordStaged has to test both flags.
        road.selfUpdateConfirmed = true;
        // Can be asked only after the pass. The list is taken over just when the flag is set;
        // otherwise the member keeps what it held.
        failedDependencies = road.engine->getFailedDependencyCompFlag();
        if (failedDependencies)
            failedDependencyComponents = road.engine->getFailedDependencyCompList();
        return result;
    }

    // A direct deployment stages no dry run: the self-update found by the
    // earlier stage is checked again against what the staging directory
    // holds now.
    road.selfUpdateFound = toviInterface.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
    road.selfUpdateFileName = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"));
    // Stays false unless one of the two branches below confirms the package.
    road.selfUpdateConfirmed = false;
    KAVO_LOG(CLogger::INFO, QStringLiteral("ISSELFUPDATE=%1 KAVOCOMPNAME=%2")
                                .arg(road.selfUpdateFound ? 1 : 0)
                                .arg(road.selfUpdateFileName));
    // No self-update is the ordinary case and not a failure.
    if (!road.selfUpdateFound)
        return RC_ENGINE_SUCCESS;
    // Without a stored name the package is searched for among the components and in the staging
    // directory, and the name is filled in on success. With a name, just that package is checked.
    if (road.selfUpdateFileName.isEmpty()) {
        road.selfUpdateConfirmed = getSelfUpdateDetails(road.components, road.stagingDirectory, road.selfUpdateFileName);
        if (!road.selfUpdateConfirmed)
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Unable to find the higher version of kavo component in the staging directory\n"));
    } else {
        bool ownPackage = false;
        road.selfUpdateConfirmed = isSelfUpdateAllowed(road.stagingDirectory, road.selfUpdateFileName, ownPackage);
        KAVO_LOG(CLogger::INFO, QStringLiteral("isSelfUpdateAllowed is : %1").arg(road.selfUpdateConfirmed ? 1 : 0));
    }
    // A refusal does not fail the stage. It takes the package off the component list, though, and
    // if that leaves the list empty, recordDryRun reports "Activated" instead of "Staged".
    if (!road.selfUpdateConfirmed)
        refuseSelfUpdate(road);
    return RC_ENGINE_SUCCESS;
}

// Withdraws the self-update in each place that knows of it: the road, the stored flag, the staging
// directory and the component list. A package that cannot be deleted is logged, and the rest still
// happens.
void CStageCommandExecutor::refuseSelfUpdate(StageRoad& road)
{
    const QString& name = road.selfUpdateFileName;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("KAVO component %1 will not be updated, current version is higher or same version.")
                 .arg(name));
    road.selfUpdateFound = false;
    // Has to be stored here, because recordStaged does not write this flag in a direct deployment.
    toviInterface.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
    // An empty name names no package: no path is built from it, so the
    // staging directory itself is never what is deleted.
    const QString package = name.isEmpty() ? QString() : StagingNames::pathInside(road.stagingDirectory, name);
    if (package.isEmpty() || !CGlobal::deleteFile(package))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to delete KAVO component %1").arg(name));
    for (int i = 0; i < road.components.size(); ++i) {
        bool ok = false;
        // The list may hold null records, hence the test before use. The reference points into the
        // list and is no longer valid after removeAt, so the loop has to end there; only the first
        // match is removed.
        const QSharedPointer<CHIntent>& record = road.components[i];
        if (record && record->gs(QStringLiteral("filename"), ok).compare(name, Qt::CaseInsensitive) == 0) {
            road.components.removeAt(i);
            break;
        }
    }
}

// Turns the engine code into the request status: "Activated" for a success with no components,
// "Staged" for a success with some, "StageFailed" otherwise. The inventory is recorded only after
// an engine success.
int CStageCommandExecutor::recordDryRun(StageRoad& road, int engineResult)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("stage() returned retCode=%1").arg(engineResult));
    const QString failed = QStringLiteral("StageFailed");
    if (isEngineSuccess(engineResult)) {
        int result;
        if (road.components.isEmpty()) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral(
                         "Components are not applicable/up to date; moving the deploy status to activated\n"));
            inform(QStringLiteral("No applicable components found"));
            result = updateRequestStatus(QStringLiteral("Activated"),
                                         QStringLiteral("Moving the firmware Install state to activated as the server is "
                                                        "up-to-date"),
                                         RC_SUCCESS, true, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
        } else {
            result = recordStaged(road);
        }
        // Runs whatever recordStaged returned, and may replace that result when the inventory
        // reports signature failures.
        return recordInventory(road, result);
    }
    // Both tests are needed. dryRun can refuse at 115 minutes, when the clock is still within the
    // budget, and an engine that failed on its own after 120 minutes is reported as a time-out
    // too.
    if (CGlobal::g_timer.elapsed() <= kBudgetMs && engineResult != RC_STAGING_TIME_OUT_OCCURRED)
        return updateRequestStatus(failed, QStringLiteral("MIREL Inventory could not be completed successfully; Staging Failed"),
                                   road.debranded ? RC_MIREL_INVENTORY_FAILED : RC_ZORB_MIREL_INVENTORY_FAILED, false,
                                   RC_NO_ADDITIONAL_CODE, QStringList(),
                                   road.engine->getMessageIDFromMirelExecutionDetailsXML());
    KAVO_LOG(CLogger::ERROR, stageTimeoutText());
    return updateRequestStatus(failed,
                               QStringLiteral("MIREL Inventory could not be completed successfully because of time out "
                                              "occured; Staging Failed"),
                               RC_STAGING_TIME_OUT_OCCURRED, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
}

// Brings the staging directory to the applicable packages alone, verifies what was added, and then
// stores the self-update and the status. "Staged" is written last, so a failure on the way never
// follows it here.
int CStageCommandExecutor::recordStaged(StageRoad& road)
{
    if (!road.directDeploy) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("stagingDirectory=%1 isoMapDrive=%2").arg(road.stagingDirectory, road.sourcePath));
        // In these cases the source path is the engine folder on the bundle, and the applicable
        // packages have yet to be copied, so a failed copy ends the stage. Otherwise the staging
        // directory is only thinned out, and a failure there merely leaves surplus packages and is
        // logged.
        if (road.selfDiscoveryRead || road.debranded) {
            if (copyApplicableComponents(road.components, road.stagingDirectory, road.sourcePath, road.selfUpdateFileName)
                != 0)
                return updateRequestStatus(QStringLiteral("StageFailed"),
                                           QStringLiteral("Components could not be copied to staging "
                                                          "directory/swpackages; Staging Failed"),
                                           RC_FILE_COPY_ERROR, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
        } else if (removeInApplicableComponents(road.stagingDirectory, road.components) != RC_OK) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to delete inapplicable components"));
        }
    }
    // Packages copied just now were not there when downloadApplicable verified the directory, so
    // they are checked here, before anything is stored about a self-update.
    if (road.selfDiscoveryRead && !road.debranded && securityUtility->verifyComponents(road.stagingDirectory) != RC_OK)
        return componentSignatureFailure(false);
    const QString staged =
        QStringLiteral("Staged %1 components to [%2]").arg(road.components.size()).arg(road.stagingDirectory);
    KAVO_LOG(CLogger::INFO, staged);
    // A direct deployment leaves the stored flag as the earlier stage wrote it, or as
    // refuseSelfUpdate reset it.
    if (!toviInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy")))
        toviInterface.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), road.selfUpdateFound);
    // Confirmed alone is not enough, because an ordinary pass sets it without a find; "Pending" is
    // stored only for a package that was both found and confirmed.
    if (road.selfUpdateFound && road.selfUpdateConfirmed) {
        toviInterface.setString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"), road.selfUpdateFileName);
        toviInterface.setString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"), QStringLiteral("Pending"));
    }
    return updateRequestStatus(QStringLiteral("Staged"), staged, RC_SUCCESS, false, RC_NO_ADDITIONAL_CODE, QStringList(),
                               QString());
}

// Hands the given result back unless the inventory reports failed signatures. An inventory that
// cannot be read or stored is only logged, since the packages are staged already.
int CStageCommandExecutor::recordInventory(StageRoad& road, int result)
{
    CZorbToolsSystemInventoryNS inventory;
    const int read = road.engine->getInventoryResults(inventory);
    if (read == 0) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Updating inventory results to systeminventory"));
        if (toviInterface.setZorbToolsSystemInventoryNS(inventory) != RC_OK)
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Updating inventory results to systeminventory failed"));
        return result;
    }
    if (read == RC_COMP_SECURITY_VERFICATION_FAILED) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Inventory Results reported signature verification failures, Staging will fail"));
        // "Staged" or "Activated" may have been written by now, so this failure has to replace it.
        // With true, the staging directory is cleared even if the new status could not be written.
        return componentSignatureFailure(true);
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Reading inventory results from MIREL failed"));
    return result;
}

// Writes the status, clears the staging directory and returns the signature code. whateverWritten
// decides what a failed status write does: with false its code is returned at once and nothing is
// cleared, with true the clearing goes ahead and the signature code is returned all the same.
int CStageCommandExecutor::componentSignatureFailure(bool whateverWritten)
{
    const int written = setStatusAndMessageID(QStringLiteral("StageFailed"), RC_COMP_SECURITY_VERFICATION_FAILED, {},
                                              false, QStringList(), QList<QStringList>(), QString());
    if (written != RC_OK && !whateverWritten)
        return written;
    inform(QStringLiteral("Signature verification of components failed; Staging Failed"));
    clearAfterSignatureFailure("component");
    return RC_COMP_SECURITY_VERFICATION_FAILED;
}

// Uses the same executor as prepare. The argument serves only the success message, and a failed
// clearing is logged without reaching the caller, whose return code stays the signature failure.
void CStageCommandExecutor::clearAfterSignatureFailure(const char* cleared)
{
    if (clearStagingExecutor->execute() == RC_OK)
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Successfully cleared staging directory after %1 signature verify failure\n")
                     .arg(QLatin1String(cleared)));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Could not clear the staging directory after stage failure\n"));
}
