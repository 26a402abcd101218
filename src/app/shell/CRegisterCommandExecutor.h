#pragma once
// "REGISTER": installs kavo's host service when the tool's "Mode" is an
// automatic mode (or always, when told to) and starts it through its start
// sub-executor (unless told to leave it unstarted); creates the staging
// folder the tool's namespace names. Also a sub-executor of the deployment
// and settings commands.
#include "CServiceCommandExecutor.h"

class CRegisterCommandExecutor : public CServiceCommandExecutor
{
public:
    CRegisterCommandExecutor(bool autoMode, bool quiet, QSharedPointer<CZorbToolsServiceManager> manager,
                             QSharedPointer<CCommandExecutor> start, QString programPath, CToviAdapter& adapter,
                             CToviInterface& toviInterface, bool installInEveryMode, bool leaveUnstarted);

    // 0 registered; 14 refused by the request-state rule; otherwise the
    // failing step's result (1 from the manager, or the start's RetCode).
    int execute() override;
    // Refuses while the request is activating or busy (controller answering).
    bool isCommandAllowed() override;
    // That rule, with the controller asked again, and for a service not yet
    // installed what its installation needs (the init script).
    bool canRunNow() override;

private:
    // The init script is installed (the service running or not).
    bool installed();
    // The service installed (or found installed) and, unless told otherwise,
    // started: 0 or the failing step's result.
    int installAndStart();
    // The tool's "StagingDirectory" made by the staging directory rule
    // (CGlobal::prepareStagingDirectory); a refusal is printed and gives
    // false (the command then ends with 1, its registration kept).
    bool createStagingDirectory();

    QSharedPointer<CCommandExecutor> m_start;  // the start sub-executor
    QString m_programPath;                     // handed to installService
    bool m_installInEveryMode;                 // install even when "Mode" is not automatic
    bool m_leaveUnstarted;                     // do not start the service after installing it
};
