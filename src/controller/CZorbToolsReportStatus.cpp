// The status report: reading the status fields, printing them, and the
// user-action text decided by mode, requestor and request state.
#include "CZorbToolsReport.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "MemberNames.h"
#include "RegistryMessage.h"
#include "RetCode.h"
#include "ScheduleClock.h"

#include <QDateTime>

namespace {

const QString kTool = ZORBTOOLS_NS;
const QString kSettings = ZORBTOOLS_SETTINGS_NS;
const QString kManager = OS_SETTINGS_NS;
const QString kHalyard = QStringLiteral("ZorbHalyard");
// The shown name, unlike the stored requestor above. displayStatusFields recognises the manager by
// this same text, written there as a literal, so both must change together.
const QString kHalyardName = QStringLiteral("ZORBE Halyard");
const QString kMessageIds = QStringLiteral("AdditionalMessageIDs");

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Explains the status Waiting with the time left or passed; any other status is returned
// unchanged. Both times must be readable before they are compared, and the clock is tested first,
// so its message wins when both are bad.
QString scheduleStatusText(const QString& status, const QString& controllerTime, const QString& scheduledTime)
{
    if (!same(status, "Waiting"))
        return status;
    const QDateTime now = ScheduleClock::instant(controllerTime);
    if (!now.isValid())
        return QStringLiteral("%1 (the time remaining is unknown: the controller's clock could not be read)")
            .arg(status);
    const QDateTime then = ScheduleClock::instant(scheduledTime);
    if (!then.isValid())
        return QStringLiteral("%1 (the time remaining is unknown: the scheduled time is no date and time)")
            .arg(status);
    // Positive while the scheduled time is still ahead: 30 reads as 30 minutes remaining, and 0
    // already counts as passed.
    const int minutes = ScheduleClock::minutesBetween(now, then);
    if (minutes > 0)
        return QStringLiteral("%1 (%2 minutes remaining until deployment)").arg(status).arg(minutes);
    // Exactly -15 is still inside the window and falls to the last text, which negates it to 15;
    // -16 is reported as Missed. The word replaces Waiting in the report alone, as the document is
    // not written.
    if (minutes < -15)
        return QStringLiteral("%1 (More than 15 minutes have passed since the scheduled time, schedule could not be "
                              "honored)")
            .arg(QStringLiteral("Missed"));
    return QStringLiteral("%1 (%2 minutes have passed since the scheduled time, schedule will be executed in next "
                          "polling interval)")
        .arg(status)
        .arg(-minutes);
}

// Takes a copy because the masking edits its argument in place; the caller's string keeps its
// value.
QString masked(QString uri)
{
    CGlobal::maskUsernameAndPassword(uri);
    return uri;
}

} // namespace

// Builds the one-line summary of BIOS, storage and deploy state. The task settings are read just
// for an offline report, so otherwise the first two show as N/A.
QString CZorbToolsReport::taskStatusText(bool offline)
{
    if (m_namespaces.isPendleMode())
        return QStringLiteral("To get the Vantor Queued Update Deploy status, refer the Inventory Report");
    QString bios, storage;
    if (offline) {
        // A later task of a type overwrites an earlier one.
        for (const HSharedPtr& task :
             m_namespaces.getHIntentList(ZORBTOOLS_TASKSETTINGS_NS, QStringLiteral("TaskSettings"))) {
            bool ok = false;
            const HSharedPtr properties = task->gh(QStringLiteral("Properties"), ok);
            // Each step goes on only if the one before succeeded, and ok carries the result along,
            // so no null record is dereferenced. A task without readable BaselineSettings or with
            // a Type that is not a string is skipped.
            const HSharedPtr baseline = ok ? properties->gh(QStringLiteral("BaselineSettings"), ok) : HSharedPtr();
            const QString type = ok ? baseline->gs(QStringLiteral("Type"), ok) : QString();
            if (!ok || baseline->type(QStringLiteral("Type")) != QMetaType::QString)
                continue;
            // A task without results is not skipped: its state is empty, so it also clears the
            // state of an earlier task of the same type, which then shows as N/A.
            const HSharedPtr results = properties->gh(QStringLiteral("TaskResults"), ok);
            const QString state = ok ? results->gs(QStringLiteral("TaskState"), ok) : QString();
            if (same(type, "BIOS"))
                bios = state;
            else if (same(type, "STORAGE"))
                storage = state;
        }
    }
    const auto orNa = [](const QString& state) { return state.isEmpty() ? QStringLiteral("N/A") : state; };
    // A finished BIOS task, no storage task and a staged request give "Bios:Completed;
    // LocalStorage:N/A; Deploy:Staged" if those are the stored words. Passing all three to one arg
    // call keeps a percent sign in one state from being taken as a placeholder.
    return QStringLiteral("Bios:%1; LocalStorage:%2; Deploy:%3")
        .arg(orNa(bios), orNa(storage), m_namespaces.getString(kSettings, QStringLiteral("RequestStatus")));
}

// Any requestor but the Halyard is shown under its stored name and gets no URL or deploy type;
// displayStatusFields leaves out both lines in that case.
void CZorbToolsReport::readManager(const QString& requestor)
{
    if (requestor.compare(kHalyard, Qt::CaseInsensitive) != 0) {
        m_reportContent->amm(QStringLiteral("System Update Manager"), requestor);
        return;
    }
    m_reportContent->amm(QStringLiteral("System Update Manager"), kHalyardName);
    // Without the manager's document its members stay empty: after a failed
    // first fetch the interface would raise on the second of them.
    if (!m_namespaces.checkOSSettingsExists()) {
        m_reportContent->amm(QStringLiteral("Deploy Type"), QString());
        return;
    }
    const QString url = m_namespaces.getString(kManager, QStringLiteral("ApplianceUri"));
    if (!url.isEmpty())
        m_reportContent->amm(QStringLiteral("Update Manager URL"), masked(url));
    m_reportContent->amm(QStringLiteral("Deploy Type"), m_namespaces.getString(kManager, QStringLiteral("InstallType")));
}

// Turns the two option records into text. Rewrite or Downgrade, either one, is enough for a forced
// deploy.
void CZorbToolsReport::readOptions()
{
    const HSharedPtr installation = m_namespaces.getHIntent(kSettings, QStringLiteral("InstallationOptions"));
    if (installation && (MemberNames::anySet(*installation, QStringLiteral("Rewrite"))
                         || MemberNames::anySet(*installation, QStringLiteral("Downgrade"))))
        m_reportContent->amm(QStringLiteral("Force Deploy"), QStringLiteral("Yes"));
    const HSharedPtr optional = m_namespaces.getHIntent(kSettings, QStringLiteral("OptionalComponents"));
    // No record leaves the seeded empty value, which differs from a record with nothing set, shown
    // as "None".
    if (!optional)
        return;
    QStringList names;
    // The order is that of this list and not of the document: with WBEM and SNMP set, the line
    // reads "SNMP,WBEM".
    for (const QString& name : {QStringLiteral("BRUME"), QStringLiteral("SNMP"), QStringLiteral("WBEM")})
        if (MemberNames::anySet(*optional, name))
            names << name;
    m_reportContent->amm(QStringLiteral("Optional Components"),
                         names.isEmpty() ? QStringLiteral("None") : names.join(QLatin1Char(',')));
}

void CZorbToolsReport::readSchedule()
{
    const HSharedPtr schedule = m_namespaces.getHIntent(kSettings, QStringLiteral("Schedule"));
    bool ok = false;
    const QString dateTime = schedule ? schedule->gs(QStringLiteral("DateTime"), ok) : QString();
    // Without a date none of the schedule labels is filled, and displayStatusFields hides them all
    // by testing the scheduled time. Past this point schedule cannot be null, since a null one
    // gives an empty date.
    if (dateTime.isEmpty())
        return;
    m_reportContent->amm(QStringLiteral("Scheduled Time in UTC"),
                         QStringLiteral("%1(+15 minutes window to execute the schedule)").arg(dateTime));
    // Fetched once and used twice, so the time shown and the minutes worked out from it agree.
    const QString now = m_namespaces.getVantorCurrentTime();
    m_reportContent->amm(QStringLiteral("Current Vantor Time in UTC"), now);
    m_reportContent->amm(QStringLiteral("Scheduled Status"),
                         scheduleStatusText(schedule->gs(QStringLiteral("ScheduleStatus"), ok), now, dateTime));
}

void CZorbToolsReport::readUserAction(bool offline)
{
    const int mode = m_namespaces.getUpdateMode();
    KAVO_LOG(CLogger::INFO, QStringLiteral("Update mode = %1").arg(mode));
    // In this range the update mode is itself a return code, so it converts to a message ID whose
    // resolution is the text. The test relies on the codes between the two bounds all being queued
    // update states.
    if (mode >= RC_VANTOR_QUEUED_UPDATE_PENDING && mode <= RC_VANTOR_QUEUED_UPDATE_DISABLED) {
        const QString id = convertRetCodeToMessageID(RetCode(mode));
        KAVO_LOG(CLogger::INFO, QStringLiteral("Message code = %1").arg(id));
        m_reportContent->amm(QStringLiteral("User Action Needed"), getResolutionForMessageID(id, false, false));
        return;
    }
    QString text;
    // When no text could be decided the label is not written, but its line is still listed by
    // displayStatusFields.
    if (getUserActionNeededFromModeAndState(offline, text) == RC_OK)
        m_reportContent->amm(QStringLiteral("User Action Needed"), text);
}

// Adds the progress line for a running online request. Each early return leaves the member absent,
// and displayStatusFields takes that absence as the sign to omit the line.
void CZorbToolsReport::readCurrentOperation(bool offline)
{
    if (offline || m_namespaces.getBool(kSettings, QStringLiteral("EnableVantorQueuedUpdates")))
        return;
    if (m_requestStatus != QLatin1String("Staging") && m_requestStatus != QLatin1String("Installing")
        && m_requestStatus != QLatin1String("Activating"))
        return;
    const HIntentList records = m_namespaces.getHIntentList(kSettings, kMessageIds);
    if (records.isEmpty())
        return;
    bool ok = false;
    // The first record alone supplies both the ID and its arguments; later ones are ignored.
    const QString messageId = records.first()->gs(QStringLiteral("MessageID"), ok);
    if (messageId.isEmpty())
        return;
    const RegistryMessageId id = splitMessageId(messageId);
    if (id.bareId == convertRetCodeToMessageID(RC_SUCCESS))
        return;
    QStringList arguments = records.first()->gsl(QStringLiteral("MessageArgs"), ok);
    // The engine's progress message: its last three arguments are the ones
    // it shows.
    if (id.bareId.contains(QLatin1String("ComponentDeploymentInProgress")))
        arguments = arguments.mid(qMax(0, arguments.size() - 3));
    // The message text is asked for along with the resolution, since the arguments are filled into
    // the result. An ID that is not from the tool's own registry is looked up in the engine's.
    const QString text = getResolutionForMessageID(id.bareId, true, !id.ownRegistry);
    m_reportContent->amm(QStringLiteral("Current Operation Status"), fillMessageArguments(text, arguments));
}

// Gathers every value before anything is printed. m_requestStatus has to be set before
// readCurrentOperation, which decides by it.
void CZorbToolsReport::readStatusFields(bool offline)
{
    const QString taskStatus = taskStatusText(offline);
    m_requestStatus = m_namespaces.getString(kSettings, QStringLiteral("RequestStatus"));
    const QString requestor = m_namespaces.getString(kTool, QStringLiteral("OperationRequestor"));
    m_reportContent->amm(QStringLiteral("Task Status"), taskStatus);
    KAVO_LOG(CLogger::INFO, QStringLiteral("State = %1 Update Manager = %2").arg(m_requestStatus, requestor));
    readManager(requestor);
    m_reportContent->amm(QStringLiteral("Staging Directory"),
                         m_namespaces.getString(kTool, QStringLiteral("StagingDirectory")));
    m_reportContent->amm(QStringLiteral("Baseline URI"),
                         masked(m_namespaces.getString(kSettings, QStringLiteral("UriBaseline"))));
    const QString version = m_namespaces.getString(kSettings, QStringLiteral("UriBaselineVersion"));
    m_reportContent->amm(QStringLiteral("Baseline Version"),
                         version.isEmpty() ? QStringLiteral("Waiting for staging") : version);
    m_reportContent->amm(QStringLiteral("Mode of Operation"), m_namespaces.getString(kTool, QStringLiteral("Mode")));
    m_reportContent->amm(QStringLiteral("Polling Interval In Minutes"),
                         m_namespaces.getInteger(kTool, QStringLiteral("PollingIntervalInMinutes")));
    readOptions();
    readSchedule();
    m_reportContent->amm(QStringLiteral("EnableVantorQueuedUpdates"),
                         m_namespaces.getBool(kSettings, QStringLiteral("EnableVantorQueuedUpdates")));
    readUserAction(offline);
    readCurrentOperation(offline);
    // Goes in as the starting value and is stored if the adapter succeeds; on failure the label is
    // left unwritten.
    QString state = QStringLiteral("None");
    if (m_adapter.getSecurityStatus(state) == RC_OK)
        m_reportContent->amm(QStringLiteral("Vantor Security Mode"), state);
}

// Prints from the table below, whose order is the order of the report. Which lines appear depends
// on what the read steps stored, so readStatusFields must have run.
void CZorbToolsReport::displayStatusFields()
{
    bool ok = false;
    const auto value = [this, &ok](const char* label) { return m_reportContent->gs(QLatin1String(label), ok); };
    const bool manager = same(value("System Update Manager"), "ZORBE Halyard");
    const bool queued = m_namespaces.isPendleMode();
    // The scheduled time stands for the whole schedule group, because readSchedule writes it only
    // when a date exists.
    const bool scheduled = !value("Scheduled Time in UTC").isEmpty();
    const struct
    {
        const char* label;
        bool shown;
    } lines[] = {
        {"System Update Manager", true},
        {"Update Manager URL", manager},
        {"Deploy Type", manager},
        {"Task Status", true},
        {"Staging Directory", true},
        {"Baseline URI", !queued},
        {"Baseline Version", !queued},
        {"Mode of Operation", true},
        {"Polling Interval In Minutes", true},
        {"Force Deploy", true},
        {"Optional Components", true},
        {"Scheduled Status", scheduled},
        {"Scheduled Time in UTC", scheduled},
        {"Current Vantor Time in UTC", scheduled && !value("Current Vantor Time in UTC").isEmpty()},
        {"EnableVantorQueuedUpdates", true},
        {"User Action Needed", true},
        {"Current Operation Status", m_reportContent->hasMember(QStringLiteral("Current Operation Status"))},
        {"Vantor Security Mode", true},
    };
    for (const auto& line : lines)
        if (line.shown)
            displayOneLineComponentReport(QString::fromLatin1(line.label));
}
