// Namespace documents between the simulator and their classes: checked and
// unchecked reads, whole-document writes behind their checks, single-member
// PATCH bodies, creation from the default files, and the task queue.
#include "ControllerTest.h"

#include "CHalyardTaskSettingsNS.h"
#include "COperatingSystemSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CVantorTaskQueueNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace kavotest;

namespace {

// Passes the check of CZorbToolsNS, so it serves both as the valid page of the read test and as
// the document that is put whole. The failing documents in the tests keep its OperationRequestor
// and change other members.
const char* const kStoredTool = R"({"Mode":"AutoStage","PollingIntervalInMinutes":30,
    "StagingDirectory":"/var/tmp/kavo/stagingdirectory","OperationRequestor":"OS Administrator"})";
// A settings document that passes its check. UriBaseline alone, with the same value "None", is the
// failing counterpart, so the check wants more than that one member.
const char* const kStoredSettings = R"({"UriBaseline":"None","AdditionalBaseline":"None","RequestStatus":"Idle",
    "OperationMode":"Online","RebootOptions":{"DelaySeconds":60,"RebootMessage":"","Action":"IfNeeded"},
    "RebootAllowed":false})";

// Fixture for all tests here. The adapter under test comes from m_session and talks to m_sim, so a
// test can store a page, call the adapter, and then look at the recorded requests, the stored
// pages and the log.
class Transfer : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Registration makes the namespaces known but leaves them without content. The tests rely
        // on that state: a read then gives RC_HTTP_204 until a page is set or put.
        m_sim.registerProviders(true);
    }

    // Joins the parts as they are, so an empty name gives the tool root itself. Names occur with
    // and without a trailing slash; the simulator takes both for the same page, as the PATCH test
    // shows by seeding "settings" and expecting a request to "settings/".
    std::string page(const std::string& name) { return std::string(kToolRoot) + name; }

    // Callers dereference the result at once to fill a document, or hand the pointer to amm as a
    // child, so the text has to be valid JSON.
    static HSharedPtr record(const char* text) { return CHIntent::toHIntentFromJson(QString::fromUtf8(text)); }
};

// What a checked reader hands back: its result, and whether the caller's
// document changed.
struct ReadOutcome
{
    int result;
    // True when the document's JSON text differs before and after the read, so it also notices a
    // document that was cleared.
    bool taken;
};

using CheckedRead = std::function<ReadOutcome(CToviAdapter&)>;

// The reader is a template argument, so each document class and its adapter method become a plain
// function of one signature. That lets readers of different document types sit in one table.
template <class Document, int (CToviAdapter::*read)(Document&)>
ReadOutcome readInto(CToviAdapter& adapter)
{
    Document document;
    // Gives the document content to lose. With an empty one, a reader that wipes the document on
    // failure would look the same as one that leaves it alone.
    document.amm("Marker", "kept");
    const QString before = document.toJsonFromHIntent();
    const int result = (adapter.*read)(document);
    return {result, document.toJsonFromHIntent() != before};
}

} // namespace

// Runs each reader through the same sequence: absent page, server error, unreadable body, failing
// document, valid document. The order matters, because setting a page ends the absent state that
// the first step needs.
TEST_F(Transfer, CheckedReadersGiveNineteenOrOneAndKeepTheCallersDocument)
{
    struct Reader
    {
        const char* name;
        const char* page;        // under the tool root
        CheckedRead read;
        const char* validBody;
        const char* invalidBody;   // nullptr: the class accepts every document
        // Expected once for each failed read, however many requests that read made.
        const char* failure;
    } readers[] = {
        {"tool", "", (readInto<CZorbToolsNS, &CToviAdapter::getZorbToolsNS>), kStoredTool,
         R"({"Mode":"Manual","PollingIntervalInMinutes":30,"StagingDirectory":"/s","OperationRequestor":"OS Administrator"})",
         "Failed to get data from kavo name space"},
        {"settings", "settings/", (readInto<CZorbToolsSettingsNS, &CToviAdapter::getZorbToolsSettingsNS>),
         kStoredSettings, R"({"UriBaseline":"None"})", "Failed to get data from kavo settings name space"},
        {"task settings", "tasksettings/", (readInto<CTaskSettingsNS, &CToviAdapter::getTaskSettingsNS>),
         R"({"TaskSettings":[]})", nullptr, "Failed to get data from kavo tasksettings name space"},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        const std::string uri = page(r.page);
        // Never PUT: 204, absent.
        int failures = logCount("INFO", r.failure);
        ReadOutcome got = r.read(m_session.adapter());
        EXPECT_EQ(got.result, RC_HTTP_204);
        EXPECT_FALSE(got.taken);
        // Raises the expected count along with the check, so the later comparison starts from the
        // total after this first failure.
        EXPECT_EQ(logCount("INFO", r.failure), ++failures);
        // Any other failure narrows to 1: 500 three times, a 200 without JSON.
        m_sim.script("GET", uri, 500, "{}", 3);
        got = r.read(m_session.adapter());
        EXPECT_EQ(got.result, RC_FAILURE);
        EXPECT_FALSE(got.taken);
        // Three replies are scripted here too. A further attempt would get past them to the page
        // that still has no content, and its 204 would hide the failure being tested.
        m_sim.script("GET", uri, 200, "no document", 3);
        got = r.read(m_session.adapter());
        EXPECT_EQ(got.result, RC_FAILURE);
        EXPECT_FALSE(got.taken);
        // One line for the 500 and one for the body without JSON. Starting from 0, the absent page
        // brings the count to 1 and these two reads bring it to 3, although the 500 was sent three
        // times.
        EXPECT_EQ(logCount("INFO", r.failure), failures + 2);
        // A document that fails its check is not taken.
        if (r.invalidBody) {
            m_sim.redfish().namespaces().setPage(uri, json(r.invalidBody));
            got = r.read(m_session.adapter());
            EXPECT_EQ(got.result, RC_FAILURE);
            EXPECT_FALSE(got.taken);
        }
        // Replaces the failing page where there was one. This last step proves that the unchanged
        // documents above were due to the failures and not to a reader that does nothing.
        m_sim.redfish().namespaces().setPage(uri, json(r.validBody));
        got = r.read(m_session.adapter());
        EXPECT_EQ(got.result, RC_OK);
        EXPECT_TRUE(got.taken);
    }
}

// Covers the readers that hand over whatever the page holds. Odd content is used on purpose, so a
// check added to one of them would turn its RC_OK into a failure.
TEST_F(Transfer, UncheckedReadersAndExistence)
{
    EXPECT_FALSE(m_session.adapter().doesZorbKavoNameSpaceExists()) << "registered, never PUT";
    m_sim.redfish().namespaces().setPage(kToolRoot, json(R"({"Mode":"bogus"})"));
    EXPECT_TRUE(m_session.adapter().doesZorbKavoNameSpaceExists()) << "existence does not check the content";

    COperatingSystemSettingsNS baseline;
    EXPECT_EQ(m_session.adapter().getOperatingSystemSettingsNS(baseline), RC_HTTP_204);
    m_sim.redfish().namespaces().setPage(std::string(kManagerRoot) + "firmwaredriverbaselinesettings",
                                         json(R"({"BaselineUri":"ftp://x","InstallState":{"State":"Pending"}})"));
    ASSERT_EQ(m_session.adapter().getOperatingSystemSettingsNS(baseline), RC_OK);
    bool ok = false;
    EXPECT_EQ(baseline.gs("BaselineUri", ok), "ftp://x");

    CZorbToolsSystemInventoryNS inventory;
    EXPECT_EQ(m_session.adapter().getZorbToolsSystemInventoryNS(inventory), RC_HTTP_204);
    // The line is logged although the read ended in RC_HTTP_204, so it marks the attempt and not a
    // success.
    EXPECT_EQ(logCount("INFO", "Reading from SystemInventory Tovi"), 1);

    CHalyardTaskSettingsNS tasks;
    // This page lies under the manager root. The tool has a "tasksettings" page of its own under
    // the tool root, and the two must not be mixed up.
    m_sim.redfish().namespaces().setPage(std::string(kManagerRoot) + "tasksettings", json(R"({"Anything":1})"));
    EXPECT_EQ(m_session.adapter().getHalyardTaskSettingsNS(tasks), RC_OK) << "read without its check";
    EXPECT_EQ(tasks.gi("Anything", ok), 1);
}

TEST_F(Transfer, ADocumentFailingItsCheckIsNotSent)
{
    CZorbToolsNS tool;
    // Mode and OperationRequestor are as in kStoredTool; the interval and the directory are what
    // differ.
    tool = *record(R"({"Mode":"AutoStage","PollingIntervalInMinutes":1441,"StagingDirectory":"/s","OperationRequestor":"OS Administrator"})");
    CZorbToolsSettingsNS settings;
    settings = *record(R"({"UriBaseline":"None"})");
    EXPECT_EQ(m_session.adapter().putZorbToolsNS(tool), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().putZorbToolsSettingsNS(settings), RC_FAILURE);
    // The check comes before any traffic, so a rejected document does not even cause a read.
    EXPECT_TRUE(m_sim.requests().empty());
    EXPECT_EQ(logCount("INFO", "Failed to put into zorbkavo name space"), 1);
    EXPECT_EQ(logCount("INFO", "Failed to put into kavo settings name space"), 1);

    // Valid ones go whole; the inventory and the manager's tasks unchecked.
    tool = *record(kStoredTool);
    EXPECT_EQ(m_session.adapter().putZorbToolsNS(tool), RC_OK);
    EXPECT_EQ(m_sim.redfish().namespaces().page(kToolRoot), json(kStoredTool));
    CTaskSettingsNS tasks;
    tasks = *record(R"({"TaskSettings":[{"Properties":{}}]})");
    EXPECT_EQ(m_session.adapter().putTaskSettingsNS(tasks), RC_OK);
    // The same document goes through two writers, and both have to accept it.
    EXPECT_EQ(m_session.adapter().putZorbToolsTasksettingsNS(tasks), RC_OK);
    CZorbToolsSystemInventoryNS inventory;
    inventory.amm("NodeStatus", "ReadyToDeploy");
    EXPECT_EQ(m_session.adapter().putZorbToolsSystemInventoryNS(inventory), RC_OK);
    EXPECT_EQ(m_sim.redfish().namespaces().page(page("systeminventory"))["NodeStatus"].asString(), "ReadyToDeploy");
    CHalyardTaskSettingsNS managerTasks;
    managerTasks = *record(R"({"TaskSettings":[{"Properties":{"TaskResults":{"TaskState":"Running"}}}]})");
    // PATCH changes an existing page, so an empty one is stored first. The PUTs above went to
    // pages without content.
    m_sim.redfish().namespaces().setPage(std::string(kManagerRoot) + "tasksettings", json("{}"));
    EXPECT_EQ(m_session.adapter().patchHalyardTaskSettingsNS(managerTasks), RC_OK);
    EXPECT_EQ(m_sim.requests().back().method, "PATCH");
    // Both sides are parsed before comparing, so member order and spacing in the sent text do not
    // matter.
    EXPECT_EQ(json(m_sim.requests().back().body), json(managerTasks.toJsonFromHIntent().toStdString()));
}

TEST_F(Transfer, APatchBodyHoldsOneMemberByItsType)
{
    CZorbToolsSettingsNS settings;
    // Big is 2^32 + 1, whose low 32 bits are 1. Cutting it to an int would give a plausible wrong
    // value instead of an obvious one, which is what the Int case guards against.
    settings = *record(R"({"RequestStatus":"Staging","RebootAllowed":true,"Big":4294967297,"Ratio":0.25,
        "RebootOptions":{"Action":"Never","DelaySeconds":60},"InstallSet":[{"InstallComponent":"a.zip"},{"InstallComponent":"b.zip"}]})");
    m_sim.redfish().namespaces().setPage(page("settings"), json("{\"RequestStatus\":\"Idle\"}"));
    struct Case
    {
        const char* member;
        // Selects how the member is read from the document. It has to fit the stored value:
        // RequestStatus is a string, so asking for it as a Child fails.
        MemberType type;
        const char* body;   // nullptr: 1 and nothing sent
    } cases[] = {
        {"RebootAllowed", MemberType::Bool, R"({"RebootAllowed":true})"},
        {"Big", MemberType::Int, nullptr},   // beyond int: never cut to 1 and sent
        {"Big", MemberType::LongLong, R"({"Big":4294967297})"},
        {"Ratio", MemberType::Double, R"({"Ratio":0.25})"},
        {"RequestStatus", MemberType::String, R"({"RequestStatus":"Staging"})"},
        {"RebootOptions", MemberType::Child, R"({"RebootOptions":{"Action":"Never","DelaySeconds":60}})"},
        {"InstallSet", MemberType::ChildList, R"({"InstallSet":[{"InstallComponent":"a.zip"},{"InstallComponent":"b.zip"}]})"},
        {"Absent", MemberType::String, nullptr},
        {"RequestStatus", static_cast<MemberType>(7), nullptr},
        {"RequestStatus", MemberType::Child, nullptr},
        {"RebootOptions", MemberType::ChildList, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " as " + std::to_string(int(c.type)));
        // Requests pile up over the cases, so each case compares with the count just before its
        // own call.
        const size_t before = m_sim.requests().size();
        // Every case passes the same full settings document. A body with just the named member
        // therefore shows that the others were left out.
        const int result = m_session.adapter().patchZorbToolsSettingsNS(settings, c.member, c.type);
        if (!c.body) {
            EXPECT_EQ(result, RC_FAILURE);
            EXPECT_EQ(m_sim.requests().size(), before);
            // Nothing was sent, so back() would still be the request of an earlier case.
            continue;
        }
        EXPECT_EQ(result, RC_OK);
        ASSERT_EQ(m_sim.requests().size(), before + 1);
        EXPECT_EQ(m_sim.requests().back().method, "PATCH");
        EXPECT_EQ(m_sim.requests().back().uri, page("settings/"));
        EXPECT_EQ(json(m_sim.requests().back().body), json(c.body));
    }
    // The other single-member PATCHes reach their own namespaces.
    m_sim.redfish().namespaces().setPage(kToolRoot, json("{}"));
    m_sim.redfish().namespaces().setPage(page("tasksettings"), json("{}"));
    m_sim.redfish().namespaces().setPage(std::string(kManagerRoot) + "firmwaredriverbaselinesettings", json("{}"));
    CZorbToolsNS tool;
    tool.amm("ZORBMIRELPID", 77);
    EXPECT_EQ(m_session.adapter().patchZorbToolsNS(tool, "ZORBMIRELPID", MemberType::Int), RC_OK);
    EXPECT_EQ(m_sim.redfish().namespaces().page(kToolRoot)["ZORBMIRELPID"].asInt(), 77);
    CTaskSettingsNS tasks;
    tasks.amm("Flag", false);
    EXPECT_EQ(m_session.adapter().patchTaskSettingsNS(tasks, "Flag", MemberType::Bool), RC_OK);
    EXPECT_FALSE(m_sim.redfish().namespaces().page(page("tasksettings"))["Flag"].asBool());
    COperatingSystemSettingsNS baseline;
    baseline.amm("InstallState", record(R"({"State":"Staging"})"));
    EXPECT_EQ(m_session.adapter().patchOperatingSystemSettingsNS(baseline, "InstallState", MemberType::Child), RC_OK);
    EXPECT_EQ(m_sim.requests().back().uri, std::string(kManagerRoot) + "firmwaredriverbaselinesettings/");
    EXPECT_EQ(json(m_sim.requests().back().body), json(R"({"InstallState":{"State":"Staging"}})"));
}

namespace {

using Files = std::map<QString, QByteArray>;

// An application directory whose ../schemas holds the given default files.
class Defaults
{
public:
    // An empty map still creates both directories, which gives the case where the default file is
    // missing. Each QFile closes at the end of its loop pass, so the content is on disk before an
    // adapter reads it.
    explicit Defaults(const Files& files)
    {
        QDir(m_root.path()).mkpath("bin");
        QDir(m_root.path()).mkpath("schemas");
        for (const auto& f : files) {
            QFile file(m_root.path() + "/schemas/" + f.first);
            file.open(QIODevice::WriteOnly);
            file.write(f.second);
        }
    }
    // The directory has to exist, because the adapter reaches the files through "bin/../schemas".
    QString applicationDirectory() const { return m_root.path() + "/bin"; }
    // As the adapter names it: the relative name inside the application directory.
    QString file(const QString& name) const { return m_root.path() + "/bin/../schemas/" + name; }

private:
    // Removes the directory when it is destroyed, so a Defaults object must outlive the init calls
    // that read from it.
    QTemporaryDir m_root;
};

} // namespace

// The default file deliberately carries another staging folder and version, 1.0.0.0. Both must be
// replaced before the PUT, while Mode must arrive as the file has it.
TEST_F(Transfer, TheToolNamespaceIsCreatedWithTheDefaultStagingFolderAndThisVersion)
{
    Defaults defaults(Files{{"KAVO.json", R"({"Mode":"OnDemand","PollingIntervalInMinutes":60,
        "StagingDirectory":"/tmp/kavo/stagingdirectory","ServiceVersion":"1.0.0.0","OperationRequestor":"OS Administrator"})"}});
    CZorbToolsNS tool;
    EXPECT_EQ(m_session.adapter(true, defaults.applicationDirectory()).initZorbToolsNS(tool), RC_OK);
    const Json::Value sent = m_sim.onlyBody("PUT");
    EXPECT_EQ(sent["StagingDirectory"].asString(), "/var/tmp/kavo/stagingdirectory");
    EXPECT_EQ(sent["ServiceVersion"].asString(), "2.4.0.0");
    EXPECT_EQ(sent["Mode"].asString(), "OnDemand");
    // The caller holds what the controller now holds.
    EXPECT_EQ(json(tool.toJsonFromHIntent().toStdString()), m_sim.redfish().namespaces().page(kToolRoot));
    EXPECT_EQ(CToviAdapter::defaultStagingDirectory(), "/var/tmp/kavo/stagingdirectory");
}

// All three init methods must fail in each case, before a request goes out. An empty object counts
// as unreadable although it is valid JSON.
TEST_F(Transfer, ADefaultsFileThatCannotBeReadSendsNothing)
{
    struct Case
    {
        const char* name;
        Files files;
    } cases[] = {
        {"missing", {}},
        {"not JSON", {{"KAVO.json", "Mode=OnDemand"}, {"KAVOSettings_Vrel10.json", "{"}, {"KAVOTasksettings.json", "["}}},
        {"an object without members", {{"KAVO.json", "{}"}, {"KAVOSettings_Vrel10.json", "{}"}, {"KAVOTasksettings.json", "{}"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults defaults(c.files);
        // A new session is needed so that the adapter is created with this case's application
        // directory.
        m_session.reset();
        CToviAdapter& adapter = m_session.adapter(true, defaults.applicationDirectory());
        CZorbToolsNS tool;
        tool.amm("Marker", "kept");
        CZorbToolsSettingsNS settings;
        CTaskSettingsNS tasks;
        EXPECT_EQ(adapter.initZorbToolsNS(tool), RC_FAILURE);
        EXPECT_EQ(adapter.initZorbToolsSettingsNS(settings), RC_FAILURE);
        EXPECT_EQ(adapter.initZorbToolsTasksettingsNS(tasks), RC_FAILURE);
        bool ok = false;
        // A failed creation must leave the caller's document as it was.
        EXPECT_EQ(tool.gs("Marker", ok), "kept");
        for (const char* file : {"KAVO.json", "KAVOSettings_Vrel10.json", "KAVOTasksettings.json"})
            EXPECT_EQ(logCount("INFO", "Failed to read initial values from " + defaults.file(file)), 1) << file;
    }
    // Before Vrel10 the settings defaults would be the legacy file, which is
    // not installed.
    m_session.reset();
    CZorbToolsSettingsNS legacy;
    // With false the adapter looks for KAVOSettings.json instead of KAVOSettings_Vrel10.json. No
    // directory is given, so the path in the log shows the default one, /opt/kavo/bin.
    EXPECT_EQ(m_session.adapter(false).initZorbToolsSettingsNS(legacy), RC_FAILURE);
    EXPECT_EQ(logCount("INFO", "Failed to read initial values from /opt/kavo/bin/../schemas/KAVOSettings.json"), 1);
    // Checked once at the end, for the nine init calls of the loop and the legacy one together.
    EXPECT_TRUE(m_sim.requests().empty());
}

// Unlike the other init methods, this one needs no default file. An empty document goes in and the
// body must hold exactly the two identifying members, so any extra member fails the comparison.
TEST_F(Transfer, TheSystemInventoryIsCreatedAsGiven)
{
    CZorbToolsSystemInventoryNS inventory;
    EXPECT_EQ(m_session.adapter().initZorbToolsSystemInventoryNS(inventory), RC_OK);
    EXPECT_EQ(m_sim.onlyBody("PUT"), json(R"({"@odata.id":"/redfish/v1/Systems/1/zorbkavo/systeminventory/",
        "@odata.context":"/redfish/v1/$metadata#kavo.kavo/"})"));
}

TEST_F(Transfer, TheTaskQueueIsReadOnVrelTenOnly)
{
    CVantorTaskQueueNS queue;
    queue.amm("Marker", "kept");
    // Skipping counts as success: the caller gets RC_OK without a request, so RC_OK alone does not
    // mean that the queue was read.
    EXPECT_EQ(m_session.adapter(false).getVantorTaskQueueNS(queue), RC_OK);
    EXPECT_TRUE(m_sim.requests().empty());
    EXPECT_EQ(logCount("INFO", "Skip reading Vantor Task Queue as system is not a Vrel10 system"), 1);

    m_session.reset();
    // One posted task gives the collection one entry, which is where both counts of 1 below come
    // from.
    m_sim.redfish().tree().post(sim::RedfishService::TaskQueueUri, json(R"({"State":"Pending"})"));
    ASSERT_EQ(m_session.adapter(true).getVantorTaskQueueNS(queue), RC_OK);
    bool ok = false;
    EXPECT_EQ(queue.gi(MEMBERS_ODATA_COUNT, ok), 1);
    EXPECT_EQ(queue.lcount("Members"), 1);
    EXPECT_FALSE(queue.hasMember("Marker")) << "the queue read replaces the document";

    m_sim.script("GET", sim::RedfishService::TaskQueueUri, 500, "{}", 3);
    // The HTTP error is passed on here, whereas the checked readers turn the same three 500
    // replies into RC_FAILURE.
    EXPECT_EQ(m_session.adapter().getVantorTaskQueueNS(queue), RC_HTTP_500);
    EXPECT_EQ(queue.lcount("Members"), 1) << "a failed read leaves it";
    EXPECT_EQ(logCount("INFO", "Failed to get data from vantor task queue name space"), 1);
}
