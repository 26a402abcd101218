// The deploy executor's main flow, from the admission to the engine's deploy
// pass.
#include "CInstallCommandExecutor.h"

#include "ComponentExclusions.h"
#include "HalyardWords.h"
#include "OwnPackage.h"
#include "DeployShell.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CSecurityUtility.h"
#include "CToviInterface.h"
#include "CZorbMirelAdapter.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using HalyardWords::same;

namespace {

// A stage result that lets the deployment go on: success, or one of the
// engine's successful results.
bool stagingWentOn(int result)
{
    // The stage executor may answer with its own success or with an engine result, so both kinds
    // are accepted. RC_OK (0) is not among them: a stage that answers 0 stops the deployment.
    return result == RC_SUCCESS || result == RC_ENGINE_SUCCESS
        || result == RC_ENGINE_SUCCESS_REBOOT_REQUIRED || result == RC_ENGINE_UP_TO_DATE;
}

// One failed version check and the text printed for it; the code doubles as the message code of
// the final state and as the command's result.
struct VersionFailure
{
    int code;
    const char* message;
};

// A code needs a row here to become the request's final state: handleMirelCheckErrors answers any
// other code with 1 and writes no state. The texts are read as Latin-1.
const VersionFailure kVersionFailures[] = {
    {RC_ZORB_MIREL_VERSION_MISMATCH, "Version of MIREL in the baseline ISO is lower than 7.4; Deploy Failed"},
    {RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE,
     "Version of MIREL in the baseline ISO is lower than 8.1.0; in higher security modes, the minimum required "
     "version of MIREL is 8.1.0; Deploy Failed"},
    {RC_ZORB_MIREL_EXECUTION_ERROR, "Unable to execute MIREL to verify MIREL version; Deploy Failed"},
    {RC_MIREL_EXECUTION_ERROR, "Unable to execute MIREL to verify MIREL version; Deploy Failed"},
};

} // namespace

// The rule judges the path before anything is changed on disk; only a folder that passes and
// exists is then prepared. A missing folder gives false without a printed reason, as only the two
// CGlobal calls supply one.
bool CInstallCommandExecutor::stagingDirectoryUsable(const QString& path)
{
    QString refusal;
    if (!CGlobal::checkStagingDirectory(path, refusal)) {
        say(refusal, Error);
        return false;
    }
    if (!QFileInfo(path).isDir())
        return false;
    if (CGlobal::prepareStagingDirectory(path, refusal))
        return true;
    say(refusal, Error);
    return false;
}

int CInstallCommandExecutor::stagingDirectoryRefused(const QString& path)
{
    // The one argument list belongs to the one additional message, so the two lists must keep the
    // same length and order.
    const int written = setStatusAndMessageID(QStringLiteral("InstallFailed"), RC_STAGING_DIRECTORY_VALIDATION_FAILED,
                                              {RC_STAGING_DIRECTORY_VALIDATION_FAILED_DETAIL}, false, {}, {{path}},
                                              QString());
    // The text is printed only once the state is stored; a failed write takes over as the result.
    if (written != RC_OK)
        return written;
    say(QStringLiteral("Staging directory does not exists; deploy failed"), Error);
    return RC_STAGING_DIRECTORY_VALIDATION_FAILED;
}

// Everything after the admission runs inside a lambda, so that each early return still passes the
// log collection at the end. The lambda's value is the command's result; the collection cannot
// change it. A refused command returns before the lambda and collects no logs.
int CInstallCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return checkIfMirelisRunningAndUpdate();
    CToviInterface& tovi = m_namespaces;
    const QString status = tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    const QStringList additionalIds =
        CToviInterface::getAddMsgIDStrList(tovi.getHIntentList(ZORBTOOLS_SETTINGS_NS, QStringLiteral("AdditionalMessageIDs")));
    const QString stagingDirectory = tovi.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    // Declared outside the lambda because the log collection needs it afterwards; it stays false
    // on roads that end before the staging directory is looked at.
    bool debranded = false;
    const int result = [&]() -> int {
        // The admission lets this state through only for DEPLOYREBOOT. The status is read anew
        // here, so 1 comes up only if it changed between the two reads.
        if (same(status, "InstalledPendingReboot"))
            return m_rebootAfterDeploy ? m_reboot->execute() : int(RC_FAILURE);
        const int staged = doStagingIfNeeded(status, additionalIds);
        if (!stagingWentOn(staged)) {
            say(QStringLiteral("Staging failed; could not proceed to deploy"), Error);
            return staged;
        }
        // Read again because the stage sub-executor moves the request on. If staging succeeded but
        // left another state than these two, there is nothing to deploy and the stage result is
        // the answer.
        const QString afterStage = tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
        if (!same(afterStage, "Staged") && !same(afterStage, "Scheduled"))
            return staged;
        // Only a notice: the on-demand deployment goes on either way.
        if (!isAutoMode() && tovi.isScheduleRequest())
            say(QStringLiteral("There is a schedule deploy pending. Schedule deploy will be ignored and OnDemand "
                               "deploy will start."));
        if (tovi.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"))) {
            const int handedOver = triggerSelfUpdate(stagingDirectory);
            // Only 32 still needs a final state here. A refused staging directory has already
            // written its own in stagingDirectoryRefused, and 0 means that the hand-over happened
            // or was under way before.
            if (handedOver != RC_SELF_UPDATE_UNVERIFIED)
                return handedOver;
            const int written = setStatusAndMessageID(QStringLiteral("InstallFailed"),
                                                      RC_COMP_SECURITY_VERFICATION_FAILED, {}, false, {}, {}, QString());
            if (written != RC_OK)
                return written;
            say(QStringLiteral("Signature verification of components failed; Staging Failed"), Error);
            return RC_COMP_SECURITY_VERFICATION_FAILED;
        }
        // The state must be stored before the engine is touched; if the write fails, the
        // deployment ends here with the staged files unused.
        const int installing = setStatusAndMessageID(QStringLiteral("Installing"), RC_SUCCESS, {}, false, {}, {}, QString());
        if (installing != RC_OK)
            return installing;
        say(QStringLiteral("Deploying using baseline %1")
                .arg(tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("UriBaselineVersion"))));
        // Determined before the folder is checked, so that the log collection has the right value
        // even when the folder is refused.
        debranded = CZorbMirelAdapter::isMirelDebranded(stagingDirectory);
        if (!stagingDirectoryUsable(stagingDirectory))
            return stagingDirectoryRefused(stagingDirectory);
        CZorbMirelAdapter engine(stagingDirectory, stagingDirectory, tovi, m_toviAdapter, m_offlineEnvironment,
                                 debranded);
        // Comes before the version check, which needs the engine files to be in place.
        if (!checkMirelAndComponentsIntegrity(engine)) {
            const int written = setStatusAndMessageID(QStringLiteral("InstallFailed"),
                                                      RC_INSTALL_FAILED_DUE_TO_MISSING_FILES, {}, false, {}, {},
                                                      QString());
            if (written != RC_OK)
                return written;
            say(QStringLiteral("Deployment failed due to missing MIREL files/components in the staging directory"),
                Error);
            return RC_INSTALL_FAILED_DUE_TO_MISSING_FILES;
        }
        const int version = engine.checkZorbMirelVersion();
        if (version != RC_OK)
            return handleMirelCheckErrors(version);
        // Leftover execution details are only logged, while a leftover install details report ends
        // the deployment: the result of the run is taken from that report, and an old one would
        // pass for the new outcome.
        if (CZorbMirelAdapter::removeExecutionDetailsXMLs() == RC_FAILURE)
            KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to remove MIREL_Execution_Details.xml from path %1\n")
                                        .arg(QStringLiteral("/var/log/mirel")));
        if (CZorbMirelAdapter::removeInstallDetailsXML(debranded) != RC_OK) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to remove %1\n")
                                         .arg(CZorbMirelAdapter::getPathToInstallDetailsXML(debranded)));
            return setDeployFailed(this, debranded, RC_NO_ADDITIONAL_CODE, {});
        }
        deleteMirelPDB(stagingDirectory, engine);
        // A failed backup does not hold the deployment back: the restore
        // after the engine only finds nothing to import.
        if (const QSharedPointer<CCommandExecutor> backup = m_shell.backup(isAutoMode(), tovi))
            backup->execute();
        return runMirelForDeployment(engine);
    }();
    // Runs after the adapter of the deploy pass is gone, since that lives inside the lambda; the
    // collection uses a static of the adapter class instead.
    collectLogsAndWriteToBlobIfNeeded(tovi, m_offlineEnvironment, debranded);
    return result;
}

int CInstallCommandExecutor::doStagingIfNeeded(const QString& requestStatus, const QStringList& additionalMessageIds)
{
    QString retryAtScheduleTime;
    CGlobal::getRedfishMessageID(RC_RETRY_STAGE_AT_SCHEDULE_TIME, retryAtScheduleTime);
    // A "Scheduled" request is staged again only if its additional messages hold the retry ID. For
    // example, "Staged" gives 33 at once, and so does "Scheduled" with an empty list. The test for
    // an empty retry ID matters: without it, a failed lookup would match an empty entry in the
    // list.
    const bool needed = same(requestStatus, "Pending")
        || (same(requestStatus, "Scheduled") && !retryAtScheduleTime.isEmpty()
            && additionalMessageIds.contains(retryAtScheduleTime, Qt::CaseInsensitive));
    if (!needed)
        return RC_SUCCESS;
    setGranularMessage(RC_PENDING_REQUEST_ACCEPTED, QString(), true);
    const int staged = m_stage->execute();
    KAVO_LOG(CLogger::INFO, QStringLiteral("In CInstallCommandExecutor::execute(); After stage retCode=%1").arg(staged));
    return staged;
}

int CInstallCommandExecutor::triggerSelfUpdate(const QString& stagingDirectory)
{
    // Any value but "Pending", an empty one included, counts as under way and gives 0 without
    // touching the package.
    if (m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"))
            .compare(QLatin1String("Pending"), Qt::CaseInsensitive) == 0)
        return runSelfUpdate(stagingDirectory);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Self-update is in progress; doing nothing"));
    return RC_OK;
}

int CInstallCommandExecutor::runSelfUpdate(const QString& stagingDirectory)
{
    // The package is verified and handed over from a folder the engine road
    // would run from, and no other.
    if (!stagingDirectoryUsable(stagingDirectory))
        return stagingDirectoryRefused(stagingDirectory);
    const QString name = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"));
    QString why;
    // An empty path means refusal. The reason may be empty too, in which case the log gets the
    // general text with the package's name.
    const QString package = ownPackagePath(stagingDirectory, name, why);
    if (package.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, why.isEmpty() ? QStringLiteral("The program's own package %1 is not a file of the "
                                                                "staging directory").arg(name)
                                               : why);
        return RC_SELF_UPDATE_UNVERIFIED;
    }
    // The signature is checked before "InProgress" is stored. The other way round, a package that
    // failed the check would count as under way, and triggerSelfUpdate would not look at it again.
    if (m_verifier->verifyComponent(package) != RC_OK)
        return RC_SELF_UPDATE_UNVERIFIED;
    CGlobal::resetKavoRewriteFlag();
    m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"), QStringLiteral("InProgress"));
    say(QStringLiteral("Another version of KAVO is about to get deployed. KAVO will now exit for self-update. Use "
                       "status command after sometime to know the deployment status"));
    // 0 rather than 33: the hand-over is done, but the deployment itself has not taken place yet.
    return RC_OK;
}

bool CInstallCommandExecutor::checkMirelAndComponentsIntegrity(CZorbMirelAdapter& engine)
{
    setGranularMessage(RC_VERIFY_STAGED_FILES, QString(), true);
    // Both compare calls answer true when something is missing, hence the negation in the return.
    // The components are compared even if engine files are already known to be missing.
    const bool engineFilesMissing = engine.compareZorbMirelFiles();
    bool componentsMissing = false;
    if (!m_namespaces.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"))) {
        CZorbToolsSystemInventoryNS inventory;
        // An inventory that cannot be read counts as missing components: without it, nothing shows
        // that the staged set is complete.
        if (m_namespaces.getZorbToolsSystemInventoryNS(inventory) != RC_OK) {
            componentsMissing = true;
        } else {
            QStringList exclusions = componentExclusions(m_namespaces);
            componentsMissing = engine.compareComponents(inventory, exclusions);
        }
    }
    return !engineFilesMissing && !componentsMissing;
}

int CInstallCommandExecutor::handleMirelCheckErrors(int code)
{
    // For example, RC_ZORB_MIREL_EXECUTION_ERROR matches the third row: "InstallFailed" is written
    // with that code, the text is printed and the same code is returned. If the write fails, its
    // result is returned and nothing is printed.
    for (const VersionFailure& failure : kVersionFailures) {
        if (failure.code != code)
            continue;
        const int written =
            setStatusAndMessageID(QStringLiteral("InstallFailed"), RetCode(code), {}, false, {}, {}, QString());
        if (written != RC_OK)
            return written;
        say(QLatin1String(failure.message), Error);
        return code;
    }
    return RC_FAILURE;
}

void CInstallCommandExecutor::deleteMirelPDB(const QString& stagingDirectory, CZorbMirelAdapter& engine)
{
    // Without a database in the bundle the engine's present caches are left alone. With one, they
    // must go before install(), as they belong to the database used before.
    if (!QFileInfo::exists(QDir(stagingDirectory).absoluteFilePath(QStringLiteral("db/BaselineDB.pdb"))))
        return;
    QString dataFolder;
    // The removal is tried only when the data folder was found. Either failure is logged and the
    // deployment continues.
    if (!engine.getZorbmirelDirPath(true, dataFolder) || !engine.removeDbCacheFiles(dataFolder))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to remove .db and .shm files\n"));
}

int CInstallCommandExecutor::runMirelForDeployment(CZorbMirelAdapter& engine)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Calling install() in zorbmirel adapter\n"));
    setGranularMessage(RC_LAUNCH_MIREL_INSTALL, QString(), true);
    // The value is only logged. postMirelExecute works out the outcome from the engine's report,
    // so a change to what install() returns does not alter the request's final state.
    const int installed = engine.install();
    KAVO_LOG(CLogger::INFO, QStringLiteral("install() returned retCode=%1\n").arg(installed), 7);
    return postMirelExecute(this, m_namespaces, m_toviAdapter, m_shell, m_offlineEnvironment, isAutoMode(),
                            m_rebootAfterDeploy, m_registerService, m_reboot, m_verify);
}

void CInstallCommandExecutor::collectLogsAndWriteToBlobIfNeeded(CToviInterface& toviInterface,
                                                                bool offlineEnvironment, bool debranded)
{
    // The properties are read from the controller at this point, after the run, so they reflect
    // what the deployment left there.
    const bool saveLogs = toviInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("SaveLogs"));
    const QString stagingDirectory = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    const bool selfUpdate = toviInterface.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
    if (offlineEnvironment || !saveLogs || selfUpdate)
        return;
    QString archive;
    // Neither the result nor the archive's name is used; a failed collection leaves the command's
    // result as it was.
    CZorbMirelAdapter::gatherLogs(QStringLiteral("Deploy"), true, true, stagingDirectory, archive, false, debranded);
}
