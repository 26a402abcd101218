// The deploy's road to the engine's deploy pass: the self-update hand-over,
// the staging directory, engine files and components, the engine version,
// the old reports and caches, the settings backup and the closing log
// gathering. Every row starts from a request "Staged" with a complete branded
// engine whose pass needs a reboot.
#include "DeployFixture.h"

#include "CSecurityUtilityLinux.h"

#include <functional>

using kavotest::DeployFixture;
using kavotest::json;

namespace {

class MainFlow : public DeployFixture
{
protected:
    void SetUp() override
    {
        DeployFixture::SetUp();
        if (HasFatalFailure())
            return;
        setBoot(QDateTime::currentSecsSinceEpoch() - 3600);
    }

    static std::string idOf(int code) { return convertRetCodeToMessageID(RetCode(code)).toStdString(); }
};

// Lets the rows reach the fixture's helpers.
class MainFlowRows : public MainFlow
{
public:
    using MainFlow::setSettings;
    using MainFlow::setTool;
};

struct Row
{
    const char* label;
    std::function<void(MainFlowRows&)> prepare;
    int result;
    const char* status;            // RequestStatus afterwards
    std::vector<std::string> additional;
    bool engineRan;                // the fake engine's deploy pass
    const char* printed;
};

const QString kOwnPackage = QStringLiteral(KAVO_SOURCE_DIR "/tests/fixtures/components/");

void selfUpdate(MainFlowRows& f, const char* status, const char* name, const char* fixture)
{
    if (fixture)
        MainFlow::write(QString(MainFlow::kStaging) + "/kavo-2.5.0.rpm", MainFlow::readAll(kOwnPackage + fixture));
    f.setTool("OnDemand", std::string(R"({"IsSelfUpdate":true,"SelfUpdateStatus":")") + status
                              + R"(","KavoCompName":")" + name + R"(","ServiceState":"Stopped"})");
}

} // namespace

TEST_F(MainFlowRows, RoadsToTheEngine)
{
    // The development package-signing keys, as the installation imports them.
    ASSERT_EQ(CSecurityUtilityLinux().importKnownComponentKeys(), 0);
    const Row rows[] = {
        {"self-update, signed package", [](MainFlowRows& f) { selfUpdate(f, "Pending", "kavo-2.5.0.rpm", "kavo-dev-known1.rpm"); },
         0, "Staged", {}, false, "Another version of KAVO is about to get deployed"},
        {"self-update, unsigned package",
         [](MainFlowRows& f) { selfUpdate(f, "Pending", "kavo-2.5.0.rpm", "kavo-dev-unsigned.rpm"); }, 79, "InstallFailed",
         {}, false, "Signature verification of components failed; Staging Failed"},
        {"self-update, a name leading out of the staging directory",
         [](MainFlowRows& f) { selfUpdate(f, "Pending", "../kavo-2.5.0.rpm", "kavo-dev-known1.rpm"); }, 79,
         "InstallFailed", {}, false, "Signature verification of components failed"},
        {"self-update, no name", [](MainFlowRows& f) { selfUpdate(f, "Pending", "", nullptr); }, 79, "InstallFailed", {},
         false, "Signature verification of components failed"},
        {"self-update, the package is a link",
         [](MainFlowRows& f) {
             selfUpdate(f, "Pending", "own.rpm", "kavo-dev-known1.rpm");
             QFile::link(QString(MainFlow::kStaging) + "/kavo-2.5.0.rpm", QString(MainFlow::kStaging) + "/own.rpm");
         },
         79, "InstallFailed", {}, false, "Signature verification of components failed"},
        {"self-update already under way", [](MainFlowRows& f) { selfUpdate(f, "InProgress", "kavo-2.5.0.rpm", nullptr); },
         0, "Staged", {}, false, ""},
        {"staging directory missing",
         [](MainFlowRows& f) { f.setTool("OnDemand", R"({"StagingDirectory":"/var/tmp/kavo/elsewhere"})"); }, 50,
         "InstallFailed", {"StagingDirectoryValidationFailedDetail[/var/tmp/kavo/elsewhere]"}, false,
         "Staging directory does not exists; deploy failed"},
        {"staging directory writable by others",
         [](MainFlowRows&) { QFile::setPermissions(MainFlow::kStaging, QFileDevice::Permissions(0x7777)); }, 50,
         "InstallFailed", {"StagingDirectoryValidationFailedDetail[/var/tmp/kavo/stagingdirectory]"}, false,
         "Staging directory does not exists; deploy failed"},
        {"staging directory is a link",
         [](MainFlowRows& f) {
             QFile::link(MainFlow::kStaging, "/var/tmp/kavo/linked");
             f.setTool("OnDemand", R"({"StagingDirectory":"/var/tmp/kavo/linked"})");
         },
         50, "InstallFailed", {"StagingDirectoryValidationFailedDetail[/var/tmp/kavo/linked]"}, false,
         "Staging directory does not exists; deploy failed"},
        {"an engine file missing", [](MainFlowRows&) { QFile::remove(QString(MainFlow::kStaging) + "/x64/brisel"); }, 78,
         "InstallFailed", {}, false, "Deployment failed due to missing MIREL files/components in the staging directory"},
        {"a component missing", [](MainFlowRows&) { QFile::remove(QString(MainFlow::kStaging) + "/a.zip"); }, 78,
         "InstallFailed", {}, false, "Deployment failed due to missing MIREL files/components"},
        {"a component missing on a direct deploy",
         [](MainFlowRows& f) {
             QFile::remove(QString(MainFlow::kStaging) + "/a.zip");
             f.setSettings(R"({"DirectDeploy":true})");
         },
         33, "InstalledPendingReboot", {}, true, "Reboot required"},
        {"the own package left out after a self-update",
         [](MainFlowRows& f) {
             f.setTool("OnDemand", R"({"SelfUpdateStatus":"Completed","KavoCompName":"a.zip","ServiceState":"Stopped"})");
             QFile::remove(QString(MainFlow::kStaging) + "/a.zip");
         },
         33, "InstalledPendingReboot", {}, true, "Reboot required"},
        {"engine older than 7.4", [](MainFlowRows&) { MainFlow::write(QString(MainFlow::kAnswers) + "/version", "Mirel Manager 7.3.0\n"); },
         48, "InstallFailed", {}, false, "Version of MIREL in the baseline ISO is lower than 7.4; Deploy Failed"},
        {"unbranded 8.0 on a controller in High Security",
         [](MainFlowRows& f) {
             MainFlow::layEngine(true);
             MainFlow::write(QString(MainFlow::kAnswers) + "/version", "Mirel Manager 8.0.2\n");
             f.simulator().setSecurityState(4);
         },
         105, "InstallFailed", {}, false, "in higher security modes, the minimum required version of MIREL is 8.1.0"},
        {"branded engine that does not run",
         [](MainFlowRows&) {
             QFile::setPermissions(QString(MainFlow::kStaging) + "/x64/zorbmirel_bin_x64", QFile::ReadOwner);
         },
         45, "InstallFailed", {}, false, "Unable to execute MIREL to verify MIREL version; Deploy Failed"},
        {"unbranded engine that does not run",
         [](MainFlowRows&) {
             MainFlow::layEngine(true);
             QFile::setPermissions(QString(MainFlow::kStaging) + "/x64/mirel_bin_x64", QFile::ReadOwner);
         },
         98, "InstallFailed", {}, false, "Unable to execute MIREL to verify MIREL version; Deploy Failed"},
        {"old install details that cannot be deleted",
         [](MainFlowRows&) { MainFlow::write("/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml/kept", "x"); }, 47,
         "InstallFailed", {}, false, "Deployment Failed"},
        {"the same for the unbranded engine",
         [](MainFlowRows&) {
             MainFlow::layEngine(true);
             MainFlow::write("/var/log/mirel/localhost/MIREL_InstallDetails.xml/kept", "x");
         },
         100, "InstallFailed", {}, false, "Deployment Failed"},
        {"scheduled without the retry message: straight to the engine",
         [](MainFlowRows& f) { f.setSettings(R"({"RequestStatus":"Scheduled"})"); }, 33, "InstalledPendingReboot", {}, true,
         "Reboot required"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const char* report : {"/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml",
                                   "/var/log/mirel/localhost/MIREL_InstallDetails.xml"}) {
            QFile::remove(report);
            QDir(report).removeRecursively();
        }
        QFile::remove("/var/tmp/kavo/linked");
        simulator().setSecurityState(3);
        QFile::setPermissions(kStaging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        layEngine(false);
        write(QString(kStaging) + "/a.zip", "component");
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings("{}");
        setTool("OnDemand", R"({"ServiceState":"Stopped","Verify":"noAutoVerify"})");
        row.prepare(*this);
        freshAdapter();
        mark();
        const int before = passes();
        std::string out;
        EXPECT_EQ(run(4, out, false, option("noautoverify")), row.result) << out;
        EXPECT_EQ(settingsMember("RequestStatus"), row.status);
        if (row.result != 0 && row.result != 33) {
            EXPECT_EQ(settingsMember("MessageID"), idOf(row.result));
        }
        EXPECT_EQ(additional(), row.additional);
        EXPECT_EQ(passes() > before, row.engineRan);
        EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        if (row.result == 0) {
            EXPECT_TRUE(settingsPatches().empty()) << "the hand-over writes no request state";
        }
    }
}

TEST_F(MainFlow, SelfUpdateHandOverMarksItInProgress)
{
    ASSERT_EQ(CSecurityUtilityLinux().importKnownComponentKeys(), 0);
    write(QString(kStaging) + "/kavo-2.5.0.rpm", readAll(kOwnPackage + "kavo-dev-known1.rpm"));
    setTool("OnDemand", R"({"IsSelfUpdate":true,"SelfUpdateStatus":"Pending","KavoCompName":"kavo-2.5.0.rpm"})");
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(toolMember("SelfUpdateStatus"), "InProgress");
    EXPECT_EQ(passes(), 0);
}

TEST_F(MainFlow, CachesGoOnlyWithTheBundlesDatabase)
{
    for (bool database : {false, true}) {
        SCOPED_TRACE(database ? "with db/BaselineDB.pdb" : "without");
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings("{}");
        QFile::remove(QString(kStaging) + "/db/BaselineDB.pdb");
        if (database)
            write(QString(kStaging) + "/db/BaselineDB.pdb", "db");
        write("/tmp/ZORBMIREL/x/BaselineDB.pdb-shm", "shm");
        write("/tmp/ZORBMIREL/x/BaselineDB.pdb-wal", "wal");
        freshTovi();
        EXPECT_EQ(run(4), 33);
        EXPECT_EQ(QFile::exists("/tmp/ZORBMIREL/x/BaselineDB.pdb-shm"), !database);
        EXPECT_EQ(QFile::exists("/tmp/ZORBMIREL/x/BaselineDB.pdb-wal"), !database);
    }
}

TEST_F(MainFlow, TheSettingsBackupIsThereWhileTheEngineRuns)
{
    layEngine(false);
    scriptPass(1, 1, false, component("a.zip", true), QByteArray("exists ") + kBackup + "\n");
    EXPECT_EQ(run(4), 33);
    EXPECT_TRUE(steps(1).contains(QByteArray("present ") + kBackup)) << steps(1).toStdString();
    EXPECT_EQ(QFileInfo(kBackup).permissions() & 0x0077, 0) << "0600";
    EXPECT_FALSE(QFile::exists(kBackup)) << "the provider stayed: the backup is only deleted";
}

TEST_F(MainFlow, LogsAreGatheredOnlyOnlineWithSaveLogs)
{
    const struct
    {
        bool saveLogs;
        bool offline;
        bool gathered;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "SaveLogs " << c.saveLogs << ", offline " << c.offline);
        QFile::remove("/fakehost/log/gatherlogs.sh.log");
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings(std::string(R"({"SaveLogs":)") + (c.saveLogs ? "true" : "false") + R"(,"OperationMode":")"
                    + (c.offline ? "Offline" : "Online") + "\"}");
        freshTovi();
        EXPECT_EQ(run(4, c.offline), 33);
        EXPECT_EQ(QFile::exists("/fakehost/log/gatherlogs.sh.log"), c.gathered);
    }
}

TEST_F(MainFlow, RebootAfterDeployRunsOnlyTheRebootWhenPending)
{
    setSettings(R"({"RequestStatus":"InstalledPendingReboot"})");
    setTool("OnDemand", ("{\"LastBootUptime\":\"" + stamp(QDateTime::currentSecsSinceEpoch() - 3600).toStdString()
                         + "\"}"));
    EXPECT_EQ(run(5), 33);
    EXPECT_EQ(passes(), 0);
    EXPECT_EQ(settingsMember("RequestStatus"), "Activating");
}

TEST_F(MainFlow, TheBaselineLoginShowsNowhere)
{
    const std::string uri = "https://admin:p=a/s@s:w0rd@10.0.0.1/b.iso";
    const char* const secret = "p=a/s@s:w0rd";
    setSettings(R"({"UriBaseline":")" + uri + R"("})");
    layEngine(false);
    // The engine keeps a copy of the settings backup as it found it (its
    // deploy pass has no report folder, so the name is taken from "/").
    scriptPass(1, 1, false, component("a.zip", true),
               QByteArray("combined ") + kBackup + " var/tmp/kavo/backup-copy.dat\n");
    std::string out;
    ASSERT_EQ(run(4, out), 33) << out;
    const QByteArray backup = readAll("/var/tmp/kavo/backup-copy.dat");
    EXPECT_TRUE(backup.contains("10.0.0.1")) << backup.toStdString();
    EXPECT_FALSE(backup.contains(secret)) << backup.toStdString();
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_FALSE(kavotest::logText().contains(secret));
    EXPECT_FALSE(readAll("/var/tmp/kavo/logs/kavo_deploy_results.txt").contains(secret));
    EXPECT_FALSE(readAll("/fakehost/log/mirel/run-1/plain").contains(secret)) << "nor the engine's input";
}
