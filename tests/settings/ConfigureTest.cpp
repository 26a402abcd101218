// CONFIGURE's tasks against the simulator: the actuator fetched in pieces,
// checked and run, each result written back and copied to the manager.
#include "ConfigureFixture.h"
#include "KavoProcess.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace kavotest {
namespace {

class Configure : public ConfigureFixture
{
protected:
    static constexpr const char* kBios = "biosActuatorZIP";
    static constexpr const char* kStorage = "localStorageActuatorZIP";

    // A signed actuator of the type in `pieces` pieces.
    QByteArray lay(const char* name, int exitCode, int pieces, const char* signer = kDevKey)
    {
        const QByteArray zip = actuator(exitCode, name);
        stageSignature(name, sign(zip, signer));
        putPieces(name, zip, pieces);
        return zip;
    }
};

// Two tasks, one of each kind: the BIOS actuator joined from twelve pieces
// in numeric order, the storage one a single piece; python gets the joined
// file as its one argument and runs in the configuration folder; both end
// "Activated" with "Success", each write to the tool's list followed by the
// manager's copy.
TEST_F(Configure, TwoTasksRunInOrderAndSucceed)
{
    const QByteArray bios = lay(kBios, 0, 12);
    const QByteArray storage = lay(kStorage, 0, 1);
    managerTasks({task("STORAGE", 2, "/tmp/localStorageActuatorZIP"), task("bios", 1, "/tmp/biosActuatorZIP")});
    m_session.tovi().getHIntentList("tasksettings", "TaskSettings");
    m_sim.mark();
    blobs().journal().clear();
    const int signing = toolCalls("gpg").size();   // the test's own signing
    EXPECT_EQ(configure(options({{"OPTIONS", "bios,localstorage"}})), 0);
    // One listing per task, one read of each piece.
    using Op = sim::BlobJournal::Operation;
    EXPECT_EQ(blobs().journal().entries(Op::List, "tmp").size(), 2u);
    EXPECT_EQ(blobs().journal().entries(Op::Read, "tmp").size(), 13u);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(blobs().journal().entries(Op::Read, "tmp", kBios + std::to_string(i)).size(), 1u) << i;
    EXPECT_EQ(blobs().journal().entries(Op::Read, "tmp", kStorage).size(), 1u);
    // Each run hashes the archive python was given: the joined pieces.
    EXPECT_EQ(runs(), (QStringList{runLine(kBios, bios), runLine(kStorage, storage)}));
    const std::vector<std::pair<std::string, std::string>> done = {{"Activated", "Success"}, {"Activated", "Success"}};
    EXPECT_EQ(results(kTaskSettings), done);
    EXPECT_EQ(results(kManagerTasks), done);
    // gpg ran on a private home each time, which is gone; the user's own
    // keyring was never made.
    const QStringList gpgCalls = toolCalls("gpg").mid(signing);
    ASSERT_FALSE(gpgCalls.isEmpty());
    for (const QString& call : gpgCalls)
        EXPECT_TRUE(call.startsWith("--homedir /tmp/kavo-gpg-")) << call.toStdString();
    EXPECT_TRUE(QDir("/tmp").entryList({"kavo-gpg-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + "/.gnupg"));
    EXPECT_EQ(toolCalls("python"), (QStringList{QString(kConfigure) + kBios, QString(kConfigure) + kStorage}));
    // Both started with argument lists, never through a shell.
    for (const char* tool : {"gpg", "python"}) {
        EXPECT_EQ(toolCallers(tool).size(), toolCalls(tool).size()) << tool;
        EXPECT_FALSE(calledThroughAShell(tool)) << tool;
    }
    const std::string own = "PATCH " + std::string(kTaskSettings), copy = "PATCH " + std::string(kManagerTasks);
    EXPECT_EQ(m_sim.writes(), (std::vector<std::string>{own, copy, own, copy, own, copy, own, copy}));
}

} // namespace
} // namespace kavotest

namespace kavotest {
namespace {

using Results = std::vector<std::pair<std::string, std::string>>;

// One BIOS task and its failures: (MessageID, whether the actuator ran).
TEST_F(Configure, OneTaskFailureTable)
{
    const struct
    {
        const char* name;
        const char* type;
        const char* programName;
        std::function<void()> arrange;
        std::pair<std::string, std::string> result;
        bool ran;
    } cases[] = {
        {"BIOS exit 1", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 1, 3); },
         {"Failed", "BiosSettingFailLoadSettingsBlob"}, true},
        {"BIOS exit 2", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 2, 1); },
         {"Failed", "BiosSettingFailLoadCurrentSettings"}, true},
        {"BIOS exit 3", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 3, 1); },
         {"Failed", "BiosSettingFailApplySettings"}, true},
        {"BIOS exit 4", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 4, 2); },
         {"Failed", "BiosSettingFailValidateSettings"}, true},
        {"BIOS exit 101", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 101, 1); },
         {"Failed", "BiosSettingInternalError"}, true},
        {"BIOS exit 201", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 201, 1); },
         {"Failed", "BiosWriteResultToBlobFailed"}, true},
        {"BIOS exit 16", "BIOS", "/tmp/biosActuatorZIP", [this] { lay(kBios, 16, 1); },
         {"Failed", "IncorrectExitCodeForConfigure"}, true},
        {"storage exit 16 succeeds", "STORAGE", "/tmp/localStorageActuatorZIP",
         [this] { lay(kStorage, 16, 2); }, {"Activated", "Success"}, true},
        {"storage exit 12", "STORAGE", "/tmp/localStorageActuatorZIP", [this] { lay(kStorage, 12, 1); },
         {"Failed", "IncorrectExitCodeForConfigure"}, true},
        {"a good signature by a foreign key", "BIOS", "/tmp/biosActuatorZIP",
         [this] { lay(kBios, 0, 2, kForeignKey); }, {"Failed", "SignatureValidationFailed"}, false},
        {"a tampered piece", "BIOS", "/tmp/biosActuatorZIP",
         [this] {
             lay(kBios, 0, 2);
             std::string piece;
             blobs().get("tmp", "biosActuatorZIP2", piece);
             blobs().put("tmp", "biosActuatorZIP2", piece + "x");
         },
         {"Failed", "SignatureValidationFailed"}, false},
        {"no signature staged", "BIOS", "/tmp/biosActuatorZIP",
         [this] { putPieces(kBios, actuator(0, kBios), 2); }, {"Failed", "SignatureValidationFailed"},
         false},
        {"a signature without a key staged beside it", "BIOS", "/tmp/biosActuatorZIP",
         [this] {
             const QByteArray zip = actuator(0, kBios);
             writeFile(QString(kSignatures) + kBios + ".sig", sign(zip, kDevKey));
             putPieces(kBios, zip, 2);
         },
         {"Failed", "SignatureValidationFailed"}, false},
        {"one numbered piece is not the actuator", "BIOS", "/tmp/biosActuatorZIP",
         [this] {
             const QByteArray zip = actuator(0, kBios);
             stageSignature(kBios, sign(zip, kDevKey));
             blobs().put("tmp", "biosActuatorZIP7", zip.toStdString());
         },
         {"Failed", "SignatureValidationFailed"}, false},
        {"no piece in the store", "BIOS", "/tmp/biosActuatorZIP", [] {},
         {"Failed", "ScriptReadFromBlobFailed"}, false},
        {"an earlier run's actuator is not used", "BIOS", "/tmp/biosActuatorZIP",
         [this] {
             const QByteArray zip = actuator(0, kBios);
             stageSignature(kBios, sign(zip, kDevKey));
             writeFile(QString(kConfigure) + kBios, zip);
         },
         {"Failed", "ScriptReadFromBlobFailed"}, false},
        {"a refused piece read: no stale piece stands in", "BIOS", "/tmp/biosActuatorZIP",
         [this] {
             const QByteArray zip = lay(kBios, 0, 3);
             writeFile(QString(kConfigure) + kBios + "2", zip.mid((zip.size() + 2) / 3, (zip.size() + 2) / 3));
             blobs().journal().refuse(sim::BlobJournal::Operation::Read, "tmp", "biosActuatorZIP2", -1);
         },
         {"Failed", "ScriptReadFromBlobFailed"}, false},
        {"a program name of two parts", "BIOS", "tmp/biosActuatorZIP", [this] { lay(kBios, 0, 1); },
         {"Failed", "InvalidConfigureScript"}, false},
        {"a program name ending in /", "BIOS", "/tmp/", [this] { lay(kBios, 0, 1); },
         {"Failed", "InvalidConfigureScript"}, false},
        {"a namespace with a blank", "BIOS", "/t mp/biosActuatorZIP", [this] { lay(kBios, 0, 1); },
         {"Failed", "InvalidConfigureScript"}, false},
        {"a namespace with ;", "BIOS", "/tmp;x/biosActuatorZIP", [this] { lay(kBios, 0, 1); },
         {"Failed", "InvalidConfigureScript"}, false},
        {"another type's actuator", "BIOS", "/tmp/localStorageActuatorZIP",
         [this] { lay(kStorage, 0, 1); }, {"Failed", "InvalidConfigureScript"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        blobs().clear();
        blobs().journal().clearRefusals();
        QDir(kSignatures).removeRecursively();
        QFile::remove(kRuns);
        c.arrange();
        managerTasks({task(c.type, 1, c.programName)});
        m_session.freshTovi();
        blobs().journal().clear();
        const bool succeeds = c.result.first == "Activated";
        EXPECT_EQ(configure(options({{"OPTIONS", "bios,localstorage"}})), succeeds ? 0 : 1);
        EXPECT_EQ(results(kTaskSettings), Results{c.result});
        EXPECT_EQ(results(kManagerTasks), Results{c.result});
        EXPECT_EQ(runs().size(), c.ran ? 1 : 0);
        if (c.result.second == "InvalidConfigureScript") {
            EXPECT_TRUE(blobs().journal().entries(sim::BlobJournal::Operation::List, "").empty() &&
                        blobs().journal().entries(sim::BlobJournal::Operation::List, "tmp").empty())
                << "nothing listed";
        }
    }
}

} // namespace
} // namespace kavotest

namespace kavotest {
namespace {

// Several tasks: which run, in which order, and what stays as it was.
TEST_F(Configure, TaskWalkTable)
{
    const char* const bios = "/tmp/biosActuatorZIP";
    const char* const storage = "/tmp/localStorageActuatorZIP";
    const struct
    {
        const char* name;
        std::vector<Json::Value> tasks;
        HIntentList options;
        int biosExit, storageExit;
        int result;
        Results expected;
        QStringList ran;   // actuator tags in run order
    } cases[] = {
        {"two tasks of one Order both run, in list order",
         {task("STORAGE", 1, storage), task("BIOS", 1, bios)}, options({{"OPTIONS", "bios,localstorage"}}), 0, 0, 0,
         {{"Activated", "Success"}, {"Activated", "Success"}}, {kStorage, kBios}},
        {"the second of three fails: the third stays pending",
         {task("BIOS", 1, bios), task("STORAGE", 2, storage), task("BIOS", 3, bios)},
         options({{"OPTIONS", "bios,localstorage"}}), 0, 12, 1,
         {{"Activated", "Success"}, {"Failed", "IncorrectExitCodeForConfigure"}, {"Pending", ""}},
         {kBios, kStorage}},
        {"only local storage: BIOS tasks stay pending",
         {task("BIOS", 1, bios), task("storage", 2, storage)}, options({{"OPTIONS", "localstorage"}}), 0, 0, 0,
         {{"Pending", ""}, {"Activated", "Success"}}, {kStorage}},
        {"a task in Idle is skipped and the walk goes on",
         {task("BIOS", 1, bios, "Idle"), task("STORAGE", 2, storage)}, options({{"OPTIONS", "bios,localstorage"}}), 0,
         0, 0, {{"Idle", ""}, {"Activated", "Success"}}, {kStorage}},
        {"tasks of another type are passed over",
         {task("NIC", 1, bios), task("BIOS", 2, bios)}, options({{"OPTIONS", "bios"}}), 0, 0, 0,
         {{"Pending", ""}, {"Activated", "Success"}}, {kBios}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        blobs().clear();
        QDir(kSignatures).removeRecursively();
        QFile::remove(kRuns);
        const QByteArray biosZip = actuator(c.biosExit, kBios), storageZip = actuator(c.storageExit, kStorage);
        putPieces(kBios, biosZip, 2);
        putPieces(kStorage, storageZip, 3);
        stageSignature(kBios, sign(biosZip, kDevKey));
        writeFile(QString(kSignatures) + kStorage + ".sig", sign(storageZip, kDevKey));
        managerTasks(c.tasks);
        m_session.freshTovi();
        EXPECT_EQ(configure(c.options), c.result);
        EXPECT_EQ(results(kTaskSettings), c.expected);
        QStringList ran;
        for (const QString& line : runs())
            ran << line.section(' ', 0, 0);
        EXPECT_EQ(ran, c.ran);
    }
}

// Admission and the runs that change nothing: the messages, the result, and
// no task written.
TEST_F(Configure, AdmissionAndNothingToDo)
{
    const struct
    {
        const char* name;
        bool offline;
        std::vector<Json::Value> tasks;
        HIntentList options;
        const char* logged;
    } cases[] = {
        {"not offline", false, {task("BIOS", 1, "/tmp/biosActuatorZIP")}, options({{"OPTIONS", "bios"}}),
         "Configure Command, Mode is recognised as Online. Will not continue"},
        {"no option", true, {task("BIOS", 1, "/tmp/biosActuatorZIP")}, options({{"OPTIONS", "nic"}}),
         "None of the flags are set. Configure operation will not do anything."},
        {"no task with its members", true,
         {Json::Value(Json::objectValue)}, options({{"OPTIONS", "bios"}}), nullptr},
        {"stage with a kind: only the stage runs", true, {task("BIOS", 1, "/tmp/biosActuatorZIP", "Pending", "")},
         options({{"STAGE", ""}, {"OPTIONS", "bios"}}), "Floppy URI not found in TaskSettings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        managerTasks(c.tasks);
        // A manager's list that fails its check is not copied: the tool's
        // own holds the same.
        m_sim.redfish().namespaces().setPage(kTaskSettings, m_sim.page(kManagerTasks));
        m_session.freshTovi();
        m_session.tovi().getHIntentList("tasksettings", "TaskSettings");
        m_sim.mark();
        EXPECT_EQ(configure(c.options, c.offline), 1);
        for (const std::string& call : m_sim.calls()) {
            EXPECT_EQ(call.rfind("GET ", 0), 0u) << call;
        }
        if (c.logged) {
            EXPECT_GE(logCount("", c.logged), 1) << c.logged;
        }
    }
}

// The real program outside the offline environment (QUELLAN unset): the
// refusal on the console and exit status 1; the actuator is neither listed,
// read nor run and no task is written.
TEST_F(Configure, TheProgramOnlineRefusesAndTouchesNothing)
{
    ASSERT_FALSE(qEnvironmentVariableIsSet("QUELLAN"));
    lay(kBios, 0, 1);
    managerTasks({task("BIOS", 1, "/tmp/biosActuatorZIP")});
    m_sim.redfish().namespaces().setPage(kTaskSettings, m_sim.page(kManagerTasks));
    m_sim.mark();
    blobs().journal().clear();
    const KavoRun run = runKavo({"-configure", "options=bios"});
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Configure Command, Mode is recognised as Online. Will not continue"))
        << run.out.toStdString();
    for (const std::string& call : m_sim.calls())
        EXPECT_EQ(call.rfind("GET ", 0), 0u) << call;
    using Op = sim::BlobJournal::Operation;
    EXPECT_TRUE(blobs().journal().entries(Op::List, "tmp").empty());
    EXPECT_TRUE(blobs().journal().entries(Op::Read, "tmp").empty());
    EXPECT_EQ(results(kTaskSettings), (Results{{"Pending", ""}}));
    EXPECT_EQ(results(kManagerTasks), (Results{{"Pending", ""}}));
    EXPECT_TRUE(toolCalls("python").isEmpty());
    EXPECT_TRUE(runs().isEmpty());
}

// Where the results go: with "serversettings" the manager's list alone; a
// final result the controller refuses ends the command with 1 and an ERROR
// line although the actuator succeeded.
TEST_F(Configure, ResultWritesTable)
{
    const std::string copy = "PATCH " + std::string(kManagerTasks);
    const struct
    {
        const char* name;
        bool serverSettings;
        bool refuseFinal;
        int result;
        std::vector<std::string> writes;   // empty: not checked (the adapter's retries)
        Results tool;                      // the tool's list afterwards
    } cases[] = {
        {"the manager's list only", true, false, 0, {copy, copy}, {{"Pending", ""}}},
        {"a refused final write", false, true, 1, {}, {{"Running", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kRuns);
        const QByteArray zip = actuator(0, kBios);
        stageSignature(kBios, sign(zip, kDevKey));
        putPieces(kBios, zip, 2);
        managerTasks({task("BIOS", 1, "/tmp/biosActuatorZIP")});
        m_session.freshTovi();
        m_session.tovi().getHIntentList("tasksettings", "TaskSettings");
        if (c.refuseFinal) {
            sim::RedfishService::Scripted refusal{500, "{}", {}, 10};
            refusal.through = 1;
            m_sim.redfish().script("PATCH", kTaskSettings, refusal);
        }
        m_sim.mark();
        EXPECT_EQ(configure(options({{"OPTIONS", "bios"}}), true, c.serverSettings), c.result);
        EXPECT_EQ(runs().size(), 1);
        if (!c.writes.empty()) {
            EXPECT_EQ(m_sim.writes(), c.writes);
            EXPECT_EQ(results(kManagerTasks), (Results{{"Activated", "Success"}}));
        }
        EXPECT_EQ(results(kTaskSettings), c.tool);
        if (c.refuseFinal) {
            EXPECT_EQ(logCount("ERROR", "The result of the BIOS task could not be written"), 1);
        }
    }
}

// An actuator that outlives its 75 minutes: the run is given exactly
// 4,500,000 ms and ended when they are up, "UnableToRunScript", no process
// of it left. The scale makes those 75 minutes 13.5 s of real time, above
// the floor the clock keeps for peers, so the kill comes at the limit itself.
TEST_F(Configure, AHangingActuatorIsEndedAfterSeventyFiveMinutes)
{
    CClock::setScale(0.003);
    const QByteArray zip = actuator(-1, kBios);
    stageSignature(kBios, sign(zip, kDevKey));
    putPieces(kBios, zip, 1);
    managerTasks({task("BIOS", 1, "/tmp/biosActuatorZIP")});
    CClock::clearAskedWaits();
    const int64_t start = CClock::nowMs();
    EXPECT_EQ(configure(options({{"OPTIONS", "bios"}})), 1);
    const int64_t elapsed = CClock::nowMs() - start;
    const std::vector<int64_t> timeouts = CClock::askedPeerTimeouts();
    EXPECT_EQ(std::count(timeouts.begin(), timeouts.end(), 4500000), 1);
    // The kill time: from the actuator's start (its run line) to the end
    // of the command, within 2.5 minutes of the limit.
    ASSERT_EQ(runs().size(), 1);
    const double sinceStart =
        double(QFileInfo(kRuns).lastModified().msecsTo(QDateTime::currentDateTime())) / CClock::scale();
    EXPECT_GE(elapsed, 4500000);
    EXPECT_NEAR(sinceStart, 4500000.0, 150000.0);
    EXPECT_EQ(results(kTaskSettings), (Results{{"Failed", "UnableToRunScript"}}));
    EXPECT_EQ(logCount("INFO", "Unable to run configure script"), 1);
    QProcess ps;
    ps.start("pgrep", {"-f", "biosActuatorZIP"});
    ps.waitForFinished(10000);
    EXPECT_EQ(ps.readAllStandardOutput(), "");
}

} // namespace
} // namespace kavotest
