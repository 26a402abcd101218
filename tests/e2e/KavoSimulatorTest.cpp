// The real kavo program against the real controller simulator program in one
// host sandbox: what kavo's runs leave on the controller's active-health
// feeder service, read from the simulator's journals after SIGTERM.
#include "CClock.h"
#include "ControllerPages.h"
#include "LogFile.h"
#include "SandboxPaths.h"
#include "SimulatorProgram.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

using kavotest::fileText;
using kavotest::kSettings;
using kavotest::kTool;

namespace {

const char* const kKavo = "/opt/kavo/bin/kavo";
const char* const kFeederJournal = "/tmp/vantorsim-feeder.txt";
const char* const kPacketJournal = "/tmp/vantorsim-packets.txt";
const char* const kHttpJournal = "/tmp/vantorsim-http.json";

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
        startSimulator();
    }

    // The simulator with its three journals and the `more` options.
    void startSimulator(const QStringList& more = {})
    {
        ASSERT_TRUE(kavotest::startSimulatorProgram(m_sim, more + QStringList{"--journal", kPacketJournal,
                                                                              "--feeder-journal", kFeederJournal,
                                                                              "--http-journal", kHttpJournal}));
    }

    // The controller account "admin" of the simulator.
    static constexpr const char* kPassword = "p=a/s@s:w";

    // The simulator's options that give it that account.
    static QStringList withAccount()
    {
        QFile users("/tmp/vantorsim-users.txt");
        EXPECT_TRUE(users.open(QIODevice::WriteOnly | QIODevice::Truncate));
        users.write(QByteArray("admin:") + kPassword + "\n");
        return {"--users", "/tmp/vantorsim-users.txt"};
    }


    // The simulator started from a REST state: the tool's provider and pages
    // as registered, the installation's defaults with the members changed
    // (JSON object texts), and the PUTs of the `scripted` page ("" none)
    // answered 500.
    void startSeededSimulator(const char* toolChanges, const char* settingsChanges, const char* scripted = "",
                              const QStringList& more = {})
    {
        const auto page = [](const char* schema, const char* changes) {
            QFile file(QString("/opt/kavo/schemas/") + schema);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << schema;
            QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            const QJsonObject change = QJsonDocument::fromJson(changes).object();
            for (auto it = change.begin(); it != change.end(); ++it)
                object[it.key()] = it.value();
            return object;
        };
        QJsonObject state;
        state["providers"] = QJsonArray{QJsonObject{
            {"Resources", QJsonArray{QJsonObject{{"href", kTool}, {"Type", "KAVO.v2_4_0"}}}}}};
        state["pages"] = QJsonObject{{kTool, page("KAVO.json", toolChanges)},
                                     {kSettings, page("KAVOSettings_Vrel10.json", settingsChanges)}};
        if (*scripted)
            state["scripts"] =
                QJsonArray{QJsonObject{{"method", "PUT"}, {"uri", scripted}, {"status", 500}, {"times", 10}}};
        {
            QFile file("/tmp/vantorsim-rest-state.json");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(state).toJson());
        }
        startSimulator(more + QStringList{"--rest-state", "/tmp/vantorsim-rest-state.json"});
    }

    // kavo with its arguments on the scaled clock, to its end: the exit
    // status, and both channels in `console`.
    int runKavo(const QStringList& arguments, QString& console)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KAVO_CLOCK_SCALE", "0.001");
        m_kavo.setProcessEnvironment(environment);
        m_kavo.setProcessChannelMode(QProcess::MergedChannels);
        m_kavo.start(kKavo, arguments);
        EXPECT_TRUE(m_kavo.waitForFinished(30000)) << arguments.join(' ').toStdString();
        console = QString::fromUtf8(m_kavo.readAll());
        return m_kavo.exitCode();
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
        return fileText(kFeederJournal);
    }

    // The pid the service wrote, once its pid file is there; 0 when it never
    // came (or, for a service kavo runs itself, when kavo ended first).
    qint64 waitForServicePid(bool detached = false)
    {
        const int64_t startedAt = CClock::nowMs();
        while (CClock::nowMs() - startedAt < 30000 && (detached || m_kavo.state() == QProcess::Running)) {
            const qint64 pid = fileText("/var/run/kavod.pid").trimmed().toLongLong();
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
    EXPECT_TRUE(fileText(kPacketJournal).contains("request device=")) << "the journal lists the packets";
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

// SET from the command line: the controller login (an account of the
// simulator's) leaves a backup without it; a retry count is one Settings PUT
// holding it, and the backup holds it too; the password is in no request.
// Each run is a feeder of its own.
TEST_F(KavoAgainstSimulator, SetFromTheCommandLine)
{
    const char* const password = kPassword;
    TearDown();
    startSimulator(withAccount());
    // The first run's retries while the tool's pages are not there yet run
    // on the scaled clock.
    QString console;
    const auto run = [this, &console](const QStringList& arguments) { return runKavo(arguments, console); };
    EXPECT_EQ(run({"-set", "vantorusername=admin", QString("vantorpassword=") + password}), 0) << console.toStdString();
    const QString loginBackup = fileText("/var/tmp/kavo/backup_cfg.dat");
    EXPECT_TRUE(loginBackup.contains("[<MODE>]\n")) << loginBackup.toStdString();
    EXPECT_FALSE(loginBackup.contains("admin") || loginBackup.contains(password)) << loginBackup.toStdString();
    EXPECT_EQ(run({"-set", "stageretrycount=4"}), 0) << console.toStdString();
    EXPECT_TRUE(fileText("/var/tmp/kavo/backup_cfg.dat").contains("[<STAGERETRYCOUNT>]\n4\n"));

    const QString feeders = stopSimulator();
    QStringList retryPuts;
    for (const QString& line : fileText(kHttpJournal).split('\n', Qt::SkipEmptyParts)) {
        if (line.contains("\"method\":\"GET\""))
            continue;
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
        if (line.contains(QRegularExpression("StageRetryCount\\W+4\\b")))
            retryPuts << line;
    }
    ASSERT_EQ(retryPuts.size(), 1) << retryPuts.join('\n').toStdString();
    EXPECT_TRUE(retryPuts[0].contains("\"method\":\"PUT\"")) << retryPuts[0].toStdString();
    expectKavoFeeders(feeders, 2);
}

// A SET of the controller login only, on a controller where the tool is
// registered already: the login passes its checks and changes nothing, so
// the run writes to no namespace (its only requests other than GETs open
// and close the login's session); the backup is written.
TEST_F(KavoAgainstSimulator, LoginOnlySetWritesNoNamespace)
{
    TearDown();
    startSeededSimulator("{}", "{}", "", withAccount());
    QFile::remove("/var/tmp/kavo/backup_cfg.dat");
    QString console;
    EXPECT_EQ(runKavo({"-set", "vantorusername=admin", QString("vantorpassword=") + kPassword}, console), 0)
        << console.toStdString();
    EXPECT_TRUE(fileText("/var/tmp/kavo/backup_cfg.dat").contains("[<MODE>]\n"));
    stopSimulator();
    QStringList methods;
    for (const QString& line : fileText(kHttpJournal).split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject request = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString method = request["method"].toString();
        if (method == "GET")
            continue;
        methods << method;
        EXPECT_TRUE(request["uri"].toString().startsWith("/redfish/v1/SessionService/Sessions/")) << line.toStdString();
    }
    EXPECT_EQ(methods.join(' ').toStdString(), "POST DELETE");
}

// An automatic mode set from the command line: one tool PUT holding the
// mode and the polling interval, the service registered and started on its
// own, the mode change in a record of the feeder. "mode=OnDemand" stops the
// service (a feeder of its own as it ends) and deregisters it; the same
// mode once more only says so and sends no PUT.
TEST_F(KavoAgainstSimulator, AutomaticModeFromTheCommandLineStartsTheService)
{
    QString console;
    const auto set = [this, &console](const char* mode, const QStringList& more = {}) {
        return runKavo(QStringList{"-set", QString("mode=") + mode} + more, console);
    };
    EXPECT_EQ(set("AutoStage", {"pollingintervalinminutes=5"}), 0) << console.toStdString();
    EXPECT_TRUE(QFile::exists("/etc/init.d/kavod"));
    EXPECT_TRUE(fileText("/var/tmp/kavo/backup_cfg.dat").contains("[<MODE>]\nAutoStage\n"));
    const qint64 pid = waitForServicePid(true);
    ASSERT_GT(pid, 0) << console.toStdString();
    QFile commandLine(QString("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    EXPECT_EQ(commandLine.readAll(), QByteArray("/opt/kavo/bin/kavo\0/svc\0", 24)) << "the service is the program itself";
    // The service has ended once its pid file is no longer held. The file is
    // opened before the stop: a quick service removes it as it stops.
    const int fd = ::open("/var/run/kavod.pid", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(set("OnDemand"), 0) << console.toStdString();
    EXPECT_TRUE(console.contains("Service will be stopped and unregistered")) << console.toStdString();
    const int64_t stoppedAt = CClock::nowMs();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && CClock::nowMs() - stoppedAt < 30000)
        CClock::sleepMs(20);
    ::close(fd);
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the service ended";
    EXPECT_FALSE(QFile::exists("/etc/init.d/kavod"));
    EXPECT_EQ(set("ondemand"), 0) << console.toStdString();
    EXPECT_TRUE(console.contains("Mode already set to ondemand")) << console.toStdString();

    const QString feeders = stopSimulator();
    expectKavoFeeders(feeders, 4);
    EXPECT_EQ(linesStartingWith(feeders, "record ").filter("mode of operation is changing").size(), 2)
        << feeders.toStdString();
    // The mode of every PUT of the tool's page, in order.
    QStringList modes;
    const QRegularExpression mode("\\bMode\\W+(\\w+)");
    for (const QString& line : fileText(kHttpJournal).split('\n', Qt::SkipEmptyParts))
        if (line.contains("\"method\":\"PUT\"") && line.contains("/zorbkavo/\""))
            modes << mode.match(line).captured(1);
    EXPECT_EQ(modes, (QStringList{"OnDemand", "AutoStage", "OnDemand"})) << "the registration's, then the two changes";
    QStringList pollingPuts;
    for (const QString& line : fileText(kHttpJournal).split('\n', Qt::SkipEmptyParts))
        if (line.contains("\"method\":\"PUT\"") && line.contains(QRegularExpression("\"PollingIntervalInMinutes\\W+5\\b")))
            pollingPuts << line;
    ASSERT_EQ(pollingPuts.size(), 2) << pollingPuts.join('\n').toStdString();
    EXPECT_TRUE(pollingPuts[0].contains("AutoStage")) << pollingPuts[0].toStdString();
}

// SET from the command line against a simulator started from a REST state
// (the tool's provider and pages as registered, with the case's members and
// scripted answers): the refusals of the request state and of the manager's
// control, and a failed write of either page. Each ends with status 1, its
// message on the console, and neither the writes it must not send nor a
// settings backup.
TEST_F(KavoAgainstSimulator, SetInSeededStates)
{
    const char* const tool = kTool;
    const char* const settings = kSettings;
    const struct
    {
        const char* label;
        const char* toolChanges;
        const char* settingsChanges;
        const char* scripted;        // a page whose PUT answers 500 ("" none)
        QStringList arguments;
        const char* console;         // on the console ("" nothing checked)
        QStringList puts;            // the pages PUT, in order
    } rows[] = {
        {"a retry count while staging: refused without a message", "{}", R"({"RequestStatus":"Staging"})", "",
         {"-set", "stageretrycount=4"}, "", {}},
        {"force options while staging", "{}", R"({"RequestStatus":"Staging"})", "", {"-set", "force=ALL"},
         "Failed to set ForceOptions: ForceOptions cannot be set in the Staging state", {}},
        {"a baseline under the manager's control", R"({"OperationRequestor":"ZorbHalyard"})", "{}", "",
         {"-set", "baselineuri=http://h/b.iso"},
         "Failed to set Baseline URI: Server is under Halyard control, Baseline URI cannot be changed.", {}},
        {"the settings PUT refused: nothing after it", "{}", "{}", settings,
         {"-set", "baselineuri=http://h/b.iso", "pollingintervalinminutes=5"},
         "Failed to write into KAVO settings namespace", {settings, settings, settings}},
        {"the tool's PUT refused: the settings stay written", "{}", "{}", tool,
         {"-set", "savelogs=true", "pollingintervalinminutes=5"}, "Failed to write into KAVO namespace",
         {settings, tool, tool, tool}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        TearDown();
        startSeededSimulator(row.toolChanges, row.settingsChanges, row.scripted);
        QFile::remove("/var/tmp/kavo/backup_cfg.dat");
        QString console;
        EXPECT_EQ(runKavo(row.arguments, console), 1) << console.toStdString();
        if (*row.console) {
            EXPECT_TRUE(console.contains(row.console)) << console.toStdString();
        }
        EXPECT_FALSE(QFile::exists("/var/tmp/kavo/backup_cfg.dat"));
        stopSimulator();
        QStringList puts;
        for (const QString& line : fileText(kHttpJournal).split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject request = QJsonDocument::fromJson(line.toUtf8()).object();
            const QString method = request["method"].toString();
            const QString uri = request["uri"].toString();
            if (method == "PUT")
                puts << uri;
            // The request's state and owner change only with a written
            // baseline.
            if (method == "PATCH" && (uri == tool || uri == settings)) {
                EXPECT_FALSE(request["body"].toString().contains(QRegularExpression("RequestStatus|OperationRequestor")))
                    << line.toStdString();
            }
        }
        EXPECT_EQ(puts, row.puts);
    }
}

} // namespace
