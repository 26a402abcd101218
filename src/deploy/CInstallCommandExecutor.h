#pragma once
// "DEPLOY" and "DEPLOYREBOOT" on the engine road (the controller's task
// queue not in use): stage when the request still needs it, hand a pending
// self-update of the program over, check the staged engine and components,
// back the settings up, run the engine's deploy pass and carry its outcome
// on to activation.
//
//   admission ── refused ─► checkIfMirelisRunningAndUpdate (14, or 49 while
//       │                   an engine instance runs)
//       ▼
//   "InstalledPendingReboot" ─► reboot sub-executor (DEPLOYREBOOT), else 1
//   doStagingIfNeeded ─► not "Staged"/"Scheduled" afterwards: stage result
//   "IsSelfUpdate" ─► triggerSelfUpdate (no engine run)
//   "Installing" ─► staging directory, engine files and components, engine
//   version ─► old reports and caches removed, settings backup
//   ─► install() ─► postMirelExecute
//
// Request states after the engine (postMirelExecute, by engine result):
//
//   3 online      "InstalledPendingReboot"   LastBootUptime stored; service
//                                            registered for VERIFY (on-demand,
//                                            "autoVerify"); reboot with
//                                            DEPLOYREBOOT
//   3 offline     "Activated"                components marked activated
//   2, 4 online   "Activating" ─► verify sub-executor ─► "Activated" or
//                 "ActivateFailed" with the verify result's message
//   2, 4 offline  "Activated"
//   7             "InstallFailed" 47/100 with 7 and the failed components
//   other         "InstallFailed" 47/100 with the engine's last error
//
// In the offline environment every outcome ends with a wait of
// "WaitTimeInSeconds", so that the offline client can read the results.
//
// The statics after the engine run are shared with the deploy-finish
// executor, which passes its own executor, flags and sub-executors.
#include "CCommandExecutor.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CSecurityUtility;
class CToviAdapter;
class CZorbMirelAdapter;
class DeployShell;

class CInstallCommandExecutor : public CCommandExecutor
{
public:
    // Stores the arguments; no I/O. The interface and the adapter belong to
    // the application object, the shell's services to whoever built the
    // executor; all of them outlive it.
    CInstallCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                            const DeployShell& shell, QSharedPointer<CCommandExecutor> stage,
                            QSharedPointer<CCommandExecutor> reboot, QSharedPointer<CCommandExecutor> registerService,
                            QSharedPointer<CCommandExecutor> verify,
                            QSharedPointer<CSecurityUtility> verifier, bool rebootAfterDeploy,
                            bool offlineEnvironment);

    // The command: 33 on success, a RetCode otherwise.
    int execute() override;
    // Operation mode against the environment ("Offline" exact case; in the
    // offline environment "Verify" becomes "noVerify" first), the request
    // state, no engine instance running. Refusals are printed.
    bool isCommandAllowed() override;
    // A refused command's result: 14, or 49 (written as the one additional
    // message ID) while an engine instance runs; 1 when that write fails.
    int checkIfMirelisRunningAndUpdate();

    // ---- Main flow (CInstallCommandExecutorFlow.cpp) -------------------------
    // 33 when nothing needs staging, else the stage sub-executor's result.
    int doStagingIfNeeded(const QString& requestStatus, const QStringList& additionalMessageIds);
    // 0 while a self-update is already under way; runSelfUpdate's result
    // for a pending one.
    int triggerSelfUpdate(const QString& stagingDirectory);
    // 32 when the program's own package is no bare name inside the staging
    // directory or fails its signature check; else 0 with
    // "SelfUpdateStatus" "InProgress".
    int runSelfUpdate(const QString& stagingDirectory);
    // True when the engine files and (unless "DirectDeploy") the
    // inventory's components are in the staging directory.
    bool checkMirelAndComponentsIntegrity(CZorbMirelAdapter& engine);
    // A failed engine-version check as the request's final state.
    int handleMirelCheckErrors(int code);
    // The engine database's cache files, when the bundle brings a database.
    void deleteMirelPDB(const QString& stagingDirectory, CZorbMirelAdapter& engine);
    // The deploy pass, then postMirelExecute.
    int runMirelForDeployment(CZorbMirelAdapter& engine);
    // The engine's logs into the staging directory ("SaveLogs", online, no
    // self-update).
    void collectLogsAndWriteToBlobIfNeeded(CToviInterface& toviInterface, bool offlineEnvironment, bool debranded);

    // ---- After the engine (CInstallCommandExecutorOutcome.cpp) ---------------
    // Everything after an engine run, written through `executor`, starting
    // with the shell's restore of the settings backup; the command's result.
    static int postMirelExecute(CCommandExecutor* executor, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                const DeployShell& shell, bool offlineEnvironment, bool autoMode,
                                bool rebootAfterDeploy, QSharedPointer<CCommandExecutor> registerService,
                                QSharedPointer<CCommandExecutor> reboot, QSharedPointer<CCommandExecutor> verify);
    // The install details report into the system inventory (PUT unless
    // its read failed or the report is missing); the engine result.
    static int updateDeployResults(const QString& stagingDirectory, bool shortTimeout, CToviInterface& toviInterface,
                                   CToviAdapter& toviAdapter, QString& errorText, QStringList& failedComponents);
    // "InstallFailed" with 47 (branded) or 100 (unbranded): 47/100, or the
    // write's result.
    static int setDeployFailed(CCommandExecutor* executor, bool debranded, int engineResult,
                               const QStringList& failedComponents);
    // The same for an engine run that outlasted its limit (the message
    // names the limit in whole hours).
    static int updateMirelTimeOut(CCommandExecutor* executor, bool debranded, int limitMs);
    // Reboot-pending results turned into "Success" in the inventory.
    static int updateActivationResults(const QString& stagingDirectory, CToviInterface& toviInterface,
                                       CToviAdapter& toviAdapter, QString& errorText);
    // "LastBootUptime" from the host's boot time ("" when the host does not
    // give one: a stale time would let VERIFY see a reboot that never was).
    static void setLastRebootTime(CToviInterface& toviInterface);
    static void registerServiceForVerification(CToviInterface& toviInterface, QString& userMessage,
                                               QSharedPointer<CCommandExecutor> registerService);
    // "kavo_deploy_results.txt" in the logs folder of the temporary folder.
    static void printStatusToFile(CToviInterface& toviInterface, CToviAdapter& toviAdapter, QString& userMessage);
    // "WaitTimeInSeconds" on the process clock.
    static void waitForOffline(CToviInterface& toviInterface);

private:
    // Prints through the base with simplification and a line end.
    void say(const QString& text, MsgType type = Information);
    // The staging directory as root may run the engine or hand its own
    // package over from it: an existing folder the staging-directory rule
    // accepts (made private). A refusal prints the rule's reason.
    bool stagingDirectoryUsable(const QString& path);
    // The request failed on an unusable staging directory: "InstallFailed"
    // with 50 and the folder as the argument of 51; 50, or the write's
    // result.
    int stagingDirectoryRefused(const QString& path);

    CToviInterface& m_namespaces;                        // the process's
    CToviAdapter& m_toviAdapter;                         // the process's
    const DeployShell& m_shell;                          // the settings backup and its restore
    QSharedPointer<CCommandExecutor> m_stage;            // stages a pending request
    QSharedPointer<CCommandExecutor> m_reboot;           // "ACTIVATE"
    QSharedPointer<CCommandExecutor> m_registerService;  // installs and starts the service for VERIFY
    QSharedPointer<CCommandExecutor> m_verify;           // the post-deploy verification
    QSharedPointer<CSecurityUtility> m_verifier;         // the self-update package's signature
    bool m_rebootAfterDeploy;                            // DEPLOYREBOOT; admits "InstalledPendingReboot"
    bool m_offlineEnvironment;                           // "QUELLAN" is 1
};
