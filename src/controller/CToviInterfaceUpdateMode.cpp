// The update mode: which road an update takes, from the queued-update switch
// and the state of the controller's update task queue.
#include "CToviInterface.h"

#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "RetCode.h"

namespace {

const QString kSwitch = QStringLiteral("EnableVantorQueuedUpdates");

bool sameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// A failed expanded read is a failure (1), whatever its code: an answer that
// could not be read says nothing about what is done.
int CToviInterface::processVantorTaskQueue()
{
    Lock lock(m_mutex);
    m_taskQueueCount = getInteger(VANTOR_TASK_QUEUE, MEMBERS_ODATA_COUNT);
    if (m_taskQueueCount < 1)
        return RC_OK;
    HSharedPtr queue;
    if (m_adapter.executeRawGetCommand(EXPANDED_VANTOR_TASK_QUEUE_QUERY, queue) != RC_OK)
        return RC_FAILURE;
    bool ok = false;
    // The first item pending or in progress decides, in queue order.
    for (const HSharedPtr& item : queue->ghl(MEMBERS_TAG, ok)) {
        const QString state = item->gs(QStringLiteral("State"), ok);
        if (sameText(state, "Pending"))
            return RC_VANTOR_QUEUED_UPDATE_PENDING;
        if (sameText(state, "InProgress"))
            return RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS;
    }
    return RC_VANTOR_QUEUED_UPDATE_COMPLETED;
}

// The order of the steps matters: a failed queue read gives 1 even with the
// switch off; the switch decides only after the queue was read; an empty
// queue with the switch on gives 81, never 86.
int CToviInterface::checkUpdateMode()
{
    Lock lock(m_mutex);
    if (!m_adapter.isVrel10OrHigher())
        return m_updateMode = RC_VANTOR_QUEUED_MODE_NOT_IN_USE;
    KAVO_LOG(CLogger::INFO, QStringLiteral("This system generation is Vrel10 or Higher."));

    // The manager has a request when its settings were read and hold an
    // install state other than "Uninitialized"; the cache decides, the
    // callers refresh it first.
    bool ok = false;
    const HSharedPtr installState = m_serverSettings.gh(QStringLiteral("InstallState"), ok);
    const bool managerRequest =
        m_serverSettingsPresent && installState && !sameText(installState->gs(QStringLiteral("State"), ok), "Uninitialized");
    const bool switchOn = managerRequest ? getBool(OS_SETTINGS_NS, kSwitch) : getBool(ZORBTOOLS_SETTINGS_NS, kSwitch);
    const QString baseline = managerRequest ? getString(OS_SETTINGS_NS, QStringLiteral("BaselineUri"))
                                            : getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("UriBaseline"));
    const bool baselineEmpty = baseline.isEmpty() || sameText(baseline, "None");

    int result = processVantorTaskQueue();
    if (result == RC_FAILURE)
        return m_updateMode = RC_FAILURE;
    if (result == RC_VANTOR_QUEUED_UPDATE_COMPLETED) {
        const bool rebootPending =
            managerRequest ? sameText(installState->gs(QStringLiteral("State"), ok), "InstalledPendingReboot")
                           : !sameText(getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("MessageID")),
                                       "VantorQueuedUpdateCompleted");
        if (rebootPending)
            result = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor Task Queue contains %1 number of entries.").arg(m_taskQueueCount));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor queued update flag is : %1.").arg(switchOn ? 1 : 0));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Baseline URI empty is : %1.").arg(baselineEmpty ? "true" : "false"));

    if (!switchOn)
        return m_updateMode = RC_VANTOR_QUEUED_MODE_NOT_IN_USE;
    return m_updateMode = m_taskQueueCount > 0 ? result : RC_VANTOR_QUEUED_UPDATE_EMPTY;
}

int CToviInterface::getUpdateMode()
{
    Lock lock(m_mutex);
    return m_updateMode;
}

bool CToviInterface::isPendleMode()
{
    Lock lock(m_mutex);
    return m_updateMode >= RC_VANTOR_QUEUED_UPDATE_PENDING && m_updateMode <= RC_VANTOR_QUEUED_UPDATE_COMPLETED;
}

bool CToviInterface::isVantorTaskQueueNonEmpty()
{
    Lock lock(m_mutex);
    return m_taskQueueCount > 0;
}
