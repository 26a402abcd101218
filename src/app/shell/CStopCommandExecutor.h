#pragma once
// "STOP": signals the running service to stop (under the controller REST
// call lock, so that the service is not inside a controller call of its
// own), then waits for it: 20 seconds, then polls every 10 seconds for up
// to 300 seconds more.
//
//   status 8 --pid file held by another--> 1
//   status 8 --lock, SIGUSR1, unlock, 20 s--> 9: stopped tail, 0
//                                        \--> 13: polls --> 9: stopped tail, 0
//                                                      \--> 13 after 300 s: accepted, 0
//                                                      \--> other: 1
//   status 9 -----------------------------------------> stopped tail, 0
//   status 10 or other -------------------------------> 1
//
// The stopped tail records "ServiceState" ("Disabled" in the OnDemand mode,
// else "Stopped"). A service still busy after the polls writes "Stopped"
// itself when it ends; nothing is recorded for it here.
#include "CServiceCommandExecutor.h"

class CStopCommandExecutor : public CServiceCommandExecutor
{
public:
    CStopCommandExecutor(bool autoMode, bool quiet, QSharedPointer<CZorbToolsServiceManager> manager,
                         CToviAdapter& adapter, CToviInterface& toviInterface);

    // 0 stopped, accepted or not running; 14 refused; 1 failure.
    int execute() override;
    // Refuses a busy request while the task queue is not in use (82) or is
    // being worked (85); allows when the controller or the tool's namespace
    // cannot be reached.
    bool isCommandAllowed() override;
    // The same rule, with the controller asked again and without the
    // messages of a stop that goes ahead.
    bool canRunNow() override;

    // Longest time of the polls after the first 20 seconds.
    static constexpr int kPollBudgetMs = 300000;

private:
    // The request-state rule; `announce` prints what an allowed stop says.
    bool requestAllows(bool announce);
    // The signal and the wait for a running service.
    int stopRunning(const QString& mode);
    // "ServiceState", log line and audit event of a stopped service; 0.
    int stoppedTail(const QString& mode);
};
