// The recover command (no keyword reaches it; the test program builds its
// graph through the factory, in auto mode as its only would-be caller would):
// a request an earlier run left in "Staging" or "Installing" repaired, what
// reaches the controller for each road, and the schedule left as it was.
#include "FinishFixture.h"

#include <QFile>

using kavotest::FinishFixture;
using kavotest::Sent;
using kavotest::json;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::logCount;
using kavotest::text;

namespace {

const char* const kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
const char* const kBundle = "http://depot.example/bundles/B.iso";

class Recover : public FinishFixture
{
protected:
    // The recover graph as the factory builds it, run once on the namespace
    // interface as it stands.
    int recover(bool autoMode, bool offline = false)
    {
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), autoMode, offline, false, false);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(18, {}, executor));
        std::string raised;
        int result = -1;
        try {
            result = executor ? executor->execute() : -1;
        } catch (const std::exception& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, "");
        return result;
    }

    // The DVD drive holds `image` as an earlier run, or someone else, left it.
    void driveHolds(const char* image)
    {
        Json::Value dvd = m_sim.redfish().tree().document(kDvd);
        dvd["Inserted"] = true;
        dvd["Image"] = image;
        m_sim.redfish().tree().set(kDvd, dvd);
    }

    // PATCHes that eject a virtual medium.
    int ejects()
    {
        int n = 0;
        for (const Sent& s : m_sim.sent())
            n += s.call.rfind("PATCH ", 0) == 0 && s.body.isMember("Image") && s.body["Image"].isNull() ? 1 : 0;
        return n;
    }
};

enum Report { NoReport, ReportPresent };
enum EngineRuns { EngineGone, EngineRunning, NoPid };

struct Row
{
    const char* label;
    const char* requestStatus;
    int scheduleState;          // set in the interface (1: none pending)
    const char* option;         // Schedule/ScheduleOptions (nullptr: absent)
    bool selfUpdate;
    Report report;
    EngineRuns engine;
    bool offline;
    int result;
    const char* statusAfter;
    const char* messageAfter;   // "" unchanged
    std::vector<std::string> additionalAfter;
    int ejects;
    bool selfUpdateAfter;
};

const std::vector<std::string> kNone;
const std::vector<std::string> kRetry{"RetryStageAtScheduleTime"};
const std::vector<std::string> kMissed{"ScheduleMissed"};

const Row kRows[] = {
    {"staging, no schedule", "Staging", 1, "StageImmediately", false, NoReport, EngineGone, false, 56, "StageFailed",
     "RecoveryStageFailed", kNone, 0, false},
    {"\"staging\" in any case", "sTAGING", 1, "StageImmediately", false, NoReport, EngineGone, false, 56,
     "StageFailed", "RecoveryStageFailed", kNone, 0, false},
    {"staging, schedule in progress (7)", "Staging", 7, "StageImmediatelyAndRetryAtDeployTime", false, NoReport,
     EngineGone, false, 56, "StageFailed", "RecoveryStageFailed", kNone, 0, false},
    {"staging, schedule waiting (2), retry at deploy time: Scheduled, one eject", "Staging", 2,
     "StageImmediatelyAndRetryAtDeployTime", false, NoReport, EngineGone, false, 56, "Scheduled",
     "RecoveryStageFailed", kRetry, 1, false},
    {"waiting (4), the option absent: Scheduled", "Staging", 4, nullptr, false, NoReport, EngineGone, false, 56,
     "Scheduled", "RecoveryStageFailed", kRetry, 1, false},
    {"waiting (5), the option empty: Scheduled", "Staging", 5, "", false, NoReport, EngineGone, false, 56,
     "Scheduled", "RecoveryStageFailed", kRetry, 1, false},
    {"waiting (6), offline: Scheduled, no eject", "Staging", 6, "StageImmediatelyAndRetryAtDeployTime", false,
     NoReport, EngineGone, true, 56, "Scheduled", "RecoveryStageFailed", kRetry, 0, false},
    {"waiting, StageImmediately: ScheduleFailed, no eject", "Staging", 2, "StageImmediately", false, NoReport,
     EngineGone, false, 56, "ScheduleFailed", "RecoveryStageFailed", kMissed, 0, false},
    {"installing, self-update, report present: the deploy-finish's outcome", "Installing", 1, "StageImmediately",
     true, ReportPresent, EngineGone, false, 27, "InstalledPendingReboot", "Success", kNone, 0, false},
    {"installing, self-update, report present, the deploy-finish failing: still 27", "Installing", 1,
     "StageImmediately", true, ReportPresent, NoPid, false, 27, "Installing", "", kNone, 0, false},
    {"installing, self-update, engine running: nothing", "Installing", 1, "StageImmediately", true, NoReport,
     EngineRunning, false, 27, "Installing", "", kNone, 0, true},
    {"installing, self-update, otherwise: InstallFailed", "Installing", 1, "StageImmediately", true, NoReport,
     EngineGone, false, 57, "InstallFailed", "RecoveryDeployFailed", kNone, 0, false},
    {"installing, no self-update: InstallFailed", "Installing", 1, "StageImmediately", false, ReportPresent,
     EngineGone, false, 57, "InstallFailed", "RecoveryDeployFailed", kNone, 0, false},
    {"installing, no self-update, engine running: nothing", "Installing", 1, "StageImmediately", false, NoReport,
     EngineRunning, false, 27, "Installing", "", kNone, 0, false},
    {"Staged: nothing", "Staged", 2, "StageImmediately", false, NoReport, EngineGone, false, 27, "Staged", "", kNone,
     0, false},
    {"Pending: nothing", "Pending", 1, "StageImmediately", false, NoReport, EngineGone, false, 27, "Pending", "",
     kNone, 0, false},
};

} // namespace

TEST_F(Recover, WhatReachesTheController)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        layEngine(false);
        QFile::remove(CZorbMirelAdapter::getPathToInstallDetailsXML(false));
        if (row.report == ReportPresent)
            layReport(false, 1, component("a.zip", true));
        // A self-update's detached engine that left its report has ended.
        qint64 pid = 0;
        if (row.engine == EngineRunning) {
            pid = startEngine();
        } else if (row.report == ReportPresent && row.engine != NoPid) {
            pid = startEngine();
            endEngine();
        }
        m_service.setTool("AutoDeploy", std::string(R"({"IsSelfUpdate":)") + (row.selfUpdate ? "true" : "false")
                                  + R"(,"ZORBMIRELPID":)" + std::to_string(pid) + "}");
        Json::Value schedule = json(R"({"DateTime":"2030-01-01T00:00:00Z","ScheduleStatus":"Waiting"})");
        if (row.option)
            schedule["ScheduleOptions"] = row.option;
        Json::Value changes;
        changes["RequestStatus"] = row.requestStatus;
        changes["MessageID"] = "Earlier";
        changes["Schedule"] = schedule;
        // The interrupted stage left its bundle in the drive.
        changes["UriBaseline"] = kBundle;
        driveHolds(kBundle);
        setSettings(text(changes));
        m_session.freshTovi();
        m_session.tovi().setScheduleState(row.scheduleState);
        const Json::Value scheduleBefore = m_sim.page(kSettings)["Schedule"];
        m_sim.mark();
        EXPECT_EQ(recover(true, row.offline), row.result);
        EXPECT_EQ(settingsMember("RequestStatus"), row.statusAfter);
        EXPECT_EQ(messageId(), *row.messageAfter ? row.messageAfter : "Earlier");
        EXPECT_EQ(additional(), row.additionalAfter);
        EXPECT_EQ(ejects(), row.ejects);
        EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"].asBool(), row.selfUpdateAfter);
        EXPECT_EQ(m_session.tovi().getScheduleState(), row.scheduleState);
        EXPECT_EQ(m_sim.page(kSettings)["Schedule"], scheduleBefore);
        if (row.result == 27 && row.report == NoReport) {
            EXPECT_EQ(m_sim.writes(), std::vector<std::string>{}) << "nothing written";
        }
        // The request is final (or Scheduled) now: a second call finds
        // nothing to repair and asks the controller nothing.
        m_sim.mark();
        if (row.result != 27) {
            EXPECT_EQ(recover(true, row.offline), 27);
            EXPECT_EQ(m_sim.calls(), std::vector<std::string>{});
        }
        endEngine();
    }
}

// A stage retried at the schedule's time ejects its own bundle only: an
// image someone else put into the drive since stays, and the request is
// "Scheduled" all the same.
TEST_F(Recover, AnotherImageInTheDriveStays)
{
    m_service.setTool("AutoDeploy", R"({"IsSelfUpdate":false,"ZORBMIRELPID":0})");
    setSettings(std::string(R"({"RequestStatus":"Staging","UriBaseline":")") + kBundle
                + R"(","Schedule":{"DateTime":"2030-01-01T00:00:00Z","ScheduleStatus":"Waiting",
                "ScheduleOptions":"StageImmediatelyAndRetryAtDeployTime"}})");
    driveHolds("operator-disk.iso");
    const Json::Value before = m_sim.redfish().tree().document(kDvd);
    m_session.freshTovi();
    m_session.tovi().setScheduleState(2);
    m_sim.mark();
    EXPECT_EQ(recover(true), 56);
    EXPECT_EQ(settingsMember("RequestStatus"), "Scheduled");
    EXPECT_EQ(ejects(), 0);
    EXPECT_EQ(m_sim.redfish().tree().document(kDvd), before);
    EXPECT_EQ(logCount("ERROR", "Dismounting ISO failed\n"), 1);
}

// The holder test of the on-demand mode finds the service always running:
// every road gives 27 and writes nothing.
TEST_F(Recover, OnDemandNeverActs)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        m_service.setTool("OnDemand", std::string(R"({"IsSelfUpdate":)") + (row.selfUpdate ? "true" : "false") + "}");
        Json::Value changes;
        changes["RequestStatus"] = row.requestStatus;
        setSettings(text(changes));
        m_session.freshTovi();
        m_session.tovi().setScheduleState(row.scheduleState);
        m_sim.mark();
        EXPECT_EQ(recover(false, row.offline), 27);
        EXPECT_EQ(m_sim.writes(), std::vector<std::string>{});
    }
}
