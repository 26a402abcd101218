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
    // 0 success, 1 failure.
    virtual int startService() = 0;
    virtual int stopService() = 0;
    // The argument is the program's file path as the caller knows it.
    virtual int installService(QString programPath) = 0;
    virtual int unInstallService() = 0;
};
