#pragma once
// Where a scheduled stage-and-deploy request stands. The namespace interface
// holds it in memory for the process's life (it is never read back) and
// publishes its word in "Settings"/"Schedule"/"ScheduleStatus":
//
//   value  name                            word          scheduled request
//   1      Idle                            Idle          no
//   2      Pending                         Waiting       yes
//   3      CouldNotHonor                   Missed        no
//   4      WaitingForStageAndDeploy        Waiting       yes
//   5      WaitingForRetryStageAndDeploy   Waiting       yes
//   6      WaitingForDeploy                Waiting       yes
//   7      ScheduleDeployInProgress        In Progress   yes
//   8      Completed                       Completed     no
//   other  Idle                            Idle          no
//
// The derivation from the infrastructure manager's request moves it:
//
//   Idle --manager Pending--> Pending / WaitingForStageAndDeploy
//     --staged on demand--> WaitingForDeploy --staged in auto mode--> ScheduleDeployInProgress
//     --installed--> Completed;   missed or failed --> CouldNotHonor
enum class ScheduleState : int {
    Idle = 1,
    Pending = 2,
    CouldNotHonor = 3,
    WaitingForStageAndDeploy = 4,
    WaitingForRetryStageAndDeploy = 5,
    WaitingForDeploy = 6,
    ScheduleDeployInProgress = 7,
    Completed = 8,
};
