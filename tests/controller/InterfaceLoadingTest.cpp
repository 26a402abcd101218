// How the namespace interface loads each namespace: what its first and
// later accesses send, what a missing page turns into, which failures raise
// and which are answered, and what the loaded flags do afterwards.
#include "CClock.h"
#include "ControllerTest.h"

#include "GlobalConstants.h"

#include <QFile>

#include <functional>

using namespace kavotest;

namespace {

// The tests share one pattern: lay out pages in the simulated service, call mark(), use the
// interface, then compare calls(), which lists the requests since the mark as "METHOD uri" in
// order.
class InterfaceLoading : public ControllerTest
{
protected:
    InterfaceLoading() : ControllerTest(Layout::Providers) {}

    // The default document as installed, parsed.
    static Json::Value installed(const char* file)
    {
        // The path is absolute, unlike the build directory that the InstalledFiles tests read
        // from.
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
    // Each row pairs a starting layout and one kind of access with the exact requests that two
    // such accesses send together. One request in the list therefore means the second access was
    // served from the cache, and the same request twice means nothing was kept.
    struct Case
    {
        const char* name;
        // Left null when the case starts from missing pages.
        std::function<void()> layOut;
        std::function<void(CToviInterface&)> access;   // run twice
        Strings calls;
    } cases[] = {
        {"settings present: fetched once",
         [this] { m_sim.setPage(kSettings, kValidSettings); },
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
             // The manager's page supplies the list to copy. Since the engine's own page is read
             // back after the PUT, the expected order is GET manager, PUT own, GET own.
             m_sim.setPage(kManagerTasks, R"({"TaskSettings":[]})");
             m_sim.setPage(kTaskSettings, R"({"TaskSettings":[]})");
         },
         [](CToviInterface& i) { EXPECT_TRUE(i.hasMember("tasksettings", "TaskSettings")); },
         {get + kManagerTasks, put + kTaskSettings, get + kTaskSettings}},
        {"task settings: a manager without a list is not copied",
         [this] { m_sim.setPage(kTaskSettings, R"({"TaskSettings":[]})"); },
         [](CToviInterface& i) { EXPECT_TRUE(i.hasMember("tasksettings", "TaskSettings")); },
         {get + kManagerTasks, get + kTaskSettings}},
        {"server settings absent: fetched once",
         nullptr, [](CToviInterface& i) { EXPECT_FALSE(i.hasMember("ZorbServerSettings", "ForceInstall")); },
         {get + kServer}},
        {"manager task settings absent: fetched at every access",
         nullptr, [](CToviInterface& i) { EXPECT_TRUE(i.getHIntentList("halyardtasksettings", "TaskSettings").isEmpty()); },
         {get + kManagerTasks, get + kManagerTasks}},
        {"manager task settings present: fetched once",
         [this] { m_sim.setPage(kManagerTasks, R"({"TaskSettings":[{"Properties":{}}]})"); },
         [](CToviInterface& i) { EXPECT_EQ(i.getHIntentList("halyardtasksettings", "TaskSettings").size(), 1); },
         {get + kManagerTasks}},
        {"task queue: fetched at every access",
         nullptr, [](CToviInterface& i) { EXPECT_EQ(i.getInteger("updatetaskqueue", MEMBERS_ODATA_COUNT), 0); },
         {get + kQueue, get + kQueue}},
        {"a name outside the table: nothing is fetched",
         nullptr, [](CToviInterface& i) {
             // Names are matched by case: "settings" is unknown although "Settings" is a
             // namespace.
             EXPECT_FALSE(i.hasMember("settings", "RequestStatus"));
             // Unknown names are answered with RC_OK by initialize and by the setter, so a
             // misspelt name shows up in neither a return code nor a request.
             EXPECT_EQ(i.initialize("Nothing"), RC_OK);
             EXPECT_EQ(i.setString("Nothing", "Member", "value"), RC_OK);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The simulated service outlives a case, so pages created or laid out by the previous one
        // are removed first; otherwise a case about a missing page would find it present.
        for (const char* uri : {kTool, kSettings, kInventory, kTaskSettings, kServer, kManagerTasks})
            m_sim.redfish().namespaces().removePage(uri);
        // Calling an empty std::function throws, hence the test before the call.
        if (c.layOut)
            c.layOut();
        // A fresh interface starts without the loaded flags and cached documents of the previous
        // case. The mark comes after it, so that the two accesses alone are compared.
        CToviInterface& i = m_session.freshTovi();
        m_sim.mark();
        c.access(i);
        c.access(i);
        EXPECT_EQ(m_sim.calls(), c.calls);
    }
}

TEST_F(InterfaceLoading, ACreatedNamespaceHoldsWhatItsDefaultsSay)
{
    EXPECT_EQ(m_session.tovi().getString("Settings", "RequestStatus"), "Idle");
    EXPECT_EQ(m_session.tovi().getString("ZORBKAVO", "ServiceVersion"), "2.4.0.0");
    // Called for its side effect: asking for any member loads the namespace and so creates the
    // page. The answer does not matter.
    m_session.tovi().hasMember("SystemInventory", "x");
    EXPECT_EQ(m_sim.page(kSettings), installed("KAVOSettings_Vrel10.json"));
    Json::Value tool = installed("KAVO.json");
    // The created tool page is the installed default with this one member set to the staging path,
    // so the expected document is adjusted before the comparison.
    tool["StagingDirectory"] = "/var/tmp/kavo/stagingdirectory";
    EXPECT_EQ(m_sim.page(kTool), tool);
    // No default document exists for the inventory, so the created page holds just its two
    // identifying members.
    EXPECT_EQ(m_sim.page(kInventory), json(R"({"@odata.id":"/redfish/v1/Systems/1/zorbkavo/systeminventory/",
        "@odata.context":"/redfish/v1/$metadata#kavo.kavo/"})"));
    // The cache reads what was created.
    EXPECT_EQ(m_session.tovi().getHIntent("Settings", "Schedule")->toJsonFromHIntent(),
              CHIntent::toHIntentFromJson(QString::fromStdString(
                  Json::FastWriter().write(installed("KAVOSettings_Vrel10.json")["Schedule"])))
                  ->toJsonFromHIntent());
}

TEST_F(InterfaceLoading, TheServerSettingsCountAsLoadedAfterAFailedFetch)
{
    m_sim.mark();
    // The page is missing, so this first access sends the one GET that fails and answers the empty
    // default instead of raising.
    EXPECT_EQ(m_session.tovi().getString("ZorbServerSettings", "BaselineUri"), "") << "the failed fetch's default";
    EXPECT_EQ(m_session.tovi().initialize("ZorbServerSettings"), RC_OK) << "loaded all the same";
    EXPECT_FALSE(m_session.tovi().checkOSSettingsExists());
    m_sim.setPage(kServer, R"({"BaselineUri":"http://h/b.iso"})");
    EXPECT_FALSE(m_session.tovi().checkOSSettingsExists()) << "no fetch until the flag is cleared";
    // Five accesses have gone by with a single request, even though the page appeared halfway: a
    // loaded flag hides later changes on the controller.
    EXPECT_EQ(m_sim.calls(), Strings{"GET " + std::string(kServer)});
    // Clearing the flag sends nothing by itself; the next access does the fetch.
    m_session.tovi().unInitialize("ZorbServerSettings");
    EXPECT_TRUE(m_session.tovi().checkOSSettingsExists());
    EXPECT_EQ(m_session.tovi().getString("ZorbServerSettings", "BaselineUri"), "http://h/b.iso");
    // Cleared again, a failing fetch takes "present" away and keeps the cache.
    m_session.tovi().unInitialize("ZorbServerSettings");
    // The last argument is how often the scripted answer is given before the service answers
    // normally again.
    m_sim.script("GET", kServer, 404, "{}", 3);
    EXPECT_FALSE(m_session.tovi().checkOSSettingsExists());
    EXPECT_EQ(m_session.tovi().getString("ZorbServerSettings", "BaselineUri"), "http://h/b.iso");
    // One request came from the failed first fetch and one from the fetch after the first
    // clearing, which leaves three for the scripted 404: that fetch was tried three times.
    EXPECT_EQ(m_sim.calls().size(), 5u);
}

TEST_F(InterfaceLoading, MissingMembersOfALoadedFailedServerSettingsRaise)
{
    // The order of the two reads matters. The first one does the failing fetch and gets the
    // default; the second finds the namespace marked as loaded, sends nothing, and raises because
    // the member is not there.
    EXPECT_EQ(m_session.tovi().getString("ZorbServerSettings", "BaselineUri"), "") << "the failed first fetch";
    EXPECT_EQ(raised([&] { m_session.tovi().getString("ZorbServerSettings", "BaselineUri"); }),
              "Type mismatch when reading field BaselineUri from Vantor");
}

TEST_F(InterfaceLoading, UnInitializeRefetchesOnlyTheToolSettingsAndInventory)
{
    m_sim.setPage(kTool, kValidTool);
    m_sim.setPage(kSettings, kValidSettings);
    m_sim.setPage(kInventory, R"({"NodeStatus":"Idle"})");
    m_sim.setPage(kManagerTasks, R"({"TaskSettings":[]})");
    m_sim.setPage(kTaskSettings, R"({"TaskSettings":[]})");
    // All five are loaded before the mark, so a request after it can only come from a flag that
    // unInitialize cleared.
    for (const char* ns : {"ZORBKAVO", "Settings", "SystemInventory", "halyardtasksettings", "tasksettings"})
        m_session.tovi().initialize(ns);
    m_sim.mark();
    for (const char* ns : {"ZORBKAVO", "Settings", "SystemInventory", "halyardtasksettings", "tasksettings", "Other"}) {
        m_session.tovi().unInitialize(ns);
        m_session.tovi().initialize(ns);
    }
    // Both task lists are absent here: clearing them has no effect, and initialize finds them
    // still loaded. "Other" is unknown and sends nothing. ZorbServerSettings is not in the loop,
    // but it is cleared as well, as TheServerSettingsCountAsLoadedAfterAFailedFetch shows.
    EXPECT_EQ(m_sim.calls(), (Strings{"GET " + std::string(kTool), "GET " + std::string(kSettings),
                                      "GET " + std::string(kInventory)}));
}

TEST_F(InterfaceLoading, TheTaskQueueIsNeverFetchedBeforeVrelTen)
{
    // The argument false yields the interface for a system before Vrel10.
    CToviInterface& old = m_session.tovi(false);
    EXPECT_EQ(old.initialize("updatetaskqueue"), RC_OK);
    EXPECT_FALSE(old.hasMember("updatetaskqueue", MEMBERS_ODATA_COUNT));
    EXPECT_EQ(old.setString("updatetaskqueue", "State", "x"), RC_OK);
    // No mark is set in this test, so the check covers everything since the fixture started, not
    // just the three calls above.
    EXPECT_TRUE(m_sim.requests().empty());
    // The expected count is 0: skipping the queue leaves no such line in the log.
    EXPECT_EQ(logCount("", "Skip reading Vantor Task Queue as system is not a Vrel10 system"), 0);
}

TEST_F(InterfaceLoading, ATaskQueueThatCannotBeFetchedAnswersItsCode)
{
    // Three answers are scripted for one access. The queue is fetched anew each time, so the
    // script is renewed before each of the calls below.
    m_sim.script("GET", kQueue, 500, "{}", 3);
    EXPECT_EQ(m_session.tovi().initialize("updatetaskqueue"), RC_HTTP_500);
    m_sim.script("GET", kQueue, 500, "{}", 3);
    EXPECT_EQ(m_session.tovi().setString("updatetaskqueue", "State", "x"), RC_HTTP_500);
    m_sim.script("GET", kQueue, 500, "{}", 3);
    // A getter has no return code to carry the failure, so it answers 0, the same value as for an
    // empty queue.
    EXPECT_EQ(m_session.tovi().getInteger("updatetaskqueue", MEMBERS_ODATA_COUNT), 0) << "read as not loadable";
}

TEST_F(InterfaceLoading, AnUnloadableOwnNamespaceRaisesTheControllersExplanationFromEveryAccessor)
{
    // Every raise asks the fake esxcli for the driver again; on the fixture's
    // clock its time limit is a few hundred milliseconds, which a loaded
    // machine can miss, and the explanation would change with it.
    CClock::setScale(0.01);
    // The expected text is taken from the adapter at run time, not written out, because it depends
    // on the state the adapter finds. It is read under the same clock scale as the comparisons
    // below.
    const std::string explanation = raised([&] { m_session.adapter().vantorversionAndMVaultcheckMessaging(); });
    // Every comparison below is against this text, so an empty one ends the test here.
    ASSERT_FALSE(explanation.empty());
    const HSharedPtr child(new CHIntent());
    using Access = std::function<void(CToviInterface&, const QString&)>;
    // Getters, setters and hasMember stand side by side because each has to load the namespace
    // before it touches a member. A new accessor belongs in this list to be covered.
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
        // How a page is broken depends on how it loads. A missing settings or inventory page would
        // simply be created, so there the PUT is refused; for the tool the GET itself fails. Task
        // settings need nothing: a missing page is not created and already counts as not loadable.
        std::function<void()> breakIt;        // the page cannot be loaded afterwards
        // The call that copies out the whole namespace differs for each one, so it cannot be in
        // the shared accessor list.
        std::function<void(CToviInterface&)> copy;
        const char* goodPage;
    } cases[] = {
        {"ZORBKAVO", kTool, [this] { m_sim.script("GET", kTool, 500, "{}", -1); },
         [](CToviInterface& i) { i.getZorbToolsNS(); }, kValidTool},
        {"Settings", kSettings, [this] { m_sim.script("PUT", kSettings, 500, "{}", -1); },
         [](CToviInterface& i) { i.getZorbToolsSettingsNS(); }, kValidSettings},
        {"SystemInventory", kInventory, [this] { m_sim.script("PUT", kInventory, 400, "{}", -1); },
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
        // Scripts with a count of -1 do not run out, so the previous case's failures have to be
        // cleared by hand.
        m_sim.redfish().clearScripts();
        if (c.breakIt)
            c.breakIt();
        CToviInterface& i = m_session.freshTovi();
        // All accessors run on the same interface, so the test also shows that one failed load
        // does not make the next access believe the namespace is there.
        for (const Access& access : accessors)
            EXPECT_EQ(raised([&] { access(i, c.ns); }), explanation);
        EXPECT_EQ(raised([&] { c.copy(i); }), explanation);
        // The flag stayed false: once the page can be read, the next access
        // fetches it.
        m_sim.redfish().clearScripts();
        m_sim.setPage(c.page, c.goodPage);
        m_sim.mark();
        EXPECT_EQ(i.initialize(c.ns), RC_OK);
        // Just the last request is compared, because loading the task settings first asks for the
        // manager's list and then for the page itself.
        EXPECT_EQ(m_sim.calls().back(), "GET " + std::string(c.page));
        m_sim.mark();
        // The successful load has set the flag, so a second initialize sends nothing.
        EXPECT_EQ(i.initialize(c.ns), RC_OK);
        EXPECT_TRUE(m_sim.calls().empty());
    }
}
