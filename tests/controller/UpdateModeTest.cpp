// The update mode from the queued-update switch and the controller's task
// queue as the simulator holds it: the decision table, the failures of the
// expanded read, what a warm decision costs, and a missing switch.
#include "ControllerTest.h"

#include "GlobalConstants.h"

using namespace kavotest;

namespace {

// Lays out the pages the update mode is decided from and checks the mode, the log lines and the
// requests that follow. The helpers each replace one whole page in the simulator: the tool's own
// settings, the manager's settings or the task queue. A test then takes an interface from the
// session, calls checkUpdateMode() and compares the stored mode and its derived flags. An
// interface keeps the settings it has read, so a test that changes them afterwards needs a fresh
// interface or unInitialize() first, whereas a changed queue is seen by the next decision.
class UpdateMode : public ControllerTest
{
protected:
    UpdateMode() : ControllerTest(Layout::Providers) {}

    // The settings with the switch, the baseline and the message ID.
    void settings(bool on, const char* baseline = "None", const char* messageId = "")
    {
        // Parsed anew on each call, so nothing an earlier row set survives. The baseline "None" is
        // logged as empty, just like "".
        Json::Value page = json(kValidSettings);
        page["EnableVantorQueuedUpdates"] = on;
        page["UriBaseline"] = baseline;
        page["MessageID"] = messageId;
        m_sim.redfish().namespaces().setPage(kSettings, page);
    }

    // The manager's settings with its switch and install state ("" none).
    void manager(bool on, const char* state, const char* baseline = "http://h/b.iso")
    {
        Json::Value page(Json::objectValue);
        page["BaselineUri"] = baseline;
        page["EnableVantorQueuedUpdates"] = on;
        // An empty state leaves InstallState out altogether instead of storing "", and without it
        // the own settings decide even when the manager's switch is on.
        if (*state)
            page["InstallState"]["State"] = state;
        m_sim.redfish().namespaces().setPage(kServer, page);
    }

    // With the default of -1 the rows expect a count equal to the list's length; an explicit 0 or
    // 2 makes the count disagree with the members.
    void queue(const char* states, int count = -1) { m_sim.redfish().setTaskQueue(json(states), count); }

    // The three lines of a decision that read the queue.
    static int decisionLines(int entries, bool on, bool baselineEmpty)
    {
        // The sum covers whatever is already in the log, so a caller takes it before and after a
        // decision and expects it to grow by 3.
        return logCount("INFO", QStringLiteral("Vantor Task Queue contains %1 number of entries.").arg(entries))
               + logCount("INFO", QStringLiteral("Vantor queued update flag is : %1.").arg(on ? 1 : 0))
               + logCount("INFO", QStringLiteral("Baseline URI empty is : %1.").arg(baselineEmpty ? "true" : "false"));
    }
};

const char* const kAllDone = R"([{"State":"Complete"},{"State":"Complete"}])";

} // namespace

TEST_F(UpdateMode, TheModeFollowsTheSwitchAndTheQueue)
{
    struct Case
    {
        const char* name;
        // Runs after the loop has cleared the scripts and the manager's page, so a row lays out
        // just what it needs on top of that.
        std::function<void()> layOut;
        int mode;
        // Follows the queue's count, not its members: a count of 2 beside an empty list gives
        // true, a count of 0 beside a pending item gives false.
        bool nonEmpty;
        int entries;          // the count logged
        // The switch that decided, which may be the manager's: in the reboot row the own settings
        // say false, the manager says true, and true is logged.
        bool on;              // the switch logged
        bool baselineEmpty;   // the baseline logged
    } cases[] = {
        {"switch on, nothing queued", [this] { settings(true); queue("[]"); }, 81, false, 0, true, true},
        {"switch off, an item pending", [this] { settings(false); queue(R"([{"State":"Pending"}])"); },
         82, true, 1, false, true},
        {"Completed, InProgress, Pending",
         [this] { settings(true); queue(R"([{"State":"Completed"},{"State":"InProgress"},{"State":"Pending"}])"); },
         85, true, 3, true, true},
        {"pending in lower case", [this] { settings(true); queue(R"([{"State":"Complete"},{"State":"pending"}])"); },
         83, true, 2, true, true},
        {"all done, the settings say completed",
         [this] { settings(true, "None", "vantorqueuedupdatecompleted"); queue(kAllDone); }, 86, true, 2, true, true},
        {"all done, another message ID", [this] { settings(true, "http://h/b.iso", "Success"); queue(kAllDone); },
         84, true, 2, true, false},
        {"all done, no message ID", [this] { settings(true); queue(kAllDone); }, 84, true, 2, true, true},
        {"all done, the manager waits for a reboot",
         [this] { settings(false, "None", "VantorQueuedUpdateCompleted"); manager(true, "installedpendingreboot"); queue(kAllDone); },
         84, true, 2, true, false},
        {"all done, the manager's request installed",
         [this] { settings(false); manager(true, "Activated", ""); queue(kAllDone); }, 86, true, 2, true, true},
        {"the manager uninitialized: the own settings decide",
         [this] { settings(true); manager(false, "Uninitialized"); queue(R"([{"State":"Pending"}])"); },
         83, true, 1, true, true},
        {"a manager without an install state: the own settings decide",
         [this] { settings(false); manager(true, ""); queue(R"([{"State":"Pending"}])"); },
         82, true, 1, false, true},
        {"a count of 0 beside a pending item", [this] { settings(true); queue(R"([{"State":"Pending"}])", 0); },
         81, false, 0, true, true},
        {"a count of 2 beside an empty list", [this] { settings(true); queue("[]", 2); }, 84, true, 2, true, true},
        {"a queue that cannot be read at all counts 0",
         [this] { settings(true); queue(R"([{"State":"Pending"}])"); m_sim.script("GET", kQueue, 500, "{}", 3); },
         81, false, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before layOut(), because the last row scripts its failing queue read there.
        m_sim.redfish().clearScripts();
        // The manager's page takes precedence over the own settings once it has a usable install
        // state, so one left by an earlier row would decide this one.
        m_sim.redfish().namespaces().removePage(kServer);
        c.layOut();
        CToviInterface& i = m_session.freshTovi();
        i.initialize("ZorbServerSettings");
        const int lines = decisionLines(c.entries, c.on, c.baselineEmpty);
        EXPECT_EQ(i.checkUpdateMode(), c.mode);
        EXPECT_EQ(i.getUpdateMode(), c.mode);
        // Modes 83 to 86 are the queued ones; 81 (nothing queued) and 82 (switch off) lie outside
        // the range.
        EXPECT_EQ(i.isPendleMode(), c.mode >= 83 && c.mode <= 86);
        EXPECT_EQ(i.isVantorTaskQueueNonEmpty(), c.nonEmpty);
        EXPECT_EQ(decisionLines(c.entries, c.on, c.baselineEmpty), lines + 3);
    }
    // One line per row, 14 in total, since each row makes its decision once on its own interface.
    EXPECT_EQ(logCount("INFO", "This system generation is Vrel10 or Higher."), int(sizeof cases / sizeof cases[0]));
}

TEST_F(UpdateMode, BeforeVrelTenQueuedUpdatesAreNotInUse)
{
    CToviInterface& old = m_session.tovi(false);
    EXPECT_EQ(old.checkUpdateMode(), 82);
    EXPECT_FALSE(old.isPendleMode());
    // The answer 82 comes from the generation alone, before the settings or the queue are asked
    // for.
    EXPECT_TRUE(m_sim.requests().empty());
    EXPECT_EQ(logCount("", "This system generation is Vrel10 or Higher."), 0);
    EXPECT_EQ(logCount("", "Vantor Task Queue contains 0 number of entries."), 0);
}

TEST_F(UpdateMode, AFailedExpandedReadIsAFailureWhateverItsCode)
{
    // With the switch off a readable queue would give 82, so RC_FAILURE below shows that the
    // failed read outranks the switch.
    settings(false);
    queue(R"([{"State":"Complete"}])");
    for (int status : {500, 404, 204, 400, 200}) {
        SCOPED_TRACE(status);
        m_sim.redfish().clearScripts();
        // 200 without a JSON document is no answer either.
        m_sim.script("GET", kExpandedQueue, status, status == 200 ? "no document" : "{}", -1);
        CToviInterface& i = m_session.freshTovi();
        EXPECT_EQ(i.checkUpdateMode(), RC_FAILURE) << "even with the switch off";
        EXPECT_EQ(i.getUpdateMode(), RC_FAILURE);
        EXPECT_FALSE(i.isPendleMode());
        // The plain read had already reported one entry when the expanded read failed, and that
        // result stays.
        EXPECT_TRUE(i.isVantorTaskQueueNonEmpty());
    }
    EXPECT_EQ(logCount("INFO", "Vantor Task Queue contains 1 number of entries."), 0) << "nothing more is logged";
}

TEST_F(UpdateMode, AWarmDecisionReadsTheQueueOnceAndItsItemsWhenThereAreAny)
{
    settings(true);
    queue(R"([{"State":"InProgress"}])");
    CToviInterface& i = m_session.tovi();
    i.initialize("ZorbServerSettings");
    ASSERT_EQ(i.checkUpdateMode(), 85);
    // The first decision has loaded the settings; from here the journal shows just what a repeated
    // decision sends.
    m_sim.mark();
    EXPECT_EQ(i.checkUpdateMode(), 85);
    // The count comes first and the items second, with no request for the settings, which the
    // interface still holds.
    EXPECT_EQ(m_sim.calls(),
              (std::vector<std::string>{"GET " + std::string(kQueue), "GET " + std::string(kExpandedQueue)}));
    queue("[]");
    m_sim.mark();
    EXPECT_EQ(i.checkUpdateMode(), 81);
    // A count of 0 settles the mode, so the expanded read is left out.
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET " + std::string(kQueue)});
}

TEST_F(UpdateMode, AMissingSwitchRaisesAndKeepsTheLastMode)
{
    settings(true);
    queue("[]");
    CToviInterface& i = m_session.tovi();
    ASSERT_EQ(i.checkUpdateMode(), 81);
    Json::Value page = json(kValidSettings);
    page.removeMember("EnableVantorQueuedUpdates");
    m_sim.redfish().namespaces().setPage(kSettings, page);
    // Without this the interface would go on using the settings it holds and never notice the
    // missing member.
    i.unInitialize("Settings");
    EXPECT_EQ(raised([&] { i.checkUpdateMode(); }),
              "Type mismatch when reading field EnableVantorQueuedUpdates from Vantor");
    // The exception leaves before a new mode is stored, so the 81 of the first decision remains.
    EXPECT_EQ(i.getUpdateMode(), 81);
    // A queue without its count raises too, at the count.
    settings(true);
    // The repaired settings must be read again, or the missing switch could raise in place of the
    // missing count.
    i.unInitialize("Settings");
    m_sim.redfish().tree().setAsGiven(sim::RedfishService::TaskQueueUri, json(R"({"Members":[]})"));
    EXPECT_EQ(raised([&] { i.checkUpdateMode(); }), "Type mismatch when reading field Members@odata.count from Vantor");
}
