#pragma once
// "SET" (and the set sub-executor of the import commands): applies parameter
// records { "parameter_index", "parameter_value" } to private copies of the
// tool's namespace "ZORBKAVO" and of "Settings", writes each copy back whole
// when it changed, then carries out what a change implies:
//
//   records ──► admission (isCommandAllowed(id, value)) ──► value check
//           ──► setter on a working copy (messages into two buffers)
//   buffers printed ──► Settings PUT ──► (new baseline) "RequestStatus" Pending
//                   ──► ZORBKAVO PUT ──► old staging folder removed
//                   ──► register / deregister the service (mode change;
//                       the Mode put back when that fails)
//                   ──► (new baseline, Settings written) requestor "OS
//                       Administrator", "DirectDeploy" false
//                   ──► result 0: the settings backup "backup_cfg.dat"
//
// A mode change that moves the service is judged by its register or
// deregister step first: a step that could not run leaves the Mode as it
// is, and a step that fails after the write puts the Mode back.
//
// Result: 0; 14 (refused) or 15 (value refused) when nothing was written; 1
// when a value passed its checks but could not be applied; else the code of
// the failing write or sub-executor. Nothing else is rolled back. The checks
// read the cached documents, so a parameter never sees an earlier one of the
// same run.
#include "CCommandExecutor.h"
#include "SetKey.h"

#include <QSharedPointer>

class CSetCommandExecutor : public CCommandExecutor
{
public:
    CSetCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, HIntentList parameterList,
                        QSharedPointer<CCommandExecutor> registerService,
                        QSharedPointer<CCommandExecutor> deregisterService,
                        QSharedPointer<CCommandExecutor> settingsBackup, QString programFilePath, bool import);

    int execute() override;
    void setParameterList(HIntentList parameters) override;

    // ---- The checks of one parameter (CSetCommandRules.cpp) ----------------
    // The admission of one parameter in the current state (the key table's
    // scope, then the setter table's admission); prints the refusal.
    bool isCommandAllowed(int id, const QString& value);
    // The mode-change rule (SET_MODE); prints the refusal as a warning.
    bool isModeChangeAllowed(const QString& newMode);
    // Only the baseline URI is checked: "None", or http(s)://….iso; a value
    // holding the masking text only when it is the stored URI masked.
    bool isArgumentsValueValid(int id, const QString& value);
    // The base's, which raises: this executor admits parameter by parameter.
    using CCommandExecutor::isCommandAllowed;

    // ---- Setters (CSetCommandSetters.cpp, CSetStagingDirectory.cpp) --------
    // Each changes a working document and answers true when it stored the
    // value; a failure text goes into the buffer.
    bool setPollingInterval(int minutes, CHIntent& tool, QString& buffer);
    bool setMode(const QString& newMode, CHIntent& tool, QString& buffer, bool& registerService,
                 bool& deregisterService);
    bool setStagingDirectory(const QString& previous, const QString& directory, CHIntent& tool, QString& buffer,
                             bool& moved);
    bool setInstallationOptions(const QString& value, CHIntent& settings, QString& buffer);
    bool setIgnoreWarnings(const QString& value, CHIntent& settings, QString& buffer);
    bool setOptionalComponents(const QString& value, CHIntent& settings, QString& buffer);
    bool setRebootOptions(const QString& action, const QString& message, int delay, CHIntent& settings,
                          QString& buffer);
    bool setUriBaseline(const QString& value, CHIntent& settings, QString& buffer, bool& pending, bool internal);
    bool setSaveLogs(const QString& value, CHIntent& settings, QString& buffer);
    bool setStageRetryCount(int count, CHIntent& settings, QString& buffer);
    bool setTpmByPassFlag(const QString& value, CHIntent& settings, QString& buffer);
    bool setOperationRequestor(const QString& value, CHIntent& tool);
    bool setIsSelfUpdate(const QString& value, CHIntent& tool);
    bool setSelfUpdateStatus(const QString& value, CHIntent& tool);
    bool setKavoCompName(const QString& value, CHIntent& tool);
    bool setZORBMIRELPID(const QString& value, CHIntent& tool);
    bool setRequestStatus(const QString& value, CHIntent& settings);
    bool setBaselineVersion(const QString& value, CHIntent& settings);
    bool setInstallStageOccuredMode(const QString& value, CHIntent& settings);
    bool setAutoVerify(const QString& value, CHIntent& tool);
    bool setRebootAllowed(const QString& value, CHIntent& settings, QString& buffer);
    bool setEnableVantorQueuedUpdates(const QString& value, CHIntent& settings, QString& buffer);
    bool setDirectDeploy(const QString& value, CHIntent& settings);

private:
    // What one run of execute carries from the parameters to the writes.
    struct Run;
    // What a setter did with a value.
    enum class Applied { Stored, Unchanged, Failed };
    // The setter of one SET key, on the page the key table names. The setter
    // table (CSetCommandExecutor.cpp) holds one row per key, in the key
    // table's order, checked while compiling; a key without a page has none.
    using Setter = Applied (*)(CSetCommandExecutor& executor, const QString& value, Run& run);
    // A key's admission in the current request state; prints the refusal.
    using Admission = bool (CSetCommandExecutor::*)(const QString& value);
    struct SetterEntry
    {
        SetKey id;
        Setter set;                // null: nothing to store
        Admission admit = nullptr; // null: admitted in every state
    };
    // The admissions of the keys that depend on the request state
    // (CSetCommandRules.cpp), and what they read.
    bool admitStagingDirectory(const QString& value);
    bool admitForce(const QString& value);
    bool admitOptionalComponents(const QString& value);
    bool admitBaselineUri(const QString& value);
    bool admitStageRetryCount(const QString& value);
    bool admitInstallStageOccurredMode(const QString& value);
    bool admitEnableVantorQueuedUpdates(const QString& value);
    QString requestState();
    QString operationRequestor();
    bool refused(const QString& message);
    // The setter row of a key id; null for an id outside the table.
    static const SetterEntry* setterOf(int id);
    static Applied appliedIf(bool stored) { return stored ? Applied::Stored : Applied::Failed; }
    // Applies one admitted record to the working documents.
    void apply(int id, const QString& value, Run& run);
    // The setters that do more than store the value.
    Applied applyMode(const QString& value, Run& run);
    Applied applyStagingDirectory(const QString& value, Run& run);
    Applied applyEnableVantorQueuedUpdates(const QString& value, Run& run);
    // Steps after the parameters: the writes and what they imply.
    void writeBack(Run& run);
    // The service registered or deregistered after a written mode change;
    // when that fails, the Mode is written back as it was.
    void followMode(Run& run);
    // The previous staging folder removed after a move, when it is one the
    // staging rule accepts and no link.
    void removePreviousStagingDirectory(const QString& previous);
    // One of the three flag setters: "true" or "false" (any case) stores the
    // member and appends its text, anything else its failure text.
    bool setFlag(const QString& member, const QString& value, CHIntent& settings, QString& buffer,
                 const QString& text);
    // The list words found in the value set their members of a child object
    // of the working settings document true ("ALL" every one when allowed),
    // "None" sets them all false; the object is stored back.
    using WordMembers = QList<QPair<QString, QString>>;   // word, member
    bool setListMembers(const QString& object, const QString& value, const WordMembers& words, bool allWord,
                        CHIntent& settings);

    HIntentList m_parameterList;                        // applied in list order
    QSharedPointer<CCommandExecutor> m_registerService;    // after "ondemand" -> automatic
    QSharedPointer<CCommandExecutor> m_deregisterService;  // after automatic -> "ondemand"
    QSharedPointer<CCommandExecutor> m_settingsBackup;     // after every run whose result is 0
    [[maybe_unused]] QString m_programFilePath;         // kept, not read
    bool m_import;                                      // serves an import command
    bool m_selfUpdate = false;                          // an "ISSELFUPDATE" "true" was met; never cleared
};
