// The schedule state: its names and words, what setting it publishes in the
// settings' "Schedule", the schedule's time and option as the cache holds
// them, and the controller's clock with its retries.
#include "ControllerTest.h"

#include "CClock.h"
#include "SimManagers.h"

using namespace kavotest;

namespace {


class ScheduleStateTest : public ControllerTest
{
protected:
    ScheduleStateTest() : ControllerTest(Layout::Providers) {}

    // The settings with the given "Schedule" (null: none).
    void settingsWithSchedule(const Json::Value& schedule)
    {
        Json::Value page = json(kScheduledSettings);
        page.removeMember("Schedule");
        // A null value means no Schedule member at all, which differs from the empty object of the
        // {} case. Without this check the page would carry a Schedule of null.
        if (!schedule.isNull())
            page["Schedule"] = schedule;
        m_sim.redfish().namespaces().setPage(kSettings, page);
    }
};

} // namespace

// One interface goes through the states in turn. Numbers outside 1 to 8 are kept as given but
// named and published as Idle. States 2, 4, 5 and 6 share the word Waiting, so the published word
// alone does not tell them apart.
TEST_F(ScheduleStateTest, EachStatePublishesItsWord)
{
    m_sim.setPage(kSettings, kScheduledSettings);
    struct Row
    {
        int state;
        const char* name;
        const char* word;
        // What isScheduleRequest() answers: true while a schedule is waiting or in progress, false
        // when it is idle, missed or completed.
        bool request;
    } rows[] = {
        {1, "Idle", "Idle", false},
        {2, "Pending", "Waiting", true},
        {3, "CouldNotHonor", "Missed", false},
        {4, "WaitingForStageAndDeploy", "Waiting", true},
        {5, "WaitingForRetryStageAndDeploy", "Waiting", true},
        {6, "WaitingForDeploy", "Waiting", true},
        {7, "ScheduleDeployInProgress", "In Progress", true},
        {8, "Completed", "Completed", false},
        {9, "Idle", "Idle", false},
        {0, "Idle", "Idle", false},
        {-1, "Idle", "Idle", false},
    };
    CToviInterface& i = m_session.tovi();
    EXPECT_EQ(i.getScheduleState(), 1) << "from construction";
    // Loads the settings before the first mark; setScheduleState would otherwise load them itself,
    // as the next test shows.
    i.initialize("Settings");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        EXPECT_EQ(CToviInterface::getScheduleStateString(r.state), r.name);
        const QString published = QStringLiteral("Schedule status set = %1. retCode=0").arg(r.word);
        // Counted before the call because words repeat between rows: Waiting and Idle are
        // published four times each.
        const int before = logCount("INFO", published);
        m_sim.mark();
        i.setScheduleState(r.state);
        EXPECT_EQ(i.getScheduleState(), r.state);
        EXPECT_EQ(i.getScheduleStatus(), r.word);
        EXPECT_EQ(i.isScheduleRequest(), r.request);
        const auto got = m_sim.sent();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].call, "PATCH " + std::string(kSettings));
        // The PATCH carries the whole Schedule of the page with only ScheduleStatus changed, and
        // no other part of the settings.
        Json::Value body;
        body["Schedule"] = json(kScheduledSettings)["Schedule"];
        body["Schedule"]["ScheduleStatus"] = r.word;
        EXPECT_EQ(got[0].body, body);
        EXPECT_EQ(logCount("INFO", published), before + 1);
    }
    // Four rows are named Idle: 1, 9, 0 and -1.
    EXPECT_EQ(logCount("INFO", "Setting Schedule state = Idle."), 4);
    EXPECT_EQ(logCount("INFO", "Setting Schedule state = ScheduleDeployInProgress."), 1);
}

// Nothing is initialized here, so the state change itself causes the load. It finds no Schedule to
// update, yet the new state takes effect.
TEST_F(ScheduleStateTest, WithoutAScheduleTheStateChangesInMemoryOnly)
{
    settingsWithSchedule(Json::Value());
    CToviInterface& i = m_session.tovi();
    m_sim.mark();
    i.setScheduleState(2);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET " + std::string(kSettings)})
        << "the first load, nothing sent";
    EXPECT_EQ(i.getScheduleState(), 2);
    EXPECT_TRUE(i.isScheduleRequest());
    EXPECT_EQ(logCount("INFO", "Schedule is null in KAVO settings unable to set status = Waiting."), 1);
}

TEST_F(ScheduleStateTest, AFailedPublicationIsOnlyLogged)
{
    m_sim.setPage(kSettings, kScheduledSettings);
    m_session.tovi().initialize("Settings");
    // Three failing answers are queued, so repeats of the PATCH would fail too. The settings are
    // already loaded, which leaves the failure to the PATCH alone, and the state is not rolled
    // back.
    m_sim.script("PATCH", kSettings, 500, "{}", 3);
    m_session.tovi().setScheduleState(3);
    EXPECT_EQ(m_session.tovi().getScheduleState(), 3);
    EXPECT_EQ(logCount("INFO", "Schedule status set = Missed. retCode=17"), 1);
}

TEST_F(ScheduleStateTest, TimeAndOptionComeFromTheCachedSettings)
{
    CToviInterface& i = m_session.tovi();
    // With nothing cached, the getters answer an empty time and a default option; unlike
    // setScheduleState they do not load the settings.
    EXPECT_EQ(i.getScheduleTime(), "");
    EXPECT_EQ(i.getScheduleOption(), "StageImmediatelyAndRetryAtDeployTime");
    EXPECT_TRUE(m_sim.requests().empty()) << "nothing is fetched before a load";

    struct Case
    {
        const char* schedule;   // nullptr: no "Schedule"
        // The time comes back as stored, even when it is no date, such as "soon"; a missing or
        // empty option becomes the default.
        const char* time;
        const char* option;
    } cases[] = {
        {nullptr, "", "StageImmediatelyAndRetryAtDeployTime"},
        {"{}", "", "StageImmediatelyAndRetryAtDeployTime"},
        {R"({"DateTime":"2031-02-03T04:05:06Z","ScheduleOptions":""})", "2031-02-03T04:05:06Z",
         "StageImmediatelyAndRetryAtDeployTime"},
        {R"({"ScheduleOptions":"StageImmediately"})", "", "StageImmediately"},
        {R"({"DateTime":"soon","ScheduleOptions":"StageAlongWithDeploy"})", "soon", "StageAlongWithDeploy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schedule ? c.schedule : "none");
        settingsWithSchedule(c.schedule ? json(c.schedule) : Json::Value());
        CToviInterface& fresh = m_session.freshTovi();
        fresh.initialize("Settings");
        m_sim.mark();
        EXPECT_EQ(fresh.getScheduleTime(), c.time);
        EXPECT_EQ(fresh.getScheduleOption(), c.option);
        EXPECT_TRUE(m_sim.sent().empty());
    }
}

TEST_F(ScheduleStateTest, TheControllerClockIsAskedUpToThreeTimesTenSecondsApart)
{
    const QString retry = QStringLiteral("Try # %1 was unsuccessful to get the current Vantor DateTime, will retry "
                                         "after 10 seconds again.");
    m_sim.redfish().managers().setDateTime(std::time_t(1906545600));   // 2030-06-01T12:00:00Z
    m_session.adapter().isVantorAccessible();   // the channel's own set-up waits come first
    // A 200 without "DateTime" twice, then the clock.
    m_sim.script("GET", sim::ManagerService::DateTimeUri, 200, "{}", 2);
    CClock::clearAskedWaits();
    EXPECT_EQ(m_session.tovi().getVantorCurrentTime(), "2030-06-01T12:00:00Z");
    // The waits are in milliseconds: one between tries 1 and 2, one between 2 and 3.
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{10000, 10000}));
    EXPECT_EQ(logCount("INFO", retry.arg(1)), 1);
    EXPECT_EQ(logCount("INFO", retry.arg(2)), 1);
    EXPECT_EQ(logCount("INFO", "Successfully retrieved the Vantor DateTime, Current Vantor DateTime = "
                               "2030-06-01T12:00:00Z."),
              1);

    // Three empty answers: the error follows the third at once.
    m_sim.script("GET", sim::ManagerService::DateTimeUri, 200, R"({"DateTime":""})", 3);
    CClock::clearAskedWaits();
    m_sim.mark();
    EXPECT_EQ(m_session.tovi().getVantorCurrentTime(), "");
    // Three tries have two gaps, so the last failure returns the empty time without a third wait.
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{10000, 10000}));
    EXPECT_EQ(m_sim.calls().size(), 3u);
    EXPECT_EQ(logCount("ERROR", "Try # 3 was unsuccessful to get the current Vantor DateTime, unable get the "
                                "current Vantor DateTime after 3 attempts."),
              1);
    // The log still holds the first half's messages, so try 1 is counted once from there and once
    // from here. Try 3 writes the error in place of a retry message.
    EXPECT_EQ(logCount("INFO", retry.arg(1)), 2);
    EXPECT_EQ(logCount("INFO", retry.arg(3)), 0);
}
