// The staging folder through the real kavo, in the host sandbox against the
// controller simulator of this process, its clock scaled. Every command that
// makes, empties, fills, runs from or deletes in the staging folder is run
// on every folder the staging-folder rule refuses (the host's system folders
// at depth one and two, kavo's own folders, the datastores, the shared
// temporary folders, a link, an open folder, another user's, a relative and
// a ".." name; what a default that is a link leads to; folders holding files
// kavo did not put there; folders below a folder or a link of another user;
// names with control characters, too long, or a default's in other
// letters): it ends with status 1, shows the rule's reason (in its log, for
// the quiet ones), and a snapshot of the host's trees is the same before and
// after. The folders the rule accepts still stage, deploy from the queue and
// clear, through the links every host has; a clear keeps only kavo's marker.
// While another user exchanges a folder on the way for a link, CLEARSTAGING
// never reaches what the link leads to.
#include "IsoImage.h"
#include "KavoProcess.h"
#include "LogFile.h"
#include "MirelScenario.h"
#include "QueueTables.h"
#include "RootOnly.h"
#include "SandboxPaths.h"
#include "StageBundle.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavotest;

namespace {

const QString kDatastore = QStringLiteral("/vmfs/volumes/5f1e-77aa-ds1");
const char* const kBundleUrl = "http://depot.example/bundles/B.iso";
const char* const kOwnPackage = "kavo-2.5.zip";
const uid_t kOtherUser = 4321;

// The host's system folders, each with a folder below it: one that the
// sandbox has where there is one.
const std::pair<const char*, const char*> kSystemFolders[] = {
    {"/altbootbank", "stage"}, {"/bin", "stage"},         {"/boot", "stage"},     {"/bootbank", "stage"},
    {"/dev", "shm"},           {"/etc", "init.d"},        {"/home", "stage"},     {"/lib", "stage"},
    {"/lib32", "stage"},       {"/lib64", "stage"},       {"/libx32", "stage"},   {"/locker", "stage"},
    {"/lost+found", "stage"},  {"/media", "stage"},       {"/mnt", "boot"},       {"/opt", "zorb"},
    {"/proc", "sys"},          {"/productLocker", "stage"}, {"/root", "stage"},   {"/run", "stage"},
    {"/sbin", "stage"},        {"/srv", "stage"},         {"/store", "stage"},    {"/sys", "stage"},
    {"/tardisks", "stage"},    {"/tardisks.noauto", "stage"}, {"/usr", "local"},  {"/var/log", "mirel"},
    {"/var/ombra", "stage"},   {"/var/run", "stage"},     {"/var/zorb", "log"},   {"/vmfs/devices", "char"},
    {"/vmimages", "stage"},
};

// A folder the staging-folder rule refuses, with what the host holds for
// it while its row runs besides the host's own layout.
struct RefusedFolder
{
    QString name;
    std::function<void()> lay = [] {};
    std::function<void()> undo = [] {};
};

// The default staging folder a link to `target` while the row runs; the
// folder that stood there waits beside it.
RefusedFolder throughTheDefault(const QString& target, const QString& name)
{
    const QString aside = QString(kStagingDirectory) + ".aside";
    return {name,
            [=] {
                QFile::rename(kStagingDirectory, aside);
                ASSERT_TRUE(QFile::link(target, kStagingDirectory));
            },
            [=] {
                QFile::remove(kStagingDirectory);
                QFile::rename(aside, kStagingDirectory);
            }};
}

// Every folder the staging-folder rule refuses.
QList<RefusedFolder> refusedFolders()
{
    QStringList folders;
    for (const auto& folder : kSystemFolders)
        folders << folder.first << QString(folder.first) + "/" + folder.second;
    folders << "/var/tmp/kavo" << "/opt/kavo" << "/opt/kavo/bin" << "/usr/local/kavo" << "/opt/zorb/zorbkavo"
            << "/vmfs" << "/vmfs/volumes" << "/vmfs/volumes/ds1" << kDatastore << "/tmp" << "/var/tmp" << "/scratch"
            << "/var/tmp/etclink" << "/var/tmp/etclink/stage" << "/var/tmp/open" << "/var/tmp/open/stage"
            << "relative/dir" << "/var/tmp/kavo/../../usr";
    // Holding files kavo did not put there.
    folders << "/var/lib" << "/var/spool" << kDatastore + "/vm1" << "/vmfs/volumes/ds1/vm1" << kDatastore + "/isos";
    // Names no folder may have.
    folders << "/tmp/s\nDOWNGRADE=YES" << "/tmp/s\rx" << "/tmp/s\tx" << "/tmp/s\x01x" << "/tmp/s\x7fx"
            << "/tmp" + QString("/d12345678").repeated(410) << "/VAR/TMP/KAVO/STAGINGDIRECTORY";
    // Only root can hand a folder or a link to another user.
    if (::geteuid() == 0)
        folders << "/var/tmp/foreign" << "/var/tmp/foreign/stage" << "/var/tmp/flink/stage";
    QList<RefusedFolder> rows;
    for (const QString& folder : folders)
        rows.append({folder});
    for (const QString& target : {QString("/etc"), QString("/opt/kavo"), kDatastore}) {
        const QString inside = target == kDatastore ? "vm1" : target == "/etc" ? "init.d" : "bin";
        for (const QString& name : {target, target + "/" + inside, QString(kStagingDirectory) + "/" + inside})
            rows.append(throughTheDefault(target, name));
    }
    return rows;
}

// Where a command could reach through a staging folder; /etc and /usr are
// this machine's, read-only, but for the folders named here.
const QStringList kHostTrees = {"/bin",  "/sbin", "/etc/init.d", "/etc/rc.d", "/lib64",     "/media",
                                "/mnt",  "/opt",  "/root",       "/run",      "/sys",       "/tmp",
                                "/usr/local", "/var", "/vmfs", "/scratch"};

// What any run writes of its own: the logs, the database, the call lock.
const QList<QRegularExpression> kRunFiles = {
    QRegularExpression("^/var/tmp/kavo/[^/]+\\.log$"), QRegularExpression("^/var/tmp/kavo/2_4_0_0(/|$)"),
    QRegularExpression("^/tmp/vantorrest\\.lock$"),
};

class StagingFolderFixture : public QueueFixture
{
protected:
    void SetUp() override
    {
        QueueFixture::SetUp();
        if (HasFatalFailure())
            return;
        layHost();
        writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n");
    }

    // A host as ESXi lays it out: files in the folders the host, kavo and
    // the virtual machines keep, a datastore by id with its name a link to
    // it, /scratch a link to a folder on it, and the odd folders of the
    // refusals.
    void layHost()
    {
        for (const char* file : {"/etc/init.d/kavod", "/etc/rc.d/rc3.d/S99kavod", "/usr/local/kavo/keep.dat",
                                 "/usr/local/bin/tool", "/opt/kavo/config/keep.dat", "/opt/zorb/zorbkavo/keep.dat",
                                 "/var/log/important.dat", "/var/log/mirel/engine.log", "/var/tmp/kavo/keep.dat",
                                 "/var/ombra/keep.dat", "/var/zorb/log/localhost/engine.log", "/mnt/boot/keep.dat",
                                 "/root/keep.dat", "/run/keep.dat", "/tmp/keep.dat", "/var/tmp/open/keep.dat",
                                 "/var/tmp/foreign/keep.dat", "/var/lib/dpkg/status", "/var/spool/cron/root",
                                 "/var/tmp/real/keep.dat"})
            writeFile(file, "kept");
        writeFile(kDatastore + "/vm1/vm1.vmx", "a virtual machine");
        writeFile(kDatastore + "/isos/baseline-2024.iso", "an image the administrator keeps");
        writeFile(kDatastore + "/scratch/keep.dat", "kept");
        QDir().mkpath("/media/zorbkavovmediaiso");
        // As every start of kavo leaves it.
        ASSERT_EQ(::chmod("/opt/kavo/config", 0700), 0);
        ASSERT_TRUE(QFile::link(kDatastore, "/vmfs/volumes/ds1"));
        ASSERT_TRUE(QFile::link(kDatastore + "/scratch", "/scratch"));
        ASSERT_TRUE(QFile::link("/etc", "/var/tmp/etclink"));
        ASSERT_EQ(::chmod("/var/tmp/open", 0777), 0);
        ASSERT_TRUE(QFile::link("/var/tmp/real", "/var/tmp/flink"));
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown("/var/tmp/foreign", kOtherUser, kOtherUser), 0);
            ASSERT_EQ(::lchown("/var/tmp/flink", kOtherUser, kOtherUser), 0);
        }
    }

    // The names at "/" and everything below the host's trees.
    static QStringList hostState(const QList<QRegularExpression>& own = {})
    {
        const QStringList checkout = {QDir::cleanPath(kavotest::sourceDir()), QDir::cleanPath(KAVO_BINARY_DIR)};
        QStringList state = snapshot(kHostTrees, kRunFiles + own, checkout);
        for (const QString& name : QDir("/").entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot))
            state << "/ holds " + name;
        return state;
    }
    static std::string difference(const QStringList& before, const QStringList& after)
    {
        std::string text;
        for (const QString& line : before)
            if (!after.contains(line))
                text += "\n  - " + line.toStdString();
        for (const QString& line : after)
            if (!before.contains(line))
                text += "\n  + " + line.toStdString();
        return text;
    }

public:
    // The update-mode gate lets the engine road's commands through: the
    // queued updates off and an item queued that cannot be read expanded.
    void engineRoad()
    {
        m_sim.redfish().setTaskQueue(json(R"([{"State":"Pending"}])"), 1);
        m_sim.script("GET", kExpandedQueue, 500, "{}", -1);
    }

    // An empty file of the name in the folder, when there is a folder.
    static void tryToLay(const QString& folder, const char* name)
    {
        struct stat info;
        if (::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            QFile(folder + "/" + name).open(QIODevice::WriteOnly);
    }

    // The bundle image at kBundleUrl, its tree made by `lay`.
    void insertBundle(const std::function<void(const QString& tree)>& lay)
    {
        const QString tree = "/fakehost/bundle";
        QDir(tree).removeRecursively();
        lay(tree);
        QString error;
        QFile::remove("/fakehost/bundle.iso");
        ASSERT_TRUE(makeIso(tree, "/fakehost/bundle.iso", &error)) << error.toStdString();
        m_sim.redfish().managers().hostMedia().mapImage(kBundleUrl, "/fakehost/bundle.iso");
        m_sim.redfish().managers().hostMedia().setView(sim::HostMedia::View::HostMount);
    }

protected:
    // Every log file of kavo's runs, as one text; removed before each run.
    static QString kavoLogs()
    {
        QString text;
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"kavo_*.log"}, QDir::Files))
            text += fileText("/var/tmp/kavo/" + name);
        return text;
    }
    KavoRun kavo(const QStringList& arguments, const char* clockScale = "0.001")
    {
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"kavo_*.log"}, QDir::Files))
            QFile::remove("/var/tmp/kavo/" + name);
        m_sim.mark();
        return runKavo(arguments, QByteArray(), clockScale);
    }
};

// ---- The refusals ---------------------------------------------------------------

// A command that works in the staging folder: what it needs to reach the
// folder, and how it ends.
struct Command
{
    const char* name;
    // Lays out the controller and the host for a run on the folder; the
    // command line.
    std::function<QStringList(StagingFolderFixture&, const QString& folder)> setUp;
    bool quiet = false;                   // prints nothing: its log shows the reason
    bool fails = true;                    // ends with status 1 (the restore's command goes on)
    const char* clockScale = "0.001";
    QList<QRegularExpression> own = {};   // what the command changes of its own
    const char* shows = nullptr;          // what it shows in place of the rule's reason
    // Takes the folder from a settings file, which holds a value on one line:
    // a name with a line end makes the file one that cannot be read.
    bool fromFile = false;
};

class Refused : public StagingFolderFixture, public ::testing::WithParamInterface<Command>
{
};

std::string stagingMembers(const QString& folder, const std::string& more = "")
{
    Json::Value value(folder.toStdString());
    return R"({"StagingDirectory":)" + Json::FastWriter().write(value) + more + "}";
}

const Command kCommands[] = {
    {"ClearStaging",
     [](StagingFolderFixture& f, const QString& folder) {
         f.setTool(stagingMembers(folder));
         return QStringList{"-clearstaging"};
     }},
    {"Stage",
     [](StagingFolderFixture& f, const QString& folder) {
         f.engineRoad();
         f.setSettings(std::string(R"({"EnableVantorQueuedUpdates":false,"RequestStatus":"Pending","UriBaseline":")")
                       + kBundleUrl + "\"}");
         f.setTool(stagingMembers(folder));
         return QStringList{"-stage"};
     }},
    {"QueuedDeploy",
     [](StagingFolderFixture& f, const QString& folder) {
         f.layQueue(queue({wait("0")}));
         f.setTool(stagingMembers(folder));
         return QStringList{"-deploy"};
     }},
    {"Deploy",
     [](StagingFolderFixture& f, const QString& folder) {
         f.engineRoad();
         f.setSettings(R"({"EnableVantorQueuedUpdates":false,"RequestStatus":"Staged"})");
         f.setTool(stagingMembers(folder, R"(,"IsSelfUpdate":false)"));
         return QStringList{"-deploy"};
     }},
    {"SelfUpdateHandOver",
     [](StagingFolderFixture& f, const QString& folder) {
         f.engineRoad();
         StagingFolderFixture::tryToLay(folder, kOwnPackage);
         f.setSettings(R"({"EnableVantorQueuedUpdates":false,"RequestStatus":"Staged"})");
         f.setTool(stagingMembers(folder, std::string(R"(,"IsSelfUpdate":true,"SelfUpdateStatus":"Pending","KavoCompName":")")
                                    + kOwnPackage + "\""));
         return QStringList{"-deployreboot"};
     }},
    // After an installation of the program's own package: the recovery
    // file, and the request the provider registration must not lose.
    {"DeployFinish",
     [](StagingFolderFixture& f, const QString& folder) {
         StagingFolderFixture::tryToLay(folder, kOwnPackage);
         writeFile("/usr/local/kavo/kavo_recovery.dat", "");
         const std::string own = stagingMembers(folder, std::string(R"(,"IsSelfUpdate":true,"SelfUpdateStatus":"InProgress",)"
                                                          R"("Mode":"OnDemand","KavoCompName":")")
                                                  + kOwnPackage + "\"");
         const char* const staged = R"({"EnableVantorQueuedUpdates":false,"RequestStatus":"Staged"})";
         f.setTool(own);
         f.setSettings(staged);
         f.m_sim.redfish().edits().clear();
         f.m_sim.redfish().edits().add({"PUT", kTool, 1, kTool, json(own), true});
         f.m_sim.redfish().edits().add({"PUT", kSettings, 1, kSettings, json(staged), true});
         return QStringList{"-deployfinish", "kavoreturncode=1"};
     },
     false, true, "0.001", {QRegularExpression("^/usr/local/kavo/kavo_recovery\\.dat$")}},
    {"Set",
     [](StagingFolderFixture&, const QString& folder) {
         return QStringList{"-set", "stagingdirectory=" + folder};
     }},
    // The staged files are copied out of the refused folder.
    {"SetWhileStaged",
     [](StagingFolderFixture& f, const QString& folder) {
         f.setSettings(R"({"RequestStatus":"Staged"})");
         f.setTool(stagingMembers(folder));
         return QStringList{"-set", "stagingdirectory=/kavo-moved"};
     }},
    {"ImportConfig",
     [](StagingFolderFixture&, const QString& folder) {
         writeFile("/fakehost/settings.dat", "[<STAGINGDIRECTORY>]\n" + folder.toUtf8() + "\n");
         return QStringList{"-importconfig", "/fakehost/settings.dat"};
     },
     false, true, "0.001", {}, nullptr, true},
    // It runs only while "Installing", in which no new staging folder is
    // taken: the refusal it shows is that of the request state. Its clock
    // runs at a hundredth: the mount's listing of the host's mounts has five
    // minutes, which a thousandth would cut to 300 ms, about what the fake
    // tool takes to start on a loaded machine.
    {"ImportConfigFromFennic",
     [](StagingFolderFixture& f, const QString& folder) {
         f.insertBundle([&](const QString& tree) {
             writeFile(tree + "/packages/zorbkavo-1.0.1-9.linux.x86_64_conf/kavo_cfg.dat",
                       "[<STAGINGDIRECTORY>]\n" + folder.toUtf8() + "\n");
         });
         f.setSettings(std::string(R"({"RequestStatus":"Installing","UriBaseline":")") + kBundleUrl + "\"}");
         f.setTool(R"({"IsSelfUpdate":true})");
         return QStringList{"-importconfigfromfennic"};
     },
     true, true, "0.01", {},
     "Failed to set StagingDirectory: Current deploy status is Installing. Staging directory cannot be changed in "
     "this state.",
     true},
    // The installation's settings backup, restored at the start of a command
    // when the tool's page was lost.
    {"SettingsRestore",
     [](StagingFolderFixture& f, const QString& folder) {
         writeFile("/opt/kavo/config/backup_cfg_installing.dat", "[<STAGINGDIRECTORY>]\n" + folder.toUtf8() + "\n");
         f.m_sim.redfish().namespaces().removePage(kTool);
         return QStringList{"-exportconfig", "/fakehost/exported.dat"};
     },
     true, false, "0.001", {QRegularExpression("^/opt/kavo/config/backup_cfg_(installing|restoring)\\.dat$")},
     nullptr, true},
    {"Register",
     [](StagingFolderFixture& f, const QString& folder) {
         f.setTool(stagingMembers(folder, R"(,"Mode":"OnDemand")"));
         return QStringList{"-register"};
     }},
};

INSTANTIATE_TEST_SUITE_P(KavoStagingFolder, Refused, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

// The command on every refused folder: status 1, the rule's reason shown,
// the host's trees as they were.
TEST_P(Refused, LeavesTheHostAsItWas)
{
    const Command& c = GetParam();
    for (const RefusedFolder& row : refusedFolders()) {
        const QString& folder = row.name;
        SCOPED_TRACE(folder.toStdString());
        row.lay();
        QString reason;
        ASSERT_FALSE(CGlobal::checkStagingDirectory(folder, reason));
        setTool("{}");
        setSettings("{}");
        m_sim.redfish().clearScripts();
        layQueue("[]");
        const QStringList arguments = c.setUp(*this, folder);
        const QStringList before = hostState(c.own);
        const KavoRun run = kavo(arguments, c.clockScale);
        if (c.fails) {
            EXPECT_EQ(run.status, 1) << run.out.toStdString();
        }
        const QString shown = c.quiet ? kavoLogs() : run.out;
        const QString expected = c.fromFile && folder.contains('\n') ? QStringLiteral("Error while reading config file")
                                 : c.shows                            ? QString::fromLatin1(c.shows)
                                                                      : reason;
        EXPECT_TRUE(squeezed(shown).contains(squeezed(expected)))
            << expected.toStdString() << "\nnot in:\n" << shown.toStdString();
        const QStringList after = hostState(c.own);
        EXPECT_TRUE(after == before) << difference(before, after);
        row.undo();
    }
}

// ---- The folders that serve ------------------------------------------------------

struct Accepted
{
    const char* name;
    const char* setting;          // "StagingDirectory"
    QString stagedInto;           // where the stage road stages
    QString deployedFrom;         // where the queued road runs the component (as resolved)
    QString cleared;              // what CLEARSTAGING empties
    const char* settingAfter;     // "StagingDirectory" after the clear
};

const Accepted kAccepted[] = {
    {"TheDefault", "/var/tmp/kavo/stagingdirectory", "/var/tmp/kavo/stagingdirectory",
     "/var/tmp/kavo/stagingdirectory", "/var/tmp/kavo/stagingdirectory", "/var/tmp/kavo/stagingdirectory"},
    // Rewritten to the new default by the clear-staging step; the stage
    // road goes on with the folder it read before.
    {"TheOldDefault", "/opt/zorb/zorbkavo/stagingdirectory", "/opt/zorb/zorbkavo/stagingdirectory",
     "/var/tmp/kavo/stagingdirectory", "/var/tmp/kavo/stagingdirectory", "/var/tmp/kavo/stagingdirectory"},
    {"OnADatastoreThroughItsName", "/vmfs/volumes/ds1/kavo-stage", kDatastore + "/kavo-stage",
     kDatastore + "/kavo-stage", kDatastore + "/kavo-stage", "/vmfs/volumes/ds1/kavo-stage"},
    {"OnScratch", "/scratch/stage", kDatastore + "/scratch/stage", kDatastore + "/scratch/stage",
     kDatastore + "/scratch/stage", "/scratch/stage"},
    {"UnderTmp", "/tmp/kavo-stage", "/tmp/kavo-stage", "/tmp/kavo-stage", "/tmp/kavo-stage", "/tmp/kavo-stage"},
};

class Serving : public StagingFolderFixture, public ::testing::WithParamInterface<Accepted>
{
};

INSTANTIATE_TEST_SUITE_P(KavoStagingFolder, Serving, ::testing::ValuesIn(kAccepted),
                         [](const ::testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

} // namespace

// Stage, a queued deploy and CLEARSTAGING, as the demo runs them. The stage
// is checked as any user; the deploy runs the component's firmware program.
TEST_P(Serving, StageDeployAndClear)
{
    const Accepted& c = GetParam();
    QString reason;
    ASSERT_TRUE(CGlobal::checkStagingDirectory(c.setting, reason)) << reason.toStdString();

    std::unique_ptr<StageBundle> bundle;
    insertBundle([&](const QString& tree) {
        bundle.reset(new StageBundle(tree, false, FAKE_MIREL));
        ASSERT_TRUE(bundle->addPackage("kavo-dev-known2.rpm", "u1.rpm"));
        ASSERT_TRUE(bundle->signEngine());
    });
    MirelScenario().combined(mirelAnswer("combined.xml", combinedReport({"u1.rpm"}, false))).exit(0).write();
    engineRoad();
    setSettings(std::string(R"({"EnableVantorQueuedUpdates":false,"RequestStatus":"Pending","UriBaseline":")")
                + kBundleUrl + "\"}");
    setTool(stagingMembers(c.setting));
    KavoRun run = kavo({"-stage"}, "0.02");
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << kavoLogs().toStdString();
    EXPECT_EQ(settingsNow("RequestStatus"), "Staged");
    EXPECT_TRUE(QFile::exists(c.stagedInto + "/u1.rpm")) << treeOf(c.stagedInto).join(' ').toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(c.stagedInto).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    m_sim.redfish().clearScripts();
    program("comp1", 0);
    layRepository(R"([{"Filename":"comp1.zip","Name":"Comp One","UpdatableBy":["RuntimeAgent"]}])");
    layQueue(queue({apply(1, "comp1.zip")}));
    setSettings(R"({"RequestStatus":"Idle"})");
    setTool(stagingMembers(c.setting));
    run = kavo({"-deploy"});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_TRUE(readAll("/var/ombra/Component.log").contains("comp1 -s -f in " + c.deployedFrom.toUtf8() + "/comp1"))
        << readAll("/var/ombra/Component.log").toStdString();

    layQueue("[]");
    setSettings(R"({"RequestStatus":"Idle","EnableVantorQueuedUpdates":false})");
    setTool(stagingMembers(c.setting));
    writeFile(c.cleared + "/left.zip", "left");
    run = kavo({"-clearstaging"});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Cleared Staging directory")) << run.out.toStdString();
    EXPECT_TRUE(QFileInfo(c.cleared).isDir());
    EXPECT_EQ(treeOf(c.cleared), QStringList{kStagingMarker}) << "the clear keeps only kavo's marker";
    EXPECT_EQ(toolNow("StagingDirectory"), c.settingAfter);
    EXPECT_TRUE(QFile::exists(kDatastore + "/vm1/vm1.vmx"));
}

// ---- A way another user changes ------------------------------------------------

// Another user owns a folder on the way (in /tmp, as any user may make one)
// and exchanges the staging folder in it with a link to a victim folder,
// over and over, while CLEARSTAGING runs again and again: every run refuses
// the way, and the victim keeps all it holds.
TEST_F(StagingFolderFixture, AnExchangeOnTheWayNeverReachesWhatTheLinkLeadsTo)
{
    KAVO_SKIP_UNLESS_ROOT("the exchange is made by another user, which only root can act as");
    writeFile("/var/tmp/victim/init.d/kavod", "a victim's script");
    writeFile("/tmp/a/evil/comp.zip", "staged");
    ASSERT_TRUE(QFile::link("/var/tmp/victim/init.d", "/tmp/a/swap"));
    for (const char* path : {"/tmp/a", "/tmp/a/evil", "/tmp/a/evil/comp.zip", "/tmp/a/swap"})
        ASSERT_EQ(::lchown(path, kOtherUser, kOtherUser), 0) << path;
    const QStringList victim = snapshot({"/var/tmp/victim"});

    const pid_t exchanger = ::fork();
    ASSERT_GE(exchanger, 0);
    if (exchanger == 0) {
        // Raw system calls only: the child of a process with threads.
        if (::syscall(SYS_setresgid, kOtherUser, kOtherUser, kOtherUser) != 0
            || ::syscall(SYS_setresuid, kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(1);
        for (;;)
            ::syscall(SYS_renameat2, AT_FDCWD, "/tmp/a/evil", AT_FDCWD, "/tmp/a/swap", RENAME_EXCHANGE);
    }
    setSettings(R"({"RequestStatus":"Idle"})");
    for (int run = 0; run < 30; ++run) {
        setTool(stagingMembers("/tmp/a/evil"));
        const KavoRun cleared = kavo({"-clearstaging"});
        EXPECT_EQ(cleared.status, 1) << cleared.out.toStdString();
        EXPECT_TRUE(cleared.out.contains("The folder /tmp/a above the staging directory belongs to another user"))
            << cleared.out.toStdString();
    }
    ::kill(exchanger, SIGKILL);
    int status = 0;
    ::waitpid(exchanger, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the exchanger ran as the other user throughout";
    EXPECT_EQ(snapshot({"/var/tmp/victim"}), victim);
}
