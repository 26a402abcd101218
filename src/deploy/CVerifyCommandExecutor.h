#pragma once
// "VERIFY", and the activation check that closes an engine deployment: after
// the reboot a deployment asked for, confirm that the host really rebooted,
// that the engine's files and the staged components are still there, run
// the engine's verify pass (unbranded engine) and move the request to
// "Activated" or "ActivateFailed".
//
//   road                      RequestStatus      MessageID                Verify        result
//   not allowed               -                  -                        -             14
//   already "Activated"       -                  -                        -             service state
//                                                                                       or deregister's
//   no reboot (within 5 s)    -                  -                        as before     service state or
//                                                                                       deregister's
//   detection failed          -                  "RebootDetectionFailed"  as before     80
//   activated                 "Activated"        "Success"                "noVerify"    33
//   verify pass failed        "ActivateFailed"   "ActivationFailed" + 74  "noVerify"    73
//   files/components missing  "ActivateFailed"   75                       "noVerify"    75
//   forced                    "Activated"        "Success"                "verifying"   33 (73 when a
//                                                                                       write failed)
//
// A verdict also stores the host's boot time in "LastBootUptime" ("" after a
// post-deploy run, which detects no reboot). In on-demand mode the service
// that was registered for this verification is stopped and deregistered.
#include "CCommandExecutor.h"

#include <QSharedPointer>

class CToviAdapter;
class CZorbMirelAdapter;
class CZorbToolsServiceManager;

class CVerifyCommandExecutor : public CCommandExecutor
{
public:
    CVerifyCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces, CToviAdapter& adapter,
                           QSharedPointer<CCommandExecutor> deregister,
                           QSharedPointer<CZorbToolsServiceManager> serviceManager, bool postDeploy, bool force);

    // Verify neither "noVerify" nor "verifying"; the request
    // "InstalledPendingReboot", "Activating" or "Activated".
    bool isCommandAllowed() override;
    int execute() override;

private:
    void say(const QString& text, MsgType type = Information);
    // Stops and deregisters the verification service when it is installed
    // in on-demand mode: the deregister result, or `serviceState` when it did
    // not run.
    int deregisterService(int serviceState, bool onDemand);
    // Reboot detection; with a reboot, the activation check. `unbranded`
    // is set when the check looked at the engine.
    int detectRebootAndCheck(const QString& stagingDirectory, const QString& previousVerify, int result,
                             int serviceState, bool& unbranded);
    // The engine files, components and version, the engine's verify pass
    // (unbranded engine), and the verdict with "noVerify" and
    // `hostBootText` in "LastBootUptime".
    int activationCheck(const QString& stagingDirectory, const QString& hostBootText, bool& unbranded);
    // The verdict of the activation check; the engine is run only from a
    // staging directory the staging-directory rule accepts (a refusal
    // prints its reason and counts as missing files).
    int judgeStagedFiles(const QString& stagingDirectory, bool& unbranded);
    int activate(CZorbMirelAdapter& engine, bool activationFlag);
    int verifyPassFailed(const HIntentList& components);
    int piecesMissing();
    int forcedActivation();

    bool m_postdeployflag;   // right after a deployment that needed no reboot: no reboot detection
    bool m_forceflag;        // "Activated" without detection or checks
    CToviInterface& m_namespaces;                                // the process's
    CToviAdapter& m_adapter;                                     // handed to the engine adapter
    QSharedPointer<CZorbToolsServiceManager> m_serviceManager;   // only the service's state is read
    QSharedPointer<CCommandExecutor> m_deregister;               // stops and removes the host service
};
