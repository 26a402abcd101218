#pragma once
// "ACTIVATE", and the reboot that the deploy roads run after a deployment:
// reboots the ESXi host to activate what was installed. It checks that an
// activation is due, takes the reboot options of the settings, asks on the
// console when built to, records "Activating" (not in the queued mode) and
// runs `esxcli system shutdown reboot -d <delay> -r <reason>`. When the
// reboot command fails it asks the host whether it is in maintenance mode
// and records "SystemNotInMaintenanceMode" when it is not.
//
//   "RebootOptions"/"Action"   reboot   ("Always", "IfNeeded", "Yes", "No": exact case)
//   anything else, or none     manual reboot asked: 1, nothing run
//   "DelaySeconds"             the delay as stored; 60 when missing or negative
//   "RebootMessage"            the reason, one argument whatever it holds
//
// Output of the two commands: "kavosystemreboot.log" and
// "kavomaintenancemode.log" in the staging directory, made new.
#include "CCommandExecutor.h"

#include <QString>

class CRebootCommandExecutor : public CCommandExecutor
{
public:
    CRebootCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, bool confirmOnConsole,
                           bool queuedMode);

    // 33 when the host accepted the reboot; 55 when the reboot command
    // failed; 1 when not allowed, declined at the console, or a manual
    // reboot is asked; a failed status write's code.
    int execute() override;
    // In the queued mode an "OS Administrator" request, and a queued-mode
    // executor that has run once, are always allowed; otherwise the request
    // must be "InstalledPendingReboot" (any case) and the host must not have
    // rebooted since the deployment: more than 5 s between the boot time
    // recorded in "LastBootUptime" and the host's boot time is a reboot (an
    // empty or unreadable record counts as one). A refusal is printed.
    bool isCommandAllowed() override;

    // Posts the progress message "RebootingSystem", then reboots.
    bool rebootServer(const QString& reason, unsigned delaySeconds);
    // Runs the reboot command: true when it answered 0.
    bool rebootEsxiServer(const QString& reason, unsigned delaySeconds);

private:
    // Asks on the console; true when the answer holds "yes" (any case).
    bool confirmed();
    // The output files' folder: the staging directory when the
    // staging-directory rule accepts it, else none (nothing is written).
    QString outputFile(const QString& name);
    // The maintenance-mode query after a failed reboot.
    void checkMaintenanceMode();

    bool confirmOnConsole;   // ask before rebooting, outside auto mode
    bool queuedMode;         // serves the controller task-queue mode
    bool statusWrites;       // "Activating" and "ActivateFailed" are written; cleared once a queued run starts
};
