// The schedule state derived from the infrastructure manager's request: its
// state, its install schedule and the message IDs of its install state; and
// the "Schedule" child that the program's settings take over from it.
#include "CToviInterface.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <QDateTime>

#include <initializer_list>

namespace {

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool oneOf(const QString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (same(value, QLatin1String(word)))
            return true;
    }
    return false;
}

// The form that getRedfishMessageID writes through its second argument. The manager's additional
// message IDs are matched against this form, the via mode against that of
// convertRetCodeToMessageID.
QString qualifiedId(RetCode code)
{
    QString id;
    CGlobal::getRedfishMessageID(code, id);
    return id;
}

} // namespace

// Reads the request's install state and schedule, settles the state in memory from them, and then
// fills the caller's object. The caller gets no code back, so trouble shows only in the log.
void CToviInterface::setScheduleInfo(QString managerState, COperatingSystemSettingsNS& serverSettings,
                                     QSharedPointer<CHIntent>& schedule)
{
    // Held to the end although setScheduleState and getScheduleStatus lock it again, so the mutex
    // must let the same thread enter repeatedly.
    Lock lock(m_mutex);
    bool ok = false;
    QStringList messageIds;
    QString via;
    const HSharedPtr installState = serverSettings.gh(QStringLiteral("InstallState"), ok);
    if (installState) {
        messageIds = getAddMsgIDStrList(installState->ghl(QStringLiteral("AdditionalMessageIDs"), ok));
        via = installState->gs(QStringLiteral("InstallOrStageOccurredViaMode"), ok);
    }
    QString dateTime;
    QString option;
    const HSharedPtr installSchedule = serverSettings.gh(QStringLiteral("InstallSchedule"), ok);
    // The presence of "DateTime" decides, not its text: a member with an empty text still goes
    // through the derivation.
    if (!installSchedule || !installSchedule->hasMember(QStringLiteral("DateTime"))) {
        // Nothing is published: the state goes back to Idle quietly.
        m_scheduleState = int(ScheduleState::Idle);
        KAVO_LOG(CLogger::INFO, QStringLiteral("Schedule State reset to  Idle"));
    } else {
        dateTime = installSchedule->gs(QStringLiteral("DateTime"), ok);
        option = installSchedule->gs(QStringLiteral("ScheduleOptions"), ok);
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Schedule info available with Datetime=%1 and ScheduleOption=%2.").arg(dateTime, option));
        const std::optional<ScheduleState> next = derivedScheduleState(managerState, option, via, messageIds, dateTime);
        // No value means the manager's state settles nothing about the schedule, and the state
        // held so far stays.
        if (next)
            setScheduleState(int(*next));
    }
    // A null pointer gets a new object; an object already there is filled in place.
    if (!schedule)
        schedule.reset(new CHIntent());
    // Both texts are still empty when no schedule was found, so an earlier time or option does not
    // linger in the object.
    schedule->amm(QStringLiteral("DateTime"), dateTime);
    schedule->amm(QStringLiteral("ScheduleOptions"), option);
    schedule->amm(QStringLiteral("ScheduleType"), QString());
    schedule->amm(QStringLiteral("Recurrence"), 1);
    schedule->amm(QStringLiteral("ScheduledDelayedDateTime"), QString());
    // Has to come after the state was settled, since the word is read from memory. A "Scheduled"
    // request with neither message ID becomes WaitingForDeploy and is put here as "Waiting".
    schedule->amm(QStringLiteral("ScheduleStatus"), getScheduleStatus());
}

// First matching row wins; every comparison ignores case. "IsSelfUpdate" is
// read, and the controller's clock asked, only where a row needs them.
std::optional<ScheduleState> CToviInterface::derivedScheduleState(const QString& managerState, const QString& option,
                                                                  const QString& via, const QStringList& messageIds,
                                                                  const QString& scheduledTime)
{
    using S = ScheduleState;
    const bool alongWithDeploy = same(option, QStringLiteral("StageAlongWithDeploy"));
    const bool stagedInAuto = same(via, convertRetCodeToMessageID(RC_STAGED_IN_AUTO_MODE));
    const bool missed = messageIds.contains(qualifiedId(RC_SCHEDULE_MISSED), Qt::CaseInsensitive);
    const bool retry = messageIds.contains(qualifiedId(RC_RETRY_STAGE_AT_SCHEDULE_TIME), Qt::CaseInsensitive);
    const auto deployedInAutoOrSelf = [&] {
        return same(via, convertRetCodeToMessageID(RC_DEPLOYED_IN_AUTO_MODE))
               || getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
    };

    if (oneOf(managerState, {"Pending"}))
        return alongWithDeploy ? S::WaitingForStageAndDeploy : S::Pending;
    if (oneOf(managerState, {"Staging", "Staged"})) {
        // Without auto mode the deploy is still to come, so the option alone picks the kind of
        // waiting and the clock is not asked.
        if (!stagedInAuto)
            return alongWithDeploy ? S::WaitingForStageAndDeploy : S::WaitingForDeploy;
        if (alongWithDeploy)
            return S::ScheduleDeployInProgress;
        // The clock comes last in the condition because getVantorCurrentTime may sleep twice for
        // ten seconds, with the lock held.
        if (same(option, QStringLiteral("StageImmediatelyAndRetryAtDeployTime")) && scheduledTimeHasPassed(scheduledTime))
            return S::ScheduleDeployInProgress;
        return S::WaitingForDeploy;
    }
    if (oneOf(managerState, {"StageFailed"})) {
        if (!stagedInAuto)
            return std::nullopt;
        return same(option, QStringLiteral("StageImmediately")) ? S::CouldNotHonor : S::Completed;
    }
    // A missed schedule outranks a retry when both message IDs are listed.
    if (oneOf(managerState, {"Scheduled"}))
        return missed ? S::CouldNotHonor : retry ? S::WaitingForRetryStageAndDeploy : S::WaitingForDeploy;
    if (oneOf(managerState, {"Installing"}))
        return deployedInAutoOrSelf() ? std::optional<S>(S::ScheduleDeployInProgress) : std::nullopt;
    if (oneOf(managerState, {"InstallFailed", "InstalledPendingReboot", "Activating", "Activated", "ActivateFailed"})) {
        // Tested before the message IDs: an update deployed in auto mode counts as Completed even
        // if a missed-schedule ID is listed too.
        if (deployedInAutoOrSelf())
            return S::Completed;
        if (missed)
            return S::CouldNotHonor;
        if (retry)
            return S::WaitingForRetryStageAndDeploy;
        return alongWithDeploy ? S::WaitingForStageAndDeploy : S::WaitingForDeploy;
    }
    if (oneOf(managerState, {"ScheduleFailed"}))
        return S::CouldNotHonor;
    // Reached by states that no row names, an empty one included. Unlike the empty optional, this
    // replaces the state held so far.
    return S::Idle;
}

// Whole minutes from the controller's clock to the scheduled time, cut
// towards zero, are negative. An unreadable clock or time counts 0: not
// passed.
bool CToviInterface::scheduledTimeHasPassed(const QString& scheduledTime)
{
    const QDateTime scheduled = QDateTime::fromString(scheduledTime, Qt::ISODate);
    const QDateTime now = QDateTime::fromString(getVantorCurrentTime(), Qt::ISODate);
    // With a schedule at 12:00:00 and the clock at 12:00:59 the result is -59 / 60 = 0, not yet
    // passed; at 12:01:00 it is -60 / 60 = -1, passed.
    return now.secsTo(scheduled) / 60 < 0;
}
