/*
 * Decides whether a deployed bundle has taken effect and records "Activated" or "ActivateFailed".
 * After the state check, execute marks "Verify" as "verifying", deregisters the service in
 * on-demand modes and takes one of three roads: a check right after the deploy, a forced
 * activation that looks at no files, or a check only if the host has rebooted. Both checking roads
 * meet in activationCheck, which lets the engine judge the staging directory and then sets
 * "Verify" to "noVerify". Without a detected reboot the earlier "Verify" value is put back, so
 * that a later run is still admitted.
 */
#include "CVerifyCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbMirelAdapter.h"
#include "CZorbToolsServiceManager.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "ComponentExclusions.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "RebootDecision.h"

#include <QFileInfo>

using HalyardWords::same;

namespace {

// Service states of the manager in which the verification service is
// installed (running or not).
bool serviceInstalled(int state)
{
    return state == CZorbToolsServiceManager::Running || state == CZorbToolsServiceManager::NotRunning;
}

} // namespace

CVerifyCommandExecutor::CVerifyCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces,
                                               CToviAdapter& adapter, QSharedPointer<CCommandExecutor> deregister,
                                               QSharedPointer<CZorbToolsServiceManager> serviceManager,
                                               bool postDeploy, bool force)
    : CCommandExecutor(autoMode, quiet, namespaces),
      m_postdeployflag(postDeploy),
      m_forceflag(force),
      m_namespaces(namespaces),
      m_adapter(adapter),
      m_serviceManager(serviceManager),
      m_deregister(deregister)
{
}

void CVerifyCommandExecutor::say(const QString& text, MsgType type)
{
    printUserMessage(text, true, true, type, 0);
}

bool CVerifyCommandExecutor::isCommandAllowed()
{
    const QString status = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    const QString verify = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Verify"));
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("auto verify value is : %1 \n").arg(verify));
    // The two "Verify" words are tested before the request status, so a finished or running
    // verification refuses a second one even in a state that would allow it.
    if (same(verify, "noVerify")) {
        say(QStringLiteral("Verify command is not allowed as verification is already performed"));
        return false;
    }
    if (same(verify, "verifying")) {
        say(QStringLiteral("Verify command is not allowed when verification is in progress"));
        return false;
    }
    // "Activated" is let through although nothing is left to verify: execute then only deregisters
    // the service.
    if (same(status, "InstalledPendingReboot") || same(status, "Activating") || same(status, "Activated"))
        return true;
    say(QStringLiteral("Current deploy status is %1. Verify command is not allowed").arg(status));
    return false;
}

int CVerifyCommandExecutor::deregisterService(int serviceState, bool onDemand)
{
    // In other modes, or when no service is installed, nothing is touched and the service state
    // itself is handed back. The result of this method is therefore either a service state or the
    // return code of the deregister executor.
    if (!onDemand || !serviceInstalled(serviceState))
        return serviceState;
    say(QStringLiteral("Stopping and deregistering the service used for autoverification"));
    return m_deregister->execute();
}

int CVerifyCommandExecutor::execute()
{
    // Stays the result when isCommandAllowed refuses; the log posting at the end still happens in
    // that case.
    int result = RC_COMMAND_NOT_ALLOWED;
    bool tail = false;          // logs gathered and "KavoCompName" cleared
    bool unbranded = false;     // of the engine the check looked at
    QString stagingDirectory;
    if (isCommandAllowed()) {
        stagingDirectory = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
        const QString status = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
        // Taken before the deregistration, so it describes the service as this run found it.
        // detectRebootAndCheck falls back on this value.
        const int serviceState = m_serviceManager->getServiceStatus();
        // A substring test, so a longer mode name that contains the word counts too.
        const bool onDemand =
            m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Mode")).contains(QLatin1String("onDemand"), Qt::CaseInsensitive);
        if (same(status, "Activated")) {
            // An already activated request is neither judged nor rewritten, and the log gathering
            // is skipped because `tail` stays false.
            result = deregisterService(serviceState, onDemand);
        } else {
            tail = true;
            // Must be read before the next write replaces it; detectRebootAndCheck needs it to
            // undo the "verifying" mark.
            const QString previousVerify = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Verify"));
            // A failed write is only logged and the verification goes on without the mark.
            if (m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("Verify"), QStringLiteral("verifying")) == RC_OK)
                KAVO_LOG(CLogger::INFO, QStringLiteral("successfully set verify field to verifying"));
            else
                KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to set verify field to verifying"));
            // Only the reboot road below uses this result; the post-deploy check and the forced
            // activation overwrite it.
            result = deregisterService(serviceState, onDemand);
            // The post-deploy flag wins when both flags are set, so the files are then really
            // checked.
            if (m_postdeployflag) {
                KAVO_LOG(CLogger::INFO, QStringLiteral("Verifying before moving the state to activated"));
                // The empty boot text clears "LastBootUptime", because no reboot was looked for on
                // this road.
                result = activationCheck(stagingDirectory, QString(), unbranded);
            } else if (m_forceflag) {
                result = forcedActivation();
            } else {
                result = detectRebootAndCheck(stagingDirectory, previousVerify, result, serviceState, unbranded);
            }
        }
    }
    if (tail) {
        // Comes after the verdict because the archive needs `unbranded`, which judgeStagedFiles
        // fills in. On roads that build no engine it is still false.
        if (m_namespaces.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("SaveLogs"))) {
            QString archive;
            CZorbMirelAdapter::gatherLogs(QStringLiteral("Verify"), true, true, stagingDirectory, archive, false,
                                          unbranded);
        }
        m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"), QString());
    }
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
    return result;
}

int CVerifyCommandExecutor::detectRebootAndCheck(const QString& stagingDirectory, const QString& previousVerify,
                                                 int result, int serviceState, bool& unbranded)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("In else case of m_forceflag"), 7);
    const QString stored = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("In verify; last boot uptime detected as %1\n").arg(stored));
    const QDateTime hostBoot = RebootDecision::hostBoot();
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("In verify; current boot uptime detected as %1\n").arg(RebootDecision::text(hostBoot)));
    // Compares the stored boot time with the host's present one. A later host boot means a reboot
    // and leads to the check; the other outcomes give no verdict on the files and fall through to
    // the reset of "Verify".
    switch (RebootDecision::decide(stored, hostBoot)) {
    case RebootDecision::Rebooted:
        KAVO_LOG(CLogger::INFO, QStringLiteral("Current boot uptime is more than last boot uptime; Reboot detected"),
                 7);
        // Hands over the present boot time to be stored, so that a later comparison starts from
        // this boot and does not count the same reboot twice.
        return activationCheck(stagingDirectory, RebootDecision::text(hostBoot), unbranded);
    case RebootDecision::DetectionFailed:
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Current boot uptime is less than last boot uptime; Reboot detection failed"), 7);
        // Only the message ID changes. The request status stays as it is, since a failed detection
        // says nothing about whether the components are active.
        m_namespaces.setString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("MessageID"),
                               convertRetCodeToMessageID(RC_REBOOT_DETECTION_FAILED));
        m_namespaces.syncZorbToolstoOS(true, false);
        // The failure is the result: the mirror's 0 would read as success.
        result = RC_REBOOT_DETECTION_FAILED;
        break;
    case RebootDecision::NotRebooted:
        KAVO_LOG(CLogger::INFO, QStringLiteral("Server Reboot didn't happen so not verifying"), 7);
        // No verdict: a deregistration that answered 0 must not make the
        // run a success.
        if (result == RC_OK)
            result = serviceState;
        break;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Could not detect reboot\n"));
    // Reached by both outcomes without a detected reboot, so a failed detection gives the user the
    // same advice as a missing reboot.
    say(QStringLiteral("Requires reboot to activate some of the components. Use -activate command to reboot"));
    // Left at "verifying", the field would make isCommandAllowed refuse the run after the reboot,
    // which is the one that can reach a verdict.
    if (m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("Verify"), previousVerify) == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("successfully reset the verify field to %1").arg(previousVerify));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to reset the verify field to %1").arg(previousVerify));
    return result;
}

int CVerifyCommandExecutor::activationCheck(const QString& stagingDirectory, const QString& hostBootText,
                                            bool& unbranded)
{
    // The verdict is reached first, and the two writes below follow whatever it is. A failed check
    // also ends in "noVerify", so repeating the command is refused until that field changes.
    const int verdict = judgeStagedFiles(stagingDirectory, unbranded);
    if (m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("Verify"), QStringLiteral("noVerify")) == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("successfully set verify field to noverify\n"));
    m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"), hostBootText);
    return verdict;
}

int CVerifyCommandExecutor::judgeStagedFiles(const QString& stagingDirectory, bool& unbranded)
{
    // The engine runs from the staging directory as root: only from one the
    // staging-directory rule accepts.
    QString refusal;
    if (!CGlobal::checkStagingDirectory(stagingDirectory, refusal)) {
        say(refusal, Error);
        // A refused directory is reported like missing files. The return comes before the engine
        // is built, so nothing in that directory is run.
        return piecesMissing();
    }
    // Only noted here and weighed with the other findings below, so a missing directory does not
    // cut the remaining checks short.
    const bool stagingExists = QFileInfo(stagingDirectory).isDir();
    // Must be known before the engine is constructed, and goes back to execute through the
    // reference for the log gathering.
    unbranded = CZorbMirelAdapter::isMirelDebranded(stagingDirectory);
    CZorbMirelAdapter engine(stagingDirectory, stagingDirectory, m_namespaces, m_adapter, false, unbranded);
    // Starts as true so that an inventory that cannot be read counts as missing components; only a
    // completed comparison can clear it.
    bool componentsMissing = true;
    CZorbToolsSystemInventoryNS inventory;
    if (m_namespaces.getZorbToolsSystemInventoryNS(inventory) == RC_OK) {
        QStringList exclusions = componentExclusions(m_namespaces);
        componentsMissing = engine.compareComponents(inventory, exclusions);
    }
    setGranularMessage(RC_VERIFY_STAGED_FILES, QString(), true);
    // Both engine checks run even if the components already failed.
    const bool filesMissing = engine.compareZorbMirelFiles();
    const int version = engine.checkZorbMirelVersion();
    // One finding is enough: a version check other than RC_OK, no directory, or missing files or
    // components. With three of them in order and one component absent, the request still becomes
    // "ActivateFailed".
    if (version != RC_OK || !stagingExists || filesMissing || componentsMissing)
        return piecesMissing();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Required MIREL files and components are present\n"));
    // For a branded engine the presence of the pieces is the whole test. The flag passed on tells
    // the inventory update which of the two roads led to the activation.
    if (!unbranded)
        return activate(engine, true);
    setGranularMessage(RC_LAUNCH_MIREL_VERIFY, QString(), true);
    // Filled by the engine's verify pass, which only the unbranded engine goes through. If the
    // pass does not return RC_OK, verifyPassFailed names these components in the message.
    HIntentList pending;
    return engine.verify(pending) == RC_OK ? activate(engine, false) : verifyPassFailed(pending);
}

int CVerifyCommandExecutor::activate(CZorbMirelAdapter& engine, bool activationFlag)
{
    // The state first, through the status writer; the message ID's write
    // below finds it stored and sends it no second time.
    if (writeRequestStatus(m_namespaces, QStringLiteral("Activated")) == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("State successfully set to %1").arg(QStringLiteral("Activated")), 7);
    CZorbToolsSystemInventoryNS inventory;
    // Trouble with the inventory, here or in the branch below, is logged and does not stop the
    // activation: the status is written either way. The inventory is stored back only if the
    // engine reports its update as RC_OK.
    if (m_namespaces.getZorbToolsSystemInventoryNS(inventory) != RC_OK) {
        say(QStringLiteral("Failed to update activation results"));
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to read the System Inventory name space\n"));
    } else if (engine.updateActivationResults(inventory, activationFlag) == RC_OK
               && m_namespaces.setZorbToolsSystemInventoryNS(inventory) != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to update the System Inventory name space after activation\n"));
    }
    // This write decides the outcome. If it fails, its own code is returned and no success is
    // announced, although the earlier state write was merely logged.
    const int written = setStatusAndMessageID(QStringLiteral("Activated"), RC_SUCCESS, {}, false, {}, {}, QString());
    if (written != RC_OK)
        return written;
    say(QStringLiteral("Verification successful"));
    return RC_SUCCESS;
}

int CVerifyCommandExecutor::verifyPassFailed(const HIntentList& components)
{
    QStringList names;
    for (const HSharedPtr& component : components) {
        bool ok = false;
        // A null entry adds an empty name and keeps its place: entries "a", null and "b" are
        // joined to "a,,b".
        names << (component ? component->gs(QStringLiteral("filename"), ok) : QString());
    }
    KAVO_LOG(CLogger::WARN,
             QStringLiteral("Activation failed because some installed component versions have not been effected \n"));
    // The joined names form one single argument for the one additional message ID, so its text
    // lists all components in one placeholder.
    const int written = setStatusAndMessageID(QStringLiteral("ActivateFailed"), RC_ACTIVATION_FAILED,
                                              {RC_ACTIVATION_FAILED_DETAIL}, false, {},
                                              {{names.join(QLatin1Char(','))}}, QString());
    // A failed status write takes precedence over the verdict, and the user message is then left
    // out.
    if (written != RC_OK)
        return written;
    say(QStringLiteral("Verification failed"));
    return RC_ACTIVATION_FAILED;
}

int CVerifyCommandExecutor::piecesMissing()
{
    KAVO_LOG(CLogger::WARN, QStringLiteral("Activation failed due to missing MIREL files\n"));
    const int written = setStatusAndMessageID(QStringLiteral("ActivateFailed"), RC_ACTIVATION_FAILED_DUE_TO_MISSING_FILES,
                                              {}, false, {}, {}, QString());
    // The caller gets the missing-files code only once the status is stored; otherwise the write's
    // error comes back, as in verifyPassFailed.
    return written != RC_OK ? written : int(RC_ACTIVATION_FAILED_DUE_TO_MISSING_FILES);
}

int CVerifyCommandExecutor::forcedActivation()
{
    // A request the controller does not hold as "Activated" is no forced
    // activation.
    if (writeRequestStatus(m_namespaces, QStringLiteral("Activated")) != RC_OK)
        return RC_ACTIVATION_FAILED;
    // Adds the success message ID to the state stored just before. Here a failed write is reported
    // as RC_ACTIVATION_FAILED, whereas activate returns the write's own code.
    if (setStatusAndMessageID(QStringLiteral("Activated"), RC_SUCCESS, {}, false, {}, {}, QString()) == RC_OK) {
        say(QStringLiteral("Force Verification successful"));
        return RC_SUCCESS;
    }
    say(QStringLiteral("Verification failed"));
    return RC_ACTIVATION_FAILED;
}
