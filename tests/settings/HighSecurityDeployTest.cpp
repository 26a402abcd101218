// The high-security offline deploy in a host sandbox: the install set on a
// folder the fake mount table shows as a USB mount, zipped components on the
// boot media (firmware programs that append "<name> <arguments> in <folder>"
// to the shared component log, and offline bundles the fake esxcli
// installs), each selected entry through the queued road's installer.
#include "HostTest.h"
#include "ControllerTest.h"
#include "RootOnly.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CHighSecurityOfflineDeployCommandExecutor.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <json/json.h>

namespace kavotest {
namespace {

const QString kFloppy = QStringLiteral("/media/hsfloppy");
const QString kPackages = QStringLiteral("/mnt/boot/packages");
const QString kSwPackages = QStringLiteral("/mnt/boot/zorb/swpackages");
const QString kStaging = QString::fromLatin1(kavotest::kStagingDirectory);
const QString kComponentLog = QStringLiteral("/var/ombra/Component.log");

// Zips the files (name -> content) as `zipPath` with Debian's zip.
void zipFiles(const QString& zipPath, const std::vector<std::pair<QString, QByteArray>>& files)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList names;
    for (const auto& file : files) {
        writeFile(folder.filePath(file.first), file.second);
        names << file.first;
    }
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    QFile::remove(zipPath);
    QProcess zip;
    zip.setWorkingDirectory(folder.path());
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-X"), zipPath} + names);
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
}

// "<name>.zip" holding the firmware program "<name>.vmexe".
void program(const QString& folder, const QString& name, int exitCode)
{
    const QByteArray script = QStringLiteral("#!/bin/sh\necho \"%1 $*\" >>%2\nexit %3\n")
                                  .arg(name, kComponentLog)
                                  .arg(exitCode)
                                  .toUtf8();
    zipFiles(folder + "/" + name + ".zip", {{name + ".vmexe", script}});
}

// "<name>.zip" wrapping an offline bundle that installs successfully.
void bundle(const QString& folder, const QString& name)
{
    QTemporaryDir inner;
    const QString bundleZip = inner.filePath(name + "-bundle.zip");
    zipFiles(bundleZip, {{"index.xml", "<vendor-index/>"}, {"vib-" + name + ".vib", "vib"}});
    zipFiles(folder + "/" + name + ".zip", {{name + "-bundle.zip", readAll(bundleZip)}});
}

// One entry of the install set, meant for this program unless changed.
Json::Value entry(const char* filename, const char* parameters = "", const Json::Value& wait = Json::Value())
{
    Json::Value e(Json::objectValue);
    e["UpdatableBy"].append("RuntimeAgent");
    e["Command"] = "ApplyUpdate";
    e["Filename"] = filename;
    e["ExecutionParameters"] = parameters;
    if (!wait.isNull())
        e["WaitTimeSeconds"] = wait;
    return e;
}

class HighSecurityDeploy : public ControllerTest
{
protected:
    HighSecurityDeploy() : ControllerTest(Layout::Providers) {}

    void SetUp() override
    {
        ControllerTest::SetUp();
        CClock::setScale(0.001);
        floppyAttached(true);
    }

    static void floppyAttached(bool attached)
    {
        writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n"
                                            + (attached ? "/dev/disks/usb-vmedia on " + kFloppy.toUtf8()
                                                              + " type vfat (rw)\n"
                                                        : QByteArray()));
        QDir().mkpath(kFloppy);
    }
    static void installSet(const std::vector<Json::Value>& entries)
    {
        Json::Value set(Json::objectValue);
        set["Sequence"] = Json::Value(Json::arrayValue);
        for (const Json::Value& e : entries)
            set["Sequence"].append(e);
        writeFile(kFloppy + "/installset.json", QByteArray::fromStdString(Json::FastWriter().write(set)));
    }

    int deploy(bool offline = true)
    {
        CClock::clearAskedWaits();
        m_sim.mark();
        CHighSecurityOfflineDeployCommandExecutor executor(false, true, m_session.tovi(), offline);
        const int result = executor.execute();
        EXPECT_TRUE(m_sim.calls().empty()) << "nothing is asked of the controller";
        return result;
    }

    // The program runs the shared component log holds, in order.
    static QStringList programRuns()
    {
        return QString::fromUtf8(readAll(kComponentLog)).split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^p\\d"));
    }
    // The fake esxcli's install calls, the bundle path cut to its name.
    static QStringList bundleInstalls()
    {
        QStringList out;
        for (const QString& call : toolCalls("esxcli"))
            if (call.startsWith("software vib install "))
                out << call.section(" -d ", 0, 0) + " -d " + QFileInfo(call.section(" -d ", 1)).fileName();
        return out;
    }
    // The deployment step's log lines, in order.
    static std::string deployments()
    {
        QStringList out;
        for (const LogEntry& e : logEntries())
            if (e.message.startsWith("Deploying component (") && e.message.contains(") with parameters ("))
                out << e.message;
        return out.join('\n').toStdString();
    }
    static QStringList staged()
    {
        QStringList names = QDir(kStaging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeOne(kavotest::kStagingMarker);
        return names;
    }
};

// The walk over a whole install set: programs and a bundle in set order with
// their non-empty parameters as words, the waits each entry asks for (the
// number 30 and the text "30" alike, a text that is no integer none), the
// same file twice deployed twice, entries for others passed over.
TEST_F(HighSecurityDeploy, EveryEntryDeployedInOrderIsZero)
{
    KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    program(kPackages, "p1", 0);
    program(kPackages, "p2", 1);   // asks for a reset: still deployed
    bundle(kPackages, "b1");
    program(kPackages, "p9", 0);   // named only by entries for others
    Json::Value twoAgents = entry("p9.zip");
    twoAgents["UpdatableBy"].append("Halyard");
    Json::Value otherCommand = entry("p9.zip");
    otherCommand["Command"] = "Stage";
    Json::Value noParameters = entry("p9.zip");
    noParameters.removeMember("ExecutionParameters");
    Json::Value lowerCase = entry("p2.zip", "", 30);
    lowerCase["UpdatableBy"][0] = "runtimeagent";
    lowerCase["Command"] = "applyupdate";
    installSet({entry("p1.zip", "-a  b", "30"), twoAgents, entry("b1.zip", "--no-sig-check"), otherCommand,
                lowerCase, noParameters, entry("p1.zip", "", "x")});

    EXPECT_EQ(deploy(), 0);
    EXPECT_EQ(deployments(), "Deploying component (p1.zip) with parameters (-a  b)\n"
                             "Deploying component (b1.zip) with parameters (--no-sig-check)\n"
                             "Deploying component (p2.zip) with parameters ()\n"
                             "Deploying component (p1.zip) with parameters ()");
    // An empty parameter list gives a program its default switches.
    EXPECT_EQ(programRuns(), (QStringList{"p1 -a b", "p2 -s -f", "p1 -s -f"}));
    EXPECT_EQ(bundleInstalls(), QStringList{"software vib install --no-sig-check -d b1-bundle.zip"});
    EXPECT_EQ(waitsOf(30000), 2);
    // The packages stay staged; nothing an entry for others named is copied,
    // no working copy is left.
    EXPECT_EQ(staged(), (QStringList{"b1.zip", "p1.zip", "p2.zip"}));
}

// Entries that are not deployed make the result 1; the others are deployed
// all the same. A name that is no literal base name is refused before the
// copy, so a wildcard widens nothing.
TEST_F(HighSecurityDeploy, NotDeployedEntriesTable)
{
    KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    const struct
    {
        const char* name;
        std::vector<Json::Value> entries;
        QStringList runs;
        const char* error;   // an ERROR line the run logs
        QStringList staged;
    } cases[] = {
        {"a failing program", {entry("p1.zip"), entry("p7.zip")}, {"p1 -s -f", "p7 -s -f"}, "", {"p1.zip", "p7.zip"}},
        {"a package the media lack, no wait after it",
         {entry("p1.zip"), entry("gone.zip", "", 30)},
         {"p1 -s -f"},
         "Component gone.zip do not exist in the staging directory",
         {"p1.zip"}},
        {"a wildcard", {entry("*.zip"), entry("p1.zip")}, {"p1 -s -f"},
         "Component *.zip is not a plain file name; it is not deployed", {"p1.zip"}},
        {"a way up", {entry("../x.zip"), entry("p1.zip")}, {"p1 -s -f"},
         "Component ../x.zip is not a plain file name; it is not deployed", {"p1.zip"}},
        {"a sub-folder", {entry("a/b.zip"), entry("p1.zip")}, {"p1 -s -f"},
         "Component a/b.zip is not a plain file name; it is not deployed", {"p1.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(kStaging).removeRecursively();
        QDir("/mnt/boot").removeRecursively();
        QFile::remove(kComponentLog);
        program(kPackages, "p1", 0);
        program(kPackages, "p7", 7);
        program("/mnt/boot", "x", 0);   // beside the package folder
        QDir().mkpath(kPackages + "/a");
        program(kPackages + "/a", "b", 0);
        installSet(c.entries);
        EXPECT_EQ(deploy(), 1);
        EXPECT_EQ(programRuns(), c.runs);
        EXPECT_EQ(waitsOf(30000), 0);
        if (*c.error) {
            EXPECT_EQ(logCount("ERROR", c.error), 1) << logText().toStdString();
        }
        EXPECT_EQ(staged(), c.staged);
    }
}

// The package copy's two hours: read after every tenth file, a copy that
// has used more stops and fails, one at the limit goes on.
TEST_F(HighSecurityDeploy, TheCopyHasTwoHours)
{
    KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    std::vector<Json::Value> entries;
    std::vector<QByteArray> names;
    for (int i = 1; i <= 11; ++i) {
        names.push_back(QByteArray("p") + QByteArray::number(i));
        program(kPackages, names.back(), 0);
        entries.push_back(entry((names.back() + ".zip").constData()));
    }
    installSet(entries);
    for (const int64_t elapsed : {int64_t(7200001), int64_t(7200000)}) {
        SCOPED_TRACE(elapsed);
        QDir(kStaging).removeRecursively();
        QFile::remove(kComponentLog);
        CGlobal::g_timer.pinElapsedForTest(elapsed);
        const bool over = elapsed > 7200000;
        EXPECT_EQ(deploy(), over ? 1 : 0);
        EXPECT_EQ(programRuns().size(), over ? 0 : 11);
        EXPECT_EQ(logCount("ERROR", "Unable to copy folder"), 1);
    }
    CGlobal::g_timer.pinElapsedForTest(-1);
}

// Where the packages come from, and a rerun: the package an earlier run left
// in the staging directory is replaced by the media's and deployed again.
TEST_F(HighSecurityDeploy, PackageFolderAndRerun)
{
    KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    program(kSwPackages, "p1", 0);
    installSet({entry("p1.zip")});
    EXPECT_EQ(deploy(), 0) << "without /mnt/boot/packages the packages come from zorb/swpackages";
    EXPECT_EQ(programRuns(), QStringList{"p1 -s -f"});

    program(kSwPackages, "p1", 7);
    EXPECT_EQ(deploy(), 1) << "the rerun installs the media's package, not the staged one";
    program(kPackages, "p1", 0);
    EXPECT_EQ(deploy(), 0) << "packages/ comes first";
    EXPECT_EQ(programRuns(), (QStringList{"p1 -s -f", "p1 -s -f", "p1 -s -f"}));
}

// Runs that deploy nothing end with 1 and an ERROR line (the install set's
// text for one without a selected entry); nothing is installed.
TEST_F(HighSecurityDeploy, RunsThatDeployNothingTable)
{
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        bool offline;
        const char* line;
    } cases[] = {
        {"online", [] {}, false, "This command is not supported; it is supported only in offline mode"},
        {"no USB mount", [] { floppyAttached(false); }, true, "Unable to detect floppy mount location"},
        {"no install set on the floppy", [] { QFile::remove(kFloppy + "/installset.json"); }, true,
         "Could not find the installset.json file in all available mount paths"},
        {"nothing selected", [] { writeFile(kFloppy + "/installset.json", R"({"Sequence":[{"Command":"x"}]})"); },
         true,
         R"(No component found in installset.json or error while parsing file; file content: {"Sequence":[{"Command":"x"}]})"},
        {"no package folder", [] { QDir("/mnt/boot").removeRecursively(); }, true, "Unable to copy folder"},
        {"a staging directory others may write",
         [] {
             QDir().mkpath("/var/tmp/kavo");
             QFile::setPermissions("/var/tmp/kavo", QFileDevice::Permissions(0x7777));
         },
         true, ""},
        {"a link in the staging directory's place",
         [] {
             QDir().mkpath("/tmp/elsewhere");
             QDir().mkpath("/var/tmp/kavo");
             QFile::link("/tmp/elsewhere", kStaging);
         },
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kStaging);
        QDir(kStaging).removeRecursively();
        QFile::setPermissions("/var/tmp/kavo", QFileDevice::Permissions(0x7700));
        QFile::remove(kComponentLog);
        floppyAttached(true);
        program(kPackages, "p1", 0);
        installSet({entry("p1.zip")});
        c.arrange();
        EXPECT_EQ(deploy(c.offline), 1);
        EXPECT_TRUE(programRuns().isEmpty());
        if (*c.line) {
            EXPECT_EQ(logCount("", c.line), 1) << logText().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists("/tmp/elsewhere/p1.zip"));
    }
}

// DEPLOY with "offlinehighsecurity" among its options (any case) builds this
// executor in either update road, and writes no verification choice.
TEST_F(HighSecurityDeploy, TheFactoryBuildsItForTheOption)
{
    const auto record = [](const char* name) {
        auto r = QSharedPointer<CHIntent>::create();
        r->amm("parameter_name", QString(name));
        return r;
    };
    for (bool pendleMode : {false, true}) {
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, true, true, pendleMode);
        QSharedPointer<CCommandExecutor> out;
        m_sim.mark();
        ASSERT_TRUE(factory.create(4, {record("noautoverify"), record("OfflineHighSecurity")}, out));
        EXPECT_TRUE(out.dynamicCast<CHighSecurityOfflineDeployCommandExecutor>()) << pendleMode;
        for (const std::string& call : m_sim.calls())
            EXPECT_EQ(call.rfind("GET ", 0), 0u) << call;
    }
}

} // namespace
} // namespace kavotest
