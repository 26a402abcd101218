#pragma once
// The scheduled stage-and-deploy that the infrastructure manager asks for
// with an install schedule (command id 21, no keyword). Each execute takes
// one step: it reads the controller's clock, compares it in whole minutes
// with "Schedule"/"DateTime" of the settings, and moves the schedule state
// that the namespace interface holds in memory:
//
//   1 Idle, 3 CouldNotHonor, 8 Completed, other ── nothing to do
//
//   2 Pending ── time unparsable ───────────────────────────────► 1, then 3
//     │ ─ passed ────────────────────────────────────────────────► 3
//     │ ─ stage now: stage 33 ── "Activated" ────────────────────► 8
//     │                      ── time arrived ─ deploy-now ───────► 8 (7)
//     │                                        ─ refused (49/14) ───► 6
//     │                      ── otherwise ───────────────────────► 6
//     │            stage 49/14 ──────────────────────────────────► 2
//     │            failed: "StageImmediately" ───────────────────► 3
//     │                    retry at deploy time ─────────────────► 5
//     └ stage along with deploy ─ arrived ─ deploy-now ──────────► 8 (7)
//                                          ─ refused (49/14) ───► 4
//                               ─ otherwise ─────────────────────► 4
//
//   4, 5 WaitingFor(Retry)StageAndDeploy, 6 WaitingForDeploy
//     time unparsable ───────────────────────────────────────────► 1, then 3
//     arrived ─ request not Pending/Scheduled/Staged ────────────► 3
//             ─ (6 only) baseline changed by someone else ───────► 3
//             ─ deploy-now ── refused (49/14) ───────────────────► 4 or 6
//                          ── any other result ──────────────────► 8 (7)
//     not arrived ─ an on-demand stage or deploy ran ────────────► 3
//                 ─ passed ──────────────────────────────────────► 3
//                 ─ otherwise ───────────────────────────────────► unchanged
//
//   7 ScheduleDeployInProgress ─ self-update "Completed", request
//     "Staged" ─ deploy ─────────────────────────────────────────► 8
//
// "8 (7)": 7 instead of 8 when the deploy handed a self-update over.
// A pending schedule (2, 4 to 7) in a mode other than autodeploy or
// autodeployreboot is given up once its time has passed, and only noted
// (additional message ID 64) before.
//
// Request states, modes, options and status texts compare ignoring case;
// the manager's InstallState/State words of the on-demand check do not.
#include "CCommandExecutor.h"
#include "ScheduleState.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CScheduleCommandExecutor : public CCommandExecutor
{
public:
    // Stores the arguments and shares both sub-executors; no I/O. The
    // interface belongs to the application object and outlives the executor.
    CScheduleCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                             QSharedPointer<CCommandExecutor> stageExecutor,
                             QSharedPointer<CCommandExecutor> deployExecutor, bool offline);

    // One step (CScheduleCommandExecutorSteps.cpp): 0 when the step only
    // logs or notes the mode, else the handler's or the deploy's result.
    int execute() override;
    // A deploy at the schedule time: "RequestStatus" "Pending", "Scheduled"
    // or "Staged"; any other is logged and refused.
    bool isCommandAllowed() override;

    // The sub-executors, each run once; their results unchanged.
    int stage();
    int deploy();

    // Whole minutes from the stored controller clock to the schedule time,
    // each division truncated toward zero (clamped to the int range). False,
    // minutesLeft untouched, when either text is no ISO 8601 date-time.
    bool canWeGetMinutesLeft(int& minutesLeft);
    // 0 down to -15 minutes left.
    bool isScheduleTimeArrived();
    // -16 minutes or fewer.
    bool isScheduleTimePassed();
    // "Mode" of the tool is "autodeploy" or "autodeployreboot".
    bool ifCurrentModeSupportsSchedule();
    // The tool's baseline differs from the manager's, ignoring case; both
    // logged masked.
    bool isBaselineChangedByOnDemandCommand();
    // The manager's InstallState says that a stage or deploy ran outside the
    // schedule.
    bool isOnDemandStageDeployExecuted();

    // The schedule state, then the request's status and message IDs; the
    // latter write's result.
    int setStatusAndMessageIDAndAdditionalMessageIds(const QString& status, ScheduleState state, RetCode messageId,
                                                     QList<RetCode> additionalIds,
                                                     QList<QStringList> additionalArgs);

    // The state handlers (CScheduleCommandExecutorSteps.cpp).
    int checkAndExecSchedulePending();       // state 2
    int checkAndExecStageDeployPending();    // states 4 and 5
    int checkAndExecDeployPending();         // state 6

protected:
    // The controller's clock into the stored text ("" when it cannot be
    // read): at the start of every step and once after an immediate stage.
    void readControllerClock();

private:
    // "ScheduleFailed" with `code` as the message ID and the one additional
    // ID, state 3.
    int failSchedule(RetCode code, QList<QStringList> args = {});
    // Schedule time unparsable: state 1, then "ScheduleFailed" 65 naming it.
    int rejectInvalidTime();
    // The schedule cannot be honoured after a refusal: state 3 and the
    // additional message ID 63 alone.
    int dropSchedule();
    // State 7, the deploy, then 8, or 7 again for a self-update. With a
    // waiting state, a deploy refused to start (49 or 14) puts it back.
    int deployNow(int waitingState, const char* refusedText);
    // Steps 2 to 4 of a waiting state before its time.
    int checkBeforeScheduleTime();

    CToviInterface& m_namespaces;                  // the process's
    QSharedPointer<CCommandExecutor> m_stage;      // stages the bundle of "UriBaseline"
    QSharedPointer<CCommandExecutor> m_deploy;     // the engine road's deploy command
    QString m_controllerClock;                     // the clock's DateTime text of the step in hand
    [[maybe_unused]] bool m_offline;               // the factory's offline-environment flag; no step reads it
};
