/*
 * Applies a list of numbered parameters to two working documents, then writes the changed ones to
 * the controller. execute takes each usable record through admission, value check and apply, which
 * finds the key's row with setterOf and lets its setter change a copy. A Run carries the copies,
 * change flags, messages and result on to writeBack. There the order matters: Settings go first,
 * and the tool page follows only if they did not fail. A refused record does not stop the ones
 * after it.
 */
#include "CSetCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "GlobalConstants.h"
#include "SetKeyTable.h"

// The state of one run of execute.
struct CSetCommandExecutor::Run
{
    CZorbToolsNS tool;              // working copy of "ZORBKAVO"
    CZorbToolsSettingsNS settings;  // working copy of "Settings"
    bool toolChanged = false;       // a parameter was stored in `tool`
    bool settingsChanged = false;   // a parameter was stored in `settings`
    QString first;                  // messages of the settings parameters
    QString second;                 // messages of polling, mode, staging, retry count
    bool registerService = false;   // "ondemand" -> automatic
    bool deregisterService = false; // automatic -> "ondemand"
    QString previousMode;           // "Mode" before such a change ...
    bool previousAuto = false;      // ... and the process's auto flag
    bool stagingMoved = false;      // the staging folder moved ...
    QString previousStaging;        // ... away from this one
    bool pending = false;           // a new baseline restarts the request
    bool applyFailed = false;       // a value passed its checks but was not stored
    int result = RC_OK;
};

CSetCommandExecutor::CSetCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                         HIntentList parameterList, QSharedPointer<CCommandExecutor> registerService,
                                         QSharedPointer<CCommandExecutor> deregisterService,
                                         QSharedPointer<CCommandExecutor> settingsBackup, QString programFilePath,
                                         bool import)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_parameterList(std::move(parameterList)),
      m_registerService(std::move(registerService)),
      m_deregisterService(std::move(deregisterService)),
      m_settingsBackup(std::move(settingsBackup)),
      m_programFilePath(std::move(programFilePath)),
      m_import(import)
{
}

void CSetCommandExecutor::setParameterList(HIntentList parameters)
{
    // m_selfUpdate is not reset with the list, so a "true" met in an earlier list still holds for
    // the new one.
    m_parameterList.clear();
    m_parameterList = std::move(parameters);
}

int CSetCommandExecutor::execute()
{
    Run run;
    // Both pages are fetched once and changed in place, so several records for one page end up in
    // a single PUT.
    run.tool = toviInterface().getZorbToolsNS();
    run.settings = toviInterface().getZorbToolsSettingsNS();
    for (const QSharedPointer<CHIntent>& record : m_parameterList) {
        if (!record)
            continue;
        bool ok = false;
        const int id = record->gi("parameter_index", ok);
        if (!ok)
            continue;
        const QString value = record->gs("parameter_value", ok);
        // Noted before this record's own admission, so the flag is already set while the record is
        // checked and stays set even if it is refused. Records earlier in the list have been
        // handled by then.
        if (id == SET_ISSELFUPDATE && value.compare("true", Qt::CaseInsensitive) == 0)
            m_selfUpdate = true;
        if (!ok)
            continue;
        if (!isCommandAllowed(id, value)) {
            // A refusal skips only this record, and a later one replaces its code: a 14 followed
            // by a 15 leaves 15.
            run.result = RC_COMMAND_NOT_ALLOWED;
            continue;
        }
        if (!isArgumentsValueValid(id, value)) {
            printUserMessage(QString("Argument value provided is invalid %1").arg(id), true, true, Error, 0);
            run.result = RC_INVALID_ARGUMENT_VALUE;
            continue;
        }
        apply(id, value, run);
    }
    // The texts come out grouped by buffer, not in record order, and before the writes. A text
    // about a stored value therefore does not show that the value reached the controller.
    printUserMessage(run.first, false, true, Information, 0);
    printUserMessage(run.second, false, true, Information, 0);
    writeBack(run);
    // Also reached when nothing changed, as with an empty list. The backup's own result is not
    // looked at, so the run still returns 0 if it fails.
    if (run.result == RC_OK)
        m_settingsBackup->execute();
    return run.result;
}

// One row per SET key, in the key table's order: its setter and, for a key
// the request state may refuse, its admission. A key added there without
// its row here does not build.
const CSetCommandExecutor::SetterEntry* CSetCommandExecutor::setterOf(int id)
{
    using E = CSetCommandExecutor;
    // The lambdas capture nothing, so they convert to plain Setter pointers and the table can be
    // checked at compile time.
    static constexpr SetterEntry kRows[] = {
        {SET_POLLINGINTERVALINMINUTES,
         [](E& e, const QString& v, Run& r) {
             // toInt gives 0 for text that is no number, so "abc" reaches the setter as 0.
             return appliedIf(e.setPollingInterval(v.toInt(nullptr, 10), r.tool, r.second));
         }},
        {SET_MODE, [](E& e, const QString& v, Run& r) { return e.applyMode(v, r); }, &E::isModeChangeAllowed},
        {SET_STAGINGDIRECTORY, [](E& e, const QString& v, Run& r) { return e.applyStagingDirectory(v, r); },
         &E::admitStagingDirectory},
        {SET_FORCE,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setInstallationOptions(v, r.settings, r.first)); },
         &E::admitForce},
        {SET_IGNOREWARNINGS,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setIgnoreWarnings(v, r.settings, r.first)); }},
        {SET_OPTIONALCOMPONENTS,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setOptionalComponents(v, r.settings, r.first)); },
         &E::admitOptionalComponents},
        {SET_ACTION,
         [](E& e, const QString& v, Run& r) {
             // The three reboot keys share one setter. Each row fills in its own argument and
             // passes a null string or -1 for the others.
             return appliedIf(e.setRebootOptions(v, QString(), -1, r.settings, r.first));
         }},
        {SET_REBOOTMESSAGE,
         [](E& e, const QString& v, Run& r) {
             return appliedIf(e.setRebootOptions(QString(), v, -1, r.settings, r.first));
         }},
        {SET_REBOOTDELAY,
         [](E& e, const QString& v, Run& r) {
             // Text that is no number arrives as 0, which differs from the -1 the other two rows
             // pass.
             return appliedIf(e.setRebootOptions(QString(), QString(), v.toInt(nullptr, 10), r.settings, r.first));
         }},
        {SET_BASELINEURI,
         [](E& e, const QString& v, Run& r) {
             // The setter reports through r.pending that the request starts afresh; writeBack acts
             // on it only after the Settings PUT succeeded.
             return appliedIf(e.setUriBaseline(v, r.settings, r.first, r.pending, false));
         },
         &E::admitBaselineUri},
        {SET_SAVELOGS, [](E& e, const QString& v, Run& r) { return appliedIf(e.setSaveLogs(v, r.settings, r.first)); }},
        {SET_STAGERETRYCOUNT,
         [](E& e, const QString& v, Run& r) {
             return appliedIf(e.setStageRetryCount(v.toInt(nullptr, 10), r.settings, r.second));
         },
         &E::admitStageRetryCount},
        {SET_TPMBYPASSFLAG,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setTpmByPassFlag(v, r.settings, r.first)); }},
        {SET_OPERATIONREQUESTOR,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setOperationRequestor(v, r.tool)); }},
        {SET_ISSELFUPDATE, [](E& e, const QString& v, Run& r) { return appliedIf(e.setIsSelfUpdate(v, r.tool)); }},
        {SET_SELFUPDATESTATUS,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setSelfUpdateStatus(v, r.tool)); }},
        {SET_KAVOCOMPNAME, [](E& e, const QString& v, Run& r) { return appliedIf(e.setKavoCompName(v, r.tool)); }},
        {SET_ZORBMIRELPID, [](E& e, const QString& v, Run& r) { return appliedIf(e.setZORBMIRELPID(v, r.tool)); }},
        {SET_REQUESTSTATUS,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setRequestStatus(v, r.settings)); }},
        {SET_BASELINEVERSION,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setBaselineVersion(v, r.settings)); }},
        {SET_INSTALLSTAGEOCCURREDMODE,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setInstallStageOccuredMode(v, r.settings)); },
         &E::admitInstallStageOccurredMode},
        {SET_VERIFY, [](E& e, const QString& v, Run& r) { return appliedIf(e.setAutoVerify(v, r.tool)); }},
        {SET_REBOOTALLOWED,
         [](E& e, const QString& v, Run& r) { return appliedIf(e.setRebootAllowed(v, r.settings, r.first)); }},
        {SET_ENABLEVANTORQUEUEDUPDATES,
         [](E& e, const QString& v, Run& r) { return e.applyEnableVantorQueuedUpdates(v, r); },
         &E::admitEnableVantorQueuedUpdates},
        {SET_VANTORUSERNAME, nullptr},
        {SET_VANTORPASSWORD, nullptr},
        {SET_DIRECTDEPLOY, [](E& e, const QString& v, Run& r) { return appliedIf(e.setDirectDeploy(v, r.settings)); }},
    };
    static_assert(holdsEveryKeyInOrder(kRows), "one setter row per SET key, in the key table's order");
    // Ids count from 1 and rows from 0, so id 1 is row 0 and id kSetKeyCount the last row. This
    // lookup relies on the order asserted above.
    return id >= 1 && id <= kSetKeyCount ? &kRows[id - 1] : nullptr;
}

void CSetCommandExecutor::apply(int id, const QString& value, Run& run)
{
    if (id == SET_BASELINEURI && value.contains(REPLACINGSTRING))
        return;   // the stored URI, masked (isArgumentsValueValid): applied without a change
    const SetKeyEntry* key = SetKeyTable::find(id);
    const SetterEntry* setter = setterOf(id);
    // A row without a setter is no failure: the record is passed over and the result stays as it
    // was.
    if (key && setter && !setter->set)
        return;   // the controller login, taken by the command-line run
    // An id missing from either table counts as a failure, so key is not null once the page is
    // looked at below.
    const Applied applied = key && setter ? setter->set(*this, value, run) : Applied::Failed;
    if (applied == Applied::Unchanged)
        return;
    if (applied == Applied::Failed) {
        run.applyFailed = true;
        run.result = RC_FAILURE;
    } else if (key->page == SetKeyPage::Tool) {
        // The key table's page decides which copy is written. A setter that changes the other copy
        // would have its value left out of the PUT unless another record marks that page.
        run.toolChanged = true;
    } else {
        run.settingsChanged = true;
    }
}

CSetCommandExecutor::Applied CSetCommandExecutor::applyMode(const QString& value, Run& run)
{
    // An unchanged mode is no failure; it only changes nothing.
    if (toviInterface().getString(ZORBTOOLS_NS, "Mode").compare(value, Qt::CaseInsensitive) == 0) {
        // Called for its message only; its answer is dropped, so the tool page is not marked as
        // changed.
        setMode(value, run.tool, run.second, run.registerService, run.deregisterService);
        return Applied::Unchanged;
    }
    // Both values must be taken before setMode runs, because followMode needs the state from
    // before the change to go back to.
    run.previousMode = toviInterface().getString(ZORBTOOLS_NS, "Mode");
    run.previousAuto = CGlobal::isAuto;
    return appliedIf(setMode(value, run.tool, run.second, run.registerService, run.deregisterService));
}

CSetCommandExecutor::Applied CSetCommandExecutor::applyStagingDirectory(const QString& value, Run& run)
{
    bool ok = false;
    // Read from the working copy, not the controller, so a second staging record in one run starts
    // from the folder the first one stored.
    const QString previous = run.tool.gs("StagingDirectory", ok);
    if (!ok)
        return Applied::Unchanged;
    const bool stored = setStagingDirectory(previous, value, run.tool, run.second, run.stagingMoved);
    // Only the first move is remembered. With /a stored and records for /b and then /c,
    // previousStaging stays /a, the folder the controller still names.
    if (run.stagingMoved && run.previousStaging.isEmpty())
        run.previousStaging = previous;
    return appliedIf(stored);
}

CSetCommandExecutor::Applied CSetCommandExecutor::applyEnableVantorQueuedUpdates(const QString& value, Run& run)
{
    if (!setEnableVantorQueuedUpdates(value, run.settings, run.first))
        return Applied::Failed;
    // An import skips this step, so turning queued updates on from a file leaves the baseline in
    // the working copy alone.
    if (!m_import && value.compare("true", Qt::CaseInsensitive) == 0) {
        // The queued updates replace the baseline: a baseline set earlier
        // in the same command restarts nothing.
        setUriBaseline("None", run.settings, run.first, run.pending, true);
    }
    return Applied::Stored;
}

void CSetCommandExecutor::followMode(Run& run)
{
    // The service's code replaces the 0 of the PUT before it and is kept on failure, so the caller
    // sees the error even when the Mode was put back.
    run.result = run.registerService ? m_registerService->execute() : m_deregisterService->execute();
    if (run.result == RC_OK)
        return;
    // The service did not follow: the Mode goes back to the state it has.
    CGlobal::isAuto = run.previousAuto;
    if (toviInterface().setString(ZORBTOOLS_NS, "Mode", run.previousMode) == RC_OK)
        KAVO_LOG(CLogger::INFO, QString("Mode set back to %1").arg(run.previousMode));
    else
        KAVO_LOG(CLogger::ERROR, QString("Failed to set Mode back to %1").arg(run.previousMode));
}

void CSetCommandExecutor::writeBack(Run& run)
{
    CToviInterface& tovi = toviInterface();
    // Stays true when there is nothing to write, so a run that changed only tool parameters still
    // reaches the second PUT.
    bool settingsWritten = true;
    if (run.settingsChanged) {
        // The write's code replaces whatever the records left: after one refused record (14) and
        // one stored, a successful PUT makes the result 0.
        run.result = tovi.setZorbToolsSettingsNS(run.settings);
        settingsWritten = run.result == RC_OK;
        if (!settingsWritten) {
            printUserMessage("Failed to write into KAVO settings namespace", true, true, Error, 0);
        } else if (run.pending) {
            // A failure here is only logged; the result stays that of the PUT.
            if (writeRequestStatus(tovi, "Pending") == RC_OK)
                KAVO_LOG(CLogger::INFO, "Install state set to pending");
            else
                KAVO_LOG(CLogger::ERROR, "Failed to set deploy state to pending");
        }
    }
    if (settingsWritten && run.toolChanged) {
        run.result = tovi.setZorbToolsNS(run.tool);
        if (run.result != RC_OK) {
            printUserMessage("Failed to write into KAVO namespace", true, true, Error, 0);
        } else {
            // Removed only once the new path is written; after a failed PUT the controller still
            // names the old folder.
            if (run.stagingMoved)
                removePreviousStagingDirectory(run.previousStaging);
            if (run.registerService || run.deregisterService)
                followMode(run);
        }
    }
    // The request changes owner only together with its new baseline.
    if (run.pending && run.settingsChanged && settingsWritten) {
        // Must follow the tool PUT, which writes the whole page and would put the old requestor
        // back. It also overrides a requestor set by a record of the same run.
        if (tovi.setString(ZORBTOOLS_NS, "OperationRequestor", "OS Administrator") == RC_OK) {
            KAVO_LOG(CLogger::INFO, "Set operation requestor to OS Administrator");
            tovi.setBool(ZORBTOOLS_SETTINGS_NS, "DirectDeploy", false);
        } else {
            KAVO_LOG(CLogger::ERROR, "Unable to set operation requestor to OS Administrator");
        }
    }
    // A successful write has put the result back to 0 by now. The flag restores the failure: one
    // value not stored and another written gives 1, not 0.
    if (run.applyFailed && run.result == RC_OK)
        run.result = RC_FAILURE;
}
