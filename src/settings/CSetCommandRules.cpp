// The three checks a SET parameter passes before it is applied: its
// admission in the current request state, the mode-change rule, and the
// executor's own value check. They read the cached documents only.
#include "CSetCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "SetKeyTable.h"

namespace {

// Whole strings are compared with letter case ignored: "staging" matches "Staging", but "Stage"
// does not.
bool is(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isOneOf(const QString& text, const QStringList& words)
{
    return words.contains(text, Qt::CaseInsensitive);
}

// States in which AutoDeploy may be left for another mode. "Idle" is not listed because
// isModeChangeAllowed accepts it before it looks here; "Staging" and "Installing" are not listed,
// so a change is refused while they last.
const QStringList kLeaveAutoDeploy = {"Pending", "StageFailed", "InstallFailed", "InstalledPendingReboot",
                                      "Activated", "ActivateFailed", "Scheduled", "ScheduleFailed"};
// The same list without "InstalledPendingReboot": in that state a host in AutoDeployReboot keeps
// its mode, while one in AutoDeploy may still change.
const QStringList kLeaveAutoDeployReboot = {"Pending", "StageFailed", "InstallFailed", "Activated",
                                            "ActivateFailed", "Scheduled", "ScheduleFailed"};

} // namespace

bool CSetCommandExecutor::isCommandAllowed(int id, const QString& value)
{
    // The keys honoured only during a self-update wait for its "ISSELFUPDATE".
    if (const SetKeyEntry* key = SetKeyTable::find(id); key && key->scope == SetKeyScope::SelfUpdate)
        return m_selfUpdate;
    // An id without a setter entry is refused, while an entry without an admit check passes in
    // each state. The check is a pointer to a member function and runs on this executor.
    const SetterEntry* setter = setterOf(id);
    return setter && (!setter->admit || (this->*setter->admit)(value));
}

// The state is read anew at each call, so a check that also prints it keeps one copy in a local;
// the message then names the state that was judged.
QString CSetCommandExecutor::requestState()
{
    return toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
}

QString CSetCommandExecutor::operationRequestor()
{
    return toviInterface().getString(ZORBTOOLS_NS, "OperationRequestor");
}

// The result is always false, so a check can print its reason and refuse in one return statement.
bool CSetCommandExecutor::refused(const QString& message)
{
    printUserMessage(message, true, true, Error, 0);
    return false;
}

bool CSetCommandExecutor::admitStagingDirectory(const QString&)
{
    const QString state = requestState();
    // "Pending" also ends in "ing" but does not block the move, so it is tested first. "Staging"
    // and "Installing" are refused by their ending; "Staged" or an empty state passes.
    if (is(state, "Pending") || !state.endsWith("ing", Qt::CaseInsensitive))
        return true;
    return refused(QString("Failed to set StagingDirectory: Current deploy status is %1. Staging directory cannot "
                           "be changed in this state.")
                       .arg(state));
}

bool CSetCommandExecutor::admitForce(const QString&)
{
    const QString state = requestState();
    // The right side runs only in the Staging state; its false then becomes the result, so nothing
    // is printed when the value is admitted.
    return !is(state, "Staging")
           || refused(QString("Failed to set ForceOptions: ForceOptions cannot be set in the %1 state").arg(state));
}

bool CSetCommandExecutor::admitOptionalComponents(const QString&)
{
    const QString state = requestState();
    return !is(state, "Staging")
           || refused(QString("Failed to set OptionalComponents: OptionalComponents cannot be set in the %1 state")
                          .arg(state));
}

bool CSetCommandExecutor::admitBaselineUri(const QString& value)
{
    const QString state = requestState();
    const QString requestor = operationRequestor();
    // "None" gets past a filled task queue, but it must still pass the state and requestor tests
    // below.
    if (toviInterface().isVantorTaskQueueNonEmpty() && !is(value, "None"))
        return refused("Set baselineuri can be set only when Vantor task queue is empty");
    if (is(state, "Staging"))
        return refused(QString("Failed to set Baseline URI: Baseline URI cannot be set in the %1 state").arg(state));
    // Outside a self-update the requestor must be one of these two names; another name, or an
    // empty one, falls through to the refusal.
    if (m_selfUpdate || is(requestor, "OS Administrator") || is(requestor, "Vantor Tessary"))
        return true;
    return refused("Failed to set Baseline URI: Server is under Halyard control, Baseline URI cannot be changed. "
                   "Contact your Halyard administrator to change baseline");
}

// A refusal here prints nothing, so the caller sees only the false.
bool CSetCommandExecutor::admitStageRetryCount(const QString&)
{
    return !is(requestState(), "Staging");
}

// A refusal goes to the log alone and not through refused(), so the user is shown no message from
// here.
bool CSetCommandExecutor::admitInstallStageOccurredMode(const QString&)
{
    const QString state = requestState();
    if (!is(state, "Staging") && !is(state, "Installing"))
        return true;
    KAVO_LOG(CLogger::INFO, "Failed to set StageDeployOccuredViaMode \n");
    return false;
}

bool CSetCommandExecutor::admitEnableVantorQueuedUpdates(const QString&)
{
    const QString state = requestState();
    const QString requestor = operationRequestor();
    // Both conditions must hold. An "OS Administrator" request in the Staging state therefore
    // drops to the last refusal, which names the state and not the requestor.
    if (is(requestor, "OS Administrator") && !isOneOf(state, {"Pending", "Staging", "Installing"}))
        return true;
    if (is(requestor, "ZorbHalyard") || is(requestor, "ZORBE Halyard"))
        return refused(QString("Setting enable Vantor queued update flag is not allowed when system is under %1 "
                               "control. Contact your Halyard administrator to change the flag")
                           .arg(requestor));
    return refused(QString("Setting enable Vantor queued update flag is not allowed in state %1").arg(state));
}

bool CSetCommandExecutor::isModeChangeAllowed(const QString& newMode)
{
    CToviInterface& tovi = toviInterface();
    const QString current = tovi.getString(ZORBTOOLS_NS, "Mode");
    const bool selfUpdate = tovi.getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    const QString state = tovi.getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");

    bool allowed = false;
    // These three cases need no look at the lists. Setting the current mode again is allowed here,
    // and setMode then answers that it is already set.
    if (current.compare(newMode, Qt::CaseInsensitive) == 0 || is(current, "ondemand") || is(state, "idle"))
        allowed = true;
    else if (is(current, "autostage"))
        allowed = !is(newMode, "ondemand") || !is(state, "Staging");
    else if (is(current, "autodeploy"))
        allowed = isOneOf(newMode, {"ondemand", "AutoStage", "AutoDeployReboot"}) && isOneOf(state, kLeaveAutoDeploy);
    else if (is(current, "autodeployreboot"))
        allowed = isOneOf(newMode, {"ondemand", "AutoStage", "AutoDeploy"}) && isOneOf(state, kLeaveAutoDeployReboot);
    // A self-update that is Installing may change the mode whatever the rules above decided.
    if (allowed || (selfUpdate && is(state, "Installing")))
        return true;
    printUserMessage(QString("Mode cannot be set from %1 to %2 in the %3 state").arg(current, newMode, state), true,
                     true, Warning, 0);
    return false;
}

bool CSetCommandExecutor::isArgumentsValueValid(int id, const QString& value)
{
    if (id != SET_BASELINEURI || is(value, "None"))
        return true;
    // This comes before the scheme and suffix test, so a masked value is judged only by an exact
    // match, letter case counting, with the masked form of the stored URI.
    if (value.contains(REPLACINGSTRING)) {
        // A masked URI from a settings file stands only for the stored one.
        QString stored = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "UriBaseline");
        CGlobal::maskUsernameAndPassword(stored);
        return value == stored;
    }
    return (value.startsWith("http://", Qt::CaseInsensitive) || value.startsWith("https://", Qt::CaseInsensitive))
           && value.endsWith(".iso", Qt::CaseInsensitive);
}
