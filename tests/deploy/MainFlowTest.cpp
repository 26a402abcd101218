// The deploy's road to the engine's deploy pass: the self-update hand-over,
// the staging directory, engine files and components, the engine version,
// the old reports and caches, the settings backup and the closing log
// gathering. Every row starts from a request "Staged" with a complete branded
// engine whose pass needs a reboot.
#include "DeployFixture.h"
#include "SandboxPaths.h"

#include "CSecurityUtilityLinux.h"
#include "StageBundle.h"

#include <QTemporaryDir>

#include <functional>

using kavotest::DeployFixture;
using kavotest::json;
using kavotest::kInventory;
using kavotest::kSettings;
using kavotest::mirelAnswer;
using kavotest::MirelScenario;
using kavotest::readAll;
using kavotest::text;
using kavotest::writeFile;


namespace {

// Fixture of the tests that run whole deploy commands. Each test lays an engine into the staging
// directory, scripts how the fake engine's pass ends, sets the request and tool pages in the
// simulator, calls run() with a command number and then reads back pages, logs and files.
// Settings, scripts and the staging directory have to be in place before run(), and counters such
// as passes() are read before it, because tests with several cases go on counting from one case to
// the next.
class MainFlow : public DeployFixture
{
protected:
    void SetUp() override
    {
        DeployFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a half-built sandbox.
        if (HasFatalFailure())
            return;
        // The fake host booted an hour ago, a time well before anything a test does; the reboot
        // test below stores the same moment as the last known boot.
        setBoot(QDateTime::currentSecsSinceEpoch() - 3600);
    }

    // Turns a result code into the message ID the program itself assigns to it, so the rows need
    // only the number and the expected MessageID follows from it.
    static std::string idOf(int code) { return convertRetCodeToMessageID(RetCode(code)).toStdString(); }
};

// Lets the rows reach the fixture's helpers.
class MainFlowRows : public MainFlow
{
public:
    using MainFlow::setSettings;
    using MainFlow::m_service;
};

// One road through the deploy command: prepare bends the common starting state set up by the loop,
// and the remaining members are what must be seen afterwards. A result of 0 or 33 is not a failure
// here; with other results the loop also expects the MessageID that belongs to the code.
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

const QString kOwnPackage = kavotest::fixture("components/");

// Puts the tool page into a self-update with the given status and package name. The package
// content is laid under one fixed file name whatever the page names, so a row can let the two
// differ; a null fixture lays no package at all.
void selfUpdate(MainFlowRows& f, const char* status, const char* name, const char* fixture)
{
    if (fixture)
        writeFile(QString(MainFlow::kStaging) + "/kavo-2.5.0.rpm", readAll(kOwnPackage + fixture));
    f.m_service.setTool("OnDemand", std::string(R"({"IsSelfUpdate":true,"SelfUpdateStatus":")") + status
                              + R"(","KavoCompName":")" + name + R"(","ServiceState":"Stopped"})");
}

} // namespace

// Runs on MainFlowRows instead of MainFlow because prepare takes that type: its using declarations
// make the protected helpers public for the lambdas, which are not members of the fixture.
TEST_F(MainFlowRows, RoadsToTheEngine)
{
    // The development package-signing keys, as the installation imports them.
    ASSERT_EQ(CSecurityUtilityLinux().importKnownComponentKeys(), 0);
    // The order of the members is label, prepare, result, status, additional IDs, engineRan and
    // printed. Neighbouring rows often differ in one condition only, for example a missing a.zip
    // ends in 78 normally but in 33 on a direct deploy, so a changed expectation should be
    // compared with the rows around it.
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
             // The page names own.rpm while the signed package is written as kavo-2.5.0.rpm, and
             // the link made next joins the two. The content behind the name is therefore the same
             // as in the first row, which is accepted; what differs is that the name is a link,
             // and that alone must give 79.
             selfUpdate(f, "Pending", "own.rpm", "kavo-dev-known1.rpm");
             QFile::link(QString(MainFlow::kStaging) + "/kavo-2.5.0.rpm", QString(MainFlow::kStaging) + "/own.rpm");
         },
         79, "InstallFailed", {}, false, "Signature verification of components failed"},
        {"self-update already under way", [](MainFlowRows& f) { selfUpdate(f, "InProgress", "kavo-2.5.0.rpm", nullptr); },
         0, "Staged", {}, false, ""},
        {"staging directory missing",
         [](MainFlowRows& f) { f.m_service.setTool("OnDemand", R"({"StagingDirectory":"/var/tmp/kavo/elsewhere"})"); },
         50, "InstallFailed", {"StagingDirectoryValidationFailedDetail[/var/tmp/kavo/elsewhere]"}, false,
         "Staging directory does not exists; deploy failed"},
        {"staging directory writable by others",
         [](MainFlowRows&) { QFile::setPermissions(MainFlow::kStaging, QFileDevice::Permissions(0x7777)); }, 50,
         "InstallFailed", {"StagingDirectoryValidationFailedDetail[/var/tmp/kavo/stagingdirectory]"}, false,
         "Staging directory does not exists; deploy failed"},
        {"staging directory is a link",
         [](MainFlowRows& f) {
             // QFile::link takes the existing path first and the new link second. The link leads
             // to the complete staging directory, so the refusal can only come from the path being
             // a link and not from something missing behind it.
             QFile::link(MainFlow::kStaging, "/var/tmp/kavo/linked");
             f.m_service.setTool("OnDemand", R"({"StagingDirectory":"/var/tmp/kavo/linked"})");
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
             // The same missing a.zip as in the row above, but with DirectDeploy the component
             // check does not stop the request and the engine runs.
             f.setSettings(R"({"DirectDeploy":true})");
         },
         33, "InstalledPendingReboot", {}, true, "Reboot required"},
        {"the own package left out after a self-update",
         [](MainFlowRows& f) {
             // After a completed self-update the package named by KavoCompName may be absent. Here
             // that name is a.zip, the very component removed below, so the check passes and the
             // engine runs instead of ending in 78.
             f.m_service.setTool("OnDemand",
                                 R"({"SelfUpdateStatus":"Completed","KavoCompName":"a.zip","ServiceState":"Stopped"})");
             QFile::remove(QString(MainFlow::kStaging) + "/a.zip");
         },
         33, "InstalledPendingReboot", {}, true, "Reboot required"},
        {"engine older than 7.4", [](MainFlowRows&) { mirelAnswer("version", "Mirel Manager 7.3.0\n"); },
         48, "InstallFailed", {}, false, "Version of MIREL in the baseline ISO is lower than 7.4; Deploy Failed"},
        {"unbranded 8.0 on a controller in High Security",
         [](MainFlowRows& f) {
             MainFlow::layEngine(true);
             // 8.0.2 is above the general minimum of 7.4 but below the 8.1.0 asked for in the
             // higher security modes, so the row reaches the second limit and ends in 105, not in
             // the code 48 of the row before.
             mirelAnswer("version", "Mirel Manager 8.0.2\n");
             f.simulator().setSecurityState(4);
         },
         105, "InstallFailed", {}, false, "in higher security modes, the minimum required version of MIREL is 8.1.0"},
        {"branded engine that does not run",
         [](MainFlowRows&) {
             // Read permission alone leaves no execute bit, so the file is present and passes the
             // check for missing files, yet cannot be started to ask for its version. The branded
             // engine reports this as 45, the unbranded one below as 98.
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
         [](MainFlowRows&) { writeFile("/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml/kept", "x"); }, 47,
         "InstallFailed", {}, false, "Deployment Failed"},
        {"the same for the unbranded engine",
         [](MainFlowRows&) {
             // The unbranded engine has its own report path and its own code: the same obstacle
             // gives 100 here and 47 for the branded engine. The file "kept" turns the report's
             // path into a folder that is not empty, which a plain file removal cannot delete.
             MainFlow::layEngine(true);
             writeFile("/var/log/mirel/localhost/MIREL_InstallDetails.xml/kept", "x");
         },
         100, "InstallFailed", {}, false, "Deployment Failed"},
        {"scheduled without the retry message: straight to the engine",
         [](MainFlowRows& f) { f.setSettings(R"({"RequestStatus":"Scheduled"})"); }, 33, "InstalledPendingReboot", {}, true,
         "Reboot required"},
    };
    // Each pass first restores the common state, then lets the row change it, then runs the
    // command. Anything a row alters has to be put back at the top of this loop, or it leaks into
    // the rows that follow.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const char* report : {"/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml",
                                   "/var/log/mirel/localhost/MIREL_InstallDetails.xml"}) {
            QFile::remove(report);
            // Both removals are needed: QFile::remove deletes a report that is a file, and
            // removeRecursively clears the folder that the two rows about undeletable reports
            // leave in its place.
            QDir(report).removeRecursively();
        }
        // Deletes the link itself and not the staging directory it leads to; a link left behind
        // would make the next QFile::link to this name fail.
        QFile::remove("/var/tmp/kavo/linked");
        // Undoes the High Security row, which raises the state to 4; with it still set, later rows
        // would be judged by the stricter version limit.
        simulator().setSecurityState(3);
        // Takes back the permissions of the row that opened the directory to everybody; otherwise
        // each later row would end in 50 before reaching its own check.
        QFile::setPermissions(kStaging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        layEngine(false);
        writeFile(QString(kStaging) + "/a.zip", "component");
        // Node result 1 and exit code 1 mean a deployment that needs a reboot, which is why the
        // rows that reach the engine expect 33 and "InstalledPendingReboot".
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings("{}");
        m_service.setTool("OnDemand", R"({"ServiceState":"Stopped","Verify":"noAutoVerify"})");
        // Called after the defaults and before the run, so what the row writes to the pages and
        // the staging directory is what the command finds.
        row.prepare(*this);
        freshAdapter();
        m_sim.mark();
        // The count of engine passes grows over the whole test, so a row is judged by whether it
        // rose during its own run.
        const int before = passes();
        std::string out;
        EXPECT_EQ(run(4, out, false, option("noautoverify")), row.result) << out;
        EXPECT_EQ(settingsMember("RequestStatus"), row.status);
        // A failing row's result is also the key to its message, for example 79 must leave the ID
        // that idOf(79) gives. The hand-over (0) and the finished deployment (33) are left out of
        // this comparison.
        if (row.result != 0 && row.result != 33) {
            EXPECT_EQ(settingsMember("MessageID"), idOf(row.result));
        }
        EXPECT_EQ(additional(), row.additional);
        EXPECT_EQ(passes() > before, row.engineRan);
        EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        if (row.result == 0) {
            EXPECT_TRUE(m_sim.settingsPatches().empty()) << "the hand-over writes no request state";
        }
    }
}

// The first row of the table above checks result and output of the hand-over; this test checks the
// state it leaves. The move from "Pending" to "InProgress" matters because a command that finds
// "InProgress" does not start the hand-over again.
TEST_F(MainFlow, SelfUpdateHandOverMarksItInProgress)
{
    ASSERT_EQ(CSecurityUtilityLinux().importKnownComponentKeys(), 0);
    writeFile(QString(kStaging) + "/kavo-2.5.0.rpm", readAll(kOwnPackage + "kavo-dev-known1.rpm"));
    m_service.setTool("OnDemand",
                      R"({"IsSelfUpdate":true,"SelfUpdateStatus":"Pending","KavoCompName":"kavo-2.5.0.rpm"})");
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(toolMember("SelfUpdateStatus"), "InProgress");
    // The hand-over ends the command: the engine is not started by the program version that is
    // about to be replaced.
    EXPECT_EQ(passes(), 0);
}

TEST_F(MainFlow, CachesGoOnlyWithTheBundlesDatabase)
{
    // The case without the database comes first and must leave both cache files alone, the case
    // with it must delete both.
    for (bool database : {false, true}) {
        SCOPED_TRACE(database ? "with db/BaselineDB.pdb" : "without");
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings("{}");
        // Removed explicitly so the first case holds whatever the staging directory contained
        // before; the second case then writes the file back.
        QFile::remove(QString(kStaging) + "/db/BaselineDB.pdb");
        if (database)
            writeFile(QString(kStaging) + "/db/BaselineDB.pdb", "db");
        // The endings -shm and -wal are those SQLite gives to the side files of a database in
        // write-ahead mode. They are written anew in each case because the second case is expected
        // to delete them.
        writeFile("/tmp/ZORBMIREL/x/BaselineDB.pdb-shm", "shm");
        writeFile("/tmp/ZORBMIREL/x/BaselineDB.pdb-wal", "wal");
        m_session.freshTovi();
        EXPECT_EQ(run(4), 33);
        EXPECT_EQ(QFile::exists("/tmp/ZORBMIREL/x/BaselineDB.pdb-shm"), !database);
        EXPECT_EQ(QFile::exists("/tmp/ZORBMIREL/x/BaselineDB.pdb-wal"), !database);
    }
}

// The settings backup is taken before the engine runs and is gone after it:
// imported whole (settings and the exported inventory) when the engine's
// flash of the controller took the tool's provider with its pages, only
// deleted while the provider stayed.
TEST_F(MainFlow, TheSettingsBackupAroundTheEngine)
{
    // Both cases must end with the same pages; they differ in whether the program had to import
    // the backup to get there.
    for (bool providerLost : {false, true}) {
        SCOPED_TRACE(providerLost ? "the provider lost at the engine's start" : "the provider stayed");
        layEngine(false);
        // The extra step makes the fake engine note whether the backup exists while it runs. This
        // is the only moment to see it, since the file is gone once the command returns.
        scriptPass(1, 1, false, component("a.zip", true), MirelScenario().exists(kBackup));
        // A value only the backup holds once the provider and its pages are
        // gone.
        setSettings(R"({"StageRetryCount":2})");
        m_sim.setPage(kInventory, inventory("a.zip"));
        // Registers a change that replaces the settings page with the bare tool provider at the
        // engine's launch, so the pages set above are lost in the middle of the command and not
        // before it.
        if (providerLost)
            m_sim.redfish().edits().add({"", kSettings, 1, toolProvider(), Json::Value(), false, "LaunchMirelInstall"});
        m_session.freshTovi();
        // The coming pass gets the next number, which must be worked out before the run;
        // steps(pass) then reads the record of exactly this pass.
        const int pass = passes() + 1;
        // The log is not emptied between the cases, so the number of earlier imports is
        // subtracted: the difference is 1 when the provider was lost and 0 when it stayed.
        const int imported = kavotest::logCount("INFO", "Importing system inventory content");
        std::string out;
        EXPECT_EQ(run(4, out), 33) << out;
        EXPECT_TRUE(steps(pass).contains(QByteArray("present ") + kBackup)) << steps(pass).toStdString();
        EXPECT_FALSE(QFile::exists(kBackup));
        EXPECT_EQ(kavotest::logCount("INFO", "Importing system inventory content") - imported, providerLost ? 1 : 0)
            << "the whole backup, the inventory too";
        // With the provider lost, the value 2 can only have come back through the import; with it
        // kept, the check shows that the deployment did not disturb it.
        EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"].asInt(), 2);
        EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
        EXPECT_EQ(m_sim.page(kInventory)["ComponentInventory"][0]["ComponentFileName"].asString(), "a.zip");
        // No change may be left waiting. Otherwise the launch never triggered the loss, and the
        // case would have passed without testing the import.
        EXPECT_EQ(m_sim.redfish().edits().pending(), 0u);
    }
}

// A request still "Pending", or "Scheduled" to be staged again at deploy
// time, is staged first by the stage executor from the bundle image in the
// controller's virtual media and deployed in the same command; a staging
// that finds nothing to apply ends the command before "Installing".
TEST_F(MainFlow, APendingRequestIsStagedFirst)
{
    // The simulator maps this name to the local image built below, so nothing is fetched from a
    // network.
    const char* const url = "http://depot.example/bundles/B.iso";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The bundle is built in a fixed order: tree with the fake engine, package, signature, image.
    // The image is made last because it has to contain all the others.
    kavotest::StageBundle bundle(scratch.filePath("tree"), true, FAKE_MIREL);
    ASSERT_TRUE(bundle.addPackage("kavo-dev-known2.rpm", "u1.rpm"));
    ASSERT_TRUE(bundle.signEngine());
    QString error;
    ASSERT_TRUE(bundle.makeIso(scratch.filePath("bundle.iso"), &error)) << error.toStdString();
    m_sim.redfish().managers().hostMedia().mapImage(url, scratch.filePath("bundle.iso").toStdString());
    m_sim.redfish().managers().hostMedia().setView(sim::HostMedia::View::HostMount);
    writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n");
    QString retry;
    // The ID is asked from the program instead of written out here, so the "Scheduled" case keeps
    // matching what the program looks for in AdditionalMessageIDs.
    CGlobal::getRedfishMessageID(RC_RETRY_STAGE_AT_SCHEDULE_TIME, retry);
    const struct
    {
        const char* label;
        std::string settings;
        QStringList applicable;    // what the engine's dry run finds
        int result;
        std::vector<std::string> statuses;
        int passes;                // of the engine: the dry run, the deploy pass
    } cases[] = {
        {"pending", R"({"RequestStatus":"Pending"})", {"u1.rpm"}, 33,
         {"Staging", "Staged", "Installing", "InstalledPendingReboot"}, 2},
        {"scheduled, to be staged again",
         R"({"RequestStatus":"Scheduled","AdditionalMessageIDs":[{"MessageID":")" + retry.toStdString() + R"("}]})",
         {"u1.rpm"}, 33, {"Staging", "Staged", "Installing", "InstalledPendingReboot"}, 2},
        {"pending, nothing applies", R"({"RequestStatus":"Pending"})", {}, 33, {"Staging", "Activated"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With the directory gone, the u1.rpm found after the run must have been put there by the
        // staging step of this same command.
        QDir(kStaging).removeRecursively();
        // Answers scripted for an earlier case are deleted, because a leftover scenario could
        // otherwise answer a pass of this case.
        for (const QString& stale : QDir(kAnswers).entryList({"pass*", "*.xml"}))
            QFile::remove(QString(kAnswers) + "/" + stale);
        // The dry run is the next pass and the deploy pass the one after it. With no pass so far,
        // first is 1 and the deploy pass is 2.
        const int first = passes() + 1;
        // The dry run's report lists the packages that apply. When it is empty there is nothing to
        // deploy, and the request goes from "Staging" straight to "Activated" after this one pass.
        MirelScenario().combined(mirelAnswer("dry.xml", kavotest::combinedReport(c.applicable))).exit(0).write(first);
        scriptPass(1, 1, false, component("u1.rpm", true));
        // The case's JSON loses its closing brace so that more members can be appended:
        // {"RequestStatus":"Pending"} is cut to {"RequestStatus":"Pending" and continues with the
        // baseline URI and the retry values. The settings of a case must therefore end in the
        // brace, with no blank after it.
        setSettings(c.settings.substr(0, c.settings.size() - 1) + R"(,"UriBaseline":")" + url
                    + R"(","StageRetryCount":0,"StageRetryDelay":30})");
        m_service.setTool("OnDemand", R"({"ServiceState":"Stopped"})");
        m_sim.setPage(kInventory, R"({"HasFailedDependencies":false,"FailedDependencyComponents":[]})");
        m_session.freshTovi();
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(4, out, false, option("noautoverify")), c.result) << out;
        EXPECT_EQ(requestStatuses(), c.statuses) << out;
        // Gives the passes of this case alone: with first 3 and a count of 4 after the run, 4 - 3
        // + 1 is 2.
        EXPECT_EQ(passes() - first + 1, c.passes);
        if (c.passes == 2) {
            EXPECT_TRUE(QFile::exists(QString(kStaging) + "/u1.rpm")) << "staged by the stage road";
            const QByteArray deployPass = readAll("/fakehost/log/mirel/run-" + QString::number(first + 1) + "/plain");
            // The input must also not be empty, since an empty text lacks DRYRUN=YES as well and
            // would pass for a real deployment.
            EXPECT_TRUE(!deployPass.isEmpty() && !deployPass.contains("DRYRUN=YES"))
                << "the deploy pass ran on the staged engine: " << deployPass.toStdString();
        }
    }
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
        // The script's log shows that the gathering ran, so a log from an earlier case has to go
        // first.
        QFile::remove("/fakehost/log/gatherlogs.sh.log");
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        // The page's OperationMode and the offline argument of run() below are set from the same
        // flag so that they agree.
        setSettings(std::string(R"({"SaveLogs":)") + (c.saveLogs ? "true" : "false") + R"(,"OperationMode":")"
                    + (c.offline ? "Offline" : "Online") + "\"}");
        m_session.freshTovi();
        EXPECT_EQ(run(4, c.offline), 33);
        EXPECT_EQ(QFile::exists("/fakehost/log/gatherlogs.sh.log"), c.gathered);
    }
}

// Command 5 is the deployment with reboot. On a request that already waits for its reboot it must
// not deploy again: no engine pass is counted and the request moves on to "Activating".
TEST_F(MainFlow, RebootAfterDeployRunsOnlyTheRebootWhenPending)
{
    setSettings(R"({"RequestStatus":"InstalledPendingReboot"})");
    m_service.setTool("OnDemand",
                      "{\"LastBootUptime\":\"" + stamp(QDateTime::currentSecsSinceEpoch() - 3600).toStdString() + "\"}");
    EXPECT_EQ(run(5), 33);
    EXPECT_EQ(passes(), 0);
    EXPECT_EQ(settingsMember("RequestStatus"), "Activating");
}

// Neither the baseline URI's login nor the controller login stored for the
// High Security mode shows in a log, on the console, in the results file, in
// the settings backup or in a request the program sent (message arguments
// included); only the engine's input carries the stored login, which the
// engine needs, and the login request itself.
TEST_F(MainFlow, TheLoginsShowNowhere)
{
    // The password contains characters that also separate the parts of a URI. A masking that
    // failed to recognise such a login and left it whole would be caught by the searches below.
    const std::string uri = "https://admin:p=a/s@s:w0rd@10.0.0.1/b.iso";
    const char* const uriPassword = "p=a/s@s:w0rd";
    const char* const user = "operator";
    const char* const storedPassword = "St0red-pw/x";
    // State 4 is High Security, the mode in which the stored controller login is used; the account
    // is then made known to the simulator so that this login succeeds.
    simulator().setSecurityState(4);
    simulator().setUser(user, storedPassword);
    m_sim.redfish().addUser(user, storedPassword);
    // Asserted together with the next line, because without a stored login the search for its
    // password would prove nothing.
    ASSERT_EQ(CGlobal::setDatabase(), 0);
    ASSERT_EQ(m_session.adapter().saveVantorCredentials(user, storedPassword), 0);
    setSettings(R"({"UriBaseline":")" + uri + R"("})");
    // The unbranded engine 8.1 takes the stored login in its input; it
    // keeps a copy of the settings backup as it found it (its deploy pass
    // has no report folder, so the name is taken from "/").
    layEngine(true);
    scriptPass(1, 1, true, component("a.zip", true),
               MirelScenario().combined(kBackup, "var/tmp/kavo/backup-copy.dat"));
    m_session.freshTovi();
    m_sim.mark();
    std::string out;
    ASSERT_EQ(run(4, out), 33) << out;
    const QByteArray backup = readAll("/var/tmp/kavo/backup-copy.dat");
    const QByteArray engineInput = readAll("/fakehost/log/mirel/run-1/plain");
    // A control for the searches below: the backup was really copied and holds the baseline's
    // host, so a missing password does not merely mean a missing or empty file.
    EXPECT_TRUE(backup.contains("10.0.0.1")) << backup.toStdString();
    EXPECT_TRUE(engineInput.contains(storedPassword)) << "the engine logs in with the stored login";
    for (const char* secret : {uriPassword, storedPassword}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(backup.contains(secret)) << backup.toStdString();
        EXPECT_EQ(out.find(secret), std::string::npos) << out;
        EXPECT_FALSE(kavotest::logText().contains(secret));
        EXPECT_FALSE(readAll("/var/tmp/kavo/logs/kavo_deploy_results.txt").contains(secret));
        // The settings page goes back whole with the URI as the controller
        // holds it; nothing else the program sent carries either secret.
        for (const auto& request : m_sim.requests()) {
            // The request that opens a session has to carry the password and is the one kind of
            // request left out.
            if (request.method == "POST" && request.uri.find("/Sessions") != std::string::npos)
                continue;
            Json::Value body = json(request.body);
            if (request.uri == kSettings && body.isMember("UriBaseline")) {
                // The stored URI must go back unchanged, login included; a masked copy written
                // here would replace the real one on the controller. The member is then removed so
                // that the rest of the body can be searched.
                EXPECT_EQ(body["UriBaseline"].asString(), uri);
                body.removeMember("UriBaseline");
            }
            EXPECT_EQ((request.body.empty() ? std::string() : text(body)).find(secret), std::string::npos)
                << request.method << " " << request.uri;
        }
    }
    EXPECT_FALSE(engineInput.contains(uriPassword)) << "nor the URI's in the engine's input";
}

// The installation's backup, written where the restore reads it, is the
// owner's alone: its folder made 0700 when missing, the file 0600.
TEST_F(MainFlow, TheInstallationBackupIsPrivate)
{
    // The folder is removed so that the export has to create it, which is when its permissions are
    // decided.
    QDir("/opt/kavo/config").removeRecursively();
    // As the "Installing" write before the backup leaves it.
    setSettings(R"({"InstallOrStageOccurredViaMode":"DeployedInOnDemandMode"})");
    m_session.freshTovi();
    const auto backup = CCommandExecutorFactory::formExportConfigCommandExecutorObject(
        false, true, "../config/backup_cfg_installing.dat", m_session.tovi(), true);
    ASSERT_TRUE(backup);
    backup->execute();
    // Fatal, since the relative name given above must end up at the path the restore reads, and
    // permissions of a missing file would say nothing.
    ASSERT_TRUE(QFile::exists(kBackup));
    // Qt writes permissions as hexadecimal digits that look like octal modes. The mask 0x0777
    // keeps the digits for user, group and others and drops the separate owner digit, so 0x0700
    // stands for access by the user alone.
    EXPECT_EQ(QFileInfo("/opt/kavo/config").permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFileInfo(kBackup).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
}
