// One member through the namespace interface: strict reads and the texts
// they raise, lenient reads handing out detached copies, and writes: what each
// sends (or skips), where it goes, what a failure leaves in the cache, and a
// copy's writes.
#include "ControllerTest.h"

#include "GlobalConstants.h"

#include <functional>

using namespace kavotest;

namespace {

// One page with a member of each kind the tests read or write. Big is 4294967301, which is 2^32 +
// 5: too large for an int, and 5 once cut to 32 bits. Whole is written 7.0 so that it is stored as
// a double, and AdditionalMessageIDs is an empty array, which carries no hint of what its elements
// would be.
const char* const kMembers = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
    "Big":4294967301,"Ratio":2.5,"Whole":7.0,"Texts":["a","b"],
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
    "InstallSet":[{"InstallComponent":"a.zip"},{"InstallComponent":"b.zip"}],
    "AdditionalMessageIDs":[]})";

// Each test starts with kMembers as the controller's Settings page and nothing read yet, so the
// first use of Settings in a test is also its first load, unless the test loads it on purpose
// beforehand.
class InterfaceMembers : public ControllerTest
{
protected:
    InterfaceMembers() : ControllerTest(Layout::Providers) {}

    void SetUp() override
    {
        // The page is put in after the base set-up and before a test body runs. A test that needs
        // another Settings page replaces this one with its own setPage call.
        ControllerTest::SetUp();
        m_sim.setPage(kSettings, kMembers);
    }

    // Parses a JSON literal into a record. The result is not checked here, and some tests
    // dereference it at once, so the text passed in has to be valid JSON.
    static HSharedPtr record(const char* text) { return CHIntent::toHIntentFromJson(QString::fromUtf8(text)); }
};

} // namespace

TEST_F(InterfaceMembers, StrictReadsGiveTheValueOrRaiseTheirTexts)
{
    CToviInterface& i = m_session.tovi();
    // This first read loads the page. The reads that follow, failing ones included, have to come
    // from the cache, which the request count at the end of the test checks.
    EXPECT_EQ(i.getString("Settings", "RequestStatus"), "Idle");
    EXPECT_FALSE(i.getBool("Settings", "RebootAllowed"));
    EXPECT_EQ(i.getInteger("Settings", "StageRetryCount"), 3);
    EXPECT_EQ(i.getNumber("Settings", "Ratio"), 2.5);

    // Each row is a read that must raise, with the exact text expected. A strict read converts
    // nothing: 7.0 is not an integer, 3 is not a number with a fraction, and 4294967301 is refused
    // rather than returned as 5. Namespace names are case sensitive, so "settings" finds no
    // RequestStatus and ends in the same mismatch text as an absent member.
    struct Case
    {
        const char* name;
        std::function<void()> read;
        const char* text;
    } cases[] = {
        {"empty name", [&] { i.getString("Settings", ""); }, "Field  is missing while reading from Vantor"},
        {"absent", [&] { i.getBool("Settings", "Absent"); }, "Type mismatch when reading field Absent from Vantor"},
        {"a bool read as text", [&] { i.getString("Settings", "RebootAllowed"); },
         "Type mismatch when reading field RebootAllowed from Vantor"},
        {"an integer stored as a double", [&] { i.getInteger("Settings", "Whole"); },
         "Type mismatch when reading field Whole from Vantor"},
        {"an integer beyond int, never cut", [&] { i.getInteger("Settings", "Big"); },
         "Type mismatch when reading field Big from Vantor"},
        {"an integer read as a number", [&] { i.getNumber("Settings", "StageRetryCount"); },
         "Type mismatch when reading field StageRetryCount from Vantor"},
        {"a string list read as text", [&] { i.getString("Settings", "Texts"); },
         "Type mismatch when reading field Texts from Vantor"},
        {"a child read as text", [&] { i.getString("Settings", "RebootOptions"); },
         "Type mismatch when reading field RebootOptions from Vantor"},
        {"a name outside the table reads an empty document", [&] { i.getString("settings", "RequestStatus"); },
         "Type mismatch when reading field RequestStatus from Vantor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raised(c.read), c.text) << c.name;
    // One request for the whole test: neither a failed read nor the unknown namespace name makes
    // the interface ask the controller again.
    EXPECT_EQ(m_sim.requests().size(), 1u);
}

TEST_F(InterfaceMembers, LenientReadsGiveEmptyResultsAndDetachedCopies)
{
    CToviInterface& i = m_session.tovi();
    // A lenient read of the wrong kind gives an empty result instead of raising. Nothing is
    // wrapped or unwrapped on the way: a text is not a list of one, a list does not yield its
    // first element as a child, and a single child does not become a list.
    EXPECT_EQ(i.getStringList("Settings", "Texts"), (QStringList{"a", "b"}));
    EXPECT_TRUE(i.getStringList("Settings", "RequestStatus").isEmpty());
    EXPECT_TRUE(i.getHIntent("Settings", "InstallSet").isNull());
    EXPECT_TRUE(i.getHIntent("Settings", "Absent").isNull());
    EXPECT_TRUE(i.getHIntentList("Settings", "RebootOptions").isEmpty());
    // A member holding an empty list still counts as present; only the empty name is reported as
    // not there.
    EXPECT_TRUE(i.hasMember("Settings", "AdditionalMessageIDs"));
    EXPECT_FALSE(i.hasMember("Settings", ""));

    // Changed in place, a child or list changes neither cache nor controller.
    m_sim.mark();
    HSharedPtr options = i.getHIntent("Settings", "RebootOptions");
    ASSERT_TRUE(options);
    // No parent means the child is cut loose from the cached document, so changing it cannot reach
    // the cache through the tree.
    EXPECT_EQ(options->getParent(), nullptr);
    options->amm("Action", "Never");
    HIntentList set = i.getHIntentList("Settings", "InstallSet");
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set[0]->getParent(), nullptr);
    set[0]->amm("InstallComponent", "changed.zip");
    bool ok = false;
    // Read afresh, the cache still gives "IfNeeded" and "a.zip", although the copies taken above
    // now say "Never" and "changed.zip". A caller who wants a change kept has to hand the copy
    // back through a setter.
    EXPECT_EQ(i.getHIntent("Settings", "RebootOptions")->gs("Action", ok), "IfNeeded");
    EXPECT_EQ(i.getHIntentList("Settings", "InstallSet")[0]->gs("InstallComponent", ok), "a.zip");
    EXPECT_TRUE(m_sim.sent().empty());
    // Written back, the child is one PATCH of that member.
    EXPECT_EQ(i.setHIntent("Settings", "RebootOptions", options), RC_OK);
    ASSERT_EQ(m_sim.sent().size(), 1u);
    EXPECT_EQ(m_sim.sent()[0].call, "PATCH " + std::string(kSettings));
    EXPECT_EQ(m_sim.sent()[0].body,
              json(R"({"RebootOptions":{"Action":"Never","DelaySeconds":60,"RebootMessage":""}})"));
}

TEST_F(InterfaceMembers, WritesSendTheChangeOnlyWhereItBelongs)
{
    // These pages have to be in place before the namespaces are initialized below, because the
    // loads read them.
    m_sim.setPage(kTool, kValidTool);
    m_sim.setPage(kServer, R"({"BaselineUri":"None","ForceInstall":false})");
    m_sim.setPage(kTaskSettings, R"({"TaskSettings":[],"Flag":true})");
    m_sim.setPage(kManagerTasks, R"({"TaskSettings":[]})");
    m_sim.setPage(kInventory, R"({"NodeStatus":"Idle","ComponentCount":0})");
    CToviInterface& i = m_session.tovi();
    // Loading everything up front keeps the loading requests out of the rows, each of which
    // expects one request at most. The task queue is left out on purpose: its row then sees the
    // GET of its first load and nothing after it.
    for (const char* ns : {"ZORBKAVO", "Settings", "ZorbServerSettings", "tasksettings", "halyardtasksettings",
                           "SystemInventory"})
        i.initialize(ns);
    const HSharedPtr options = record(R"({"Action":"Never","DelaySeconds":90})");
    const HIntentList components = {record(R"({"InstallComponent":"c.zip"})")};
    const HIntentList messages = {record(R"({"MessageID":"KAVO.2.4.0.Success","MessageArgs":["x"]})")};
    const std::string patch = "PATCH ", put = "PUT ";
    // The rows share one cache and run in order, so they cannot be shuffled. "unchanged text" is
    // skipped only because the row before it stored "Pending"; StageRetryCount goes from 3 to 5,
    // is skipped at 5, then becomes the text "7". The Big row writes 5 over 4294967301: comparing
    // after a cut to int would see 5 against 5 and wrongly skip the write.
    struct Case
    {
        const char* name;
        std::function<int()> write;
        std::string call;     // "" when nothing is sent
        const char* body;     // the request's body
        // RC_OK is also the result of a skipped write, so a caller cannot tell from the code
        // whether a request went out. Only the empty name and the null child fail, and both do so
        // before sending.
        int result = RC_OK;
    } cases[] = {
        {"changed text", [&] { return i.setString("Settings", "RequestStatus", "Pending"); }, patch + kSettings,
         R"({"RequestStatus":"Pending"})"},
        {"unchanged text", [&] { return i.setString("Settings", "RequestStatus", "Pending"); }, "", nullptr},
        {"changed bool", [&] { return i.setBool("Settings", "RebootAllowed", true); }, patch + kSettings,
         R"({"RebootAllowed":true})"},
        {"unchanged bool", [&] { return i.setBool("Settings", "RebootAllowed", true); }, "", nullptr},
        {"changed integer", [&] { return i.setInteger("Settings", "StageRetryCount", 5); }, patch + kSettings,
         R"({"StageRetryCount":5})"},
        {"unchanged integer", [&] { return i.setInteger("Settings", "StageRetryCount", 5); }, "", nullptr},
        {"an integer whose cut value is the same", [&] { return i.setInteger("Settings", "Big", 5); },
         patch + kSettings, R"({"Big":5})"},
        {"changed number", [&] { return i.setNumber("Settings", "Ratio", 0.75); }, patch + kSettings,
         R"({"Ratio":0.75})"},
        {"unchanged number", [&] { return i.setNumber("Settings", "Ratio", 0.75); }, "", nullptr},
        {"an absent bool written false", [&] { return i.setBool("Settings", "NewFlag", false); }, patch + kSettings,
         R"({"NewFlag":false})"},
        {"an absent text written empty", [&] { return i.setString("Settings", "NewText", ""); }, patch + kSettings,
         R"({"NewText":""})"},
        {"a text over an integer", [&] { return i.setString("Settings", "StageRetryCount", "7"); }, patch + kSettings,
         R"({"StageRetryCount":"7"})"},
        {"a list over JSON [] read back as a string list",
         [&] { return i.setHIntentList("Settings", "AdditionalMessageIDs", messages); }, patch + kSettings,
         R"({"AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.Success","MessageArgs":["x"]}]})"},
        {"a child, always", [&] { return i.setHIntent("Settings", "RebootOptions", options); }, patch + kSettings,
         R"({"RebootOptions":{"Action":"Never","DelaySeconds":90}})"},
        {"the same child again", [&] { return i.setHIntent("Settings", "RebootOptions", options); }, patch + kSettings,
         R"({"RebootOptions":{"Action":"Never","DelaySeconds":90}})"},
        {"a list, always", [&] { return i.setHIntentList("Settings", "InstallSet", components); }, patch + kSettings,
         R"({"InstallSet":[{"InstallComponent":"c.zip"}]})"},
        {"the tool namespace", [&] { return i.setInteger("ZORBKAVO", "ZORBMIRELPID", 77); }, patch + kTool,
         R"({"ZORBMIRELPID":77})"},
        {"the server settings", [&] { return i.setBool("ZorbServerSettings", "ForceInstall", true); },
         patch + kServer, R"({"ForceInstall":true})"},
        {"the task settings", [&] { return i.setBool("tasksettings", "Flag", false); }, patch + kTaskSettings,
         R"({"Flag":false})"},
        {"the system inventory goes whole", [&] { return i.setString("SystemInventory", "NodeStatus", "Ready"); },
         put + kInventory, R"({"NodeStatus":"Ready","ComponentCount":0})"},
        {"the manager's task settings go whole",
         [&] { return i.setString("halyardtasksettings", "Modified", "now"); }, patch + kManagerTasks,
         R"({"TaskSettings":[],"Modified":"now"})"},
        {"the task queue is never written", [&] { return i.setString("updatetaskqueue", "State", "x"); }, "GET " + std::string(kQueue), nullptr},
        {"an empty member name", [&] { return i.setString("Settings", "", "x"); }, "", nullptr, RC_FAILURE},
        {"a null child", [&] { return i.setHIntent("Settings", "RebootOptions", HSharedPtr()); }, "", nullptr,
         RC_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marking before each write limits sent() to that row's own requests.
        m_sim.mark();
        EXPECT_EQ(c.write(), c.result);
        const auto got = m_sim.sent();
        if (c.call.empty()) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // The list must hold exactly one request before its first element is used. Failing here
        // leaves the test, so the later rows, which build on this one's cache, do not run.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].call, c.call);
        // The task queue row has no body to compare, since its single request is the GET that
        // loads the page.
        if (c.body) {
            EXPECT_EQ(got[0].body, json(c.body));
        }
    }
    // The cache holds what was written, of the kind written.
    EXPECT_EQ(i.getString("Settings", "StageRetryCount"), "7");
    EXPECT_EQ(i.getHIntentList("Settings", "AdditionalMessageIDs").size(), 1);
    EXPECT_FALSE(i.getBool("Settings", "NewFlag"));
    // The empty member name leaves two blanks in a row in the text. The count of one also shows
    // that the null child row does not log this same line.
    EXPECT_EQ(logCount("WARN", "Unable to store  in Settings name space: nothing is sent"), 1);
}

TEST_F(InterfaceMembers, AnUnchangedValueIsSkippedEvenWhenTheControllerDiffers)
{
    // This read puts "Idle" in the cache. The controller's page is changed only afterwards, so
    // that the two differ without the interface knowing.
    EXPECT_EQ(m_session.tovi().getString("Settings", "RequestStatus"), "Idle");
    m_sim.setPage(kSettings, R"({"RequestStatus":"Staging"})");
    m_sim.mark();
    // The new value is compared with the cached "Idle", not with the controller's "Staging". The
    // write therefore counts as unchanged, returns RC_OK and leaves the controller at "Staging".
    EXPECT_EQ(m_session.tovi().setString("Settings", "RequestStatus", "Idle"), RC_OK);
    EXPECT_TRUE(m_sim.sent().empty());
}

// The cache never holds what the controller did not take: the member goes
// back to what it was, so the same write a moment later is sent again.
TEST_F(InterfaceMembers, AFailedWriteReturnsItsCodeAndTheCacheTakesTheValueBack)
{
    m_sim.setPage(kInventory, R"({"NodeStatus":"Idle","ComponentCount":0})");
    CToviInterface& i = m_session.tovi();
    // Both namespaces are loaded before any failure is scripted, so the requests counted below
    // belong to the writes alone.
    for (const char* ns : {"Settings", "SystemInventory"})
        i.initialize(ns);
    const HIntentList messages = {record(R"({"MessageID":"KAVO.2.4.0.Success"})")};
    struct Case
    {
        const char* name;
        const char* method;
        const char* uri;
        std::function<int()> write;
        // Reads the member back after the failure with the getter of its old kind. For Ratio that
        // is getNumber, which would raise if the refused text "x" had stayed in the cache; for
        // NewFlag the check is that the member is gone again, not that it is false.
        std::function<void()> cachedAsBefore;
        const char* member;        // the controller's, unchanged by the failed write
    } cases[] = {
        {"a text", "PATCH", kSettings, [&] { return i.setString("Settings", "RequestStatus", "Pending"); },
         [&] { EXPECT_EQ(i.getString("Settings", "RequestStatus"), "Idle"); }, "RequestStatus"},
        {"an integer", "PATCH", kSettings, [&] { return i.setInteger("Settings", "StageRetryCount", 9); },
         [&] { EXPECT_EQ(i.getInteger("Settings", "StageRetryCount"), 3); }, "StageRetryCount"},
        {"an absent member", "PATCH", kSettings, [&] { return i.setBool("Settings", "NewFlag", true); },
         [&] { EXPECT_FALSE(i.hasMember("Settings", "NewFlag")); }, "NewFlag"},
        {"a text over a number", "PATCH", kSettings, [&] { return i.setString("Settings", "Ratio", "x"); },
         [&] { EXPECT_EQ(i.getNumber("Settings", "Ratio"), 2.5); }, "Ratio"},
        {"a child list", "PATCH", kSettings,
         [&] { return i.setHIntentList("Settings", "AdditionalMessageIDs", messages); },
         [&] { EXPECT_TRUE(i.getHIntentList("Settings", "AdditionalMessageIDs").isEmpty()); },
         "AdditionalMessageIDs"},
        {"a member of a page written whole", "PUT", kInventory,
         [&] { return i.setString("SystemInventory", "NodeStatus", "Ready"); },
         [&] { EXPECT_EQ(i.getString("SystemInventory", "NodeStatus"), "Idle"); }, "NodeStatus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the write, this copy serves twice: the page must equal it after the failure
        // and differ from it in the written member after the retry.
        const Json::Value before = m_sim.page(c.uri);
        m_sim.redfish().clearScripts();
        // All three attempts have to be answered with 500; with fewer failing answers a later
        // attempt could succeed and the write would not fail at all.
        m_sim.script(c.method, c.uri, 500, "{}", 3);
        m_sim.mark();
        EXPECT_EQ(c.write(), RC_HTTP_500);
        EXPECT_EQ(m_sim.sent().size(), 3u) << "three attempts";
        c.cachedAsBefore();
        EXPECT_EQ(m_sim.page(c.uri), before);
        // Sent again, and taken this time.
        m_sim.redfish().clearScripts();
        m_sim.mark();
        // The same call with the same value. Had the cache kept the refused scalar, this write
        // would be skipped as unchanged and no request would be seen.
        EXPECT_EQ(c.write(), RC_OK);
        // Exactly one call: the failure does not make the interface load the page again before it
        // writes.
        EXPECT_EQ(m_sim.calls(), std::vector<std::string>{std::string(c.method) + " " + c.uri});
        // For the absent NewFlag the old side is JSON null, so storing true counts as a difference
        // like the others.
        EXPECT_NE(m_sim.page(c.uri)[c.member], before[c.member]);
    }
    // A PATCH answered 404 (a page gone) returns that code too.
    m_sim.script("PATCH", kSettings, 404, "{}", 3);
    EXPECT_EQ(i.setBool("Settings", "RebootAllowed", true), RC_HTTP_404);
}

TEST_F(InterfaceMembers, WholeDocumentsReplaceTheCacheAndFailingChecksSendNothing)
{
    CToviInterface& i = m_session.tovi();
    i.initialize("Settings");
    CZorbToolsSettingsNS invalid;
    invalid = *record(R"({"UriBaseline":"ftp://nowhere"})");
    m_sim.mark();
    // The document is checked after it has replaced the cached one, so a refusal stops the request
    // but not the replacement. This differs from a failed member write, where the cache goes back
    // to its old value.
    EXPECT_EQ(i.setZorbToolsSettingsNS(invalid), RC_FAILURE);
    EXPECT_TRUE(m_sim.sent().empty());
    EXPECT_EQ(logCount("INFO", "Failed to put into kavo settings name space"), 1);
    EXPECT_EQ(i.getString("Settings", "UriBaseline"), "ftp://nowhere") << "the cache took it all the same";

    CZorbToolsSettingsNS valid;
    valid = *record(kValidSettings);
    EXPECT_EQ(i.setZorbToolsSettingsNS(valid), RC_OK);
    // The whole page is compared, so a member that only the former page held must be gone: the
    // document replaces, it is not merged in.
    EXPECT_EQ(m_sim.page(kSettings), json(kValidSettings));
    EXPECT_EQ(i.getZorbToolsSettingsNS().toJsonFromHIntent(), valid.toJsonFromHIntent());

    // The inventory has not been loaded in this test. Setting it and clearing it both work without
    // a load, and neither counts as one, as the GET further down shows.
    CZorbToolsSystemInventoryNS inventory;
    inventory.amm("NodeStatus", "ReadyToDeploy");
    EXPECT_EQ(i.setZorbToolsSystemInventoryNS(inventory), RC_OK);
    EXPECT_EQ(m_sim.page(kInventory)["NodeStatus"].asString(), "ReadyToDeploy");
    EXPECT_EQ(i.clearZorbToolsSystemInventoryNS(), RC_OK);
    // Clearing leaves the page in place with its two "@odata" members and without NodeStatus.
    EXPECT_EQ(m_sim.page(kInventory), json(R"({"@odata.id":"/redfish/v1/Systems/1/zorbkavo/systeminventory/",
        "@odata.context":"/redfish/v1/$metadata#kavo.kavo/"})"));
    CZorbToolsSystemInventoryNS copy;
    m_sim.mark();
    EXPECT_EQ(i.getZorbToolsSystemInventoryNS(copy), RC_OK);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET " + std::string(kInventory)}) << "never loaded before";
    EXPECT_FALSE(copy.hasMember("NodeStatus"));
    EXPECT_EQ(logCount("INFO", "Reading from the System Inventory Tovi"), 1);

    CTaskSettingsNS tasks;
    tasks.amm("TaskSettings", HIntentList{record(R"({"Properties":{}})")}, true);
    EXPECT_EQ(i.setTaskSettingsNS(tasks), RC_OK);
    EXPECT_EQ(m_sim.page(kTaskSettings), json(R"({"TaskSettings":[{"Properties":{}}]})"));
    CHalyardTaskSettingsNS managerTasks;
    managerTasks.amm("TaskSettings", HIntentList{record(R"({"Properties":{}})")}, true);
    // The manager's page starts as an empty object, so what is written next does not depend on
    // earlier content.
    m_sim.setPage(kManagerTasks, "{}");
    m_sim.mark();
    EXPECT_EQ(i.setHalyardTaskSettingsNS(managerTasks), RC_OK);
    // One PATCH and no GET: the manager's document is sent without being read first.
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"PATCH " + std::string(kManagerTasks)});
    CZorbToolsNS tool;
    tool = *record(kValidTool);
    EXPECT_EQ(i.setZorbToolsNS(tool), RC_OK);
    EXPECT_EQ(m_sim.page(kTool), json(kValidTool));
}

TEST_F(InterfaceMembers, ACopyWritesToTheControllerNotToTheOriginal)
{
    CToviInterface& original = m_session.tovi();
    original.initialize("Settings");
    // The copy is made after the load and takes the loaded state along, which is why its write
    // below needs no GET first.
    CToviInterface copy(original);
    m_sim.mark();
    EXPECT_EQ(copy.setString("Settings", "RequestStatus", "Staging"), RC_OK);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"PATCH " + std::string(kSettings)}) << "the copy was loaded too";
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Staging");
    EXPECT_EQ(copy.getString("Settings", "RequestStatus"), "Staging");
    // The original keeps "Idle" although the controller now holds "Staging". Copies share no
    // cache, so a write through one is not seen by the other.
    EXPECT_EQ(original.getString("Settings", "RequestStatus"), "Idle");
    // The schedule state is separate as well: setting it on the original after the copy was made
    // leaves the copy at Idle.
    original.setScheduleState(int(ScheduleState::Completed));
    EXPECT_EQ(copy.getScheduleState(), int(ScheduleState::Idle));
}

TEST_F(InterfaceMembers, ProviderTypeAndMessageIdsOfRecords)
{
    m_sim.setPage(kTool, kValidTool);
    EXPECT_EQ(m_session.tovi().getZorbKavoProviderType(), "#KAVO.v2_4_0.KAVO");
    // Before Vrel10 the type is "Type", at the legacy root.
    m_session.reset();
    m_session.adapter(false);
    // The legacy provider entry names the resource whose page is set next; its href and the page's
    // address have to be the same text.
    m_sim.redfish().tree().post(sim::NamespaceStore::LegacyProvidersUri,
                                json(R"({"Resources":[{"href":"/rest/v1/systems/1/zorbkavo"}]})"));
    // The page carries both "Type" and "@odata.type" with different values, so the result tells
    // which of them was read.
    m_sim.setPage("/rest/v1/systems/1/zorbkavo", R"({"Type":"ZorbKavo.1.0.0","@odata.type":"#KAVO.v2_4_0.KAVO",
        "Mode":"OnDemand","PollingIntervalInMinutes":60,"StagingDirectory":"/s","OperationRequestor":"OS Administrator"})");
    EXPECT_EQ(m_session.tovi(false).getZorbKavoProviderType(), "ZorbKavo.1.0.0");
    const HIntentList records = {record(R"({"MessageID":"KAVO.2.4.0.Success"})"), record(R"({"MessageID":""})"),
                                 record(R"({"Other":1})"), HSharedPtr(), record(R"({"MessageID":"ENG.Done"})")};
    // Five records give two IDs, in their order. The empty ID, the record without one and the null
    // pointer are passed over rather than leaving empty entries in the list.
    EXPECT_EQ(CToviInterface::getAddMsgIDStrList(records), (QStringList{"KAVO.2.4.0.Success", "ENG.Done"}));
}
