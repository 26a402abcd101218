#pragma once
// The host-service manager of the ESXi host, in the init-script layout: the
// installation's script "/opt/kavo/scripts/kavod" is copied to
// "/etc/init.d/kavod" (no run-level links are made; those in
// /etc/rc.d/rc3.d, rc5.d and rc6.d are removed with the script), and the
// service is "/opt/kavo/bin/kavo /svc" started detached from
// "/opt/kavo/bin/".
//
// Host state is the pair (script installed, pid file present). The running
// service holds an exclusive lock on its pid file "/var/run/kavod.pid" for
// as long as it runs: a pid file nobody holds was left by a service that is
// gone, and it is removed and counts as absent, so that its number, which
// another process may have by now, is never signalled.
//
// Copies and removals run cp and rm with argument lists; whether they
// worked is judged by the files afterwards.
#include "CZorbToolsServiceManager.h"

class CToviInterface;

class CZorbToolsLinuxServiceManager : public CZorbToolsServiceManager
{
public:
    explicit CZorbToolsLinuxServiceManager(CToviInterface& toviInterface);
    ~CZorbToolsLinuxServiceManager() override = default;

    // One read of the tool's "ServiceState" (its getter's exception passes),
    // then the files; INFO lines for 12 and 13.
    int getServiceStatus() override;
    // Each refusal logged (WARN).
    qint64 foreignPidFileHolder() override;
    int startService() override;
    // SIGUSR1 to the running service: only to a pid above 1 named by a pid
    // file held by a process that runs kavo (its /proc/<pid>/exe is the
    // service program or this program), of a process that runs kavo. 1 when
    // there is no such file, number or process, or the signal cannot be
    // sent.
    int stopService() override;
    int installService(QString programPath) override;
    int unInstallService() override;
    QString installObstacle() override;
    QString lastFailure() const override { return m_lastFailure; }

    static const char* const kSourceScript;     // "/opt/kavo/scripts/kavod"
    static const char* const kInstalledScript;  // "/etc/init.d/kavod"
    static const char* const kServiceProgram;   // "/opt/kavo/bin/kavo"

private:
    // The pid file of a running service is there; a stale one is removed.
    bool pidFilePresent();
    // The pid a held pid file names, when it and the file's holder run
    // kavo (a holder the host does not list is not asked for); 0 otherwise
    // (logged), the holder in `holder`.
    int servicePid(qint64& holder);

    CToviInterface& m_toviInterface;  // read by getServiceStatus
    bool m_startRequested = false;    // a startService of this object worked; never cleared
    bool m_stopRequested = false;     // a stopService of this object worked; never cleared
    QString m_lastFailure;            // of the last install or uninstall; empty when it worked
};
