// The copy of the manager's request into the program's settings: which rows
// run on each road, generation and environment, in journal order, with what
// survives in the settings afterwards; the baseline placeholder, the
// installation options, a failed row that stops nothing, a missing document,
// the active-health flush, a repeated copy, and a baseline login that never
// reaches the log.
#include "ControllerTest.h"

#include "CGlobal.h"
#include "CLogger.h"

using namespace kavotest;

namespace {

using Members = std::vector<std::string>;

// Paths on the older controller. prepared() picks them when vrel10 is false, and kSettings and
// kServer otherwise. The manager's document here lies under zorbserversettings, not under the
// zorbkavo tool, so the provider document in SetUp has to list both resources.
const char* const kLegacyTool = "/rest/v1/systems/1/zorbkavo";
const char* const kLegacySettings = "/rest/v1/systems/1/zorbkavo/settings";
const char* const kLegacyServer = "/rest/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings";

// The default request, on which the table cases lay their own changes. Its state is Pending, which
// the engine road copies; with the state Staged that road leaves the request alone. A test that
// needs another road or type changes only the members concerned.
const char* const kManager = R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso","ForceInstall":true,
    "EnableVantorQueuedUpdates":false,"WaitTimeInSeconds":30,
    "InstallState":{"State":"Pending","MessageID":"m1","AdditionalMessageIDs":[{"MessageID":"a1"}],
                    "InstallOrStageOccurredViaMode":"v"}})";

// Settings differing from every value a copy writes, so that each row shows.
const char* const kBusy = R"({"RequestStatus":"Idle","MessageID":"old","UriBaseline":"https://old/o.iso",
    "UriBaselineVersion":"9","IgnoreWarnings":false,"InstallOrStageOccurredViaMode":"old",
    "EnableVantorQueuedUpdates":true,"WaitTimeInSeconds":5})";

// The document with members replaced (null removes one).
Json::Value changed(const char* base, const std::string& changes)
{
    // Parsed anew on each call, so a case can change its document without touching the constant or
    // another case.
    Json::Value document = json(base);
    // No text means no changes. It has to be caught here, since an empty text is not a JSON
    // document that could be parsed below.
    if (changes.empty())
        return document;
    // The merge goes one level deep: a nested object replaces the old one whole. With kManager and
    // the change {"InstallState":{"State":"staged"}}, the result has no MessageID and no
    // AdditionalMessageIDs, because the old InstallState went with them. A case that wants them
    // must repeat them, as the Staged case of the rows test does.
    const Json::Value change = json(changes);
    for (const std::string& member : change.getMemberNames()) {
        if (change[member].isNull())
            document.removeMember(member);
        else
            document[member] = change[member];
    }
    return document;
}

// Ties the simulated controller to the interface under test. prepared() lays out the two pages and
// loads them, the test runs the copy, and then patchedMembers() tells what was sent while the
// stored page tells what remained. Both are needed: the first shows order and attempts, the second
// the values.
class HalyardCopy : public ControllerTest
{
protected:
    HalyardCopy() : ControllerTest(Layout::Pages) {}

    // Lists the two resources of the older generation, so that the cases with vrel10 false have a
    // tool and a server settings resource to work with.
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sim.redfish().addProvider(json(std::string(R"({"Resources":[{"href":")") + kLegacyTool +
                                         R"("},{"href":"/rest/v1/systems/1/zorbserversettings"}]})"));
    }

    // A new adapter of the generation and an interface of the environment,
    // with the manager's page and the settings laid out and both loaded.
    CToviInterface& prepared(bool vrel10, bool offline, const Json::Value& manager, const Json::Value& settingsPage)
    {
        // Begins with a fresh session, so that nothing loaded by an earlier case of a loop is
        // carried into the next one.
        m_session.reset();
        m_session.adapter(vrel10);
        CToviInterface& tovi = offline ? m_session.offlineTovi() : m_session.tovi(vrel10);
        // Both pages must be in place before the initialize calls below, which load them; a page
        // set later would leave the interface working on older content.
        m_sim.redfish().namespaces().setPage(vrel10 ? kServer : kLegacyServer, manager);
        m_sim.redfish().namespaces().setPage(vrel10 ? kSettings : kLegacySettings, settingsPage);
        tovi.initialize("ZorbServerSettings");
        tovi.initialize("Settings");
        // Set last, so that the requests made while loading do not count. Tests that assert an
        // empty sent list, or PATCH requests only, depend on this.
        m_sim.mark();
        return tovi;
    }

    // The member of each settings PATCH since the mark, of either generation.
    Members patchedMembers()
    {
        // Keeps the order of sending and keeps duplicates, so a write tried three times gives its
        // member three times. The path is not told apart by generation here; a write to the wrong
        // page shows up when the stored page is compared.
        Members members;
        for (const Sent& s : m_sim.sent()) {
            if (s.call != "PATCH " + std::string(kSettings) && s.call != "PATCH " + std::string(kLegacySettings))
                continue;
            for (const std::string& member : s.body.getMemberNames())
                members.push_back(member);
        }
        return members;
    }

    // Valid settings differing from what a copy of kManager writes.
    static Json::Value busy()
    {
        // The starting values matter because a plain value that already equals the new one is not
        // sent, and its row would be missing from the list. OperationMode starts as Offline since
        // the copy of a FirmwareOnly request writes Online.
        Json::Value page = changed(kValidSettings, kBusy);
        page["OperationMode"] = "Offline";
        return page;
    }

    void logActiveHealth(const QString& text) { KAVO_LOG(CLogger::INFO, text, 7); }

    bool reachedActiveHealth(const std::string& text)
    {
        // Looks for the text anywhere within a record, so whatever surrounds the message does not
        // matter.
        for (const auto& record : m_sim.services().feeder.records())
            if (record.data.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST_F(HalyardCopy, TheRowsOfEachRoadInJournalOrder)
{
    // The rows are compared as a sequence, so moving a write in the copy breaks these tests even
    // if the final settings are the same. The engine road has eleven rows; the queue road has ten,
    // without InstallOrStageOccurredViaMode. Offline, either road gains WaitTimeInSeconds just
    // before OperationMode.
    const Members engineRoad = {"EnableVantorQueuedUpdates", "RequestStatus", "IgnoreWarnings", "UriBaseline",
                                "UriBaselineVersion", "MessageID", "AdditionalMessageIDs",
                                "InstallOrStageOccurredViaMode", "InstallationOptions", "OperationMode", "Schedule"};
    const Members queueRoad = {"EnableVantorQueuedUpdates", "RequestStatus", "IgnoreWarnings", "UriBaseline",
                               "UriBaselineVersion", "MessageID", "AdditionalMessageIDs", "InstallationOptions",
                               "OperationMode", "Schedule"};
    const Members engineRoadOffline = {"EnableVantorQueuedUpdates", "RequestStatus", "IgnoreWarnings", "UriBaseline",
                                       "UriBaselineVersion", "MessageID", "AdditionalMessageIDs",
                                       "InstallOrStageOccurredViaMode", "InstallationOptions", "WaitTimeInSeconds",
                                       "OperationMode", "Schedule"};
    const Members queueRoadOffline = {"EnableVantorQueuedUpdates", "RequestStatus", "IgnoreWarnings", "UriBaseline",
                                      "UriBaselineVersion", "MessageID", "AdditionalMessageIDs", "InstallationOptions",
                                      "WaitTimeInSeconds", "OperationMode", "Schedule"};
    // Leaves out the first row, EnableVantorQueuedUpdates, which the engine road does not write on
    // the older controller. The queue road does write it there, so its older case uses the full
    // queueRoad list.
    const Members olderEngineRoad(engineRoad.begin() + 1, engineRoad.end());
    // The schedule is written even when nothing of the request is taken over, for example when the
    // states already agree or an offline request arrives online.
    const Members scheduleOnly = {"Schedule"};
    // On the newer controller the queued switch can be copied although the request itself is not,
    // as with an idle manager on the queue road or a Staged one on the engine road.
    const Members switchAndSchedule = {"EnableVantorQueuedUpdates", "Schedule"};
    // Each case gives a request, a starting status and the outcome. The queue road takes the
    // manager's state as it is, so Staged gives Staged, while the engine road writes Pending for a
    // new request. States are compared without regard to case: staged against Staged counts as the
    // same, and only the schedule is written.
    struct Case
    {
        const char* name;
        // Passed to syncOStoZorbTools to choose the road. In the initializers below, the name
        // queueRoad still means the list of rows above, not this flag.
        bool queueRoad;
        bool vrel10;
        bool offline;
        std::string manager;    // changes to kManager
        const char* status;     // the program's RequestStatus
        Members rows;
        // Only the members named here are compared. Some cases name a value that must stay as it
        // was: the first one expects WaitTimeInSeconds to remain 5 online, although the request
        // says 30.
        std::string expected;   // members of the settings afterwards
        // True where the copy must log its refusal of an offline request in an online environment.
        // The call still returns RC_OK in that case.
        bool offlineRefused;
    } cases[] = {
        {"engine road, a new request", false, true, false, "", "Idle", engineRoad,
         R"({"RequestStatus":"Pending","IgnoreWarnings":true,"UriBaseline":"https://h/b.iso","UriBaselineVersion":"",
             "MessageID":"","AdditionalMessageIDs":[{"MessageID":"a1"}],"InstallOrStageOccurredViaMode":"",
             "InstallationOptions":{"Rewrite":true,"Downgrade":true,"FirmwareOnly":true,"SoftwareOnly":false},
             "OperationMode":"Online","EnableVantorQueuedUpdates":false,"WaitTimeInSeconds":5})", false},
        {"queue road, the manager's state taken", true, true, false,
         R"({"InstallType":"FirmwareAndOSDrivers","InstallState":{"State":"Staged","MessageID":"m1",
             "AdditionalMessageIDs":[{"MessageID":"a1"}]}})", "Idle", queueRoad,
         R"({"RequestStatus":"Staged","IgnoreWarnings":true,"UriBaseline":"None","UriBaselineVersion":"",
             "MessageID":"m1","AdditionalMessageIDs":[{"MessageID":"a1"}],"InstallOrStageOccurredViaMode":"old",
             "InstallationOptions":{"Rewrite":true,"Downgrade":true,"FirmwareOnly":true,"SoftwareOnly":true},
             "OperationMode":"Online"})", false},
        {"queue road, the same state", true, true, false, R"({"InstallState":{"State":"staged"}})", "Staged",
         scheduleOnly, R"({"RequestStatus":"Staged","MessageID":"old"})", false},
        {"queue road, the manager idle", true, true, false, R"({"InstallState":{"State":"Idle"}})", "Staged",
         switchAndSchedule, R"({"RequestStatus":"Staged","EnableVantorQueuedUpdates":false})", false},
        {"engine road, no new request", false, true, false, R"({"InstallState":{"State":"Staged"}})", "Idle",
         switchAndSchedule, R"({"RequestStatus":"Idle","EnableVantorQueuedUpdates":false})", false},
        {"engine road, older controller, no install type", false, false, false, R"({"InstallType":null})", "Idle",
         scheduleOnly, R"({"RequestStatus":"Idle","EnableVantorQueuedUpdates":true})", false},
        {"engine road, older controller", false, false, false, "", "Idle", olderEngineRoad,
         R"({"RequestStatus":"Pending","EnableVantorQueuedUpdates":true,"UriBaseline":"https://h/b.iso"})", false},
        {"queue road, older controller", true, false, false, R"({"InstallState":{"State":"Installing"}})", "Idle",
         queueRoad, R"({"RequestStatus":"Installing","EnableVantorQueuedUpdates":false,"MessageID":""})", false},
        {"an offline request online", false, true, false, R"({"InstallType":"FirmwareOnlyOffline"})", "Idle",
         scheduleOnly, R"({"RequestStatus":"Idle","UriBaseline":"https://old/o.iso"})", true},
        {"an offline request offline", false, true, true, R"({"InstallType":"firmwareonlyoffline"})", "Idle",
         engineRoadOffline,
         R"({"RequestStatus":"Pending","WaitTimeInSeconds":30,"OperationMode":"Offline",
             "InstallationOptions":{"Rewrite":true,"Downgrade":true,"FirmwareOnly":true,"SoftwareOnly":false}})", false},
        {"queue road offline", true, true, true,
         R"({"InstallType":"FirmwareAndOSDrivers","ForceInstall":false,"WaitTimeInSeconds":null,
             "InstallState":{"State":"Installing"}})", "Idle", queueRoadOffline,
         R"({"RequestStatus":"Installing","WaitTimeInSeconds":0,"OperationMode":"Online","MessageID":"",
             "AdditionalMessageIDs":[],
             "InstallationOptions":{"Rewrite":false,"Downgrade":false,"FirmwareOnly":false,"SoftwareOnly":false}})", false},
        {"uninitialized", true, true, false, R"({"InstallState":{"State":"Uninitialized"}})", "Idle", scheduleOnly,
         R"({"RequestStatus":"Idle","EnableVantorQueuedUpdates":true})", false},
        {"the queued switch absent", false, true, false, R"({"EnableVantorQueuedUpdates":null})", "Idle",
         scheduleOnly, R"({"RequestStatus":"Idle","EnableVantorQueuedUpdates":true})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value settingsPage = changed(kBusy, std::string(R"({"RequestStatus":")") + c.status + "\"}");
        const Json::Value manager = changed(kManager, c.manager);
        // Compared without regard to case, since one case spells the type in small letters and
        // must still count as offline. A request without InstallType gives an empty text here and
        // so counts as online.
        const bool offlineMode = QString::fromStdString(manager["InstallType"].asString())
                                     .compare("FirmwareOnlyOffline", Qt::CaseInsensitive) == 0;
        // If the page already held the mode the copy is about to write, no PATCH would be sent and
        // the OperationMode row would be missing. A FirmwareOnly request therefore starts from
        // Offline, and an offline one from Online.
        settingsPage["OperationMode"] = offlineMode ? "Online" : "Offline";   // the other one
        // Puts the members of the case on top of a valid settings document. It goes through text
        // because changed() takes its changes as JSON text.
        settingsPage = changed(kValidSettings, text(settingsPage));
        // The log goes on growing through the loop, so the count before the copy is kept and
        // subtracted. Without that, the one refusal in the ninth case would also be counted in the
        // four cases after it.
        const int refusedBefore = logCount(
            "ERROR", "Not syncing the values from HALYARD, as Environment is Online but the request is Offline");
        CToviInterface& i = prepared(c.vrel10, c.offline, manager, settingsPage);
        EXPECT_EQ(i.syncOStoZorbTools(c.queueRoad), RC_OK);
        EXPECT_EQ(patchedMembers(), c.rows);
        // Covers every request since the mark, to whatever path, whereas patchedMembers() passes
        // over other calls. A read added to the copy would fail here.
        for (const Sent& s : m_sim.sent())
            EXPECT_EQ(s.call.rfind("PATCH ", 0), 0u) << s.call << ": the copy only writes";
        const Json::Value stored = m_sim.redfish().namespaces().page(c.vrel10 ? kSettings : kLegacySettings);
        const Json::Value expected = json(c.expected);
        for (const std::string& member : expected.getMemberNames())
            EXPECT_EQ(stored[member], expected[member]) << member;
        EXPECT_EQ(logCount("ERROR",
                           "Not syncing the values from HALYARD, as Environment is Online but the request is Offline")
                      - refusedBefore,
                  c.offlineRefused ? 1 : 0);
    }
}

// Runs the engine road with a Pending request, so the UriBaseline row is always reached. busy()
// holds an older URI, which means that None can only appear if the copy wrote it.
TEST_F(HalyardCopy, TheBaselinePlaceholder)
{
    struct Case
    {
        const char* name;
        // Two kinds of nothing have to be told apart. A null value here leaves BaselineUri out of
        // the request, so the text "json null" serves as a marker for a member that is present and
        // holds a JSON null.
        Json::Value baseline;   // absent when null
        const char* uriBaseline;
    } cases[] = {
        {"a URI", "https://x/y.iso", "https://x/y.iso"},
        {"absent", Json::Value(), "None"},
        {"empty", "", "None"},
        {"null as text", "null", "None"},
        {"null in capitals", "NULL", "None"},
        {"JSON null", "json null", "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value manager = json(kManager);
        // Taken out first because kManager brings its own URI, which would otherwise remain in the
        // absent case.
        manager.removeMember("BaselineUri");
        if (c.baseline == "json null")
            manager["BaselineUri"] = Json::Value();
        else if (!c.baseline.isNull())
            manager["BaselineUri"] = c.baseline;
        prepared(true, false, manager, busy());
        EXPECT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_OK);
        EXPECT_EQ(m_sim.page(kSettings)["UriBaseline"].asString(), c.uriBaseline);
    }
}

// Calls setInstallForceType directly, without a copy. A firmware-only type sets FirmwareOnly
// whether forced or not, and force adds Rewrite and Downgrade. FirmwareAndOSDrivers sets all four
// when forced and none when not. A type outside these, or none at all, gives four false values
// even with ForceInstall true.
TEST_F(HalyardCopy, InstallationOptionsFromTypeAndForce)
{
    struct Case
    {
        const char* manager;
        bool rewrite, downgrade, firmwareOnly, softwareOnly;
    } cases[] = {
        {R"({"ForceInstall":true,"InstallType":"FirmwareOnly"})", true, true, true, false},
        {R"({"ForceInstall":true,"InstallType":"firmwareonlyoffline"})", true, true, true, false},
        {R"({"ForceInstall":true,"InstallType":"FirmwareAndOSDrivers"})", true, true, true, true},
        {R"({"ForceInstall":false,"InstallType":"FirmwareOnly"})", false, false, true, false},
        {R"({"InstallType":"FirmwareOnly"})", false, false, true, false},
        {R"({"InstallType":"FIRMWAREONLYOFFLINE"})", false, false, true, false},
        {R"({"ForceInstall":false,"InstallType":"FirmwareAndOSDrivers"})", false, false, false, false},
        {R"({"ForceInstall":true,"InstallType":"SoftwareOnly"})", false, false, false, false},
        {R"({"ForceInstall":true})", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manager);
        COperatingSystemSettingsNS document;
        document = *CHIntent::toHIntentFromJson(QString::fromUtf8(c.manager));
        // Options that held other values are overwritten, all four of them.
        HSharedPtr options = CHIntent::toHIntentFromJson(
            QStringLiteral(R"({"Rewrite":true,"Downgrade":true,"FirmwareOnly":true,"SoftwareOnly":true})"));
        EXPECT_EQ(m_session.tovi().setInstallForceType(document, options), 0);
        // Required by gb() but not examined afterwards. The member count below is what shows that
        // exactly four options are there.
        bool ok = false;
        EXPECT_EQ(options->gb("Rewrite", ok), c.rewrite);
        EXPECT_EQ(options->gb("Downgrade", ok), c.downgrade);
        EXPECT_EQ(options->gb("FirmwareOnly", ok), c.firmwareOnly);
        EXPECT_EQ(options->gb("SoftwareOnly", ok), c.softwareOnly);
        EXPECT_EQ(options->getMemberList().size(), 4);
    }
    // The pointer is handed over null and the callee must fill it in, so callers need not create
    // the options first. With an empty document the four members are made all the same.
    HSharedPtr none;
    COperatingSystemSettingsNS empty;
    EXPECT_EQ(m_session.tovi().setInstallForceType(empty, none), 0);
    ASSERT_TRUE(none) << "made when null";
    EXPECT_EQ(none->getMemberList().size(), 4);
}

TEST_F(HalyardCopy, AFailedRowStopsNothing)
{
    // The UriBaseline write (after the switch, the status and the warnings)
    // is refused three times: the attempts of one write.
    prepared(true, false, json(kManager), busy());
    // The first three PATCH requests succeed and the refusals begin with the fourth, which is
    // UriBaseline. The number depends on the row order and on each of those rows being sent, so a
    // new row ahead of it calls for a new number.
    m_sim.scriptAfter("PATCH", kSettings, 3, 500);
    EXPECT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_OK) << "the schedule write's code";
    EXPECT_EQ(patchedMembers(),
              (Members{"EnableVantorQueuedUpdates", "RequestStatus", "IgnoreWarnings", "UriBaseline", "UriBaseline",
                       "UriBaseline", "UriBaselineVersion", "MessageID", "AdditionalMessageIDs",
                       "InstallOrStageOccurredViaMode", "InstallationOptions", "OperationMode", "Schedule"}));
    // One line for the row, not one for each of its three attempts.
    EXPECT_EQ(logCount("ERROR", "Setting UriBaseline in zorbkavo settings failed and retCode = 17"), 1);
    EXPECT_EQ(m_sim.page(kSettings)["UriBaseline"].asString(), "https://old/o.iso");
    // A row well after the refused one still reached the page, so the copy went on and did not
    // merely list its attempts.
    EXPECT_EQ(m_sim.page(kSettings)["OperationMode"].asString(), "Online");

    // A refused schedule write is the result; the rows before it stand.
    prepared(true, false, json(kManager), busy());
    // Ten rows come before the schedule on the online engine road, so the eleventh write is the
    // first one refused.
    m_sim.scriptAfter("PATCH", kSettings, 10, 400);
    EXPECT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_HTTP_400);
    // A failing result does not mean that nothing changed: there is no rollback, and the new
    // status is already on the page. Callers must not take the error as a sign of untouched
    // settings.
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Pending");
    EXPECT_FALSE(m_sim.page(kSettings).isMember("Schedule"));
}

// Unlike the cases that write only the schedule, a missing document or a missing InstallState ends
// the copy before any write, the schedule included, and returns RC_FAILURE.
TEST_F(HalyardCopy, NoDocumentOrNoInstallStateWritesNothing)
{
    m_sim.removeManager();
    // Taken from the session and not from prepared(), which would put a manager's page back and
    // undo the removal.
    CToviInterface& i = m_session.tovi();
    EXPECT_EQ(i.initialize("ZorbServerSettings"), RC_HTTP_204);
    i.initialize("Settings");
    m_sim.mark();
    EXPECT_EQ(i.syncOStoZorbTools(true), RC_FAILURE);
    EXPECT_TRUE(m_sim.sent().empty());

    prepared(true, false, json(R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso"})"), busy());
    EXPECT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_FAILURE);
    EXPECT_TRUE(m_sim.sent().empty());
    EXPECT_EQ(logCount("WARN", "Could not get Install state from HALYARD namespace"), 1);
}

// Goes through three ways out: no document, no install state, and a full copy. In the first two a
// line is logged just before the call, and it must have arrived in the feeder's records once the
// call returns.
TEST_F(HalyardCopy, EveryReturnFlushesTheActiveHealthLines)
{
    m_sim.removeManager();
    m_session.tovi().initialize("ZorbServerSettings");
    logActiveHealth("line before a copy without a document");
    m_session.tovi().syncOStoZorbTools(true);
    EXPECT_TRUE(reachedActiveHealth("line before a copy without a document"));

    prepared(true, false, json(R"({"InstallType":"FirmwareOnly"})"), busy());
    logActiveHealth("line before a copy without a state");
    m_session.tovi().syncOStoZorbTools(true);
    EXPECT_TRUE(reachedActiveHealth("line before a copy without a state"));

    prepared(true, false, json(kManager), busy());
    m_session.tovi().syncOStoZorbTools(false);
    // Here the copy's own lines are looked for. One belongs to an early row and one to
    // OperationMode, near the end, so a flush placed before the rows would not be enough.
    EXPECT_TRUE(reachedActiveHealth("Successfully set the requestStatus in KAVO settings to Pending"));
    EXPECT_TRUE(reachedActiveHealth("Vantor Interface : Set the Operation mode to Online"));
}

// Plain values that are already equal are not sent again, but the AdditionalMessageIDs list, the
// InstallationOptions child and the schedule are. The engine road still sees a Pending request and
// goes through its rows once more.
TEST_F(HalyardCopy, ARepeatedCopySendsOnlyChildrenAndLists)
{
    prepared(true, false, json(kManager), busy());
    // Asserted, because the second copy only counts as a repetition if the first one went through.
    ASSERT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_OK);
    m_sim.mark();
    EXPECT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_OK);
    EXPECT_EQ(patchedMembers(), (Members{"AdditionalMessageIDs", "InstallationOptions", "Schedule"}));

    // On the queue road the first copy takes Staged from the manager into settings that were Idle.
    // The second finds both states equal and skips the list and the options too.
    prepared(true, false, changed(kManager, R"({"InstallState":{"State":"Staged"}})"), busy());
    ASSERT_EQ(m_session.tovi().syncOStoZorbTools(true), RC_OK);
    m_sim.mark();
    EXPECT_EQ(m_session.tovi().syncOStoZorbTools(true), RC_OK);
    EXPECT_EQ(patchedMembers(), (Members{"Schedule"})) << "the states agree now";
}

TEST_F(HalyardCopy, ABaselineLoginNeverReachesTheLog)
{
    // The password itself contains separators that also occur in a URI, so a mask that stops at
    // the first of them would leave the rest of the password readable.
    const std::string uri = "https://admin:p@ss=/w:rd@10.0.0.5/b.iso";
    Json::Value manager = json(kManager);
    manager["BaselineUri"] = uri;
    m_sim.setPage(kTool, tool("ZorbHalyard"));
    prepared(true, false, manager, busy());
    ASSERT_EQ(m_session.tovi().syncOStoZorbTools(false), RC_OK);
    EXPECT_EQ(m_sim.page(kSettings)["UriBaseline"].asString(), uri) << "the URI itself is copied whole";
    // The settings then travel whole and are checked on the way.
    m_session.tovi().SetAdditionalMessageID("KAVO.2.4.0.StagedInAutoMode", "1", false);
    m_session.tovi().syncFromTovi(true, true, true, true);
    m_session.tovi().syncZorbToolstoOS(false, false);
    const QString log = logText();
    // Without this, an empty log would satisfy every check below and prove nothing.
    ASSERT_FALSE(log.isEmpty());
    // The pieces are short and overlap the separators, so a login that was only partly masked is
    // found as well as a whole one.
    for (const char* part : {"admin:", "p@ss", "ss=/w", "w:rd"})
        EXPECT_FALSE(log.contains(QLatin1String(part))) << part;
}
