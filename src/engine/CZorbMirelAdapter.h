#pragma once
// CZorbMirelAdapter: the program's gateway to the deployment engine (Mirel),
// a separate program of the maker that arrives with the bundle and is staged
// into the staging directory. A command builds one adapter on its stack for
// the engine files it works with and destroys it when it ends.
//
// How the stage road and the deploy, deploy-finish and verify commands use
// it:
//
//   CZorbMirelAdapter engine(stagingDir, sourcePath, tovi, adapter, offline,
//                            CZorbMirelAdapter::isMirelDebranded(stagingDir));
//   engine.checkZorbMirelVersion()      once, before any pass: 0 or refused
//   stage:   engine.stage(components, selfUpdate, selfUpdateFile, budgetLeft)
//            engine.getInventoryResults(inventory)   (a fresh document)
//            engine.getFailedDependencyCompFlag() / getFailedDependencyCompList()
//            on failure engine.getMessageIDFromMirelExecutionDetailsXML()
//   deploy:  removeInstallDetailsXML / removeExecutionDetailsXMLs,
//            engine.compareComponents(inventory, exclusions) (false: all there)
//            engine.install()
//            engine.updateDeployResults(inventory)
//   verify:  engine.verify(components) (unbranded engine), then
//            engine.updateActivationResults(inventory, allRebootResults)
//
// The inventory document travels by value: the adapter fills the caller's
// document in memory and never stores it; the caller PUTs it whole through
// the namespace interface.
//
// Results. A pass answers the engine's result mapped from its exit code
// (validateCommandResponse):
//
//   exit code     RetCode                              node status
//   0             2  RC_ENGINE_SUCCESS                 "Success"
//   1             3  RC_ENGINE_SUCCESS_REBOOT_REQUIRED "SuccessRebootRequired"
//   3             4  RC_ENGINE_UP_TO_DATE              "UptoDate"
//   -1, 255       5  RC_ENGINE_GENERAL_FAILURE         "GeneralFailure"
//   -2, 254       6  RC_ENGINE_BAD_PARAMETER           "BadParameter"
//   -3, 253       7  ComponentFailedToDeploy           "FailedToRunComponent"
//   -4, 252       1  RC_FAILURE                        "CommandFailed"
//   any other     1  RC_FAILURE                        "Unknown"
//
// and 1 when the engine did not start, ran past its time-out, or when its
// encrypted input file could not be made (the engine is then not started).
// Stage and verify give 5 when their combined report cannot be read; verify
// gives 0 when nothing is left to install and 73 when something is.
//
// Threads: during a pass the progress watcher (CMirelGranularUpdate) is the
// only user of the namespace interface; the calling thread waits for the
// engine. An adapter itself belongs to one thread.
#include "RetCode.h"

#include "CHIntent.h"
#include "EngineLogs.h"

#include <QString>
#include <QStringList>

#include <utility>

class CToviAdapter;
class CToviInterface;
class CZorbToolsSystemInventoryNS;

class CZorbMirelAdapter
{
public:
    // Time limits of the engine runs, in milliseconds.
    static constexpr int kVersionTimeoutMs = 300000;
    static constexpr int kDeployTimeoutMs = 21600000;         // six hours
    static constexpr int kOfflineDeployTimeoutMs = 3600000;   // one hour in the offline environment
    static constexpr int kVerifyTimeoutMs = 3600000;
    // The watcher's time for its final look after the engine has ended.
    static constexpr int kWatcherGraceMs = 30000;

    // Stores the arguments and lists the engine files that must be present;
    // nothing is checked or started. `engineDirectory` is the staging
    // directory (the engine program lies in its "x64" folder; input files
    // and combined reports are written into it), `sourcePath` the bundle's
    // component folder. The interface and the REST adapter outlive it.
    CZorbMirelAdapter(QString engineDirectory, QString sourcePath, CToviInterface& namespaceInterface,
                      CToviAdapter& restAdapter, bool offlineEnvironment, bool debranded);
    // Touches no file, process or namespace.
    ~CZorbMirelAdapter();
    CZorbMirelAdapter(const CZorbMirelAdapter&) = delete;
    CZorbMirelAdapter& operator=(const CZorbMirelAdapter&) = delete;

    // ---- Engine build and logs (EngineLogs.h) ---------------------------------
    static bool isMirelDebranded(QString directory) { return EngineLogs::isMirelDebranded(std::move(directory)); }
    static bool gatherLogs(QString prefix, bool preferEngineScript, bool moveToLogs, QString engineFolder,
                           QString& archivePath, bool kavoLogs, bool debugLogDir)
    {
        return EngineLogs::gatherLogs(std::move(prefix), preferEngineScript, moveToLogs, std::move(engineFolder),
                                      archivePath, kavoLogs, debugLogDir);
    }

    // ---- Version and rules (CZorbMirelAdapterVersion.cpp) -------------------
    // Runs the engine with "-v": 0 accepted (7.4 or later); 48 older or
    // unreadable; 105 refused in the controller's higher security state
    // (Vrel10 and later, engine older than 8.1); 45 (branded) or 98
    // (unbranded) when the engine does not run. Appends "<major>.<minor>" to
    // the engine version, which the TPM rule and the input file read.
    RetCode checkZorbMirelVersion();
    // True in the "Production" state or when it cannot be read, else only
    // for an engine version of 8.1 or later.
    bool checkZorbMirelVersionForHighSecurityMode();
    // With the host's TPM present and enabled: "-tpmbypass" (engine 7.4) or
    // "-ignore_tpm" (7.5) onto the arguments, else the line "TPMBYPASS=YES"
    // onto the input text.
    void updateTPMFlag(QStringList& arguments, QString& inputText);
    // The pass's switches ("Stage", "Deploy", "Verify"), then "-inputfileenc"
    // and the input file's path.
    void getCommandArgList(QStringList& arguments, QString inputFilePath, QString pass);
    static RetCode validateCommandResponse(int exitCode);
    static QString convertToToviNodeStatus(int exitCode);

    // ---- Input file (CZorbMirelAdapterInputFile.cpp) ------------------------
    // The pass's input text after the TPM line; read from the namespace
    // interface (which may raise) and, for an engine of 8.1 or later, with
    // the stored controller login as its credentials block.
    QString prepareInputFileContents(QString pass);
    // Encrypts the text under a new key and replaces the file with the
    // cipher text (0600, never through a link): 0 with `key` the key in
    // hex; otherwise non-zero, `key` empty and the file as it was.
    int createEncryptedInputFile(QString plainText, QString filePath, QString& key);

    // ---- Engine runs and passes (CZorbMirelAdapterRuns.cpp) -----------------
    // One engine run with its progress watcher; `key` goes to the engine's
    // standard input only, `rootDirectory` (when not empty) into its root
    // variable.
    RetCode runZorbMirel(QStringList& arguments, int timeout, QString key, QString rootDirectory);
    // The dry run with the combined report, within `timeout` ms; the three
    // outputs come from the report.
    RetCode stage(HIntentList& components, bool& selfUpdateFound, QString& selfUpdateFileName, int timeout);
    // The deploy pass; the install details report is read later by
    // updateDeployResults.
    RetCode install();
    // The dry run after the reboot; `components` becomes what still needs
    // installing (empty when no report was read).
    RetCode verify(HIntentList& components);

    // ---- Reports (CZorbMirelAdapterReports.cpp) ------------------------------
    // The engine error code of this host in the newest execution details
    // report; empty for every problem.
    QString getMessageIDFromMirelExecutionDetailsXML();
    // The same without an adapter: the report lies in the engine's fixed log
    // folder, whatever the engine folder (the deploy road's failure writer
    // has no adapter at hand).
    static QString lastEngineErrorCode();
    // Finds and reads the combined report: 0 read (also with nothing to
    // install), 1 none, several, or unreadable.
    int readComponentsfromXML(HIntentList& components, bool& selfUpdateFound, QString& selfUpdateFileName,
                              bool& nothingToInstall, bool verifyPass);
    // Removes the program's own packages (earlier releases, and its own
    // version) from the list; every record is examined.
    void removeKavoComponents(HIntentList& components);
    // The storage-driver rule of the verify pass; always 1.
    int VerificationFailedCompCheck(bool& nothingToInstall);
    bool getFailedDependencyCompFlag();
    HIntentList getFailedDependencyCompList();

    // ---- System inventory (CZorbMirelAdapterInventory.cpp) -------------------
    // Fills the document from the last stage pass: 79 when a failed
    // dependency is a failed signature validation, else 0.
    int getInventoryResults(CZorbToolsSystemInventoryNS& inventory);
    // Engine needs-install records into records of the tool's format,
    // appended; counts set from 0, the reboot flag only ever set. True.
    bool modifyListToInventoryToviFormat(HIntentList engineComponents, HIntentList& inventory,
                                         int& softwareAndDriverCount, int& firmwareCount, bool& rebootRequired);
    // Merges the install details report: 1 when it is missing or unreadable
    // (document unchanged), else the engine result of its NodeReturnCode.
    int updateDeployResults(CZorbToolsSystemInventoryNS& inventory);
    void updateComponentDetailsListFromInstallDetails(HIntentList& installed, CZorbToolsSystemInventoryNS& inventory);
    int updateExistingComponentDetailsList(HIntentList& installed, CZorbToolsSystemInventoryNS& inventory);
    // NodeStatus "Success", reboot-required results turned into "Success".
    int updateActivationResults(CZorbToolsSystemInventoryNS& inventory, bool allRebootResults);
    // False when every inventory component lies in the engine directory or
    // is excluded; true when one is missing or there is no inventory.
    bool compareComponents(CZorbToolsSystemInventoryNS& inventory, QStringList& exclusions);

    // ---- Housekeeping (CZorbMirelAdapterHousekeeping.cpp) --------------------
    // Always true; "/tmp/ZORBMIREL/" whatever the flag.
    bool getZorbmirelDirPath(bool flag, QString& folder);
    // Deletes the engine's database cache files below the folder, never
    // through a link: the result of the last deletion, false when none.
    bool removeDbCacheFiles(QString folder);
    // True when one of the required engine files is missing.
    bool compareZorbMirelFiles();
    bool getBPXMLFile(QString folder, QString& path);
    // 0 with the bundle's version from the description in the source path,
    // 1 when there is none or it cannot be read.
    int readFennicVersion(QString& version);
    // 0 when the folder holds a bundle description, else 1.
    int isFennicValid(QString folder);

    // ---- Report locations (CZorbMirelAdapter.cpp) ------------------------------
    static QString getDefaultDirectoryFilePath(bool debranded);
    static QString getPathToInstallDetailsXML(bool debranded);
    // 0 when the file is gone afterwards, 1 when it could not be deleted.
    static int removeInstallDetailsXML(bool debranded);
    // 0 when every execution details report is gone, else 1.
    static int removeExecutionDetailsXMLs();

private:
    // The text of the "In CZorbMirelAdapter::<operation>():" line every main
    // operation begins with; the operation logs it, so the line names it.
    static QString traceText(const char* operation);
    // The engine program and the folder it runs in.
    QString engineProgram() const;
    QString x64Folder() const;
    // The engine version read as a number (0 when empty or unreadable).
    double engineVersionNumber() const;
    // The TPM rule applies to a deploy pass when the flag or the requestor
    // asks for it.
    bool deployWantsTpmRule();
    // Builds the pass's arguments and input file; false (logged) when the
    // input file could not be made, and the engine must not start.
    bool prepareRun(const QString& pass, const QString& inputFile, bool tpmRule, QStringList& arguments,
                    QString& key);
    // The verify pass's clearing of earlier combined reports.
    void removeCombinedReports();
    // The install details components merged into the document: the road
    // after a stage or the direct one.
    bool isDirectRoad();

    QString sourcePath;                      // bundle component folder; SOURCEPATH and the stage run's root
    QString engineDirectory;                 // staging directory: engine in x64/, input files, combined reports
    QString engineVersion;                   // "<major>.<minor>" once the version check read it; "" before
    QStringList pendingComponentNames;       // file names a verify pass still finds (storage drivers aside); only grows
    CToviInterface& namespaceInterface;      // not owned
    CToviAdapter& restAdapter;               // not owned
    HIntentList needsInstallComponents;      // needs-install records of the last report that had them, own packages removed
    HIntentList failedDependencyComponents;  // failed-dependency records (tool's format); every read appends
    HIntentList verificationFailedComponents; // those of them whose reason is the signature failure; appended likewise
    bool hasFailedDependencies = false;      // of the last report that had a system section
    bool hasOmittedComponents = false;       // likewise
    bool offlineEnvironment;                 // QUELLAN: one hour for deploy, fallback report folder
    bool debranded;                          // the staged engine is the unbranded build (8.0 and later)
    QStringList requiredEngineFiles;         // engine files that must be present, in the order checked
};
