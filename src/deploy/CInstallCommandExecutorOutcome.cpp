// What follows an engine deploy pass: results into the system inventory, the
// request's final state and its activation. Shared with the deploy-finish
// executor, which passes its own executor and sub-executors.
#include "CInstallCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "DeployShell.h"
#include "CZorbMirelAdapter.h"
#include "CZorbToolsReport.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "RebootDecision.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

using HalyardWords::same;

namespace {

const QString kDeployFailedText = QStringLiteral("Failed to update deploy results");
const QString kActivatedOffline =
    QStringLiteral("Deploy finished, putting the F/W deployment status to ACTIVATED since Mode is Offline");

// Stands in for say() in the static methods, which have no object of their own and print through
// whichever executor they were given.
void tell(CCommandExecutor* executor, const QString& text, CCommandExecutor::MsgType type = CCommandExecutor::Information)
{
    executor->printUserMessage(text, true, true, type, 0);
}

// For states without additional messages or arguments. The code is a plain int so that a
// sub-executor's result can be passed on; setDeployFailed needs the longer call because it names
// components.
int writeState(CCommandExecutor* executor, const char* state, int code)
{
    return executor->setStatusAndMessageID(QLatin1String(state), RetCode(code), {}, false, {}, {}, QString());
}

// The logger may not exist, in which case there is nothing to send.
void flushActiveHealth()
{
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
}

// Finds the word anywhere in the text, unlike same(), which compares the whole: "ondemand" is
// found in "OnDemand" and in a longer text around it.
bool containsWord(const QString& text, const char* word)
{
    return text.contains(QLatin1String(word), Qt::CaseInsensitive);
}

} // namespace

// The branches differ in where they end. Engine success without reboot and engine failure return
// from within their branch; only the reboot-required result falls through to the lower part, which
// registers the service and may reboot. A new branch must therefore either return or suit that
// lower part, including its "Reboot required" text.
int CInstallCommandExecutor::postMirelExecute(CCommandExecutor* executor, CToviInterface& toviInterface,
                                              CToviAdapter& toviAdapter, const DeployShell& shell,
                                              bool offlineEnvironment, bool autoMode, bool rebootAfterDeploy,
                                              QSharedPointer<CCommandExecutor> registerService,
                                              QSharedPointer<CCommandExecutor> reboot,
                                              QSharedPointer<CCommandExecutor> verify)
{
    // Done before the result is known, because the branches below return on their own and each of
    // them, failure included, has to end with the settings restored.
    shell.restore(autoMode, toviInterface, toviAdapter, offlineEnvironment);
    const QString stagingDirectory = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    QString errorText;
    QStringList failedComponents;
    // This result, and not the exit code of install(), decides the branch. The offline flag is
    // passed as the short timeout of the adapter.
    const int result = updateDeployResults(stagingDirectory, offlineEnvironment, toviInterface, toviAdapter, errorText,
                                           failedComponents);
    tell(executor, errorText);
    // Marks the components as activated before the request itself says "Activated". A failure here
    // yields at most a text and does not stop the state from being written.
    const auto activateOffline = [&]() {
        KAVO_LOG(CLogger::INFO, kActivatedOffline);
        QString activationText;
        updateActivationResults(stagingDirectory, toviInterface, toviAdapter, activationText);
        tell(executor, activationText);
    };
    int written = RC_OK;
    if (result == RC_ENGINE_SUCCESS_REBOOT_REQUIRED) {
        if (offlineEnvironment)
            activateOffline();
        // Stored before the state, so that whoever finds "InstalledPendingReboot" also finds the
        // boot time against which a later reboot is recognised.
        setLastRebootTime(toviInterface);
        written = writeState(executor, offlineEnvironment ? "Activated" : "InstalledPendingReboot", RC_SUCCESS);
    } else if (result == RC_ENGINE_SUCCESS || result == RC_ENGINE_UP_TO_DATE) {
        if (offlineEnvironment) {
            activateOffline();
            written = writeState(executor, "Activated", RC_SUCCESS);
            // The wait comes before the write's result is looked at, so the client gets its time
            // even when the write failed.
            waitForOffline(toviInterface);
            // Success as the other roads report it, not the write's 0.
            return written != RC_OK ? written : int(RC_SUCCESS);
        }
        // A passing state for the time of the verification; both outcomes below replace it. The
        // status file is written while it holds, so it is finished before the verdict is known.
        writeState(executor, "Activating", RC_SUCCESS);
        KAVO_LOG(CLogger::INFO, QStringLiteral("reboot not required"));
        KAVO_LOG(CLogger::INFO, QStringLiteral("verifying before moving the state to activated"));
        tell(executor, QStringLiteral("Deployment successful"));
        QString userMessage;
        printStatusToFile(toviInterface, toviAdapter, userMessage);
        tell(executor, userMessage);
        const int verified = verify->execute();
        if (verified == RC_SUCCESS) {
            written = writeState(executor, "Activated", RC_SUCCESS);
            return written != RC_OK ? written : int(RC_SUCCESS);
        }
        // A verification that ended without a verdict of its own (a code
        // without message ID) must not leave the request "Activating".
        const bool hasMessage = !convertRetCodeToMessageID(RetCode(verified)).isEmpty();
        // A verify code with a message ID is stored as it is, and one without becomes
        // RC_ACTIVATION_FAILED. The caller gets RC_ACTIVATION_FAILED in both cases, unless the
        // write fails; the exact cause is found only in the request's message.
        written = writeState(executor, "ActivateFailed", hasMessage ? verified : int(RC_ACTIVATION_FAILED));
        return written != RC_OK ? written : int(RC_ACTIVATION_FAILED);
    } else {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed Components are ") + failedComponents.join(QLatin1Char(',')));
        // The branding is asked of the staging directory again, as the callers do not pass it in.
        const int failed = setDeployFailed(executor, CZorbMirelAdapter::isMirelDebranded(stagingDirectory), result,
                                           failedComponents);
        if (offlineEnvironment)
            waitForOffline(toviInterface);
        return failed;
    }
    // Only the reboot-required result arrives here. If its state could not be stored, neither the
    // registration nor the reboot may follow: after a restart nothing would tell that a deployment
    // was waiting for it.
    if (written != RC_OK) {
        if (offlineEnvironment)
            waitForOffline(toviInterface);
        return written;
    }
    tell(executor, QStringLiteral("Deployment successful"));
    tell(executor, QStringLiteral("Reboot required"));
    QString userMessage;
    printStatusToFile(toviInterface, toviAdapter, userMessage);
    tell(executor, userMessage);
    // registerServiceForVerification leaves the text untouched when it registers nothing; without
    // the clearing, the status file's hint would be printed twice.
    userMessage.clear();
    // Must follow the state's write, because it reads the request state back. Offline that state
    // is "Activated", so nothing is registered.
    registerServiceForVerification(toviInterface, userMessage, registerService);
    tell(executor, userMessage);
    // Last of the steps that matter to the request: the status file and the service registration
    // have to be in place before the host goes down. Without DEPLOYREBOOT the result is 33 and the
    // reboot is left to the user.
    const int outcome = rebootAfterDeploy ? reboot->execute() : int(RC_SUCCESS);
    if (offlineEnvironment)
        waitForOffline(toviInterface);
    return outcome;
}

int CInstallCommandExecutor::updateDeployResults(const QString& stagingDirectory, bool shortTimeout,
                                                 CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                                 QString& errorText, QStringList& failedComponents)
{
    const bool debranded = CZorbMirelAdapter::isMirelDebranded(stagingDirectory);
    CZorbMirelAdapter engine(stagingDirectory, stagingDirectory, toviInterface, toviAdapter, shortTimeout, debranded);
    CZorbToolsSystemInventoryNS inventory;
    const bool directDeploy = toviInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"));
    // A direct deploy skips the read and begins with an empty inventory, which does not count as a
    // failed read.
    const bool readFailed = !directDeploy && toviInterface.getZorbToolsSystemInventoryNS(inventory) != RC_OK;
    const int result = engine.updateDeployResults(inventory);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Return code from MIREL %1\n").arg(result));
    // The adapter hands the failed components over inside the inventory object. They are taken out
    // again before the PUT, so that this helper member does not end up in the controller's
    // namespace.
    if (inventory.hasMember(QStringLiteral("FailedComponents"))) {
        bool ok = false;
        failedComponents = inventory.gsl(QStringLiteral("FailedComponents"), ok);
        inventory.removeMember(QStringLiteral("FailedComponents"));
    }
    // After a failed read the object lacks what the controller holds, and a PUT would replace the
    // stored inventory with that remainder. The engine result is still returned, so the request
    // gets its proper final state.
    if (!readFailed) {
        if (result == RC_FAILURE) {
            errorText = kDeployFailedText;
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to update the System Inventory name space after deploy\n"));
        } else if (toviInterface.setZorbToolsSystemInventoryNS(inventory) != RC_OK) {
            errorText = kDeployFailedText;
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Failed to update the deployment result in System Inventory namespace\n"));
        }
    }
    flushActiveHealth();
    return result;
}

// For example, engine result 7 with the components A and B gives the additional message 7 with the
// single argument "A,B". Any other result gives no additional message and carries the engine's
// last error code instead.
int CInstallCommandExecutor::setDeployFailed(CCommandExecutor* executor, bool debranded, int engineResult,
                                             const QStringList& failedComponents)
{
    const RetCode code = debranded ? RC_MIREL_DEPLOYMENT_FAILED : RC_ZORB_MIREL_DEPLOYMENT_FAILED;
    QList<RetCode> additional;
    QList<QStringList> arguments;
    QString engineMessageId;
    if (engineResult == RC_COMPONENT_FAILED_TO_DEPLOY) {
        additional << RC_COMPONENT_FAILED_TO_DEPLOY;
        // An empty argument list is added even without component names, so that the arguments stay
        // in step with the additional messages.
        arguments << (failedComponents.isEmpty() ? QStringList() : QStringList{failedComponents.join(QLatin1Char(','))});
    } else {
        engineMessageId = CZorbMirelAdapter::lastEngineErrorCode();
    }
    const int written = executor->setStatusAndMessageID(QStringLiteral("InstallFailed"), code, additional, false, {},
                                                        arguments, engineMessageId);
    if (written != RC_OK)
        return written;
    tell(executor, QStringLiteral("Deployment Failed"), CCommandExecutor::Error);
    return code;
}

int CInstallCommandExecutor::updateMirelTimeOut(CCommandExecutor* executor, bool debranded, int limitMs)
{
    // The division drops the remainder: 14400000 ms reads as 4 hours, 5400000 ms as 1, and a limit
    // under an hour as 0. The text is printed before the state is written, and so appears even if
    // that write fails.
    tell(executor, QStringLiteral("MIREL process is still running after %1 hour; timeout happened").arg(limitMs / 3600000),
         CCommandExecutor::Error);
    const RetCode code = debranded ? RC_MIREL_DEPLOYMENT_FAILED : RC_ZORB_MIREL_DEPLOYMENT_FAILED;
    const int written = writeState(executor, "InstallFailed", code);
    if (written != RC_OK)
        return written;
    tell(executor, QStringLiteral("Deployment Failed"), CCommandExecutor::Error);
    return code;
}

int CInstallCommandExecutor::updateActivationResults(const QString& stagingDirectory, CToviInterface& toviInterface,
                                                     CToviAdapter& toviAdapter, QString& errorText)
{
    CZorbMirelAdapter engine(stagingDirectory, stagingDirectory, toviInterface, toviAdapter, false, false);
    CZorbToolsSystemInventoryNS inventory;
    const int read = toviInterface.getZorbToolsSystemInventoryNS(inventory);
    // The inventory is read, changed and written back as a whole, so without a good read nothing
    // may be written.
    if (read != RC_OK) {
        errorText = QStringLiteral("Failed to update activation results");
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to read the System Inventory name space\n"));
        return read;
    }
    const int marked = engine.updateActivationResults(inventory, false);
    if (marked != RC_OK)
        return marked;
    const int written = toviInterface.setZorbToolsSystemInventoryNS(inventory);
    if (written != RC_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to update the System Inventory name space after activation\n"));
    return written;
}

void CInstallCommandExecutor::setLastRebootTime(CToviInterface& toviInterface)
{
    const QString boot = RebootDecision::hostBootText();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Last boot uptime detected as %1. Saving it in TOVI\n").arg(boot));
    // Written even when the text is empty, since that clears the time left by an earlier
    // deployment.
    toviInterface.setString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"), boot);
}

void CInstallCommandExecutor::registerServiceForVerification(CToviInterface& toviInterface, QString& userMessage,
                                                             QSharedPointer<CCommandExecutor> registerService)
{
    const QString verify = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("Verify"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("auto verify is :%1 \n").arg(verify));
    const QString mode = toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("Mode"));
    const QString status = toviInterface.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("status is :%1 \n").arg(status));
    // All three conditions must hold. Mode "OnDemand", verify "autoVerify" and state
    // "InstalledPendingReboot" register the service; the same with "noVerify", which the offline
    // admission stores, returns with the message untouched.
    if (!containsWord(mode, "ondemand") || !same(verify, "autoVerify")
        || !(same(status, "InstalledPendingReboot") || same(status, "Activating")))
        return;
    // Set before the sub-executor runs, so the user is told of the attempt whatever its result.
    userMessage = QStringLiteral("Registering KAVO service for autoVerification");
    if (registerService->execute() == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully installed the service"));
}

void CInstallCommandExecutor::printStatusToFile(CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                                QString& userMessage)
{
    const QString folder = QDir(CGlobal::g_engineTmpDir.absolutePath()).absoluteFilePath(QStringLiteral("logs"));
    const QString file = folder + QStringLiteral("/kavo_deploy_results.txt");
    // The first deployment finds no logs folder yet.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    {
        // The inner scope ends the report's life before the file is looked for, so whatever its
        // destructor still has to finish is done by then.
        CZorbToolsReport report(toviInterface, toviAdapter, file, true);
        report.printResults(false);
    }
    // A report that could not be written only shortens the hint to the status command; the
    // deployment's result is not affected.
    userMessage = QFileInfo::exists(file)
        ? QStringLiteral("For more details use kavo -status command or review %1").arg(file)
        : QStringLiteral("For more details use kavo -status command");
}

void CInstallCommandExecutor::waitForOffline(CToviInterface& toviInterface)
{
    const int seconds = toviInterface.getInteger(ZORBTOOLS_SETTINGS_NS, QStringLiteral("WaitTimeInSeconds"));
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Waiting for %1 seconds for the client to read system inventory results").arg(seconds));
    // Zero or a negative value means no wait. The product is formed in 64 bits and capped: 600
    // gives 600000 ms, while 3000000 would give 3000000000 ms, too much for an int, and becomes
    // 2147483647 ms, a little under 25 days.
    if (seconds > 0)
        CGlobal::sleep(int(std::min<qint64>(qint64(seconds) * 1000, std::numeric_limits<int>::max())));
}
