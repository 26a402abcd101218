// The "User Action Needed" text: a decision table on the request state
// (letter case kept), the mode and requestor (letter case ignored), the
// schedule's status and whether the engine runs; failure states take the
// resolution of their last usable message ID.
#include "CZorbToolsReport.h"

#include "CGlobal.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "RegistryMessage.h"
#include "RetCode.h"

namespace {

// Names the list that is read twice here: once to see whether the engine is running, once to find
// the message behind a failure.
const QString kMessageIds = QStringLiteral("AdditionalMessageIDs");

const char* const kOfflineModeOnline = "Mode is recognised as Offline, but the Environment is Online. \"stage\", "
                                       "\"deploy\" and \"deployreboot\" commands are not allowed.";
const char* const kIdleManaged = "If the mode is one of the auto modes, wait for the service to start the operation "
                                 "/ If the mode is onDemand, execute any command to update the status";
const char* const kIdleUnmanaged = "To perform the firmware updates import the server to Halyard or use Vantor "
                                   "Tessary. If imported into Halyard create a server profile with a firmware "
                                   "baseline and apply the profile to the server.";
const char* const kServiceNotRunning = "Currently KAVO Service is not running, KAVO service must be running at the "
                                       "scheduled time for deployment to happen.";
const char* const kScheduleModeHalyard = "Current mode is not supported for schedule, please make sure that mode is "
                                         "changed to AutoDeployReboot before schedule time.";
const char* const kScheduleModeOther = "Current mode is not supported for schedule, please make sure that mode is "
                                       "changed to AutoDeploy/AutoDeployReboot before schedule time.";
const char* const kEngineRunning = "An instance of MIREL is found to be running. Stage/Deploy operation cannot be "
                                   "performed when MIREL is running.";
const char* const kExecuteStageOrDeploy = "Execute \"stage\" or \"deploy\" or \"deployreboot\" command to stage or "
                                          "deploy the components";
const char* const kStaging = "Staging is in progress and will take several minutes to complete";
const char* const kExecuteDeploy = "Execute \"deploy\" or \"deployreboot\" command to deploy the components";
const char* const kInstalling = "Deploy is in progress, user needs to wait for the operation to complete";
const char* const kExecuteActivate = "Execute \"activate\" or \"deployreboot\" command to reboot the system to "
                                     "activate the components";
const char* const kExecuteVerify = "Execute verify command after the system gets rebooted";
const char* const kAutoVerify = "Verification is automatic, user needs to wait until the state moves to Activated";
const char* const kActivated = "None. Activation is complete and node is updated with the current baseline";
const char* const kNone = "None";

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// What the table decides on, read once.
struct Situation
{
    bool offline;
    QString status;      // compared exactly
    QString mode;        // the others without regard to case
    QString requestor;
    QString operationMode;
    QString verify;
    bool waiting;        // the schedule's status holds "Waiting"
    bool engineRunning;  // the message IDs hold the engine's running instance

    bool modeIs(const char* a) const { return same(mode, a); }
    bool autoDeploy() const { return modeIs("autodeploy") || modeIs("autodeployreboot"); }
    bool statusIn(std::initializer_list<const char*> states) const
    {
        for (const char* s : states)
            if (status == QLatin1String(s))
                return true;
        return false;
    }
    // Lets the engine notice replace the given text. The rows of decide() that call this pass
    // kNone, so a running engine displaces "None" but not a row's own instruction.
    QString engineOr(const char* text) const { return QString::fromLatin1(engineRunning ? kEngineRunning : text); }
};

// The decided text, or null for the failure states.
QString decide(const Situation& s)
{
    // Rows are tried from top to bottom and the first match wins. This one stands first because it
    // overrides the status: online, with OperationMode "Offline" and status "Staged", the answer
    // is the mode conflict and not the deploy instruction.
    if (!s.offline && same(s.operationMode, "Offline"))
        return kOfflineModeOnline;
    // Either of the two named requestors leads to the waiting advice; any other value, an empty
    // one included, leads to the import advice.
    if (s.status == QLatin1String("Idle"))
        return same(s.requestor, "ZorbHalyard") || same(s.requestor, "Vantor Tessary") ? kIdleManaged : kIdleUnmanaged;
    // The waiting rows must come before the plain Pending/Scheduled row below, which tests the
    // same states without the schedule. Status "Scheduled" with mode AutoStage asks for a mode
    // change while the schedule waits, but gives "None" or the engine notice otherwise.
    if (s.statusIn({"Pending", "Scheduled"}) && s.waiting) {
        // The service check always finds the service running, so the first
        // of these rows never fires; it stays for a check that can tell.
        if (!CGlobal::isZorbKavoServiceRunning())
            return kServiceNotRunning;
        // OnDemand lands here too, so during a waiting schedule it gets a mode text and not a
        // command to execute. The requestor only picks the wording.
        if (!s.autoDeploy())
            return same(s.requestor, "ZorbHalyard") ? kScheduleModeHalyard : kScheduleModeOther;
        return s.engineOr(kNone);
    }
    // Reached only when no schedule is waiting. OnDemand gets its command text even while the
    // engine runs; the engine notice is for the other modes.
    if (s.statusIn({"Pending", "Scheduled"}))
        return s.modeIs("ondemand") ? QString::fromLatin1(kExecuteStageOrDeploy) : s.engineOr(kNone);
    if (s.status == QLatin1String("Staging"))
        return kStaging;
    // OnDemand and AutoStage leave the deployment to the user, so both get the command; other
    // modes get "None" or the engine notice.
    if (s.status == QLatin1String("Staged"))
        return s.modeIs("ondemand") || s.modeIs("autostage") ? QString::fromLatin1(kExecuteDeploy) : s.engineOr(kNone);
    if (s.status == QLatin1String("Installing"))
        return kInstalling;
    // AutoDeployReboot is absent from this list, so with it the answer is "None", as it is for a
    // mode the table does not know.
    if (s.status == QLatin1String("InstalledPendingReboot"))
        return s.modeIs("ondemand") || s.modeIs("autostage") || s.modeIs("autodeploy") ? kExecuteActivate : kNone;
    // Verify counts only under OnDemand: "autoVerify" in any letter case means waiting, while
    // another value or an empty one asks for the verify command.
    if (s.status == QLatin1String("Activating")) {
        if (!s.modeIs("ondemand"))
            return kNone;
        return same(s.verify, "autoVerify") ? kAutoVerify : kExecuteVerify;
    }
    if (s.status == QLatin1String("Activated"))
        return kActivated;
    // Null is the signal to look up a resolution, so no other row may return a null string.
    if (s.statusIn({"StageFailed", "InstallFailed", "ActivateFailed", "ScheduleFailed"}))
        return QString();   // null: the failure road
    // Empty but not null, so the caller takes it as decided and returns RC_OK with nothing to
    // show. A status outside the table ends here, and so does "staged" in lower case, because the
    // status match is exact.
    return QStringLiteral("");
}

} // namespace

// Gathers the inputs, asks decide() and turns to failureResolution() when no text comes back. A
// decided text gives RC_OK even when it is empty; only the failure states can end in RC_FAILURE.
int CZorbToolsReport::getUserActionNeededFromModeAndState(bool offline, QString& text)
{
    QString engineRunningId;
    CGlobal::getRedfishMessageID(RC_MIREL_RUNNING_INSTANCE_FOUND, engineRunningId);
    bool ok = false;
    // The braces fill the members in declaration order, so a member added to Situation needs its
    // value at the same position here. The schedule's status is taken from the report content, so
    // that entry must be written before this call.
    Situation s{offline,
                m_requestStatus,
                m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Mode")),
                m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor")),
                QString(),
                QString(),
                m_reportContent->gs(QStringLiteral("Scheduled Status"), ok).contains(QLatin1String("Waiting"),
                                                                                      Qt::CaseInsensitive),
                false};
    s.engineRunning = CToviInterface::getAddMsgIDStrList(m_namespaces.getHIntentList(ZORBTOOLS_SETTINGS_NS, kMessageIds))
                          .contains(engineRunningId, Qt::CaseInsensitive);
    s.operationMode = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("OperationMode"));
    // Read only in the one state where decide() looks at it; otherwise it stays empty.
    if (s.status == QLatin1String("Activating"))
        s.verify = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Verify"));
    const QString decided = decide(s);
    // The test must be isNull(): isEmpty() would also send the unlisted states to the failure
    // lookup.
    if (!decided.isNull()) {
        text = decided;
        return RC_OK;
    }
    return failureResolution(text);
}

// Prefers the list of additional messages and falls back to the single MessageID only when no
// record qualifies. The text is written on success only, so after RC_FAILURE the caller's string
// keeps its old content.
int CZorbToolsReport::failureResolution(QString& text)
{
    // The last record of the list that tells something wins.
    bool found = false;
    RegistryMessageId usable{QString(), false};
    QStringList arguments;
    for (const HSharedPtr& record : m_namespaces.getHIntentList(ZORBTOOLS_SETTINGS_NS, kMessageIds)) {
        bool ok = false;
        const QString messageId = record->gs(QStringLiteral("MessageID"), ok);
        // A record without a message ID tells nothing.
        if (messageId.isEmpty())
            continue;
        const RegistryMessageId id = splitMessageId(messageId);
        // Success and failed-dependency records are passed over so that they cannot displace a
        // more telling one: for the IDs A, B, success the walk ends with B.
        if (id.bareId == convertRetCodeToMessageID(RC_SUCCESS)
            || id.bareId == convertRetCodeToMessageID(RC_FAILED_DEPENDENCY_COMPONENT))
            continue;
        found = true;
        usable = id;
        // Replaced together with the ID, so that the arguments of an earlier record cannot fill
        // the text of a later one.
        arguments = record->gsl(QStringLiteral("MessageArgs"), ok);
    }
    if (found) {
        const QString resolution = getResolutionForMessageID(usable.bareId, true, !usable.ownRegistry);
        // A chosen ID without a resolution fails at once; the single MessageID is not tried after
        // it.
        if (resolution.isEmpty())
            return RC_FAILURE;
        text = fillMessageArguments(resolution, arguments);
        return RC_OK;
    }
    // No arguments are read for this ID, so its resolution is used as it stands.
    const QString resolution = getResolutionForMessageID(
        m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("MessageID")), false, false);
    if (resolution.isEmpty())
        return RC_FAILURE;
    text = resolution;
    return RC_OK;
}
