#pragma once
// "CONFIGURE", offline only: configures the server's BIOS and local storage
// by running actuators, zip archives that python runs directly. The tasks
// are the "TaskSettings" of the tool's "tasksettings" namespace (with the
// "serversettings" option, of the manager's "halyardtasksettings"); each
// task's actuator lies in the controller's BLOB store, namespace "tmp", cut
// into pieces, and is checked against a detached signature that a stage run
// ("STAGE" option) copied from a virtual-media floppy into the signature
// folder.
//
// A task's "TaskState", as this command moves it:
//
//   Pending --> Running --> Activated   exit 0 (or 16 for storage)
//                      \--> Failed      any failure after "Running"
//
// Any other state is skipped and left alone; a task the walk does not reach
// (kind not selected, an earlier task failed) stays "Pending". Every change
// is written back at once (and, for the tool's list, copied to the
// manager's).
//
// The command writes no request status or message ID of "Settings".
#include "CCommandExecutor.h"

class CToviAdapter;

class CConfigureCommandExecutor : public CCommandExecutor
{
public:
    // The state written into a task's results.
    enum OfflineStatus { Activated = 0, Running = 1, Failed = 2 };

    CConfigureCommandExecutor(bool autoMode, bool quiet, HIntentList parameters, CToviInterface& toviInterface,
                              CToviAdapter& toviAdapter, bool offlineEnvironment, bool serverSettings);
    ~CConfigureCommandExecutor() override;

    // Offline only, with at least one of the BIOS, local-storage and stage
    // options; sets their flags.
    bool isCommandAllowed() override;
    // 0 when the requested work was done, 1 otherwise.
    int execute() override;

    // ---- Tasks ---------------------------------------------------------------
    // The task at that position: 0 when it succeeded or was skipped, 1 when
    // it failed or its final result could not be written.
    int configureAndUpdateTask(int index);
    // Fetches, checks and runs the task's actuator and records the result.
    int configureAndUpdateResults(HSharedPtr properties, int index);
    // Sets the task's "MessageID" and "TaskState" and writes the list back;
    // the write's result (0 written).
    int updateZorbToolsNSTaskResults(int index, const QString& messageId, OfflineStatus state);

    // ---- Media, pieces and signatures ----------------------------------------
    // The staging directory, whatever the settings say.
    static QString getStagingDirectoryPath();
    // The configuration folder (0700) inside it, with a trailing "/".
    static QString configurationFolder();
    // The folder of the staged signatures and keys, with a trailing "/".
    static QString signatureFolder();
    // Reads the piece into the folder (named after the key); the path, empty
    // when the key is empty or the read failed.
    QString copyBinFileFromBlobToPath(const QString& key, const QString& folder);
    // Joins the pieces (in the order given) into the type's actuator in the
    // folder, through a unique file renamed when whole; a single piece must
    // already be the actuator. 0 or 1.
    static int aggregateZipFiles(const QString& type, const QString& folder, const QStringList& pieces);
    // 0 when folder + fileName verifies against its staged signature.
    int validateSignature(const QString& folder, const QString& fileName);
    // The message ID of an actuator's failing exit code.
    static QString mapExitCodeForConfigure(int exitCode, const QString& type);

    // The "STAGE" option: the floppy's signatures and keys into the
    // signature folder. 0 or 1.
    int stageMedia();
    QString getFloppyUriPath();
    int mountVirtualMediaFloppy();
    QString mountAndFindMountedPath();
    int disMountVirtualMediaFloppy();
    bool copySignatureFiles(const QString& floppyPath);

private:
    HIntentList taskSettings();
    // A failure recorded: the task "Failed" with the ID; 1.
    int failTask(int index, const QString& messageId);
    // The actuator's run: its exit code, or false when it did not run.
    bool runActuator(const QString& actuator, int& exitCode);

    CToviInterface& m_tovi;          // the base's, held here too
    CToviAdapter& m_toviAdapter;     // the process's REST adapter; not owned
    bool m_offlineEnvironment;       // QUELLAN is 1
    bool m_serverSettings;           // the manager's task settings
    bool m_bios = false;             // an option value holds "BIOS"
    bool m_localStorage = false;     // an option value holds "LOCALSTORAGE"
    bool m_stage = false;            // an option name holds "STAGE"
    HIntentList m_parameters;        // the command's parameter records
    HIntentList m_tasks;             // "TaskSettings", loaded by execute
};
