// The stage road from the preparation to the mount, and its end: the
// dismount and the log hand-over.
//
//   prepare --> budget --> baseline URI --> mount --+--> bundle ... dry run --> dismount --+
//      |          |            |              |                                            |
//      +----------+------------+--------------+-----------(no dismount)-------------------+--> finish
//
// The steps before the mount end the road without a dismount: nothing was
// inserted, or the insert failed and the mounter already took it back.
#include "CStageCommandExecutor.h"
#include "StageRoad.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFileInfo>

namespace {

// In the offline environment the bundle is expected here already; mountBundle takes this folder as
// the mount path without asking the mounter for anything, and dismount leaves it mounted.
const char* const kOfflineBundle = "/mnt/boot";
const char* const kDvd = "DVD";

// The whole string has to match, with case ignored: "ZORBHALYARD" equals "ZorbHalyard", while a
// trailing blank makes it differ. A null or empty string matches none of the words used here.
bool sameWord(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A bundle is named by a web URL of an ".iso" image; scheme and ending in any
// case.
bool isBundleUri(const QString& uri)
{
    // The ending is tested on the string as it stands, so a query or fragment after ".iso" makes
    // the URI invalid. An empty URI fails at the first test.
    return (uri.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || uri.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
           && uri.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
}

} // namespace

// Each step runs only while the result so far is RC_OK, so the first other code is carried
// unchanged to finish, which runs on every path and returns it. A new step before the mount has to
// keep this pattern; a new step that needs the mounted bundle belongs in stageFromBundle, so that
// the dismount still follows it.
int CStageCommandExecutor::stage()
{
    // One road lives for exactly one run and is handed by reference from step to step; it carries
    // what a step learned to the later ones, so nothing of an earlier run's road leaks into this
    // one.
    StageRoad road;
    int result = prepare();
    if (result == RC_OK)
        result = startBudget();
    if (result == RC_OK)
        result = checkBaselineUri(road);
    if (result == RC_OK)
        result = mountBundle(road);
    // stageFromBundle is an argument here, so it has finished, with success or failure, before the
    // body of dismount starts.
    if (result == RC_OK)
        result = dismount(road, stageFromBundle(road));
    return finish(road, result);
}

// Clears what an earlier run left and settles the reboot options before any bundle is looked at.
// Only a Halyard request that fails its validation or a staging directory that cannot be cleared
// ends the run; trouble with the debug folders is logged and passed over.
int CStageCommandExecutor::prepare()
{
    if (!isAutoMode() && toviInterface.isScheduleRequest())
        inform(QStringLiteral("There is a schedule deploy pending. Schedule deploy will be ignored and OnDemand stage will start"));
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Clearing existing system inventory and deploy results in KAVO namespace\n"));
    toviInterface.clearZorbToolsSystemInventoryNS();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Clearing previous Additional Message ID's from KAVO Settings \n"));
    toviInterface.clearAdditionalMessageIDNS(false);

    // A missing "RebootOptions" needs the defaults as much as an Action that
    // is neither of the two accepted ones.
    HSharedPtr rebootOptions = toviInterface.getHIntent(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RebootOptions"));
    // ok is only there for the call; the text alone decides. With no stored object the action is a
    // null string, which differs from both accepted words. The comparison heeds case, so
    // "ifneeded" is replaced by the defaults too.
    bool ok = false;
    const QString action = rebootOptions ? rebootOptions->gs(QStringLiteral("Action"), ok) : QString();
    if (action != QLatin1String("IfNeeded") && action != QLatin1String("No")) {
        // An object that exists is reused and only the three entries below are set on it; a new
        // one is made only when there is none.
        if (!rebootOptions)
            rebootOptions = HSharedPtr(new CHIntent);
        rebootOptions->amm(QStringLiteral("Action"), QStringLiteral("IfNeeded"));
        rebootOptions->amm(QStringLiteral("DelaySeconds"), 60);
        rebootOptions->amm(QStringLiteral("RebootMessage"), QStringLiteral("Rebooting this server"));
        toviInterface.setHIntent(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RebootOptions"), rebootOptions);
    }

    // The name space is validated only for this requestor; for others the && stops before the
    // call.
    if (sameWord(toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor")), "ZorbHalyard")
        && toviInterface.validateHalyardNameSpace() != RC_OK)
        return updateRequestStatus(QStringLiteral("StageFailed"),
                                   QStringLiteral("KAVO could not understand request received from ZORB Halyard. Staging failed"),
                                   RC_UNKNOWN_DATA_IN_ZORB_SERVER_SETTINGS, false, RC_NO_ADDITIONAL_CODE, QStringList(),
                                   QString());
    if (clearStagingExecutor->execute() != RC_OK)
        return updateRequestStatus(QStringLiteral("StageFailed"),
                                   QStringLiteral("Could not clear the staging directory. Staging failed"),
                                   RC_CLEAR_STAGING_FAILED, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());

    const QString debugLogDir = CGlobal::g_tmpDir.canonicalPath() + QStringLiteral("/mirel");
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL debugLogDir is %1").arg(debugLogDir));
    if (QFileInfo::exists(debugLogDir)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Removing MIREL debugLogDir before the update"));
        if (CGlobal::removeFolder(debugLogDir))
            KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully removed MIREL debug log dir folder"));
        else
            KAVO_LOG(CLogger::WARN, QStringLiteral("Failed to remove MIREL debug log dir folder"));
    }
    if (!CGlobal::removeZorbmirelDir(isAutoMode()))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to remove ZORBMIREL directory."));
    return RC_OK;
}

int CStageCommandExecutor::startBudget()
{
    // The budget starts here, after the clearing in prepare, and covers all that follows, the
    // mount attempts and the pauses between them included. Later steps measure against this same
    // timer, so restarting it on the way would lengthen the budget.
    CGlobal::g_timer.start();
    // Any code but RC_OK is returned and ends the road before a mount is tried. A 412, HTTP's
    // "precondition failed", gets its own message because the stored request changed in the
    // meantime.
    const int written = setStatusAndMessageID(QStringLiteral("Staging"), RC_SUCCESS, {RC_SUCCESS}, false, QStringList(),
                                              QList<QStringList>(), QString());
    if (written == RC_HTTP_412)
        inform(QStringLiteral("Operation request was changed unexpectedly while processing previous request. stage failed"));
    else if (written != RC_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to update OS Settings name space"));
    else
        inform(QStringLiteral("Staging in progress..."));
    return written;
}

int CStageCommandExecutor::checkBaselineUri(StageRoad& road)
{
    road.uri = toviInterface.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("UriBaseline"));
    road.maskedUri = road.uri;
    // The masking works in place, hence the copy first. The mounter needs road.uri with its
    // credentials for the mount and the dismount, whereas messages and status details must take
    // road.maskedUri.
    CGlobal::maskUsernameAndPassword(road.maskedUri);
    if (isBundleUri(road.uri))
        return RC_OK;
    return updateRequestStatus(QStringLiteral("StageFailed"), QStringLiteral("Invalid baselineuri provided. Staging failed"),
                               RC_INVALID_BASELINE_URI, false, RC_INVALID_BASELINE_URI_DETAIL, {road.maskedUri},
                               QString());
}

// Leaves road.mountPath set on success. On failure it writes the status itself, because stage()
// then goes straight to finish.
int CStageCommandExecutor::mountBundle(StageRoad& road)
{
    road.mounter.reset(new CISOMounter(toviAdapter));
    const int retries = toviInterface.getInteger(ZORBTOOLS_SETTINGS_NS, QStringLiteral("StageRetryCount"));
    const int delaySeconds = toviInterface.getInteger(ZORBTOOLS_SETTINGS_NS, QStringLiteral("StageRetryDelay"));
    int result = RC_OK;
    if (offlineEnvironment) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Staging operation being performed in Offline Mode. Mounting of ISO will be skipped"));
        road.mountPath = QLatin1String(kOfflineBundle);
    } else {
        // A count of 2 gives at most three attempts: retriesLeft runs 2, 1, 0, and the third
        // failure leaves the loop without another pause. The retry count in the log follows the
        // same numbers, 2 + 1 - attempt. Every failure is retried alike, whatever its code.
        for (int attempt = 1, retriesLeft = retries;; ++attempt, --retriesLeft) {
            inform(QStringLiteral("Mounting Baseline URI %1...").arg(road.maskedUri));
            KAVO_LOG(CLogger::INFO, QStringLiteral("Baseline URI [%1] mount attempt %2 retry count %3\n")
                                        .arg(CGlobal::extractFennicPathFromURI(road.maskedUri))
                                        .arg(attempt)
                                        .arg(retries + 1 - attempt));
            // The mounter fills road.mountPath, from which inspectBundle later builds the paths
            // into the bundle.
            result = road.mounter->mountISO(road.uri, road.mountPath, QLatin1String(kDvd));
            if (result == RC_VIRTUAL_MEDIA_IN_USE)
                inform(QStringLiteral("Vantor Virtual Media is busy"));
            // Why nothing was inserted (a drive holding another image, no
            // drive of the type) goes to the console as well as the log.
            if (result != RC_OK && !toviAdapter.mediaRefusal().isEmpty())
                inform(toviAdapter.mediaRefusal());
            // A count below 0 allows no retry, as 0 does.
            if (result == RC_OK || retriesLeft <= 0)
                break;
            setGranularMessage(RC_VIRTUAL_MEDIA_MOUNT_RETRY, QString(), true);
            inform(QStringLiteral("Mount attempt failed sleeping for %1 seconds before retry %2 out of total %3 retries.")
                       .arg(delaySeconds)
                       .arg(attempt)
                       .arg(retries));
            // The setting is in seconds and the sleep in milliseconds, so 30 becomes 30000. The
            // pause uses up the staging budget.
            CGlobal::sleep(delaySeconds * 1000);
        }
    }
    if (result == RC_OK) {
        setGranularMessage(RC_VIRTUAL_MEDIA_MOUNT_SUCCESFULL, QString(), true);
        KAVO_LOG(CLogger::INFO, offlineEnvironment
                                    ? QStringLiteral("ISO already mounted in Offline Mode.")
                                    : QStringLiteral("Mounting ISO successful; mounted at %1\n").arg(road.mountPath));
        return RC_OK;
    }
    // stage() skips dismount after a failed mount, so the mounter has to be released here.
    road.mounter.reset();
    // Only the result of the last attempt chooses the code: a drive that was busy at first but
    // failed otherwise at the end is reported as a plain mounting failure.
    return updateRequestStatus(QStringLiteral("StageFailed"), QStringLiteral("ISO Mounting failed; Staging Failed"),
                               result == RC_VIRTUAL_MEDIA_IN_USE ? RC_VIRTUAL_MEDIA_BUSY : RC_VIRTUAL_MEDIA_MOUNTING_FAILED,
                               false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
}

// Passes the result through unchanged: neither a failed dismount nor a failed log collection turns
// a staged bundle into a failure.
int CStageCommandExecutor::dismount(StageRoad& road, int result)
{
    // Both constants count as success because the bundle steps can end with either;
    // downloadApplicable, for one, returns RC_SUCCESS when the server was already activated. The
    // flag matters only offline, where logs are gathered after a failure alone.
    const bool succeeded = result == RC_OK || result == RC_SUCCESS;
    if (offlineEnvironment) {
        if (succeeded)
            return result;
        if (toviInterface.gatherOfflineLogs(road.stagingDirectory, QStringLiteral("Stage")) == RC_OK)
            inform(QStringLiteral("Successful collection of gatherlogs during offline mode"));
        else
            complain(QStringLiteral("Collection of gatherlogs during offline mode failed"));
        return result;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Dismounting ISO\n"));
    if (road.mounter->disMount(QLatin1String(kDvd), road.uri) != RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Dismounting ISO failed\n"));
    // From here on the road holds no engine and no mounter, so finish may read only its plain
    // values.
    road.engine.reset();
    road.mounter.reset();
    return result;
}

// Runs at the end of every path, including those that never reached a bundle, so it may rely on
// nothing that only the bundle steps set.
int CStageCommandExecutor::finish(const StageRoad& road, int result)
{
    // Read from the settings again because road.stagingDirectory is filled only by inspectBundle
    // and is not set when the road ended before the mount.
    const QString stagingDirectory = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    if (toviInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("SaveLogs"))) {
        QString archive;
        // road.debranded counts only once the stage pass was reached; a road that ended earlier
        // passes true in its place.
        CZorbMirelAdapter::gatherLogs(QStringLiteral("Stage"), road.stagePassReached, true, stagingDirectory, archive,
                                      false, road.stagePassReached ? road.debranded : true);
    }
    // The logger is a global pointer that may be null. The result is already settled, so posting
    // the logs cannot change it.
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
    return result;
}
