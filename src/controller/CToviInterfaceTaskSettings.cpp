// The mirror of the offline configuration tasks between the infrastructure
// manager's task settings and the program's own copy.
#include "CToviInterface.h"

#include "CLogger.h"
#include "DocumentCheck.h"
#include "GlobalConstants.h"
#include "RetCode.h"

namespace {
const QString kTaskSettings = QStringLiteral("TaskSettings");
} // namespace

// The manager's list replaces the program's whole: tasks only the program
// knew are gone. An empty list empties the program's.
int CToviInterface::syncTaskSettingsFromHalyard()
{
    Lock lock(m_mutex);
    const CHalyardTaskSettingsNS manager = getHalyardTaskSettingsNS();
    if (!manager.isValid()) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Invalid data found in zorbserversetting/tasksettings"));
        return RC_FAILURE;
    }
    bool ok = false;
    const HIntentList tasks = DocumentCheck::childList(manager, kTaskSettings, ok);
    if (!ok) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Unable to read TaskSettings from zorbserversetting/tasksettings"));
        return RC_FAILURE;
    }
    CTaskSettingsNS own;
    own.amm(kTaskSettings, tasks, true);
    return setTaskSettingsNS(own);
}

// The index only guards the write: the whole list goes back.
int CToviInterface::syncTaskSettingsToHalyard(int taskIndex)
{
    Lock lock(m_mutex);
    const CTaskSettingsNS own = getTaskSettingsNS();
    bool ok = false;
    const HIntentList tasks = DocumentCheck::childList(own, kTaskSettings, ok);
    if (ok && taskIndex >= 0 && taskIndex < tasks.size())
        return setHIntentList(OS_HALYARDTASKSETTINGS_NS, kTaskSettings, tasks);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Nothing to sync"));
    return RC_FAILURE;
}
