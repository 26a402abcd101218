// The refresh of the cached namespaces and who owns the request: what each
// combination of the refresh's four choices reads and writes, where a failed
// load ends it, the requestor's rules with the reset they may bring, the
// last-operation stamp, and the manager's document checked from the cache.
#include "ControllerTest.h"

#include "GlobalConstants.h"

#include <QDateTime>

using namespace kavotest;

namespace {

// Presets no page of its own: a test that sets none works with what the base fixture put up, as
// the second test does with its tool and settings pages.
class HalyardRefresh : public ControllerTest
{
protected:
    HalyardRefresh() : ControllerTest(Layout::Pages) {}

};

// Neither page carries EnableVantorQueuedUpdates, so the state alone decides in the rows that use
// them: Staged leaves the requestor as it is, Pending hands it to ZorbHalyard.
const char* const kStaged = R"({"InstallType":"FirmwareOnly","InstallState":{"State":"Staged"}})";
const char* const kPending = R"({"InstallType":"FirmwareOnly","InstallState":{"State":"Pending"}})";

} // namespace

// Each row compares the exact list of calls, so an added, dropped or reordered request fails it.
// The load order is tool, settings, manager's page, queue; offline, the task settings follow the
// settings and the manager's tasks follow its page. The PATCHes of the tool page come last: the
// owner if it changes, then the time stamp.
TEST_F(HalyardRefresh, WhatEachChoiceReadsAndWrites)
{
    const std::string toolUri = kTool, settingsUri = kSettings, server = kServer, queue = kQueue;
    const std::string tasks = kTaskSettings, managerTasks = kManagerTasks;
    const std::string getTool = "GET " + toolUri, getSettings = "GET " + settingsUri, getServer = "GET " + server;
    const std::string getQueue = "GET " + queue, patchTool = "PATCH " + toolUri;
    struct Case
    {
        const char* name;
        // The arguments of syncFromTovi in order: tool and settings pages, the manager's page, the
        // queue, and the requestor with its stamp. The fourth alone still needs the manager's
        // page: in the reboot row it is read although the second is false, while the rows that
        // loaded it already show a single GET of it.
        bool flags[4];
        bool offline;
        const char* manager;     // the manager's page; nullptr: absent
        const char* requestor;   // of the tool page
        bool failTaskSettings;   // the task-settings read answers 500
        // An absent manager's page that was asked for ends the refresh with RC_HTTP_204 before the
        // queue is read. Absent task pages do not end it: their 204 is replaced by the result of a
        // later step and is returned only when no step follows.
        int result;
        std::vector<std::string> calls;
        const char* requestorAfter;
    } cases[] = {
        {"all four, nothing to change", {true, true, true, true}, false, kStaged, "OS Administrator", false, RC_OK,
         {getTool, getSettings, getServer, getQueue, patchTool}, "OS Administrator"},
        {"all four, a new request", {true, true, true, true}, false, kPending, "OS Administrator", false, RC_OK,
         {getTool, getSettings, getServer, getQueue, patchTool, patchTool}, "ZorbHalyard"},
        {"all four, unchanged owner", {true, true, true, true}, false, kPending, "ZorbHalyard", false, RC_OK,
         {getTool, getSettings, getServer, getQueue, patchTool}, "ZorbHalyard"},
        {"all four offline, task pages absent", {true, true, true, true}, true, kStaged, "OS Administrator", false,
         RC_OK, {getTool, getSettings, "GET " + tasks, getServer, "GET " + managerTasks, getQueue, patchTool},
         "OS Administrator"},
        {"offline without the queue: the last 19 stands", {true, true, false, false}, true, kStaged,
         "OS Administrator", false, RC_HTTP_204,
         {getTool, getSettings, "GET " + tasks, getServer, "GET " + managerTasks}, "OS Administrator"},
        {"offline, the task-settings read fails", {true, true, true, true}, true, kStaged, "OS Administrator", true,
         RC_FAILURE, {getTool, getSettings, "GET " + tasks, "GET " + tasks, "GET " + tasks}, "OS Administrator"},
        {"the manager's page absent", {true, true, true, true}, false, nullptr, "ZorbHalyard", false, RC_HTTP_204,
         {getTool, getSettings, getServer}, "ZorbHalyard"},
        {"polling", {true, false, false, false}, false, kStaged, "OS Administrator", false, RC_OK,
         {getTool, getSettings}, "OS Administrator"},
        {"server settings and queue", {false, true, true, false}, false, kStaged, "OS Administrator", false, RC_OK,
         {getServer, getQueue}, "OS Administrator"},
        {"reboot, the manager's page gone", {true, false, false, true}, false, nullptr, "ZorbHalyard", false, RC_OK,
         {getTool, getSettings, getServer, patchTool, patchTool}, "OS Administrator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer left over from an earlier row would otherwise be given to this row's requests.
        m_sim.redfish().clearScripts();
        m_sim.setPage(kTool, tool(c.requestor));
        m_sim.setPage(kSettings, kValidSettings);
        // Both task pages are taken away for each row, so the offline rows meet them absent; only
        // the row that scripts a 500 sees another answer for the task settings.
        m_sim.redfish().namespaces().removePage(kTaskSettings);
        m_sim.redfish().namespaces().removePage(kManagerTasks);
        if (c.manager)
            m_sim.setManager(c.manager);
        else
            m_sim.removeManager();
        // Three answers, because the read is tried three times, as the row's three GETs show. With
        // fewer, a later try would get the absent page's answer and the load would not fail.
        if (c.failTaskSettings)
            m_sim.script("GET", kTaskSettings, 500, "{}", 3);
        CToviInterface& i = c.offline ? m_session.offlineTovi() : m_session.freshTovi();
        const Json::Value settingsBefore = m_sim.page(kSettings);
        const QString told = QStringLiteral("Successfully set the Operation Requestor to %1")
                                 .arg(QString::fromUtf8(c.requestorAfter));
        // The log grows over the rows and several of them end with the same owner, so only the
        // difference counts.
        const int toldBefore = logCount("INFO", told);
        m_sim.mark();
        EXPECT_EQ(i.syncFromTovi(c.flags[0], c.flags[1], c.flags[2], c.flags[3]), c.result);
        EXPECT_EQ(m_sim.calls(), c.calls);
        EXPECT_EQ(m_sim.page(kTool)["OperationRequestor"].asString(), c.requestorAfter);
        EXPECT_EQ(m_sim.page(kSettings), settingsBefore) << "no reset of the settings";
        // The line is logged once when the requestor step is reached, even if the owner stays the
        // same and no PATCH of it is sent. The row with the manager's page absent asks for the
        // step, but its RC_HTTP_204 ends the refresh first, so it expects none.
        const bool reachedRequestor = c.flags[3] && c.result != RC_HTTP_204 && c.result != RC_FAILURE;
        EXPECT_EQ(logCount("INFO", told) - toldBefore, reachedRequestor ? 1 : 0);
    }
}

TEST_F(HalyardRefresh, TheRequestorWritesItsOwnerAndTheLastOperationTime)
{
    // A pending request changes the owner, which gives both PATCHes: four GETs at 0 to 3, the
    // owner at 4 and the stamp at 5.
    m_sim.setManager(kPending);
    m_sim.mark();
    EXPECT_EQ(m_session.tovi().syncFromTovi(true, true, true, true), RC_OK);
    const std::vector<Sent> all = m_sim.sent();
    // Must stop the test on a mismatch, since the elements 4 and 5 are read below.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4].body, json(R"({"OperationRequestor":"ZorbHalyard"})"));
    ASSERT_TRUE(all[5].body.isMember("LastOperationTime"));
    const std::string stamp = all[5].body["LastOperationTime"].asString();
    // Whole seconds and no offset: "2000-01-01T00:00:00Z" has 10 characters of date, the T, 8 of
    // time and the Z, 20 in all.
    EXPECT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stamp.back(), 'Z') << stamp;
    // Also catches a text that does not parse: an invalid QDateTime reports local time, not UTC.
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(stamp), Qt::ISODate).timeSpec(), Qt::UTC);
    EXPECT_EQ(m_sim.page(kTool)["LastOperationTime"].asString(), stamp);
    EXPECT_EQ(logCount("INFO", QStringLiteral("Last Operation Time is set to %1").arg(QString::fromStdString(stamp))), 1);

    // A refused stamp is only logged; the refresh's result stands.
    m_sim.script("PATCH", kTool, 500, "{}", 3);
    // The manager's page is still pending, so any other owner here would be patched first and use
    // up the scripted 500s meant for the stamp.
    Json::Value owned = json(tool("ZorbHalyard"));   // the owner is unchanged: one PATCH, the stamp's
    owned["LastOperationTime"] = "2000-01-01T00:00:00Z";
    m_sim.setPage(kTool, text(owned));
    EXPECT_EQ(m_session.tovi().syncFromTovi(true, true, true, true), RC_OK);
    EXPECT_EQ(logCount("WARN", "Setting Last Operation Time is failed"), 1);
}

// Pending always hands the request to ZorbHalyard. Uninitialized comes next and leaves it with the
// administrator, even where queued updates are on. Any other state, an empty one included, goes to
// ZorbHalyard only with queued updates on; without an InstallState the owner stays, whatever that
// switch says.
TEST_F(HalyardRefresh, RequestorRulesFirstMatchWins)
{
    struct Case
    {
        const char* name;
        const char* requestor;
        const char* manager;
        const char* requestorAfter;
        // Set only where an uninitialized page takes the request away from the manager. If the
        // administrator owns it already, the settings keep their request.
        bool reset;   // the settings' request is reset
    } cases[] = {
        {"pending, any case", "OS Administrator", R"({"InstallState":{"State":"pEnDiNg"}})", "ZorbHalyard", false},
        {"pending takes it from the appliance", "Vantor Tessary", R"({"InstallState":{"State":"Pending"}})",
         "ZorbHalyard", false},
        {"uninitialized after the manager", "zorbhalyard", R"({"InstallState":{"State":"Uninitialized"}})",
         "OS Administrator", true},
        {"uninitialized, the administrator's", "OS Administrator",
         R"({"EnableVantorQueuedUpdates":true,"InstallState":{"State":"UNINITIALIZED"}})", "OS Administrator", false},
        {"another state with queued updates", "OS Administrator",
         R"({"EnableVantorQueuedUpdates":true,"InstallState":{"State":"Staged"}})", "ZorbHalyard", false},
        {"an empty state with queued updates", "Vantor Tessary",
         R"({"EnableVantorQueuedUpdates":true,"InstallState":{"State":""}})", "ZorbHalyard", false},
        {"another state without queued updates", "Vantor Tessary", R"({"InstallState":{"State":"Installing"}})",
         "Vantor Tessary", false},
        {"no InstallState", "OS Administrator", R"({"EnableVantorQueuedUpdates":true,"InstallType":"FirmwareOnly"})",
         "OS Administrator", false},
    };
    // All five members the reset touches hold something other than their reset value, so a full
    // reset shows as five PATCHes and a missing one cannot pass unnoticed.
    const std::string busy = settings(R"({"RequestStatus":"Staged","MessageID":"StagedInAutoMode",
        "UriBaseline":"https://h/b.iso","UriBaselineVersion":"1.2","AdditionalMessageIDs":[{"MessageID":"a"}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.setPage(kTool, tool(c.requestor));
        m_sim.setPage(kSettings, busy);
        m_sim.setManager(c.manager);
        CToviInterface& i = m_session.freshTovi();
        // The three namespaces are loaded before the mark, so setOperationRequestor finds them in
        // the cache and its GETs cannot blur the count of requests below.
        for (const char* ns : {"ZORBKAVO", "Settings", "ZorbServerSettings"})
            i.initialize(ns);
        m_sim.mark();
        EXPECT_EQ(i.setOperationRequestor(), RC_OK);
        EXPECT_EQ(m_sim.page(kTool)["OperationRequestor"].asString(), c.requestorAfter);
        const Json::Value stored = m_sim.page(kSettings);
        if (c.reset) {
            // One PATCH for each member, in this order. UriBaseline goes back to the text "None",
            // while the version becomes empty.
            EXPECT_EQ(m_sim.settingsPatches(),
                      (std::vector<std::string>{"RequestStatus", "MessageID", "AdditionalMessageIDs", "UriBaseline",
                                                "UriBaselineVersion"}));
            EXPECT_EQ(stored["RequestStatus"].asString(), "Idle");
            EXPECT_EQ(stored["MessageID"].asString(), "");
            EXPECT_EQ(stored["AdditionalMessageIDs"], Json::Value(Json::arrayValue));
            EXPECT_EQ(stored["UriBaseline"].asString(), "None");
            EXPECT_EQ(stored["UriBaselineVersion"].asString(), "");
        } else {
            EXPECT_TRUE(m_sim.settingsPatches().empty());
            EXPECT_EQ(stored, json(busy));
        }
        const bool changed = std::string(c.requestor) != c.requestorAfter;
        // What is left after the settings' PATCHes are taken off is the owner's: the uninitialized
        // row sends 6, of which 5 are settings, leaving 1. There is no PATCH of the last-operation
        // time here; the refresh adds that, not setOperationRequestor.
        EXPECT_EQ(m_sim.sent().size() - m_sim.settingsPatches().size(), changed ? 1u : 0u)
            << "one PATCH of the owner, if any";
    }
    // The reset sends only what changes; the list always.
    m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"https://h/b.iso"})"));
    CToviInterface& i = m_session.freshTovi();
    i.initialize("Settings");
    m_sim.mark();
    EXPECT_EQ(i.clearNonPendleMode(), RC_OK);
    // RequestStatus and MessageID already hold "Idle" and "", so they drop out, while UriBaseline
    // still differs from "None".
    EXPECT_EQ(m_sim.settingsPatches(),
              (std::vector<std::string>{"AdditionalMessageIDs", "UriBaseline", "UriBaselineVersion"}));
    // Its result is the last write's.
    m_sim.scriptAfter("PATCH", kSettings, 1, 400);
    m_sim.setPage(kSettings, kValidSettings);
    // The first PATCH goes through and a later one is answered 400, so an early success does not
    // hide the failure.
    EXPECT_EQ(m_session.freshTovi().clearNonPendleMode(), RC_HTTP_400);
}

TEST_F(HalyardRefresh, TheManagersDocumentIsCheckedFromTheCache)
{
    m_sim.setManager(R"({"InstallType":"FirmwareOnly","WaitTimeInSeconds":5,"InstallState":{"State":"Pending"}})");
    m_sim.mark();
    // The check does not load the page itself: with nothing cached it returns 0, although the page
    // on the server has a member it refuses.
    EXPECT_EQ(m_session.tovi().validateHalyardNameSpace(), 0) << "never loaded";
    EXPECT_TRUE(m_sim.sent().empty());
    m_session.tovi().initialize("ZorbServerSettings");
    m_sim.mark();
    EXPECT_EQ(m_session.tovi().validateHalyardNameSpace(), 1);
    EXPECT_EQ(logCount("ERROR", "KAVO cannot understand member WaitTimeInSeconds on zorbserversettings"), 1);
    EXPECT_TRUE(m_sim.sent().empty());
    m_sim.setManager(kPending);
    // The second choice alone reloads the manager's page. Without this refresh the check would
    // still judge the cached copy with WaitTimeInSeconds in it.
    m_session.tovi().syncFromTovi(false, true, false, false);
    EXPECT_EQ(m_session.tovi().validateHalyardNameSpace(), 0);
}
