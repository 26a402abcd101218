// The host-service manager in the sandbox: status from the installed script
// and the pid file of a running service, the stop signal only to a running
// service, the init script copied and removed with cp and rm run without a
// shell (judged by the files), and the real service started detached.
#include "ControllerTest.h"
#include "HostService.h"

#include "SandboxPaths.h"

#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavotest;

namespace {

volatile sig_atomic_t g_stopSignals = 0;

void countStop(int)
{
    g_stopSignals = g_stopSignals + 1;
}

class ServiceManager : public ControllerTest
{
protected:
    ServiceManager() : ControllerTest(Layout::Pages) {}
    HostService m_service{m_sim, m_session};

    void SetUp() override
    {
        ControllerTest::SetUp();
        m_service.setTool("OnDemand");
        g_stopSignals = 0;
        struct sigaction action = {};
        action.sa_handler = countStop;
        sigaction(SIGUSR1, &action, &m_previous);
    }
    void TearDown() override
    {
        CGlobal::deleteLinuxServicePidFile();
        sigaction(SIGUSR1, &m_previous, nullptr);
    }

    // A pid file with that text nobody holds, as a service that is gone
    // leaves it.
    static void writeStalePidFile(const QByteArray& text)
    {
        QFile file(kPidFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    struct sigaction m_previous = {};
};

// A process waiting to be signalled, in this sandbox: a child that stays
// this program, or one that runs another (sleep).
class Sleeper
{
public:
    explicit Sleeper(bool thisProgram)
    {
        // A signal that comes before the child has dropped this process's
        // handler waits for it, and then ends it.
        sigset_t stop, previous;
        sigemptyset(&stop);
        sigaddset(&stop, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &stop, &previous);
        // Its end of the pipe closes once it is what it is to be (at exec
        // for sleep), so that nobody looks at it before.
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::signal(SIGUSR1, SIG_DFL);
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            if (thisProgram) {
                ::close(ready[1]);
                for (;;)
                    ::pause();
            }
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(ready[1]);
        char byte = 0;
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
    }
    ~Sleeper()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    // The signal that ended it, waiting up to `ms`; 0 while it runs.
    int endedBy(int ms = 5000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            ::usleep(10000);
        }
        return 0;
    }

private:
    pid_t m_pid;
};

} // namespace

TEST_F(ServiceManager, StatusFromTheScriptAndAHeldPidFile)
{
    struct Case
    {
        const char* name;
        bool script;
        int pidFile;  // 0 none, 1 held by a running service, 2 left behind
        int status;
    } cases[] = {
        {"nothing", false, 0, 10},
        {"no script, a service running", false, 1, 10},
        {"installed, not running", true, 0, 9},
        {"installed and running", true, 1, 8},
        {"installed, a pid file left behind", true, 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kScript);
        CGlobal::deleteLinuxServicePidFile();
        if (c.script)
            installScript();
        if (c.pidFile == 1) {
            ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
        }
        if (c.pidFile == 2)
            writeStalePidFile("4242\n");
        EXPECT_EQ(m_service.manager()->getServiceStatus(), c.status);
        // A file nobody holds is removed: it names no running service.
        EXPECT_EQ(QFile::exists(kPidFile), c.pidFile == 1 || (c.pidFile == 2 && !c.script));
    }
    EXPECT_EQ(logCount("WARN", "/var/run/kavod.pid is held by no running service; it is removed"), 1);
    EXPECT_EQ(g_stopSignals, 0);
}

// The signal goes to the pid of a pid file the running service holds, when
// that process runs this program, and to nothing else.
TEST_F(ServiceManager, StopSignalsOnlyARunningService)
{
    installScript();
    pid_t foreign = 0;
    for (const bool thisProgram : {true, false}) {
        SCOPED_TRACE(thisProgram ? "this program" : "another program");
        Sleeper sleeper(thisProgram);
        foreign = sleeper.pid();
        ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
        QFile file(kPidFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));  // same file, still held
        file.write(QByteArray("  ") + QByteArray::number(sleeper.pid()) + " \nsecond line\n");
        file.close();
        auto m = m_service.manager();
        EXPECT_EQ(m->stopService(), thisProgram ? 0 : 1);
        EXPECT_EQ(sleeper.endedBy(thisProgram ? 5000 : 200), thisProgram ? SIGUSR1 : 0);
        EXPECT_EQ(m->getServiceStatus(), thisProgram ? 13 : 8)
            << (thisProgram ? "stop requested, the file still there" : "no stop requested");
        CGlobal::deleteLinuxServicePidFile();
    }
    EXPECT_EQ(logCount("INFO", "KAVO Stop service request pending"), 1);
    EXPECT_EQ(logCount("WARN", QString("/var/run/kavod.pid names process %1, which does not run kavo; no signal is sent")
                                   .arg(foreign)),
              1);

    const struct {
        const char* name;
        QByteArray text;  // "" for no file
        bool held;
    } refused[] = {
        {"no pid file", "", false},
        {"left behind", QByteArray::number(::getpid()) + "\n", false},
        {"no number", "kavod\n", true},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        QFile::remove(kPidFile);
        QFile file(kPidFile);
        if (!r.text.isEmpty()) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(r.text);
            file.flush();
            if (r.held) {
                ASSERT_EQ(::flock(file.handle(), LOCK_EX | LOCK_NB), 0);
            }
        }
        auto m = m_service.manager();
        EXPECT_EQ(m->stopService(), 1);
        EXPECT_EQ(g_stopSignals, 0);
        EXPECT_EQ(m->getServiceStatus(), r.held ? 8 : 9) << "no stop was requested";
    }
}

// A held pid file is the running service's only while its holder and the
// process it names both run kavo: otherwise the manager names the holder
// (to a start, which must not take it for a running service) and signals
// nobody.
TEST_F(ServiceManager, AHeldPidFileIsTheServicesOnlyWhenHolderAndNamedRunKavo)
{
    installScript();
    Sleeper kavo(true), other(false);
    QProcess foreign;
    qint64 foreignHolder = 0;
    const struct {
        const char* name;
        bool heldByThisProgram;   // else by another program (flock)
        pid_t named;
        bool service;
    } cases[] = {
        {"this program, naming this program", true, kavo.pid(), true},
        {"this program, naming another", true, other.pid(), false},
        {"another program, naming this program", false, kavo.pid(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobal::deleteLinuxServicePidFile();
        QFile::remove(kPidFile);
        qint64 holder = ::getpid();
        if (c.heldByThisProgram) {
            ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
        } else {
            writeStalePidFile("");
            foreign.start("flock", {"--close", kPidFile, "sleep", "30"});
            ASSERT_TRUE(foreign.waitForStarted(10000));
            ASSERT_TRUE(waitFor([] { return CGlobal::isLinuxServicePidFileHeld(); }));
            holder = foreignHolder = foreign.processId();
        }
        QFile file(kPidFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));  // the same file, still held
        file.write(QByteArray::number(c.named));
        file.close();
        auto m = m_service.manager();
        EXPECT_EQ(m->getServiceStatus(), 8) << "a held file counts as running";
        EXPECT_EQ(m->foreignPidFileHolder(), c.service ? 0 : holder);
        if (!c.service) {
            EXPECT_EQ(m->stopService(), 1);
        }
        foreign.kill();
        foreign.waitForFinished(10000);
    }
    EXPECT_EQ(kavo.endedBy(100), 0);
    EXPECT_EQ(other.endedBy(100), 0);
    EXPECT_EQ(logCount("WARN", QString("/var/run/kavod.pid is held by process %1, which does not run kavo")
                                   .arg(foreignHolder)),
              2);
    EXPECT_EQ(m_service.manager()->foreignPidFileHolder(), 0) << "no file held";
}

// Pids that address process groups (0, negative, -1 every process) or init
// are never signalled: the stop runs as process 1 of a pid namespace of its
// own, so that a wrong signal could reach only its own processes.
TEST_F(ServiceManager, StopNeverSignalsAProcessGroupOrInit)
{
    // The probe as process 1 of a pid namespace of its own, the pid file's
    // text and "1" its arguments.
    const auto inNamespace = [](const QString& text) {
        return QStringList{"--user", "--map-root-user", "--pid", "--fork", SERVICE_STOP_PROBE, text, "1"};
    };
    for (const char* text : {"-1\n", "0\n", " 1 \n", "-4242\n"}) {
        QProcess probe;
        probe.start("unshare", inNamespace(text));
        ASSERT_TRUE(probe.waitForFinished(30000)) << text;
        EXPECT_EQ(probe.readAllStandardOutput(), QByteArray("result=1 self=0 child=0\n"))
            << text << probe.readAllStandardError().toStdString();
    }
    // The probe's own check: a held file naming its child is signalled. It
    // runs in this sandbox's pid namespace, whose processes /proc shows,
    // so that the child is seen to run the probe's program.
    QProcess probe;
    probe.start(SERVICE_STOP_PROBE, {"child", "1"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput(), QByteArray("result=0 self=0 child=1\n"));
}

TEST_F(ServiceManager, InstallCopiesTheScriptWithoutAShell)
{
    auto m = m_service.manager();
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(m->installService("/opt/kavo/bin/kavo"), 0) << round;
        QFile source(CZorbToolsLinuxServiceManager::kSourceScript), copy(kScript);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), source.readAll());
    }
    EXPECT_EQ(toolCalls("cp"), std::vector<std::string>(2, "-f /opt/kavo/scripts/kavod /etc/init.d/"));
    for (const std::string& caller : toolCallers("cp"))
        EXPECT_TRUE(caller != "sh" && caller != "bash" && caller != "dash") << caller;
    for (const char* folder : {"/etc/rc.d/rc3.d", "/etc/rc.d/rc5.d", "/etc/rc.d/rc6.d"})
        EXPECT_TRUE(QDir(folder).isEmpty()) << "no run-level link is made: " << folder;
}

// Whether the copy worked is read from the files, whatever cp answered.
TEST_F(ServiceManager, InstallIsJudgedByTheFiles)
{
    QDir().mkpath("/fakehost/answers/cp");
    const struct {
        const char* rc;
        const char* err;
    } answers[] = {{"1", "cp: cannot create regular file"}, {"0", ""}};
    for (const auto& a : answers) {
        QFile rc("/fakehost/answers/cp/default.rc"), err("/fakehost/answers/cp/default.err");
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly) && err.open(QIODevice::WriteOnly));
        rc.write(a.rc);
        err.write(a.err);
        rc.close();
        err.close();
        EXPECT_EQ(m_service.manager()->installService(QString()), 1) << a.rc;
        EXPECT_FALSE(QFile::exists(kScript));
    }
    EXPECT_EQ(logCount("INFO", "KAVO init script name kavod copy to /etc/init.d directory failed"), 2)
        << kavotest::logText().toStdString();
    QFile::remove("/fakehost/answers/cp/default.rc");
    QFile::remove("/fakehost/answers/cp/default.err");
    ASSERT_TRUE(QFile::remove(CZorbToolsLinuxServiceManager::kSourceScript));
    EXPECT_EQ(m_service.manager()->installService(QString()), 1);
    EXPECT_EQ(logCount("INFO", "KAVO init script is not present in /opt/kavo/scripts/"), 1);
    EXPECT_EQ(toolCalls("cp").size(), 2u) << "nothing to copy, no copy";
}

TEST_F(ServiceManager, UninstallRemovesScriptAndLinks)
{
    auto m = m_service.manager();
    EXPECT_EQ(m->unInstallService(), 0) << "nothing installed";
    EXPECT_TRUE(toolCalls("rm").empty()) << "and nothing run";

    installScript();
    const char* links[] = {"/etc/rc.d/rc3.d/S99kavod", "/etc/rc.d/rc5.d/S99kavod", "/etc/rc.d/rc6.d/K15kavod"};
    for (const char* link : links)
        ASSERT_TRUE(QFile::link(kScript, link));
    EXPECT_EQ(m->unInstallService(), 0);
    EXPECT_FALSE(QFile::exists(kScript));
    for (const char* link : links)
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << link;
    EXPECT_EQ(toolCalls("rm"), (std::vector<std::string>{"-f /etc/rc.d/rc3.d/S99kavod", "-f /etc/rc.d/rc5.d/S99kavod",
                                                         "-f /etc/rc.d/rc6.d/K15kavod", "-f /etc/init.d/kavod"}));
    for (const std::string& caller : toolCallers("rm"))
        EXPECT_TRUE(caller != "sh" && caller != "bash" && caller != "dash") << caller;

    // An rm that answers success but leaves the script is a failure.
    installScript();
    QDir().mkpath("/fakehost/answers/rm");
    QFile rc("/fakehost/answers/rm/-f_%etc%init.d%kavod.rc");
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("0");
    rc.close();
    EXPECT_EQ(m->unInstallService(), 1);
    EXPECT_TRUE(QFile::exists(kScript));
    EXPECT_EQ(logCount("INFO", "KAVO Failed to delete kavod"), 1);
}

// The service program starts detached from its folder with "/svc" alone;
// the same manager then reports the start pending, then running.
TEST_F(ServiceManager, StartRunsTheServiceDetached)
{
    installScript();
    auto m = m_service.manager();
    EXPECT_EQ(m->getServiceStatus(), 9);
    ASSERT_EQ(m->startService(), 0);
    EXPECT_EQ(logCount("INFO", "Start KAVO service using command = [kavo /svc]"), 1);
    EXPECT_EQ(logCount("INFO", "Starting KAVO service Succeeded"), 1);
    const int early = m->getServiceStatus();
    EXPECT_TRUE(early == 12 || early == 8) << early;
    const qint64 pid = waitForServicePid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(m->getServiceStatus(), 8);
    QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_EQ(cmdline.readAll(), QByteArray("/opt/kavo/bin/kavo\0/svc\0", 24));
    EXPECT_EQ(QFileInfo(QString("/proc/%1/cwd").arg(pid)).symLinkTarget(), "/opt/kavo/bin");

    stopAnyService();
    ASSERT_TRUE(QFile::remove(CZorbToolsLinuxServiceManager::kServiceProgram));
    auto other = m_service.manager();
    EXPECT_EQ(other->startService(), 1);
    EXPECT_EQ(logCount("INFO", "Starting KAVO service failed"), 1);
    EXPECT_EQ(other->getServiceStatus(), 9) << "no start was requested";
}
