// The mirror of the program's request state into the manager's InstallState:
// when it runs at all, a fresh read that fails, equal states, a manager that
// changed its state between the program's refresh and the mirror (the
// program's request failed, 16), the guard that never overwrites a new or an
// uninitialized request, and the new InstallState written by PATCH or by a
// GET and PUT of the whole page, never over a page that could not be read.
#include "ControllerTest.h"

#include "CClock.h"

#include <algorithm>

using namespace kavotest;

namespace {

const char* const kManager = R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso","ForceInstall":false,
    "InstallSchedule":{"DateTime":"2030-01-01T00:00:00Z","ScheduleOptions":"StageImmediately"},
    "InstallState":{"State":"Staged","MessageID":"m0","AdditionalMessageIDs":[{"MessageID":"a0"}],
                    "InstallOrStageOccurredViaMode":"StagedInOnDemandMode"}})";

class HalyardMirror : public ControllerTest
{
protected:
    HalyardMirror() : ControllerTest(Layout::Pages) {}

    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sim.setPage(kTool, tool("ZorbHalyard"));
        m_sim.setManager(kManager);
    }

    // Settings of a request in `status`, with message IDs of the program's.
    static std::string programSettings(const std::string& status)
    {
        return settings(R"({"RequestStatus":")" + status + R"(","MessageID":"StagedInAutoMode",
            "AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.CopyingRequiredFiles","MessageArgs":["x"]}],
            "InstallOrStageOccurredViaMode":"StagedInAutoMode"})");
    }

    // The interface refreshed as the program does before it works: tool,
    // settings and the manager's page in the cache.
    CToviInterface& refreshed()
    {
        CToviInterface& i = m_session.freshTovi();
        i.syncFromTovi(true, true, false, false);
        m_sim.mark();
        return i;
    }

    // The State of the cached InstallState.
    static QString cachedState(CToviInterface& i)
    {
        bool ok = false;
        const HSharedPtr state = i.getOperatingSystemSettingsNS().gh("InstallState", ok);
        return state ? state->gs("State", ok) : QString();
    }

    static Json::Value installState(const std::string& state, const std::string& messageId, bool optional)
    {
        Json::Value expected(Json::objectValue);
        expected["State"] = state;
        expected["MessageID"] = messageId;
        if (optional) {
            expected["AdditionalMessageIDs"] =
                json(R"([{"MessageID":"KAVO.2.4.0.CopyingRequiredFiles","MessageArgs":["x"]}])");
            expected["InstallOrStageOccurredViaMode"] = "StagedInAutoMode";
        }
        expected["InstalledStateTimestamp"] = kNow;
        return expected;
    }
};

} // namespace

TEST_F(HalyardMirror, NothingToDoUnlessTheManagerOwnsTheRequest)
{
    for (const char* requestor : {"OS Administrator", "Vantor Tessary"}) {
        m_sim.setPage(kTool, tool(requestor));
        CToviInterface& i = refreshed();
        const Json::Value before = m_sim.page(kServer);
        EXPECT_EQ(i.syncZorbToolstoOS(false, false), RC_OK) << requestor;
        EXPECT_EQ(i.syncZorbToolstoOS(true, true), RC_OK) << requestor;
        EXPECT_TRUE(m_sim.sent().empty()) << requestor;
        EXPECT_EQ(m_sim.page(kServer), before);
    }
    EXPECT_EQ(logCount("INFO", "Operation requestor is not HALYARD; skipping update to HALYARD namespace"), 4);
}

TEST_F(HalyardMirror, AFailedFreshReadWritesNothing)
{
    m_sim.setPage(kSettings, programSettings("Staged"));
    CToviInterface& i = refreshed();
    m_sim.script("GET", kServer, 500, "{}", 3);
    EXPECT_EQ(i.syncZorbToolstoOS(false, false), RC_FAILURE);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>(3, "GET " + std::string(kServer)));
    m_sim.removeManager();
    m_sim.mark();
    EXPECT_EQ(i.syncZorbToolstoOS(false, true), RC_FAILURE) << "the page has gone";
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET " + std::string(kServer)});
    EXPECT_EQ(logCount("INFO", "Failed to read OS Settings name space"), 2);
}

TEST_F(HalyardMirror, EqualStatesWriteTheStateOrTheMessage)
{
    const std::string server = kServer, dateTime = kDateTime;
    m_sim.setPage(kSettings, programSettings("Staged"));
    CToviInterface& i = refreshed();
    EXPECT_EQ(i.syncZorbToolstoOS(false, false), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET " + server, "GET " + dateTime, "PATCH " + server}));
    EXPECT_EQ(m_sim.lastBody("PATCH " + server),
              json(R"({"InstallState":)" + text(installState("Staged", "StagedInAutoMode", true)) + "}"));
    EXPECT_EQ(m_sim.page(kServer)["InstallState"], installState("Staged", "StagedInAutoMode", true));
    EXPECT_EQ(m_sim.page(kServer)["BaselineUri"].asString(), "https://h/b.iso");

    // The message only: MessageID and time merged into the manager's state.
    m_sim.setManager(kManager);
    CToviInterface& j = refreshed();
    EXPECT_EQ(j.syncZorbToolstoOS(true, false), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET " + server, "GET " + dateTime, "PATCH " + server}));
    EXPECT_EQ(m_sim.lastBody("PATCH " + server),
              json(std::string(R"({"InstallState":{"MessageID":"StagedInAutoMode","InstalledStateTimestamp":")") + kNow +
                   "\"}}"));
    EXPECT_EQ(m_sim.page(kServer)["InstallState"]["State"].asString(), "Staged") << "the state is the manager's";

    // Whatever the write gives, the mirror found nothing wrong.
    m_sim.setManager(kManager);
    CToviInterface& k = refreshed();
    m_sim.script("PATCH", kServer, 500, "{}", 3);
    EXPECT_EQ(k.syncZorbToolstoOS(false, false), RC_OK);
    EXPECT_EQ(logCount("INFO", "No state mismatch in HALYARD"), 3);
}

TEST_F(HalyardMirror, AManagerChangeBehindTheProgramFailsItsRequest)
{
    struct Case
    {
        const char* status;    // the program's RequestStatus
        const char* managerNow;   // what the manager wrote after the refresh
        const char* failed;    // the program's RequestStatus afterwards
    } cases[] = {
        {"Staging", "InstallFailed", "StageFailed"},
        {"staged", "Installing", "StageFailed"},
        {"Installing", "InstallFailed", "InstallFailed"},
        {"InstalledPendingReboot", "Activated", "InstallFailed"},
        {"Activating", "InstallFailed", "ActivateFailed"},
        {"Activated", "Installing", "ActivateFailed"},
        {"Idle", "Installing", "Idle"},
        {"StageFailed", "Installing", "StageFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_sim.setManager(kManager);
        m_sim.setPage(kSettings, programSettings(c.status));
        // The manager writes its state right after the program's refresh
        // read it: no thread races the program.
        m_sim.managerEditsAfter("GET", kServer, 1,
                                std::string(R"({"InstallState":{"State":")") + c.managerNow + "\"}}");
        CToviInterface& i = refreshed();
        EXPECT_EQ(cachedState(i), "Staged");
        EXPECT_EQ(i.syncZorbToolstoOS(false, false), RC_STATE_CHANGED_IN_SERVER_SETTINGS);
        EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), c.failed);
        const bool rewritten = std::string(c.failed) != c.status;
        EXPECT_EQ(m_sim.settingsPatches(),
                  rewritten ? std::vector<std::string>{"RequestStatus"} : std::vector<std::string>{});
        // The guard lets the program's state into the manager's page.
        EXPECT_EQ(m_sim.page(kServer)["InstallState"]["State"].asString(), c.failed);
        EXPECT_EQ(m_sim.page(kServer)["BaselineUri"].asString(), "https://h/b.iso");
    }
    // A failure state that cannot be written is the result; the manager's
    // page is left alone.
    m_sim.setManager(kManager);
    m_sim.setPage(kSettings, programSettings("Installing"));
    m_sim.managerEditsAfter("GET", kServer, 1, R"({"InstallState":{"State":"InstallFailed","MessageID":"x"}})", false);
    CToviInterface& i = refreshed();
    m_sim.script("PATCH", kSettings, 500, "{}", 3);
    EXPECT_EQ(i.syncZorbToolstoOS(false, false), RC_HTTP_500);
    EXPECT_EQ(m_sim.page(kServer), json(R"({"InstallState":{"State":"InstallFailed","MessageID":"x"}})"));
}

TEST_F(HalyardMirror, ANewOrUninitializedRequestIsNeverOverwritten)
{
    struct Case
    {
        const char* name;
        const char* cached;   // the manager's state at the refresh
        const char* fresh;    // at the mirror
        int result;
    } cases[] = {
        {"a new request after the refresh", "Staged", "Pending", RC_STATE_CHANGED_IN_SERVER_SETTINGS},
        {"a new request in lower case", "Staged", "pending", RC_STATE_CHANGED_IN_SERVER_SETTINGS},
        {"uninitialized after the refresh", "Staged", "Uninitialized", RC_STATE_CHANGED_IN_SERVER_SETTINGS},
        {"uninitialized throughout", "Uninitialized", "uninitialized", RC_OK},
        {"no state at the mirror", "Staged", "", RC_STATE_CHANGED_IN_SERVER_SETTINGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cachedPage = std::string(R"({"InstallType":"FirmwareOnly","InstallState":{"State":")") +
                                       c.cached + "\"}}";
        const std::string freshPage = *c.fresh ? std::string(R"({"InstallType":"FirmwareOnly","BaselineUri":"u",
            "InstallState":{"State":")") + c.fresh + "\"}}"
                                               : std::string(R"({"InstallType":"FirmwareOnly","BaselineUri":"u"})");
        m_sim.setManager(cachedPage);
        m_sim.setPage(kSettings, programSettings("Staged"));
        m_sim.managerEditsAfter("GET", kServer, 1, freshPage, false);
        CToviInterface& i = refreshed();
        for (bool viaPut : {false, true}) {
            const std::string before = text(m_sim.page(kServer));
            EXPECT_EQ(i.syncZorbToolstoOS(false, viaPut), c.result);
            EXPECT_EQ(text(m_sim.page(kServer)), before) << "byte for byte";
            for (const Sent& s : m_sim.sent())
                EXPECT_TRUE(s.call.find(kServer) == std::string::npos || s.call.rfind("GET ", 0) == 0) << s.call;
            EXPECT_EQ(i.syncZorbToolstoOS(true, viaPut), c.result);
            EXPECT_EQ(text(m_sim.page(kServer)), before) << "message only";
        }
    }
    // Seen before, a pending request takes the program's state.
    m_sim.setManager(R"({"InstallState":{"State":"Pending"}})");
    m_sim.setPage(kSettings, programSettings("Staging"));
    EXPECT_EQ(refreshed().syncZorbToolstoOS(false, false), RC_OK);
    EXPECT_EQ(m_sim.page(kServer)["InstallState"]["State"].asString(), "Staging");
}

TEST_F(HalyardMirror, TheGuardAndTheComparison)
{
    struct Case
    {
        const char* fresh;    // InstallState text; "" for none
        const char* cached;
        bool overwrite;
        bool equal;
        bool comparable;
    } cases[] = {
        {R"({"State":"Staged"})", R"({"State":"Installing"})", true, false, true},
        {R"({"State":"Pending"})", R"({"State":"PENDING"})", true, true, true},
        {R"({"State":"Pending"})", R"({"State":"Staged"})", false, false, true},
        {R"({"State":"Pending"})", "", false, false, false},
        {R"({"State":"Uninitialized"})", R"({"State":"Uninitialized"})", false, true, true},
        {R"({"State":"Idle"})", R"({"State":"idle"})", true, true, true},
        {R"({"State":""})", R"({"State":"Staged"})", true, false, true},
        {R"({"MessageID":"m"})", R"({"State":"Staged"})", false, false, false},
        {"", R"({"State":"Staged"})", false, false, false},
    };
    const auto document = [](const char* installState) {
        COperatingSystemSettingsNS d;
        const std::string text = std::string("{\"Name\":\"n\"") +
                                 (*installState ? std::string(",\"InstallState\":") + installState : "") + "}";
        d = *CHIntent::toHIntentFromJson(QString::fromStdString(text));
        return d;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fresh) + " / " + c.cached);
        COperatingSystemSettingsNS fresh = document(c.fresh);
        COperatingSystemSettingsNS cached = document(c.cached);
        EXPECT_EQ(m_session.tovi().isOverWriteOSSettingsNSState(fresh, cached), c.overwrite);
        const int compared = m_session.tovi().compareOSSettingsNSState(fresh, cached);
        if (!c.comparable)
            EXPECT_EQ(compared, -1);
        else
            EXPECT_EQ(compared == 0, c.equal);
    }
}

TEST_F(HalyardMirror, TheNewStateByPatchOrByAWholePage)
{
    const std::string server = kServer, dateTime = kDateTime;
    m_sim.setPage(kSettings, programSettings("Installing"));
    CToviInterface& i = refreshed();
    COperatingSystemSettingsNS fresh = i.getOperatingSystemSettingsNS();
    m_sim.mark();
    EXPECT_EQ(i.setHalyardState(fresh, false, true), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET " + dateTime, "GET " + server, "PUT " + server}));
    Json::Value expected = json(kManager);
    expected["InstallState"] = installState("Installing", "StagedInAutoMode", true);
    EXPECT_EQ(m_sim.lastBody("PUT " + server), expected) << "every other member as the manager wrote it";
    EXPECT_EQ(m_sim.page(kServer), expected);

    // Members the manager's state does not carry are not added.
    m_sim.setManager(R"({"BaselineUri":"https://h/b.iso","InstallState":{"State":"Staged"}})");
    CToviInterface& j = refreshed();
    COperatingSystemSettingsNS copy = j.getOperatingSystemSettingsNS();
    m_sim.mark();
    EXPECT_EQ(j.setHalyardState(copy, false, false), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET " + dateTime, "PATCH " + server}));
    EXPECT_EQ(m_sim.page(kServer)["InstallState"], installState("Installing", "StagedInAutoMode", false));
    EXPECT_EQ(cachedState(j), "Installing") << "the cache takes the state it wrote";

    // Without a MessageID in the settings nothing is written.
    Json::Value noMessage = json(programSettings("Installing"));
    noMessage.removeMember("MessageID");
    m_sim.setPage(kSettings, text(noMessage));
    CToviInterface& k = refreshed();
    COperatingSystemSettingsNS again = k.getOperatingSystemSettingsNS();
    m_sim.mark();
    EXPECT_EQ(k.setHalyardState(again, false, true), RC_FAILURE);
    EXPECT_TRUE(m_sim.sent().empty());
}

// A page that cannot be read is never written whole: the PUT would carry
// only the new InstallState and wipe the manager's request.
TEST_F(HalyardMirror, NoWholePageOverAFailedRead)
{
    m_sim.setPage(kSettings, programSettings("Staged"));
    CToviInterface& i = refreshed();
    COperatingSystemSettingsNS fresh = i.getOperatingSystemSettingsNS();
    const Json::Value before = m_sim.page(kServer);
    const std::string server = kServer, dateTime = kDateTime;
    for (int status : {500, 404, 204}) {
        SCOPED_TRACE(status);
        m_sim.redfish().clearScripts();
        m_sim.script("GET", kServer, status, status == 204 ? "" : "{}", 3);
        m_sim.mark();
        const int result = i.setHalyardState(fresh, false, true);
        EXPECT_EQ(result, status == 500 ? RC_HTTP_500 : status == 404 ? RC_HTTP_404 : RC_HTTP_204);
        for (const Sent& s : m_sim.sent())
            EXPECT_NE(s.call, "PUT " + server);
        EXPECT_EQ(m_sim.page(kServer), before);
    }
    // Through the message writer too: the mirror's fresh read works, the
    // page read for the PUT fails.
    m_sim.redfish().clearScripts();
    m_sim.scriptAfter("GET", kServer, 1, 500);
    m_sim.mark();
    EXPECT_EQ(i.SetAdditionalMessageID("KAVO.2.4.0.StageComponent", "a.zip", false), RC_OK);
    for (const Sent& s : m_sim.sent())
        EXPECT_NE(s.call, "PUT " + server);
    EXPECT_EQ(m_sim.page(kServer), before);
}

// The page is judged where it is written over: a manager that places a new
// request (or sets its page back to "Uninitialized") after the copy the
// mirror judged keeps it.
TEST_F(HalyardMirror, TheGuardJudgesThePageThePutWouldWriteOver)
{
    const char* const installing = R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso",
        "InstallState":{"State":"Installing","MessageID":"m0"}})";
    struct Case
    {
        const char* name;
        const char* managerNow;   // the State the manager writes after the judged copy was read
        bool throughTheWriter;    // SetAdditionalMessageID, else setHalyardState directly
        int result;
    } cases[] = {
        {"a new request, through the message writer", "Pending", true, RC_OK},
        {"a new request, written directly", "pending", false, RC_FAILURE},
        {"an uninitialized page, written directly", "Uninitialized", false, RC_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.setManager(installing);
        m_sim.setPage(kSettings, programSettings("Installing"));
        // The refresh reads the page first; the writer's mirror reads it once
        // more for its comparison, and then the page is read for the PUT.
        m_sim.managerEditsAfter("GET", kServer, c.throughTheWriter ? 2 : 1,
                                std::string(R"({"InstallState":{"State":")") + c.managerNow
                                    + R"(","MessageID":"n1"}})");
        CToviInterface& i = refreshed();
        COperatingSystemSettingsNS judged = i.getOperatingSystemSettingsNS();
        const int result = c.throughTheWriter ? i.SetAdditionalMessageID("KAVO.2.4.0.StageComponent", "a.zip", false)
                                              : i.setHalyardState(judged, false, true);
        EXPECT_EQ(result, c.result);
        for (const Sent& s : m_sim.sent())
            EXPECT_NE(s.call, "PUT " + std::string(kServer));
        Json::Value expected = json(installing);
        expected["InstallState"] = json(std::string(R"({"State":")") + c.managerNow + R"(","MessageID":"n1"})");
        EXPECT_EQ(m_sim.page(kServer), expected) << "the manager's request as it wrote it";
        m_sim.redfish().edits().clear();
    }
    EXPECT_EQ(logCount("INFO", "State in HALYARD name space is pending/uninitialized; skipping update to HALYARD\n"),
              3);
}

TEST_F(HalyardMirror, AnUnavailableClockLeavesTheTimestampEmpty)
{
    m_sim.setPage(kSettings, programSettings("Staged"));
    CToviInterface& i = refreshed();
    m_sim.redfish().managers().setClockAvailable(false);
    CClock::clearAskedWaits();
    EXPECT_EQ(i.syncZorbToolstoOS(false, false), RC_OK);
    EXPECT_EQ(m_sim.page(kServer)["InstallState"]["InstalledStateTimestamp"].asString(), "");
    const std::vector<int64_t> waits = CClock::askedWaits();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 10000), 2) << "three tries of the clock, 10 s apart";
}
