// The schedule state: held in memory, published as a word in the settings'
// "Schedule"/"ScheduleStatus", and the schedule's time and option as the
// cached settings hold them; the controller's clock with its retries.
#include "CToviInterface.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"

namespace {

const QString kSchedule = QStringLiteral("Schedule");

// Name and word of each state by value; anything else is Idle.
struct StateText
{
    const char* name;
    const char* word;
    bool request;   // a scheduled request waits or runs
};

const StateText& textOf(int state)
{
    static const StateText texts[] = {
        {"Idle", "Idle", false},
        {"Idle", "Idle", false},
        {"Pending", "Waiting", true},
        {"CouldNotHonor", "Missed", false},
        {"WaitingForStageAndDeploy", "Waiting", true},
        {"WaitingForRetryStageAndDeploy", "Waiting", true},
        {"WaitingForDeploy", "Waiting", true},
        {"ScheduleDeployInProgress", "In Progress", true},
        {"Completed", "Completed", false},
    };
    const int count = int(sizeof texts / sizeof texts[0]);
    return texts[state >= 1 && state < count ? state : 0];
}

// A text member of the cached settings' "Schedule"; empty when either is absent.
QString scheduleMember(const CHIntent& settings, const QString& member)
{
    bool ok = false;
    const HSharedPtr schedule = settings.gh(kSchedule, ok);
    return schedule ? schedule->gs(member, ok) : QString();
}

} // namespace

int CToviInterface::getScheduleState()
{
    Lock lock(m_mutex);
    return m_scheduleState;
}

// The state changes in memory first; the word reaches the controller only
// when the settings hold a "Schedule", and a failed write is only logged.
void CToviInterface::setScheduleState(int state)
{
    Lock lock(m_mutex);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Setting Schedule state = %1.").arg(getScheduleStateString(state)));
    m_scheduleState = state;
    const QString word = getScheduleStatus();
    const HSharedPtr schedule = getHIntent(ZORBTOOLS_SETTINGS_NS, kSchedule);
    if (!schedule) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Schedule is null in KAVO settings unable to set status = %1.").arg(word));
        return;
    }
    const QString status = QStringLiteral("ScheduleStatus");
    if (schedule->type(status) != QMetaType::QString)
        schedule->removeMember(status);
    schedule->amm(status, word);
    const int result = setHIntent(ZORBTOOLS_SETTINGS_NS, kSchedule, schedule);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Schedule status set = %1. retCode=%2").arg(word).arg(result));
}

bool CToviInterface::isScheduleRequest()
{
    Lock lock(m_mutex);
    return textOf(m_scheduleState).request;
}

QString CToviInterface::getScheduleStateString(int state)
{
    return QString::fromLatin1(textOf(state).name);
}

QString CToviInterface::getScheduleStatus()
{
    Lock lock(m_mutex);
    return QString::fromLatin1(textOf(m_scheduleState).word);
}

QString CToviInterface::getScheduleTime()
{
    Lock lock(m_mutex);
    return scheduleMember(m_settings, QStringLiteral("DateTime"));
}

QString CToviInterface::getScheduleOption()
{
    Lock lock(m_mutex);
    const QString option = scheduleMember(m_settings, QStringLiteral("ScheduleOptions"));
    return option.isEmpty() ? QStringLiteral("StageImmediatelyAndRetryAtDeployTime") : option;
}

QString CToviInterface::getVantorCurrentTime()
{
    Lock lock(m_mutex);
    constexpr int kTries = 3;
    constexpr int kPauseSeconds = 10;
    for (int attempt = 1;; ++attempt) {
        const QString now = m_adapter.getVantorTime();
        if (!now.isEmpty()) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Successfully retrieved the Vantor DateTime, Current Vantor DateTime = %1.")
                         .arg(now));
            return now;
        }
        if (attempt == kTries) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Try # %1 was unsuccessful to get the current Vantor DateTime, "
                                                    "unable get the current Vantor DateTime after 3 attempts.")
                                         .arg(attempt));
            return QString();
        }
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Try # %1 was unsuccessful to get the current Vantor DateTime, will retry after %2 "
                                "seconds again.")
                     .arg(attempt)
                     .arg(kPauseSeconds));
        CGlobal::sleep(kPauseSeconds * 1000);
    }
}
