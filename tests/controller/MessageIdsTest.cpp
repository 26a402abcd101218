// The additional message IDs: the ten records and their arguments, what one
// write costs for each owner of the request, their removal (in the manager's
// state for the manager's two names in any case), a fetch that fails and so
// puts nothing back over the controller's copy, and the message ID copied to
// the manager only where its state allows.
#include "ControllerTest.h"

using namespace kavotest;

namespace {

const char* const kManager = R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso",
    "InstallState":{"State":"Staged","MessageID":"m0","AdditionalMessageIDs":[{"MessageID":"a0"}]}})";

class MessageIds : public ControllerTest
{
protected:
    MessageIds() : ControllerTest(Layout::Pages) {}

    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sim.setManager(kManager);
        m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Staged","MessageID":"StagedInAutoMode",
                                        "AdditionalMessageIDs":[{"MessageID":"old"}]})"));
    }

    // The interface with tool, settings and the manager's page read.
    CToviInterface& refreshed()
    {
        CToviInterface& i = m_session.freshTovi();
        i.syncFromTovi(true, true, false, false);
        m_sim.mark();
        return i;
    }

    static Json::Value records(const std::string& first)
    {
        Json::Value list(Json::arrayValue);
        list.append(json(first));
        for (int k = 1; k < 10; ++k)
            list.append(json(R"({"MessageID":""})"));
        return list;
    }
};

} // namespace

TEST_F(MessageIds, TenRecordsTheFirstWithItsArguments)
{
    struct Case
    {
        const char* args;
        bool split;
        const char* first;
    } cases[] = {
        {"", false, R"({"MessageID":"KAVO.2.4.0.StageComponent"})"},
        {"", true, R"({"MessageID":"KAVO.2.4.0.StageComponent"})"},
        {"a,,b", true, R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a","","b"]})"},
        {"a,,b", false, R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a,,b"]})"},
        {"x,y", true, R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["x","y"]})"},
        {"one", true, R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["one"]})"},
        {",", true, R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["",""]})"},
        {"a,", true, R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a",""]})"},
    };
    CToviInterface& i = refreshed();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args) + (c.split ? " split" : ""));
        EXPECT_EQ(i.SetAdditionalMessageID("KAVO.2.4.0.StageComponent", c.args, c.split), RC_OK);
        EXPECT_EQ(m_sim.page(kSettings)["AdditionalMessageIDs"], records(c.first));
        HIntentList cached = i.getHIntentList("Settings", "AdditionalMessageIDs");
        ASSERT_EQ(cached.size(), 10);
        bool ok = false;
        EXPECT_EQ(cached[0]->gs("MessageID", ok), "KAVO.2.4.0.StageComponent");
    }
    // Another ID replaces the first record; the list never grows.
    EXPECT_EQ(i.SetAdditionalMessageID("ENG.1.0.Step", "7", false), RC_OK);
    EXPECT_EQ(m_sim.page(kSettings)["AdditionalMessageIDs"],
              records(R"({"MessageID":"ENG.1.0.Step","MessageArgs":["7"]})"));
    EXPECT_EQ(logCount("INFO", "Additional Messsage id is = ENG.1.0.Step"), 1);
}

TEST_F(MessageIds, WhatOneWriteCostsForEachOwner)
{
    const std::string settingsUri = kSettings, server = kServer, dateTime = kDateTime;
    CToviInterface& mine = refreshed();
    EXPECT_EQ(mine.SetAdditionalMessageID("KAVO.2.4.0.StageComponent", "a.zip", false), RC_OK);
    EXPECT_EQ(m_sim.calls(),
              (std::vector<std::string>{"GET " + settingsUri, "PUT " + settingsUri, "PATCH " + settingsUri}));
    EXPECT_EQ(m_sim.page(kServer), json(kManager)) << "the manager's page is not touched";

    m_sim.setPage(kTool, tool("ZorbHalyard"));
    CToviInterface& managers = refreshed();
    EXPECT_EQ(managers.SetAdditionalMessageID("KAVO.2.4.0.StageComponent", "a.zip", false), RC_OK);
    EXPECT_EQ(m_sim.calls(),
              (std::vector<std::string>{"GET " + settingsUri, "PUT " + settingsUri, "PATCH " + settingsUri,
                                        "GET " + server, "GET " + dateTime, "GET " + server, "PUT " + server}));
    // The settings went whole without the old list, then the new list alone.
    const std::vector<Sent> all = m_sim.sent();
    EXPECT_FALSE(all[1].body.isMember("AdditionalMessageIDs"));
    EXPECT_EQ(all[1].body["RequestStatus"].asString(), "Staged");
    EXPECT_EQ(all[2].body.getMemberNames(), std::vector<std::string>{"AdditionalMessageIDs"});
    // The manager's state carries the program's, its list among it.
    const Json::Value state = m_sim.page(kServer)["InstallState"];
    EXPECT_EQ(state["State"].asString(), "Staged");
    EXPECT_EQ(state["MessageID"].asString(), "StagedInAutoMode");
    EXPECT_EQ(state["AdditionalMessageIDs"],
              records(R"({"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a.zip"]})"));
    EXPECT_EQ(state["InstalledStateTimestamp"].asString(), kNow);
    EXPECT_EQ(m_sim.page(kServer)["BaselineUri"].asString(), "https://h/b.iso");

    // A list that cannot be written ends it before the mirror.
    CToviInterface& refused = refreshed();
    m_sim.scriptAfter("PATCH", kSettings, 0, 400);
    EXPECT_EQ(refused.SetAdditionalMessageID("X", "", false), RC_HTTP_400);
    EXPECT_EQ(logCount("INFO", "Failed to set additional message"), 1);
    for (const Sent& s : m_sim.sent())
        EXPECT_EQ(s.call.find(server), std::string::npos) << s.call;
}

TEST_F(MessageIds, ClearingReachesTheManagerOnlyForItsNames)
{
    const std::string settingsUri = kSettings, server = kServer;
    struct Case
    {
        const char* requestor;
        bool manager;
    } cases[] = {
        {"ZorbHalyard", true},      {"zorbhalyard", true},       {"ZORBE Halyard", true},
        {"zorbe halyard", true},    {"OS Administrator", false}, {"Vantor Tessary", false},
        {"ZorbHalyardX", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestor);
        m_sim.setPage(kTool, tool("OS Administrator"));
        m_sim.setManager(kManager);
        m_sim.setPage(kSettings,
                      settings(R"({"RequestStatus":"Staged","AdditionalMessageIDs":[{"MessageID":"old"}]})"));
        CToviInterface& i = refreshed();
        // The second of the manager's names is no stored owner's: it gets
        // into the cache only by a write.
        i.setString("ZORBKAVO", "OperationRequestor", c.requestor);
        m_sim.mark();
        EXPECT_EQ(i.clearAdditionalMessageIDNS(true), RC_OK);
        std::vector<std::string> expected = {"GET " + settingsUri, "PUT " + settingsUri};
        if (c.manager) {
            expected.push_back("GET " + server);
            expected.push_back("PUT " + server);
        }
        EXPECT_EQ(m_sim.calls(), expected);
        EXPECT_FALSE(m_sim.page(kSettings).isMember("AdditionalMessageIDs"));
        EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Staged");
        Json::Value manager = json(kManager);
        if (c.manager)
            manager["InstallState"].removeMember("AdditionalMessageIDs");
        EXPECT_EQ(m_sim.page(kServer), manager);
        EXPECT_FALSE(i.hasMember("Settings", "AdditionalMessageIDs"));
        EXPECT_EQ(i.clearAdditionalMessageIDNS(false), RC_OK);
    }
    // Best effort at the manager: a page without a state, or one that cannot
    // be read, is left; the settings' result stands.
    m_sim.setPage(kTool, tool("ZorbHalyard"));
    m_sim.setManager(R"({"InstallType":"FirmwareOnly"})");
    CToviInterface& i = refreshed();
    EXPECT_EQ(i.clearAdditionalMessageIDNS(true), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET " + settingsUri, "PUT " + settingsUri, "GET " + server}));
    m_sim.mark();
    m_sim.script("GET", kServer, 500, "{}", 3);
    EXPECT_EQ(i.clearAdditionalMessageIDNS(true), RC_OK);
    EXPECT_EQ(m_sim.page(kServer), json(R"({"InstallType":"FirmwareOnly"})"));
}

// The settings are PUT whole only over a copy just fetched: a member another
// writer changed in the controller survives a clearing whose fetch failed.
TEST_F(MessageIds, NoWholeSettingsFromAStaleCache)
{
    m_sim.setPage(kTool, tool("ZorbHalyard"));
    CToviInterface& i = refreshed();
    Json::Value changedByOthers = m_sim.page(kSettings);
    changedByOthers["RebootAllowed"] = true;
    changedByOthers["RequestStatus"] = "Installing";
    m_sim.setPage(kSettings, text(changedByOthers));
    m_sim.script("GET", kSettings, 500, "{}", 3);
    EXPECT_EQ(i.clearAdditionalMessageIDNS(true), RC_FAILURE) << "the fetch's code";
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>(3, "GET " + std::string(kSettings))) << "nothing sent";
    EXPECT_EQ(m_sim.page(kSettings), changedByOthers);
    EXPECT_EQ(m_sim.page(kServer), json(kManager));

    // The writer of the list goes on: its PATCH replaces the list alone.
    m_sim.script("GET", kSettings, 500, "{}", 3);
    m_sim.mark();
    i.SetAdditionalMessageID("KAVO.2.4.0.StageComponent", "", false);
    EXPECT_EQ(m_sim.page(kSettings)["RebootAllowed"], true);
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Installing");
    EXPECT_EQ(m_sim.page(kSettings)["AdditionalMessageIDs"], records(R"({"MessageID":"KAVO.2.4.0.StageComponent"})"));
    for (const Sent& s : m_sim.sent())
        EXPECT_NE(s.call, "PUT " + std::string(kSettings));
}

TEST_F(MessageIds, TheMessageIdGoesToTheManagerOnlyWhereItsStateAllows)
{
    const std::string server = kServer, dateTime = kDateTime;
    CToviInterface& i = refreshed();
    COperatingSystemSettingsNS fresh = i.getOperatingSystemSettingsNS();
    EXPECT_EQ(i.syncMessageIDtoHalyard(fresh), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET " + dateTime, "PATCH " + server}));
    EXPECT_EQ(m_sim.page(kServer)["InstallState"],
              json(std::string(R"({"State":"Staged","MessageID":"StagedInAutoMode","AdditionalMessageIDs":
                                   [{"MessageID":"a0"}],"InstalledStateTimestamp":")") + kNow + "\"}"));

    struct Case
    {
        const char* name;
        const char* fresh;      // the manager's InstallState as read just before
        bool withMessage;       // the settings hold a MessageID
    } refusals[] = {
        {"a new request", R"({"State":"Pending"})", true},
        {"uninitialized", R"({"State":"Uninitialized"})", true},
        {"no state", R"({"MessageID":"m"})", true},
        {"no MessageID in the settings", R"({"State":"Staged"})", false},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        Json::Value settingsPage = json(settings("{}"));
        if (!c.withMessage)
            settingsPage.removeMember("MessageID");
        m_sim.setPage(kSettings, text(settingsPage));
        m_sim.setManager(kManager);
        CToviInterface& j = refreshed();
        COperatingSystemSettingsNS copy;
        copy = *CHIntent::toHIntentFromJson(QStringLiteral("{\"InstallState\":%1}").arg(QString::fromUtf8(c.fresh)));
        EXPECT_EQ(j.syncMessageIDtoHalyard(copy), RC_FAILURE);
        EXPECT_TRUE(m_sim.sent().empty());
        EXPECT_EQ(m_sim.page(kServer), json(kManager));
    }
    EXPECT_EQ(logCount("WARN", "State in HALYARD name space is pending/uninitialized; skipping update to HALYARD"), 3);
}
