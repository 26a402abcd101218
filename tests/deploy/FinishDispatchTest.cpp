// What DEPLOYFINISH does after its initialisation, by the update mode and the
// request members the package installation left: the queued road's finish,
// the wait for a detached engine, the self-update's finalisation followed by
// the deployment of the other components, or nothing.
#include "FinishFixture.h"

#include <QFile>

using kavotest::FinishFixture;
using kavotest::json;
using kavotest::kSettings;
using kavotest::logCount;
using kavotest::toolCalls;
using kavotest::writeFile;


namespace {

const char* const kQueueItem = "/redfish/v1/UpdateService/UpdateTaskQueue/1";

class Dispatch : public FinishFixture
{
protected:
    int settingsReads()
    {
        int n = 0;
        for (const std::string& c : m_sim.calls()) {
            if (c == "GET " + std::string(kQueueItem))
                break;
            n += c == "GET " + std::string(kSettings) ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> reboots()
    {
        std::vector<std::string> out;
        for (const std::string& call : toolCalls("esxcli"))
            if (call.rfind("system shutdown reboot", 0) == 0)
                out.push_back(call);
        return out;
    }
};

struct Row
{
    const char* label;
    const char* tool;          // members the installation left in the tool's page
    const char* settings;      // and in the settings
    bool queued;               // the task queue holds the self-update in progress
    int result;
    const char* requestStatus; // afterwards
    int enginePasses;          // deploy passes of the fake engine
    const char* logged;        // an INFO line of the road ("" none)
    bool onlyRegistrationWritten;
    bool reloaded;             // the four namespaces read again
};

const Row kRows[] = {
    {"update mode 85: the queued road's finish, no request-state test", R"({"IsSelfUpdate":true})",
     R"({"EnableVantorQueuedUpdates":true,"RequestStatus":"Installing"})", true, 0, "Installing", 0,
     "vantorqueuedupdate object creation successful", false, false},
    {"Installing: the wait (no engine pid)", R"({"ZORBMIRELPID":0})", R"({"RequestStatus":"Installing"})", false, 1,
     "Installing", 0, "", false, true},
    {"STAGED, self-update in progress, on demand: finalised, the deployment continued",
     R"({"IsSelfUpdate":true,"SelfUpdateStatus":"InProgress","KavoCompName":"kavo.zip","Mode":"OnDemand"})",
     R"({"RequestStatus":"STAGED"})", false, 1, "Activating", 1, "", false, true},
    {"Scheduled, self-update in progress, automatic: finalised only",
     R"({"IsSelfUpdate":true,"SelfUpdateStatus":"InProgress","KavoCompName":"kavo.zip","Mode":"AutoDeploy"})",
     R"({"RequestStatus":"Scheduled"})", false, 1, "Scheduled", 0, "Mode is not ondemand; so exiting", false, true},
    {"Staged, self-update not in progress: nothing", R"({"SelfUpdateStatus":"Completed","KavoCompName":"kavo.zip"})",
     R"({"RequestStatus":"Staged"})", false, 1, "Staged", 0, "", true, false},
    {"Activated: nothing", "{}", R"({"RequestStatus":"Activated"})", false, 0, "Activated", 0, "", true, false},
};

} // namespace

TEST_F(Dispatch, ByUpdateModeAndRequestState)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        layRecovery();
        // The queued road clears the staging directory.
        layEngine(false);
        writeFile(QString(kStaging) + "/a.zip", "component");
        writeFile(QString(kStaging) + "/kavo.zip", "own package");
        scriptPass(1, 1, false, component("a.zip", true));
        leaveMembers(row.tool, row.settings);
        leaveInventory(R"({"HasFailedDependencies":false,"ComponentInventory":[
            {"ComponentFileName":"a.zip","InstalledVersion":"1.0","VersionInBaseline":"2.0",
             "PreviousInstalledVersion":"","DeploymentResult":""},
            {"ComponentFileName":"kavo.zip","InstalledVersion":"2.4","VersionInBaseline":"2.5",
             "PreviousInstalledVersion":"","DeploymentResult":""}]})");
        m_sim.redfish().setTaskQueue(json(row.queued ? R"([{"@odata.id":"/redfish/v1/UpdateService/UpdateTaskQueue/1",
            "Id":"1","Command":"ApplyUpdate","State":"InProgress","UpdatableBy":["RuntimeAgent"],
            "Filename":"kavo.zip","Component":"/redfish/v1/UpdateService/ComponentRepository/1",
            "ResultLog":"!KAVO!"}])"
                                               : "[]"),
                               row.queued ? 1 : 0);
        const int passesBefore = passes();
        const size_t rebootsBefore = reboots().size();
        const int logs = *row.logged ? logCount("INFO", row.logged) : 0;
        m_sim.mark();
        std::string out;
        EXPECT_EQ(finish(out, row.queued ? " 93 " : nullptr), row.result) << out;
        EXPECT_EQ(settingsMember("RequestStatus"), row.requestStatus) << messageId() << testing::PrintToString(additional()) << out;
        EXPECT_EQ(passes() - passesBefore, row.enginePasses);
        if (*row.logged) {
            EXPECT_EQ(logCount("INFO", row.logged) - logs, 1);
        }
        if (row.onlyRegistrationWritten) {
            EXPECT_EQ(int(m_sim.writes().size()), kRegistrationRequests) << testing::PrintToString(m_sim.calls());
        }
        // The reload reads the settings a second time (on the queued road,
        // before that road reads its item).
        EXPECT_EQ(settingsReads() > 1, row.reloaded) << testing::PrintToString(m_sim.calls());
        if (row.queued) {
            const Json::Value item = m_sim.lastBody("PATCH " + std::string(kQueueItem));
            EXPECT_EQ(item["State"].asString(), "Exception") << "the trimmed return code 93";
            EXPECT_EQ(logCount("INFO", "Check for MIREL PID 0"), 0);
        }
        if (row.enginePasses) {
            EXPECT_EQ(reboots().size() - rebootsBefore, 1u) << "the deployment reboots";
            EXPECT_FALSE(QFile::exists(QString(kStaging) + "/kavo.zip")) << "the own package removed";
        }
        m_sim.redfish().edits().clear();
        endEngine();
    }
}
