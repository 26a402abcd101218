// The stage command's executor: its construction, the queued-mode shortcut
// and the preconditions. The road from the preparation to the end is in
// CStageRoad*.cpp.
#include "CStageCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"

namespace {

bool sameWord(const QString& a, const char* b)
{
    // The whole text must match apart from case: "pending" equals "Pending", but "Pending " with a
    // blank does not.
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

CStageCommandExecutor::CStageCommandExecutor(bool autoMode, bool quiet, CToviAdapter& adapter,
                                             CToviInterface& tovi,
                                             QSharedPointer<CCommandExecutor> clearStaging,
                                             QSharedPointer<CSecurityUtility> verifier, bool offline, bool queuedMode)
    : CCommandExecutor(autoMode, quiet, tovi),
      failedDependencies(false),
      toviAdapter(adapter),
      toviInterface(tovi),
      offlineEnvironment(offline),
      pendleMode(queuedMode),
      clearStagingExecutor(clearStaging),
      securityUtility(verifier)
{
}

CStageCommandExecutor::~CStageCommandExecutor() = default;

void CStageCommandExecutor::inform(const QString& message)
{
    printUserMessage(message, true, true, Information, 0);
}

void CStageCommandExecutor::complain(const QString& message)
{
    printUserMessage(message, true, true, Error, 0);
}

int CStageCommandExecutor::execute()
{
    // Decided before the preconditions, so in this mode neither the request status, the operation
    // mode nor a running engine is looked at.
    if (pendleMode)
        return runQueuedMode();
    // isCommandAllowed has already printed the reason; refusalResult only works out the code.
    if (!isCommandAllowed())
        return refusalResult();
    return stage();
}

int CStageCommandExecutor::runQueuedMode()
{
    // A failed clearing is reported but changes nothing else: the second message and the result
    // are the same either way.
    if (clearStagingExecutor->execute() != RC_OK)
        inform(QStringLiteral("Failed to clear staging directory"));
    inform(QStringLiteral("Vantor queued updates mode is enabled, staging operation is not required"));
    return RC_FAILURE;
}

bool CStageCommandExecutor::isCommandAllowed()
{
    const QString status = toviInterface.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    const QString mode = toviInterface.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("OperationMode"));
    // Environment and mode must agree, offline with offline or online with online. Any text other
    // than "Offline", an empty one included, counts as online.
    const bool offlineMode = sameWord(mode, "Offline");
    if (offlineEnvironment && !offlineMode) {
        complain(QStringLiteral("Mode is recognised as Online but Environment is Offline. Command will not proceed"));
        return false;
    }
    if (offlineEnvironment)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Stage Command, Mode is recognised as Offline"));
    if (!offlineEnvironment && offlineMode) {
        complain(QStringLiteral("Mode is recognised as Offline, but the Environment is Online. Command will not proceed"));
        return false;
    }
    // These three statuses let staging start; any other, an empty one included, falls through to
    // the refusal at the end.
    if (sameWord(status, "Pending") || sameWord(status, "Staged") || sameWord(status, "Scheduled")) {
        // The engine check comes last, so a wrong mode or status is named to the user even while
        // an engine runs.
        if (!CGlobal::checkForRunningZorbMirelInstance())
            return true;
        inform(QStringLiteral("An instance of MIREL is already running. Staging not allowed"));
        return false;
    }
    inform(QStringLiteral("Current deploy status is %1. Staging not allowed").arg(status));
    return false;
}

// Asks about the engine afresh instead of being told which precondition failed. A refusal for a
// mode mismatch therefore also gives RC_MIREL_RUNNING_INSTANCE_FOUND while an engine runs, and one
// for a running engine gives RC_COMMAND_NOT_ALLOWED if it has ended since.
int CStageCommandExecutor::refusalResult()
{
    if (!CGlobal::checkForRunningZorbMirelInstance())
        return RC_COMMAND_NOT_ALLOWED;
    // The running-instance code is returned only once its message ID has been written.
    return setAdditionalMessageID({RC_MIREL_RUNNING_INSTANCE_FOUND}) == RC_OK ? RC_MIREL_RUNNING_INSTANCE_FOUND
                                                                              : RC_FAILURE;
}
