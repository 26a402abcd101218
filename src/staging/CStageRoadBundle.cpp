// The stage road on a mounted bundle: where the engine and the packages lie,
// the bundle's checks, the engine's files (copied, verified, run for its
// version), and the component download before the dry run. The engine's own
// files are verified before the engine is first run. What goes into the
// staging directory or is tidied out of it goes by path, after the folder
// passed its rule: nobody but root and this user can change the way to it.
#include "CStageCommandExecutor.h"
#include "StageRoad.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "StagingNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

// 120 minutes in milliseconds, 120 * 60 * 1000. CStageRoadDryRun.cpp keeps the same value under
// the same name, and stageTimeoutText spells out the 120, so a change has to be made in all three
// places.
const int kBudgetMs = 7200000;
const QString kBundleDatabase = QStringLiteral("BaselineDB.pdb");
const QString kCatalogue = QStringLiteral("MIRELRegistryEN.json");

// Only joins the two parts and does not ask whether the result exists. QDir returns an absolute
// name as it is, without the folder, so the callers pass relative names.
QString in(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// The engine's files as the copies take them, by engine build.
QStringList requiredEngineFiles(bool debranded)
{
    // The prefix makes, for example, "mirel_service_x64" for the debranded engine and
    // "zorbmirel_service_x64" for the other. The last entry of the list is a wildcard pattern and
    // not a file name, so whoever takes this list has to expand patterns.
    const QString prefix = debranded ? QStringLiteral("mirel") : QStringLiteral("zorbmirel");
    return {GATHERLOGS_SCRIPT,
            BRISELNAME,
            debranded ? ZORBMIRELBINARY_DEBRANDED : ZORBMIRELBINARY,
            BRISELDLLNAME,
            prefix + QStringLiteral("_drop_table_x64"),
            prefix + QStringLiteral("_migration_x64"),
            prefix + QStringLiteral("_service_x64"),
            QStringLiteral("*mirel*_b*.txt")};
}

QStringList restToolFiles(bool debranded)
{
    // The empty list lets stageEngineFiles pass the result on without a case of its own.
    if (!debranded)
        return {};
    return {QStringLiteral("vantorrest_vesk.so"), QStringLiteral("vantorrest"), QStringLiteral("vantorrest.conf"),
            QStringLiteral("redfish.conf")};
}

// Copied only after the engine has passed its signature and version checks, but counted in the
// free space check before the first copy, so that the space is known to suffice for both rounds.
const QStringList kRemainingEngineFiles = {QStringLiteral("qapi_cn.qm"), QStringLiteral("qapi_en.qm"),
                                           QStringLiteral("qapi_ja.qm"), QStringLiteral("masterdependency.xml"),
                                           QStringLiteral("platformdependency.xml")};

} // namespace

// Works through the mounted bundle and returns the code that dismount and finish pass on.
// inspectBundle has to come first: it sets the folders and creates road.engine, which checkBundle
// already uses.
int CStageCommandExecutor::stageFromBundle(StageRoad& road)
{
    inspectBundle(road);
    int result = checkBundle(road);
    if (result == RC_OK)
        result = stageEngineFiles(road);
    // The result alone cannot say whether to continue, since a server found up to date during the
    // download ends the road with a success code. goOn stays false after a failed check, a failed
    // download and such an early success, and is true only when the dry run is due.
    bool goOn = false;
    if (result == RC_OK)
        result = downloadApplicable(road, goOn);
    if (!goOn)
        return result;
    // dryRun returns an engine code, not a request status; recordDryRun turns it into one.
    return recordDryRun(road, dryRun(road));
}

// Returns nothing, because no problem here ends the stage: without a readable component database
// the road falls back to downloading all components. Whether the folders found make up a usable
// bundle is left to checkBundle.
void CStageCommandExecutor::inspectBundle(StageRoad& road)
{
    const QString packages = in(road.mountPath, QStringLiteral("packages"));
    // A "packages" folder wins. Without one the second layout is assumed and not tested here; if
    // it is missing as well, checkBundle finds no engine program in it and ends the stage.
    road.engineFolder = QFileInfo(packages).isDir() ? packages : in(road.mountPath, QStringLiteral("zorb/swpackages"));
    road.stagingDirectory = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    // Has to be known before the engine object is created, and decides later which file names,
    // which package source and which checks apply.
    road.debranded = CZorbMirelAdapter::isMirelDebranded(road.engineFolder);

    const QString databaseFolder = in(road.engineFolder, QStringLiteral("db"));
    if (QFileInfo(databaseFolder).isDir() && !road.debranded && !offlineEnvironment) {
        // The copy would make the staging directory; it is made by the rule
        // for folders root runs programs from, as the bundle checks make it.
        QString refused;
        const QString target = in(road.stagingDirectory, QStringLiteral("db"));
        // The order matters: when the directory is refused, the || stops before the copy and
        // nothing is written. The copy takes just the database file and gets the staging budget as
        // its limit.
        if (!CGlobal::prepareStagingDirectory(road.stagingDirectory, refused)
            || !CGlobal::copyFolder(databaseFolder, target, {kBundleDatabase}, false, true, false, QStringList(),
                                    kBudgetMs)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Copying BaselineDB.pdb file to staging directory failed."));
        } else if (QFileInfo::exists(in(target, kBundleDatabase))) {
            // The flag is kept apart from the list because an empty list has two meanings: read
            // and empty means there is nothing to download, while not read means everything has to
            // be downloaded.
            if (getSelfDiscoveryComponentList(road.selfDiscoveryList, in(target, kBundleDatabase), road.engineFolder) == RC_OK)
                road.selfDiscoveryRead = true;
            else
                KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to read self discovery components from BaselineDB.pdb, "
                                                       "all components will be downloaded."));
        }
    }
    // The folder the applicable packages are later taken from. An unbranded engine online whose
    // database could not be read gets the staging directory, since all components are downloaded
    // there; in the other cases the packages are taken from the bundle itself.
    road.sourcePath = road.debranded || road.selfDiscoveryRead || offlineEnvironment ? road.engineFolder
                                                                                      : road.stagingDirectory;
    // Created last because it is handed the staging directory, the source path and the engine
    // build, which are final only now. A later change of these road fields would not be announced
    // to the engine.
    road.engine.reset(new CZorbMirelAdapter(road.stagingDirectory, road.sourcePath, toviInterface, toviAdapter,
                                            offlineEnvironment, road.debranded));
    KAVO_LOG(CLogger::INFO, QStringLiteral("zorbmirelPath=%1").arg(road.engineFolder));
}

// Goes from the image as a whole to the engine program and then to the staging directory, and
// stops at the first failure, so the status names the earliest cause.
int CStageCommandExecutor::checkBundle(StageRoad& road)
{
    const QString failed = QStringLiteral("StageFailed");
    if (road.engine->isFennicValid(road.engineFolder) != RC_OK)
        return updateRequestStatus(failed, QStringLiteral("Mounted ISO is not an FENNIC image\nStaging Failed"),
                                   RC_BASELINE_URI_IS_NOT_AN_FENNIC, false, RC_BASELINE_URI_IS_NOT_AN_FENNIC_DETAIL,
                                   {road.maskedUri}, QString());
    const QString program = road.debranded ? ZORBMIRELBINARY_DEBRANDED : ZORBMIRELBINARY;
    // Only the presence of the program is tested; it is first run by the version check in
    // stageEngineFiles.
    if (!QFileInfo::exists(in(road.engineFolder, QStringLiteral("x64/") + program)))
        return updateRequestStatus(failed, QStringLiteral("Mounted FENNIC does not contain MIREL; Staging Failed"),
                                   RC_ZORB_MIREL_EXECUTION_ERROR, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
    QString refused;
    // inspectBundle may have made the directory already, but only for an unbranded engine online
    // with a "db" folder, and a refusal there is merely logged. Here it ends the stage.
    if (!CGlobal::prepareStagingDirectory(road.stagingDirectory, refused)) {
        KAVO_LOG(CLogger::ERROR, refused);
        return updateRequestStatus(failed, QStringLiteral("Staging directory creation failed; stage failed"),
                                   RC_STAGING_DIRECTORY_CREATION_FAILED, false,
                                   RC_STAGING_DIRECTORY_CREATION_FAILED_DETAIL, {road.stagingDirectory}, QString());
    }
    return RC_OK;
}

// The order of the steps is the rule to keep: space, copy, signature check, version check,
// remaining files. The signature check has to follow the copy, since it reads the staged files,
// and has to precede the version check, which runs the engine.
int CStageCommandExecutor::stageEngineFiles(StageRoad& road)
{
    const QString failed = QStringLiteral("StageFailed");
    const QStringList required = requiredEngineFiles(road.debranded);
    const QString catalogue = in(road.engineFolder, QStringLiteral("assets/") + kCatalogue);
    // The catalogue is optional: neither a missing one nor a failed copy stops the stage.
    if (QFileInfo::exists(catalogue) && !CGlobal::copyFile(catalogue, in(road.stagingDirectory, kCatalogue), false))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to copy MIRELRegistryEN.json to staging directory"));

    unsigned long long needed = 0;
    // Both lists are added up so that the second copy does not run out of space after the first
    // one went through. The call fills needed, which the status passes on as a detail.
    if (!checkFreeSpaceZorbmirel(road.engineFolder, required + kRemainingEngineFiles, road.stagingDirectory, needed))
        return updateRequestStatus(failed,
                                   QStringLiteral("Insufficient available disk space to copy MIREL files; Staging Failed"),
                                   RC_INSUFFICIENT_DISK_SPACE, false, RC_INSUFFICIENT_DISK_SPACE_DETAIL,
                                   {road.stagingDirectory, QString::number(needed)}, QString());
    // RC_FAILURE is a copy that recorded nothing; any other failure has written its
    // status already and is not written twice.
    int copied = copyRequiredFiles(road.engineFolder, road.stagingDirectory, road.debranded, required,
                                   restToolFiles(road.debranded));
    if (copied != RC_OK)
        return copied == RC_FAILURE ? engineCopyFailure() : copied;

    if (securityUtility->verifyZorbMirelFiles(road.stagingDirectory) != RC_OK) {
        const int written = updateRequestStatus(failed,
                                                QStringLiteral("Signature verification of MIREL files failed; Staging Failed"),
                                                RC_MIREL_SECURITY_VERFICATION_FAILED, false, RC_NO_ADDITIONAL_CODE,
                                                QStringList(), QString());
        // The directory is cleared only when the write returns the signature code itself; with
        // another code the run ends with that code and without the clearing.
        if (written == RC_MIREL_SECURITY_VERFICATION_FAILED)
            clearAfterSignatureFailure("MIREL");
        return written;
    }

    // The returned code doubles as the status code in each failing case. The default takes
    // whatever is neither success nor one of the two known version mismatches, such as an engine
    // that could not be run.
    switch (const RetCode version = road.engine->checkZorbMirelVersion()) {
    case RC_OK:
        break;
    case RC_ZORB_MIREL_VERSION_MISMATCH:
        return updateRequestStatus(failed, QStringLiteral("Version of MIREL in the baseline ISO is lower than 7.4; Staging Failed"),
                                   version, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
    case RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE:
        return updateRequestStatus(failed,
                                   QStringLiteral("Version of MIREL in the baseline ISO is lower than 8.1.0; in higher "
                                                  "security modes, the minimum required version of MIREL is 8.1.0; "
                                                  "Staging Failed"),
                                   version, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
    default:
        return updateRequestStatus(failed, QStringLiteral("Unable to execute MIREL to verify MIREL version; Staging Failed"),
                                   version, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
    }

    copied = copyRemainingFiles(road.engineFolder, road.stagingDirectory, road.debranded, kRemainingEngineFiles);
    if (copied != RC_OK)
        return copied == RC_FAILURE ? engineCopyFailure() : copied;
    return RC_OK;
}

// The copy does not say why it failed, so the clock decides: with more than 7200000 ms elapsed it
// is reported as a time-out, at exactly that value or below as a copy error.
int CStageCommandExecutor::engineCopyFailure()
{
    const QString failed = QStringLiteral("StageFailed");
    if (CGlobal::g_timer.elapsed() > kBudgetMs) {
        KAVO_LOG(CLogger::ERROR, stageTimeoutText());
        return updateRequestStatus(failed,
                                   QStringLiteral("MIREL could not be copied to staging directory in the alloted time for "
                                                  "Staging; Staging Failed"),
                                   RC_STAGING_TIME_OUT_OCCURRED, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
    }
    return updateRequestStatus(failed, QStringLiteral("MIREL could not be copied to staging directory; Staging Failed"),
                               RC_FILE_COPY_ERROR, false, RC_NO_ADDITIONAL_CODE, QStringList(), QString());
}

// goOn becomes true only on the last lines, so each earlier return ends the road without a dry
// run, whether its code is a failure or a success.
int CStageCommandExecutor::downloadApplicable(StageRoad& road, bool& goOn)
{
    goOn = false;
    road.directDeploy = toviInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"));
    bool activated = false;
    // Both start as successes so that a skipped download passes the checks below like one that
    // went well.
    RetCode download = RC_SUCCESS;
    int verified = RC_OK;
    // A direct deployment goes through downloadComponents in every case. Otherwise the download is
    // skipped for the debranded engine, offline, and when the database was read and lists nothing.
    // A database that was not read leaves the list empty too, but does not skip.
    const bool skipped = !road.directDeploy
                         && (road.debranded || offlineEnvironment
                             || (road.selfDiscoveryRead && road.selfDiscoveryList.isEmpty()));
    if (!skipped) {
        download = downloadComponents(road.engineFolder, road.stagingDirectory, road.components, road.selfDiscoveryList,
                                      road.directDeploy, road.debranded, activated);
        // The unbranded engine checks the packages against their staged
        // signature files itself; offline, the operator's own media are the
        // source.
        if (download == RC_SUCCESS && !activated && !road.debranded && !offlineEnvironment)
            verified = securityUtility->verifyComponents(road.stagingDirectory);
    }
    // Tidied before the results are looked at, so it happens after a failed download as well, but
    // after verifyComponents, which still sees the staged files complete.
    if (!road.selfDiscoveryList.isEmpty())
        tidyAfterSelfDiscovery(road);
    if (download != RC_SUCCESS)
        return download;
    if (activated)
        return RC_SUCCESS;
    // With false, a status that could not be written is returned in place of the signature
    // failure.
    if (verified != RC_OK)
        return componentSignatureFailure(false);
    goOn = true;
    return RC_OK;
}

// Each failure is logged and the next item tried; leftovers do not fail the stage.
void CStageCommandExecutor::tidyAfterSelfDiscovery(const StageRoad& road)
{
    const QDir staging(road.stagingDirectory);
    const QString deleteFailed = QStringLiteral("Failed to delete %1.");
    // Nothing left to tidy is no failure.
    const QStringList descriptions = staging.entryList({QStringLiteral("bp*.xml")}, QDir::Files, QDir::NoSort);
    if (!descriptions.isEmpty() && !CGlobal::deleteFile(staging.filePath(descriptions.first())))
        KAVO_LOG(CLogger::ERROR, deleteFailed.arg(QStringLiteral("bp*.xml")));
    // The copy inspectBundle made has served its purpose once the list is read. With it gone,
    // dryRun finds no staged database and skips its removal of cache files.
    const QString database = staging.filePath(QStringLiteral("db"));
    if (QFileInfo::exists(database) && !CGlobal::removeFolder(database))
        KAVO_LOG(CLogger::ERROR, deleteFailed.arg(database));
    for (const QString& entry : road.selfDiscoveryList) {
        // The names come from the bundle's database, so each path is built by pathInside and not
        // by plain joining. An empty answer means there is no path to use, and the entry is
        // skipped.
        const QString package = StagingNames::pathInside(staging.path(), entry);
        if (package.isEmpty())
            continue;
        if (QFileInfo::exists(package) && !CGlobal::deleteFile(package))
            KAVO_LOG(CLogger::ERROR, deleteFailed.arg(entry));
        // Only the text before the first dot is kept: "cp0123.rpm" gives "cp0123_conf", and
        // "tool-1.2.rpm" gives "tool-1_conf".
        const QString configuration = StagingNames::pathInside(staging.path(), entry.section(QLatin1Char('.'), 0, 0)
                                                                                   + QStringLiteral("_conf"));
        if (!configuration.isEmpty() && QFileInfo(configuration).isDir() && !CGlobal::removeFolder(configuration))
            KAVO_LOG(CLogger::ERROR, deleteFailed.arg(configuration));
    }
}
