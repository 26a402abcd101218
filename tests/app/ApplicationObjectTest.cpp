// The application object of the program against the controller simulator in
// this process: the self-update watch, the service state, the automatic
// deployment rules, the pass of a finished queue, the recovery file, the
// provider migration and restore, the details table and the polling step
// when the tool's page cannot be loaded. The program's own application
// object is this test program's one (its main below), run as installed so
// that "../config" and the schemas lie beside it.
#include "ControllerTest.h"
#include "HostService.h"

#include "CClock.h"
#include "CZORBTOOLSApplication.h"
#include "GlobalConstants.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kavotest::HostService;
using kavotest::json;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::kValidSettings;
using kavotest::logCount;
using kavotest::logText;
using kavotest::raised;
using kavotest::settings;
using kavotest::text;

class ApplicationObject : public kavotest::ControllerTest
{
protected:
    ApplicationObject() : ControllerTest(Layout::Pages) {}
    HostService m_service{m_sim, m_session};

    static CZORBTOOLSApplication& app() { return *static_cast<CZORBTOOLSApplication*>(QCoreApplication::instance()); }

    void SetUp() override
    {
        ControllerTest::SetUp();
        setToolMembers("{}");
    }
    void TearDown() override
    {
        CClock::release();
        // The program's stop handler would keep the test program from ending
        // on an interrupt afterwards.
        for (const int stop : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
            std::signal(stop, SIG_DFL);
    }

    // The tool's page as the installation's defaults make it, on demand,
    // with members changed (a JSON object text; "Mode" among them too).
    void setToolMembers(const std::string& changes) { m_service.setTool("OnDemand", changes); }

    // The application's caches read again from the simulator.
    static void reread() { app().toviInterface().syncFromTovi(true, true, true, false); }

    // A process number that no process holds: a child that has ended and
    // been reaped.
    static int deadPid()
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return int(child);
    }

    int requestsOf(const std::string& call)
    {
        int n = 0;
        for (const std::string& c : m_sim.calls())
            n += c == call ? 1 : 0;
        return n;
    }

};

TEST_F(ApplicationObject, SelfUpdateInProgress)
{
    const int live = int(::getpid());
    const int dead = deadPid();
    // One above the largest pid the host hands out.
    const int beyond = kavotest::fileText("/proc/sys/kernel/pid_max").trimmed().toInt();
    ASSERT_GT(beyond, 1);
    struct Case
    {
        const char* name;
        const char* status;          // SelfUpdateStatus
        bool flag;                   // IsSelfUpdate
        const char* requestStatus;   // of the settings
        const char* requestor;
        int queued;                  // task-queue entries
        int pid;                     // ZORBMIRELPID
        bool inProgress;
    } cases[] = {
        {"reported in progress", "InProgress", false, "Idle", "ZorbHalyard", 0, 0, true},
        {"reported in other letter case", "inprogress", false, "Idle", "ZorbHalyard", 0, 0, true},
        {"reported done, whatever the engine", "Completed", true, "Installing", "ZorbHalyard", 0, live, false},
        {"no flag", "None", false, "Installing", "ZorbHalyard", 0, live, false},
        {"flag while idle", "None", true, "Idle", "ZorbHalyard", 0, live, false},
        {"installing, engine alive", "None", true, "Installing", "ZorbHalyard", 0, live, true},
        {"installing in other letter case", "none", true, "installing", "ZorbHalyard", 0, live, true},
        {"installing, engine gone", "None", true, "Installing", "ZorbHalyard", 0, dead, false},
        {"installing, pid 0", "None", true, "Installing", "ZorbHalyard", 0, 0, false},
        {"installing, pid -1 names no process", "None", true, "Installing", "ZorbHalyard", 0, -1, false},
        {"installing, pid 1 is the host's init, no engine", "None", true, "Installing", "ZorbHalyard", 0, 1, false},
        {"installing, a pid the host never hands out", "None", true, "Installing", "ZorbHalyard", 0, beyond,
         false},
        {"queued by the administrator", "None", true, "Idle", "OS Administrator", 1, live, true},
        {"administrator, queue empty", "None", true, "Idle", "OS Administrator", 0, live, false},
        {"queue of the manager's request", "None", true, "Idle", "ZorbHalyard", 1, live, false},
    };
    for (const Case& c : cases) {
        Json::Value changes(Json::objectValue);
        changes["SelfUpdateStatus"] = c.status;
        changes["IsSelfUpdate"] = c.flag;
        changes["OperationRequestor"] = c.requestor;
        changes["ZORBMIRELPID"] = c.pid;
        setToolMembers(text(changes));
        m_sim.setPage(kSettings, settings(std::string(R"({"RequestStatus":")") + c.requestStatus + "\"}"));
        m_sim.redfish().setTaskQueue(json(c.queued ? R"([{"State":"Pending"}])" : "[]"), c.queued);
        reread();
        EXPECT_EQ(app().isSelfUpdateInProgress(), c.inProgress) << c.name;
    }
}

// Written only when the controller holds another state; letter case does
// not make a state another.
TEST_F(ApplicationObject, ServiceStateIsWrittenOnlyWhenItDiffers)
{
    const struct
    {
        const char* held;
        bool written;
    } cases[] = {{"Running", false}, {"running", false}, {"Stopped", true}, {"", true}};
    for (const auto& c : cases) {
        setToolMembers(std::string(R"({"ServiceState":")") + c.held + "\"}");
        reread();
        m_sim.mark();
        EXPECT_EQ(app().setServiceState("Running"), 0) << c.held;
        EXPECT_EQ(requestsOf("PATCH " + std::string(kTool)), c.written ? 1 : 0) << c.held;
        if (c.written) {
            EXPECT_EQ(m_sim.lastBody("PATCH " + std::string(kTool)), json(R"({"ServiceState":"Running"})")) << c.held;
        }
    }
}

// The automatic deployment of the queued mode by Mode, request state and
// requestor. A deployment that starts runs the queued pass, which reads the
// task queue.
TEST_F(ApplicationObject, AutomaticDeploymentRules)
{
    const QString notStarting = "Operation Requestor is %1 and Request state is %2, not starting deployment";
    struct Case
    {
        const char* mode;
        const char* requestStatus;
        const char* requestor;
        int result;             // -1: the queued pass ran
        QString logged;         // type and message
        const char* type;
    } cases[] = {
        {"AutoDeploy", "Pending", "ZorbHalyard", 1, notStarting.arg("ZorbHalyard", "Pending"), "INFO"},
        {"AutoDeploy", "Pending", "OS Administrator", -1, "", ""},
        {"AutoDeploy", "Staged", "ZorbHalyard", -1, "", ""},
        {"autodeploy", "installing", "ZorbHalyard", -1, "", ""},
        {"AutoDeploy", "Scheduled", "ZorbHalyard", -1, "", ""},
        {"AutoDeploy", "InstalledPendingReboot", "ZorbHalyard", 1,
         notStarting.arg("ZorbHalyard", "InstalledPendingReboot"), "INFO"},
        {"AutoDeployReboot", "InstalledPendingReboot", "ZorbHalyard", -1, "", ""},
        {"AutoStage", "Staged", "OS Administrator", 0, "auto mode is AutoStage : nothing to be done", "INFO"},
        {"OnDemand", "Staged", "OS Administrator", 1, "Mode is not auto mode, exiting", "ERROR"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.mode) + " " + c.requestStatus + " " + c.requestor;
        setToolMembers(std::string(R"({"Mode":")") + c.mode + R"(","OperationRequestor":")" + c.requestor + "\"}");
        m_sim.setPage(kSettings, settings(std::string(R"({"RequestStatus":")") + c.requestStatus + "\"}"));
        reread();
        const int before = c.logged.isEmpty() ? 0 : logCount(c.type, c.logged);
        int result = -2;
        m_sim.mark();
        const std::string refusal = raised([&] { result = app().executePendleAutoMode(); });
        const auto sent = m_sim.calls();
        const auto queueReads = std::count_if(sent.begin(), sent.end(), [](const std::string& call) {
            return QString::fromStdString(call).startsWith("GET /redfish/v1/updateService/updatetaskqueue/",
                                                           Qt::CaseInsensitive);
        });
        EXPECT_EQ(queueReads, c.result == -1 ? 1 : 0) << name;
        if (c.result == -1) {
            EXPECT_EQ(refusal, "") << name;
        } else {
            EXPECT_EQ(refusal, "") << name;
            EXPECT_EQ(result, c.result) << name;
            EXPECT_EQ(logCount(c.type, c.logged), before + 1) << name;
        }
    }
}

// A pending queue (update mode 83) clears the program's own engine-road
// request in the pass when the administrator owns the queue, before the
// automatic mode decides; the manager's request is left alone.
TEST_F(ApplicationObject, PendingQueueOfTheAdministratorClearsTheOwnRequest)
{
    const struct
    {
        bool managerRequest;   // the manager's page holds a request of its own
        bool cleared;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        setToolMembers(R"({"Mode":"AutoStage"})");
        m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Staged","UriBaseline":"http://h/b.iso",
            "EnableVantorQueuedUpdates":true})"));
        m_sim.setManager(std::string(R"({"InstallType":"FirmwareOnly","BaselineUri":"None",
            "EnableVantorQueuedUpdates":true,"InstallState":{"State":")")
                         + (c.managerRequest ? "Idle" : "Uninitialized") + R"(","MessageID":""}})");
        m_sim.redfish().setTaskQueue(json(R"([{"State":"Pending"}])"));
        const int passes = logCount("INFO", "Mode of update is detected as 83.");
        ASSERT_EQ(raised([] { app().executeAutoMode(); }), "") << c.managerRequest;
        EXPECT_EQ(logCount("INFO", "Mode of update is detected as 83."), passes + 1) << c.managerRequest;
        EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString() == "Idle"
                      && m_sim.page(kSettings)["UriBaseline"].asString() == "None",
                  c.cleared)
            << c.managerRequest << " " << text(m_sim.page(kSettings));
    }
}

// A pass of a finished queue (update mode 86) keeps the reboot options that
// a reboot "IfNeeded" or none allow, and sets them otherwise.
TEST_F(ApplicationObject, FinishedQueueSetsTheRebootOptions)
{
    const struct
    {
        const char* options;   // RebootOptions as held
        const char* after;     // as the pass leaves them
    } cases[] = {
        {R"({"Action":"Always","DelaySeconds":120,"RebootMessage":"x"})",
         R"({"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":"Rebooting this server"})"},
        {R"({"Action":"ifneeded","DelaySeconds":120,"RebootMessage":"x"})", R"({"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":"Rebooting this server"})"},
        {R"({"Action":"IfNeeded","DelaySeconds":120,"RebootMessage":"x"})", R"({"Action":"IfNeeded","DelaySeconds":120,"RebootMessage":"x"})"},
        {R"({"Action":"No","DelaySeconds":120,"RebootMessage":"x"})", R"({"Action":"No","DelaySeconds":120,"RebootMessage":"x"})"},
    };
    int passes = 0;   // they all log into one file
    for (const auto& c : cases) {
        ++passes;
        Json::Value layout = json(kValidSettings);
        layout["EnableVantorQueuedUpdates"] = true;
        layout["MessageID"] = "VantorQueuedUpdateCompleted";
        layout["RebootOptions"] = json(c.options);
        m_sim.setPage(kSettings, text(layout));
        m_sim.redfish().setTaskQueue(json(R"([{"State":"Complete"},{"State":"Complete"}])"));
        m_sim.mark();
        ASSERT_EQ(raised([] { app().executeAutoMode(); }), "") << c.options << testing::PrintToString(m_sim.calls());
        EXPECT_EQ(logCount("INFO", "Mode of update is detected as 86."), passes) << c.options;
        EXPECT_EQ(logText().count("No action needed, Vantor queued firmware/software update is completed."), passes)
            << c.options;
        EXPECT_EQ(m_sim.page(kSettings)["RebootOptions"], json(c.after)) << c.options;
    }
}

// Settings without reboot options fail their check: even with the manager's
// request and a finished queue, which would make mode 86, the pass ends at
// its first read of the settings with the reading's error, before the mode
// is known, and writes nothing.
TEST_F(ApplicationObject, FinishedQueueWithoutRebootOptionsWritesNothing)
{
    Json::Value layout = json(kValidSettings);
    layout.removeMember("RebootOptions");
    m_sim.setPage(kSettings, text(layout));
    m_sim.setManager(R"({"InstallType":"FirmwareOnly","BaselineUri":"None","EnableVantorQueuedUpdates":true,
        "InstallState":{"State":"Installing","MessageID":""}})");
    m_sim.redfish().setTaskQueue(json(R"([{"State":"Complete"}])"));
    m_sim.mark();
    EXPECT_NE(raised([] { app().executeAutoMode(); }), "");
    EXPECT_EQ(logText().count("Mode of update is detected as"), 0);
    for (const std::string& call : m_sim.calls())
        EXPECT_EQ(call.rfind("GET ", 0), 0u) << call;
    EXPECT_FALSE(m_sim.page(kSettings).isMember("RebootOptions"));
}

// Entries in the task queue that cannot be read: the mode is 1, the pass
// says so as an error and deploys nothing, whatever Mode and requestor ask.
TEST_F(ApplicationObject, AnUnreadableQueueDeploysNothing)
{
    Json::Value layout = json(kValidSettings);
    layout["EnableVantorQueuedUpdates"] = true;
    m_sim.setPage(kSettings, text(layout));
    m_service.setTool("AutoDeploy", R"({"OperationRequestor":"OS Administrator"})");
    m_sim.redfish().setTaskQueue(json(R"([{"State":"Pending"}])"));
    m_sim.script("GET", EXPANDED_VANTOR_TASK_QUEUE_QUERY.toStdString(), 500, "{}", -1);
    m_sim.mark();
    ASSERT_EQ(raised([] { app().executeAutoMode(); }), "");
    EXPECT_EQ(logCount("INFO", "Mode of update is detected as 1."), 1);
    EXPECT_EQ(logCount("ERROR", "Not able to determine the update mode"), 1);
    EXPECT_EQ(logCount("INFO", "Performing deployment"), 0);
    for (const auto& s : m_sim.sent())
        EXPECT_NE(s.call, std::string("PATCH ") + kSettings) << "the request was changed";
}

// Every pass chooses its log file afresh: the newest while it has room, the
// next number once it is full (about 10 MB).
TEST_F(ApplicationObject, EachPassChoosesItsLogFile)
{
    ASSERT_TRUE(QDir().mkpath(CGlobal::g_engineTmpDir.absolutePath()));
    app().executeAutoMode();
    const QString first = CGlobal::g_gLogFilepath;
    EXPECT_EQ(QFileInfo(first).fileName(), "kavoservice_1.log");
    app().executeAutoMode();
    EXPECT_EQ(CGlobal::g_gLogFilepath, first);
    {
        QFile full(first);
        ASSERT_TRUE(full.open(QIODevice::Append));
        full.write(QByteArray(10000000, 'x'));
    }
    app().executeAutoMode();
    EXPECT_EQ(QFileInfo(CGlobal::g_gLogFilepath).fileName(), "kavoservice_2.log");
    EXPECT_EQ(logCount("INFO", "Mode of update is detected as 82."), 1) << "the whole pass went there";
}

// A pass that finds the recovery file runs DEPLOYFINISH's initialisation
// first and ends there while it fails (here the controller refuses the
// provider registration twice): no "Running", no update mode. The next pass
// tries again; once the initialisation works the file is gone and the pass
// goes on.
TEST_F(ApplicationObject, RecoveryFileRunsTheInitialisationUntilItWorks)
{
    QDir().mkpath("/usr/local/kavo");
    QFile recovery("/usr/local/kavo/kavo_recovery.dat");
    ASSERT_TRUE(recovery.open(QIODevice::WriteOnly));
    recovery.close();
    // Each refused registration is tried three times by the adapter.
    m_sim.script("POST", "/redfish/v1/Providers/", 500, "{}", 6);
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(raised([] { app().executeAutoMode(); }), "");
        EXPECT_EQ(logCount("INFO", "Performing recovery of initialisation"), pass);
        EXPECT_EQ(QFile::exists(recovery.fileName()), pass < 3);
        EXPECT_EQ(logText().count("Mode of update is detected as"), pass < 3 ? 0 : 1);
    }
}

// A provider registered by an earlier version is removed and the three
// caches dropped; the general backup's import then runs (without a backup
// file it finds nothing to import).
TEST_F(ApplicationObject, ProviderOfAnEarlierVersionIsReplaced)
{
    setToolMembers(R"({"@odata.type":"#KAVO.v2_3_0.KAVO"})");
    reread();
    m_sim.mark();
    const std::string refusal = raised([] { app().migrateProvider(true); });
    EXPECT_EQ(logCount("INFO", "Successfully removed KAVO external Provider"), 1) << refusal;
    int deletes = 0;
    for (const std::string& c : m_sim.calls())
        deletes += c.rfind("DELETE /redfish/v1/", 0) == 0 && c.find("Provider") != std::string::npos ? 1 : 0;
    EXPECT_EQ(deletes, 1) << testing::PrintToString(m_sim.calls());
    EXPECT_EQ(refusal, "");
    // The import after the removal reads the tool's page again.
    const std::vector<std::string> sent = m_sim.calls();
    const auto removal = std::find_if(sent.begin(), sent.end(), [](const std::string& c) {
        return c.rfind("DELETE /redfish/v1/", 0) == 0 && c.find("Provider") != std::string::npos;
    });
    EXPECT_NE(std::find(removal, sent.end(), "GET " + std::string(kTool)), sent.end()) << "the tool's cache was dropped";
}

// During a self-update the settings, with the request's internal block, are
// backed up before the provider is removed.
TEST_F(ApplicationObject, SelfUpdateBacksUpTheSettingsBeforeTheProviderGoes)
{
    QFile defaults(QStringLiteral("/opt/kavo/schemas/KAVOSettings_Vrel10.json"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    m_sim.setPage(kSettings, defaults.readAll().toStdString());
    setToolMembers(R"({"@odata.type":"#KAVO.v2_3_0.KAVO","IsSelfUpdate":true})");
    reread();
    m_sim.mark();
    EXPECT_EQ(raised([] { app().migrateProvider(true); }), "");
    EXPECT_EQ(logCount("INFO", "Self Update flag on TOVI is 1"), 1);
    QFile backup(QStringLiteral("/var/tmp/kavo/backup_cfg_selfupdate.dat"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray content = backup.readAll();
    EXPECT_TRUE(content.contains("[<ISSELFUPDATE>]\ntrue")) << content.constData();
    EXPECT_TRUE(content.contains("[<MODE>]\nOnDemand")) << content.constData();
    const std::vector<std::string> sent = m_sim.calls();
    const auto removal = std::find_if(sent.begin(), sent.end(), [](const std::string& c) {
        return c.rfind("DELETE /redfish/v1/", 0) == 0 && c.find("Provider") != std::string::npos;
    });
    EXPECT_NE(removal, sent.end()) << testing::PrintToString(sent);
    EXPECT_EQ(logCount("INFO", "Successfully removed KAVO external Provider"), 1);
}

TEST_F(ApplicationObject, CurrentProviderOnlyLeavesAnOfflineMode)
{
    const struct
    {
        const char* type;
        const char* operationMode;
        int puts;   // default documents put
    } cases[] = {
        {"#KAVO.v2_4_0.KAVO", "Online", 0},
        {"#KAVO.2.4.0.KAVO", "Online", 0},
        {"#KAVO.v2_4_0.KAVO", "Offline", 2},
        {"#KAVO.v2_4_0.KAVO", "offline", 2},
    };
    for (const auto& c : cases) {
        setToolMembers(std::string(R"({"@odata.type":")") + c.type + "\"}");
        m_sim.setPage(kSettings, settings(std::string(R"({"OperationMode":")") + c.operationMode + "\"}"));
        reread();
        m_sim.mark();
        EXPECT_EQ(app().migrateProvider(true), 1) << c.type << c.operationMode;
        EXPECT_EQ(requestsOf("PUT " + std::string(kTool)) + requestsOf("PUT " + std::string(kSettings)), c.puts)
            << c.type << c.operationMode << testing::PrintToString(m_sim.calls());
        for (const std::string& call : m_sim.calls())
            EXPECT_NE(call.rfind("DELETE", 0), 0u) << call;
    }
}

TEST_F(ApplicationObject, RestoreKeepsAPresentNamespace)
{
    const QString backup = CZORBTOOLSApplication::installationBackupPath();
    ASSERT_EQ(backup, "/opt/kavo/config/backup_cfg_installing.dat");
    EXPECT_EQ(CZORBTOOLSApplication::restoreProvider(false, app().toviInterface(), app().toviAdapter(), false), 1)
        << "no backup";
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("backup");
    file.close();
    EXPECT_EQ(CZORBTOOLSApplication::restoreProvider(false, app().toviInterface(), app().toviAdapter(), false), 1);
    EXPECT_FALSE(QFile::exists(backup)) << "deleted without an import";
    EXPECT_EQ(logCount("", "Unable to import settings from backup"), 0);
}

// The details table, byte for byte: the controller's generation and its
// firmware version from the integer form, the host's name and version; the
// rows of what cannot be learnt left out, and nothing logged when neither
// can (the host's "vmware -v" failing, the controller gone).
TEST_F(ApplicationObject, DetailsTable)
{
    const QString frame(100, '-');
    auto row = [](const QString& text) { return ("|          " + text).leftJustified(99, ' ') + "|"; };
    const QString controller = row("VANTOR Type: Vantor5") + row("Firmware Version: 2.30");
    const QString host = row("OS Name: VMware ESXi") + row("OS Version: 8.0.2");
    const struct
    {
        const char* name;
        bool hostToolFails;
        bool controllerGone;
        QString rows;   // "" when nothing is logged
    } cases[] = {
        {"both", false, false, controller + host},
        {"the controller only", true, false, controller},
        {"neither", true, true, ""},
        {"the host only", false, true, host},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir("/fakehost/answers").removeRecursively();
        if (c.hostToolFails) {
            ASSERT_TRUE(QDir().mkpath("/fakehost/answers/vmware"));
            QFile rc("/fakehost/answers/vmware/default.rc");
            ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
            rc.write("1");
        }
        if (c.controllerGone)
            m_sim.controller().stop();
        const int tables = logText().count("OS and Vantor details:");
        app().logOSDetailsAndVantorDetails();
        if (c.rows.isEmpty()) {
            EXPECT_EQ(logText().count("OS and Vantor details:"), tables) << logText().toStdString();
        } else {
            EXPECT_EQ(logCount("INFO", "OS and Vantor details:\n" + frame + "\n" + c.rows + frame), 1)
                << logText().toStdString();
        }
    }
}

// The tool's page cannot be loaded: the polling step's interval is 2
// minutes (every pass fails, the step goes on), the wait's 5 minutes, which
// as its limit in milliseconds is one five-second cycle.
TEST_F(ApplicationObject, UnloadableToolPageGivesTwoAndFiveMinutes)
{
    m_sim.script("GET", kTool, 500, "{}", -1);
    const QString serviceLog = CGlobal::g_gLogFilepath;
    app().doPolling();
    EXPECT_EQ(logCount("INFO", "PollingIntervalInMinutes=2 minutes"), 1) << logText().toStdString();
    CGlobal::g_gLogFilepath = serviceLog;   // the pass logged into a file of its own
    EXPECT_EQ(logCount("INFO", "Running automode on service start"), 1);
    CClock::clearAskedWaits();
    app().waitForPollingInterval();
    // The reading's own retries first, then one five-second cycle.
    const std::vector<int64_t> waits = CClock::askedWaits();
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.back(), 5000);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 5000), 1) << testing::PrintToString(waits);
}

// Whether the polling step runs a pass once `minutes` have passed since
// the previous pass (the shortest interval, 2 minutes, brings one about):
// the interval, or 10 minutes while a scheduled request waits and the
// interval is above 14. A step judges by the reading the step before it
// took, so two steps follow the wait. The steps' own time counts as well,
// hence the margins of minutes on the scaled clock.
TEST_F(ApplicationObject, PollingIntervalAcrossTicks)
{
    const struct
    {
        int interval;
        bool scheduled;
        int minutes;
        bool pass;
    } cases[] = {
        {15, true, 12, true},      {15, false, 12, false}, {14, true, 12, false}, {14, true, 16, true},
        {60, false, 50, false},    {60, false, 62, true},  {60, true, 12, true},  {1440, true, 12, true},
        {1440, false, 12, false},  {1440, false, 62, false},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.interval) + (c.scheduled ? " scheduled " : " ") +
                                 std::to_string(c.minutes) + " minutes";
        // A pass, the polling clock restarted.
        setToolMembers(R"({"PollingIntervalInMinutes":2})");
        reread();
        CClock::sleepMs(150000);
        app().doPolling();
        app().doPolling();
        setToolMembers(R"({"PollingIntervalInMinutes":)" + std::to_string(c.interval) + "}");
        reread();
        app().toviInterface().setScheduleState(c.scheduled ? 2 : 1);
        ASSERT_EQ(app().toviInterface().isScheduleRequest(), c.scheduled) << name;
        CClock::sleepMs(int64_t(c.minutes) * 60000);
        m_sim.mark();
        app().doPolling();
        app().doPolling();
        EXPECT_EQ(requestsOf("GET " + std::string(kSettings)) > 0, c.pass) << name;
    }
}

// A self-update under way holds the passes back; every 30 s the tool's page
// is read again, and the tick that finds it finished runs a pass at once.
TEST_F(ApplicationObject, SelfUpdateWatchAcrossTicks)
{
    const QString waiting =
        "Self update is in progress; waiting for completion before resuming normal auto mode execution.";
    const QString resumed =
        "Self update process is completed and KAVO Service is going to resume the normal mode of operation";
    setToolMembers(R"({"SelfUpdateStatus":"InProgress","PollingIntervalInMinutes":2})");
    reread();
    m_sim.mark();
    // The ticks' own time must not count: held, the clock moves only by the
    // sleeps between them, however loaded the machine.
    CClock::hold();
    app().doPolling();
    EXPECT_EQ(logCount("INFO", "Self update is in progress; skipping automode execution"), 1);
    EXPECT_EQ(logCount("INFO", "Running automode on service start"), 0);

    // Less than 30 s: not looked at again.
    CClock::sleepMs(20000);
    app().doPolling();
    app().doPolling();
    EXPECT_TRUE(m_sim.calls().empty()) << testing::PrintToString(m_sim.calls());
    // Past 30 s and the interval: read again, still under way, no pass.
    CClock::sleepMs(150000);
    app().doPolling();
    app().doPolling();
    EXPECT_EQ(logCount("INFO", waiting), 1);
    EXPECT_EQ(requestsOf("GET " + std::string(kTool)), 1);
    EXPECT_EQ(logCount("INFO", "Running automode"), 0);

    // Finished: the re-read finds it so and the same tick runs the pass
    // (in a log file of its own).
    setToolMembers(R"({"SelfUpdateStatus":"Completed","PollingIntervalInMinutes":2})");
    const QString serviceLog = CGlobal::g_gLogFilepath;
    CClock::sleepMs(31000);
    app().doPolling();
    app().doPolling();
    EXPECT_EQ(kavotest::logCountIn(serviceLog, "INFO", resumed), 1);
    EXPECT_EQ(kavotest::logCountIn(serviceLog, "INFO", "Running automode"), 1);
    EXPECT_NE(CGlobal::g_gLogFilepath, serviceLog);
}

// A self-update still reported six hours after the watch began is no
// longer waited for: the watch ends, and the pass runs at the next interval
// instead of the watch beginning again. (The clock is held, so that six
// hours pass at once and a tick takes none of the two minutes' interval.)
TEST_F(ApplicationObject, SelfUpdateWatchGivesUpAfterSixHours)
{
    CClock::hold();
    setToolMembers(R"({"SelfUpdateStatus":"InProgress","PollingIntervalInMinutes":2})");
    reread();
    const QString serviceLog = CGlobal::g_gLogFilepath;
    app().doPolling();
    EXPECT_EQ(logCount("INFO", "Self update is in progress; skipping automode execution"), 1);
    CClock::sleepMs(21600000 + 60000);
    app().doPolling();   // six hours: the watch ends
    app().doPolling();   // still reported: the interval has passed, the pass runs
    EXPECT_EQ(kavotest::logCountIn(serviceLog, "INFO", "Polling interval reached"), 1);
    EXPECT_EQ(kavotest::logCountIn(serviceLog, "INFO", "Running automode"), 1) << logText().toStdString();
    EXPECT_NE(CGlobal::g_gLogFilepath.toStdString(), serviceLog.toStdString())
        << "the pass logged into a file of its own";
}

// SIGUSR1 while a pass runs: the pass finishes, the stop flag is up and the
// wait after it returns at once. The signal comes while this test holds the
// REST call lock, so the pass's requests all follow it, however the threads
// are scheduled.
TEST_F(ApplicationObject, StopSignalDuringAPass)
{
    ASSERT_TRUE(CZORBTOOLSApplication::registerSignalhandler());
    setToolMembers(R"({"Mode":"AutoStage"})");
    reread();
    m_sim.mark();
    const int lock = ::open("/tmp/vantorrest.lock", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "nobody, this process least of all, holds it now";
    std::atomic<size_t> atSignal{0};
    std::thread signaller([&] {
        ::usleep(100000);   // the pass meanwhile waits for the lock at its first request
        atSignal = m_sim.requests().size();
        ::kill(::getpid(), SIGUSR1);
        ::flock(lock, LOCK_UN);
        ::close(lock);
    });
    app().doPolling();
    signaller.join();
    EXPECT_TRUE(CZORBTOOLSApplication::serviceTerminated());
    EXPECT_GT(m_sim.requests().size(), atSignal.load()) << "the pass went on after the signal";
    EXPECT_GT(requestsOf("GET " + std::string(kSettings)), 0);
    EXPECT_EQ(logCount("INFO", "PollingIntervalInMinutes=60 minutes"), 1);
    CClock::clearAskedWaits();
    app().waitForPollingInterval();
    const std::vector<int64_t> ended = CClock::endedWaits();
    const std::vector<int64_t> asked = CClock::askedWaits();
    EXPECT_TRUE(asked.empty() || (ended.size() == asked.size() && ended.back() < asked.back()))
        << testing::PrintToString(asked) << testing::PrintToString(ended);
}

} // namespace

int main(int argc, char** argv)
{
    CZORBTOOLSApplication app(argc, argv, false, true);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
