// The schedule executor's construction, clock windows and checks, the two
// sub-executor wrappers and its status writer.
#include "CScheduleCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "ScheduleClock.h"

#include <QDateTime>

using HalyardWords::same;

CScheduleCommandExecutor::CScheduleCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                   QSharedPointer<CCommandExecutor> stageExecutor,
                                                   QSharedPointer<CCommandExecutor> deployExecutor, bool offline)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_namespaces(toviInterface),
      m_stage(stageExecutor),
      m_deploy(deployExecutor),
      m_offline(offline)
{
}

void CScheduleCommandExecutor::readControllerClock()
{
    // Only the raw text is stored here; canWeGetMinutesLeft parses it on each call. The window
    // tests of one step therefore all measure against the same moment, and an unreadable clock
    // shows up later as "no minutes known".
    m_controllerClock = m_namespaces.getVantorCurrentTime();
}

// A schedule time that does not parse is no time at all: counting it as
// "now" would deploy (and with autodeployreboot reboot) outside any window
// the manager chose.
bool CScheduleCommandExecutor::canWeGetMinutesLeft(int& minutesLeft)
{
    const QDateTime clock = ScheduleClock::instant(m_controllerClock);
    if (!clock.isValid()) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Vantor DateTime [%1] is not valid at this moment.").arg(m_controllerClock));
        return false;
    }
    // The schedule time is read afresh on every call while the clock is the stored text, so a
    // caller must have run readControllerClock first. Without that the clock is empty and the
    // answer is false.
    const QDateTime scheduled = ScheduleClock::instant(m_namespaces.getScheduleTime());
    if (!scheduled.isValid())
        return false;
    // Positive means the schedule lies ahead: clock 10:00 and schedule 10:05 give 5, clock 10:20
    // gives -15.
    minutesLeft = ScheduleClock::minutesBetween(clock, scheduled);
    return true;
}

bool CScheduleCommandExecutor::isScheduleTimeArrived()
{
    int minutes = 0;
    // An unparsable clock or schedule time makes this test and isScheduleTimePassed both false.
    // "Not arrived" therefore does not imply "passed" or "still ahead", and the handlers check the
    // schedule text on their own first.
    if (!canWeGetMinutesLeft(minutes))
        return false;
    // Truncation opens the window up to a minute early: 59 seconds before the time counts as 0
    // minutes and has arrived, while 60 seconds before counts as 1 and still waits.
    if (minutes >= 1) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Waiting .... %1 minutes left for schedule time.").arg(minutes));
        return false;
    }
    // The late edge meets isScheduleTimePassed without gap or overlap: -15 (up to 15 min 59 s
    // late) still deploys, -16 is passed. Change both limits together.
    if (minutes < -15)
        return false;
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Schedule time arrived with %1 minutes difference in scheduled time.").arg(minutes));
    return true;
}

bool CScheduleCommandExecutor::isScheduleTimePassed()
{
    int minutes = 0;
    if (!canWeGetMinutesLeft(minutes) || minutes > -16)
        return false;
    // Widened before the sign change because the minutes are clamped to the int range, and
    // negating the smallest int would overflow.
    KAVO_LOG(CLogger::INFO, QStringLiteral("Scheduled time passed by %1 minutes.").arg(-qint64(minutes)));
    return true;
}

bool CScheduleCommandExecutor::isCommandAllowed()
{
    const QString status = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    if (same(status, "Pending") || same(status, "Scheduled") || same(status, "Staged"))
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Command is not allowed when the request status is %1.").arg(status));
    return false;
}

bool CScheduleCommandExecutor::ifCurrentModeSupportsSchedule()
{
    const QString mode = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Mode"));
    return same(mode, "autodeploy") || same(mode, "autodeployreboot");
}

bool CScheduleCommandExecutor::isBaselineChangedByOnDemandCommand()
{
    QString tool = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("UriBaseline"));
    QString manager = m_namespaces.getString(OS_SETTINGS_NS, QStringLiteral("BaselineUri"));
    // Compared before masking: two addresses that differ only in their credentials are different
    // baselines, and masking first could make them look equal.
    if (tool.compare(manager, Qt::CaseInsensitive) == 0)
        return false;
    // Both strings are local copies, so the masking reaches the log line and leaves the stored
    // settings alone.
    CGlobal::maskUsernameAndPassword(tool);
    CGlobal::maskUsernameAndPassword(manager);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Baseline URI has been changed from %1 to %2 in onDemand command/mode.")
                                .arg(manager, tool));
    return true;
}

// The manager's own words, letter case counting: "pending" is not its
// "Pending".
bool CScheduleCommandExecutor::isOnDemandStageDeployExecuted()
{
    const COperatingSystemSettingsNS server = m_namespaces.getOperatingSystemSettingsNS();
    bool ok = false;
    const HSharedPtr installState = server.gh(QStringLiteral("InstallState"), ok);
    // A settings object without an install state counts as an on-demand run, which makes
    // checkBeforeScheduleTime drop the schedule.
    if (!installState)
        return true;
    const QString state = installState->gs(QStringLiteral("State"), ok);
    // "Pending" is decided before the baseline is looked at, so a differing baseline does not
    // matter in that state.
    if (state == QLatin1String("Pending"))
        return false;
    // Placed ahead of the waiting words on purpose of order: "Staged" with a changed baseline
    // answers true, "Staged" with the same baseline answers false. A word outside the list, such
    // as "Installed", answers true either way.
    if (isBaselineChangedByOnDemandCommand())
        return true;
    for (const char* waiting : {"Scheduled", "Staged", "Staging", "StageFailed"})
        if (state == QLatin1String(waiting))
            return false;
    return true;
}

int CScheduleCommandExecutor::stage()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Performing schedule stage."));
    // The int goes back to the caller untouched; the cast below serves only the log text. Callers
    // tell a refusal from a failure by this exact value.
    const int result = m_stage->execute();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Schedule stage completed with return code : %1.")
                                .arg(convertRetCodeToMessageID(RetCode(result))));
    return result;
}

int CScheduleCommandExecutor::deploy()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Performing schedule deploy."));
    const int result = m_deploy->execute();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Schedule deploy completed with return code %1.")
                                .arg(convertRetCodeToMessageID(RetCode(result))));
    return result;
}

int CScheduleCommandExecutor::setStatusAndMessageIDAndAdditionalMessageIds(const QString& status, ScheduleState state,
                                                                          RetCode messageId,
                                                                          QList<RetCode> additionalIds,
                                                                          QList<QStringList> additionalArgs)
{
    // The schedule state moves whether or not the write that follows succeeds; a failed write
    // shows only in the return value.
    m_namespaces.setScheduleState(int(state));
    return setStatusAndMessageID(status, messageId, additionalIds, false, QStringList(), additionalArgs, QString());
}
