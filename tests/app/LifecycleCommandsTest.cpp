// The lifecycle commands REGISTER, START, STOP and DEREGISTER as the factory
// builds them, against the controller simulator in this process: what they
// print, return, write into the tool's namespace and send to the system log
// and the active-health feeder, the waits they ask for, and the service
// they install, start and stop (the real kavo /svc, or this process standing
// in for it where a case needs a service that behaves in one way).
#include "ControllerTest.h"
#include "HostService.h"

#include "CClock.h"
#include "CRegisterProviderCommandExecutor.h"
#include "CStopCommandExecutor.h"
#include "DevLog.h"
#include "Files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

using namespace kavotest;

namespace {

// Whether somebody held the REST call lock when the stop signal came.
std::atomic<int> g_lockHeldAtSignal{-1};
std::atomic<int> g_signals{0};

bool restLockHeld()
{
    const int fd = ::open("/tmp/vantorrest.lock", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// This process as a service that stops at once: it notes the REST lock,
// then its pid file goes.
void stopAtOnce(int)
{
    g_lockHeldAtSignal = restLockHeld() ? 1 : 0;
    g_signals++;
    ::unlink("/var/run/kavod.pid");
}

// This process as a service that never finishes what it is doing.
void keepRunning(int)
{
    g_signals++;
}

class Lifecycle : public ControllerTest
{
protected:
    Lifecycle() : ControllerTest(Layout::Pages) {}
    HostService m_service{m_sim, m_session};

    void SetUp() override
    {
        ControllerTest::SetUp();
        m_service.setTool("OnDemand", R"({"StagingDirectory":"/var/tmp/staged"})");
        m_sim.setPage(kSettings, kValidSettings);
        g_lockHeldAtSignal = -1;
        g_signals = 0;
        CClock::clearAskedWaits();
    }
    void TearDown() override
    {
        CGlobal::deleteLinuxServicePidFile();
        signal(SIGUSR1, SIG_DFL);
    }

    void setRequest(const std::string& status, bool selfUpdate = false)
    {
        m_sim.setPage(kSettings, settings(R"({"RequestStatus":")" + status + "\"}"));
        Json::Value page = m_sim.page(kTool);
        page["IsSelfUpdate"] = selfUpdate;
        m_sim.setPage(kTool, text(page));
        m_session.freshTovi();
    }

    // This process as the running service, its pid file held.
    void standInForTheService(void (*handler)(int))
    {
        installScript();
        struct sigaction action = {};
        action.sa_handler = handler;
        sigaction(SIGUSR1, &action, nullptr);
        ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    }

    std::string run(int id, int expected, bool pendleMode = false)
    {
        std::string out;
        EXPECT_EQ(m_service.runCommand(id, pendleMode, out), expected) << out;
        return out;
    }

    // The URI of the tool's provider, posted again when it has gone.
    std::string toolProvider()
    {
        const Json::Value providers = m_sim.redfish().tree().document("/redfish/v1/Providers");
        for (const Json::Value& member : providers["Members"]) {
            const std::string uri = member["@odata.id"].asString();
            if (m_sim.redfish().tree().document(uri)["Resources"][0]["href"].asString() == kToolRoot)
                return uri;
        }
        return m_sim.redfish().addProvider(json(std::string(R"({"Resources":[{"href":")") + kToolRoot +
                                                R"(","Type":"KAVO.v2_4_0"}]})"));
    }

    // The waits the command asked for: those of five seconds and longer (the
    // channel's own polls are shorter, and the REST adapter's 2 s retries
    // come when a started service's pass meets the command's requests).
    static std::vector<int64_t> commandWaits()
    {
        std::vector<int64_t> waits;
        for (int64_t wait : CClock::askedWaits())
            if (wait >= 5000)
                waits.push_back(wait);
        return waits;
    }

    // The feeder's records carrying the text.
    int feederRecordsWith(const char* text)
    {
        int n = 0;
        for (const auto& record : m_sim.services().feeder.records())
            n += record.data.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

} // namespace

// OnDemand: registered, the staging folder made, nothing installed.
TEST_F(Lifecycle, RegisterInTheOnDemandModeInstallsNothing)
{
    DevLog devLog(1);
    ASSERT_TRUE(devLog.bound());
    EXPECT_EQ(run(9, 0), "Registration successful\n");
    EXPECT_FALSE(QFile::exists(kScript));
    EXPECT_TRUE(toolCalls("cp").empty());
    EXPECT_TRUE(commandWaits().empty());
    const QFileInfo staged("/var/tmp/staged");
    EXPECT_TRUE(staged.isDir());
    EXPECT_EQ(staged.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther), 0);
    EXPECT_TRUE(devLog.receive().contains("KAVO service is registered successfully"));
    EXPECT_EQ(feederRecordsWith("KAVO service is registered successfully"), 1);
    EXPECT_EQ(logCount("INFO", "Vantor Accessibility = 1"), 1);
}

// An automatic mode: installed, 5 s, then the start: 20 s, pending or running.
TEST_F(Lifecycle, RegisterInAnAutomaticModeInstallsAndStarts)
{
    m_service.setTool("AutoDeploy");
    const std::string out = run(9, 0);
    EXPECT_TRUE(out == "KAVO Service started successfully\nRegistration successful\n"
                || out == "KAVO Service accepted the start request successfully Check the service status after some "
                          "time\nRegistration successful\n")
        << out;
    EXPECT_EQ(commandWaits(), (std::vector<int64_t>{5000, 20000}));
    EXPECT_TRUE(QFile::exists(kScript));
    EXPECT_EQ(logCount("INFO", "installService status is = 0"), 1);
    EXPECT_EQ(logCount("INFO", "start command retCode is = 0"), 1);
    EXPECT_GT(waitForServicePid(), 0);

    // Registered again: already there, started again (already running).
    CClock::clearAskedWaits();
    EXPECT_EQ(run(9, 0), "Service already registered\nKAVO Service is already running\nRegistration successful\n");
    EXPECT_TRUE(commandWaits().empty()) << testing::PrintToString(commandWaits());
}

// Without the controller the request state is not read, the service is
// installed and started whatever the mode, and no staging folder is made.
TEST_F(Lifecycle, RegisterWithoutTheControllerInstallsAndStarts)
{
    m_sim.controller().setFirmware(4, 2, 10);  // too old: not accessible
    setRequest("Staging");
    m_sim.mark();
    const std::string out = run(9, 0);
    EXPECT_NE(out.find("Registration successful"), std::string::npos) << out;
    EXPECT_TRUE(QFile::exists(kScript));
    EXPECT_FALSE(QFile::exists("/var/tmp/staged"));
    for (const auto& s : m_sim.sent())
        EXPECT_EQ(s.call.find("/settings/"), std::string::npos) << s.call;
    EXPECT_EQ(logCount("INFO", "Vantor Accessibility = 0"), 1);
}

// The staging folder only as an absolute path without "..": a relative one
// would land under the working folder. The registration stands; the
// refusal is printed and ends the command with 1.
TEST_F(Lifecycle, RegisterMakesOnlyAnAbsoluteStagingFolder)
{
    const struct {
        const char* folder;
        const char* reason;
    } cases[] = {{"relative/staged", "The staging directory relative/staged is not an absolute path"},
                 {"/var/tmp/kavo/../escaped",
                  "The staging directory /var/tmp/kavo/../escaped leads out of its folder with \"..\""}};
    for (const auto& c : cases) {
        m_service.setTool("OnDemand", std::string(R"({"StagingDirectory":")") + c.folder + "\"}");
        m_session.freshTovi();
        EXPECT_EQ(run(9, 1), std::string("Registration successful\n") + c.reason + "\n") << c.folder;
    }
    EXPECT_FALSE(QFile::exists("/relative")) << "the working folder is /";
    EXPECT_FALSE(QFile::exists("/var/tmp/escaped"));
    EXPECT_FALSE(QFile::exists("/var/tmp/kavo/escaped"));
}

TEST_F(Lifecycle, RequestStateRuleOfRegisterAndStart)
{
    standInForTheService(keepRunning);  // installed and running
    struct Case
    {
        const char* status;
        bool selfUpdate;
        int command;
        bool pendleMode;
        const char* mode;
        const char* verify;
        int result;
        const char* out;
    } cases[] = {
        {"Staging", false, 9, false, "AutoDeploy", "noVerify", 14,
         "Current deploy status is Staging. Register command is not allowed\n"},
        {"Activating", false, 9, false, "AutoDeploy", "noVerify", 14,
         "Current deploy status is Activating. Register command is not allowed\n"},
        {"Installing", true, 9, false, "OnDemand", "noVerify", 0, "Registration successful\n"},
        {"Pending", false, 9, false, "OnDemand", "noVerify", 0, "Registration successful\n"},
        {"Activating", false, 14, false, "AutoStage", "noVerify", 0, "KAVO Service is already running\n"},
        {"Staging", false, 14, false, "AutoStage", "noVerify", 1,
         "Current deploy status is Staging. start command is not allowed\n"},
        {"Staging", false, 14, true, "AutoStage", "noVerify", 0, "KAVO Service is already running\n"},
        {"Idle", false, 14, false, "OnDemand", "autoVerify", 0, "KAVO Service is already running\n"},
        {"Idle", false, 14, true, "OnDemand", "autoVerify", 1, "This operation is not allowed as the mode is onDemand\n"},
        {"Idle", false, 14, false, "OnDemand", "noVerify", 1, "This operation is not allowed as the mode is onDemand\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command == 9 ? "register " : "start ") + c.status + " " + c.mode);
        m_service.setTool(c.mode, std::string(R"({"Verify":")") + c.verify + "\"}");
        setRequest(c.status, c.selfUpdate);
        EXPECT_EQ(run(c.command, c.result, c.pendleMode), c.out);
    }
    EXPECT_EQ(g_signals, 0);
}

TEST_F(Lifecycle, StartFindsNoInstalledService)
{
    m_service.setTool("AutoStage");
    EXPECT_EQ(run(14, 1), "Failed to get details of KAVO Service; KAVO may not be registered as a service\n");
}

// STOP holds the REST call lock while it signals the service, and only then;
// a service gone after 20 s is stopped, and the state recorded.
TEST_F(Lifecycle, StopSignalsUnderTheRestLockThenRecordsTheState)
{
    DevLog devLog(1);
    m_service.setTool("AutoStage", R"({"ServiceState":"Running"})");
    m_session.freshTovi();
    standInForTheService(stopAtOnce);
    std::atomic<bool> done{false};
    std::atomic<bool> freeWhileWaiting{false};
    std::thread watcher([&] {
        while (!done) {
            if (g_signals > 0 && !restLockHeld())
                freeWhileWaiting = true;
            std::this_thread::yield();
        }
    });
    const std::string out = run(13, 0);
    done = true;
    watcher.join();
    EXPECT_EQ(out, "KAVO Service accepted the stop request successfully\nKAVO Service is running; stopping it\n"
                   "KAVO Service stopped successfully\n");
    EXPECT_EQ(g_signals, 1);
    EXPECT_EQ(g_lockHeldAtSignal, 1) << "the lock is held around the signal";
    EXPECT_TRUE(freeWhileWaiting) << "and released for the wait";
    EXPECT_EQ(commandWaits(), (std::vector<int64_t>{20000}));
    EXPECT_EQ(m_sim.page(kTool)["ServiceState"].asString(), "Stopped");
    EXPECT_TRUE(devLog.receive().contains("KAVO Service stopped successfully"));
    EXPECT_EQ(feederRecordsWith("KAVO Service stopped successfully"), 1);
}

TEST_F(Lifecycle, StopWithoutARunningService)
{
    struct Case
    {
        const char* name;
        const char* mode;
        bool installed;
        int result;
        const char* out;
        const char* state;  // ServiceState afterwards
    } cases[] = {
        {"not running", "AutoStage", true, 0,
         "KAVO Service accepted the stop request successfully\nKAVO is not running as a service\n", "Stopped"},
        {"not running, OnDemand", "OnDemand", true, 0,
         "KAVO Service accepted the stop request successfully\nKAVO is not running as a service\n", "Disabled"},
        {"not installed, OnDemand", "OnDemand", false, 1,
         "KAVO Service accepted the stop request successfully\nFailed to get details of KAVO Service; KAVO may not be "
         "registered as a service\nThis operation is not allowed as the mode is onDemand\n",
         "Running"},
        {"not installed", "AutoStage", false, 1,
         "KAVO Service accepted the stop request successfully\nFailed to get details of KAVO Service; KAVO may not be "
         "registered as a service\n",
         "Running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kScript);
        if (c.installed)
            installScript();
        m_service.setTool(c.mode, R"({"ServiceState":"Running"})");
        m_session.freshTovi();
        EXPECT_EQ(run(13, c.result), c.out);
        EXPECT_EQ(m_sim.page(kTool)["ServiceState"].asString(), c.state);
    }
    EXPECT_EQ(logCount("WARN", "Failed to get details of KAVO Service; KAVO may not be registered as a service"), 2);
}

TEST_F(Lifecycle, RequestStateRuleOfStop)
{
    standInForTheService(keepRunning);
    // The update mode as the interface keeps it: 82 until a check reads the
    // queue, 85 with a queued item in progress.
    setRequest("Installing");
    EXPECT_EQ(run(13, 14), "Current deploy status is Installing. stop command is not allowed\n");
    setRequest("Staging");
    m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Staging","EnableVantorQueuedUpdates":true})"));
    m_sim.redfish().setTaskQueue(json(R"([{"State":"InProgress"}])"));
    m_session.freshTovi().checkUpdateMode();
    EXPECT_EQ(run(13, 14), "Stop command is not allowed when Vantor queued update is in progress\n");
    m_service.setTool("OnDemand", "{}");
    Json::Value toolPage = m_sim.page(kTool);
    toolPage["OperationRequestor"] = "ZorbHalyard";
    m_sim.setPage(kTool, text(toolPage));
    m_session.freshTovi().checkUpdateMode();
    EXPECT_EQ(run(13, 14), "Current deploy status is Staging. stop command is not allowed\n");
    EXPECT_EQ(g_signals, 0);

    // Scheduled: the schedule is named, then the stop goes on.
    CGlobal::deleteLinuxServicePidFile();
    m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Scheduled",
        "Schedule":{"DateTime":"2030-01-01T00:00:00Z","ScheduleOptions":"StageImmediately","ScheduleStatus":"Idle"}})"));
    m_session.freshTovi();
    EXPECT_EQ(run(13, 0), "A deploy request has been Scheduled at 2030-01-01T00:00:00Z. Scheduled deploy request will "
                          "not be processed when the service is stopped.\nKAVO Service accepted the stop request "
                          "successfully\nKAVO is not running as a service\n");
}

// A service that never finishes: 20 s, then polls 10 s apart until more than
// 299,999 ms have passed, then the stop is accepted without recording a state
// the service does not have yet.
TEST_F(Lifecycle, StopGivesUpWaitingAfterFiveMinutes)
{
    CClock::setScale(0.01);  // the polls' own time stays small beside 10 s
    m_service.setTool("AutoStage", R"({"ServiceState":"Running"})");
    m_session.freshTovi();
    standInForTheService(keepRunning);
    m_sim.mark();
    EXPECT_EQ(run(13, 0), "KAVO Service accepted the stop request successfully\nKAVO Service is running; stopping "
                          "it\nWaiting for KAVO Service to stop\nKAVO Service is performing an operation, Check the "
                          "service status after the operation is completed\n");
    const std::vector<int64_t> waits = commandWaits();
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.front(), 20000);
    const std::vector<int64_t> polls(waits.begin() + 1, waits.end());
    EXPECT_EQ(polls, std::vector<int64_t>(polls.size(), 10000));
    EXPECT_GE(polls.size(), 29u);
    EXPECT_LE(polls.size(), 30u) << "about 30 polls of 10 s";
    EXPECT_EQ(m_sim.page(kTool)["ServiceState"].asString(), "Running");
    for (const auto& s : m_sim.sent())
        EXPECT_NE(s.call.rfind("PATCH ", 0), 0u) << s.call;
    EXPECT_EQ(g_signals, 1);
}

TEST_F(Lifecycle, DeregisterStopsRemovesAndUnregistersTheProvider)
{
    struct Case
    {
        const char* name;
        bool installed;
        const char* request;   // the settings' RequestStatus
        bool refused;  // the controller refuses the provider's removal
        bool stays;    // rm answers success and leaves the script
        int result;
        const char* out;
        bool kept;     // script and provider stay
    } cases[] = {
        // The stop refused: the service may run on, and its provider stays.
        {"installed, the stop refused", true, "Staging", false, false, 14,
         "Current deploy status is Staging. stop command is not allowed\nFailed to stop service. Service "
         "deregistration failed\n", true},
        // A script left behind starts the service again: the provider stays
        // with it.
        {"installed, the script stays", true, "Idle", false, true, 1,
         "KAVO Service accepted the stop request successfully\nKAVO is not running as a service\nKAVO Failed to "
         "delete kavod\nService deregistration failed\n", true},
        // Nothing installed is nothing to stop or remove.
        {"not installed, removal refused", false, "Idle", true, false, 17,
         "Service deregistration successful\nFailed to remove the KAVO Tovi Provider\n", false},
        {"not installed", false, "Idle", false, false, 0,
         "Service deregistration successful\nSuccessfully removed KAVO Tovi Provider\n", false},
        {"installed, not running, removal refused", true, "Idle", true, false, 17,
         "KAVO Service accepted the stop request successfully\nKAVO is not running as a service\nService "
         "deregistration successful\nFailed to remove the KAVO Tovi Provider\n", false},
        {"installed, not running", true, "Idle", false, false, 0,
         "KAVO Service accepted the stop request successfully\nKAVO is not running as a service\nService "
         "deregistration successful\nSuccessfully removed KAVO Tovi Provider\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.redfish().clearScripts();
        QDir("/fakehost/answers/rm").removeRecursively();
        if (c.stays)
            writeFile("/fakehost/answers/rm/default.rc", "0");
        const std::string provider = toolProvider();
        m_service.setTool("AutoStage");
        setRequest(c.request);
        QFile::remove(kScript);
        if (c.installed)
            installScript();
        m_session.freshTovi();
        if (c.refused)
            m_sim.script("DELETE", provider, 500, "{}", 3);
        EXPECT_EQ(run(10, c.result), c.out);
        EXPECT_EQ(QFile::exists(kScript), c.kept);
        EXPECT_EQ(m_sim.redfish().tree().exists(provider), c.refused || c.kept);
    }
    // The cached tool documents were dropped: the next read fetches them.
    m_sim.mark();
    m_session.tovi().getString(ZORBTOOLS_NS, "Mode");
    ASSERT_FALSE(m_sim.calls().empty());
    EXPECT_EQ(m_sim.calls().front(), "GET " + std::string(kTool));
}

// The lifecycle commands' outcomes that the host's system log and the
// controller's active-health log are told of, each one event on both.
TEST_F(Lifecycle, AuditEventsOfEachOutcome)
{
    DevLog devLog(1);
    ASSERT_TRUE(devLog.bound());
    const struct
    {
        const char* name;
        int command;
        const char* mode;
        bool installed;
        const char* failingTool;   // a fake that answers failure, "" none
        int result;
        const char* event;
    } cases[] = {
        {"the copy fails", 9, "AutoStage", false, "cp", 1, "KAVO service registration failed"},
        {"nothing to stop", 10, "AutoStage", false, "", 0, "KAVO service deregistration successful"},
        {"stopped and removed", 10, "AutoStage", true, "", 0, "KAVO service deregistration successful"},
        {"the script stays", 10, "AutoStage", true, "rm", 1, "KAVO service deregistration failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir("/fakehost/answers").removeRecursively();
        QFile::remove(kScript);
        if (c.installed)
            installScript();
        if (*c.failingTool) {
            // cp fails outright; rm answers success and leaves the script.
            const bool copy = QLatin1String(c.failingTool) == QLatin1String("cp");
            ASSERT_TRUE(QDir().mkpath(QString("/fakehost/answers/") + c.failingTool));
            QFile rc(QString("/fakehost/answers/%1/default.rc").arg(c.failingTool));
            ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
            rc.write(copy ? "1" : "0");
        }
        toolProvider();   // deregistering took it away
        m_service.setTool(c.mode);
        m_session.freshTovi();
        const int before = feederRecordsWith(c.event);
        std::string out;
        EXPECT_EQ(m_service.runCommand(c.command, false, out), c.result) << out;
        QByteArray received;
        for (QByteArray d = devLog.receive(); !d.isEmpty(); d = devLog.receive())
            received += d + '\n';
        EXPECT_EQ(received.count(c.event), 1) << received.toStdString();
        EXPECT_EQ(feederRecordsWith(c.event) - before, 1);
    }
}

// START's three outcomes, each one event on both logs: the service program
// stands in as a script that puts its pid file in place at once, held as the
// service holds it (running after the 20 s), one that never writes it (the
// start accepted), and none at all (the start fails).
TEST_F(Lifecycle, AuditEventsOfTheServiceStart)
{
    DevLog devLog(1);
    ASSERT_TRUE(devLog.bound());
    const QString program = CZorbToolsLinuxServiceManager::kServiceProgram;
    const struct
    {
        const char* name;
        const char* script;   // the service program; nullptr: none
        int result;
        const char* out;
        const char* event;
    } cases[] = {
        {"running after the wait",
         "#!/bin/sh\nexec 9>/var/run/kavod.pid.new\nflock 9\necho $$ >&9\n"
         "mv /var/run/kavod.pid.new /var/run/kavod.pid\nexec sleep 30\n",
         0,
         "KAVO Service started successfully\n", "KAVO Service started successfully"},
        {"not yet running", "#!/bin/sh\nexit 0\n", 0,
         "KAVO Service accepted the start request successfully Check the service status after some time\n",
         "KAVO Service accepted the start request successfully\nCheck the service status after some time"},
        {"not started", nullptr, 1, "Failed to start KAVO Service\n", "KAVO failed to start its service"},
    };
    // The wait of 20 s long enough in real time for a shell to write the file.
    CClock::setScale(0.05);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopAnyService();
        CGlobal::deleteLinuxServicePidFile();
        installScript();
        QFile::remove(program);
        if (c.script) {
            QFile file(program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.script);
            file.close();
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        m_service.setTool("AutoStage");
        m_session.freshTovi();
        devLog.drain();
        const int before = feederRecordsWith(c.event);
        EXPECT_EQ(run(14, c.result), c.out);
        QByteArray received;
        for (QByteArray d = devLog.receive(); !d.isEmpty(); d = devLog.receive())
            received += d + '\n';
        EXPECT_EQ(received.count(c.event), 1) << received.toStdString();
        EXPECT_EQ(feederRecordsWith(c.event) - before, 1);
    }
    EXPECT_EQ(commandWaits(), (std::vector<int64_t>{20000, 20000})) << "no wait after a start that failed";
}

// The provider-registration command registers again whatever is there, and
// hands back what the registration itself gives: its result, or the text it
// raised when the controller refuses a page.
TEST_F(Lifecycle, ProviderRegistrationIsTheRegistrationsOwnResult)
{
    const struct
    {
        const char* name;
        int refusedPut;   // the controller refuses the tool page's PUT
    } cases[] = {{"registered already", 0}, {"page refused", 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.redfish().clearScripts();
        if (c.refusedPut)
            m_sim.script("PUT", kTool, c.refusedPut, "{}", -1);
        const auto outcome = [&](const std::function<int()>& call) {
            int result = -1;
            const std::string text = raised([&] { result = call(); });
            return text.empty() ? std::to_string(result) : text;
        };
        m_sim.mark();
        const std::string direct = outcome([&] { return m_session.adapter().initializeZorbKavoNS(true); });
        const std::vector<std::string> sentDirectly = m_sim.calls();
        const int directPosts = int(std::count(sentDirectly.begin(), sentDirectly.end(), "POST /redfish/v1/Providers/"));
        m_sim.mark();
        CRegisterProviderCommandExecutor executor(false, true, m_session.adapter(), m_session.tovi());
        EXPECT_EQ(outcome([&] { return executor.execute(); }), direct);
        const std::vector<std::string> sentNow = m_sim.calls();
        EXPECT_EQ(std::count(sentNow.begin(), sentNow.end(), "POST /redfish/v1/Providers/"), directPosts);
        EXPECT_EQ(directPosts, 1) << "registered again";
        EXPECT_EQ(direct == "0", c.refusedPut == 0) << direct;
    }
}
