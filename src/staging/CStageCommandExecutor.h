#pragma once
// The "STAGE" command and the first half of the engine-based deployments:
// brings the bundle named by the baseline URI into the host through the
// controller's virtual media, copies the deployment engine and the
// applicable component packages into the staging directory, verifies them,
// runs the engine's dry run and records the outcome in the controller's
// namespaces. Built by the factory for one command and destroyed after it.
//
// Three settings, fixed at construction:
//   normal      the bundle is an ISO image the controller inserts as a DVD;
//   offline     (offlineEnvironment) the bundle is already at "/mnt/boot";
//               nothing is mounted or ejected;
//   queued mode (pendleMode, the "STAGE" command only) staging is not
//               needed: the staging directory is cleared and the command ends.
//
// The whole stage runs within 120 minutes on CGlobal::g_timer, which the
// stage road restarts when staging begins; the copies here stop copying once
// it passes 7,200,000 ms.
//
// Every "StageFailed", "Staged" and "Activated" goes through the status
// writer updateRequestStatus, which turns every status but "Activated" into
// "Scheduled" while a pending schedule's status is "Waiting":
//
//   status asked   schedule pending and "Waiting"?   written
//   "Activated"    any                               "Activated"
//   "StageFailed"  yes (option StageImmediatelyAndRetryAtDeployTime)
//                                                    "Scheduled" + RetCode 70
//   any other      yes                               "Scheduled"
//   any            no                                as asked
//
// The operations below are members so that the stage road and its copies
// share the status writer; each names in its comment what it reads and
// writes.
#include "CCommandExecutor.h"
#include "CHIntent.h"
#include "CSecurityUtility.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "RetCode.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

struct StageRoad;

class CStageCommandExecutor : public CCommandExecutor
{
public:
    CStageCommandExecutor(bool autoMode, bool quiet, CToviAdapter& toviAdapter, CToviInterface& toviInterface,
                          QSharedPointer<CCommandExecutor> clearStagingExecutor,
                          QSharedPointer<CSecurityUtility> securityUtility, bool offlineEnvironment, bool pendleMode);
    ~CStageCommandExecutor() override;

    // 1 in the queued mode (every outcome); 14 refused by the preconditions
    // (49 while an engine instance runs, with the additional message ID 49
    // written; 1 when that write failed); otherwise the stage road's result.
    int execute() override;
    // The request status and the operation mode allow staging; prints its
    // refusal.
    bool isCommandAllowed() override;

    // The stage's status writer: `code` once the status was written (and
    // `message` printed), else the failed write's non-zero result (16 when
    // the request was changed by its owner meanwhile). Every additional code
    // travels with an argument list of its own: 70 with an empty one, 108
    // with the failed-dependency file names joined by ",", additionalCode
    // (unless 109, "none") with additionalArgs.
    int updateRequestStatus(QString status, QString message, RetCode code, bool reportFailedDependencies,
                            RetCode additionalCode, QStringList additionalArgs, QString engineMessageId);

    // ---- Engine files ------------------------------------------------------
    // Room in the staging directory's file system for twice the engine files
    // matching `files` (in the engine folder and below) plus 1,000,000,000
    // bytes; on false requiredBytes holds that amount. Passes when the free
    // space cannot be read.
    bool checkFreeSpaceZorbmirel(QString engineFolder, QStringList files, QString stagingDirectory,
                                 unsigned long long& requiredBytes);
    // The required engine files (top level and "x64"), the signature files,
    // for the unbranded engine the REST tool folder, and the message
    // catalogue. 0 in place; 1 when the required files were not copied
    // (nothing recorded); the status writer's result when the REST tool
    // folder was not (44 once "StageFailed" is written).
    int copyRequiredFiles(QString engineFolder, QString stagingDirectory, bool debranded, QStringList requiredFiles,
                          QStringList restToolFiles);
    // The remaining engine files and, for the unbranded engine, the channel
    // driver folder: 0, 1 (remaining files, nothing recorded) or the status
    // writer's result (44 once written) for the driver folder.
    int copyRemainingFiles(QString engineFolder, QString stagingDirectory, bool debranded,
                           QStringList remainingFiles);
    // Room in the target's file system for twice the named files of the
    // source folder; on false requiredBytes holds that amount.
    bool checkFreeSpaceComp(QString sourceFolder, QStringList fileNames, QString targetFolder,
                            unsigned long long& requiredBytes);
    // The signature files of the named packages (".rpm" read as "*.compsig",
    // other names as themselves): true when there were none or all were
    // copied.
    bool copyCompsigFiles(QString sourceFolder, QString targetFolder, QStringList componentFiles);

    // ---- Self-update rules -------------------------------------------------
    // major.minor.patch (suffix after "-" ignored, missing fields 0) above
    // the running 2.4.0.
    bool isHigherVersion(QString version);
    // isOwnPackage set when fileName is the program's own package (its lower
    // case holds "kavo"); true when installing it is allowed (a higher
    // version).
    bool isSelfUpdateAllowed(QString folder, QString fileName, bool& isOwnPackage);
    // The first component record naming the program's own package decides:
    // ownPackageFile gets its "filename" as stored and the result is
    // isSelfUpdateAllowed's; false (ownPackageFile untouched) without one.
    bool getSelfUpdateDetails(HIntentList components, QString folder, QString& ownPackageFile);
    // Reports nothing (false, name and version untouched): the own package
    // is then copied like any other.
    bool getCompNameAndVersion(QString fileName, QString& name, QString& version);

    // ---- Applicable components ---------------------------------------------
    // Appends the self-discovery packages of the bundle database (a key
    // marked ":sd:" or the firmware of a listed device class, present in the
    // engine folder) and every package of the engine folder the database
    // does not describe. 0, or 1 when the list is to be ignored. The
    // database is read on a connection of its own, read-only: nothing of it
    // changes and the process's pool stays on the program's database.
    int getSelfDiscoveryComponentList(QStringList& selfDiscoveryList, QString databasePath, QString engineFolder);
    // Deletes the packages, signature files and configuration folders of the
    // staging directory that no listed component's name begins: 0 when
    // something was deleted, 1 when nothing was.
    int removeInApplicableComponents(QString stagingDirectory, QList<QSharedPointer<CHIntent>>& components);

    // ---- Component copy ----------------------------------------------------
    // Before the dry run: the install set (a direct deployment's
    // "InstallSet", the self-discovery list, or the default set) without the
    // program's own older packages, with the bundle descriptions and the
    // configuration folders. 33 to go on; the "Activated" write's result
    // with `activated` set for an empty set; otherwise the failure status
    // write's result (37, 44 or 54 once written).
    RetCode downloadComponents(QString engineFolder, QString stagingDirectory,
                               QList<QSharedPointer<CHIntent>>& components, QStringList& selfDiscoveryList,
                               bool directDeploy, bool debranded, bool& activated);
    // After the dry run: each applicable component with its signature files
    // and configuration folder, then the first bundle description. 0; 1
    // when the free space is too small; 44 when a package or the bundle
    // description was not copied.
    int copyApplicableComponents(QList<QSharedPointer<CHIntent>> components, QString stagingDirectory,
                                 QString engineFolder, QString selfUpdateFileName);
    // Room in the staging directory's file system for twice the components'
    // packages.
    bool checkFreeSpaceZorbmirelComp(QString engineFolder, QList<QSharedPointer<CHIntent>> components,
                                     QString stagingDirectory);

protected:
    // Set by the stage road after the engine's stage pass; the status writer
    // adds RetCode 108 with their file names to a "StageFailed".
    bool failedDependencies;                  // the engine adapter's failed-dependency flag
    HIntentList failedDependencyComponents;   // records with "ComponentFileName"

private:
    // The queued-mode shortcut: clears the staging directory; always 1.
    int runQueuedMode();
    // The result of a refusal by the preconditions.
    int refusalResult();

    // ---- The stage road (CStageRoad*.cpp) -----------------------------------
    // From the preparation to the end: the result of execute after the
    // preconditions.
    int stage();
    // Each step answers 0 to go on, or the result the road ends with (the
    // failure's RetCode once its status is written, else the failed write's
    // code). Steps before the mount end without a dismount; every road from
    // the bundle checks on ends with one.
    int prepare();
    int startBudget();
    int checkBaselineUri(StageRoad& road);
    int mountBundle(StageRoad& road);
    // From the bundle checks to the dry run's outcome, on a mounted bundle.
    int stageFromBundle(StageRoad& road);
    void inspectBundle(StageRoad& road);
    int checkBundle(StageRoad& road);
    int stageEngineFiles(StageRoad& road);
    // goOn false: the road ends with the result (the download's failure, or
    // 33 when nothing is to be installed).
    int downloadApplicable(StageRoad& road, bool& goOn);
    void tidyAfterSelfDiscovery(const StageRoad& road);
    // The engine's result of the dry run (54 when too little time is left,
    // 2 without a dry run in a direct deployment).
    int dryRun(StageRoad& road);
    void refuseSelfUpdate(StageRoad& road);
    int recordDryRun(StageRoad& road, int engineResult);
    int recordStaged(StageRoad& road);
    int recordInventory(StageRoad& road, int result);
    int dismount(StageRoad& road, int result);
    int finish(const StageRoad& road, int result);
    // Shared failure roads: the engine-file copy's failure (54 past the
    // budget, else 44); the components' signature failure (79, written
    // directly; the message and the clearing follow when it was written, or
    // whatever the write gave with whateverWritten); the clearing after a
    // signature failure, whose outcome is only logged.
    int engineCopyFailure();
    // The text of the time-out line (ERROR) of a failure past the budget.
    static QString stageTimeoutText();
    int componentSignatureFailure(bool whateverWritten);
    void clearAfterSignatureFailure(const char* cleared);
    // Shows a message as information (or as an error), simplified.
    void inform(const QString& message);
    void complain(const QString& message);
    // A package (a plain name of both folders), its signature files and its
    // configuration folder; false when the package was not copied.
    bool copyOneComponent(const QString& fileName, const QString& name, const QString& engineFolder,
                          const QString& stagingDirectory);
    // The install set's file names, and in nameFilters what chose them; a
    // direct deployment's names are also appended to components.
    QStringList installSetNames(const QString& engineFolder, QList<QSharedPointer<CHIntent>>& components,
                                const QStringList& selfDiscoveryList, bool directDeploy, bool debranded,
                                QStringList& nameFilters);

    CToviAdapter& toviAdapter;                          // the process's; handed to the mounter and engine adapter
    CToviInterface& toviInterface;                      // the process's, the base's too; not owned
    bool offlineEnvironment;                            // the bundle is at "/mnt/boot"
    bool pendleMode;                                    // built for the controller task-queue mode
    QSharedPointer<CCommandExecutor> clearStagingExecutor;  // run as a sub-executor; shared
    QSharedPointer<CSecurityUtility> securityUtility;       // the verifier; shared
};
