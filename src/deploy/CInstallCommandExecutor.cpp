// The deploy executor's construction and admission.
#include "CInstallCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CSecurityUtility.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

namespace {

// Request states a deployment may start from; "InstalledPendingReboot" only
// for DEPLOYREBOOT, which then reboots.
bool admittedState(const QString& status, bool rebootAfterDeploy)
{
    // Case does not matter, so "staged" passes as "Staged". An empty status matches nothing and is
    // refused, as are "Installing" and "Activated".
    for (const char* state : {"Pending", "Staged", "Scheduled"})
        if (status.compare(QLatin1String(state), Qt::CaseInsensitive) == 0)
            return true;
    return rebootAfterDeploy && status.compare(QLatin1String("InstalledPendingReboot"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The interface goes to the base and is kept as m_namespaces as well. The sub-executors and the
// verifier are later called without a null check, so each pointer must be set for the roads that
// reach it.
CInstallCommandExecutor::CInstallCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                 CToviAdapter& toviAdapter, const DeployShell& shell,
                                                 QSharedPointer<CCommandExecutor> stage,
                                                 QSharedPointer<CCommandExecutor> reboot,
                                                 QSharedPointer<CCommandExecutor> registerService,
                                                 QSharedPointer<CCommandExecutor> verify,
                                                 QSharedPointer<CSecurityUtility> verifier, bool rebootAfterDeploy,
                                                 bool offlineEnvironment)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_namespaces(toviInterface),
      m_toviAdapter(toviAdapter),
      m_shell(shell),
      m_stage(stage),
      m_reboot(reboot),
      m_registerService(registerService),
      m_verify(verify),
      m_verifier(verifier),
      m_rebootAfterDeploy(rebootAfterDeploy),
      m_offlineEnvironment(offlineEnvironment)
{
}

void CInstallCommandExecutor::say(const QString& text, MsgType type)
{
    printUserMessage(text, true, true, type, 0);
}

// The checks run in the order mode, request state, engine instance, and the first refusal ends
// them. The controller is written to before the last two, so a refusal there does not undo the
// "Verify" change.
bool CInstallCommandExecutor::isCommandAllowed()
{
    // The mode is the controller's word and compared exactly: "offline" is
    // not the offline mode.
    const bool offlineMode =
        m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("OperationMode")) == QLatin1String("Offline");
    if (m_offlineEnvironment) {
        if (!offlineMode) {
            say(QStringLiteral("Mode is recognised as Online but Environment is Offline. Command will not proceed"),
                Error);
            return false;
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("Deploy Command, Mode is recognised as Offline"));
        // With "noVerify" stored, registerServiceForVerification later finds no "autoVerify" and
        // registers nothing. A failed write only drops the log line and does not refuse the
        // command.
        if (m_namespaces.setString(ZORBTOOLS_NS, QStringLiteral("Verify"), QStringLiteral("noVerify")) == RC_OK)
            KAVO_LOG(CLogger::INFO, QStringLiteral("successfully set verify field to noverify\n"));
    } else if (offlineMode) {
        say(QStringLiteral("Mode is recognised as Offline, but the Environment is Online. Command will not proceed"),
            Error);
        return false;
    }
    const QString status = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    // For example, "InstalledPendingReboot" passes with DEPLOYREBOOT and is refused with DEPLOY,
    // while "Pending" passes with both.
    if (!admittedState(status, m_rebootAfterDeploy)) {
        say(QStringLiteral("Current deploy status is %1. Deployment not allowed").arg(status));
        return false;
    }
    if (CGlobal::checkForRunningZorbMirelInstance()) {
        say(QStringLiteral("An instance of MIREL is already running. Deployment not allowed"));
        return false;
    }
    return true;
}

// Called by execute() after any refusal, without knowing which check refused. It looks for the
// engine again, so a command refused for its mode also ends with 49 if an instance happens to run.
int CInstallCommandExecutor::checkIfMirelisRunningAndUpdate()
{
    if (!CGlobal::checkForRunningZorbMirelInstance())
        return RC_COMMAND_NOT_ALLOWED;
    return setAdditionalMessageID({RC_MIREL_RUNNING_INSTANCE_FOUND}) == RC_OK ? int(RC_MIREL_RUNNING_INSTANCE_FOUND)
                                                                              : int(RC_FAILURE);
}
