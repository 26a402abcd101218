// The engine adapter's build-file test, and its log gathering with the fake
// engine script (tests/host/tools/gatherlogs.sh): which copy runs, with which
// arguments, the name it reports and the archive's rename, and the logs
// folder. The gathering runs in the probe, copied beside where the program
// lies (/opt/kavo/bin), since the program's copy of the script is found
// there.
#include "CGlobal.h"
#include "EngineLogs.h"
#include "Files.h"
#include "KavoPaths.h"
#include "LogFile.h"
#include "SandboxPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

const QString kBin = QStringLiteral("/opt/kavo/bin");
const QString kStaging = QString::fromLatin1(kavotest::kStagingDirectory);
const QString kAnswers = QStringLiteral("/fakehost/answers/gatherlogs.sh");
const QString kCalls = QStringLiteral("/fakehost/log/gatherlogs.sh.log");

struct Gathered
{
    bool ok = false;
    QString archive;   // archivePath when ok
};

using kavotest::writeFile;

class EngineLogs : public testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        ASSERT_TRUE(QDir().mkpath(kStaging));
        const QString probe = kBin + "/gatherlogs-probe";
        ASSERT_TRUE(QFile::copy(GATHERLOGS_PROBE, probe));
        ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The fake laid as the program's copy, or as the engine's in a folder.
    static void layScript(const QString& folder)
    {
        ASSERT_TRUE(QFile::link(kavotest::sourceDir() + "/tests/host/tools/gatherlogs.sh",
                                folder + "/gatherlogs.sh"));
    }

    static Gathered gather(const QString& prefix, bool prefer, bool move, const QString& engineFolder, bool kavoLogs,
                           bool debugLogDir, bool withTempFolder = true)
    {
        // Each run's log alone: logged() reads what this run wrote.
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"probe_*.log"}))
            QFile::remove("/var/tmp/kavo/" + name);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KAVO_CLOCK_SCALE", "0.001");   // a hung script is given up at the floor
        if (!withTempFolder)
            environment.insert("KAVO_PROBE_NO_TEMP", "1");
        probe.setProcessEnvironment(environment);
        const auto flag = [](bool b) { return QString(b ? "1" : "0"); };
        probe.start(kBin + "/gatherlogs-probe",
                    {prefix, flag(prefer), flag(move), engineFolder, flag(kavoLogs), flag(debugLogDir)});
        EXPECT_TRUE(probe.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
        Gathered g;
        g.ok = out.startsWith("gathered=1 archive=");
        if (g.ok)
            g.archive = out.mid(int(strlen("gathered=1 archive=")));
        else
            EXPECT_EQ(out, "gathered=0");
        return g;
    }

    // The fake's call log, a line per call (an empty one for no arguments).
    static QStringList calls()
    {
        QStringList lines = kavotest::fileText(kCalls).split('\n');
        lines.removeLast();
        return lines;
    }

    // Entries of the last run's log.
    static int logged(const QString& type, const QString& message)
    {
        return kavotest::logCountInFiles("/var/tmp/kavo", "probe_*.log", type, message);
    }
};

TEST_F(EngineLogs, TheProgramShipsNoScript)
{
    EXPECT_FALSE(QFile::exists(kBin + "/gatherlogs.sh"));
    EXPECT_FALSE(gather("Stage", true, false, kStaging, false, false).ok);
    EXPECT_EQ(logged("WARN", "Unable to collect logs ; gatherlogs file doesn't exist"), 1);
    EXPECT_TRUE(calls().isEmpty());
}

// Which copy runs: the engine's only when preferred, the program's
// otherwise; the script runs in its folder, where its archive lands.
TEST_F(EngineLogs, CopyChoice)
{
    const struct
    {
        bool engineCopy, programCopy, prefer;
        const char* ranIn;   // nullptr: nothing ran
    } cases[] = {
        {true, true, true, "/var/tmp/kavo/stagingdirectory"},
        {true, true, false, "/opt/kavo/bin"},
        {true, false, true, "/var/tmp/kavo/stagingdirectory"},
        {true, false, false, nullptr},
        {false, true, true, "/opt/kavo/bin"},
        {false, true, false, "/opt/kavo/bin"},
        {false, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engineCopy << c.programCopy << c.prefer);
        QFile::remove(kBin + "/gatherlogs.sh");
        QFile::remove(kStaging + "/gatherlogs.sh");
        if (c.engineCopy)
            layScript(kStaging);
        if (c.programCopy)
            layScript(kBin);
        const int before = calls().size();
        const Gathered g = gather("Deploy", c.prefer, false, kStaging, false, false);
        EXPECT_EQ(g.ok, c.ranIn != nullptr);
        EXPECT_EQ(calls().size(), before + (c.ranIn ? 1 : 0));
        if (c.ranIn) {
            EXPECT_EQ(QFileInfo(g.archive).absolutePath(), c.ranIn);
            EXPECT_TRUE(QFileInfo(g.archive).fileName().startsWith("Deploy_MIREL_KAVO_Logs_"));
        }
        EXPECT_EQ(logged("WARN", "Unable to collect logs ; gatherlogs file doesn't exist"), c.ranIn ? 0 : 1);
        EXPECT_EQ(logged("INFO", QString("file exists %1").arg(c.engineCopy ? 1 : 0)), 1);
        EXPECT_EQ(logged("INFO", QString("app file exists %1").arg(c.programCopy ? 1 : 0)), 1);
    }
}

// The engine folder is the staging directory, from which root runs the
// engine's copy only when the staging-directory rule accepts it: a folder
// others may write has the program's copy run instead.
TEST_F(EngineLogs, AnEngineFolderTheRuleRefusesIsNotRunFrom)
{
    const QString open = QStringLiteral("/var/tmp/open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::Permissions(0x7777)));
    layScript(open);
    layScript(kBin);
    const Gathered g = gather("Deploy", true, false, open, false, false);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(QFileInfo(g.archive).absolutePath(), kBin);
    EXPECT_EQ(logged("WARN", "The staging directory /var/tmp/open is writable by others"), 1);
}

TEST_F(EngineLogs, ArgumentsInTheirOrder)
{
    layScript(kBin);
    const struct
    {
        bool kavoLogs, debugLogDir, tempFolder;
        const char* line;
    } cases[] = {
        {false, false, true, ""},
        {true, false, true, "-kavologs"},
        {false, true, true, "--debuglogdir /var/tmp/kavo/mirel"},
        {true, true, true, "--debuglogdir /var/tmp/kavo/mirel -kavologs"},
        // Without the temporary folder the engine folder takes the debug logs.
        {true, true, false, "--debuglogdir /tmp/engine/mirel -kavologs"},
    };
    QDir().mkpath("/tmp/engine");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (!c.tempFolder) {
            ASSERT_TRUE(QDir("/var/tmp/kavo").removeRecursively());
        }
        EXPECT_TRUE(gather("Error", false, false, c.tempFolder ? kStaging : "/tmp/engine", c.kavoLogs,
                           c.debugLogDir, c.tempFolder)
                        .ok);
        EXPECT_EQ(calls().value(calls().size() - 1, "<none>"), c.line);
    }
}

// The printed name is renamed to "<prefix>_<name>" beside the script; an
// archive of that name from an earlier run is replaced, not handed on, and
// is gone when the script names an archive that is not there.
TEST_F(EngineLogs, TheArchiveIsRenamedWithThePrefix)
{
    layScript(kBin);
    writeFile(kAnswers + "/size", "321");
    const Gathered first = gather("Error", false, false, kStaging, true, false);
    ASSERT_TRUE(first.ok);
    const QString name = QFileInfo(first.archive).fileName();
    EXPECT_TRUE(QRegularExpression("^Error_MIREL_KAVO_Logs_[0-9_]+\\.tar\\.gz$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(QFileInfo(first.archive).size(), 321);
    EXPECT_EQ(QDir(kBin).entryList({"*MIREL_KAVO_Logs_*"}), QStringList{name}) << "the printed name is gone";

    // The script reports the name of an archive that it leaves in place.
    const QString printed = name.mid(int(strlen("Error_")));
    writeFile(kBin + "/" + printed, "fresh");
    writeFile(kAnswers + "/name", printed.toUtf8());
    const Gathered second = gather("Error", false, false, kStaging, true, false);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.archive, first.archive);
    EXPECT_EQ(kavotest::fileText(second.archive), "fresh");
    EXPECT_EQ(logged("INFO", "Logs file name: " + first.archive), 1);

    // The same name again, but the script wrote no archive this time.
    ASSERT_FALSE(QFile::exists(kBin + "/" + printed));
    EXPECT_FALSE(gather("Error", false, false, kStaging, true, false).ok);
    EXPECT_EQ(logged("WARN", "Error while locating logs file"), 1);
    EXPECT_EQ(logged("INFO", "Logs file name: " + first.archive), 0);
    EXPECT_FALSE(QFile::exists(first.archive)) << "the earlier run's archive is not left to be taken for this one";
}

// What the script prints decides: a name, no name, a name that is no plain
// file name; its exit status does not; a script that never ends is stopped.
TEST_F(EngineLogs, TheReportedNameDecides)
{
    layScript(kBin);
    const struct
    {
        const char* out;      // nullptr: the built-in behaviour
        const char* leaves;   // the archive a scripted run leaves beside it
        const char* rc;
        bool hang;
        bool gathered;
        const char* warning;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, true, nullptr},
        {"Logs in ZORBMIREL_Logs_x.zip\n", "ZORBMIREL_Logs_x.zip", "3", false, true, nullptr},
        {"", nullptr, nullptr, false, false, "Error while locating logs file"},
        {"nothing gathered\n", nullptr, "1", false, false, "Error while locating logs file"},
        {"MIREL_KAVO_Logs_a/../../etc/x.tar.gz\n", nullptr, nullptr, false, false, "Error while locating logs file"},
        {"MIREL_KAVO_Logs_..tar.gz\n", nullptr, nullptr, false, false, "Error while locating logs file"},
        {nullptr, nullptr, nullptr, true, false, "Error while running gatherlogs process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out ? c.out : c.hang ? "hang" : "built in");
        QDir(kAnswers).removeRecursively();
        QDir().mkpath(kAnswers);
        if (c.out)
            writeFile(kAnswers + "/default.out", c.out);
        if (c.leaves)
            writeFile(kBin + "/" + c.leaves, "archive");
        if (c.rc)
            writeFile(kAnswers + "/default.rc", c.rc);
        if (c.hang)
            writeFile(kAnswers + "/hang", "");
        EXPECT_EQ(gather("Stage", false, false, kStaging, false, false).ok, c.gathered);
        if (c.warning) {
            EXPECT_EQ(logged("WARN", c.warning), 1);
        }
        // The script is given 300,000 ms on the process clock.
        EXPECT_EQ(logged("INFO", "Timeout occurred = 300000"), c.hang ? 1 : 0);
        if (c.out && strstr(c.out, "etc")) {
            EXPECT_EQ(logged("WARN", "The logs file name MIREL_KAVO_Logs_a/../../etc/x.tar.gz is not a plain file "
                                     "name"),
                      1);
        }
    }
    EXPECT_TRUE(QFile::exists("/etc/hostname")) << "nothing outside was renamed";
}

// With the move, the prefix's ".tar.gz" archives go into the logs folder,
// which keeps the six newest gathered archives; a ".zip" stays.
TEST_F(EngineLogs, MovedIntoTheLogsFolderWhichKeepsSix)
{
    const QString logs = "/var/tmp/kavo/logs";
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 6; ++i) {
        const QString path = logs + QString("/Stage_MIREL_KAVO_Logs_old%1.tar.gz").arg(i);
        writeFile(path, "old");
        utimbuf times{old.addSecs(i).toSecsSinceEpoch(), old.addSecs(i).toSecsSinceEpoch()};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    writeFile(logs + "/notes.txt", "not an archive");
    layScript(kStaging);
    const Gathered g = gather("Deploy", true, true, kStaging, false, false);
    ASSERT_TRUE(g.ok);
    EXPECT_FALSE(QFile::exists(g.archive)) << "moved, and archivePath still names the script folder";
    EXPECT_EQ(QFileInfo(g.archive).absolutePath(), kStaging);
    const QString moved = logs + "/" + QFileInfo(g.archive).fileName();
    EXPECT_TRUE(QFile::exists(moved));
    QStringList expected{"Stage_MIREL_KAVO_Logs_old1.tar.gz", "Stage_MIREL_KAVO_Logs_old2.tar.gz",
                         "Stage_MIREL_KAVO_Logs_old3.tar.gz", "Stage_MIREL_KAVO_Logs_old4.tar.gz",
                         "Stage_MIREL_KAVO_Logs_old5.tar.gz", QFileInfo(moved).fileName(), "notes.txt"};
    expected.sort();
    EXPECT_EQ(QDir(logs).entryList(QDir::Files, QDir::Name), expected);

    writeFile(kAnswers + "/default.out", "Logs in MIREL_KAVO_Logs_z.zip\n");
    writeFile(kStaging + "/MIREL_KAVO_Logs_z.zip", "zip");
    const Gathered zip = gather("Deploy", true, true, kStaging, false, false);
    ASSERT_TRUE(zip.ok);
    EXPECT_EQ(zip.archive, kStaging + "/Deploy_MIREL_KAVO_Logs_z.zip");
    EXPECT_TRUE(QFile::exists(zip.archive));
}

TEST(EngineBuild, DebrandedByTheBuildFile)
{
    const struct
    {
        QStringList files;
        bool debranded;
    } cases[] = {
        {{"mirel800_b1.txt"}, true},
        {{"mirel820_b14.txt", "readme.txt"}, true},
        {{"zorbmirel740_b2.txt"}, false},
        {{"mirel799_b1.txt"}, false},
        {{"zorbmirel753_b1.txt", "mirel801_b3.txt"}, true},
        {{"mirel800.txt"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(",").toStdString());
        QTemporaryDir folder;
        for (const QString& name : c.files)
            writeFile(folder.filePath(name), "build");
        EXPECT_EQ(::EngineLogs::isMirelDebranded(folder.path()), c.debranded);
    }
    EXPECT_FALSE(::EngineLogs::isMirelDebranded("/no/such/folder"));
}

} // namespace
