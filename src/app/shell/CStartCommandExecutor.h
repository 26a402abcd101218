#pragma once
// "START": starts kavo's host service when it is installed and wanted (an
// automatic "Mode", or outside the queued mode a "Verify" of "autoVerify"),
// then looks again after 20 seconds.
#include "CServiceCommandExecutor.h"

class CStartCommandExecutor : public CServiceCommandExecutor
{
public:
    CStartCommandExecutor(bool autoMode, bool quiet, QSharedPointer<CZorbToolsServiceManager> manager,
                          CToviAdapter& adapter, CToviInterface& toviInterface, bool pendleMode);

    // 0 started, start accepted or already running; 1 refused or failure.
    int execute() override;
    // A busy request refuses outside the queued mode (controller answering).
    bool isCommandAllowed() override;

private:
    // Starts the service and reports what the status shows 20 s later.
    int start();

    bool m_pendleMode;  // the controller task-queue mode is in use
};
