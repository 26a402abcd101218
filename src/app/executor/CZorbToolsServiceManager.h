#pragma once
// The host-service manager: installs, removes, starts, stops and queries
// kavo's host service, the long-running instance of the program started
// with the single argument "/svc". One manager is built per command graph
// and shared by every lifecycle executor of that graph.
//
// Status codes of getServiceStatus:
//   8  running                        (script installed, pid file present)
//   9  not running                    (script installed, no pid file)
//   10 not installed                  (no script; the pid file is not looked at)
//   12 start requested by this manager, not yet running
//   13 stop requested by this manager, still running
#include <QString>

class CZorbToolsServiceManager
{
public:
    enum Status { Running = 8, NotRunning = 9, NotInstalled = 10, StartPending = 12, StopPending = 13 };

    virtual ~CZorbToolsServiceManager() = default;
    virtual int getServiceStatus() = 0;
    // The process that holds the pid file when the file is not kavo's
    // running service (the holder, or the process the file names, runs
    // another program; -1 when the holder cannot be seen from here); 0 when
    // nobody holds it or the service does. A held file is what
    // getServiceStatus counts as running: a start or stop must not take
    // such a file for the service.
    virtual qint64 foreignPidFileHolder() = 0;
    // 0 success, 1 failure.
    virtual int startService() = 0;
    virtual int stopService() = 0;
    // The argument is the program's file path as the caller knows it.
    virtual int installService(QString programPath) = 0;
    virtual int unInstallService() = 0;
    // Why installService cannot work now (what it installs is missing), as
    // it would log it; empty when it can run.
    virtual QString installObstacle() = 0;
    // Why the last installService or unInstallService failed, as it logged
    // it; empty when that worked.
    virtual QString lastFailure() const = 0;
};
