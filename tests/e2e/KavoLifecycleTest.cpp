// The real kavo program through its whole life on one controller: the
// controller simulator runs in this process at the host's device names, so
// that its documents can be edited between two kavo runs as the
// infrastructure manager does, and every request kavo sent is read from its
// journal, counted by method and URI.
//
//   fresh controller --kavo -register (OnDemand)--> provider and namespaces, nothing installed
//   Mode edited to AutoStage --kavo -register-----> init script, service started, its first pass
//   --kavo -stop--> service ends, "Stopped", pid file gone
//   --kavo -deregister--> script, provider and namespaces removed
#include "ControllerTest.h"

#include "CGlobal.h"
#include "DevLog.h"
#include "Files.h"
#include "GlobalConstants.h"
#include "KavoProcess.h"
#include "RootOnly.h"

#include "LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kavotest::fileText;
using kavotest::json;
using kavotest::KavoRun;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::logCountIn;
using kavotest::waitFor;

namespace {

const char* const kScript = "/etc/init.d/kavod";
const char* const kPidFile = kavotest::kKavoPidFile;
const char* const kServiceLog = "/var/tmp/kavo/kavoservice_1.log";
const char* const kDatabase = "/var/tmp/kavo/2_4_0_0/kavo.pdb";
const char* const kServerPage = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";
// The program's settings holding a staged request of its own.
const char* const kStagedSettings = R"({"RequestStatus":"Staged","MessageID":"","UriBaseline":"http://h/b.iso",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
    "EnableVantorQueuedUpdates":false,"RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";

// Keeps a file from being written or removed while it lives, as a host
// keeps an immutable file: chattr +i where this runs as root, whom no mode
// bits stop; otherwise the file and its folder without write rights, which
// hold only where the program does not set the modes of its own files back.
class Unwritable
{
public:
    explicit Unwritable(const QString& path) : m_file(QFile::encodeName(path))
    {
        m_folder = QFile::encodeName(QFileInfo(path).absolutePath());
        if (::geteuid() == 0) {
            m_held = chattr("+i");
            return;
        }
        struct stat file = {}, folder = {};
        m_held = ::stat(m_file.constData(), &file) == 0 && ::stat(m_folder.constData(), &folder) == 0
            && ::chmod(m_file.constData(), 0444) == 0 && ::chmod(m_folder.constData(), 0555) == 0;
        m_fileMode = file.st_mode & 07777;
        m_folderMode = folder.st_mode & 07777;
    }
    ~Unwritable()
    {
        if (::geteuid() == 0) {
            chattr("-i");
            return;
        }
        ::chmod(m_folder.constData(), m_folderMode);
        ::chmod(m_file.constData(), m_fileMode);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    bool held() const { return m_held; }

private:
    // The real tool: the host sandbox's chattr is a fake that changes nothing.
    bool chattr(const char* change) const
    {
        return QProcess::execute("/usr/bin/chattr", {change, QFile::decodeName(m_file)}) == 0;
    }

    QByteArray m_file;
    QByteArray m_folder;
    mode_t m_fileMode = 0644;
    mode_t m_folderMode = 0755;
    bool m_held = false;
};

// A process of another program that holds the pid file's lock (as uid
// 65534, another user, where this runs as root): flock opens the file for
// reading, takes the lock and keeps it while its child sleeps.
void holdPidFile(QProcess& holder)
{
    const QStringList flock = {"flock", "--close", kPidFile, "sleep", "120"};
    if (::geteuid() == 0)
        holder.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + flock);
    else
        holder.start(flock.front(), flock.mid(1));
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(waitFor([] { return CGlobal::isLinuxServicePidFileHeld(); }));
}

class KavoLifecycle : public kavotest::ControllerTest
{
protected:
    // The service and a command run side by side, each holding the channels
    // of its REST client and of its active-health feeder, and a controller
    // command opens one more of its own: with four devices none is left for
    // it, and the command would take the controller for unreachable.
    vantorsim::Options simulatorOptions() override
    {
        vantorsim::Options options;
        options.devices = 8;
        return options;
    }

    void TearDown() override
    {
        kavotest::killLeftService();
    }

    // kavo with its arguments on the scaled clock, to its end.
    KavoRun kavo(const QStringList& arguments)
    {
        KavoRun run = m_kavo(arguments);
        if (m_systemLog)
            m_systemLogText += QString::fromUtf8(m_systemLog->drain());
        return run;
    }

    // The system log of the sandbox, for fixtures that read what reaches it:
    // each run's datagrams are taken as it ends, so that the socket's short
    // queue never holds a sender back.
    std::unique_ptr<kavotest::DevLog> m_systemLog;
    QString m_systemLogText;

    // Requests of `method` whose URI starts with `uri` (without regard to
    // case), within [from, to).
    int count(const std::string& method, const std::string& uri, size_t from = 0, size_t to = SIZE_MAX)
    {
        const auto journal = m_sim.requests();
        int n = 0;
        for (size_t i = from; i < journal.size() && i < to; ++i)
            n += journal[i].method == method
                    && QString::fromStdString(journal[i].uri).startsWith(QString::fromStdString(uri), Qt::CaseInsensitive)
                ? 1
                : 0;
        return n;
    }
    int count(const std::string& method, const std::string& uri, const KavoRun& run)
    {
        return count(method, uri, run.from, run.to);
    }

    // PATCHes of the tool's page that set "ServiceState" to `state`.
    int serviceStates(const std::string& state)
    {
        int n = 0;
        for (const auto& r : m_sim.requests())
            n += r.method == "PATCH" && QString::fromStdString(r.uri).compare(kTool, Qt::CaseInsensitive) == 0
                    && json(r.body)["ServiceState"].asString() == state
                ? 1
                : 0;
        return n;
    }

    // The tool's page as the controller holds it, with a member changed.
    void editTool(const char* member, const char* value)
    {
        Json::Value page = m_sim.redfish().namespaces().page(kTool);
        ASSERT_TRUE(page.isObject());
        page[member] = value;
        m_sim.redfish().namespaces().setPage(kTool, page);
    }

    int providers() { return m_sim.redfish().tree().document("/redfish/v1/Providers")["Members@odata.count"].asInt(); }

    // kavo with its arguments on the scaled clock, started (the service
    // with "/svc").
    static void startKavo(QProcess& process, const QStringList& arguments = {"/svc"})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KAVO_CLOCK_SCALE", "0.001");
        process.setProcessEnvironment(environment);
        process.start(kavotest::kKavoProgram, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // The service processes ("kavo /svc") alive now, as /proc shows them.
    static std::vector<qint64> services()
    {
        std::vector<qint64> pids;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            QFile cmdline("/proc/" + entry + "/cmdline");
            if (number && cmdline.open(QIODevice::ReadOnly)
                && cmdline.readAll() == QByteArray("/opt/kavo/bin/kavo\0/svc\0", 24))
                pids.push_back(pid);
        }
        return pids;
    }

    // The service as REGISTER in an automatic mode installs and starts it,
    // through its first pass; its pid.
    qint64 registerAndRunTheService()
    {
        EXPECT_EQ(kavo({"-register"}).status, 0);
        editTool("Mode", "AutoStage");
        EXPECT_EQ(kavo({"-register"}).status, 0);
        EXPECT_TRUE(waitFor([] { return logCountIn(kServiceLog, "INFO", "PollingIntervalInMinutes=60 minutes") == 1; }))
            << fileText(kServiceLog).toStdString();
        return fileText(kPidFile).trimmed().toLongLong();
    }

    // The settings page with its "RequestStatus" changed.
    void setRequestStatus(const char* status)
    {
        Json::Value page = m_sim.redfish().namespaces().page(kSettings);
        ASSERT_TRUE(page.isObject());
        page["RequestStatus"] = status;
        m_sim.redfish().namespaces().setPage(kSettings, page);
    }

    // The request as the controller holds it: the program's settings, the
    // manager's server settings and the task queue, whose entries cannot be
    // read when `unreadable`.
    void layOutRequest(const Json::Value& settings, const Json::Value& server, const char* queue, bool unreadable)
    {
        m_sim.redfish().namespaces().setPage("/redfish/v1/systems/1/zorbkavo/settings/", settings);
        m_sim.redfish().namespaces().setPage(kServerPage, server);
        m_sim.redfish().setTaskQueue(json(queue));
        m_sim.redfish().clearScripts();
        if (unreadable)
            m_sim.script("GET", EXPANDED_VANTOR_TASK_QUEUE_QUERY.toStdString(), 500, "{}", -1);
    }

    // kavo run with fresh log files; what it logged in `log`.
    KavoRun kavoLogged(const QStringList& arguments, QString& log)
    {
        for (const QString& file : QDir("/var/tmp/kavo").entryList({"kavo_*.log"}, QDir::Files))
            QFile::remove("/var/tmp/kavo/" + file);
        const KavoRun run = kavo(arguments);
        log.clear();
        for (const QString& file : QDir("/var/tmp/kavo").entryList({"kavo_*.log"}, QDir::Files))
            log += fileText("/var/tmp/kavo/" + file);
        return run;
    }

    // GETs of the namespace pages within the run, by page: the tool's, its
    // settings, the manager's server settings and the update task queue.
    struct Reads
    {
        int tool = 0, settings = 0, server = 0, queue = 0;
        bool operator==(const Reads& o) const
        {
            return tool == o.tool && settings == o.settings && server == o.server && queue == o.queue;
        }
    };
    Reads namespaceReads(size_t from, size_t to)
    {
        const std::map<QString, int Reads::*> pages = {
            {kTool, &Reads::tool},
            {"/redfish/v1/systems/1/zorbkavo/settings/", &Reads::settings},
            {"/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/", &Reads::server},
            {"/redfish/v1/updateservice/updatetaskqueue/", &Reads::queue},
        };
        Reads reads;
        const auto journal = m_sim.requests();
        for (size_t i = from; i < to && i < journal.size(); ++i) {
            const auto page = pages.find(QString::fromStdString(journal[i].uri).toLower());
            if (journal[i].method == "GET" && page != pages.end())
                ++(reads.*(page->second));
        }
        return reads;
    }

    // The whole journal as "METHOD uri" counts, shown when a count is off.
    std::string table(const KavoRun& run)
    {
        std::map<std::string, int> counts;
        const auto journal = m_sim.requests();
        for (size_t i = run.from; i < run.to && i < journal.size(); ++i)
            counts[journal[i].method + " " + journal[i].uri]++;
        std::string text;
        for (const auto& c : counts)
            text += std::to_string(c.second) + "  " + c.first + "\n";
        return text;
    }
};

// A controller in High Security: kavo logs in with the login the
// administrator stored and closes each session it opened.
class KavoHighSecurity : public KavoLifecycle
{
protected:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "p=a/s@s:w";

    vantorsim::Options simulatorOptions() override
    {
        vantorsim::Options options = KavoLifecycle::simulatorOptions();
        options.securityState = 4;
        return options;
    }
    void SetUp() override
    {
        KavoLifecycle::SetUp();
        m_sim.controller().setUser(kUser, kPassword);
        m_sim.redfish().addUser(kUser, kPassword);
        m_systemLog.reset(new kavotest::DevLog(1));
        ASSERT_TRUE(m_systemLog->bound());
    }

    struct TerminalRun
    {
        int status = -1;
        QByteArray shown;   // everything the terminal showed
    };

    // kavo with its arguments on a terminal of its own (a pseudo-terminal),
    // on the scaled clock; `typed` and a line end are typed once `prompt`
    // shows, as a person at the console would.
    static TerminalRun kavoOnATerminal(const QStringList& arguments, const QByteArray& prompt, const QByteArray& typed)
    {
        // Everything the child needs is made before the fork: the process
        // has threads (the simulator's), so the child only executes.
        std::vector<QByteArray> words{kavotest::kKavoProgram};
        for (const QString& a : arguments)
            words.push_back(a.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> environment;
        for (char** e = environ; *e; ++e)
            environment.emplace_back(*e);
        environment.emplace_back("KAVO_CLOCK_SCALE=0.001");
        std::vector<char*> envp;
        for (QByteArray& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        TerminalRun run;
        int master = -1;
        const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            ::execve(kavotest::kKavoProgram, argv.data(), envp.data());
            ::_exit(127);
        }
        EXPECT_GT(child, 0);
        if (child <= 0)
            return run;
        bool answered = false;
        for (int waited = 0; waited < 600; ++waited) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;   // the terminal closed with kavo's end
            run.shown.append(buffer, int(n));
            if (!answered && run.shown.contains(prompt)) {
                const QByteArray line = typed + "\n";
                EXPECT_EQ(::write(master, line.constData(), size_t(line.size())), ssize_t(line.size()));
                answered = true;
            }
        }
        ::close(master);
        int status = 0;
        ::waitpid(child, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_TRUE(answered) << run.shown.toStdString();
        return run;
    }

    // Every text kavo left: its logs, its audit records (on the system log
    // and the active-health feeder), and the requests' headers and bodies
    // but the login's own.
    QString everythingLeft(const QString& consoles)
    {
        m_systemLogText += QString::fromUtf8(m_systemLog->drain());
        QString text = consoles + m_systemLogText;
        for (const auto& record : m_sim.services().feeder.records())
            text += QString::fromStdString(record.data);
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"*.log"}, QDir::Files))
            text += fileText("/var/tmp/kavo/" + name);
        for (const auto& r : m_sim.requests()) {
            for (const auto& header : r.headers)
                text += QString::fromStdString(header.first + ": " + header.second + "\n");
            if (!(r.method == "POST" && QString::fromStdString(r.uri).startsWith(sim::RedfishService::SessionsUri)))
                text += QString::fromStdString(r.body);
        }
        return text;
    }
};

TEST_F(KavoHighSecurity, StoredLoginServesTheRunsUntilCleared)
{
    // SET's controller login is taken and stored before the command itself
    // reaches the factory.
    const KavoRun set = kavo({"-set", "vantorusername=admin", QString("vantorpassword=") + kPassword});
    ASSERT_EQ(count("POST", sim::RedfishService::SessionsUri, set), 1) << set.out.toStdString() << table(set);

    const KavoRun first = kavo({"-register"});
    EXPECT_EQ(first.status, 0) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("Registration successful")) << first.out.toStdString();
    EXPECT_EQ(providers(), 1);

    const KavoRun clear = kavo({"-clearvantorcreds"});
    EXPECT_EQ(clear.status, 0) << clear.out.toStdString();
    EXPECT_TRUE(clear.out.contains("Removed Vantor credentials from database.")) << clear.out.toStdString();

    // Without the stored login the next run cannot log in.
    const KavoRun after = kavo({"-register"});
    EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, after), 0) << table(after);

    // Each session closed once: by the run's end, or for the credential
    // removal (which ends none itself) by its client's last words.
    for (const KavoRun* run : {&set, &first, &clear}) {
        EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, *run), 1) << table(*run);
        EXPECT_EQ(count("DELETE", std::string(sim::RedfishService::SessionsUri) + "/", *run), 1) << table(*run);
    }
    EXPECT_FALSE(everythingLeft(set.out + first.out + clear.out + after.out).contains(kPassword));
    // The audit records looked through are there.
    EXPECT_TRUE(m_systemLogText.contains("KAVO service is registered successfully")) << m_systemLogText.toStdString();
}

// SET with a user name and no password asks for it on the terminal without
// echo; the answer, trimmed, is the login stored: the next run logs in with
// it. The password shows nowhere.
TEST_F(KavoHighSecurity, ThePromptedPasswordIsNotEchoedAndIsStoredAsTyped)
{
    const QByteArray prompt = "Provide Vantor password for Vantor username: ";
    const TerminalRun set = kavoOnATerminal({"-set", "vantorusername=admin"}, prompt,
                                            QByteArray("  ") + kPassword + "  ");
    EXPECT_TRUE(set.shown.contains(prompt)) << set.shown.toStdString();
    EXPECT_FALSE(set.shown.contains(kPassword)) << "echoed: " << set.shown.toStdString();
    EXPECT_TRUE(set.shown.contains("Successfully saved Vantor credentials.")) << set.shown.toStdString();

    const KavoRun next = kavo({"-register"});
    EXPECT_EQ(next.status, 0) << next.out.toStdString();
    EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, next), 1) << table(next);
    EXPECT_TRUE(next.out.contains("Registration successful")) << next.out.toStdString();
    EXPECT_FALSE(everythingLeft(QString::fromUtf8(set.shown) + next.out).contains(kPassword));
}

// The password is asked for before the recovery guard: a command that the
// guard then holds back has asked for it already.
TEST_F(KavoHighSecurity, ThePromptComesBeforeTheRecoveryGuard)
{
    ASSERT_TRUE(QDir().mkpath("/usr/local/kavo"));
    QFile recovery("/usr/local/kavo/kavo_recovery.dat");
    ASSERT_TRUE(recovery.open(QIODevice::WriteOnly));
    recovery.close();
    const QByteArray prompt = "Provide Vantor password for Vantor username: ";
    const TerminalRun status = kavoOnATerminal({"-status", "vantorusername=admin"}, prompt, kPassword);
    EXPECT_EQ(status.status, 1);
    const int asked = status.shown.indexOf(prompt);
    const int held = status.shown.indexOf("KAVO initialization is in progress, please retry the command later.");
    EXPECT_GE(asked, 0) << status.shown.toStdString();
    EXPECT_GT(held, asked) << status.shown.toStdString();
    EXPECT_FALSE(everythingLeft(QString::fromUtf8(status.shown)).contains(kPassword));
}

// SET tries the login it is given before it stores it: a login the
// controller refuses, and one the store cannot keep (no key file, a
// database that is no database), are not stored and the command ends with
// status 1; the next run then has none to log in with.
TEST_F(KavoHighSecurity, SetStoresOnlyALoginTheControllerTakesAndTheStoreKeeps)
{
    const QString keyFile = "/var/tmp/kavo/2_4_0_0/kavo_aes";
    const struct
    {
        const char* name;
        const char* password;
        const char* store;   // "" as it is; "folder" at the key file's name; "random bytes"
        const char* message;
        bool stored;
    } cases[] = {
        {"refused by the controller", "wrong", "", "Vantor cannot be accessed with the username and password supplied.",
         false},
        {"refused by the store", kPassword, "folder", "Error while saving credentials to database.", false},
        {"a database of random bytes", kPassword, "random bytes", "Error while saving credentials to database.",
         false},
        {"taken and kept", kPassword, "",
         "Successfully saved Vantor credentials. Use the command kavo -clearvantorcreds to clear stored Vantor "
         "credentials.",
         true},
    };
    ASSERT_EQ(kavo({"-version"}).status, 0);   // the database as every run makes it
    const QByteArray intact = kavotest::readAll(kDatabase);
    ASSERT_FALSE(intact.isEmpty());
    QByteArray noDatabase(4096, '\0');
    QRandomGenerator(48).generate(noDatabase.begin(), noDatabase.end());
    QString consoles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString store = QString::fromLatin1(c.store);
        if (store == "folder") {
            ASSERT_TRUE(QDir().mkpath(keyFile));
        }
        if (store == "random bytes")
            kavotest::writeFile(kDatabase, noDatabase);
        const KavoRun set = kavo({"-set", "vantorusername=admin", QString("vantorpassword=") + c.password});
        EXPECT_TRUE(set.out.contains(c.message)) << set.out.toStdString();
        EXPECT_EQ(set.status, c.stored ? 0 : 1) << set.out.toStdString();
        if (store == "folder") {
            ASSERT_TRUE(QDir(keyFile).removeRecursively());
        }
        if (store == "random bytes")
            kavotest::writeFile(kDatabase, intact);
        const KavoRun next = kavo({"-register"});
        EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, next), c.stored ? 1 : 0) << table(next);
        consoles += set.out + next.out;
    }
    EXPECT_FALSE(everythingLeft(consoles).contains(kPassword));
}

// A database kavo may not write: the login is not stored, the command ends
// with status 1, and the next run has none to log in with.
TEST_F(KavoHighSecurity, SetOfALoginIntoAReadOnlyDatabaseEndsWithOne)
{
    KAVO_SKIP_UNLESS_ROOT("only root can keep the database from its owner (chattr +i); kavo sets the modes of its "
                          "own files back");
    ASSERT_EQ(kavo({"-version"}).status, 0);
    KavoRun set;
    {
        Unwritable immutable(kDatabase);
        ASSERT_TRUE(immutable.held());
        set = kavo({"-set", "vantorusername=admin", QString("vantorpassword=") + kPassword});
    }
    EXPECT_EQ(set.status, 1) << set.out.toStdString();
    EXPECT_TRUE(set.out.contains("Error while saving credentials to database.")) << set.out.toStdString();
    const KavoRun next = kavo({"-register"});
    EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, next), 0) << table(next);
}

// The channel's login holds at most 127 bytes of user name and of password.
// A longer one, given on the command line or typed at the prompt, is refused
// with its reason before anything is tried: never cut to the 127 bytes that
// the controller's channel account here holds, nothing stored, so the next
// run has no login.
TEST_F(KavoHighSecurity, ALoginLongerThanTheChannelCarriesIsRefusedAndNotStored)
{
    const QByteArray longPassword = QByteArray(127, 'L') + "8";
    m_sim.controller().setUser(kUser, longPassword.left(127).toStdString());
    m_sim.redfish().addUser(kUser, longPassword.toStdString());
    const QByteArray prompt = "Provide Vantor password for Vantor username: ";
    const struct
    {
        const char* name;
        QStringList arguments;
        QByteArray typed;   // empty: no prompt
        const char* reason;
    } cases[] = {
        {"password on the command line", {"-set", "vantorusername=admin", "vantorpassword=" + longPassword}, "",
         "Invalid options: Maximum allowed length for vantorpassword is 127 bytes"},
        {"user name on the command line",
         {"-set", "vantorusername=" + QString(128, 'u'), QString("vantorpassword=") + kPassword}, "",
         "Invalid options: Maximum allowed length for vantorusername is 127 bytes"},
        {"password at the prompt", {"-set", "vantorusername=admin"}, longPassword,
         "Invalid options: Maximum allowed length for vantorpassword is 127 bytes"},
    };
    QString consoles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = m_sim.requests().size();
        QString shown;
        int status = -1;
        if (c.typed.isEmpty()) {
            const KavoRun set = kavo(c.arguments);
            shown = set.out;
            status = set.status;
        } else {
            const TerminalRun set = kavoOnATerminal(c.arguments, prompt, c.typed);
            shown = QString::fromUtf8(set.shown);
            status = set.status;
        }
        EXPECT_EQ(status, 1) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        EXPECT_FALSE(shown.contains("Successfully saved Vantor credentials")) << shown.toStdString();
        EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, from), 0);
        const KavoRun next = kavo({"-register"});
        EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, next), 0) << table(next);
        consoles += shown + next.out;
    }
    EXPECT_FALSE(everythingLeft(consoles).contains(QString::fromLatin1(longPassword.left(127))));
}

// The service's automatic passes log in with the stored login: every request
// of its first pass carries a session. The service may begin while the
// command that started it still waits, so the two are counted together: a
// session each.
TEST_F(KavoHighSecurity, TheServicesPassesUseTheStoredLogin)
{
    ASSERT_TRUE(kavo({"-set", "vantorusername=admin", QString("vantorpassword=") + kPassword})
                    .out.contains("Successfully saved Vantor credentials."));
    ASSERT_EQ(kavo({"-register"}).status, 0);
    editTool("Mode", "AutoStage");
    const KavoRun start = kavo({"-register"});
    ASSERT_EQ(start.status, 0) << start.out.toStdString();
    ASSERT_TRUE(waitFor([] { return logCountIn(kServiceLog, "INFO", "PollingIntervalInMinutes=60 minutes") == 1; }))
        << fileText(kServiceLog).toStdString();
    const size_t passEnd = m_sim.requests().size();
    EXPECT_TRUE(fileText(kServiceLog).contains("Mode of update is detected as 8")) << fileText(kServiceLog).toStdString();
    EXPECT_FALSE(fileText(kServiceLog).contains("Application error")) << fileText(kServiceLog).toStdString();

    const auto journal = m_sim.requests();
    int opened = 0, withSession = 0, without = 0;
    for (size_t i = start.from; i < passEnd && i < journal.size(); ++i) {
        const bool login = journal[i].method == "POST"
            && QString::fromStdString(journal[i].uri).startsWith(sim::RedfishService::SessionsUri);
        opened += login ? 1 : 0;
        if (!login)
            (journal[i].session.empty() ? without : withSession)++;
    }
    EXPECT_EQ(opened, 2);
    EXPECT_GT(withSession, 0);
    EXPECT_EQ(without, 0) << "a request of the pass without the login";

    const KavoRun stop = kavo({"-stop"});
    EXPECT_EQ(stop.status, 0) << stop.out.toStdString();
    EXPECT_TRUE(waitFor([] { return !QFile::exists(kPidFile); }));
    EXPECT_FALSE(everythingLeft(start.out + stop.out).contains(kPassword));
}

// Version and help send nothing; the lifecycle commands each close the
// controller session they opened; the provider is registered once.
//
// Every namespace read of a run is one the program's steps ask for: the
// first use of a page, the read once more after a registration, the refresh
// before the gate or the pass, and the check whether the tool's page
// exists. A read costs three requests when the controller answers 404 (the
// gateway's three attempts): the tool's settings before the provider is
// registered, and the manager's page, which this controller never has. The
// service's idle ticks send nothing.
TEST_F(KavoLifecycle, RegisterRunStopDeregister)
{
    const auto text = [](const Reads& r) {
        return "tool " + std::to_string(r.tool) + ", settings " + std::to_string(r.settings) + ", server "
            + std::to_string(r.server) + ", queue " + std::to_string(r.queue);
    };
    const auto expectReads = [&](const char* name, size_t from, size_t to, const Reads& expected) {
        EXPECT_EQ(text(namespaceReads(from, to)), text(expected)) << name;
    };
    for (const char* command : {"-version", "-help"}) {
        const KavoRun run = kavo({command});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.to, run.from) << command << "\n" << table(run);
    }

    // A fresh controller, its tool namespace in the installation's mode.
    const KavoRun first = kavo({"-register"});
    ASSERT_EQ(first.status, 0) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("Registration successful")) << first.out.toStdString();
    EXPECT_EQ(count("POST", "/redfish/v1/Providers", first), 1) << table(first);
    // The first use finds the settings unknown (404 three times), the
    // registration follows, then the read once more and the tool's first use.
    expectReads("first register", first.from, first.to, {1, 3 + 1, 0, 0});
    EXPECT_EQ(providers(), 1);
    EXPECT_EQ(m_sim.onlyBody("POST")["Resources"][0]["href"].asString(), kTool);
    EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["Mode"].asString(), "OnDemand");
    EXPECT_TRUE(QFileInfo("/var/tmp/kavo/stagingdirectory").isDir());
    EXPECT_FALSE(QFile::exists(kScript));
    EXPECT_FALSE(QFile::exists(kPidFile));
    EXPECT_EQ(serviceStates("Running"), 0);

    // The manager chooses an automatic mode between two runs.
    editTool("Mode", "AutoStage");
    const KavoRun second = kavo({"-register"});
    ASSERT_EQ(second.status, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("Registration successful")) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("Service started successfully")
                || second.out.contains("accepted the start request successfully"))
        << second.out.toStdString();
    EXPECT_EQ(count("POST", "/redfish/v1/Providers", second), 0) << table(second);
    EXPECT_TRUE(QFile::exists(kScript));

    // The service: "Running" before its pid file, then its first pass.
    int running = -1;
    ASSERT_TRUE(waitFor([&] {
        if (fileText(kPidFile).trimmed().toLongLong() <= 1)
            return false;
        running = serviceStates("Running");
        return true;
    }));
    EXPECT_EQ(running, 1);
    const qint64 pid = fileText(kPidFile).trimmed().toLongLong();
    ASSERT_TRUE(waitFor([] { return logCountIn(kServiceLog, "INFO", "PollingIntervalInMinutes=60 minutes") == 1; }))
        << fileText(kServiceLog).toStdString();
    EXPECT_EQ(logCountIn(kServiceLog, "INFO", "Running automode on service start"), 1);
    EXPECT_TRUE(fileText(kServiceLog).contains("OS and Vantor details:")) << fileText(kServiceLog).toStdString();
    EXPECT_TRUE(fileText(kServiceLog).contains("Mode of update is detected as ")) << fileText(kServiceLog).toStdString();
    EXPECT_EQ(serviceStates("Running"), 1);
    // The register as the first; the service, which may begin while the
    // register still waits: its state's first use, then its first pass (the
    // migration's first use of both pages, the refresh of both and of the
    // manager's page, 404 three times, which ends the refresh, the update
    // mode's queue read).
    const size_t passEnd = m_sim.requests().size();
    expectReads("the register that starts the service, the service's start and first pass", second.from, passEnd,
                {1 + 2, 1 + 2, 3, 1});
    ::usleep(500000);   // a hundred ticks of five seconds on the scaled clock
    EXPECT_EQ(m_sim.requests().size(), passEnd) << "the idle ticks sent requests";

    const KavoRun stop = kavo({"-stop"});
    EXPECT_EQ(stop.status, 0) << stop.out.toStdString();
    EXPECT_TRUE(stop.out.contains("KAVO Service accepted the stop request successfully")) << stop.out.toStdString();
    EXPECT_TRUE(stop.out.contains("KAVO Service stopped successfully")) << stop.out.toStdString();
    // A gated command as the pass, then the stop's check whether the tool's
    // page exists.
    expectReads("stop", stop.from, stop.to, {2 + 1, 2, 3, 1});
    EXPECT_TRUE(waitFor([&] { return ::kill(pid_t(pid), 0) != 0; })) << "the service is still running";
    EXPECT_FALSE(QFile::exists(kPidFile));
    // The service says "Stopped" itself, once (its two PATCHes of the
    // tool's page: "Running" and "Stopped"), whatever the stop command
    // records from its side.
    EXPECT_EQ(logCountIn(kServiceLog, "INFO", QString("Performing rawpatch onto ") + kTool), 2);
    EXPECT_GE(serviceStates("Stopped"), 1);

    EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["ServiceState"].asString(), "Stopped");
    EXPECT_EQ(logCountIn(kServiceLog, "INFO", "Service stopped"), 1);
    EXPECT_FALSE(fileText(kServiceLog).contains("Application error")) << fileText(kServiceLog).toStdString();
    // The service's own lines in the order of its life.
    const QStringList life = {"KAVO: startOnLinuxAsService", "Service started", "Starting polling loop",
                              "Running automode on service start", "PollingIntervalInMinutes=60 minutes",
                              "In killSignalHandler(); received kill signal", "Service stopped"};
    QStringList order;
    for (const kavotest::LogEntry& e : kavotest::logEntriesOf(kServiceLog))
        for (const QString& line : life)
            if (kavotest::squeezed(e.message) == kavotest::squeezed(line))
                order << line;
    EXPECT_EQ(order, life);

    const KavoRun gone = kavo({"-deregister"});
    EXPECT_EQ(gone.status, 0) << gone.out.toStdString();
    // Its stop's first use of the tool's page and the check whether it
    // exists, the request state's settings, the check again before the
    // provider goes.
    expectReads("deregister", gone.from, gone.to, {3, 1, 0, 0});
    EXPECT_FALSE(QFile::exists(kScript));
    EXPECT_EQ(providers(), 0);
    EXPECT_TRUE(m_sim.redfish().namespaces().page(kTool).isNull());

    // The provider once in the whole scenario; every run that opened a
    // session closed it, once.
    EXPECT_EQ(count("POST", "/redfish/v1/Providers"), 1);
    for (const KavoRun* run : {&first, &second, &stop, &gone}) {
        const int opened = count("POST", "/redfish/v1/SessionService/Sessions", *run);
        EXPECT_LE(opened, 1) << table(*run);
        EXPECT_EQ(count("DELETE", "/redfish/v1/SessionService/Sessions/", *run), opened) << table(*run);
    }
}

// The service's own end on its stop signal, and on what kill, an init
// system and a closed terminal send: "Stopped" written, the pid file
// removed, exit status 0.
TEST_F(KavoLifecycle, ServiceEndsWithStatusZeroOnItsStopSignal)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    editTool("Mode", "AutoStage");
    const struct {
        const char* name;
        int signal;
    } stops[] = {{"SIGUSR1", SIGUSR1}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    int ended = 0;
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        QProcess service;
        startKavo(service);
        // The pid file is written once the handler is in place.
        ASSERT_TRUE(waitFor([&] { return fileText(kPidFile).trimmed().toLongLong() == service.processId(); }));
        ASSERT_EQ(::kill(pid_t(service.processId()), c.signal), 0);
        ASSERT_TRUE(service.waitForFinished(30000));
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(kPidFile));
        ++ended;
        EXPECT_EQ(serviceStates("Running"), ended);
        EXPECT_EQ(serviceStates("Stopped"), ended);
        EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["ServiceState"].asString(), "Stopped");
    }
}

// The pid file cannot be written (a folder stands at its name): the
// service that said "Running" says "Stopped" and ends with status 1.
TEST_F(KavoLifecycle, ServiceWithoutItsPidFileEndsStopped)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    ASSERT_TRUE(QDir().mkdir(kPidFile));
    const KavoRun service = kavo({"/svc"});
    EXPECT_EQ(service.status, 1);
    EXPECT_EQ(serviceStates("Running"), 1);
    EXPECT_EQ(serviceStates("Stopped"), 1);
    EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["ServiceState"].asString(), "Stopped");
    EXPECT_EQ(logCountIn(kServiceLog, "ERROR", "writeLinuxServicePidToFile:not able to create a pid file"), 1)
        << fileText(kServiceLog).toStdString();
    EXPECT_EQ(logCountIn(kServiceLog, "INFO", "Starting polling loop"), 0);
    EXPECT_TRUE(QFileInfo(kPidFile).isDir());
}

// One service at a time. A second service started while one runs finds
// the pid file held: it says so and ends with status 1, writing no
// "ServiceState" and leaving the pid file to the first, which the stop then
// ends. Two starts side by side leave one service, which the stop ends.
TEST_F(KavoLifecycle, OneServiceAtATime)
{
    const qint64 first = registerAndRunTheService();
    ASSERT_EQ(services(), std::vector<qint64>{first});
    // Another writer's state, so that a "Running" of the second would show.
    editTool("ServiceState", "Stopped");
    const size_t from = m_sim.requests().size();
    QProcess second;
    startKavo(second);
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second service runs beside the first";
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(logCountIn(kServiceLog, "ERROR", "Another KAVO service runs (it holds /var/run/kavod.pid); this one ends"),
              1)
        << fileText(kServiceLog).toStdString();
    EXPECT_EQ(count("PATCH", kTool, from, m_sim.requests().size()), 0);
    EXPECT_EQ(fileText(kPidFile).trimmed().toLongLong(), first);
    EXPECT_EQ(services(), std::vector<qint64>{first});

    const KavoRun stop = kavo({"-stop"});
    EXPECT_EQ(stop.status, 0) << stop.out.toStdString();
    EXPECT_TRUE(stop.out.contains("KAVO Service stopped successfully")) << stop.out.toStdString();
    EXPECT_TRUE(waitFor([] { return services().empty(); }));
    EXPECT_FALSE(QFile::exists(kPidFile));

    // Both starts find no service and start one each; one of the two stays.
    const int stopped = serviceStates("Stopped");
    QProcess starts[2];
    for (QProcess& start : starts)
        startKavo(start, {"-start"});
    for (QProcess& start : starts)
        ASSERT_TRUE(start.waitForFinished(60000));
    EXPECT_TRUE(waitFor([] { return services().size() == 1; })) << services().size() << " services run";
    EXPECT_TRUE(waitFor([] { return std::vector<qint64>{fileText(kPidFile).trimmed().toLongLong()} == services(); }))
        << "the pid file names the service that runs";
    EXPECT_EQ(serviceStates("Stopped"), stopped) << "the service that ended said \"Stopped\"";
    const KavoRun stopTheOne = kavo({"-stop"});
    EXPECT_EQ(stopTheOne.status, 0) << stopTheOne.out.toStdString();
    EXPECT_TRUE(waitFor([] { return services().empty(); })) << services().size() << " services run";
    EXPECT_FALSE(QFile::exists(kPidFile));
}

// STOP signals only kavo's own program: a pid file held by a process of
// another program, naming it, is left alone; the stop says it could not
// stop the service and ends with status 1.
TEST_F(KavoLifecycle, StopLeavesAForeignProcessAlone)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    ASSERT_TRUE(QFile::copy("/opt/kavo/scripts/kavod", kScript));
    // The shell takes the lock and writes its pid, then becomes sleep, which
    // keeps both.
    QProcess holder;
    holder.start("/bin/sh", {"-c", QString("exec 9>%1; flock -x 9; echo $$ >&9; exec sleep 120").arg(kPidFile)});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return fileText(kPidFile).trimmed().toLongLong() == holder.processId(); }));
    QString log;
    const KavoRun stop = kavoLogged({"-stop"}, log);
    EXPECT_EQ(stop.status, 1) << stop.out.toStdString();
    EXPECT_TRUE(stop.out.contains("KAVO Service could not be stopped")) << stop.out.toStdString();
    EXPECT_FALSE(stop.out.contains("stopped successfully")) << stop.out.toStdString();
    EXPECT_EQ(holder.state(), QProcess::Running) << "the foreign process was signalled";
    EXPECT_TRUE(
        log.contains(QString("/var/run/kavod.pid names process %1, which does not run kavo").arg(holder.processId())))
        << log.toStdString();
    EXPECT_EQ(fileText(kPidFile).trimmed().toLongLong(), holder.processId());
    holder.kill();
    holder.waitForFinished(10000);
}

// START judges a held pid file as STOP does: a file left by a service that
// is gone, held by a process of another program (another user's, where
// this runs as root), is no running service. Both name the holder and end
// with status 1; once the holder lets go, START starts one service, whose
// pid file only its user may open.
TEST_F(KavoLifecycle, StartAndStopJudgeAHeldPidFileAlike)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    editTool("Mode", "AutoStage");
    ASSERT_TRUE(QFile::copy("/opt/kavo/scripts/kavod", kScript));
    QProcess gone;
    gone.start("true", QStringList());
    ASSERT_TRUE(gone.waitForFinished(10000));
    kavotest::writeFile(kPidFile, QByteArray::number(gone.processId()));
    ASSERT_TRUE(QFile::setPermissions(kPidFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther));   // as an earlier version left it
    QProcess holder;
    holdPidFile(holder);
    const QString named =
        QString("the pid file is held by process %1, which is not kavo's service").arg(holder.processId());
    for (const char* command : {"-start", "-stop"}) {
        SCOPED_TRACE(command);
        const KavoRun run = kavo({command});
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(named)) << run.out.toStdString();
        for (const char* claim : {"already running", "started successfully", "stopped successfully"})
            EXPECT_FALSE(run.out.contains(claim)) << run.out.toStdString();
        EXPECT_TRUE(services().empty());
    }
    EXPECT_EQ(holder.state(), QProcess::Running) << "the holder was signalled";
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    ASSERT_TRUE(waitFor([] { return !CGlobal::isLinuxServicePidFileHeld(); }));

    const KavoRun start = kavo({"-start"});
    EXPECT_EQ(start.status, 0) << start.out.toStdString();
    EXPECT_TRUE(waitFor([] { return services().size() == 1; })) << services().size() << " services run";
    EXPECT_TRUE(waitFor([] { return std::vector<qint64>{fileText(kPidFile).trimmed().toLongLong()} == services(); }));
    struct stat file = {};
    ASSERT_EQ(::stat(kPidFile, &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u) << "open to its owner only";
}

// The init script's "status" counts a pid file as running only while it
// names a process of kavo's program: the service, not a process that took
// over the number of a service that is gone.
TEST_F(KavoLifecycle, TheInitScriptCountsOnlyKavosProgramAsRunning)
{
    const qint64 service = registerAndRunTheService();
    ASSERT_GT(service, 1);
    const auto status = [] {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start("/bin/sh", {kScript, "status"});
        EXPECT_TRUE(script.waitForFinished(30000));
        return std::make_pair(script.exitCode(), QString::fromUtf8(script.readAll()).trimmed());
    };
    EXPECT_EQ(status(), std::make_pair(0, QString("kavo service is running")));

    ASSERT_EQ(kavo({"-stop"}).status, 0);
    ASSERT_TRUE(waitFor([] { return services().empty(); }));
    QProcess other;
    other.start("sleep", {"120"});
    ASSERT_TRUE(other.waitForStarted(10000));
    kavotest::writeFile(kPidFile, QByteArray::number(other.processId()) + "\n");
    EXPECT_EQ(status(), std::make_pair(3, QString("kavo service is not running")));
    other.kill();
    other.waitForFinished(10000);
}

// DEREGISTER whose script cannot be removed (immutable) ends with status 1
// and keeps the provider, as after a refused stop: the script would start
// a service that has no provider. Once it can be removed, all goes.
TEST_F(KavoLifecycle, DeregisterKeepsTheProviderWhileTheScriptStays)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    ASSERT_TRUE(QFile::copy("/opt/kavo/scripts/kavod", kScript));
    {
        Unwritable immutable(kScript);
        ASSERT_TRUE(immutable.held());
        const KavoRun refused = kavo({"-deregister"});
        EXPECT_EQ(refused.status, 1) << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains("KAVO Failed to delete kavod\nService deregistration failed"))
            << refused.out.toStdString();
        EXPECT_FALSE(refused.out.contains("Tovi Provider")) << refused.out.toStdString();
        EXPECT_EQ(count("DELETE", "/redfish/v1/Providers", refused), 0) << table(refused);
        EXPECT_EQ(providers(), 1);
        EXPECT_TRUE(QFile::exists(kScript));
    }
    const KavoRun gone = kavo({"-deregister"});
    EXPECT_EQ(gone.status, 0) << gone.out.toStdString();
    EXPECT_EQ(providers(), 0);
    EXPECT_FALSE(QFile::exists(kScript));
}

// A mode change waits for its service step: "mode=OnDemand" while a
// request installs is refused by the stop's rule, the Mode stays on the
// controller, the service runs on, and the retry answers the same. Once the
// request is idle the change goes through; with nothing installed, the
// deregistration it asks for is already complete.
TEST_F(KavoLifecycle, ModeChangeWaitsForItsServiceStep)
{
    const qint64 service = registerAndRunTheService();
    setRequestStatus("Installing");
    for (const char* attempt : {"first", "retry"}) {
        SCOPED_TRACE(attempt);
        const KavoRun refused = kavo({"-set", "mode=OnDemand"});
        EXPECT_EQ(refused.status, 1) << refused.out.toStdString();
        EXPECT_TRUE(refused.out.contains("Current deploy status is Installing. stop command is not allowed"))
            << refused.out.toStdString();
        EXPECT_FALSE(refused.out.contains("Mode already set")) << refused.out.toStdString();
        EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["Mode"].asString(), "AutoStage");
        EXPECT_EQ(services(), std::vector<qint64>{service});
    }
    setRequestStatus("Idle");
    const KavoRun changed = kavo({"-set", "mode=OnDemand"});
    EXPECT_EQ(changed.status, 0) << changed.out.toStdString();
    EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["Mode"].asString(), "OnDemand");
    EXPECT_TRUE(waitFor([] { return services().empty(); }));
    EXPECT_FALSE(QFile::exists(kScript));

    editTool("Mode", "AutoStage");
    const KavoRun nothing = kavo({"-set", "mode=OnDemand"});
    EXPECT_EQ(nothing.status, 0) << nothing.out.toStdString();
    EXPECT_TRUE(nothing.out.contains("Service deregistration successful")) << nothing.out.toStdString();
    EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["Mode"].asString(), "OnDemand");
}

// DEREGISTER while the request is "Staging": its stop is refused, and it
// goes no further: the service runs on, its script and the provider stay,
// and the command ends with status 1. With the request idle it removes all.
TEST_F(KavoLifecycle, DeregisterGoesNoFurtherThanARefusedStop)
{
    const qint64 service = registerAndRunTheService();
    ASSERT_EQ(services(), std::vector<qint64>{service});
    setRequestStatus("Staging");
    const KavoRun refused = kavo({"-deregister"});
    EXPECT_EQ(refused.status, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains("Current deploy status is Staging. stop command is not allowed"))
        << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains("Failed to stop service. Service deregistration failed"))
        << refused.out.toStdString();
    EXPECT_FALSE(refused.out.contains("Tovi Provider")) << refused.out.toStdString();
    EXPECT_EQ(count("DELETE", "/redfish/v1/Providers", refused), 0) << table(refused);
    EXPECT_EQ(providers(), 1);
    EXPECT_FALSE(m_sim.redfish().namespaces().page(kTool).isNull());
    EXPECT_TRUE(QFile::exists(kScript));
    EXPECT_EQ(services(), std::vector<qint64>{service});

    setRequestStatus("Idle");
    const KavoRun gone = kavo({"-deregister"});
    EXPECT_EQ(gone.status, 0) << gone.out.toStdString();
    EXPECT_TRUE(gone.out.contains("Successfully removed KAVO Tovi Provider")) << gone.out.toStdString();
    EXPECT_EQ(providers(), 0);
    EXPECT_FALSE(QFile::exists(kScript));
    EXPECT_TRUE(waitFor([] { return services().empty(); }));
}

// The update-mode gate of the on-demand run: stage, deploy and
// deploy-reboot skipped when neither the request nor the queue holds
// anything, or when the queued mode is not in use (a failure); in the
// queued modes they pass it to their executors; other commands pass the
// gate in every mode. A
// pending queue of the administrator's clears the program's own request.
TEST_F(KavoLifecycle, UpdateModeGate)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    m_sim.redfish().addProvider(json(R"({"Resources":[{"href":"/redfish/v1/systems/1/zorbserversettings/"}]})"));
    const QString empty = "No action needed, firmware deployment request and Vantor task queue both are empty.";
    const QString legacy = "Firmware update request is not supported";
    const char* const kAllDone = R"([{"State":"Complete"},{"State":"Complete"}])";
    struct Case
    {
        int mode;
        bool queuedSwitch;
        const char* messageId;
        const char* queue;
        bool managerSwitch;         // the manager's queued-update switch (on: the manager owns the request)
        const char* managerState;   // of its install state
        const char* requestor;      // who owns the request then
        QString skipText;   // printed for 3-5; "" when they reach the factory
        bool cleared;       // the program's own request set back to Idle
        bool unreadable;    // the queue's entries cannot be read
    } cases[] = {
        {81, true, "", "[]", true, "Idle", "ZorbHalyard", empty, false, false},
        {82, false, "", R"([{"State":"Pending"}])", false, "Idle", "OS Administrator", legacy, false, false},
        {83, true, "", R"([{"State":"Pending"}])", false, "Uninitialized", "OS Administrator", "", true, false},
        {83, true, "", R"([{"State":"Pending"}])", true, "Idle", "ZorbHalyard", "", false, false},
        {84, true, "", kAllDone, true, "InstalledPendingReboot", "ZorbHalyard", "", false, false},
        {85, true, "", R"([{"State":"InProgress"}])", true, "Idle", "ZorbHalyard", "", false, false},
        {86, true, "vantorqueuedupdatecompleted", kAllDone, true, "Idle", "ZorbHalyard", "", false, false},
        // Any other mode (1: the queue unreadable) runs every command off the queued road.
        {1, true, "", R"([{"State":"Pending"}])", false, "Idle", "OS Administrator", "", false, true},
    };
    for (const Case& c : cases) {
        Json::Value settings = json(kStagedSettings);
        settings["EnableVantorQueuedUpdates"] = c.queuedSwitch;
        settings["MessageID"] = c.messageId;
        Json::Value server = json(R"({"BaselineUri":"http://h/b.iso"})");
        server["EnableVantorQueuedUpdates"] = c.managerSwitch;
        server["InstallState"]["State"] = c.managerState;
        for (const char* command : {"-stage", "-deploy", "-deployreboot", "-status"}) {
            const std::string name = std::to_string(c.mode) + " " + c.requestor + " " + command;
            layOutRequest(settings, server, c.queue, c.unreadable);
            editTool("OperationRequestor", "OS Administrator");
            QString log;
            const KavoRun run = kavoLogged({command}, log);
            const bool deployment = QString(command) != "-status";
            EXPECT_TRUE(log.contains(QString("Mode of update is detected as %1.").arg(c.mode)))
                << name;
            const bool skipped = deployment && !c.skipText.isEmpty();
            EXPECT_EQ(run.out.contains(c.skipText.isEmpty() ? "\x01" : c.skipText), skipped) << name
                << "\n" << run.out.toStdString();
            EXPECT_EQ(log.contains("Recover Successful"), !skipped) << name;
            if (skipped) {
                EXPECT_EQ(run.status, 1) << name;
            }
            const bool cleared = m_sim.redfish().namespaces().page(kSettings)["RequestStatus"].asString() == "Idle"
                && m_sim.redfish().namespaces().page(kSettings)["UriBaseline"].asString() == "None";
            EXPECT_EQ(cleared, c.cleared) << name << table(run);
            EXPECT_EQ(m_sim.redfish().namespaces().page(kTool)["OperationRequestor"].asString(), c.requestor)
                << name;
        }
    }
}

// The gate copies the manager's request into the program's settings by the
// road it chooses, judged by what reaches the controller: the queued road
// takes the manager's message ID and clears the baseline, the engine road
// takes the manager's baseline; a skipped command, and a mode the gate has
// no row for, copy nothing. STAGE stands for ids 3 to 5 (it copies nothing
// itself), STATUS for the rest.
TEST_F(KavoLifecycle, UpdateModeGateCopiesTheManagersRequestByItsRoad)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    m_sim.redfish().addProvider(json(R"({"Resources":[{"href":"/redfish/v1/systems/1/zorbserversettings/"}]})"));
    const char* const kManagerMessage = "ManagerRequestMessage";
    const char* const kManagerBaseline = "http://h/manager.iso";
    enum Copy { None, QueuedRoad, EngineRoad };
    const char* const kAllDone = R"([{"State":"Complete"}])";
    const struct
    {
        int mode;
        bool managerSwitch;
        const char* managerState;
        const char* queue;
        bool unreadable;
        Copy stage;    // what STAGE's gate copies
        Copy status;   // and STATUS's
    } cases[] = {
        {81, true, "Pending", "[]", false, None, QueuedRoad},
        {82, false, "Pending", R"([{"State":"Pending"}])", false, None, EngineRoad},
        {83, true, "Pending", R"([{"State":"Pending"}])", false, QueuedRoad, QueuedRoad},
        {84, true, "InstalledPendingReboot", kAllDone, false, QueuedRoad, QueuedRoad},
        {85, true, "Pending", R"([{"State":"InProgress"}])", false, QueuedRoad, QueuedRoad},
        {86, true, "Pending", kAllDone, false, QueuedRoad, QueuedRoad},
        {1, true, "Pending", R"([{"State":"Pending"}])", true, None, None},
    };
    for (const auto& c : cases) {
        for (const char* command : {"-stage", "-status"}) {
            const std::string name = std::to_string(c.mode) + " " + command;
            Json::Value server(Json::objectValue);
            server["BaselineUri"] = kManagerBaseline;
            server["EnableVantorQueuedUpdates"] = c.managerSwitch;
            server["InstallState"]["State"] = c.managerState;
            server["InstallState"]["MessageID"] = kManagerMessage;
            layOutRequest(json(kStagedSettings), server, c.queue, c.unreadable);
            const KavoRun run = kavo({command});
            bool queuedCopy = false, engineCopy = false;
            const auto journal = m_sim.requests();
            for (size_t i = run.from; i < run.to && i < journal.size(); ++i) {
                if (journal[i].method != "PATCH"
                    || QString::fromStdString(journal[i].uri).compare(kSettings, Qt::CaseInsensitive) != 0)
                    continue;
                const Json::Value body = json(journal[i].body);
                queuedCopy = queuedCopy || body["MessageID"].asString() == kManagerMessage;
                engineCopy = engineCopy || body["UriBaseline"].asString() == kManagerBaseline;
            }
            const Copy expected = QString(command) == "-stage" ? c.stage : c.status;
            EXPECT_EQ(queuedCopy, expected == QueuedRoad) << name << "\n" << table(run) << run.out.toStdString();
            EXPECT_EQ(engineCopy, expected == EngineRoad) << name << "\n" << table(run) << run.out.toStdString();
        }
    }
}

// The controller answers 404 for its own update task queue: that is the
// queue's answer, not a sign of a lost provider. No second provider is
// posted and no default page is written over the staged request.
TEST_F(KavoLifecycle, AMissingTaskQueueRegistersNothing)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    m_sim.redfish().namespaces().setPage(kSettings, json(kStagedSettings));
    m_sim.script("GET", "/redfish/v1/updateService/updatetaskqueue/", 404, "{}", -1);
    const KavoRun status = kavo({"-status"});
    EXPECT_GT(count("GET", "/redfish/v1/updateService/updatetaskqueue", status), 0) << table(status);
    EXPECT_EQ(count("POST", "/redfish/v1/Providers", status), 0) << table(status);
    EXPECT_EQ(count("PUT", kTool, status), 0) << table(status);
    EXPECT_EQ(providers(), 1);
    EXPECT_EQ(m_sim.redfish().namespaces().page(kSettings)["RequestStatus"].asString(), "Staged");
}

// Two registrations leave two providers of the tool: DEREGISTER removes
// both, and with them the tool's pages. A provider the controller will not
// delete is reported, stays, and the run fails.
TEST_F(KavoLifecycle, DeregisterRemovesEveryProviderOfTheTool)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    m_sim.registerProviders();
    ASSERT_EQ(providers(), 2);
    const KavoRun gone = kavo({"-deregister"});
    EXPECT_EQ(gone.status, 0) << gone.out.toStdString();
    EXPECT_TRUE(gone.out.contains("Successfully removed KAVO Tovi Provider")) << gone.out.toStdString();
    EXPECT_EQ(count("DELETE", "/redfish/v1/Providers/", gone), 2) << table(gone);
    EXPECT_EQ(providers(), 0);
    EXPECT_TRUE(m_sim.redfish().namespaces().page(kTool).isNull());

    ASSERT_EQ(kavo({"-register"}).status, 0);
    m_sim.registerProviders();
    const std::string kept =
        m_sim.redfish().tree().document("/redfish/v1/Providers")["Members"][0]["@odata.id"].asString();
    m_sim.script("DELETE", kept, 500, "{}", -1);
    const KavoRun refused = kavo({"-deregister"});
    EXPECT_EQ(refused.status, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains("Failed to remove the KAVO Tovi Provider")) << refused.out.toStdString();
    EXPECT_EQ(providers(), 1);
    EXPECT_EQ(m_sim.redfish().tree().document("/redfish/v1/Providers")["Members"][0]["@odata.id"].asString(), kept);
    EXPECT_FALSE(m_sim.redfish().namespaces().page(kTool).isNull());
}

// The manager's queued-update switch is read strictly once the manager has
// a request: a page without it ends the gated commands with the reading's
// error before their executors (exit status 1); without a request the
// program's own settings decide and the page's gap does not matter.
// REGISTER, which has no gate, runs either way.
TEST_F(KavoLifecycle, ManagersRequestWithoutItsQueuedSwitch)
{
    ASSERT_EQ(kavo({"-register"}).status, 0);
    m_sim.redfish().addProvider(json(R"({"Resources":[{"href":"/redfish/v1/systems/1/zorbserversettings/"}]})"));
    const QString raised = "Type mismatch when reading field EnableVantorQueuedUpdates from Vantor";
    const struct
    {
        const char* managerState;
        const char* command;
        bool ends;   // the reading's error ends the run
    } cases[] = {
        {"Pending", "-status", true},
        {"Pending", "-stop", true},
        {"Pending", "-register", false},
        {"Uninitialized", "-status", false},
        {"Uninitialized", "-stop", false},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.managerState) + " " + c.command;
        Json::Value server = json(R"({"BaselineUri":"http://h/b.iso"})");
        server["InstallState"]["State"] = c.managerState;
        m_sim.redfish().namespaces().setPage(kServerPage, server);
        QString log;
        const KavoRun run = kavoLogged({c.command}, log);
        EXPECT_EQ(run.out.contains(raised), c.ends) << name << "\n" << run.out.toStdString();
        EXPECT_EQ(log.contains("Application error: " + raised), c.ends) << name;
        EXPECT_EQ(log.contains("Recover Successful"), !c.ends) << name;
        if (c.ends) {
            EXPECT_EQ(run.status, 1) << name;
        }
    }
}

// With a stored login every run that reads it logs in (the client it makes
// logs in at once) and ends that session once: the run's tail closes it,
// or, after help, version and the credential removal, whose tail does not,
// the client's end. Those three send nothing else; a refused command line
// reads no login and opens no session.
TEST_F(KavoHighSecurity, OneSessionClosedOncePerRun)
{
    const KavoRun set = kavo({"-set", "vantorusername=admin", QString("vantorpassword=") + kPassword});
    ASSERT_TRUE(set.out.contains("Successfully saved Vantor credentials.")) << set.out.toStdString();
    const struct
    {
        QStringList arguments;
        int sessions;
        bool onlyTheSession;   // no request but its login and logout
    } cases[] = {
        {{"-register"}, 1, false},
        {{"-version"}, 1, true},
        {{"-help"}, 1, true},
        {{"-status"}, 1, false},
        {{"-nosuchcommand"}, 0, true},
        {{"-clearvantorcreds"}, 1, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        const KavoRun run = kavo(c.arguments);
        const int opened = count("POST", sim::RedfishService::SessionsUri, run);
        const int closed = count("DELETE", std::string(sim::RedfishService::SessionsUri) + "/", run);
        EXPECT_EQ(opened, c.sessions) << name << "\n" << table(run);
        EXPECT_EQ(closed, c.sessions) << name << "\n" << table(run);
        if (c.onlyTheSession) {
            EXPECT_EQ(int(run.to - run.from), opened + closed) << name << "\n" << table(run);
        }
    }
    EXPECT_EQ(count("POST", sim::RedfishService::SessionsUri, set), 1) << table(set);
    EXPECT_EQ(count("DELETE", std::string(sim::RedfishService::SessionsUri) + "/", set), 1) << table(set);
}

} // namespace

