// Who may start an engine deployment: the operation mode against the
// environment, the request state, a running engine instance, and what a
// refusal writes and prints.
#include "DeployFixture.h"
#include "EngineService.h"

using kavotest::DeployFixture;
using kavotest::EngineService;

namespace {

// Runs deployments up to the point where they are admitted or refused, and checks the result, the
// printed reason and what was written to the controller. No engine tree is laid out, so an
// admitted run still ends early, with 78, and nothing is deployed. Each run starts from settings
// and an interface made new, because a run may change the pages and an interface keeps what it has
// read.
class Admission : public DeployFixture
{
};


struct Row
{
    const char* label;
    bool offlineEnvironment;
    // Compared with its capitals: "offline" counts as online, so it is admitted online and refused
    // in an offline environment.
    const char* operationMode;
    // Compared without regard to case: "Staged", "staged" and "SCHEDULED" are admitted alike.
    const char* requestStatus;
    bool engineRunning;
    int id;             // 4 DEPLOY, 5 DEPLOYREBOOT
    // A running engine outweighs the state: with "Idle" and an engine the state's reason is
    // printed, but the result is 49, not 14.
    int result;         // 78: admitted, then stopped by the empty engine folder
    const char* printed;
    // Becomes "noVerify" once the offline mode has matched the offline environment, even if the
    // state is refused afterwards; a mode mismatch leaves it alone.
    const char* verify; // "Verify" afterwards
};

// Refused rows print their reason; admitted ones go on to the staging
// directory's check, where the missing engine files end them with 78.
const Row kRows[] = {
    {"online, admitted", false, "Online", "Staged", false, 4, 78, "Deploying using baseline 2024.05", "autoVerify"},
    {"state in small letters", false, "Online", "staged", false, 4, 78, "Deploying using baseline", "autoVerify"},
    {"state in capitals", false, "Online", "SCHEDULED", false, 4, 78, "Deploying using baseline", "autoVerify"},
    {"\"offline\" is not the offline mode", false, "offline", "Staged", false, 4, 78, "Deploying using baseline",
     "autoVerify"},
    {"Offline mode, online environment", false, "Offline", "Staged", false, 4, 14,
     "Mode is recognised as Offline, but the Environment is Online. Command will not proceed", "autoVerify"},
    {"offline environment, \"offline\"", true, "offline", "Staged", false, 4, 14,
     "Mode is recognised as Online but Environment is Offline. Command will not proceed", "autoVerify"},
    {"offline environment admitted", true, "Offline", "Staged", false, 4, 78, "Deploying using baseline",
     "noVerify"},
    {"offline: noVerify also when refused later", true, "Offline", "Idle", false, 4, 14,
     "Current deploy status is Idle. Deployment not allowed", "noVerify"},
    {"DEPLOYREBOOT is built online in the offline environment", true, "Offline", "Staged", false, 5, 14,
     "Mode is recognised as Offline, but the Environment is Online. Command will not proceed", "autoVerify"},
    {"InstalledPendingReboot refused for DEPLOY", false, "Online", "InstalledPendingReboot", false, 4, 14,
     "Current deploy status is InstalledPendingReboot. Deployment not allowed", "autoVerify"},
    {"Installing", false, "Online", "Installing", false, 4, 14, "Current deploy status is Installing. Deployment not allowed",
     "autoVerify"},
    {"Activating", false, "Online", "Activating", false, 5, 14,
     "Current deploy status is Activating. Deployment not allowed", "autoVerify"},
    {"Idle", false, "Online", "Idle", false, 4, 14, "Current deploy status is Idle. Deployment not allowed", "autoVerify"},
    {"engine running", false, "Online", "Staged", true, 4, 49,
     "An instance of MIREL is already running. Deployment not allowed", "autoVerify"},
    {"engine running and a refused state", false, "Online", "Idle", true, 5, 49,
     "Current deploy status is Idle. Deployment not allowed", "autoVerify"},
};

} // namespace

TEST_F(Admission, ModeStateAndRunningEngineDecide)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        // The record "Earlier" is a marker: it survives a refusal that writes nothing and is gone
        // when the running engine is reported.
        setSettings(std::string(R"({"OperationMode":")") + row.operationMode + R"(","RequestStatus":")"
                    + row.requestStatus + R"(","AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.Earlier"}]})");
        // Set back for each row, because an offline row leaves "noVerify" behind.
        m_service.setTool("OnDemand", R"({"Verify":"autoVerify"})");
        m_session.freshTovi();
        // Lives until the end of the round, so the next row starts without this engine.
        std::unique_ptr<EngineService> engine(row.engineRunning ? new EngineService : nullptr);
        // The patches checked below are counted from here.
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(row.id, out, row.offlineEnvironment), row.result);
        EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        EXPECT_EQ(toolMember("Verify"), row.verify);
        if (row.result == 49) {
            EXPECT_EQ(additional(), std::vector<std::string>{"MirelRunningInstanceFound"});
            EXPECT_EQ(m_sim.settingsPatches(), std::vector<std::string>{"AdditionalMessageIDs"})
                << "RequestStatus and MessageID stay";
        } else if (row.result == 14) {
            // This concerns the settings page; "Verify" belongs to the tool's page and may have
            // changed all the same.
            EXPECT_TRUE(m_sim.settingsPatches().empty()) << "a refusal without a running engine writes nothing";
            EXPECT_EQ(additional(), std::vector<std::string>{"Earlier"});
        }
    }
}

TEST_F(Admission, AutoAndQuietRunsKeepRefusalsOffTheConsole)
{
    for (bool autoMode : {true, false}) {
        SCOPED_TRACE(autoMode ? "auto mode" : "quiet");
        setSettings(R"({"RequestStatus":"Idle"})");
        m_session.freshTovi();
        // The second round finds the first round's line in the log, so the check below uses the
        // difference.
        const int logged = kavotest::logCount("INFO", "Current deploy status is Idle. Deployment not allowed");
        // Built here because run() passes false for both flags; one round sets the auto mode, the
        // other quiet.
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), autoMode, false, !autoMode, false);
        QSharedPointer<CCommandExecutor> executor;
        // Must stop the test on failure, as the executor is dereferenced below.
        ASSERT_TRUE(factory.create(4, {}, executor));
        testing::internal::CaptureStdout();
        EXPECT_EQ(executor->execute(), 14);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The reason is kept off the console but still reaches the log, once per run.
        EXPECT_EQ(kavotest::logCount("INFO", "Current deploy status is Idle. Deployment not allowed") - logged, 1);
    }
}

TEST_F(Admission, NoAutoVerifyIsStoredBeforeTheGraph)
{
    // "Idle" makes sure of a refusal, so the value found afterwards cannot come from a later step
    // of the deployment.
    setSettings(R"({"RequestStatus":"Idle"})");
    std::string out;
    EXPECT_EQ(run(4, out, false, option("noautoverify")), 14);
    EXPECT_EQ(toolMember("Verify"), "noAutoVerify") << "written before a refused admission";
}
