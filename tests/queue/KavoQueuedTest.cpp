// The queued road through the real kavo program: the controller simulator
// runs in this process at the host's device names with the installed pages,
// queued updates switched on, and the queue and repository laid out per case;
// kavo runs in the same sandbox on the clock scaled a thousandfold, and each
// run is judged by the PATCHes of the HTTP journal, the final "MessageID",
// kavo's console and log, and what the fake host tools were asked.
#include "HostService.h"
#include "KavoProcess.h"
#include "QueueTables.h"

#include <QDir>

#include <csignal>

using namespace kavotest;

namespace {

const char* const kComp1Entry = R"([{"Filename":"comp1.zip","Name":"Comp One","UpdatableBy":["RuntimeAgent"]}])";
const char* const kCompleted = "VantorQueuedUpdateCompleted";
const char* const kRebootRequired = "VantorQueuedUpdateRebootRequired";

// kavo's own log files, all of them.
QString kavoLogs()
{
    QString text;
    for (const QString& name : QDir("/var/tmp/kavo").entryList({"*.log"}, QDir::Files))
        text += fileText("/var/tmp/kavo/" + name);
    return text;
}

class KavoQueued : public QueueFixture
{
protected:
    // A service and a command beside it hold two channels each.
    vantorsim::Options simulatorOptions() override
    {
        vantorsim::Options options = QueueFixture::simulatorOptions();
        options.devices = 8;
        return options;
    }

    void TearDown() override
    {
        killLeftService();
        QueueFixture::TearDown();
    }

    // The service in AutoDeploy, on the clock of that scale, from the mark.
    void startService(QProcess& service, const char* clockScale)
    {
        setTool(R"({"Mode":"AutoDeploy"})");
        m_sim.mark();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KAVO_CLOCK_SCALE", clockScale);
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(kKavoProgram, {"/svc"});
        ASSERT_TRUE(service.waitForStarted(10000));
    }

    KavoRun kavo(const QStringList& arguments, const QByteArray& input = QByteArray())
    {
        m_sim.mark();
        return m_kavo(arguments, input);
    }
};

// DEPLOY and DEPLOYREBOOT from the command line: the same queues through the
// two commands, the items' write-backs, the "MessageID" values the pass
// wrote in order, the host's reboot and the exit status.
struct DeployCase
{
    const char* name;
    const char* command;
    std::function<void(QueueFixture&)> setUp;
    int status;
    std::vector<std::pair<int, std::vector<std::string>>> patches;
    std::vector<std::string> messageIds;   // the settings PATCHes' "MessageID" values
    int reboots;
    const char* printed;
};

void waitThenComp1(QueueFixture& f, int exitCode)
{
    f.program("comp1", exitCode);
    f.layRepository(kComp1Entry);
    f.layQueue(queue({wait("\"2\""), apply(1, "comp1.zip")}));
}

const DeployCase kDeploys[] = {
    {"AWaitAndAProgramAreApplied", "-deploy", QueueFixture::running([](QueueFixture& f) { waitThenComp1(f, 0); }), 0,
     {{1, {taken(), outcome("Complete", "Success")}}, {2, {taken(), outcome("Complete", "Success", "*")}}},
     {"VantorQueuedUpdateInProgress", kCompleted}, 0, "Processing wait request, waiting for 2 number of seconds"},
    {"AFailingProgramEndsThePassWithExitStatusOne", "-deploy",
     QueueFixture::running([](QueueFixture& f) { waitThenComp1(f, 7); }), 1,
     {{1, {taken(), outcome("Complete", "Success")}}, {2, {taken(), outcome("Exception", "UpdateFailed", "*")}}},
     {"VantorQueuedUpdateInProgress", kCompleted}, 0, ""},
    {"ADeployLeavesTheResetToTheOperator", "-deploy",
     [](QueueFixture& f) { f.layQueue(queue({wait("0"), command("ResetServer")})); }, 0,
     {{1, {taken(), outcome("Complete", "Success")}}, {2, {taken(), taken()}}},
     {"VantorQueuedUpdateInProgress", kRebootRequired, kCompleted}, 0,
     "Set the kavo service mode to autodeployreboot using command kavo -set mode=autodeployreboot"},
    {"ADeployRebootResetsTheHost", "-deployreboot",
     [](QueueFixture& f) { f.layQueue(queue({wait("0"), command("ResetServer")})); }, 0,
     {{1, {taken(), outcome("Complete", "Success")}}, {2, {taken(), taken()}}},
     {"VantorQueuedUpdateInProgress", kRebootRequired, kCompleted}, 1, "System is going to be rebooted in 60 seconds"},
    {"AnEmptyQueueIsNothingToDo", "-deploy", [](QueueFixture& f) { f.layQueue("[]"); }, 1, {}, {}, 0,
     "No action needed, firmware deployment request and Vantor task queue both are empty."},
};

class Deploy : public KavoQueued, public ::testing::WithParamInterface<DeployCase>
{
};

INSTANTIATE_TEST_SUITE_P(KavoQueued, Deploy, ::testing::ValuesIn(kDeploys),
                         [](const ::testing::TestParamInfo<DeployCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Deploy, FromTheCommandLine)
{
    const DeployCase& c = GetParam();
    c.setUp(*this);
    if (firmwareProgramRuns())
        KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    const KavoRun run = kavo({c.command});
    EXPECT_EQ(run.status, c.status) << run.out.toStdString();
    for (const auto& expected : c.patches)
        EXPECT_TRUE(patchesAre(*this, expected.first, expected.second));
    EXPECT_EQ(settingsValues("MessageID"), c.messageIds);
    EXPECT_EQ(rebootCalls().size(), c.reboots) << rebootCalls().join('\n').toStdString();
    EXPECT_TRUE(run.out.contains(c.printed)) << run.out.toStdString();
    if (!c.patches.empty()) {
        EXPECT_EQ(settingsNow("InstallOrStageOccurredViaMode"), "DeployedInOnDemandVantorQueuedMode");
        EXPECT_EQ(m_sim.page(kSettings)["RebootAllowed"].asBool(), QString(c.command) == "-deployreboot");
        EXPECT_TRUE(kavoLogs().contains("Number of entries in the task queue is 2"));
    }
    EXPECT_FALSE(run.out.contains("Application error")) << run.out.toStdString();
}

// The program's own component ends up where the staging directory is, and
// ran from its folder with its default arguments.
TEST_F(KavoQueued, TheComponentRanFromTheStagingDirectory)
{
    KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    waitThenComp1(*this, 0);
    ASSERT_EQ(kavo({"-deploy"}).status, 0);
    EXPECT_TRUE(readAll("/var/ombra/Component.log").contains("comp1 -s -f in /var/tmp/kavo/stagingdirectory/comp1"))
        << readAll("/var/ombra/Component.log").toStdString();
}

// The service in AutoDeploy: its pass on start marks the run as automatic
// and applies the queue; SIGUSR1 ends it.
TEST_F(KavoQueued, TheServiceDeploysTheQueueOnStart)
{
    layQueue(queue({wait("0"), wait("0")}));
    QProcess service;
    startService(service, "0.001");
    EXPECT_TRUE(waitFor([&] { return patches(2).size() == 2; })) << kavoLogs().toStdString();
    EXPECT_TRUE(waitFor([&] { return settingsNow("MessageID") == kCompleted; })) << settingsNow("MessageID");
    const qint64 pid = fileText(kKavoPidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid_t(pid), SIGUSR1), 0);
    ASSERT_TRUE(service.waitForFinished(30000));
    EXPECT_EQ(service.exitCode(), 0) << service.readAll().toStdString();
    for (int n : {1, 2})
        EXPECT_TRUE(patchesAre(*this, n, {taken(), outcome("Complete", "Success")}));
    EXPECT_EQ(settingsNow("InstallOrStageOccurredViaMode"), "DeployedInAutoVantorQueuedMode");
    EXPECT_FALSE(m_sim.page(kSettings)["RebootAllowed"].asBool());
    EXPECT_TRUE(kavoLogs().contains("Performing deployment")) << kavoLogs().toStdString();
}

// A Wait item of up to a day waits; a longer one, up to the largest 64-bit
// number, is not waited for and never reported done: it ends "Exception"
// with "UpdateBadParameter", the pass ends there, and the console and the
// log name the number as it was sent.
TEST_F(KavoQueued, AWaitLongerThanADayIsNotWaitedFor)
{
    const struct
    {
        const char* seconds;
        bool waits;
    } cases[] = {{"5", true},          {"86400", true},          {"86401", false},
                 {"9300000000", false}, {"100000000000", false}, {"9223372036854775807", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        layQueue(queue({wait(c.seconds), wait("0")}));
        m_sim.mark();
        // A day is a few seconds on this clock.
        const KavoRun run = m_kavo({"-deploy"}, QByteArray(), "0.00005");
        const QString refusal = QString("The Wait item asks for %1 seconds, longer than the 86400 seconds a wait may "
                                        "take: it is not waited for")
                                    .arg(c.seconds);
        const QString waiting = QString("Processing wait request, waiting for %1 number of seconds").arg(c.seconds);
        EXPECT_EQ(run.status, c.waits ? 0 : 1) << run.out.toStdString();
        EXPECT_TRUE(patchesAre(*this, 1,
                               {taken(), c.waits ? outcome("Complete", "Success")
                                                 : outcome("Exception", "UpdateBadParameter")}));
        EXPECT_TRUE(patchesAre(*this, 2, c.waits ? std::vector<std::string>{taken(), outcome("Complete", "Success")}
                                                 : std::vector<std::string>{}));
        EXPECT_EQ(run.out.contains(waiting), c.waits) << run.out.toStdString();
        EXPECT_EQ(run.out.contains(refusal), !c.waits) << run.out.toStdString();
        EXPECT_EQ(logCountInFiles("/var/tmp/kavo", "*.log", "ERROR", refusal) > 0, !c.waits);
        EXPECT_EQ(settingsNow("MessageID"), kCompleted);
    }
}

// A stop of the service while its pass waits out a long Wait item ends the
// wait, the pass and the service at once: on this clock the wait alone would
// last a quarter of an hour. The item is not reported done, and nothing
// after it is taken.
TEST_F(KavoQueued, AStopEndsTheServicesWait)
{
    installScript();
    layQueue(queue({wait("86400"), wait("0")}));
    QProcess service;
    startService(service, "0.01");
    ASSERT_TRUE(waitFor([&] { return kavoLogs().contains("Processing wait request, waiting for 86400"); }))
        << kavoLogs().toStdString();
    const KavoRun stop = m_kavo({"-stop"}, QByteArray(), "0.01");
    EXPECT_EQ(stop.status, 0) << stop.out.toStdString();
    ASSERT_TRUE(service.waitForFinished(30000)) << "the service sleeps on";
    EXPECT_EQ(service.exitCode(), 0) << service.readAll().toStdString();
    EXPECT_TRUE(kavoLogs().contains("The service stops: the wait of 86400 seconds ends before its time"))
        << kavoLogs().toStdString();
    EXPECT_TRUE(patchesAre(*this, 1, {taken()}));
    EXPECT_TRUE(patchesAre(*this, 2, {}));
    EXPECT_NE(settingsNow("MessageID"), kCompleted);
}

// STATUS in the task-queue mode prints the inventory of the queue joined
// with the repository, from one GET of each expanded collection.
TEST_F(KavoQueued, StatusPrintsTheQueuesInventory)
{
    layQueue(queue({apply(1, "comp1.zip")}));
    layRepository(R"([{"Filename":"comp1.zip","Version":"1.0","Criticality":"Optional","Activates":"AfterReboot"}])");
    const KavoRun run = kavo({"-status"});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("[ INVENTORY REPORT ]")) << run.out.toStdString();
    for (const char* shown : {"ComponentCountInVantorTaskQueue.........: 1",
                              "ComponentFileName.......................: comp1.zip",
                              "VersionInVantorTaskQueue................: 1.0",
                              "RebootRequiredAfterDeploy...............: yes"})
        EXPECT_TRUE(run.out.contains(shown)) << shown << "\n" << run.out.toStdString();
    // The run's last requests are the command's own: the program's start
    // read the pages and the queue before it.
    const char* const queueQuery = "GET /redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
    const char* const repositoryQuery = "GET /redfish/v1/UpdateService/ComponentRepository/?$expand=.";
    const std::vector<std::string> all = m_sim.calls();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{queueQuery, repositoryQuery}));
    EXPECT_EQ(std::count(all.begin(), all.end(), repositoryQuery), 1);
    EXPECT_TRUE(patches(1).empty());
}

// CLEARSTAGING empties the staging directory the tool names; a folder root
// must not empty is refused with status 1 and keeps its files.
TEST_F(KavoQueued, ClearStagingEmptiesOnlyAFolderItMay)
{
    const struct {
        const char* folder;
        const char* file;   // laid into the folder before the run
        int status;
        bool cleared;
        const char* printed;
    } cases[] = {{kStaging, "/var/tmp/kavo/stagingdirectory/comp.zip", 0, true, "Cleared Staging directory"},
                 {"/var", "/var/keep.txt", 1, false, "/var"}};
    for (const auto& c : cases) {
        writeFile(c.file, "x");
        setTool(std::string(R"({"StagingDirectory":")") + c.folder + "\"}");
        const KavoRun run = kavo({"-clearstaging"});
        EXPECT_EQ(run.status, c.status) << c.folder << "\n" << run.out.toStdString();
        EXPECT_EQ(QFile::exists(c.file), !c.cleared) << c.folder;
        EXPECT_TRUE(run.out.contains(c.printed)) << run.out.toStdString();
    }
}

// ACTIVATE asks on the console in the queued mode too: an answer holding
// "yes" reboots the host with the settings' delay and message as one
// argument; an empty line or the end of input aborts. The queued mode writes
// no "Activating" state.
TEST_F(KavoQueued, ActivateAsksThenRebootsWithTheSettingsReason)
{
    setSettings(
        R"({"RebootOptions":{"Action":"IfNeeded","DelaySeconds":90,"RebootMessage":"it's \"now\"; $(id) `id`"}})");
    layQueue(queue({wait("0")}));
    const struct {
        QByteArray input;
        int status;
        int reboots;   // reboots asked so far
        const char* printed;
    } cases[] = {{"YES please\n", 0, 1, "System is going to be rebooted in 90 seconds"},
                 {"\n", 1, 1, "Activate aborted"},
                 {"", 1, 1, "Activate aborted"}};
    for (const auto& c : cases) {
        const KavoRun run = kavo({"-activate"}, c.input);
        EXPECT_EQ(run.status, c.status) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(c.printed)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("proceed with reboot?[yes/no]:")) << run.out.toStdString();
        EXPECT_EQ(rebootCalls().size(), c.reboots) << rebootCalls().join('\n').toStdString();
    }
    ASSERT_EQ(rebootCalls().size(), 1);
    EXPECT_EQ(rebootCalls()[0], "system shutdown reboot -d 90 -r 'it'\\''s \"now\"; $(id) `id`'");
    EXPECT_EQ(settingsNow("RequestStatus"), "Idle");
}

// A settings page that its check refuses ends the run with what the check
// found in it, each fault on a line of its own, and not as a failure to
// reach the controller: no reboot is asked for.
TEST_F(KavoQueued, ARefusedSettingsPageIsReportedWithTheChecksMessages)
{
    const struct {
        const char* settings;
        const char* shown;
    } cases[] = {
        {R"({"RebootOptions":{"Action":"IfNeeded","DelaySeconds":30,"RebootMessage":""}})",
         "Reboot delay value 30 is invalid\n"},
        {R"({"OperationMode":"Sideways","RebootOptions":{"Action":"Later","DelaySeconds":60,"RebootMessage":""}})",
         "Operation Mode value Sideways is invalid\nReboot action value Later is invalid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        setSettings(c.settings);
        layQueue(queue({wait("0")}));
        const KavoRun run = kavo({"-activate", "force"});
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(c.shown)) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains("Communication to Vantor failed")) << run.out.toStdString();
        EXPECT_TRUE(rebootCalls().empty()) << rebootCalls().join('\n').toStdString();
    }
}

// STATUS, CLEARSTAGING and ACTIVATE on a small pending queue in the
// task-queue mode leave the queue to the pass: no item is PATCHed. The
// settings' "MessageID" the run found is cleared on the way in (a pending
// queue of the administrator's clears the request of the other road) and
// stays empty, but for a failed reboot out of maintenance mode, which
// records why.
TEST_F(KavoQueued, TheOtherCommandsLeaveTheQueueAndClearTheMessageId)
{
    const char* const kFound = "VantorQueuedUpdateInProgress";
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray input;
        std::function<void()> setUp;
        int status;
        std::vector<std::string> messageIds;   // the settings PATCHes' "MessageID" values
        const char* finalMessageId;
        const char* printed;
    } cases[] = {
        {"status", {"-status"}, "", [] {}, 0, {""}, "", "[ INVENTORY REPORT ]"},
        {"clear-staging", {"-clearstaging"}, "",
         [] { writeFile("/var/tmp/kavo/stagingdirectory/comp1.zip", "x"); }, 0, {""}, "",
         "Cleared Staging directory"},
        {"activate", {"-activate"}, "yes\n", [] {}, 0, {""}, "", "System is going to be rebooted in 90 seconds"},
        {"activate, the reboot refused", {"-activate"}, "yes\n",
         [] { scriptAnswer("esxcli", "system_shutdown_reboot", "reboot refused", 1); }, 1,
         {"", "SystemNotInMaintenanceMode"}, "SystemNotInMaintenanceMode", "Reboot Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program("comp1", 0);
        layRepository(kComp1Entry);
        layQueue(queue({wait("0"), apply(1, "comp1.zip")}));
        setSettings(std::string(R"({"MessageID":")") + kFound +
                    R"(","RebootOptions":{"Action":"IfNeeded","DelaySeconds":90,"RebootMessage":"x"}})");
        c.setUp();
        const KavoRun run = kavo(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(c.printed)) << run.out.toStdString();
        for (int n : {1, 2})
            EXPECT_TRUE(patchesAre(*this, n, {}));
        EXPECT_EQ(settingsValues("MessageID"), c.messageIds);
        EXPECT_EQ(settingsNow("MessageID"), c.finalMessageId);
        EXPECT_EQ(itemNow(2)["State"].asString(), "Pending");
        EXPECT_FALSE(readAll("/var/ombra/Component.log").contains("comp1")) << "nothing is installed";
    }
}
