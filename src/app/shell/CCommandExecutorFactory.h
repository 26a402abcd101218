#pragma once
// Turns a command id and its parameter records into a ready-to-run executor
// graph. Every call of create builds a new graph; the factory owns nothing
// and may be dropped as soon as create has returned.
//
// The command table (CommandTable.h) names each command's builder here. An
// id without a row (an unknown one, or 24, which no command owns) is refused
// with the unsupported-command error.
#include "CCommandExecutor.h"

#include <QSharedPointer>

class CSecurityUtility;
class CToviAdapter;
class CToviInterface;
class CZorbToolsServiceManager;

class CCommandExecutorFactory
{
public:
    // The adapter and the interface are the caller's and outlive every graph
    // built here.
    CCommandExecutorFactory(CToviAdapter& toviAdapter, CToviInterface& toviInterface, bool autoMode,
                            bool offlineEnvironment, bool quiet, bool pendleMode);

    // True when a graph was built and stored in out. An id the factory cannot
    // build raises std::runtime_error ("Failed to initialize command
    // execution object; unsupported command") and leaves out unchanged.
    bool create(int commandId, HIntentList parameters, QSharedPointer<CCommandExecutor>& out);

    // The quiet export executor that writes the tool's settings to fileName
    // in the canonical temporary folder; "../config/backup_cfg_installing.dat"
    // is the file the restore reads (CZORBTOOLSApplication::
    // installationBackupPath), its folder kept private
    // (protectInstallationBackupFolder).
    static QSharedPointer<CCommandExecutor> formExportConfigCommandExecutorObject(bool autoMode, bool backup,
                                                                                QString fileName,
                                                                                CToviInterface& toviInterface,
                                                                                bool fullForm);

    // The queued road's deploy graph (id 4): a verifier, a clear-staging
    // sub-executor for the queued mode, a reboot sub-executor without
    // confirmation, and the queued-update executor without reboot, in the
    // environment's mode.
    QSharedPointer<CCommandExecutor> createDeployCommandExecutorPendle();
    // The engine road's deploy graph (ids 4 and 5 outside the queued mode):
    // stage, reboot (asking on the console unless rebootAfterDeploy),
    // register-service and post-deploy verify sub-executors and one verifier.
    QSharedPointer<CCommandExecutor> createDeployCommandExecutorLegacy(bool rebootAfterDeploy, bool offline);
    // Sets the flags of the options found among the records ("noautoverify",
    // else "offlinehighsecurity", any case); never clears one.
    void getOptions(HIntentList& records, bool& noAutoVerify, bool& offlineHighSecurity);

private:
    friend class CommandTable;  // names the builders in its rows

    // ---- One builder per command, as the command table names them ----------
    // The command's graph; null when this factory's mode has none for it.
    QSharedPointer<CCommandExecutor> buildHelp(HIntentList& parameters);
    // The queued mode's listing when the controller's task queue is in use.
    QSharedPointer<CCommandExecutor> buildStatus(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildStage(HIntentList& parameters);
    // The high-security offline deploy with "offlinehighsecurity"; else the
    // tool's "Verify" member written and the road's deploy graph.
    QSharedPointer<CCommandExecutor> buildDeploy(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildDeployReboot(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildSet(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildImportConfig(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildExportConfig(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildRegister(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildDeregister(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildClearStaging(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildActivate(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildStop(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildStart(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildVersion(HIntentList& parameters);
    // The queued road's pass in the queued mode, the deploy-finish graph
    // otherwise; "kavoreturncode" defaults to "1".
    QSharedPointer<CCommandExecutor> buildDeployFinish(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildVerify(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildRecover(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildIsSelfUpdate(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildConfigure(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildSchedule(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildImportKeys(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildImportConfigFromFennic(HIntentList& parameters);
    // Null outside the queued mode.
    QSharedPointer<CCommandExecutor> buildQueuedUpdate(HIntentList& parameters);
    QSharedPointer<CCommandExecutor> buildClearVantorCreds(HIntentList& parameters);

    // The queued road's graph with the queued-update executor's three
    // trailing arguments.
    QSharedPointer<CCommandExecutor> createQueuedUpdateGraph(bool rebootAllowed, bool offline,
                                                             const QString& returnCodeText);
    // The reboot sub-executor of the engine road (asking on the console
    // unless rebootAfterDeploy) and its register-service sub-executor.
    QSharedPointer<CCommandExecutor> createReboot(bool rebootAfterDeploy) const;
    QSharedPointer<CCommandExecutor> createRegisterService() const;
    // The engine road's deploy executor over these sub-executors, with its
    // own stage executor and verifier.
    QSharedPointer<CCommandExecutor> createInstall(bool rebootAfterDeploy, bool offline,
                                                   const QSharedPointer<CCommandExecutor>& reboot,
                                                   const QSharedPointer<CCommandExecutor>& registerService,
                                                   const QSharedPointer<CCommandExecutor>& verify);
    // The deploy-finish executor with its five sub-executors (the deploy
    // executor rebooting, over the same reboot, register and verify ones).
    QSharedPointer<CCommandExecutor> createDeployFinish(const QString& returnCode, bool initialise);
    // The tool's "Verify" member before a deploy graph is built.
    void writeVerify(const QString& value, const QString& logged);
    // The stage executor over `verifier` and a clear-staging executor of its
    // own; `queued` for the task-queue road. The second form gives it a
    // verifier of its own, in the environment's mode.
    QSharedPointer<CCommandExecutor> createStage(bool queued, bool offline,
                                                 const QSharedPointer<CSecurityUtility>& verifier) const;
    QSharedPointer<CCommandExecutor> createStage(bool queued) const;
    // The verify executor over a service manager of its own and a
    // deregister executor that leaves the provider registered.
    QSharedPointer<CCommandExecutor> createVerify(bool postDeploy, bool force) const;
    // The lifecycle executors of ids 9, 10, 13 and 14, over one manager.
    QSharedPointer<CCommandExecutor> createStart(const QSharedPointer<CZorbToolsServiceManager>& manager) const;
    QSharedPointer<CCommandExecutor> createStop(const QSharedPointer<CZorbToolsServiceManager>& manager) const;
    QSharedPointer<CZorbToolsServiceManager> createServiceManager() const;
    // The settings graph: the set executor with its register, deregister
    // and settings-backup sub-executors over one service manager; `quiet`
    // is the set executor's own (the bundle import forces it on).
    QSharedPointer<CCommandExecutor> createSet(const HIntentList& parameters, bool import, bool quiet) const;

    CToviAdapter& m_toviAdapter;       // handed to the executors that call the controller
    CToviInterface& m_toviInterface;   // handed to every executor and to the service manager
    bool m_autoMode;                   // first constructor argument of every executor
    // Handed to the executors that compare the operation mode with the
    // environment.
    bool m_offlineEnvironment;         // "QUELLAN" equal to 1 at start-up
    bool m_quiet;                      // second constructor argument of every executor
    bool m_pendleMode;                 // the queued road; handed to the start, reboot and clear-staging executors
};
