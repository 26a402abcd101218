// How the namespace interface loads each namespace: what its first and
// later accesses send, what a missing page turns into, which failures raise
// and which are answered, and what the loaded flags do afterwards.
#include "CClock.h"
#include "InterfaceFixture.h"

#include "GlobalConstants.h"

#include <QFile>

#include <functional>

using kavotest::InterfaceFixture;
using kavotest::json;
using kavotest::logCount;

namespace {

class InterfaceLoading : public InterfaceFixture
{
protected:
    // The default document as installed, parsed.
    static Json::Value installed(const char* file)
    {
        QFile in(QStringLiteral("/opt/kavo/schemas/") + file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file;
        return json(in.readAll().toStdString());
    }
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(InterfaceLoading, EachNamespaceLoadsByItsOwnRule)
{
    const std::string get = "GET ", put = "PUT ";
    struct Case
    {
        const char* name;
        std::function<void()> layOut;
        std::function<void(CToviInterface&)> access;   // run twice
        Strings calls;
    } cases[] = {
        {"settings present: fetched once",
         [this] { setPage(kSettings, kValidSettings); },
         [](CToviInterface& i) { EXPECT_EQ(i.getString("Settings", "RequestStatus"), "Idle"); },
         {get + kSettings}},
        {"settings absent: created from the defaults file, then read from the cache",
         nullptr, [](CToviInterface& i) { EXPECT_EQ(i.getString("Settings", "RequestStatus"), "Idle"); },
         {get + kSettings, put + kSettings}},
        {"tool absent: created from its defaults",
         nullptr, [](CToviInterface& i) { EXPECT_EQ(i.getString("ZORBKAVO", "Mode"), "OnDemand"); },
         {get + kTool, put + kTool}},
        {"system inventory absent: the default-constructed document is PUT",
         nullptr, [](CToviInterface& i) { EXPECT_FALSE(i.hasMember("SystemInventory", "NodeStatus")); },
         {get + kInventory, put + kInventory}},
        {"task settings: the manager's valid list is copied in before the first read",
         [this] {
             setPage(kManagerTasks, R"({"TaskSettings":[]})");
             setPage(kTaskSettings, R"({"TaskSettings":[]})");
         },
         [](CToviInterface& i) { EXPECT_TRUE(i.hasMember("tasksettings", "TaskSettings")); },
         {get + kManagerTasks, put + kTaskSettings, get + kTaskSettings}},
        {"task settings: a manager without a list is not copied",
         [this] { setPage(kTaskSettings, R"({"TaskSettings":[]})"); },
         [](CToviInterface& i) { EXPECT_TRUE(i.hasMember("tasksettings", "TaskSettings")); },
         {get + kManagerTasks, get + kTaskSettings}},
        {"server settings absent: fetched once",
         nullptr, [](CToviInterface& i) { EXPECT_FALSE(i.hasMember("ZorbServerSettings", "ForceInstall")); },
         {get + kServer}},
        {"manager task settings absent: fetched at every access",
         nullptr, [](CToviInterface& i) { EXPECT_TRUE(i.getHIntentList("halyardtasksettings", "TaskSettings").isEmpty()); },
         {get + kManagerTasks, get + kManagerTasks}},
        {"manager task settings present: fetched once",
         [this] { setPage(kManagerTasks, R"({"TaskSettings":[{"Properties":{}}]})"); },
         [](CToviInterface& i) { EXPECT_EQ(i.getHIntentList("halyardtasksettings", "TaskSettings").size(), 1); },
         {get + kManagerTasks}},
        {"task queue: fetched at every access",
         nullptr, [](CToviInterface& i) { EXPECT_EQ(i.getInteger("updatetaskqueue", MEMBERS_ODATA_COUNT), 0); },
         {get + kQueue, get + kQueue}},
        {"a name outside the table: nothing is fetched",
         nullptr, [](CToviInterface& i) {
             EXPECT_FALSE(i.hasMember("settings", "RequestStatus"));
             EXPECT_EQ(i.initialize("Nothing"), RC_OK);
             EXPECT_EQ(i.setString("Nothing", "Member", "value"), RC_OK);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* uri : {kTool, kSettings, kInventory, kTaskSettings, kServer, kManagerTasks})
            redfish().namespaces().removePage(uri);
        if (c.layOut)
            c.layOut();
        CToviInterface& i = freshTovi();
        mark();
        c.access(i);
        c.access(i);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(InterfaceLoading, ACreatedNamespaceHoldsWhatItsDefaultsSay)
{
    EXPECT_EQ(tovi().getString("Settings", "RequestStatus"), "Idle");
    EXPECT_EQ(tovi().getString("ZORBKAVO", "ServiceVersion"), "2.4.0.0");
    tovi().hasMember("SystemInventory", "x");
    EXPECT_EQ(page(kSettings), installed("KAVOSettings_Vrel10.json"));
    Json::Value tool = installed("KAVO.json");
    tool["StagingDirectory"] = "/var/tmp/kavo/stagingdirectory";
    EXPECT_EQ(page(kTool), tool);
    EXPECT_EQ(page(kInventory), json(R"({"@odata.id":"/redfish/v1/Systems/1/zorbkavo/systeminventory/",
        "@odata.context":"/redfish/v1/$metadata#kavo.kavo/"})"));
    // The cache reads what was created.
    EXPECT_EQ(tovi().getHIntent("Settings", "Schedule")->toJsonFromHIntent(),
              CHIntent::toHIntentFromJson(QString::fromStdString(
                  Json::FastWriter().write(installed("KAVOSettings_Vrel10.json")["Schedule"])))
                  ->toJsonFromHIntent());
}

TEST_F(InterfaceLoading, TheServerSettingsCountAsLoadedAfterAFailedFetch)
{
    mark();
    EXPECT_EQ(tovi().getString("ZorbServerSettings", "BaselineUri"), "") << "the failed fetch's default";
    EXPECT_EQ(tovi().initialize("ZorbServerSettings"), RC_OK) << "loaded all the same";
    EXPECT_FALSE(tovi().checkOSSettingsExists());
    setPage(kServer, R"({"BaselineUri":"http://h/b.iso"})");
    EXPECT_FALSE(tovi().checkOSSettingsExists()) << "no fetch until the flag is cleared";
    EXPECT_EQ(calls(), Strings{"GET " + std::string(kServer)});
    tovi().unInitialize("ZorbServerSettings");
    EXPECT_TRUE(tovi().checkOSSettingsExists());
    EXPECT_EQ(tovi().getString("ZorbServerSettings", "BaselineUri"), "http://h/b.iso");
    // Cleared again, a failing fetch takes "present" away and keeps the cache.
    tovi().unInitialize("ZorbServerSettings");
    script("GET", kServer, 404, "{}", 3);
    EXPECT_FALSE(tovi().checkOSSettingsExists());
    EXPECT_EQ(tovi().getString("ZorbServerSettings", "BaselineUri"), "http://h/b.iso");
    EXPECT_EQ(calls().size(), 5u);
}

TEST_F(InterfaceLoading, MissingMembersOfALoadedFailedServerSettingsRaise)
{
    EXPECT_EQ(tovi().getString("ZorbServerSettings", "BaselineUri"), "") << "the failed first fetch";
    EXPECT_EQ(raised([&] { tovi().getString("ZorbServerSettings", "BaselineUri"); }),
              "Type mismatch when reading field BaselineUri from Vantor");
}

TEST_F(InterfaceLoading, UnInitializeRefetchesOnlyTheToolSettingsAndInventory)
{
    setPage(kTool, kValidTool);
    setPage(kSettings, kValidSettings);
    setPage(kInventory, R"({"NodeStatus":"Idle"})");
    setPage(kManagerTasks, R"({"TaskSettings":[]})");
    setPage(kTaskSettings, R"({"TaskSettings":[]})");
    for (const char* ns : {"ZORBKAVO", "Settings", "SystemInventory", "halyardtasksettings", "tasksettings"})
        tovi().initialize(ns);
    mark();
    for (const char* ns : {"ZORBKAVO", "Settings", "SystemInventory", "halyardtasksettings", "tasksettings", "Other"}) {
        tovi().unInitialize(ns);
        tovi().initialize(ns);
    }
    EXPECT_EQ(calls(), (Strings{"GET " + std::string(kTool), "GET " + std::string(kSettings),
                                "GET " + std::string(kInventory)}));
}

TEST_F(InterfaceLoading, TheTaskQueueIsNeverFetchedBeforeVrelTen)
{
    CToviInterface& old = tovi(false);
    EXPECT_EQ(old.initialize("updatetaskqueue"), RC_OK);
    EXPECT_FALSE(old.hasMember("updatetaskqueue", MEMBERS_ODATA_COUNT));
    EXPECT_EQ(old.setString("updatetaskqueue", "State", "x"), RC_OK);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(logCount("", "Skip reading Vantor Task Queue as system is not a Vrel10 system"), 0);
}

TEST_F(InterfaceLoading, ATaskQueueThatCannotBeFetchedAnswersItsCode)
{
    script("GET", kQueue, 500, "{}", 3);
    EXPECT_EQ(tovi().initialize("updatetaskqueue"), RC_HTTP_500);
    script("GET", kQueue, 500, "{}", 3);
    EXPECT_EQ(tovi().setString("updatetaskqueue", "State", "x"), RC_HTTP_500);
    script("GET", kQueue, 500, "{}", 3);
    EXPECT_EQ(tovi().getInteger("updatetaskqueue", MEMBERS_ODATA_COUNT), 0) << "read as not loadable";
}

TEST_F(InterfaceLoading, AnUnloadableOwnNamespaceRaisesTheControllersExplanationFromEveryAccessor)
{
    // Every raise asks the fake esxcli for the driver again; on the fixture's
    // clock its time limit is a few hundred milliseconds, which a loaded
    // machine can miss, and the explanation would change with it.
    CClock::setScale(0.01);
    const std::string explanation = raised([&] { adapter().vantorversionAndMVaultcheckMessaging(); });
    ASSERT_FALSE(explanation.empty());
    const HSharedPtr child(new CHIntent());
    using Access = std::function<void(CToviInterface&, const QString&)>;
    const Access accessors[] = {
        [](CToviInterface& i, const QString& ns) { i.initialize(ns); },
        [](CToviInterface& i, const QString& ns) { i.getBool(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.getInteger(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.getNumber(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.getString(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.getStringList(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.getHIntent(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.getHIntentList(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.hasMember(ns, "m"); },
        [](CToviInterface& i, const QString& ns) { i.setBool(ns, "m", true); },
        [](CToviInterface& i, const QString& ns) { i.setInteger(ns, "m", 1); },
        [](CToviInterface& i, const QString& ns) { i.setNumber(ns, "m", 0.5); },
        [](CToviInterface& i, const QString& ns) { i.setString(ns, "m", "v"); },
        [&](CToviInterface& i, const QString& ns) { i.setHIntent(ns, "m", child); },
        [&](CToviInterface& i, const QString& ns) { i.setHIntentList(ns, "m", HIntentList{child}); },
    };
    struct Case
    {
        const char* ns;
        const char* page;
        std::function<void()> breakIt;        // the page cannot be loaded afterwards
        std::function<void(CToviInterface&)> copy;
        const char* goodPage;
    } cases[] = {
        {"ZORBKAVO", kTool, [this] { script("GET", kTool, 500, "{}", -1); },
         [](CToviInterface& i) { i.getZorbToolsNS(); }, kValidTool},
        {"Settings", kSettings, [this] { script("PUT", kSettings, 500, "{}", -1); },
         [](CToviInterface& i) { i.getZorbToolsSettingsNS(); }, kValidSettings},
        {"SystemInventory", kInventory, [this] { script("PUT", kInventory, 400, "{}", -1); },
         [](CToviInterface& i) {
             CZorbToolsSystemInventoryNS out;
             i.getZorbToolsSystemInventoryNS(out);
         },
         R"({"NodeStatus":"Idle"})"},
        {"tasksettings", kTaskSettings, nullptr, [](CToviInterface& i) { i.getTaskSettingsNS(); },
         R"({"TaskSettings":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        redfish().clearScripts();
        if (c.breakIt)
            c.breakIt();
        CToviInterface& i = freshTovi();
        for (const Access& access : accessors)
            EXPECT_EQ(raised([&] { access(i, c.ns); }), explanation);
        EXPECT_EQ(raised([&] { c.copy(i); }), explanation);
        // The flag stayed false: once the page can be read, the next access
        // fetches it.
        redfish().clearScripts();
        setPage(c.page, c.goodPage);
        mark();
        EXPECT_EQ(i.initialize(c.ns), RC_OK);
        EXPECT_EQ(calls().back(), "GET " + std::string(c.page));
        mark();
        EXPECT_EQ(i.initialize(c.ns), RC_OK);
        EXPECT_TRUE(calls().empty());
    }
}
