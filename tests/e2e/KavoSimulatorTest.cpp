// The real kavo program against the real controller simulator program in one
// host sandbox: what kavo's runs leave on the controller's active-health
// feeder service, read from the simulator's journals after SIGTERM.
#include "CClock.h"
#include "SandboxPaths.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

namespace {

const char* const kKavo = "/opt/kavo/bin/kavo";
const char* const kFeederJournal = "/tmp/vantorsim-feeder.txt";
const char* const kPacketJournal = "/tmp/vantorsim-packets.txt";

QStringList linesStartingWith(const QString& text, const QString& start)
{
    QStringList found;
    for (const QString& line : text.split('\n'))
        if (line.startsWith(start))
            found << line;
    return found;
}

class KavoAgainstSimulator : public testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        m_sim.start("/opt/kavo/bin/vantorsim", {"--journal", kPacketJournal, "--feeder-journal", kFeederJournal});
        ASSERT_TRUE(m_sim.waitForStarted(10000));
        ASSERT_TRUE(m_sim.waitForReadyRead(10000));
        ASSERT_TRUE(m_sim.readAllStandardOutput().contains("vantorsim ready"));
    }

    void TearDown() override
    {
        for (QProcess* process : {&m_kavo, &m_sim})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
    }

    // Stops the simulator as the demo does and returns its feeder journal.
    QString stopSimulator()
    {
        ::kill(pid_t(m_sim.processId()), SIGTERM);
        EXPECT_TRUE(m_sim.waitForFinished(10000));
        EXPECT_EQ(m_sim.exitCode(), 0);
        return readFile(kFeederJournal);
    }

    static QString readFile(const char* name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The pid the service wrote, once its pid file is there; 0 when it never
    // came.
    qint64 waitForServicePid()
    {
        const int64_t startedAt = CClock::nowMs();
        while (CClock::nowMs() - startedAt < 30000 && m_kavo.state() == QProcess::Running) {
            const qint64 pid = readFile("/var/run/kavod.pid").trimmed().toLongLong();
            if (pid > 0)
                return pid;
            CClock::sleepMs(20);
        }
        return 0;
    }

    // One class "KAVO", and one feeder of that name and class number for each
    // kavo run, unregistered again when the run ends.
    static void expectKavoFeeders(const QString& journal, int runs)
    {
        const QStringList classes = linesStartingWith(journal, "class ");
        ASSERT_EQ(classes.size(), 1) << journal.toStdString();
        ASSERT_TRUE(classes[0].startsWith("class name=KAVO number=")) << journal.toStdString();
        const QString number = classes[0].section('=', 2);
        const QStringList feeders = linesStartingWith(journal, "feeder ");
        EXPECT_EQ(feeders.size(), runs) << journal.toStdString();
        for (const QString& feeder : feeders)
        {
            EXPECT_TRUE(feeder.contains(QString(" name=KAVO class=%1 ").arg(number))) << feeder.toStdString();
            EXPECT_TRUE(feeder.endsWith(" live=0")) << feeder.toStdString();
        }
        EXPECT_TRUE(journal.contains(QString("registrations %1\n").arg(runs))) << journal.toStdString();
    }

    QProcess m_sim;
    QProcess m_kavo;
};

// The service, stopped by SIGUSR1, opens the channel as it ends: it allocates
// the active-health class and registers its feeder on the controller.
TEST_F(KavoAgainstSimulator, ServiceRegistersItsFeederAsItStops)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KAVO_CLOCK_SCALE", "0.001");
    m_kavo.setProcessEnvironment(environment);
    m_kavo.start(kKavo, {"/svc"});
    ASSERT_TRUE(m_kavo.waitForStarted(10000));
    const qint64 pid = waitForServicePid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGUSR1), 0);
    ASSERT_TRUE(m_kavo.waitForFinished(30000));
    EXPECT_EQ(m_kavo.exitCode(), 0);
    expectKavoFeeders(stopSimulator(), 1);
    EXPECT_TRUE(readFile(kPacketJournal).contains("request device=")) << "the journal lists the packets";
}

// Every on-demand run does the same at its end; each run is a feeder of its
// own under the one class.
TEST_F(KavoAgainstSimulator, EveryOnDemandRunRegistersAFeeder)
{
    for (const char* command : {"-version", "-help"}) {
        m_kavo.start(kKavo, {command});
        ASSERT_TRUE(m_kavo.waitForFinished(30000)) << command;
        EXPECT_EQ(m_kavo.exitCode(), 0) << command;
    }
    expectKavoFeeders(stopSimulator(), 2);
}

} // namespace
