// The status report against the simulator: whole reports byte for byte, one
// per branch (own and manager-owned request, task-queue mode, offline task
// states, optional components, force deploy); the schedule's text; the
// user-action table; the current operation; which inventory report follows;
// what a warm report costs; secrets never shown; a missing member raising
// before any line.
#include "ReportFixture.h"

#include "SimManagers.h"

#include <QDateTime>

using kavotest::captureStdout;
using kavotest::json;
using kavotest::logCount;
using kavotest::readFile;
using kavotest::ReportFixture;
using kavotest::reportLines;

namespace {

// The idle sentence depends on who made the request: this one is for the administrator's own, the
// next for one made by a manager. The table of user actions checks both.
const char* const kIdleOwn = "To perform the firmware updates import the server to Halyard or use Vantor Tessary. If "
                             "imported into Halyard create a server profile with a firmware baseline and apply the "
                             "profile to the server.";
const char* const kIdleManaged = "If the mode is one of the auto modes, wait for the service to start the operation / "
                                 "If the mode is onDemand, execute any command to update the status";
// Shared by several rows of the user-action table, where the same state and mode would give "None"
// if the message IDs did not report a running engine.
const char* const kEngineRunning = "An instance of MIREL is found to be running. Stage/Deploy operation cannot be "
                                   "performed when MIREL is running.";

// 2030-01-01T00:00:00Z
const std::time_t kNow = 1893456000;

// Qt::UTC makes the ISO text end in "Z", so isoAt(kNow) is "2030-01-01T00:00:00Z", the same form
// in which the report shows the controller's clock.
std::string isoAt(std::time_t t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate).toStdString();
}

class ReportStatus : public ReportFixture
{
protected:
    // Sets the schedule and the clock together, since the remaining minutes are the difference
    // between them. The changes are made to the fixture's documents, so call it before the report
    // is produced.
    void schedule(const std::string& dateTime, const char* status)
    {
        m_settings["Schedule"]["DateTime"] = dateTime;
        m_settings["Schedule"]["ScheduleStatus"] = status;
        m_clock = kNow;
    }
};

// The whole report of an own request on the installed defaults, but for
// its task status and user action.
std::string ownRequestReport(const std::string& taskStatus, const std::string& userAction)
{
    // The order of the lines is part of the expectation. There are no schedule lines and no line
    // for a current operation, so this text fits only requests that have neither.
    return reportLines({
        {"System Update Manager", "OS Administrator"},
        {"Task Status", taskStatus},
        {"Staging Directory", "/var/tmp/kavo/stagingdirectory"},
        {"Baseline URI", "None"},
        {"Baseline Version", "Waiting for staging"},
        {"Mode of Operation", "OnDemand"},
        {"Polling Interval In Minutes", "60"},
        {"Force Deploy", "No"},
        {"Optional Components", "None"},
        {"EnableVantorQueuedUpdates", "false"},
        {"User Action Needed", userAction},
        {"Vantor Security Mode", "Production"},
    });
}

TEST_F(ReportStatus, OwnRequestWithTheDefaults)
{
    EXPECT_EQ(report(), ownRequestReport("Bios:N/A; LocalStorage:N/A; Deploy:Idle", kIdleOwn));
}

// The manager's request: its URL and install type, masked; a baseline URI
// with a login is masked too, and the password shows nowhere: not in the
// file, not on the console, not in the log.
TEST_F(ReportStatus, ManagerOwnedRequestAndNoSecretShown)
{
    m_tool["OperationRequestor"] = "ZorbHalyard";
    m_manager["ApplianceUri"] = "https://admin:p@ss=/w:rd@halyard.example/ui";
    m_manager["InstallType"] = "FirmwareOnly";
    m_settings["UriBaseline"] = "http://depot:p@ss=/w:rd@depot.example/b.iso";
    // A version that is set is shown as it stands; the installed defaults give "Waiting for
    // staging" on the same line.
    m_settings["UriBaselineVersion"] = "2030.01.0";
    const std::string text = report();
    EXPECT_EQ(text, reportLines({
                        {"System Update Manager", "ZORBE Halyard"},
                        {"Update Manager URL", "https://<********>halyard.example/ui"},
                        {"Deploy Type", "FirmwareOnly"},
                        {"Task Status", "Bios:N/A; LocalStorage:N/A; Deploy:Idle"},
                        {"Staging Directory", "/var/tmp/kavo/stagingdirectory"},
                        {"Baseline URI", "http://<********>depot.example/b.iso"},
                        {"Baseline Version", "2030.01.0"},
                        {"Mode of Operation", "OnDemand"},
                        {"Polling Interval In Minutes", "60"},
                        {"Force Deploy", "No"},
                        {"Optional Components", "None"},
                        {"EnableVantorQueuedUpdates", "false"},
                        {"User Action Needed", kIdleManaged},
                        {"Vantor Security Mode", "Production"},
                    }));
    // The console report runs on a fresh interface, so it has to read and mask the addresses by
    // itself.
    const QByteArray console = captureStdout([this] {
        CZorbToolsReport r(m_session.freshTovi(), m_session.adapter(), "", false);
        r.printResults(false);
    });
    EXPECT_EQ(console.toStdString(), text);
    // The two halves of the password are searched for separately, so a mask that removes only one
    // part of it is caught too. The log text is searched as well, because the addresses could be
    // written there while the report is built.
    for (const QByteArray& shown : {QByteArray::fromStdString(text), console, kavotest::logText().toUtf8()}) {
        EXPECT_FALSE(shown.contains("p@ss")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("w:rd"));
    }
}

// The manager's request without the manager's document: its lines stay
// empty, nothing raises.
TEST_F(ReportStatus, ManagerOwnedWithoutTheManagersDocument)
{
    m_tool["OperationRequestor"] = "ZorbHalyard";
    const std::string text = report();
    // A full line is 82 characters and a newline, so the first three lines are 3 * 83 = 249 bytes.
    // Only these are compared here; the two manager lines must be present with empty values and
    // not be left out.
    EXPECT_EQ(text.substr(0, 3 * 83), reportLines({
                                          {"System Update Manager", "ZORBE Halyard"},
                                          {"Update Manager URL", ""},
                                          {"Deploy Type", ""},
                                      }));
    EXPECT_EQ(valueOf(text, "User Action Needed"), kIdleManaged);
}

// The task-queue mode: no baseline lines, the queue's sentence, the queue
// mode's resolution, and no inventory report, whatever the state.
TEST_F(ReportStatus, TaskQueueMode)
{
    m_settings["EnableVantorQueuedUpdates"] = true;
    // "Staged" together with an inventory document would otherwise bring the staging form of the
    // inventory report. The queue mode has to suppress it, and the comparison of the whole file
    // below would show any line that follows.
    m_settings["RequestStatus"] = "Staged";
    m_inventory = json(R"({"ComponentCount": 1, "HasFailedDependencies": false})");
    m_sim.redfish().setTaskQueue(json(R"([{"State":"Pending"}])"), -1);
    layOut();
    // The check runs first and on the same interface that the report gets, with no freshTovi()
    // between them, so that the report meets an interface on which the mode has already been
    // determined.
    ASSERT_EQ(m_session.tovi().checkUpdateMode(), 83);
    {
        CZorbToolsReport r(m_session.tovi(), m_session.adapter(), kResults, true);
        r.printResults(false);
    }
    EXPECT_EQ(readFile(kResults).toStdString(),
              reportLines({
                  {"System Update Manager", "OS Administrator"},
                  {"Task Status", "To get the Vantor Queued Update Deploy status, refer the Inventory Report"},
                  {"Staging Directory", "/var/tmp/kavo/stagingdirectory"},
                  {"Mode of Operation", "OnDemand"},
                  {"Polling Interval In Minutes", "60"},
                  {"Force Deploy", "No"},
                  {"Optional Components", "None"},
                  {"EnableVantorQueuedUpdates", "true"},
                  {"User Action Needed", "Wait until the controller has run the queued updates."},
                  {"Vantor Security Mode", "Production"},
              }));
    EXPECT_EQ(logCount("INFO", "Pendle Mode : Fetch Vantor task queue directly"), 1);
}

// Offline, the task states of the configuration tasks show; a task without
// results shows none.
TEST_F(ReportStatus, OfflineTaskStates)
{
    Json::Value bios = m_taskSettings["TaskSettings"][0];
    bios["Properties"]["BaselineSettings"]["Type"] = "BIOS";
    bios["Properties"]["TaskResults"]["TaskState"] = "Running";
    // The storage task is copied after the BIOS task got its state, then loses its results. Its
    // "N/A" therefore shows that the BIOS task's "Running" does not carry over.
    Json::Value storage = bios;
    storage["Properties"]["BaselineSettings"]["Type"] = "storage";
    storage["Properties"].removeMember("TaskResults");
    Json::Value untyped = bios;
    // A type that is not a string must neither raise nor match. This task says "Failed" and comes
    // last in the list, so the word would appear in the status line if the task were taken for one
    // of the other two.
    untyped["Properties"]["BaselineSettings"]["Type"] = 7;
    untyped["Properties"]["TaskResults"]["TaskState"] = "Failed";
    m_taskSettings["TaskSettings"] = Json::Value(Json::arrayValue);
    for (const Json::Value& task : {bios, storage, untyped})
        m_taskSettings["TaskSettings"].append(task);
    m_settings["RequestStatus"] = "Staging";
    m_settings["OperationMode"] = "Offline";
    // Online, this record would add a current operation line while staging. The expected report
    // has none, so the offline argument alone must keep it out.
    messageIds({messageRecord("KAVO.2.4.0.StageComponent", {"x.zip"})});
    // No current operation offline, and no inventory while staging.
    EXPECT_EQ(report(true), ownRequestReport("Bios:Running; LocalStorage:N/A; Deploy:Staging",
                                             "Staging is in progress and will take several minutes to complete"));
}

TEST_F(ReportStatus, OptionalComponentsAndForceDeploy)
{
    // An absent section gives an empty value, while one with nothing switched on gives "None".
    // Names are shown in upper case and alphabetical order, not in the document's. Either
    // "Rewrite" or "Downgrade" is enough for a forced deploy; "FirmwareOnly" does not count. The
    // string "yes" is not a boolean true and switches nothing on.
    const struct
    {
        const char* optional;      // nullptr: absent
        const char* installation;  // nullptr: absent
        const char* shownOptional;
        const char* shownForce;
    } cases[] = {
        {nullptr, nullptr, "", "No"},
        {R"({"SNMP": false, "WBEM": false, "Brume": false})", R"({"Rewrite": false, "Downgrade": false})", "None",
         "No"},
        {R"({"SNMP": false, "WBEM": true, "Brume": true})", R"({"Rewrite": true, "Downgrade": false})", "BRUME,WBEM",
         "Yes"},
        {R"({"SNMP": true, "WBEM": true, "Brume": true})", R"({"Rewrite": false, "Downgrade": true})",
         "BRUME,SNMP,WBEM", "Yes"},
        {R"({"SNMP": "yes"})", R"({"FirmwareOnly": true})", "None", "No"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownOptional);
        // Both sections are removed first, so a row with nullptr tests a missing section and not
        // the one left by the row before.
        m_settings.removeMember("OptionalComponents");
        m_settings.removeMember("InstallationOptions");
        if (c.optional)
            m_settings["OptionalComponents"] = json(c.optional);
        if (c.installation)
            m_settings["InstallationOptions"] = json(c.installation);
        m_session.freshTovi();
        const std::string text = report();
        EXPECT_EQ(valueOf(text, "Optional Components"), c.shownOptional);
        EXPECT_EQ(valueOf(text, "Force Deploy"), c.shownForce);
    }
}

// "Waiting": minutes to the scheduled time on the controller's clock,
// truncated toward zero; up to 15 minutes behind it is still to come, more
// is missed; from a time that does not parse nothing is computed. Other
// states pass.
TEST_F(ReportStatus, ScheduleText)
{
    const char* const passed = " minutes have passed since the scheduled time, schedule will be executed in next "
                               "polling interval)";
    // The seconds are divided by 60 and the fraction dropped: 90 gives 1 minute remaining, 59
    // gives 0, and 0 already reads as passed. Behind the time, 959 seconds give 15 and are still
    // in the window, while 960 give 16 and count as missed. "waiting" is recognised in any case
    // and shown as spelt. A state such as "In Progress" is shown without any minutes.
    const struct
    {
        std::string dateTime;
        const char* status;
        std::string shown;
    } cases[] = {
        {isoAt(kNow + 90), "Waiting", "Waiting (1 minutes remaining until deployment)"},
        {isoAt(kNow + 59), "Waiting", std::string("Waiting (0") + passed},
        {isoAt(kNow), "waiting", std::string("waiting (0") + passed},
        {isoAt(kNow - 959), "Waiting", std::string("Waiting (15") + passed},
        {isoAt(kNow - 960), "Waiting",
         "Missed (More than 15 minutes have passed since the scheduled time, schedule could not be honored)"},
        {"some day", "Waiting", "Waiting (the time remaining is unknown: the scheduled time is no date and time)"},
        {isoAt(kNow + 3600), "In Progress", "In Progress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dateTime);
        schedule(c.dateTime, c.status);
        m_session.freshTovi();
        const std::string text = report();
        EXPECT_EQ(valueOf(text, "Scheduled Status"), c.shown);
        // The scheduled time is shown as it was entered, even "some day", with the window's note
        // attached without a space.
        EXPECT_EQ(valueOf(text, "Scheduled Time in UTC"),
                  c.dateTime + "(+15 minutes window to execute the schedule)");
        EXPECT_EQ(valueOf(text, "Current Vantor Time in UTC"), "2030-01-01T00:00:00Z");
        // The three schedule lines come after the options, in their order.
        EXPECT_LT(text.find("Optional Components"), text.find("Scheduled Status"));
        EXPECT_LT(text.find("Scheduled Status"), text.find("Scheduled Time in UTC"));
        EXPECT_LT(text.find("Scheduled Time in UTC"), text.find("Current Vantor Time in UTC"));
        EXPECT_LT(text.find("Current Vantor Time in UTC"), text.find("EnableVantorQueuedUpdates"));
    }
}

// A controller whose clock cannot be read (answered 404, as a service that
// only publishes documents answers) and a schedule years ahead: the time
// remaining is unknown, nothing is computed from the empty time, and the
// clock's line is left out.
TEST_F(ReportStatus, AClockThatCannotBeReadGivesNoTimeRemaining)
{
    // Five times 366 days are 158,112,000 seconds, which still fits the int arithmetic used here.
    // Computed from a working clock, this would show 2,635,200 minutes remaining.
    schedule(isoAt(kNow + 5 * 366 * 86400), "Waiting");
    m_sim.script("GET", "/redfish/v1/Managers/1/DateTime/", 404, "{}", -1);
    const std::string text = report();
    EXPECT_EQ(valueOf(text, "Scheduled Status"),
              "Waiting (the time remaining is unknown: the controller's clock could not be read)");
    EXPECT_EQ(valueOf(text, "Current Vantor Time in UTC"), "<none>");
    // Searches the whole report, so a computed number of minutes is caught wherever it is printed,
    // not just in the status line.
    EXPECT_EQ(text.find("0 minutes"), std::string::npos) << text;
    EXPECT_EQ(text.find("have passed"), std::string::npos) << text;
}

// Every row of the user-action table, and the failure road.
TEST_F(ReportStatus, UserActionTable)
{
    const std::string engine = "KAVO.2.4.0.MirelRunningInstanceFound";
    // Names start with the number of the table row they test, and the defaults at the end spare
    // most rows the environment, operation mode and verify fields. Request states count only as
    // spelt, so "idle" gives an empty value, whereas modes, requestors, "offline" and "AUTOVERIFY"
    // match in any case. Whether a schedule is waiting changes the answer: "AutoStage" with
    // "Scheduled" is told to change the mode when one is, and a "Pending" request in the same mode
    // gets "None" when none is.
    const struct
    {
        const char* name;
        const char* status;
        const char* mode;
        const char* requestor;
        bool waiting;          // a schedule "Waiting" ahead
        bool engineRunning;    // the message IDs hold the engine's running instance
        const char* expected;  // nullptr: the line's value is empty
        bool offline = false;
        const char* operationMode = "Online";
        const char* verify = "noVerify";
    } rows[] = {
        {"1 offline mode online", "Idle", "OnDemand", "OS Administrator", false, false,
         "Mode is recognised as Offline, but the Environment is Online. \"stage\", \"deploy\" and \"deployreboot\" "
         "commands are not allowed.",
         false, "offline"},
        {"1 not when offline", "Idle", "OnDemand", "OS Administrator", false, false, kIdleOwn, true, "Offline"},
        {"2 manager", "Idle", "AutoDeploy", "ZorbHalyard", false, false, kIdleManaged},
        {"2 appliance", "Idle", "OnDemand", "vantor tessary", false, false, kIdleManaged},
        {"3 own", "Idle", "OnDemand", "OS Administrator", false, false, kIdleOwn},
        // Row 4 (service not running) cannot fire: the service check always
        // finds the service running.
        {"5 manager, mode", "Pending", "OnDemand", "ZorbHalyard", true, false,
         "Current mode is not supported for schedule, please make sure that mode is changed to AutoDeployReboot "
         "before schedule time."},
        {"6 other, mode", "Scheduled", "AutoStage", "OS Administrator", true, false,
         "Current mode is not supported for schedule, please make sure that mode is changed to "
         "AutoDeploy/AutoDeployReboot before schedule time."},
        {"7 engine", "Pending", "AutoDeploy", "ZorbHalyard", true, true, kEngineRunning},
        {"7 none", "Scheduled", "autodeployreboot", "OS Administrator", true, false, "None"},
        {"8 on demand", "Pending", "ondemand", "OS Administrator", false, false,
         "Execute \"stage\" or \"deploy\" or \"deployreboot\" command to stage or deploy the components"},
        {"9 engine", "Scheduled", "AutoDeployReboot", "OS Administrator", false, true, kEngineRunning},
        {"9 none", "Pending", "AutoStage", "OS Administrator", false, false, "None"},
        {"10", "Staging", "OnDemand", "OS Administrator", false, false,
         "Staging is in progress and will take several minutes to complete"},
        {"11", "Staged", "AutoStage", "OS Administrator", false, false,
         "Execute \"deploy\" or \"deployreboot\" command to deploy the components"},
        {"12 none", "Staged", "AutoDeploy", "OS Administrator", false, false, "None"},
        {"12 engine", "Staged", "AutoDeployReboot", "OS Administrator", false, true, kEngineRunning},
        {"13", "Installing", "OnDemand", "OS Administrator", false, false,
         "Deploy is in progress, user needs to wait for the operation to complete"},
        {"14", "InstalledPendingReboot", "AutoDeploy", "OS Administrator", false, false,
         "Execute \"activate\" or \"deployreboot\" command to reboot the system to activate the components"},
        {"15", "InstalledPendingReboot", "AutoDeployReboot", "OS Administrator", false, false, "None"},
        {"16", "Activating", "AutoDeploy", "OS Administrator", false, false, "None"},
        {"17", "Activating", "OnDemand", "OS Administrator", false, false,
         "Execute verify command after the system gets rebooted"},
        {"18", "Activating", "OnDemand", "OS Administrator", false, false,
         "Verification is automatic, user needs to wait until the state moves to Activated", false, "Online",
         "AUTOVERIFY"},
        {"19", "Activated", "OnDemand", "OS Administrator", false, false,
         "None. Activation is complete and node is updated with the current baseline"},
        // The settings' check lets only the known states in, in any case.
        {"21 states keep their case", "idle", "OnDemand", "OS Administrator", false, false, nullptr},
        {"21 activated in capitals", "ACTIVATED", "OnDemand", "OS Administrator", false, false, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        m_settings["RequestStatus"] = r.status;
        m_settings["OperationMode"] = r.operationMode;
        m_tool["Mode"] = r.mode;
        m_tool["OperationRequestor"] = r.requestor;
        m_tool["Verify"] = r.verify;
        // Both branches set the same future time and clock, so the schedule's status alone decides
        // whether a schedule counts as waiting. Setting it in both also clears what the previous
        // row left.
        if (r.waiting)
            schedule(isoAt(kNow + 3600), "Waiting");
        else
            schedule(isoAt(kNow + 3600), "Idle");
        messageIds({messageRecord(r.engineRunning ? engine : "KAVO.2.4.0.Success")});
        m_session.freshTovi();
        EXPECT_EQ(valueOf(report(r.offline), "User Action Needed"), r.expected ? r.expected : "");
    }
    // Checked once after the loop, so it covers the reports of all rows.
    EXPECT_EQ(logCount("", "Currently KAVO Service is not running, KAVO service must be running at the scheduled "
                           "time for deployment to happen."),
              0);
}

// A failure state takes the last usable message ID's message and
// resolution with its arguments; without one, the request's own message
// ID's resolution; without any text the line stays empty.
TEST_F(ReportStatus, FailureResolution)
{
    // Needed for the row with a MIREL ID, whose text comes from the engine's registry; the KAVO
    // and ZORBKAVO IDs are looked up in the tool's own.
    layEngineRegistry();
    // The search runs from the last record back and passes over "Success", empty IDs and
    // "FailedDependencyComponent", so the first row ends at ClearStagingFailed in the middle. A
    // record gives message and resolution together, with arguments filled in one pass: the status
    // "%1" stays as text beside "nic.vib". The request's own ID gives the resolution alone. An ID
    // without an entry leaves the value empty.
    const struct
    {
        const char* name;
        const char* status;
        std::vector<Json::Value> records;
        const char* requestMessageId;
        const char* expected;
    } cases[] = {
        {"a tool ID between Success and FailedDependencyComponent", "InstallFailed",
         {messageRecord("Success"), messageRecord("KAVO.2.4.0.ClearStagingFailed"),
          messageRecord("KAVO.2.4.0.FailedDependencyComponent", {"a.vib"})},
         "",
         "Clearing the staging directory failed.Check the staging directory's permissions and free space, then "
         "retry."},
        {"the last usable wins, its arguments filled", "StageFailed",
         {messageRecord("KAVO.2.4.0.ClearStagingFailed"), messageRecord("ZORBKAVO.2.3.0.InvalidBaselineUriDetail",
                                                                        {"http://h/x.iso"})},
         "",
         "The baseline URI http://h/x.iso is not valid.Provide a baseline URI that starts with http:// or https:// "
         "and ends with .iso."},
        {"an engine ID from the engine's registry", "ActivateFailed",
         {messageRecord("MIREL.8.0.ComponentInstallFailed", {"nic.vib", "%1"})},
         "",
         "The component nic.vib failed to install with the status %1. Review the engine's log of nic.vib and deploy "
         "again."},
        {"none usable: the request's message ID", "ScheduleFailed",
         {messageRecord("Success"), messageRecord(""), messageRecord("KAVO.2.4.0.FailedDependencyComponent")},
         "InsufficientDiskSpace", "Free disk space in the staging directory or choose another staging directory."},
        {"nothing found", "InstallFailed", {messageRecord("KAVO.2.4.0.NoSuchMessage")}, "", ""},
        {"nothing at all", "InstallFailed", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings["RequestStatus"] = c.status;
        // Set for every row, also to an empty ID, so that the fallback of one row cannot answer
        // for the next.
        m_settings["MessageID"] = c.requestMessageId;
        messageIds(c.records);
        m_session.freshTovi();
        EXPECT_EQ(valueOf(report(), "User Action Needed"), c.expected);
    }
}

// The current operation's text: only for "Staging", "Installing" and
// "Activating" as spelt, online, queued updates off; the engine's progress
// keeps its last three arguments; arguments are filled once.
TEST_F(ReportStatus, CurrentOperationStatus)
{
    layEngineRegistry();
    // Here the first record counts, not the last: a second one is ignored, and an empty first one
    // means no line. From the progress arguments x, y, nic.vib, 2, 5 the last three fill %1 to %3,
    // giving "nic.vib (2 of 5)". With only two arguments both are used and %3 stays; the inserted
    // "%2" is not filled again. An unknown ID still prints the line with an empty value, while
    // "Success" prints none.
    const struct
    {
        const char* name;
        const char* status;
        bool offline, queued;
        std::vector<Json::Value> records;
        const char* expected;   // nullptr: no line
    } cases[] = {
        {"tool ID, resolution None", "Staging", false, false, {messageRecord("KAVO.2.4.0.StageComponent", {"a.zip"})},
         "The component a.zip is being staged."},
        {"engine progress, last three arguments", "Installing", false, false,
         {messageRecord("MIREL.8.0.ComponentDeploymentInProgress", {"x", "y", "nic.vib", "2", "5"}),
          messageRecord("KAVO.2.4.0.StageComponent", {"later"})},
         "Deploying the component nic.vib (2 of 5)."},
        {"engine progress, fewer arguments", "Activating", false, false,
         {messageRecord("MIREL.8.0.ComponentDeploymentInProgress", {"%2", "1"})},
         "Deploying the component %2 (1 of %3)."},
        {"resolution none in lower case", "Staging", false, false, {messageRecord("MIREL.8.0.InventoryInProgress")},
         "Taking the inventory of the node."},
        {"not found: an empty line", "Staging", false, false, {messageRecord("KAVO.2.4.0.Unknown")}, ""},
        {"Success", "Staging", false, false, {messageRecord("KAVO.2.4.0.Success")}, nullptr},
        {"first record empty", "Staging", false, false,
         {messageRecord(""), messageRecord("KAVO.2.4.0.StageComponent", {"a"})}, nullptr},
        {"no records", "Installing", false, false, {}, nullptr},
        {"lower case state", "staging", false, false, {messageRecord("KAVO.2.4.0.StageComponent", {"a"})}, nullptr},
        {"another state", "Staged", false, false, {messageRecord("KAVO.2.4.0.StageComponent", {"a"})}, nullptr},
        {"offline", "Staging", true, false, {messageRecord("KAVO.2.4.0.StageComponent", {"a"})}, nullptr},
        {"queued updates", "Staging", false, true, {messageRecord("KAVO.2.4.0.StageComponent", {"a"})}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings["RequestStatus"] = c.status;
        m_settings["EnableVantorQueuedUpdates"] = c.queued;
        messageIds(c.records);
        m_session.freshTovi();
        const std::string text = report(c.offline);
        EXPECT_EQ(valueOf(text, "Current Operation Status"), c.expected ? c.expected : "<none>");
        // The position is checked only when a line is expected; a missing label would give npos
        // and make the order meaningless.
        if (c.expected) {
            EXPECT_LT(text.find("User Action Needed"), text.find("Current Operation Status"));
            EXPECT_LT(text.find("Current Operation Status"), text.find("Vantor Security Mode"));
        }
    }
}

// Which inventory report follows the status lines, by request status; the
// document holds "IsInstallerSuccess", so the staging form is told by that
// line's absence.
TEST_F(ReportStatus, TheInventoryRoad)
{
    // No components are needed, because the heading and the "IsInstallerSuccess" line are enough
    // to tell the forms apart.
    m_inventory = json(R"({"IsInstallerSuccess": true, "ComponentCount": 0, "HasFailedDependencies": false})");
    // States are matched in any case here, unlike in the user-action table. A retry at schedule
    // time removes the inventory for "Scheduled", but "InstallFailed" with the same record still
    // gets the deploy form. "Installing" still shows the staging form; the deploy form starts with
    // the states that follow an installation. Failures before that, such as "StageFailed", show
    // none.
    const struct
    {
        const char* status;
        bool retryAtScheduleTime;
        const char* form;   // "staging", "deploy" or "none"
    } cases[] = {
        {"Staged", false, "staging"},      {"staged", false, "staging"},
        {"Installing", false, "staging"},  {"Scheduled", false, "staging"},
        {"Scheduled", true, "none"},       {"SCHEDULED", true, "none"},
        {"Idle", false, "none"},           {"Pending", false, "none"},
        {"Staging", false, "none"},        {"StageFailed", false, "none"},
        {"ScheduleFailed", false, "none"}, {"InstalledPendingReboot", false, "deploy"},
        {"InstallFailed", true, "deploy"}, {"Activated", false, "deploy"},
        {"activating", false, "deploy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.retryAtScheduleTime ? " retry" : ""));
        m_settings["RequestStatus"] = c.status;
        // The retry record is in lower case and stands second, behind "Success", so it must be
        // found in any case and not only as the first record.
        messageIds({messageRecord("KAVO.2.4.0.Success"),
                    messageRecord(c.retryAtScheduleTime ? "kavo.2.4.0.retrystageatscheduletime" : "")});
        m_session.freshTovi();
        const std::string text = report();
        const bool heading = text.find("[ INVENTORY REPORT ]") != std::string::npos;
        const bool installer = valueOf(text, "IsInstallerSuccess") != "<none>";
        // The heading decides whether there is an inventory report at all, and only then does the
        // installer line choose between the two forms.
        EXPECT_EQ(heading ? (installer ? "deploy" : "staging") : "none", std::string(c.form));
    }
}

// A member the report must read and cannot raises before any line prints.
TEST_F(ReportStatus, AMissingMemberRaisesBeforeAnyLine)
{
    // The first member is read for a baseline line near the top and the second for a line near the
    // end. Both must raise before printing, so the report cannot read its values as it goes along.
    for (const char* member : {"UriBaselineVersion", "EnableVantorQueuedUpdates"}) {
        SCOPED_TRACE(member);
        // The copy is put back at the end of the loop, so each round misses just one member.
        Json::Value settings = m_settings;
        m_settings.removeMember(member);
        // The changed documents are laid out before the interface is renewed, so the new one
        // cannot hold the removed member from an earlier read.
        layOut();
        m_session.freshTovi();
        // Stays empty when nothing is raised, and the comparison below then fails. An exception of
        // a type not derived from std::runtime_error is not caught and fails the test by itself.
        std::string raised;
        try {
            CZorbToolsReport r(m_session.tovi(), m_session.adapter(), kResults, true);
            r.printResults(false);
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, std::string("Type mismatch when reading field ") + member + " from Vantor");
        // The report had its results file when it raised, so the file must be empty: no line of
        // this report and none left from an earlier one.
        EXPECT_EQ(readFile(kResults), "");
        m_settings = settings;
    }
}

// A warm report asks the controller for nothing but its clock (with a
// schedule) and its security state, once each, and reads a registry at most
// twice.
TEST_F(ReportStatus, AWarmReportCostsLittle)
{
    layEngineRegistry();
    for (bool withSchedule : {false, true}) {
        SCOPED_TRACE(withSchedule);
        // A failed installation takes the costly road: the user action needs a registry text and
        // the deploy form of the inventory follows, so the limits below are measured on more than
        // the status lines.
        m_settings["RequestStatus"] = "InstallFailed";
        messageIds({messageRecord("KAVO.2.4.0.ClearStagingFailed")});
        // An empty time means there is no schedule, even with the status "Waiting". The report
        // must then leave the clock alone, which is what the first round checks.
        schedule(withSchedule ? isoAt(kNow + 600) : "", "Waiting");
        m_inventory = json(R"({"IsInstallerSuccess": false, "ComponentCount": 0})");
        layOut();
        CToviInterface& warm = m_session.freshTovi();
        // Loading these documents beforehand is what makes the interface warm. It happens before
        // mark() and before the counts are taken, so requests made for the loading are not charged
        // to the report.
        for (const char* ns : {"ZORBKAVO", "Settings", "SystemInventory", "tasksettings", "ZorbServerSettings"})
            warm.initialize(ns);
        m_sim.mark();
        // The security state does not appear among the simulator's calls expected below, so its
        // query is counted by the line it logs. The count is a difference because the log already
        // holds earlier entries.
        const int securityQueries = logCount("INFO", "Vantor is in Production mode");
        const int reads = registryReads();
        {
            CZorbToolsReport r(warm, m_session.adapter(), kResults, true);
            r.printResults(false);
        }
        // The list is compared whole, so a repeated clock request fails just as a request for any
        // document would.
        const std::vector<std::string> expected =
            withSchedule ? std::vector<std::string>{"GET /redfish/v1/Managers/1/DateTime/"} : std::vector<std::string>{};
        EXPECT_EQ(m_sim.calls(), expected);
        EXPECT_EQ(logCount("INFO", "Vantor is in Production mode") - securityQueries, 1);
        EXPECT_LE(registryReads() - reads, 2);
        // Guards the limit on registry reads: a report that found no text would read little, but
        // it would leave this value empty.
        EXPECT_NE(valueOf(readFile(kResults).toStdString(), "User Action Needed"), "");
    }
}

} // namespace
