// The executor base's status writers against the controller simulator: what
// reaches the settings page (and the manager's page when the manager owns
// the request), in which requests, and what the writers return.
#include "Console.h"
#include "ControllerTest.h"
#include "ProbeExecutor.h"

#include "CCommandExecutor.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"

#include <gtest/gtest.h>

using namespace kavotest;

namespace {

// The "MessageID" of each record, and the arguments of those that have any.
struct Records
{
    std::vector<std::string> ids;
    std::map<int, Json::Value> args;
};

Records recordsOf(const Json::Value& list)
{
    Records r;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        r.ids.push_back(list[i]["MessageID"].asString());
        if (list[i].isMember("MessageArgs"))
            r.args[int(i)] = list[i]["MessageArgs"];
    }
    return r;
}

std::vector<std::string> withFillers(std::vector<std::string> ids)
{
    ids.resize(10);
    return ids;
}

class StatusWriters : public ControllerTest
{
protected:
    StatusWriters() : ControllerTest(Layout::Pages) {}

    void SetUp() override
    {
        ControllerTest::SetUp();
        CToviAdapter::vantormsgid.clear();
        m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Idle",
            "AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.Old"}]})"));
        m_sim.setPage(kInventory, R"({"HasFailedDependencies":false})");
    }

    // The interface with tool, settings and inventory loaded, the mark set.
    CToviInterface& loaded()
    {
        CToviInterface& i = m_session.freshTovi();
        i.syncFromTovi(true, true, false, false);
        i.getBool(ZORBTOOLS_SYSTEM_INVENTORY_NS, "HasFailedDependencies");
        m_sim.mark();
        return i;
    }

    Records storedRecords() { return recordsOf(m_sim.page(kSettings)["AdditionalMessageIDs"]); }
};

} // namespace

// A code without a message ID clears the additional message IDs and writes
// nothing else.
TEST_F(StatusWriters, ACodeWithoutMessageIdOnlyClears)
{
    Probe probe(false, false, loaded());
    EXPECT_EQ(probe.setStatusAndMessageID("Staged", RC_NO_ADDITIONAL_CODE, {RC_COPYING_REQUIRED_FILES}, false, {}, {},
                                          "MIREL.1.X"),
              RC_NO_ADDITIONAL_CODE);
    EXPECT_EQ(m_sim.calls(),
              (std::vector<std::string>{"GET " + std::string(kSettings), "PUT " + std::string(kSettings)}));
    EXPECT_FALSE(m_sim.page(kSettings).isMember("AdditionalMessageIDs"));
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Idle");
}

// State, message ID, failed dependencies and the mode record, by state: the
// dependency states match in any letter case, the mode states exactly.
TEST_F(StatusWriters, StatesDecideDependenciesAndTheModeRecord)
{
    struct Case
    {
        const char* status;
        bool autoMode;
        bool activatedWithoutDependencies;
        bool reportsDependencies;
        const char* via;   // "" for none written
    } cases[] = {
        {"Activated", false, false, true, "DeployedInOnDemandMode"},
        {"Activated", true, true, false, "DeployedInAutoMode"},
        {"InstallFailed", false, true, true, ""},
        {"installfailed", false, false, true, ""},
        {"INSTALLEDPENDINGREBOOT", false, false, true, ""},
        {"ActivateFailed", false, false, true, ""},
        {"Staging", false, false, false, "StagedInOnDemandMode"},
        {"Staging", true, false, false, "StagedInAutoMode"},
        {"staging", true, false, false, ""},
        {"Installing", false, false, false, "DeployedInOnDemandMode"},
        {"Installing", true, false, false, "DeployedInAutoMode"},
        {"activated", false, false, true, ""},
    };
    m_sim.setPage(kInventory, R"({"HasFailedDependencies":true,"FailedDependencyComponents":[
        {"ComponentFileName":"a.zip"},{"Other":"x"},{"ComponentFileName":"b.zip"}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + std::string(c.autoMode ? " auto" : " on demand"));
        m_sim.setPage(kSettings, kValidSettings);
        Probe probe(c.autoMode, true, loaded());
        EXPECT_EQ(probe.setStatusAndMessageID(c.status, RC_SUCCESS, {RC_COPYING_REQUIRED_FILES},
                                              c.activatedWithoutDependencies, {}, {{"one"}}, ""),
                  RC_OK);
        EXPECT_EQ(m_sim.page(kSettings)["MessageID"].asString(), "Success");
        EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), c.status);
        const Records r = storedRecords();
        std::vector<std::string> ids{"KAVO.2.4.0.CopyingRequiredFiles"};
        std::map<int, Json::Value> args{{0, json(R"(["one"])")}};
        if (c.reportsDependencies) {
            ids.push_back("KAVO.2.4.0.FailedDependencyComponent");
            args[1] = json(R"(["a.zip,b.zip"])");
        }
        EXPECT_EQ(r.ids, withFillers(ids));
        EXPECT_EQ(r.args, args);
        EXPECT_EQ(m_sim.page(kSettings)["InstallOrStageOccurredViaMode"].asString(), c.via);
        const std::vector<std::string> patches = m_sim.settingsPatches();
        const std::vector<std::string> expected = *c.via
            ? std::vector<std::string>{"MessageID", "RequestStatus", "AdditionalMessageIDs",
                                       "InstallOrStageOccurredViaMode"}
            : std::vector<std::string>{"MessageID", "RequestStatus", "AdditionalMessageIDs"};
        EXPECT_EQ(patches, expected);
    }
    // Dependency records without a name give the 108 record no arguments.
    m_sim.setPage(kInventory, R"({"HasFailedDependencies":true,"FailedDependencyComponents":[{"Other":"x"}]})");
    m_sim.setPage(kSettings, kValidSettings);
    Probe probe(false, true, loaded());
    probe.setStatusAndMessageID("InstallFailed", RC_SUCCESS, {}, false, {}, {}, "");
    EXPECT_EQ(storedRecords().ids, withFillers({"KAVO.2.4.0.FailedDependencyComponent"}));
    EXPECT_TRUE(storedRecords().args.empty());
}

// Ten places, always: the controller's and the engine's message IDs first,
// then the codes that still fit; fillers after fewer.
TEST_F(StatusWriters, TenRecordsWithTheControllerAndEngineMessagesFirst)
{
    const QList<RetCode> twelve{RC_CLEAR_STAGING_FAILED, RC_INVALID_BASELINE_URI, RC_INSUFFICIENT_DISK_SPACE,
                                RC_VIRTUAL_MEDIA_MOUNTING_FAILED, RC_VIRTUAL_MEDIA_BUSY, RC_FILE_COPY_ERROR,
                                RC_REBOOT_ERROR, RC_SCHEDULE_MISSED, RC_RECOVERY_STAGE_FAILED,
                                RC_RECOVERY_DEPLOY_FAILED, RC_ACTIVATION_FAILED, RC_COPYING_REQUIRED_FILES};
    CToviAdapter::vantormsgid = "Vantor.2.14.ControllerSaid";
    Probe probe(false, true, loaded());
    ASSERT_EQ(probe.setStatusAndMessageID("Staged", RC_SUCCESS, twelve, false, {}, {}, "MIREL.1.0.EngineSaid"),
              RC_OK);
    EXPECT_EQ(storedRecords().ids,
              (std::vector<std::string>{"Vantor.2.14.ControllerSaid", "MIREL.1.0.EngineSaid",
                                        "KAVO.2.4.0.ClearStagingFailed", "KAVO.2.4.0.InvalidBaselineUri",
                                        "KAVO.2.4.0.InsufficientDiskSpace", "KAVO.2.4.0.VirtualMediaMountingFailed",
                                        "KAVO.2.4.0.VirtualMediaBusy", "KAVO.2.4.0.FileCopyError",
                                        "KAVO.2.4.0.RebootError", "KAVO.2.4.0.ScheduleMissed"}));
    CToviAdapter::vantormsgid.clear();

    // Neither a code nor an engine message: the list stays cleared.
    Probe again(false, true, loaded());
    ASSERT_EQ(again.setStatusAndMessageID("Verified", RC_SUCCESS, {}, false, {}, {}, ""), RC_OK);
    EXPECT_FALSE(m_sim.page(kSettings).isMember("AdditionalMessageIDs"));
    EXPECT_EQ(m_sim.settingsPatches(), (std::vector<std::string>{"RequestStatus"})) << "the message ID stood already";
}

// A state the controller did not take is not reported as written: the
// failed write's code comes back, and nothing further is written.
TEST_F(StatusWriters, AFailedStateWriteReturnsItsCode)
{
    const std::string settingsUri = kSettings;
    struct Case
    {
        const char* name;
        int through;                 // PATCHes of the settings answered before the failure
        const char* messageIdAfter;  // the page's MessageID afterwards
    } cases[] = {{"MessageID refused", 0, "Old"}, {"RequestStatus refused", 1, "Success"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.setPage(kSettings, settings(R"({"MessageID":"Old","RequestStatus":"Idle"})"));
        Probe probe(false, true, loaded());
        m_sim.scriptAfter("PATCH", kSettings, c.through, 500);
        EXPECT_EQ(probe.setStatusAndMessageID("Staging", RC_SUCCESS, {RC_COPYING_REQUIRED_FILES}, false, {}, {}, ""),
                  RC_HTTP_500);
        EXPECT_EQ(m_sim.page(kSettings)["MessageID"].asString(), c.messageIdAfter);
        EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Idle");
        EXPECT_FALSE(m_sim.page(kSettings).isMember("AdditionalMessageIDs"));
        EXPECT_FALSE(m_sim.page(kSettings).isMember("InstallOrStageOccurredViaMode"));
        m_sim.redfish().clearScripts();
    }
    EXPECT_EQ(logCount("INFO", "Failed to set state & message"), 2);
}

// The manager changed its request between the program's refresh and the
// mirror: 16, and the user is told unless the executor is automatic or quiet.
TEST_F(StatusWriters, AChangedManagerRequestIsToldAndReturned)
{
    const char* const message = "Operation request was changed unexpectedly while processing previous request\n";
    const struct {
        bool autoMode, quiet;
        bool told;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    m_sim.setPage(kTool, tool("ZorbHalyard"));
    for (const auto& c : cases) {
        m_sim.setManager(R"({"InstallType":"FirmwareOnly","InstallState":{"State":"Staged","MessageID":"m0"}})");
        m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Staged"})"));
        m_sim.managerEditsAfter("GET", kServer, 1, R"({"InstallState":{"State":"Pending"}})");
        CToviInterface& i = m_session.freshTovi();
        i.syncFromTovi(true, true, false, false);
        Probe probe(c.autoMode, c.quiet, i);
        int result = -1;
        EXPECT_EQ(printed([&] {
                      result = probe.setStatusAndMessageID("Installing", RC_SUCCESS, {}, false, {}, {}, "");
                  }),
                  c.told ? message : "");
        EXPECT_EQ(result, RC_STATE_CHANGED_IN_SERVER_SETTINGS);
    }
    EXPECT_EQ(logCount("ERROR", "Operation request was changed unexpectedly while processing previous request"), 3);
}

TEST_F(StatusWriters, AdditionalMessageIdsAlone)
{
    Probe probe(false, true, loaded());
    EXPECT_EQ(probe.setAdditionalMessageID({}), 1);
    EXPECT_TRUE(m_sim.sent().empty());
    EXPECT_EQ(probe.setAdditionalMessageID({RC_STAGE_COMPONENT, RC_VERIFY_STAGED_FILES}), RC_OK);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"PATCH " + std::string(kSettings)}));
    EXPECT_EQ(storedRecords().ids, withFillers({"KAVO.2.4.0.StageComponent", "KAVO.2.4.0.VerifyStagedFiles"}));
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"].asString(), "Idle");

    m_sim.mark();
    m_sim.scriptAfter("PATCH", kSettings, 0, 500);
    EXPECT_EQ(probe.setAdditionalMessageID({RC_STAGE_COMPONENT}), 1);
    EXPECT_EQ(logCount("INFO", "Failed to set additional message"), 1);
}

// A progress message replaces the additional message IDs of the tool's own
// settings; the manager's copy is not cleared for it.
TEST_F(StatusWriters, GranularMessageReplacesTheList)
{
    Probe probe(false, true, loaded());
    probe.setGranularMessage(RC_LAUNCH_MIREL_STAGING, "bundle.iso", false);
    EXPECT_EQ(storedRecords().ids, withFillers({"KAVO.2.4.0.LaunchMirelStaging"}));
    EXPECT_EQ(storedRecords().args, (std::map<int, Json::Value>{{0, json(R"(["bundle.iso"])")}}));
    EXPECT_EQ(logCount("INFO", "Granular status update  is : KAVO.2.4.0.LaunchMirelStaging"), 1);
    EXPECT_EQ(logCount("INFO", "Granular status Args are : bundle.iso"), 1);
    for (const Sent& s : m_sim.sent())
        EXPECT_EQ(s.call.find(kServer), std::string::npos) << s.call;
    EXPECT_EQ(logCount("INFO", "Unable to set granular message"), 0);
}
