// Scheduled stage-and-deploy runs of the factory's schedule graph (id 21):
// one namespace interface across the steps, the controller's clock moved
// between them, the real stage command on a bundle laid at /mnt/boot (the
// offline host's bundle) or refused, and the real deploy command on a
// staged engine tree with the fake engine.
#include "ScheduleFixture.h"
#include "EngineService.h"
#include "SandboxPaths.h"
#include "StageBundle.h"

#include "CSecurityUtilityLinux.h"

#include <QProcess>
#include <QTemporaryDir>

using kavotest::EngineService;
using kavotest::ScheduleFixture;
using kavotest::kInventory;
using kavotest::kServer;
using kavotest::kSettings;
using kavotest::logCount;
using kavotest::readAll;
using kavotest::text;
using kavotest::toolCalls;
using kavotest::writeFile;


namespace {

constexpr qint64 kMinute = 60;
const char* const kBefore = "Staged Success Success[before]";
const char* const kMissed = "ScheduleFailed ScheduleMissed ScheduleMissed";
using Words = std::vector<std::string>;

class ScheduleScenario : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        if (HasFatalFailure())
            return;
        setBoot(QDateTime::currentSecsSinceEpoch() - 3600);
    }

    // The schedule state `state` held by the fixture's interface, whose
    // settings and manager's document are loaded as a pass of the service
    // has them.
    void holding(int state)
    {
        m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
        m_session.tovi().getOperatingSystemSettingsNS();
        m_session.tovi().setScheduleState(state);
    }

    // The engine tree staged for "a.zip", its deploy pass asking for a
    // reboot (which the service's VERIFY awaits in AutoDeploy).
    void stagedTree()
    {
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
    }

    // An unbranded bundle with one package at /mnt/boot, the fake engine's
    // dry run naming it and its deploy pass, for an offline host.
    void offlineBundle()
    {
        ASSERT_TRUE(m_scratch.isValid());
        kavotest::StageBundle tree(m_scratch.filePath("tree"), false, FAKE_MIREL);
        ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", "u1.rpm"));
        ASSERT_TRUE(tree.signEngine());
        QDir("/mnt/boot").removeRecursively();
        QDir().mkpath("/mnt/boot");
        ASSERT_EQ(QProcess::execute("cp", {"-a", tree.root() + "/.", "/mnt/boot"}), 0);
        QDir(kStaging).removeRecursively();
        kavotest::MirelScenario()
            .combined(kavotest::mirelAnswer("combined.xml", kavotest::combinedReport({"u1.rpm"})))
            .exit(0)
            .write(1);
        scriptPass(3, 3, true);
        Json::Value changes(Json::objectValue);
        changes["OperationMode"] = "Offline";
        changes["StageRetryCount"] = 0;
        changes["StageRetryDelay"] = 30;
        mergeSettings(changes);
        m_sim.setPage(kInventory, R"({"HasFailedDependencies":false,"FailedDependencyComponents":[]})");
    }

    void mergeSettings(const Json::Value& changes)
    {
        Json::Value settings = m_sim.page(kSettings);
        for (const std::string& member : changes.getMemberNames())
            settings[member] = changes[member];
        m_sim.setPage(kSettings, text(settings));
    }

    // The tool's page in `mode` with its self-update members.
    void toolIn(const char* mode, const char* requestor = "OS Administrator", const std::string& more = "")
    {
        m_service.setTool(mode, std::string(R"({"KavoCompName":"","LastBootUptime":"","SelfUpdateStatus":"",
                                     "IsSelfUpdate":false,"OperationRequestor":")")
                                    + requestor + "\"" + more + "}");
    }

    QTemporaryDir m_scratch;
};

} // namespace

// Staged half an hour early, then deployed when the clock reaches the time.
TEST_F(ScheduleScenario, StagedEarlyThenDeployedAtTheTime)
{
    request("Pending", iso(kAt), "StageImmediately");
    offlineBundle();
    holding(2);
    clockAt(kAt - 30 * kMinute);
    m_sim.mark();
    std::string out;
    EXPECT_EQ(run(21, out, true), 33) << out;
    // A waiting schedule's stage leaves the request "Scheduled".
    EXPECT_EQ(settingsMember("RequestStatus"), "Scheduled");
    EXPECT_EQ(m_session.tovi().getScheduleState(), 6);
    EXPECT_EQ(passes(), 1) << "the dry run only";

    clockAt(kAt);
    m_sim.mark();
    EXPECT_EQ(run(21, out, true), 33) << out;
    EXPECT_EQ(passes(), 2);
    EXPECT_EQ(settingsMember("RequestStatus"), "Activated");
    EXPECT_EQ(m_session.tovi().getScheduleState(), 8);
    EXPECT_EQ(scheduleWords(), (Words{"In Progress", "Completed"}));
    EXPECT_EQ(m_sim.page(kSettings)["Schedule"]["ScheduleStatus"].asString(), "Completed");

    // Done: later steps only say so.
    clockAt(kAt + 5 * kMinute);
    m_sim.mark();
    EXPECT_EQ(run(21, out, true), 0);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET /redfish/v1/Managers/1/DateTime/"});
}

// The stage command refusing to start keeps the schedule pending; a stage
// failing on its baseline ends it, or leaves it to the deploy time.
TEST_F(ScheduleScenario, StagesRefusedOrFailing)
{
    struct Case
    {
        const char* label;
        const char* status;
        const char* baseline;
        const char* option;
        bool engineRunning;
        int result;
        const char* written;
        int to;
    } cases[] = {
        {"refused by the request state", "Installing", kBaseline, "StageImmediately", false, 14,
         "Installing Success Success[before]", 2},
        {"refused by a running engine", "Pending", kBaseline, "StageImmediately", true, 49,
         "Pending Success MirelRunningInstanceFound", 2},
        {"no bundle named, StageImmediately", "Pending", "None", "StageImmediately", false, 35,
         "ScheduleFailed InvalidBaselineUri InvalidBaselineUri", 3},
        {"no bundle named, retried at the deploy time", "Pending", "None", "", false, 35,
         "Scheduled InvalidBaselineUri RetryStageAtScheduleTime InvalidBaselineUriDetail[None]", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        request(c.status, iso(kAt), c.option, c.baseline);
        manager("Pending", c.baseline);
        freshAdapter();
        holding(2);
        clockAt(kAt - 30 * kMinute);
        std::unique_ptr<EngineService> engine(c.engineRunning ? new EngineService : nullptr);
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(requestWritten(), c.written);
        EXPECT_EQ(m_session.tovi().getScheduleState(), c.to);
        EXPECT_EQ(passes(), 0);
    }
}

TEST_F(ScheduleScenario, AlongWithDeployWaitsWithoutStaging)
{
    request("Pending", iso(kAt), "StageAlongWithDeploy");
    holding(2);
    clockAt(kAt - 30 * kMinute);
    m_sim.mark();
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(m_session.tovi().getScheduleState(), 4);
    EXPECT_EQ(requestWritten(), "Pending Success Success[before]");
    EXPECT_EQ(passes(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString(kStaging) + "/x64")) << "nothing staged";
}

// Waiting for the deploy: the time passes, or the manager's document says
// that someone else ran a stage or deploy.
TEST_F(ScheduleScenario, AWaitingDeployGivenUp)
{
    struct Case
    {
        const char* label;
        qint64 after;
        const char* managerState;
        const char* written;
        Words words;
    } cases[] = {
        {"16 min late", 16 * kMinute, "Scheduled", kMissed, {"Missed"}},
        {"20 min late, the manager still scheduled", 20 * kMinute, "Scheduled", kMissed, {"Missed"}},
        {"20 min late, no InstallState", 20 * kMinute, nullptr, "Staged Success ScheduleMissed", {"Missed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        request("Staged");
        manager(c.managerState, kBaseline);
        freshAdapter();
        stagedTree();
        holding(6);
        clockAt(kAt + c.after);
        m_sim.mark();
        EXPECT_EQ(step(), 1);
        EXPECT_EQ(requestWritten(), c.written);
        EXPECT_EQ(scheduleWords(), c.words);
        EXPECT_EQ(m_session.tovi().getScheduleState(), 3);
        EXPECT_EQ(passes(), 0);
    }
}

TEST_F(ScheduleScenario, AnUnparsableTimeEndsTheSchedule)
{
    request("Pending", "2024-13-40T10:00:00Z");
    holding(2);
    m_sim.mark();
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(scheduleWords(), (Words{"Idle", "Missed"}));
    EXPECT_EQ(requestWritten(), "ScheduleFailed InvalidScheduleTime InvalidScheduleTime[2024-13-40T10:00:00Z]");
    EXPECT_EQ(logCount("INFO", "Schedule time is not valid, can not accept the request."), 1);
}

// A deploy refused by a running engine puts the schedule back to waiting;
// the step after the engine ended deploys.
TEST_F(ScheduleScenario, ARunningEngineDelaysTheDeploy)
{
    stagedTree();
    holding(6);
    {
        EngineService engine;
        m_sim.mark();
        EXPECT_EQ(step(), 49);
        EXPECT_EQ(scheduleWords(), (Words{"In Progress", "Waiting"}));
        EXPECT_EQ(m_session.tovi().getScheduleState(), 6);
        EXPECT_EQ(passes(), 0);
    }
    clockAt(kAt + 5 * kMinute);
    m_sim.mark();
    EXPECT_EQ(step(), 33);
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
    EXPECT_EQ(m_session.tovi().getScheduleState(), 8);
}

// A deploy that hands a self-update of the program over keeps the schedule
// in progress until the self-update has completed and the bundle is staged
// again; then the step deploys.
TEST_F(ScheduleScenario, ASelfUpdateKeepsTheScheduleInProgress)
{
    stagedTree();
    writeFile(QString(kStaging) + "/kavo-2.5.0.rpm",
              readAll(kavotest::fixture("components/kavo-dev-known1.rpm")));
    toolIn("AutoDeploy", "OS Administrator",
           R"(,"IsSelfUpdate":true,"SelfUpdateStatus":"Pending","KavoCompName":"kavo-2.5.0.rpm","ServiceState":"Stopped")");
    ASSERT_EQ(CSecurityUtilityLinux().importKnownComponentKeys(), 0);
    holding(6);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(toolMember("SelfUpdateStatus"), "InProgress");
    EXPECT_EQ(m_session.tovi().getScheduleState(), 7);
    EXPECT_EQ(passes(), 0);

    m_sim.mark();
    clockAt(kAt + 30 * kMinute);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET /redfish/v1/Managers/1/DateTime/"}) << "the clock only";
    EXPECT_EQ(logCount("INFO", "Scheduled deploy in progress."), 1);
    EXPECT_EQ(m_session.tovi().getScheduleState(), 7);

    // The new program finished its own installation.
    m_session.tovi().setBool(ZORBTOOLS_NS, "IsSelfUpdate", false);
    m_session.tovi().setString(ZORBTOOLS_NS, "SelfUpdateStatus", "Completed");
    m_sim.mark();
    EXPECT_EQ(step(), 33);
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(m_session.tovi().getScheduleState(), 8);
    EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
}

// At the time of a waiting deploy: the owner of the request decides
// whether a changed baseline still counts.
TEST_F(ScheduleScenario, TheBaselineAtTheTime)
{
    struct Case
    {
        const char* label;
        const char* requestor;
        const char* managerBaseline;
        int result;
        const char* status;
        int to;
        int passes;
    } cases[] = {
        {"administrator, baseline changed", "OS Administrator", "http://depot.example/bundles/Fennic-2025.01.iso", 1,
         "ScheduleFailed", 3, 0},
        {"administrator, baseline in another case", "OS Administrator", "HTTP://DEPOT.EXAMPLE/bundles/Fennic-2024.05.iso",
         33, "InstalledPendingReboot", 8, 1},
        {"the manager's own request, baseline changed", "ZorbHalyard", "http://depot.example/bundles/Fennic-2025.01.iso",
         33, "InstalledPendingReboot", 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir("/fakehost/log/mirel").removeRecursively();
        request("Staged");
        manager("Scheduled", c.managerBaseline);
        toolIn("AutoDeploy", c.requestor);
        freshAdapter();
        stagedTree();
        holding(6);
        EXPECT_EQ(step(), c.result);
        EXPECT_EQ(settingsMember("RequestStatus"), c.status);
        if (c.to == 3) {
            EXPECT_EQ(requestWritten(), kMissed);
        }
        EXPECT_EQ(m_session.tovi().getScheduleState(), c.to);
        EXPECT_EQ(passes(), c.passes);
    }
}

TEST_F(ScheduleScenario, AModeWithoutSchedulesOnlyNotes)
{
    toolIn("OnDemand");
    stagedTree();
    holding(6);
    clockAt(kAt - 10 * kMinute);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(requestWritten(), "Staged Success UnsupportedModeForSchedule");
    EXPECT_EQ(m_session.tovi().getScheduleState(), 6);
    EXPECT_EQ(passes(), 0);
}

// Nothing new is stored: a new process derives the state from the
// manager's request as it copies it, and takes the schedule up.
TEST_F(ScheduleScenario, ANewProcessTakesTheScheduleUp)
{
    stagedTree();
    m_sim.setPage(kServer, std::string(R"({"BaselineUri":")") + kBaseline + R"(","InstallType":"FirmwareAndSoftware",
        "EnableVantorQueuedUpdates":false,
        "InstallState":{"State":"Staged","MessageID":"KAVO.2.4.0.Success","InstallOrStageOccurredViaMode":
        "KAVO.2.4.0.StagedInOnDemandMode"},
        "InstallSchedule":{"DateTime":")" + iso(kAt).toStdString() + R"(","ScheduleOptions":"StageImmediately"}})");
    freshAdapter();
    EXPECT_EQ(m_session.tovi().getScheduleState(), 1);
    ASSERT_EQ(m_session.tovi().syncFromTovi(true, true, false, false), 0);
    m_session.tovi().syncOStoZorbTools(false);
    EXPECT_EQ(m_session.tovi().getScheduleState(), 6);
    EXPECT_EQ(step(), 33);
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(m_session.tovi().getScheduleState(), 8);
}

// The factory's graph reboots after the deploy when the tool's mode is
// autodeployreboot in any case.
TEST_F(ScheduleScenario, TheRebootFollowsTheMode)
{
    struct Case
    {
        const char* mode;
        bool rebooted;
    } cases[] = {{"AutoDeploy", false}, {"AutoDeployReboot", true}, {"autodeployREBOOT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove("/fakehost/log/esxcli.log");
        QDir("/fakehost/log/mirel").removeRecursively();
        request("Staged");
        toolIn(c.mode);
        freshAdapter();
        layEngine(false);
        scriptPass(1, 1, false);
        holding(6);
        EXPECT_EQ(step(), 33);
        bool rebooted = false;
        for (const std::string& call : toolCalls("esxcli"))
            rebooted = rebooted || call.rfind("system shutdown reboot", 0) == 0;
        EXPECT_EQ(rebooted, c.rebooted);
        EXPECT_EQ(settingsMember("RequestStatus"), c.rebooted ? "Activating" : "InstalledPendingReboot");
        EXPECT_EQ(m_session.tovi().getScheduleState(), 8);
    }
}
