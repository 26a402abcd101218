// STATUS outside the task-queue mode: the report, the production offline
// form read from the manager's documents, the high-security form, the
// security state that cannot be told, and the real program without the
// controller's clock.
#include "HostTest.h"
#include "TaskList.h"
#include "ReportFixture.h"

#include "CStatusCommandExecutor.h"

#include <json/json.h>

namespace kavotest {
namespace {

// A manager's task of one type in one state; "" leaves "TaskResults" out.
Json::Value task(const char* type, const char* state)
{
    Json::Value t(Json::objectValue);
    t["Properties"]["BaselineSettings"]["Type"] = type;
    t["Properties"]["BaselineSettings"]["Order"] = 1;
    if (*state)
        t["Properties"]["TaskResults"]["TaskState"] = state;
    return t;
}

class Status : public ReportFixture
{
protected:
    static constexpr const char* kLegacyServer = "/rest/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings";
    static constexpr const char* kLegacyManagerTasks = "/rest/v1/systems/1/zorbserversettings/tasksettings";

    void SetUp() override
    {
        ReportFixture::SetUp();
        writeFile(QStringLiteral("/fakehost/state/mounts"), "/dev/sda1 on / type ext4 (rw)\n");
        m_manager = json(R"({"ApplianceUri":"https://halyard.example","InstallType":"Offline",
            "BaselineUri":"http://depot.example/b.iso","ForceInstall":false,
            "InstallState":{"State":"Completed"}})");
    }

    // The manager's task list, as laid out for the next run.
    void managerTasks(const std::vector<Json::Value>& tasks)
    {
        m_sim.redfish().namespaces().setPage(kManagerTasks, taskList(tasks));
    }

    struct Run
    {
        int result;
        std::string out;
    };
    // One STATUS in auto mode and quiet (the offline forms print anyway).
    // An error raised is caught into `raised`, result -1; without `raised`
    // it leaves the test.
    Run status(bool serverSettings, bool offline = false, std::string* raised = nullptr)
    {
        layOut();
        CStatusCommandExecutor executor(true, true, m_session.tovi(), m_session.adapter(), offline, serverSettings);
        int result = -1;
        const QByteArray out = captureStdout([&] {
            try {
                result = executor.execute();
            } catch (const std::runtime_error& error) {
                if (!raised)
                    throw;
                *raised = error.what();
            }
        });
        return {result, out.toStdString()};
    }

    static std::string productionForm(const std::string& taskStatus, const std::string& uri = "http://depot.example/b.iso",
                                      const std::string& force = "No")
    {
        return reportLines({{"Update Manager URL", "https://halyard.example"},
                            {"Deploy Type", "Offline"},
                            {"Task Status", taskStatus},
                            {"Baseline URI", uri},
                            {"Force Deploy", force},
                            {"Vantor Security Mode", "Production"}});
    }
};

// The line form pinned by hand: 40 dots and blanks, nothing cut.
TEST_F(Status, LineForm)
{
    EXPECT_EQ(CStatusCommandExecutor::statusLine("Deploy Type", "Offline"),
              "Deploy Type.............................: Offline                                 ");
    const QString label(45, 'L');
    EXPECT_EQ(CStatusCommandExecutor::statusLine(label, ""), label + ": " + QString(40, ' '));
}

// Without the option the status report runs, whatever the request state, and
// the result is 0; the offline flag reaches the report.
TEST_F(Status, PlainStatusIsTheReport)
{
    for (const char* state : {"Idle", "Staging", "Staged", "Installing", "InstalledPendingReboot", "InstallFailed", "Activated", "Scheduled"}) {
        for (bool offline : {false, true}) {
            SCOPED_TRACE(std::string(state) + (offline ? " offline" : ""));
            m_settings["RequestStatus"] = state;
            layOut();
            const QByteArray expected = captureStdout([&] {
                CZorbToolsReport report(m_session.tovi(), m_session.adapter(), QString(), false);
                report.printResults(offline);
            });
            m_session.freshTovi();
            const Run r = status(false, offline);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.out, expected.toStdString());
            EXPECT_NE(r.out.find("System Update Manager"), std::string::npos) << r.out;
            m_session.freshTovi();
        }
    }
}

// A request state outside the known ones fails the settings document's check:
// the report prints nothing and the load's error, the check's own message,
// leaves the executor (the on-demand run prints it and ends with 1), in both
// environments.
TEST_F(Status, UnknownRequestStateRaisesTheLoadError)
{
    m_settings["RequestStatus"] = "Bogus";
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        m_session.freshTovi();
        std::string what;
        const Run r = status(false, offline, &what);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(what, "Request Status value Bogus is invalid");
    }
}

// The production form: the deploy state ("Staged" and "Installing" read as
// "Pending" from Vrel10 on), the BIOS and storage states of the manager's
// tasks (a later task of a type wins, one without results gives N/A) and the
// result: 0 while anything is pending.
TEST_F(Status, ProductionFormTable)
{
    const struct
    {
        const char* name;
        bool vrel10;
        const char* state;
        std::vector<Json::Value> tasks;
        const char* taskStatus;
        int result;
        const char* bios = "";
        const char* storage = "";
    } cases[] = {
        {"staged on Vrel10, no tasks", true, "Staged", {}, "Bios:N/A; LocalStorage:N/A; Deploy:Pending", 0},
        {"installing on Vrel10", true, "installing", {}, "Bios:N/A; LocalStorage:N/A; Deploy:Pending", 0},
        {"staged on an older controller", false, "Staged", {}, "Bios:N/A; LocalStorage:N/A; Deploy:Staged", 1},
        {"BIOS pending, deploy completed", true, "Completed", {task("BIOS", "Pending")},
         "Bios:Pending; LocalStorage:N/A; Deploy:Completed", 0},
        {"storage pending in lower case", true, "Completed", {task("storage", "pending")},
         "Bios:N/A; LocalStorage:pending; Deploy:Completed", 0},
        {"nothing pending", true, "Completed", {task("BIOS", "Activated"), task("STORAGE", "Failed")},
         "Bios:Activated; LocalStorage:Failed; Deploy:Completed", 1, "Activated", "Failed"},
        {"a later BIOS task wins", true, "Completed", {task("BIOS", "Pending"), task("Bios", "Activated")},
         "Bios:Activated; LocalStorage:N/A; Deploy:Completed", 1, "Activated"},
        {"a task without results", true, "Completed", {task("BIOS", "")},
         "Bios:N/A; LocalStorage:N/A; Deploy:Completed", 1},
        {"tasks of other types passed over", true, "Pending", {task("NIC", "Failed"), Json::Value(Json::objectValue)},
         "Bios:N/A; LocalStorage:N/A; Deploy:Pending", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_manager["InstallState"]["State"] = c.state;
        managerTasks(c.tasks);
        // An older controller keeps the manager's pages at its legacy root,
        // named by a provider of the legacy collection.
        m_sim.redfish().tree().post(sim::NamespaceStore::LegacyProvidersUri,
                                    json(R"({"Resources":[{"href":"/rest/v1/systems/1/zorbserversettings"}]})"));
        m_sim.redfish().namespaces().setPage(kLegacyServer, m_manager);
        m_sim.redfish().namespaces().setPage(kLegacyManagerTasks, m_sim.page(kManagerTasks));
        m_session.reset();
        m_session.tovi(c.vrel10);
        const Run r = status(true);
        EXPECT_EQ(r.out, productionForm(c.taskStatus));
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(logText().contains(QString("Cannot proceed offline update wit Deploy: ")), c.result == 1);
        if (c.result == 1) {
            EXPECT_EQ(logCount("ERROR", QString("Cannot proceed offline update wit Deploy: %1, LocalStorage: %2, Bios: %3")
                                            .arg(c.state, c.storage, c.bios)),
                      1);
        }
        QFile::resize(CGlobal::g_gLogFilepath, 0);
    }
}

// The baseline's login is masked, "ForceInstall" shows as Yes, a missing
// member counts as empty.
TEST_F(Status, ProductionFormMasksTheLoginAndShowsTheForce)
{
    m_manager["BaselineUri"] = "http://admin:Secret9@depot.example/b.iso";
    m_manager["ForceInstall"] = true;
    m_manager.removeMember("InstallType");
    m_manager["InstallState"]["State"] = "Pending";
    const Run r = status(true);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, reportLines({{"Update Manager URL", "https://halyard.example"},
                                  {"Deploy Type", ""},
                                  {"Task Status", "Bios:N/A; LocalStorage:N/A; Deploy:Pending"},
                                  {"Baseline URI", "http://<********>depot.example/b.iso"},
                                  {"Force Deploy", "Yes"},
                                  {"Vantor Security Mode", "Production"}}));
    EXPECT_FALSE(logText().contains("Secret9"));
}

// Nothing is known to be pending without "InstallState": nothing printed, 1.
TEST_F(Status, MissingInstallStateIsNotPending)
{
    m_manager.removeMember("InstallState");
    const Run r = status(true);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(logCount("INFO", "Unable to read InstallState from zorbserversettings namespace"), 1);
}

// Every other security state gives the fixed form, "Pending" only with the
// install set on a USB mount; a state the controller cannot tell gives an
// ERROR line, 1 and no form at all.
TEST_F(Status, SecurityStatesTable)
{
    writeFile("/vmfs/volumes/usb1/biosActuatorZIP.sig", "sig");
    writeFile("/vmfs/volumes/usb2/installset.json", "{}");
    const QByteArray host = "/dev/sda1 on / type ext4 (rw)\n";
    const QByteArray signatures = "/dev/disks/usb-1 on /vmfs/volumes/usb1 type vfat (rw)\n";
    const QByteArray installSet = "/dev/disks/usb-2 on /vmfs/volumes/usb2 type vfat (rw)\n";
    const auto highSecurity = [](const char* deploy) {
        return reportLines({{"Task Status", std::string("Bios:NA; LocalStorage:NA; Deploy:") + deploy},
                            {"Vantor Security Mode", "High Security"}});
    };
    const struct
    {
        const char* name;
        int state;
        QByteArray mounts;
        std::string out;
        int result;
    } cases[] = {
        {"FIPS, no floppy", 5, host, highSecurity("Uninitialized"), 0},
        {"CNSA, a floppy without the install set", 6, host + signatures, highSecurity("Uninitialized"), 0},
        {"High Security with the install set", 4, host + signatures + installSet, highSecurity("Pending"), 0},
        {"an unknown state", 7, host + installSet, "", 1},
        {"a state below Production", 2, host, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.controller().setSecurityState(c.state);
        writeFile("/fakehost/state/mounts", c.mounts);
        const size_t before = m_sim.requests().size();
        const Run r = status(true);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(m_sim.requests().size(), before) << "the fixed form reads no document";
        EXPECT_EQ(logCount("ERROR", "Unable to read the Vantor security state; no offline status shown"),
                  c.result);
        QFile::resize(CGlobal::g_gLogFilepath, 0);
    }
}

// The production form reads the manager's two documents once each and
// writes nothing.
TEST_F(Status, ProductionFormRequests)
{
    managerTasks({task("BIOS", "Pending")});
    layOut();
    CStatusCommandExecutor executor(true, true, m_session.tovi(), m_session.adapter(), false, true);
    m_sim.mark();
    const int securityQueries = logCount("INFO", "Vantor is in Production mode");
    captureStdout([&] { executor.execute(); });
    std::vector<std::string> expected = {"GET " + std::string(kServer), "GET " + std::string(kManagerTasks)};
    EXPECT_EQ(m_sim.calls(), expected);
    // The security state is asked once (each answer is logged).
    EXPECT_EQ(logCount("INFO", "Vantor is in Production mode") - securityQueries, 1);
}

// "kavo -status" itself against a controller whose managers are published
// documents (a published tree in place of the simulator's own, so that the
// manager's clock answers 404) and a schedule years ahead: the time
// remaining is unknown, nothing is counted from the clock it could not read
// and the clock's line is left out.
TEST_F(Status, TheProgramWithoutTheControllersClock)
{
    std::string error;
    ASSERT_TRUE(m_sim.redfish().loadResources(fixture("published-trees/drives-in-use").toStdString(), error)) << error;
    // The manager's request with its schedule, which the run takes over.
    m_tool["OperationRequestor"] = "ZorbHalyard";
    m_manager["EnableVantorQueuedUpdates"] = false;
    m_manager["InstallState"]["State"] = "Pending";
    m_manager["InstallSchedule"] = json(R"({"DateTime":"2031-06-01T08:00:00Z","ScheduleOptions":"StageImmediately"})");
    layOut();
    const KavoRun run = m_kavo({"-status"});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Waiting (the time remaining is unknown: the controller's clock could not be read)"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("2031-06-01T08:00:00Z(+15 minutes window to execute the schedule)"));
    EXPECT_FALSE(run.out.contains("0 minutes")) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("have passed"));
    EXPECT_FALSE(run.out.contains("Current Vantor Time"));
}

} // namespace
} // namespace kavotest
