#pragma once
// "DEPLOYFINISH": completes what an earlier instance of the program left
// unfinished because the program was being replaced by its own package or
// because the deployment engine went on running detached.
//
//   initialise flag ─► performInstallInitialization ─ false ─► 1
//       │ (provider registered again, the settings files of
//       │  /usr/local/kavo imported, the recovery file removed)
//       ▼
//   update mode 85 ─► the queued road with "kavoreturncode" (its result)
//   "RequestStatus"
//     "Installing"            ─► waitForMirelAndFinalize (its result)
//     "Staged"/"Scheduled"    ─► "SelfUpdateStatus" "InProgress":
//                                 finalizeSelfUpdate, then the deploy
//                                 executor when "Mode" is on-demand ─► 1
//                                 any other status ─► 1
//     any other               ─► 0
//
// The files of /usr/local/kavo are laid by the package installation outside
// the program; the recovery file is the only marker of an unfinished
// initialisation, and the service's next pass retries while it stays.
#include "CCommandExecutor.h"

#include <QSharedPointer>
#include <QString>

class CToviAdapter;
class CZorbToolsSystemInventoryNS;
class DeployShell;

class CInstallFinishCommandExecutor : public CCommandExecutor
{
public:
    static constexpr const char* kRecoveryFile = "/usr/local/kavo/kavo_recovery.dat";
    static constexpr const char* kBackupSettingsFile = "/usr/local/kavo/kavo_cfg_bkp.dat";
    static constexpr const char* kUserSettingsFile = "/usr/local/kavo/kavo_cfg.dat";
    // The staging directory of earlier versions, made immutable by them.
    static constexpr const char* kOldStagingDirectory = "/opt/zorb/zorbkavo/stagingdirectory";
    static constexpr int kWaitLimitMs = 21600000;         // six hours
    static constexpr int kOfflineWaitLimitMs = 3600000;   // one hour with the offline flag
    static constexpr int kPollIntervalMs = 10000;

    // Stores the arguments and takes a share of every executor; no I/O. The
    // shell's services outlive the executor.
    CInstallFinishCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces, CToviAdapter& adapter,
                                  const DeployShell& shell, QSharedPointer<CCommandExecutor> reboot,
                                  QSharedPointer<CCommandExecutor> registerService,
                                  QSharedPointer<CCommandExecutor> verify,
                                  QSharedPointer<CCommandExecutor> registerProvider,
                                  QSharedPointer<CCommandExecutor> deploy, QString returnCode, bool initialise,
                                  bool rebootAfterDeploy, bool offline);

    int execute() override;
    bool isCommandAllowed() override { return true; }

    // Provider registration, then the backup and the user settings file
    // imported and deleted once imported, then the recovery file removed:
    // true only when all of it worked.
    bool performInstallInitialization();

    // ---- The detached engine (CInstallFinishCommandExecutorWait.cpp) --------
    // Waits for the process in "ZORBMIRELPID" to end, then the deploy
    // command's post-processing; the time-out closes the request as failed
    // and leaves the engine alone. "IsSelfUpdate" and "ZORBMIRELPID" are
    // reset on every road.
    int waitForMirelAndFinalize();
    // Lifts the immutable attribute from the earlier staging directory.
    void removeStagingDirectoryLock();

    // ---- The self-update (CInstallFinishCommandExecutorSelfUpdate.cpp) -------
    // Records in the system inventory whether the own package was installed,
    // marks the self-update "Completed" and deletes the package file.
    void finalizeSelfUpdate();
    // The own package's records in `inventory` moved on (installed) or
    // marked failed; nothing is written to the controller.
    void updateKavoStatus(CZorbToolsSystemInventoryNS& inventory, bool installed);

private:
    // The register-provider executor's result; a registration the
    // controller refused (raised by the adapter) is a failure (1).
    int registerProvider();
    // The settings file imported when it is there and may be trusted: 0 for
    // an imported or missing file, else nonzero (the file stays).
    int importSettingsFile(const char* path, const char* logLine);
    // The file as the package installation leaves it: a regular file of
    // this user that nobody else may write, and no link.
    static bool trustedSettingsFile(const char* path);
    // The system inventory as the controller holds it; false when it cannot
    // be read.
    bool readInventory(CZorbToolsSystemInventoryNS& inventory);
    void say(const QString& text, MsgType type = Information);

    CToviInterface& m_namespaces;                        // the process's
    CToviAdapter& m_adapter;                             // the process's
    const DeployShell& m_shell;                          // imports, queued finish, restore after the engine
    QSharedPointer<CCommandExecutor> m_reboot;           // handed on to the post-processing
    QSharedPointer<CCommandExecutor> m_registerService;  // handed on to the post-processing
    QSharedPointer<CCommandExecutor> m_verify;           // handed on to the post-processing
    QSharedPointer<CCommandExecutor> m_registerProvider; // first step of the initialisation
    QSharedPointer<CCommandExecutor> m_deploy;           // continues a deployment after a self-update
    QString m_returnCode;                                // the own package's installation: "1" installed
    bool m_initialise;                                   // initialisation before anything else
    bool m_rebootAfterDeploy;                            // handed on to the post-processing
    bool m_offline;                                      // shorter wait; handed to the imports and the queued road
};
