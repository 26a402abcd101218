// The schedule executor's step: the clock, the mode check of a pending
// schedule, and the handlers of the waiting states.
#include "CScheduleCommandExecutor.h"

#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "ScheduleClock.h"

using HalyardWords::same;

namespace {

// Separates "nothing was started" from a real failure. The handlers answer a refusal by keeping or
// restoring a waiting state so that a later step tries again, whereas other results settle the
// step.
bool refusedToStart(int result)
{
    return result == RC_MIREL_RUNNING_INSTANCE_FOUND || result == RC_COMMAND_NOT_ALLOWED;
}

const char* const kServiceOrMode = "Unable to honor the schedule request, it can happen if service is not running or "
                                   "the mode is not AutoDeploy/AutoDeployReboot at the schedule time.";
const char* const kNotPermitted = "Deploy not permitted at this moment.";
const char* const kStageDeployNotPermitted = "Stage/Deploy not permitted at this moment.";

} // namespace

int CScheduleCommandExecutor::failSchedule(RetCode code, QList<QStringList> args)
{
    // The code goes out twice, as the message ID and as the single additional ID.
    // failSchedule(RC_SCHEDULE_MISSED) thus reports 63 in both places, and `args` fills the
    // placeholders of the additional one.
    return setStatusAndMessageIDAndAdditionalMessageIds(QStringLiteral("ScheduleFailed"), ScheduleState::CouldNotHonor,
                                                        code, {code}, args);
}

int CScheduleCommandExecutor::rejectInvalidTime()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Schedule time is not valid, can not accept the request."));
    // This state is only passed through: failSchedule sets CouldNotHonor right after. Its write
    // result is dropped, so the caller gets RC_FAILURE even when the status was stored.
    m_namespaces.setScheduleState(int(ScheduleState::Idle));
    failSchedule(RC_INVALID_SCHEDULE_TIME, {QStringList{m_namespaces.getScheduleTime()}});
    return RC_FAILURE;
}

int CScheduleCommandExecutor::dropSchedule()
{
    // In contrast to failSchedule, "RequestStatus" is left alone here. The callers come this way
    // when the request has moved on by other means, and its own status must stay readable.
    m_namespaces.setScheduleState(int(ScheduleState::CouldNotHonor));
    setAdditionalMessageID({RC_SCHEDULE_MISSED});
    return RC_FAILURE;
}

int CScheduleCommandExecutor::deployNow(int waitingState, const char* refusedText)
{
    // Set before the deploy runs, so that the state reads as in progress for as long as the
    // sub-executor works.
    m_namespaces.setScheduleState(int(ScheduleState::ScheduleDeployInProgress));
    const int result = deploy();
    if (refusedToStart(result)) {
        KAVO_LOG(CLogger::INFO, QString::fromLatin1(refusedText));
        // Puts the waiting state back, otherwise the schedule would stay in state 7 and the next
        // step would not try the deploy again.
        m_namespaces.setScheduleState(waitingState);
        return result;
    }
    // Read after the deploy, and reached by failures too: a deploy that started and failed ends
    // the schedule as completed, with the error in the returned result. A self-update stays in
    // state 7 until execute sees it finished.
    if (m_namespaces.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"))) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("This is self update case, deploy is in progress."));
        m_namespaces.setScheduleState(int(ScheduleState::ScheduleDeployInProgress));
    } else {
        m_namespaces.setScheduleState(int(ScheduleState::Completed));
    }
    return result;
}

int CScheduleCommandExecutor::execute()
{
    // Must come before the mode check and the handlers, since their time windows use the stored
    // clock.
    readControllerClock();
    const int state = m_namespaces.getScheduleState();
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Schedule current State = %1.").arg(CToviInterface::getScheduleStateString(state)));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Schedule Option = %1.").arg(m_namespaces.getScheduleOption()));
    // This status and the self-update status are taken before any handler runs; they serve only
    // the state 7 test at the end, where no handler has changed them.
    const QString requestStatus = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    const QString selfUpdateStatus = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"));

    // Idle, missed and completed schedules leave the last request's message
    // IDs alone, whatever the mode.
    if (!m_namespaces.isScheduleRequest()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Nothing to do... Schedule request completed or discarded."));
        return RC_OK;
    }
    // Stands before the switch, so it covers every pending state, including a deploy in progress.
    // In such a mode nothing is staged or deployed.
    if (!ifCurrentModeSupportsSchedule()) {
        // Once the time is 16 minutes gone, a return to a supported mode could no longer help, so
        // the schedule is closed. The step itself still answers RC_OK.
        if (isScheduleTimePassed()) {
            failSchedule(RC_SCHEDULE_MISSED);
            KAVO_LOG(CLogger::ERROR, QString::fromLatin1(kServiceOrMode));
            return RC_OK;
        }
        // The schedule state stays as it is, so a switch back to a supported mode before the
        // window ends lets the next step carry on.
        setAdditionalMessageID({RC_UNSUPPORTED_MODE_FOR_SCHEDULE});
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral(
                     "Cannot process schedule request at this moment as the current mode is not supported for "
                     "schedule."));
        return RC_OK;
    }
    switch (state) {
    case int(ScheduleState::Pending):
        return checkAndExecSchedulePending();
    case int(ScheduleState::WaitingForStageAndDeploy):
    case int(ScheduleState::WaitingForRetryStageAndDeploy):
        return checkAndExecStageDeployPending();
    case int(ScheduleState::WaitingForDeploy):
        return checkAndExecDeployPending();
    default:
        break;
    }
    // ScheduleDeployInProgress: a self-update handed over by the deploy has
    // finished and left the bundle staged.
    if (same(selfUpdateStatus, "Completed") && same(requestStatus, "Staged")) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Self update completed."));
        // Called directly, not through deployNow: the self-update flag is not consulted again, and
        // the schedule ends here.
        const int result = deploy();
        m_namespaces.setScheduleState(int(ScheduleState::Completed));
        return result;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Scheduled deploy in progress."));
    return RC_OK;
}

int CScheduleCommandExecutor::checkAndExecSchedulePending()
{
    // Tested first because isScheduleTimePassed answers false for an unparsable time; without this
    // the request would go on to staging with no usable time.
    if (!ScheduleClock::instant(m_namespaces.getScheduleTime()).isValid())
        return rejectInvalidTime();
    const QString option = m_namespaces.getScheduleOption();
    if (isScheduleTimePassed()) {
        failSchedule(RC_SCHEDULE_MISSED);
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral(
                     "Unable to honor the schedule request, it can happen if schedule time selected is already "
                     "passed."));
        return RC_FAILURE;
    }
    // Two options stage now and differ only in how a stage failure ends. Any other text, an empty
    // one included, means staging together with the deploy at the schedule time.
    const bool stageOnly = same(option, "StageImmediately");
    if (!stageOnly && !same(option, "StageImmediatelyAndRetryAtDeployTime")) {
        // A deploy refused to start waits in state 4 for the next step, as
        // it does from there.
        m_namespaces.setScheduleState(int(ScheduleState::WaitingForStageAndDeploy));
        return isScheduleTimeArrived()
                   ? deployNow(int(ScheduleState::WaitingForStageAndDeploy), kStageDeployNotPermitted)
                   : RC_FAILURE;
    }
    // Runs within this step, so everything below happens after the staging, however long it took.
    const int staged = stage();
    if (staged == RC_SUCCESS) {
        // A stage can succeed and leave the request already "Activated"; there is then nothing to
        // deploy and the schedule is done.
        if (same(m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus")), "Activated")) {
            m_namespaces.setScheduleState(int(ScheduleState::Completed));
            return RC_SUCCESS;
        }
        // Staging may have used up the remaining time, so the clock is read again. The test below
        // has no lower limit, unlike isScheduleTimeArrived: with 5 minutes left and a stage of 30
        // minutes the result is -25, which that method would reject as passed, yet the deploy runs
        // because the delay came from the stage.
        readControllerClock();
        int minutes = 0;
        // A deploy refused to start waits for the schedule time as after
        // any other stage: the schedule is not completed with nothing
        // deployed.
        if (canWeGetMinutesLeft(minutes) && minutes <= 0)
            return deployNow(int(ScheduleState::WaitingForDeploy), kNotPermitted);
        // Also taken when the clock cannot be read after the stage: the bundle is staged and a
        // later step decides on the deploy.
        m_namespaces.setScheduleState(int(ScheduleState::WaitingForDeploy));
        return RC_SUCCESS;
    }
    // The state is still Pending, so the next step stages again, provided the time has not passed
    // by then.
    if (refusedToStart(staged)) {
        KAVO_LOG(CLogger::INFO, QString::fromLatin1(kNotPermitted));
        return staged;
    }
    if (!stageOnly) {
        // No failure is written to the request here; the deploy executor gets another chance when
        // the time arrives.
        m_namespaces.setScheduleState(int(ScheduleState::WaitingForRetryStageAndDeploy));
        return staged;
    }
    // A failure without a message ID keeps the status the stage command
    // wrote; the status writer would only clear its message IDs.
    if (convertRetCodeToMessageID(RetCode(staged)).isEmpty())
        m_namespaces.setScheduleState(int(ScheduleState::CouldNotHonor));
    else
        failSchedule(RetCode(staged));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Could not honor the schedule as schedule stage failed."));
    return staged;
}

int CScheduleCommandExecutor::checkBeforeScheduleTime()
{
    // Comes before the passed test: when both hold, the on-demand command's request status is kept
    // and only the additional message ID is added.
    if (isOnDemandStageDeployExecuted()) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to honor the schedule request as onDemand stage/deploy was executed."));
        return dropSchedule();
    }
    if (isScheduleTimePassed()) {
        KAVO_LOG(CLogger::ERROR, QString::fromLatin1(kServiceOrMode));
        failSchedule(RC_SCHEDULE_MISSED);
    }
    // Also the answer of a schedule that is simply still waiting; the caller must look at the
    // schedule state to tell that from one given up.
    return RC_FAILURE;
}

int CScheduleCommandExecutor::checkAndExecStageDeployPending()
{
    if (!ScheduleClock::instant(m_namespaces.getScheduleTime()).isValid())
        return rejectInvalidTime();
    // Before the window only outside interference and lateness are looked at. The request status
    // matters from the arrival on, so a temporary state in between does no harm.
    if (!isScheduleTimeArrived())
        return checkBeforeScheduleTime();
    if (!isCommandAllowed()) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to honor the schedule request as deploy not allowed in the state %1")
                     .arg(m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"))));
        return dropSchedule();
    }
    // The same waiting state is given for 4 and 5, so a refused retry (5) continues as 4; both
    // lead to this handler.
    return deployNow(int(ScheduleState::WaitingForStageAndDeploy), kStageDeployNotPermitted);
}

int CScheduleCommandExecutor::checkAndExecDeployPending()
{
    if (!ScheduleClock::instant(m_namespaces.getScheduleTime()).isValid())
        return rejectInvalidTime();
    if (!isScheduleTimeArrived())
        return checkBeforeScheduleTime();
    // Logs nothing itself, as isCommandAllowed has already logged the status it refused.
    if (!isCommandAllowed())
        return dropSchedule();
    // The manager's own request keeps its baseline by definition.
    const bool proceed = same(m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor")),
                              "ZorbHalyard")
                         || !isBaselineChangedByOnDemandCommand();
    // The bundle is already staged in this state, so a baseline changed since then may no longer
    // match it. The requestor test comes first and skips the comparison, with its log line, for
    // the manager's own request.
    if (!proceed) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to honor the schedule request, baseline URI has been changed."));
        m_namespaces.setScheduleState(int(ScheduleState::CouldNotHonor));
        failSchedule(RC_SCHEDULE_MISSED);
        return RC_FAILURE;
    }
    return deployNow(int(ScheduleState::WaitingForDeploy), kNotPermitted);
}
