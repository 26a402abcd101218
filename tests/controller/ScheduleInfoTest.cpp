// The schedule state derived from the infrastructure manager's request: the
// decision table row by row, with what each row reads (the tool's
// "IsSelfUpdate", the controller's clock) and publishes, and the "Schedule"
// child it builds.
#include "ControllerTest.h"

#include "SimManagers.h"

#include <QDateTime>

using namespace kavotest;

namespace {


// The controller's clock in the tests, and scheduled times around it.
const QDateTime kControllerNow = QDateTime(QDate(2030, 6, 1), QTime(12, 0, 0), Qt::UTC);
const char* const kMissed = "KAVO.2.4.0.ScheduleMissed";
const char* const kRetry = "KAVO.2.4.0.RetryStageAtScheduleTime";
const char* const kSawd = "StageAlongWithDeploy";
const char* const kSi = "StageImmediately";
const char* const kRetryAt = "StageImmediatelyAndRetryAtDeployTime";
const char* const kAuto = "StagedInAutoMode";
const char* const kOnDemand = "StagedInOnDemandMode";
const char* const kDeployedAuto = "DeployedInAutoMode";
constexpr int kKept = 9;   // the state held before each row; no row derives it

class ScheduleInfo : public ControllerTest
{
protected:
    ScheduleInfo() : ControllerTest(Layout::Providers) {}

    void SetUp() override
    {
        ControllerTest::SetUp();
        // The simulated clock is set to the same instant the scheduled times are built from, so
        // `secondsAgo` is their distance whatever the host's time is.
        m_sim.redfish().managers().setDateTime(std::time_t(kControllerNow.toSecsSinceEpoch()));
        CGlobal::g_isVrel10orHigher = true;   // qualified IDs with "KAVO"
    }

    // The manager's document: its install state with the via text and the
    // message IDs, and the schedule of `secondsAgo` before the clock.
    static COperatingSystemSettingsNS manager(const char* state, const char* via, const QStringList& ids,
                                              const char* option, int secondsAgo)
    {
        Json::Value document;
        document["InstallState"]["State"] = state;
        // An empty via leaves the member out, so such rows stand for a manager that names no mode,
        // not one that sends an empty text.
        if (*via)
            document["InstallState"]["InstallOrStageOccurredViaMode"] = via;
        for (const QString& id : ids) {
            Json::Value record;
            record["MessageID"] = id.toStdString();
            document["InstallState"]["AdditionalMessageIDs"].append(record);
        }
        // The base time is UTC, so the text ends in Z: 3600 seconds ago gives
        // 2030-06-01T11:00:00Z.
        document["InstallSchedule"]["DateTime"]
            = kControllerNow.addSecs(-secondsAgo).toString(Qt::ISODate).toStdString();
        document["InstallSchedule"]["ScheduleOptions"] = option;
        COperatingSystemSettingsNS settings;
        settings = *CHIntent::toHIntentFromJson(QString::fromStdString(Json::FastWriter().write(document)));
        return settings;
    }

    // A fresh interface on the laid-out pages, holding the kept state.
    CToviInterface& prepared(bool selfUpdate)
    {
        Json::Value tool = json(kValidTool);
        tool["IsSelfUpdate"] = selfUpdate;
        m_sim.redfish().namespaces().setPage(kTool, tool);
        m_sim.setPage(kSettings, kScheduledSettings);
        CToviInterface& i = m_session.freshTovi();
        // Setting the kept state loads the settings and publishes a PATCH of its own. The mark
        // must come after it, or the recorded calls would start with that GET and PATCH instead of
        // those of the call under test.
        i.setScheduleState(kKept);
        m_sim.mark();
        return i;
    }
};

using Strings = std::vector<std::string>;

} // namespace

// Many rows differ from a neighbour in one input. StageFailed via kAuto gives 3 with kSi but 8
// with kSawd; Activated with kMissed gives 8 for a self-update and 3 otherwise; kMissed wins over
// kRetry even when it stands second. The last three rows change the letter case, which must not
// matter.
TEST_F(ScheduleInfo, EachRowOfTheDecisionTable)
{
    struct Row
    {
        const char* state;
        const char* via;
        QStringList ids;
        const char* option;
        bool self;
        int secondsAgo;
        // The numbers are the schedule states: 1 Idle, 2 Pending, 3 CouldNotHonor, 4
        // WaitingForStageAndDeploy, 5 WaitingForRetryStageAndDeploy, 6 WaitingForDeploy, 7
        // ScheduleDeployInProgress, 8 Completed.
        int expected;     // kKept: no change
        // The rows via kDeployedAuto settle the state without this read, even for a self-update.
        bool readsSelf;   // the tool namespace is read for "IsSelfUpdate"
        // Only kRetryAt, staged or staging via kAuto, needs the clock. 61 seconds past the
        // scheduled time gives 7 and 30 seconds still gives 6, so being just past it is not
        // enough.
        bool readsClock;
    } rows[] = {
        {"Pending", "", {}, kSawd, false, 0, 4, false, false},
        {"Pending", kAuto, {}, kSi, false, 0, 2, false, false},
        {"Staging", kOnDemand, {}, kSawd, false, 0, 4, false, false},
        {"Staged", "", {}, kRetryAt, false, 3600, 6, false, false},
        {"Staged", kAuto, {}, kSawd, false, 0, 7, false, false},
        {"Staging", kAuto, {}, kRetryAt, false, 61, 7, false, true},
        {"Staged", kAuto, {}, kRetryAt, false, 30, 6, false, true},
        {"Staged", kAuto, {}, kSi, false, 3600, 6, false, false},
        {"StageFailed", kOnDemand, {}, kSi, false, 0, kKept, false, false},
        {"StageFailed", kAuto, {}, kSi, false, 0, 3, false, false},
        {"StageFailed", kAuto, {}, kSawd, false, 0, 8, false, false},
        {"Scheduled", "", {kRetry, kMissed}, kSawd, false, 0, 3, false, false},
        {"Scheduled", "", {"ENG.Other", kRetry}, kSawd, false, 0, 5, false, false},
        {"Scheduled", "", {}, kSawd, false, 0, 6, false, false},
        {"Installing", kDeployedAuto, {}, kSi, true, 0, 7, false, false},
        {"Installing", kAuto, {}, kSi, true, 0, 7, true, false},
        {"Installing", kAuto, {}, kSi, false, 0, kKept, true, false},
        {"InstallFailed", kDeployedAuto, {kMissed}, kSi, false, 0, 8, false, false},
        {"Activated", "", {kMissed}, kSi, true, 0, 8, true, false},
        {"Activated", "", {kMissed}, kSi, false, 0, 3, true, false},
        {"Activating", "", {kRetry}, kSi, false, 0, 5, true, false},
        {"InstalledPendingReboot", "", {}, kSawd, false, 0, 4, true, false},
        {"ActivateFailed", "", {}, kRetryAt, false, 0, 6, true, false},
        {"ScheduleFailed", kDeployedAuto, {}, kSawd, true, 0, 3, false, false},
        {"NotFound", kAuto, {}, kSawd, false, 0, 1, false, false},
        {"pending", "", {}, "stagealongwithdeploy", false, 0, 4, false, false},
        {"STAGED", "stagedinautomode", {}, "stageimmediatelyandretryatdeploytime", false, 120, 7, false, true},
        {"activated", "", {"kavo.2.4.0.schedulemissed"}, kSi, false, 0, 3, true, false},
    };
    const std::string toolGet = "GET " + std::string(kTool);
    const std::string clockGet = "GET /redfish/v1/Managers/1/DateTime/";
    const std::string publish = "PATCH " + std::string(kSettings);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.state) + " via " + r.via + " option " + r.option);
        CToviInterface& i = prepared(r.self);
        COperatingSystemSettingsNS server = manager(r.state, r.via, r.ids, r.option, r.secondsAgo);
        HSharedPtr schedule(new CHIntent());
        i.setScheduleInfo(r.state, server, schedule);
        EXPECT_EQ(i.getScheduleState(), r.expected);
        // The whole list is compared in order, so an extra request fails the row too. Installing
        // via kAuto expects the tool's GET and then the PATCH for a self-update, but the GET alone
        // without one, since the state is then kept.
        Strings expected;
        if (r.readsSelf)
            expected.push_back(toolGet);
        if (r.readsClock)
            expected.push_back(clockGet);
        if (r.expected != kKept)
            expected.push_back(publish);
        EXPECT_EQ(m_sim.calls(), expected);

        // The word belongs to the state now held. A kept 9 reads as Idle, and the child gets that
        // word although nothing is published.
        const std::string word = i.getScheduleStatus().toStdString();
        // Checked apart from the values because Json::Value sorts members by name, so the
        // comparison below cannot see their order.
        EXPECT_EQ(schedule->getMemberList(), (QStringList{"DateTime", "ScheduleOptions", "ScheduleType", "Recurrence",
                                                          "ScheduledDelayedDateTime", "ScheduleStatus"}));
        Json::Value child;
        // The time and option reach the child as the manager sent them, letter case included. The
        // manager's document has no type, recurrence or delayed time, so those take defaults.
        child["DateTime"] = kControllerNow.addSecs(-r.secondsAgo).toString(Qt::ISODate).toStdString();
        child["ScheduleOptions"] = r.option;
        child["ScheduleType"] = "";
        child["Recurrence"] = 1;
        child["ScheduledDelayedDateTime"] = "";
        child["ScheduleStatus"] = word;
        EXPECT_EQ(json(schedule->toJsonFromHIntent().toStdString()), child);
        if (r.expected != kKept) {
            EXPECT_EQ(m_sim.sent().back().body["Schedule"]["ScheduleStatus"].asString(), word);
        }
    }
}

// Both cases use Staged via kAuto with kRetryAt, the combination that compares the scheduled time
// with the clock. If either text cannot be parsed, the state must be 6, still waiting, and not 7.
// The second case's time is an hour before the simulator's clock, so with a readable clock it
// would have given 7.
TEST_F(ScheduleInfo, TimesThatCannotBeReadNeverCountAsPassed)
{
    struct Case
    {
        const char* name;
        const char* scheduled;   // the manager's DateTime
        const char* clock;       // a scripted clock answer; nullptr: the simulator's
    } cases[] = {
        {"a scheduled time that is no ISO text", "yesterday noon", nullptr},
        {"a clock that is no ISO text", "2030-06-01T11:00:00Z", R"({"DateTime":"first of June"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clock)
            m_sim.script("GET", sim::ManagerService::DateTimeUri, 200, c.clock);
        CToviInterface& i = prepared(false);
        COperatingSystemSettingsNS server = manager("Staged", kAuto, {}, kRetryAt, 0);
        bool ok = false;
        server.gh("InstallSchedule", ok)->amm("DateTime", c.scheduled);
        // A null pointer goes in; if the call made no child, the ASSERT below would end the test
        // before the null is dereferenced.
        HSharedPtr schedule;
        i.setScheduleInfo("Staged", server, schedule);
        EXPECT_EQ(i.getScheduleState(), 6);
        ASSERT_TRUE(schedule) << "made when none was given";
        EXPECT_EQ(schedule->gs("DateTime", ok), c.scheduled);
    }
}

// The first document has no InstallSchedule, the second has one without a DateTime, and both count
// as no schedule. The state goes from 9 to 1 without the PATCH that setScheduleState(1) would
// send, and the second document's option does not reach the child.
TEST_F(ScheduleInfo, WithoutAUsableScheduleTheStateGoesBackToIdleQuietly)
{
    for (const char* document : {R"({"InstallState":{"State":"Pending"}})",
                                 R"({"InstallState":{"State":"Pending"},"InstallSchedule":{"ScheduleOptions":"StageImmediately"}})"}) {
        SCOPED_TRACE(document);
        CToviInterface& i = prepared(false);
        COperatingSystemSettingsNS server;
        server = *CHIntent::toHIntentFromJson(QString::fromUtf8(document));
        // The log keeps growing over the loop, so the count is taken just before the call. The two
        // spaces are part of the logged message.
        const int resets = logCount("INFO", "Schedule State reset to  Idle");
        HSharedPtr schedule(new CHIntent());
        i.setScheduleInfo("Pending", server, schedule);
        EXPECT_EQ(i.getScheduleState(), 1);
        EXPECT_TRUE(m_sim.calls().empty()) << "nothing read, nothing published";
        EXPECT_EQ(logCount("INFO", "Schedule State reset to  Idle"), resets + 1);
        EXPECT_EQ(json(schedule->toJsonFromHIntent().toStdString()),
                  json(R"({"DateTime":"","ScheduleOptions":"","ScheduleType":"","Recurrence":1,
                           "ScheduledDelayedDateTime":"","ScheduleStatus":"Idle"})"));
    }
}

TEST_F(ScheduleInfo, WithoutAnInstallStateOnlyTheStateAndOptionDecide)
{
    CToviInterface& i = prepared(false);
    COperatingSystemSettingsNS server;
    server = *CHIntent::toHIntentFromJson(
        QStringLiteral(R"({"InstallSchedule":{"DateTime":"2030-06-01T13:00:00Z","ScheduleOptions":"StageImmediately"}})"));
    HSharedPtr schedule(new CHIntent());
    i.setScheduleInfo("Staged", server, schedule);
    EXPECT_EQ(i.getScheduleState(), 6) << "not staged in the automatic mode";
    EXPECT_EQ(logCount("INFO", "Schedule info available with Datetime=2030-06-01T13:00:00Z and "
                               "ScheduleOption=StageImmediately."),
              1);
}

// The error must reach the caller and not turn into a guessed flag. Installing via kAuto is needed
// to get there: via kDeployedAuto the state is derived without reading the tool's page.
TEST_F(ScheduleInfo, AnUnreadableSelfUpdateFlagRaises)
{
    CToviInterface& i = prepared(false);
    Json::Value tool = json(kValidTool);
    tool.removeMember("IsSelfUpdate");
    // The interface was made while the page still had the flag. The new page goes in first and the
    // namespace is un-initialized after it, so the flag has to come from the new page.
    m_sim.redfish().namespaces().setPage(kTool, tool);
    i.unInitialize("ZORBKAVO");
    COperatingSystemSettingsNS server = manager("Installing", kAuto, {}, kSi, 0);
    HSharedPtr schedule;
    EXPECT_EQ(raised([&] { i.setScheduleInfo("Installing", server, schedule); }),
              "Type mismatch when reading field IsSelfUpdate from Vantor");
}
