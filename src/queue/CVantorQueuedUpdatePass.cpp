// One pass over the controller's update task queue: the admission check, the
// staging directory, each queue member by state, ownership, command and
// schedule window, the write-backs, and the reboot decision at the end.
#include "CVantorQueuedUpdateExecutor.h"

#include "ApplicationWait.h"
#include "CClearStagingDirectoryCommandExecutor.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CVantorUpdateTask.h"
#include "GlobalConstants.h"
#include "LoggableText.h"
#include "RebootTimes.h"
#include "RecordMask.h"
#include "ToviLinks.h"

namespace {

// Goes into the result log of each body set in this file. Items taken under one spelling must be
// found by it in a later run, so a changed spelling would leave them unrecognised by
// recoverComponentState.
const QString kMark = QStringLiteral("!KAVO!");
// The longest wait a Wait item may ask for: a day, the service's longest
// polling interval (1440 minutes). A longer one is not waited for.
constexpr long long kLongestWaitSeconds = 86400;
// Matched as a substring without regard to case, so neither a drive letter in front nor a
// subfolder behind it matters.
const QString kWindowsProfileFolder = QStringLiteral("Windows\\System32\\config\\systemprofile\\AppData\\Local\\kavo");

// Drops the found flag, so callers that need to tell an absent member from an empty one must ask
// the record itself.
QString member(const QSharedPointer<CHIntent>& record, const char* name)
{
    bool ok = false;
    return record->gs(QLatin1String(name), ok);
}

// A member of the controller's item as a message may show it.
QString shown(const QSharedPointer<CHIntent>& record, const char* name)
{
    return LoggableText::of(member(record, name));
}

QString state(CVantorUpdateTask::eTaskState value)
{
    return CVantorUpdateTask::getStringFromTaskState(value);
}

const char* flag(bool value)
{
    return value ? "TRUE" : "FALSE";
}

// The whole text must match apart from case; surrounding blanks are not trimmed.
bool isAdministrator(const QString& requestor)
{
    return requestor.compare(QLatin1String("OS Administrator"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The order matters: admission, fresh pass state, staging, then the queue. Each early return
// before finishPass leaves the outcome's message ID unwritten and makes no reboot decision.
int CVantorQueuedUpdateExecutor::execute()
{
    if (!isCommandAllowed()) {
        // A refusal has two codes. Without a running engine it is the plain "not allowed"; with
        // one, the more specific code is returned only if its additional message ID could be
        // recorded, else 1.
        if (!CGlobal::checkForRunningZorbMirelInstance())
            return RC_COMMAND_NOT_ALLOWED;
        return setAdditionalMessageID({RC_MIREL_RUNNING_INSTANCE_FOUND}) == RC_OK ? RC_MIREL_RUNNING_INSTANCE_FOUND
                                                                                  : RC_FAILURE;
    }
    // Must come before prepareStaging, which sets stagingReady in this same record.
    pass = Pass();
    if (const int prepared = prepareStaging(); prepared != RC_OK)
        return prepared;
    const HIntentList members = toviInterface().getHIntentList(VANTOR_TASK_QUEUE, MEMBERS_TAG);
    // An empty queue is success, but the staging directory has already been prepared by then.
    // finishPass is skipped, so no message ID is written and the "Always" reboot option is not
    // looked at.
    if (members.isEmpty())
        return RC_OK;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Number of entries in the task queue is %1").arg(members.size()));
    finalRetCode = RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS;
    for (const QSharedPointer<CHIntent>& entry : members) {
        // The list entry serves only for its link; handleMember reads the item behind it, so a
        // state that changed while earlier members were handled is seen.
        if (handleMember(member(entry, "@odata.id")) == Flow::Stop)
            break;
    }
    // A service stop ends the pass where it stands: no further item, and no
    // reboot decision on its behalf.
    if (ApplicationWait::stopFlag.load()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The service stops: the pass over the Vantor task queue ends here"));
        return RC_FAILURE;
    }
    finishPass();
    // A failed write-back outranks a failed item: if an installation ends "Exception" and that
    // outcome cannot be PATCHed, the pass returns 1, not 93.
    if (pass.writeBackFailed)
        return RC_FAILURE;
    // Read after finishPass, which clears cumulativeFailure when the pass ended at a firmware-only
    // item. A wait that ran out comes through pass.result as 1, unless an item also failed, which
    // makes it 93.
    return cumulativeFailure ? int(RC_VANTOR_QUEUED_ITEM_EXCEPTION) : pass.result;
}

// Resolves stagingDirectory in every mode, but clears and checks the folder only in the two queued
// modes. In another mode it returns 0 with stagingReady still false, so a 0 alone does not mean
// the folder was checked.
int CVantorQueuedUpdateExecutor::prepareStaging()
{
    const int mode = toviInterface().getUpdateMode();
    stagingDirectory = CClearStagingDirectoryCommandExecutor::debrandedStagingDirectory(
        toviInterface().getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory")));
    if (mode != RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS && mode != RC_VANTOR_QUEUED_UPDATE_PENDING)
        return RC_OK;
    // A legacy Windows path names no folder of this host; the pass works in
    // the default staging folder of the temporary folder instead (the
    // temporary folder itself holds the logs and the database, which no
    // download may reach), and there is nothing of the setting's to clear.
    const bool legacy = stagingDirectory.contains(kWindowsProfileFolder, Qt::CaseInsensitive);
    if (legacy) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Current Staging directory is %1, installation might fail for some components.")
                     .arg(stagingDirectory));
        QString temporary;
        CGlobal::getTempDir(temporary);
        stagingDirectory = QDir(temporary).absoluteFilePath(STAGING_DIRECTORY_NAME);
        KAVO_LOG(CLogger::INFO, QStringLiteral("Changing the Staging directory to %2.")
                                    .replace(QLatin1String("%2"), stagingDirectory));
    }
    // Only an existing folder is cleared; a missing one is left for prepareStagingDirectory below
    // to make. The fallback folder of a legacy path is not cleared here.
    if (!legacy && QDir(stagingDirectory).exists()) {
        const int cleared = clearStagingExecutor->execute();
        if (cleared != RC_OK) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Clearing Staging directory failed"));
            // Handed through unchanged, so the caller of execute sees the clear-staging executor's
            // own code, and no queue item has been touched yet.
            return cleared;
        }
    }
    // Components are run from here by root: the folder must pass the
    // staging-directory rule (made when missing) before anything is
    // downloaded into it.
    QString refusal;
    if (!CGlobal::prepareStagingDirectory(stagingDirectory, refusal)) {
        printUserMessage(refusal, true, true, Error, 0);
        return RC_FAILURE;
    }
    pass.stagingReady = true;
    return RC_OK;
}

// Turns one queue link into a decision: read the item, find out who applies it, then branch on its
// state. Stop ends the loop in execute, but finishPass still runs after it unless the service is
// stopping.
CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::handleMember(const QString& uri)
{
    QSharedPointer<CHIntent> item;
    // A failed read does not return here. The code is kept because the default case below treats
    // "not found" differently from other failures.
    const int code = updateTask->getUpdateTaskQueueItem(uri, item);
    if (code != RC_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Querying %1 Failed with %2").arg(ToviLinks::loggable(uri)).arg(code));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Querying %1").arg(ToviLinks::loggable(uri)));
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Content : %1").arg(RecordMask::loggable(*item)));
    const bool agent = updatableByAgent(item);
    bool known = false;
    const int itemState = item->gi(QStringLiteral("state"), known);
    // A record without a readable state counts as Unknown and takes the default case, whatever
    // number gi returned.
    switch (known ? itemState : CVantorUpdateTask::Unknown) {
    case CVantorUpdateTask::Pending:
        return handlePending(item, uri, agent);
    case CVantorUpdateTask::InProgress:
        if (!agent)
            return waitFor(item, uri);
        // No outcome of handleInProgress stops the pass; cumulative only logs the flags and lets
        // the next member run.
        handleInProgress(item, uri);
        return cumulative();
    case CVantorUpdateTask::Complete:
        judgeCompleted(item);
        return Flow::Next;
    case CVantorUpdateTask::Expired:
    case CVantorUpdateTask::Exception:
        cumulativeFailure = true;
        // Clearing the reboot flag keeps finishPass from resetting the host for an earlier item
        // once the queue has failed.
        cumulativeReboot = false;
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Component state is %1 : further processing of the Vantor queue is skipped")
                     .arg(state(CVantorUpdateTask::eTaskState(itemState))));
        return Flow::Stop;
    default:
        cumulativeFailure = true;
        cumulativeReboot = false;
        // An item not found may still appear, so it is polled; without a link there is nothing to
        // poll. The failure flag is already up before this wait begins.
        if (code == RC_HTTP_404 && !uri.isEmpty())
            return waitFor(item, uri);
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Component state %1 is unknown : further processing of the Vantor queue is skipped")
                     .arg(state(CVantorUpdateTask::Unknown)));
        return Flow::Stop;
    }
}

CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::handlePending(QSharedPointer<CHIntent> item,
                                                                            const QString& uri, bool agent)
{
    // The window is judged before ownership, so an item outside its window is neither taken nor
    // waited for.
    switch (withinSchedule(item)) {
    case RC_SCHEDULE_WINDOW_OPEN:
        return agent ? takePendingItem(item, uri) : handleAppliedElsewhere(item, uri);
    case RC_SCHEDULE_WINDOW_EXPIRED:
        if (agent)
            return expireItem(item, uri);
        // An expired item that the agent may not apply is left unwritten, and the pass goes on to
        // the next member, unlike the agent's own expired item.
        return cumulative();
    default:
        // Drops a reboot that an earlier item asked for. After this stop, finishPass can reset the
        // host only through the administrator's "Always" option, provided no failure is recorded.
        cumulativeReboot = false;
        if (agent)
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Component state is %1 : updatable by agent but component schedule is not reached, "
                                    "skip polling")
                         .arg(state(CVantorUpdateTask::Pending)));
        return Flow::Stop;
    }
}

// Runs its writes once per pass, at the first item taken. It is called before the command starts
// because a self-update restarts the program, and the deploy finish then needs "RebootAllowed"
// already stored.
void CVantorQueuedUpdateExecutor::recordFirstPending()
{
    if (pass.firstPendingDone)
        return;
    CToviInterface& tovi = toviInterface();
    tovi.setString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("InstallOrStageOccurredViaMode"),
                   convertRetCodeToMessageID(isAutoMode() ? RC_DEPLOYED_IN_AUTO_VANTOR_QUEUED_MODE
                                                          : RC_DEPLOYED_IN_ON_DEMAND_VANTOR_QUEUED_MODE));
    // A deploy records whether it may reset the host, for the deploy finish
    // after a self-update, which runs without that knowledge.
    if (returnCodeText.isEmpty())
        tovi.setBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RebootAllowed"), rebootWhenRequired);
    // Only an administrator's request gets the in-progress message ID at this point; for other
    // requestors the ID first changes in this file when finishPass writes the outcome.
    if (isAdministrator(tovi.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor")))) {
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS;
        setMessageId(finalRetCode);
    }
    pass.firstPendingDone = true;
}

// Brackets the command between two PATCHes. The first claims the item, the second reports its
// outcome, and the command runs only if the claim was accepted. An interruption in between leaves
// a marked InProgress item, which handleInProgress deals with in a later pass.
CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::takePendingItem(QSharedPointer<CHIntent> item,
                                                                              const QString& uri)
{
    recordFirstPending();
    const QString inProgress = state(CVantorUpdateTask::InProgress);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component state set to %2").replace(QLatin1String("%2"), inProgress));
    // Starts from an empty body, so that fields of the previous item are not sent with this claim.
    setBody(inProgress, kMark, QString(), true);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Querying %1").arg(ToviLinks::loggable(uri)));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Content : %1").arg(writeBackBody->toJsonFromHIntent()));
    if (!writeBack(uri))
        return Flow::Stop;
    const QString commandText = member(item, "command");
    KAVO_LOG(CLogger::INFO, QStringLiteral("Executing command %1").arg(LoggableText::of(commandText)));
    switch (getCommandEnumFromString(commandText)) {
    case ApplyUpdate:
        // An installation that ended "Complete" leaves 0, whatever its exit
        // status said about a reset (that is the reboot decision's).
        pass.result = applyUpdateQueueItem(item) == RC_VANTOR_QUEUED_ITEM_EXCEPTION ? RC_VANTOR_QUEUED_ITEM_EXCEPTION
                                                                                    : RC_OK;
        break;
    case ResetServer:
        // An item that ends "Exception" stops the pass at once, so the failure seen here comes
        // from a member that let the pass go on. For example, a Complete item judged failed is
        // followed by a Pending reset: the reset is canceled and the pass stops with 93.
        if (cumulativeFailure) {
            printUserMessage(QStringLiteral("Skipping Reset server request as there are component failures"), true,
                             true, Error, 7);
            setBody(QStringLiteral("Canceled"), kMark, UpdateCancelled, false);
            pass.result = RC_VANTOR_QUEUED_ITEM_EXCEPTION;
        } else {
            resetServer();
        }
        break;
    case Wait:
        switch (runWait(item)) {
        case WaitOutcome::Waited:
            // The body is not restarted: it holds this item's own claim, whose state and message
            // ID are now replaced.
            setBody(state(CVantorUpdateTask::Complete), kMark, UpdateSuccessOnly, false);
            pass.result = RC_OK;
            break;
        case WaitOutcome::Refused:
            setBody(state(CVantorUpdateTask::Exception), kMark, UpdateBadParameter, false);
            pass.result = RC_VANTOR_QUEUED_ITEM_EXCEPTION;
            break;
        case WaitOutcome::Stopped:
            // Not waited for, so not done: the item stays as taken.
            return Flow::Stop;
        }
        break;
    default:
        setBody(state(CVantorUpdateTask::Exception), kMark, UpdateNotApplicable, false);
        printUserMessage(
            QStringLiteral("Command is %1 : command execution is not implemented").arg(LoggableText::of(commandText)),
            true, true, Error, 7);
        pass.result = RC_VANTOR_QUEUED_ITEM_EXCEPTION;
        break;
    }
    if (!writeBack(uri)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Task URI : %1").arg(ToviLinks::loggable(uri)));
        KAVO_LOG(CLogger::INFO, QStringLiteral("Pay Load : %1").arg(writeBackBody->toJsonFromHIntent()));
        return Flow::Stop;
    }
    // Judged after the write-back, so the controller has the failed outcome before the pass ends.
    if (pass.result == RC_VANTOR_QUEUED_ITEM_EXCEPTION) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Component state is Exception, further processing of the Vantor queue "
                                                "is skipped"));
        cumulativeFailure = true;
        return Flow::Stop;
    }
    return cumulative();
}

CVantorQueuedUpdateExecutor::WaitOutcome CVantorQueuedUpdateExecutor::runWait(QSharedPointer<CHIntent> item)
{
    bool ok = false;
    long long seconds = item->gll(QStringLiteral("waittimeseconds"), ok);
    // A missing, unreadable or negative time becomes 0: the item counts as waited for at once and
    // ends "Complete".
    if (!ok || seconds < 0)
        seconds = 0;
    // The limit itself is allowed: 86400 is waited for, 86401 is refused. Checking before the
    // conversion to milliseconds also bounds the product below at 86,400,000, so a huge value
    // cannot overflow it.
    if (seconds > kLongestWaitSeconds) {
        printUserMessage(QStringLiteral("The Wait item asks for %1 seconds, longer than the %2 seconds a wait may "
                                        "take: it is not waited for")
                             .arg(seconds)
                             .arg(kLongestWaitSeconds),
                         true, true, Error, 7);
        return WaitOutcome::Refused;
    }
    printUserMessage(QStringLiteral("Processing wait request, waiting for %1 number of seconds").arg(seconds), true,
                     true, Information, 7);
    // True means the full time went by; false means the service's stop cut it short, which must
    // not be reported as done.
    if (ApplicationWait::sleepUnlessStopped(seconds * 1000))
        return WaitOutcome::Waited;
    printUserMessage(QStringLiteral("The service stops: the wait of %1 seconds ends before its time").arg(seconds),
                     true, true, Information, 7);
    return WaitOutcome::Stopped;
}

CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::expireItem(QSharedPointer<CHIntent> item,
                                                                         const QString& uri)
{
    cumulativeReboot = false;
    const QString expired = state(CVantorUpdateTask::Expired);
    setBody(expired, kMark, QString(), true);
    printUserMessage(QStringLiteral("Component schedule expired for component %1, skip polling")
                         .arg(shown(item, "Filename")),
                     true, true, Error, 7);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Component state to be set to %1").arg(expired));
    // The result is not needed here, as the pass stops either way. cumulativeFailure is left
    // alone: an item that expires now is not counted as failed in this pass, while one already
    // read as Expired is.
    writeBack(uri);
    return Flow::Stop;
}

CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::handleAppliedElsewhere(QSharedPointer<CHIntent> item,
                                                                                     const QString& uri)
{
    if (getCommandEnumFromString(member(item, "command")) == ResetServer) {
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
        // The boot time before the reset is the baseline: a later pass compares the host's boot
        // time with it to tell whether the reset has happened.
        QDateTime hostBoot;
        CGlobal::getLastBootTime(hostBoot);
        toviInterface().setString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"), RebootTimes::text(hostBoot));
        cumulativeReboot = false;
        printUserMessage(QStringLiteral("There is a Reboot action to be performed but not owned by KAVO"), true, true,
                         Information, 0);
        printUserMessage(QStringLiteral("KAVO is not performing the reboot, user needs to wait till the system is "
                                        "rebooted"),
                         true, true, Information, 0);
        return Flow::Stop;
    }
    if (updatableByUefiOnly(item)) {
        printUserMessage(QStringLiteral("Updating the component %1 requires reboot").arg(shown(item, "Filename")),
                         true, true, Information, 0);
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
        cumulativeReboot = true;
        // Makes finishPass take its first branch, which asks for the reset even if an earlier item
        // of the pass failed.
        pass.firmwareOnly = true;
        return Flow::Stop;
    }
    return waitFor(item, uri);
}

CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::waitFor(QSharedPointer<CHIntent> item,
                                                                      const QString& uri)
{
    printUserMessage(QStringLiteral("Wait for the component %1 to be updated").arg(shown(item, "Filename")), true,
                     true, Information, 0);
    pass.result = waitForTaskQueueCompletion(uri);
    // Only a wait that ran out or was stopped ends the pass. An item that turns "Exception" while
    // polled returns 0 here, its failure being carried by cumulativeFailure, so the next member is
    // still handled.
    return pass.result == RC_FAILURE ? Flow::Stop : cumulative();
}

void CVantorQueuedUpdateExecutor::handleInProgress(QSharedPointer<CHIntent> item, const QString& uri)
{
    const QString commandText = member(item, "command");
    KAVO_LOG(CLogger::INFO, QStringLiteral("Command is %1").arg(LoggableText::of(commandText)));
    const QString inProgress = state(CVantorUpdateTask::InProgress);
    // Each outcome's body starts empty: a wait or a reset not yet seen sends
    // nothing, never what an earlier item left in the body.
    writeBackBody->clearHIntent();
    switch (getCommandEnumFromString(commandText)) {
    case ApplyUpdate:
        // Self-update is tested first, because such an item is expected to be InProgress after the
        // restart; treating it as an interrupted install would report a finished update as failed.
        if (isSelfUpdateSet(item)) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Component state is %1 : updatable by agent, self update mode").arg(inProgress));
            pass.result = completeSelfUpdate(item);
        } else {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Component state is %1 : updatable by agent, needs recovery").arg(inProgress));
            pass.result = recoverComponentState(item);
        }
        break;
    case Wait:
        printUserMessage(QStringLiteral("Wait for the Wait task to be completed"), true, true, Information, 0);
        pass.result = waitForTaskQueueCompletion(uri);
        break;
    case ResetServer: {
        QDateTime hostBoot;
        CGlobal::getLastBootTime(hostBoot);
        const QString recorded = toviInterface().getString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"));
        // An empty or "none" record gives no baseline, so nothing is concluded. With 10:00
        // recorded, a host that booted at 10:07 completes the item; one still on its old boot
        // leaves the body empty and the item InProgress.
        if (!recorded.isEmpty() && recorded.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0
            && RebootTimes::bootedSince(recorded, hostBoot))
            setBody(state(CVantorUpdateTask::Complete), kMark, UpdateSuccessOnly, true);
        break;
    }
    default:
        setBody(state(CVantorUpdateTask::Exception), kMark, UpdateNotApplicable, true);
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Command is %1 : command execution is not implemented")
                     .arg(LoggableText::of(commandText)),
                 7);
        pass.result = RC_VANTOR_QUEUED_ITEM_EXCEPTION;
        break;
    }
    writeBack(uri);
}

// Folds one finished item into the two flags. Failure is sticky and wins over reboot: once set,
// later items are not examined and the reboot flag stays down.
void CVantorQueuedUpdateExecutor::judgeCompleted(QSharedPointer<CHIntent> item)
{
    if (cumulativeFailure) {
        cumulativeReboot = false;
        return;
    }
    cumulativeFailure = isComponentUpdateFailed(item);
    if (cumulativeFailure) {
        cumulativeReboot = false;
    } else if (!cumulativeReboot) {
        // Asked only while no reboot is pending, so a need found earlier is not withdrawn by a
        // later item. If the host has rebooted since the recorded boot time, this item's need is
        // already met.
        cumulativeReboot = isComponentUpdateRequiresReboot(item);
        if (cumulativeReboot && requiredRebootDetected())
            cumulativeReboot = false;
    }
}

CVantorQueuedUpdateExecutor::Flow CVantorQueuedUpdateExecutor::cumulative()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Cumulative Reboot  : %1").arg(QLatin1String(flag(cumulativeReboot))));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Cumulative Failure : %1").arg(QLatin1String(flag(cumulativeFailure))));
    return Flow::Next;
}

// Chooses among four endings in fixed order: firmware-only item, failure, reboot needed, nothing
// pending. Both syncs run first, so the requestor and reboot options below are read after them.
void CVantorQueuedUpdateExecutor::finishPass()
{
    CToviInterface& tovi = toviInterface();
    tovi.syncFromTovi(true, true, true, true);
    tovi.syncOStoZorbTools(true);
    if (pass.firmwareOnly) {
        if (rebootWhenRequired)
            printUserMessage(QStringLiteral("There is a Component exists in the Vantor Repository which will be "
                                            "deployed by UEFI after a reboot."),
                             true, true, Information, 0);
        // The firmware can apply its item only during a boot, so an earlier failure is set aside
        // here. Whether the host is really reset is still up to resetServer, which respects
        // rebootWhenRequired.
        cumulativeFailure = false;
        cumulativeReboot = true;
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
        resetServer();
    } else if (cumulativeFailure) {
        // A failed pass also ends as "completed" and never resets the host; the failure shows only
        // in the return value of execute.
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_COMPLETED;
        cumulativeReboot = false;
    } else if (cumulativeReboot) {
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
        resetServer();
    } else {
        const QString requestor = tovi.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor"));
        const HSharedPtr options = tovi.getHIntent(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RebootOptions"));
        bool ok = false;
        const QString action = options ? options->gs(QStringLiteral("Action"), ok) : QString();
        // With no reboot needed, the host is reset only if both conditions hold. "Always" must
        // match exactly, including case, while the requestor may be in any case; missing options
        // give an empty action and no reset.
        if (isAdministrator(requestor) && action == QLatin1String("Always")) {
            finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
            cumulativeReboot = true;
            resetServer();
        } else {
            finalRetCode = RC_VANTOR_QUEUED_UPDATE_COMPLETED;
        }
    }
    // Written last, after resetServer has returned, so it records the ending chosen above.
    setMessageId(finalRetCode);
}
