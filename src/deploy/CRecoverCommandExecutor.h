#pragma once
// The internal recover command (no keyword): repairs a request that an
// earlier run left in "Staging" or "Installing".
//
//   case                                         RequestStatus    MessageID  Additional  other
//   Staging, no schedule pending or in progress  "StageFailed"    56         -           -
//   Staging, schedule waiting, option
//     "StageImmediatelyAndRetryAtDeployTime"     "Scheduled"      56         70          DVD ejected unless offline
//   Staging, schedule waiting, other option      "ScheduleFailed" 56         63          -
//   Installing, self-update, report present      the deploy-finish executor's writes        (27)
//   Installing, self-update, engine running      unchanged                                  (27)
//   Installing, self-update, otherwise           "InstallFailed"  57         -           IsSelfUpdate false
//   Installing, no self-update, engine running   unchanged                                  (27)
//   Installing, no self-update, otherwise        "InstallFailed"  57         -           -
//   any other state, or another run holds it     unchanged                                  (27)
//
// A live engine is never closed as failed: it still owns the request. The
// schedule state is never changed here. The holder test lets it act only in
// the automatic mode.
#include "CCommandExecutor.h"

#include <QSharedPointer>

class CToviAdapter;

class CRecoverCommandExecutor : public CCommandExecutor
{
public:
    // Stores the arguments; takes a share of the deploy-finish executor.
    CRecoverCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces, CToviAdapter& adapter,
                            QSharedPointer<CCommandExecutor> deployFinish, bool offline);

    int execute() override;
    bool isCommandAllowed() override { return true; }

private:
    int recoverStaging();
    int recoverInstalling(bool selfUpdate, const QString& stagingDirectory);
    // "InstallFailed" with 57: 57, or the write's result.
    int closeInstallation(bool selfUpdate);

    CToviInterface& m_namespaces;                     // the process's
    CToviAdapter& m_adapter;                          // for the DVD ejection
    QSharedPointer<CCommandExecutor> m_deployFinish;  // finishes a self-update whose engine left its report
    bool m_offline;                                   // "QUELLAN" is 1: no ejection
};
