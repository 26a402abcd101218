// The schedule's clock windows on the controller's clock, in whole minutes,
// and the checks a step makes: the update mode, the admission of a deploy,
// the baseline and the manager's on-demand run.
#include "ScheduleFixture.h"

#include "CClock.h"

#include <climits>
#include <cstdlib>
#include <ctime>

using kavotest::ScheduleFixture;
using kavotest::kServer;
using kavotest::logCount;
using kavotest::logText;

namespace {

// Adds control of the host's time zone and a helper that asks all window checks about one clock
// and one schedule text.
class ScheduleWindows : public ScheduleFixture
{
protected:
    // TZ belongs to the whole process, so it is put back to UTC before the base class cleans up;
    // otherwise a test that ends in another zone would change how later tests read unzoned times.
    void TearDown() override
    {
        zone("UTC");
        ScheduleFixture::TearDown();
    }

    // Changing the variable is not enough by itself: tzset() makes the C library take over the new
    // zone for its local time conversions.
    static void zone(const char* name)
    {
        ::setenv("TZ", name, 1);
        ::tzset();
    }

    // Minutes, arrived and passed for the clock at `clock` and the schedule
    // text, as a fresh step would see them.
    struct Seen
    {
        // False when either the clock or the schedule text gives no valid time; the minutes then
        // mean nothing.
        bool computed;
        int minutes;
        bool arrived;
        bool passed;
    };
    // The order matters: clock and request are set first, then a fresh adapter reads them. The
    // executor reads the controller clock once, and all three answers are taken after that one
    // read, so they describe the same moment.
    Seen windows(qint64 clock, const QString& schedule)
    {
        clockAt(clock);
        request("Staged", schedule);
        freshAdapter();
        m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
        const auto executor = probe();
        executor->readControllerClock();
        // 12345 is a marker that no valid row produces. Rows with an unparsable time expect it
        // back, which shows that a failed computation leaves the caller's variable untouched.
        Seen seen{false, 12345, false, false};
        seen.computed = executor->canWeGetMinutesLeft(seen.minutes);
        seen.arrived = executor->isScheduleTimeArrived();
        seen.passed = executor->isScheduleTimePassed();
        return seen;
    }
};

// 2024-05-14T10:00:00Z.
constexpr qint64 kTen = 1715680800;

} // namespace

// The difference is the schedule time minus the clock, divided by 60 and cut toward zero. At 959
// seconds after the time, -15.98 becomes -15 and still counts as arrived; at 960 it is -16 and has
// passed. Cutting toward zero also means that the window opens up to 59 seconds early.
TEST_F(ScheduleWindows, MinutesOnTheControllerClockTruncatedTowardZero)
{
    zone("UTC");
    struct Case
    {
        const char* label;
        qint64 clock;
        const char* schedule;
        bool computed;
        // The row for the year 9999 lies more than four billion minutes ahead, which is beyond an
        // int; it must come out as INT_MAX, because a wrapped value could look like a time that
        // has arrived or passed.
        int minutes;
        bool arrived;
        bool passed;
        const char* line;   // INFO line of the windows; nullptr for none
    } cases[] = {
        {"59 s before: 0, arrived", kTen, "2024-05-14T10:00:59Z", true, 0, true, false,
         "Schedule time arrived with 0 minutes difference in scheduled time."},
        {"119 s before: 1, still waiting", kTen, "2024-05-14T10:01:59Z", true, 1, false, false,
         "Waiting .... 1 minutes left for schedule time."},
        {"61 s before: 1 minute left", kTen + 60 * 60 - 61, "2024-05-14T11:00:00Z", true, 1, false, false,
         "Waiting .... 1 minutes left for schedule time."},
        {"60 s after: -1", kTen + 60, "2024-05-14T10:00:00Z", true, -1, true, false,
         "Schedule time arrived with -1 minutes difference in scheduled time."},
        {"15 min 59 s after: -15, arrived, not passed", kTen + 959, "2024-05-14T10:00:00Z", true, -15, true, false,
         "Schedule time arrived with -15 minutes difference in scheduled time."},
        {"16 min after: passed", kTen + 960, "2024-05-14T10:00:00Z", true, -16, false, true,
         "Scheduled time passed by 16 minutes."},
        {"+02:00 against Z: the same instant", kTen, "2024-05-14T12:00:00+02:00", true, 0, true, false, nullptr},
        {"-05:30 an hour later", kTen, "2024-05-14T05:30:00-05:30", true, 60, false, false,
         "Waiting .... 60 minutes left for schedule time."},
        {"unzoned, read as local time (UTC)", kTen, "2024-05-14T10:30:00", true, 30, false, false, nullptr},
        {"years apart clamp instead of wrapping", kTen, "9999-12-31T23:59:59Z", true, INT_MAX, false, false, nullptr},
        {"unparsable schedule: no time at all", kTen, "next tuesday", false, 12345, false, false, nullptr},
        {"empty schedule", kTen, "", false, 12345, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Two rows expect the same "1 minutes left" line and the log is kept between rows, so only
        // the increase is compared.
        const int before = c.line ? logCount("INFO", c.line) : 0;
        const Seen seen = windows(c.clock, c.schedule);
        EXPECT_EQ(seen.computed, c.computed);
        EXPECT_EQ(seen.minutes, c.minutes);
        EXPECT_EQ(seen.arrived, c.arrived);
        EXPECT_EQ(seen.passed, c.passed);
        // Both may be false, when the step waits or has no time, but both true would allow a
        // deploy of a schedule that is already given up.
        EXPECT_FALSE(seen.arrived && seen.passed);
        if (c.line) {
            // The helper calls three checks on the same values, yet the line may appear just once,
            // so only one of them may write it.
            EXPECT_EQ(logCount("INFO", c.line) - before, 1) << c.line;
        }
    }
}

// A text without "Z" or an offset is the host's local time: 15:30 in
// Kolkata is 10:00 UTC.
TEST_F(ScheduleWindows, AnUnzonedScheduleIsTheHostsLocalTime)
{
    // The same text is read in two zones against 10:00 UTC: as UTC, 15:30 is 5 hours 30 minutes
    // away, or 330 minutes; in Kolkata, which is 5 hours 30 minutes ahead, it is the present
    // moment.
    struct Case
    {
        const char* tz;
        int minutes;
    } cases[] = {{"UTC", 330}, {"Asia/Kolkata", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        // The zone must be set before the helper runs, because the schedule text is turned into an
        // instant there.
        zone(c.tz);
        const Seen seen = windows(kTen, "2024-05-14T15:30:00");
        EXPECT_TRUE(seen.computed);
        EXPECT_EQ(seen.minutes, c.minutes);
        EXPECT_EQ(seen.arrived, c.minutes == 0);
    }
}

// The controller answering its clock with an offset in place of "Z".
TEST_F(ScheduleWindows, AClockWithAnOffsetIsTheSameInstant)
{
    m_sim.redfish().managers().setOffsetForm(true);
    // The clock is 30 seconds past the time, so the difference of -30 seconds is cut to 0 minutes.
    // An offset that was ignored would shift the result away from 0.
    const Seen seen = windows(kTen + 30, "2024-05-14T10:00:00Z");
    EXPECT_TRUE(seen.computed);
    EXPECT_EQ(seen.minutes, 0);
    EXPECT_TRUE(seen.arrived);
}

// Each read of a clock that never answers asks for two waits of 10 s; both
// windows are closed, with the line naming the empty clock.
TEST_F(ScheduleWindows, AnUnreadableClockClosesBothWindows)
{
    m_sim.redfish().managers().setClockAvailable(false);
    request("Staged", iso(kAt));
    m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const auto executor = probe();
    CClock::clearAskedWaits();
    executor->readControllerClock();
    EXPECT_EQ(clockPauses(), (std::vector<int64_t>{10000, 10000}));
    // Counted after the clock read, so that only the lines of the three checks below are compared.
    const int before = logCount("INFO", "Vantor DateTime [] is not valid at this moment.");
    int minutes = 777;
    EXPECT_FALSE(executor->canWeGetMinutesLeft(minutes));
    // The marker is unchanged: a failed computation must not leave a number that looks like a real
    // distance.
    EXPECT_EQ(minutes, 777);
    EXPECT_FALSE(executor->isScheduleTimeArrived());
    EXPECT_FALSE(executor->isScheduleTimePassed());
    // Each of the three calls reports the empty clock for itself, hence three lines.
    EXPECT_EQ(logCount("INFO", "Vantor DateTime [] is not valid at this moment.") - before, 3);
}

TEST_F(ScheduleWindows, TheModeAndTheAdmissionIgnoreLetterCase)
{
    const struct
    {
        const char* mode;
        bool supports;
    } modes[] = {{"AutoDeploy", true},  {"autodeployreboot", true}, {"AUTODEPLOYREBOOT", true},
                 {"OnDemand", false},   {"autostage", false},       {"ondemand", false}};
    // A new adapter and a new executor are made for each mode, so that no mode read for the
    // previous case is used again. Only the two deploying modes support a schedule, "autostage"
    // does not.
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        m_service.setTool(m.mode);
        freshAdapter();
        EXPECT_EQ(probe()->ifCurrentModeSupportsSchedule(), m.supports);
    }
    // Pending, scheduled and staged are the states from which a deploy may start; a request
    // already installing, activated, failed or idle is refused.
    const struct
    {
        const char* status;
        bool allowed;
    } states[] = {{"Pending", true},     {"scheduled", true}, {"staged", true},    {"STAGED", true},
                  {"Installing", false}, {"Activated", false}, {"StageFailed", false}, {"Idle", false}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.status);
        request(s.status);
        freshAdapter();
        // The status is quoted in the letter case in which the request holds it, so the expected
        // text is built from the case's own spelling.
        const QString refusal = QString("Command is not allowed when the request status is %1.").arg(s.status);
        const int before = logCount("INFO", refusal);
        EXPECT_EQ(probe()->isCommandAllowed(), s.allowed);
        EXPECT_EQ(logCount("INFO", refusal) - before, s.allowed ? 0 : 1);
    }
}

// The tool's baseline against the manager's, and the manager's words that
// tell an on-demand stage or deploy, first rule that applies.
TEST_F(ScheduleWindows, BaselineAndOnDemandRules)
{
    // The password itself contains "/" and "@", and "w0rd" comes after its first "@". Masking has
    // to reach up to the last "@" before the host, otherwise that part would remain in the log
    // line.
    const char* const secret = "http://admin:p=a/s@s:w0rd@depot.example/bundles/Fennic-2024.05.iso";
    const struct
    {
        const char* label;
        const char* tool;
        const char* manager;
        bool changed;
    } baselines[] = {
        {"the same", kBaseline, kBaseline, false},
        {"differing only in case", "HTTP://Depot.Example/Bundles/FENNIC-2024.05.ISO", kBaseline, false},
        {"another bundle", "http://depot.example/bundles/Fennic-2025.01.iso", kBaseline, true},
        {"a login added", secret, kBaseline, true},
    };
    for (const auto& b : baselines) {
        SCOPED_TRACE(b.label);
        // The tool's side is the request's baseline and the manager's side is set separately
        // below, so each case controls both ends of the comparison.
        request("Staged", iso(kAt), "StageImmediately", b.tool);
        manager("Scheduled", b.manager);
        freshAdapter();
        EXPECT_EQ(probe()->isBaselineChangedByOnDemandCommand(), b.changed);
    }
    // The total over all four cases must be 1, so the two cases with equal baselines, including
    // the one differing in letter case, may not log a change.
    EXPECT_EQ(logCount("INFO", "Baseline URI has been changed from " + QString(kBaseline)
                                   + " to http://depot.example/bundles/Fennic-2025.01.iso in onDemand command/mode."),
              1);
    EXPECT_EQ(logCount("INFO", "Baseline URI has been changed from " + QString(kBaseline)
                                   + " to http://<********>depot.example/bundles/Fennic-2024.05.iso in onDemand "
                                     "command/mode."),
              1)
        << "both masked";
    // Searches the whole log and not just the expected line, so a password written by any other
    // message would be found as well.
    EXPECT_FALSE(logText().contains("w0rd"));

    // The order of the rules shows in the pairs. No InstallState means that a command ran.
    // "Pending" means none did, even with a changed baseline. After that a changed baseline
    // decides, and then only "Scheduled", "Staged", "Staging" and "StageFailed" count as the
    // schedule's own. Letter case matters: "Staged" gives false, "staged" gives true.
    const struct
    {
        const char* state;   // nullptr: no InstallState; "-": no State in it
        bool baselineChanged;
        bool ranOnDemand;
    } rules[] = {
        {nullptr, false, true},      {"Pending", true, false},      {"pending", false, true},
        {"pending", true, true},     {"Scheduled", false, false},   {"Staged", false, false},
        {"Staging", false, false},   {"StageFailed", false, false}, {"Scheduled", true, true},
        {"staged", false, true},     {"Installing", false, true},   {"Activated", false, true},
        {"-", false, true},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(std::string(r.state ? r.state : "no InstallState") + (r.baselineChanged ? ", changed" : ""));
        request("Staged", iso(kAt), "StageImmediately",
                r.baselineChanged ? "http://depot.example/bundles/Fennic-2025.01.iso" : kBaseline);
        // An InstallState that is present but empty is a case of its own, which the manager's page
        // has to be written by hand for; it gives the same answer as having none.
        if (r.state && std::string(r.state) == "-")
            m_sim.setPage(kServer, std::string(R"({"BaselineUri":")") + kBaseline + R"(","InstallState":{}})");
        else
            manager(r.state, kBaseline);
        freshAdapter();
        EXPECT_EQ(probe()->isOnDemandStageDeployExecuted(), r.ranOnDemand);
    }
}
