// The stored controller login, each case in a fresh host sandbox: the real
// kavo.pdb in /var/tmp/kavo/2_4_0_0 (read and changed with SQLite alone),
// the key file beside it, and the simulator in this process at the host's
// device names, which logs in the users a case allows and journals every
// request. The operations run in the login probe, one process per run, so
// that a second run on the same state is a fresh process; openssl(1) checks
// what the deployment engine's side would decrypt.
#include "CGlobal.h"
#include "CHIntent.h"
#include "CToviAdapter.h"
#include "Files.h"
#include "OpensslDecrypt.h"
#include "SandboxPaths.h"
#include "SimController.h"
#include "SimServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kavotest::readAll;

namespace {

const QString kTempDir = QStringLiteral("/var/tmp/kavo");
const QString kVersionDir = QStringLiteral("/var/tmp/kavo/2_4_0_0");
const QString kKeyFile = QStringLiteral("/var/tmp/kavo/2_4_0_0/kavo_aes");
const QString kDatabase = QStringLiteral("/var/tmp/kavo/2_4_0_0/kavo.pdb");
const QString kWorkDir = QStringLiteral("/tmp/probe-work");
const char* const kUser = "admin";
const char* const kPassword = "Adm1n-pw";

QByteArray sha256(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// One operation of the probe as it reported it; a read also names the
// in-memory login by the SHA-256 of its texts.
struct Outcome
{
    int result = -1;          // -1: no report came
    QByteArray userSha;
    QByteArray passwordSha;
};

// The login probe as a child process in this sandbox, on the scaled clock.
class Probe
{
public:
    explicit Probe(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVO_CLOCK_SCALE"), QStringLiteral("0.001"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(kWorkDir);
        m_process.start(QStringLiteral(LOGIN_PROBE), arguments);
        m_process.waitForStarted();
    }
    ~Probe() { finish(); }

    // A line on standard input and the report it brings.
    Outcome send(const QByteArray& line)
    {
        m_process.write(line + "\n");
        return next();
    }

    // The next report; result -1 when none comes.
    Outcome next()
    {
        for (;;) {
            while (!m_process.canReadLine())
                if (!m_process.waitForReadyRead(30000))
                    return Outcome();
            const QByteArray line = m_process.readLine();
            m_console += line;
            if (line.startsWith("result="))
                return parse(line.trimmed());
        }
    }

    // Ends standard input, waits for the exit; the reports not yet taken.
    std::vector<Outcome> finish()
    {
        std::vector<Outcome> rest;
        if (m_process.state() == QProcess::NotRunning && m_finished)
            return rest;
        m_finished = true;
        m_process.closeWriteChannel();
        m_process.waitForFinished(60000);
        m_console += m_process.readAllStandardError();
        for (const QByteArray& line : m_process.readAllStandardOutput().split('\n')) {
            m_console += line + "\n";
            if (line.startsWith("result="))
                rest.push_back(parse(line.trimmed()));
        }
        return rest;
    }

    // Everything it wrote on standard output and standard error.
    const QByteArray& console() const { return m_console; }

private:
    static Outcome parse(const QByteArray& line)
    {
        Outcome outcome;
        for (const QByteArray& field : line.split(' ')) {
            if (field.startsWith("result="))
                outcome.result = field.mid(7).toInt();
            else if (field.startsWith("user_sha256="))
                outcome.userSha = field.mid(12);
            else if (field.startsWith("password_sha256="))
                outcome.passwordSha = field.mid(16);
        }
        return outcome;
    }

    QProcess m_process;
    QByteArray m_console;
    bool m_finished = false;
};

// A whole run: the lines, then the end of standard input.
std::vector<Outcome> run(const QStringList& arguments, const QList<QByteArray>& lines = {},
                         QByteArray* console = nullptr)
{
    Probe probe(arguments);
    std::vector<Outcome> outcomes;
    for (const QByteArray& line : lines)
        outcomes.push_back(probe.send(line));
    for (const Outcome& o : probe.finish())
        outcomes.push_back(o);
    if (console)
        *console += probe.console();
    return outcomes;
}

int save(const QByteArray& user, const QByteArray& password)
{
    const std::vector<Outcome> outcomes = run({"save", QString::fromUtf8(user)}, {password});
    return outcomes.size() == 1 ? outcomes[0].result : -1;
}

Outcome read()
{
    const std::vector<Outcome> outcomes = run({"read"});
    return outcomes.size() == 1 ? outcomes[0] : Outcome();
}

int remove()
{
    const std::vector<Outcome> outcomes = run({"remove"});
    return outcomes.size() == 1 ? outcomes[0].result : -1;
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// The login rows of kavo.pdb, read with SQLite alone.
struct Row
{
    QByteArray name, passphrase, user, password;
    long long providerType = -1;
};

std::vector<Row> storedRows()
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(kDatabase).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT vantorname_h_STRING, passphrase_h_STRING, username_h_STRING, password_h_STRING, "
                           "providertype_h_LONGLONG FROM CKavoVantorDetails",
                           -1, &stmt, nullptr);
        const auto text = [&](int column) {
            return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
        };
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            rows.push_back({text(0), text(1), text(2), text(3), sqlite3_column_int64(stmt, 4)});
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// One statement on kavo.pdb with SQLite alone.
bool sql(const char* statement)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(QFile::encodeName(kDatabase).constData(), &db) == SQLITE_OK
                      && sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// kavo.pdb held locked by this process, as another run would hold it.
class DatabaseLock
{
public:
    DatabaseLock()
    {
        m_held = sqlite3_open(QFile::encodeName(kDatabase).constData(), &m_db) == SQLITE_OK
                 && sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~DatabaseLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

bool isLowerHex(const QByteArray& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    return hex.match(QString::fromLatin1(text)).hasMatch();
}

// The stored password as the engine's side decrypts it: the session key
// unwrapped from the key file with the record's passphrase, then the
// password's block, which must be the text and its pad.
QByteArray engineSidePassword(const Row& row, const QByteArray& keyFile)
{
    const QByteArray session = kavotest::opensslDecrypt(kavotest::fromHex(QString::fromLatin1(keyFile)),
                                                        QString::fromLatin1(row.passphrase), 256);
    if (session.size() != 32)
        return "<key file does not unwrap>";
    QByteArray block = kavotest::opensslDecrypt(kavotest::fromHex(QString::fromLatin1(row.password)),
                                                QString::fromLatin1(session.toHex()), 256);
    const int pad = block.isEmpty() ? 0 : block.back();
    if (pad > 0 && pad < 32 && block.endsWith(QByteArray(pad, char(pad))))
        block.chop(pad);
    return block;
}

// The probes' log files, white space left out (long lines are cut).
QString squeezedLog()
{
    QString log;
    for (const QString& name : QDir(kTempDir).entryList({QStringLiteral("kavo_*.log")}, QDir::Files))
        log += QString::fromUtf8(readAll(QDir(kTempDir).filePath(name)));
    return log.remove(QRegularExpression(QStringLiteral("\\s+")));
}

bool logHas(const QString& message)
{
    return squeezedLog().contains(QString(message).remove(QRegularExpression(QStringLiteral("\\s+"))));
}

// Names in the version folder that are neither the database nor the key file.
QStringList strayFiles()
{
    QStringList names = QDir(kVersionDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("kavo.pdb"));
    names.removeAll(QStringLiteral("kavo_aes"));
    return names;
}

class StoredLogin : public testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        ASSERT_EQ(CGlobal::setupCryptoLibraryFunctions(), 0);
        ASSERT_TRUE(QDir().mkpath(kWorkDir));
        m_sim.reset(new vantorsim::Controller());   // at the host's device names
        m_services.reset(new vantorsim::Services(*m_sim));
        ASSERT_TRUE(m_sim->start());
        allow(kUser, kPassword);
    }

    void TearDown() override
    {
        if (m_sim)
            m_sim->stop();
    }

    // The controller accepts this login. The channel's own login carries at
    // most 127 bytes of the password; its REST login carries it whole.
    void allow(const QByteArray& user, const QByteArray& password)
    {
        m_sim->setUser(user.toStdString(), password.toStdString());
        redfish().addUser(user.toStdString(), password.toStdString());
    }

    sim::RedfishService& redfish() { return m_services->redfish; }
    size_t requests() { return redfish().journal().size(); }

    // Requests of that method to the sessions collection (logins) or to a
    // session (logouts).
    int count(const std::string& method, bool toASession)
    {
        const std::string sessions = sim::ResourceTree::key(sim::RedfishService::SessionsUri);
        int n = 0;
        for (const auto& r : redfish().journal()) {
            const std::string uri = sim::ResourceTree::key(r.uri);
            const bool match = toASession ? uri.rfind(sessions + "/", 0) == 0 : uri == sessions;
            n += r.method == method && match ? 1 : 0;
        }
        return n;
    }
    int logins() { return count("POST", false); }
    int logouts() { return count("DELETE", true); }

    std::string writtenJournal()
    {
        std::ostringstream out;
        redfish().writeJournal(out);
        return out.str();
    }

    std::unique_ptr<vantorsim::Controller> m_sim;
    std::unique_ptr<vantorsim::Services> m_services;
};

} // namespace

TEST_F(StoredLogin, ASaveIntoAnEmptyDatabaseIsReadBackByAFreshProcess)
{
    const mode_t umaskBefore = ::umask(0);   // the rights must not depend on it
    {
        Probe saver({"save", kUser});
        EXPECT_EQ(saver.send(kPassword).result, 0);
        // The save's client logged in once, and nothing else was sent.
        EXPECT_EQ(requests(), 1u);
        EXPECT_EQ(logins(), 1);
        EXPECT_EQ(redfish().loginCount(), 1u);
        EXPECT_TRUE(saver.finish().empty());
        EXPECT_EQ(logouts(), 1) << "the client's end logs out";
    }
    ::umask(umaskBefore);

    const QByteArray keyFile = readAll(kKeyFile);
    EXPECT_EQ(keyFile.size(), 64);
    EXPECT_TRUE(isLowerHex(keyFile)) << keyFile.constData();
    EXPECT_EQ(modeOf(kKeyFile), mode_t(S_IFREG | 0600));
    EXPECT_EQ(modeOf(kVersionDir), mode_t(S_IFDIR | 0700));
    EXPECT_EQ(modeOf(kDatabase), mode_t(S_IFREG | 0600));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(' ').toStdString();

    const std::vector<Row> rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "localvantor");
    EXPECT_EQ(rows[0].passphrase.size(), 64);
    EXPECT_TRUE(isLowerHex(rows[0].passphrase));
    EXPECT_EQ(rows[0].user, kUser);
    EXPECT_EQ(rows[0].password.size(), 64);   // 8 bytes and their pad: one 32-byte block
    EXPECT_TRUE(isLowerHex(rows[0].password));
    EXPECT_EQ(rows[0].providerType, 0);
    EXPECT_EQ(engineSidePassword(rows[0], keyFile), kPassword);

    Probe reader({"read"});
    const Outcome loaded = reader.next();
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.userSha, sha256(kUser));
    EXPECT_EQ(loaded.passwordSha, sha256(kPassword));
    EXPECT_EQ(requests(), 3u) << "the read's client logs in once";
    EXPECT_EQ(logins(), 2);
    EXPECT_EQ(redfish().loginCount(), 2u) << "the decrypted password was accepted";
    // Keys held: a further read loads nothing and sends nothing.
    const Outcome again = reader.send("again");
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(again.passwordSha, sha256(kPassword));
    EXPECT_EQ(requests(), 3u);
    reader.finish();
    EXPECT_EQ(logouts(), 2);
    EXPECT_EQ(readAll(kKeyFile), keyFile) << "a read writes nothing";
}

TEST_F(StoredLogin, ASecondSaveInOneProcessMakesNewKeys)
{
    allow(kUser, "first-pw");
    Probe saver({"save", kUser});
    ASSERT_EQ(saver.send("first-pw").result, 0);
    EXPECT_EQ(logins(), 1);
    const QByteArray firstKeyFile = readAll(kKeyFile);
    const std::vector<Row> first = storedRows();
    ASSERT_EQ(first.size(), 1u);
    allow(kUser, "second-pw");
    ASSERT_EQ(saver.send("second-pw").result, 0);
    EXPECT_EQ(logins(), 1) << "the second save hands the login to the client it has";
    saver.finish();

    const QByteArray secondKeyFile = readAll(kKeyFile);
    const std::vector<Row> second = storedRows();
    ASSERT_EQ(second.size(), 1u) << "the record is updated, not added";
    EXPECT_EQ(secondKeyFile.size(), 64);
    EXPECT_NE(secondKeyFile, firstKeyFile);
    EXPECT_NE(second[0].passphrase, first[0].passphrase);
    EXPECT_EQ(second[0].passphrase.size(), 64);
    EXPECT_EQ(second[0].providerType, 0);
    EXPECT_EQ(engineSidePassword(second[0], secondKeyFile), "second-pw");
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(' ').toStdString();
    EXPECT_EQ(read().passwordSha, sha256("second-pw"));
}

TEST_F(StoredLogin, ASaveInAFreshProcessKeepsTheStoredKeys)
{
    ASSERT_EQ(save(kUser, kPassword), 0);
    const QByteArray keyFile = readAll(kKeyFile);
    const QByteArray passphrase = storedRows().at(0).passphrase;
    allow("operator", "0per@tor");
    ASSERT_EQ(save("operator", "0per@tor"), 0);

    EXPECT_EQ(readAll(kKeyFile), keyFile);
    const std::vector<Row> rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].passphrase, passphrase);
    EXPECT_EQ(rows[0].user, "operator");
    EXPECT_EQ(rows[0].providerType, 0);
    const Outcome loaded = read();
    EXPECT_EQ(loaded.userSha, sha256("operator"));
    EXPECT_EQ(loaded.passwordSha, sha256("0per@tor"));
}

TEST_F(StoredLogin, AReadWithNothingStoredDoesNothing)
{
    const Outcome loaded = read();
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.userSha, sha256(""));
    EXPECT_EQ(loaded.passwordSha, sha256(""));
    EXPECT_EQ(requests(), 0u) << "no client, no login, no logout";
    EXPECT_FALSE(QFile::exists(kKeyFile));
    EXPECT_TRUE(storedRows().empty());
}

TEST_F(StoredLogin, AKeyFileRemovedByAnotherProcessDropsTheLogin)
{
    ASSERT_EQ(save(kUser, kPassword), 0);
    Probe service({"read"});
    ASSERT_EQ(service.next().result, 0);
    const size_t before = requests();
    const int logoutsBefore = logouts();

    EXPECT_EQ(remove(), 0);
    EXPECT_FALSE(QFile::exists(kKeyFile));
    EXPECT_TRUE(storedRows().empty());

    const Outcome dropped = service.send("poll");
    EXPECT_EQ(dropped.result, 0);
    EXPECT_EQ(dropped.userSha, sha256(""));
    EXPECT_EQ(dropped.passwordSha, sha256(""));
    EXPECT_EQ(requests(), before + 1);
    EXPECT_EQ(logouts(), logoutsBefore + 1) << "the dropped client logs out";
    EXPECT_EQ(redfish().sessionCount(), 0u);
    EXPECT_EQ(service.send("poll").result, 0);
    service.finish();
    EXPECT_EQ(requests(), before + 1) << "nothing is left to log out";
}

TEST_F(StoredLogin, RemovingWithoutARecordKeepsTheKeyFile)
{
    EXPECT_EQ(remove(), 1) << "an empty database";
    ASSERT_EQ(save(kUser, kPassword), 0);
    const QByteArray keyFile = readAll(kKeyFile);
    ASSERT_TRUE(sql("DELETE FROM CKavoVantorDetails"));
    EXPECT_EQ(remove(), 1);
    EXPECT_EQ(readAll(kKeyFile), keyFile);
    EXPECT_TRUE(logHas("DB does not contain Vantor credentails, doing nothing"));
}

TEST_F(StoredLogin, AStoredPasswordThatDoesNotDecryptLeavesTheUserWithAnEmptyPassword)
{
    ASSERT_EQ(save(kUser, kPassword), 0);
    ASSERT_TRUE(sql("UPDATE CKavoVantorDetails SET password_h_STRING = substr(password_h_STRING, 1, 62)"));
    ASSERT_EQ(storedRows().at(0).password.size(), 62);
    const Outcome loaded = read();
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.userSha, sha256(kUser));
    EXPECT_EQ(loaded.passwordSha, sha256(""));
    EXPECT_TRUE(logHas("[ERROR]")) << "the decryption failure is an error";
    EXPECT_TRUE(logHas("Unable to decrypt vantor credentials"));
}

// The gateway's client is the one the in-memory login made; once the stored
// login has gone, the next call makes a client without it.
TEST_F(StoredLogin, TheGatewayCallsWithTheInMemoryLogin)
{
    const char* const document = "/redfish/v1/Managers/1";
    redfish().tree().set(document, Json::Value(Json::objectValue));
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
    adapter.setVantorCredentials(kUser, kPassword);
    QByteArray response;
    EXPECT_EQ(adapter.performTovicalls("rawget", document, response, CHIntent()), 0);
    const auto journal = redfish().journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(logins(), 1);
    EXPECT_FALSE(journal[1].session.empty()) << "the GET went in the login's session";

    EXPECT_EQ(adapter.readVantorCredentials(), 0);   // no key file: the login has gone
    EXPECT_EQ(logouts(), 1);
    // This controller wants a login: a client without one is denied.
    EXPECT_EQ(adapter.performTovicalls("rawget", document, response, CHIntent()), 122);
    EXPECT_EQ(logins(), 1) << "the dropped login is not used again";
    EXPECT_EQ(redfish().journal().size(), 3u);
}

// Passwords with the characters of URIs, shells and other scripts, and of
// lengths around the cipher's 32-byte block, arrive whole in a fresh
// process and are accepted by the controller; nothing in them is run.
struct PasswordCase
{
    const char* name;
    const char* password;
};

const PasswordCase kPasswords[] = {
    {"UriCharacters", "p=ss/w@rd:1"},
    {"ShellCharacters", "$(touch x);`id`'\""},
    {"CyrillicAndEuro", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xe2\x82\xac"},   // "пароль€"
    {"Length31", "abcdefghijklmnopqrstuvwxyz01234"},
    {"Length32", "abcdefghijklmnopqrstuvwxyz012345"},
    {"Length33", "abcdefghijklmnopqrstuvwxyz0123456"},
    // The longest the channel's login carries.
    {"Length127", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_0123456789"
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-"},
};

class StoredPassword : public StoredLogin, public testing::WithParamInterface<PasswordCase>
{
};

TEST_P(StoredPassword, ArrivesWholeInAFreshProcess)
{
    const QByteArray password = GetParam().password;
    allow(kUser, password);
    ASSERT_EQ(save(kUser, password), 0);
    const Row row = storedRows().at(0);
    EXPECT_EQ(engineSidePassword(row, readAll(kKeyFile)), password);
    const Outcome loaded = read();
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.passwordSha, sha256(password));
    EXPECT_EQ(redfish().loginCount(), 2u) << "the save's and the read's logins were accepted";
    for (const QString& folder : {kWorkDir, QStringLiteral("/tmp"), QStringLiteral("/")})
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("x"))) << folder.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, StoredPassword, testing::ValuesIn(kPasswords),
                         [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

// While another process holds kavo.pdb locked past the store's busy retry,
// a save fails, and the stored login and key file stay as they were.
TEST_F(StoredLogin, ASaveInAFreshProcessFailsWhileTheDatabaseIsLocked)
{
    ASSERT_EQ(save(kUser, kPassword), 0);
    const QByteArray keyFile = readAll(kKeyFile);
    const Row before = storedRows().at(0);
    {
        DatabaseLock lock;
        ASSERT_TRUE(lock.held());
        const int result = save("operator", "new-pw");
        EXPECT_NE(result, 0);
        EXPECT_NE(result, -1);
    }
    EXPECT_EQ(readAll(kKeyFile), keyFile);
    const std::vector<Row> rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].passphrase, before.passphrase);
    EXPECT_EQ(rows[0].user, before.user);
    EXPECT_EQ(rows[0].password, before.password);
    const Outcome loaded = read();
    EXPECT_EQ(loaded.userSha, sha256(kUser));
    EXPECT_EQ(loaded.passwordSha, sha256(kPassword));
}

TEST_F(StoredLogin, ASecondSaveInOneProcessFailsWhileTheDatabaseIsLocked)
{
    Probe saver({"save", kUser});
    ASSERT_EQ(saver.send(kPassword).result, 0);
    const QByteArray keyFile = readAll(kKeyFile);
    const Row before = storedRows().at(0);
    {
        DatabaseLock lock;
        ASSERT_TRUE(lock.held());
        const int result = saver.send("new-pw").result;
        EXPECT_NE(result, 0);
        EXPECT_NE(result, -1);
    }
    // The keys this process still holds are the stored ones: a save now
    // makes new keys again and stores them whole.
    EXPECT_EQ(readAll(kKeyFile), keyFile);
    EXPECT_TRUE(strayFiles().isEmpty()) << "the staged key file is gone: " << strayFiles().join(' ').toStdString();
    const std::vector<Row> rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].passphrase, before.passphrase);
    EXPECT_EQ(rows[0].password, before.password);
    EXPECT_EQ(read().passwordSha, sha256(kPassword));
    allow(kUser, "third-pw");
    EXPECT_EQ(saver.send("third-pw").result, 0);
    saver.finish();
    EXPECT_NE(readAll(kKeyFile), keyFile);
    EXPECT_EQ(read().passwordSha, sha256("third-pw"));
}

// Where the key file is written: the version folder must be a real folder
// of this user and is closed to 0700; the key file is replaced only when a
// plain file or nothing stands at its name. A refused place stores nothing.
struct PlaceCase
{
    const char* name;
    std::function<void()> layOut;
    int result;
};

class KeyFilePlace : public StoredLogin, public testing::WithParamInterface<PlaceCase>
{
};

TEST_P(KeyFilePlace, IsCheckedBeforeAnythingIsStored)
{
    const PlaceCase& place = GetParam();
    ASSERT_TRUE(QDir().mkpath(kTempDir));
    ::chmod(QFile::encodeName(kTempDir).constData(), 0700);
    place.layOut();
    if (IsSkipped())
        return;   // a case that needs root, run by another user
    EXPECT_EQ(save(kUser, kPassword), place.result);
    if (place.result == 0) {
        EXPECT_EQ(modeOf(kVersionDir), mode_t(S_IFDIR | 0700));
        EXPECT_EQ(modeOf(kKeyFile), mode_t(S_IFREG | 0600));
        EXPECT_EQ(read().passwordSha, sha256(kPassword));
        return;
    }
    EXPECT_TRUE(logHas("Failed to write AES key to file"));
    EXPECT_TRUE(storedRows().empty()) << "no passphrase without its key file";
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/elsewhere/kavo_aes")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/target")));
    const QStringList left = QDir(QStringLiteral("/tmp/elsewhere")).entryList(QDir::Hidden | QDir::Files);
    for (const QString& name : left)
        EXPECT_FALSE(name.contains("kavo_aes")) << name.toStdString();
}

namespace {

void makeFolder(const QString& path, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, KeyFilePlace,
    testing::Values(
        PlaceCase{"VersionFolderOpenToOthers", [] { makeFolder(kVersionDir, 0777); }, 0},
        PlaceCase{"FolderAtTheKeyFile", [] { makeFolder(kKeyFile, 0700); }, 1},
        PlaceCase{"LinkAtTheKeyFile",
                  [] {
                      makeFolder(kVersionDir, 0700);
                      ASSERT_EQ(::symlink("/tmp/target", QFile::encodeName(kKeyFile).constData()), 0);
                  },
                  1},
        PlaceCase{"VersionFolderIsALink",
                  [] {
                      makeFolder(QStringLiteral("/tmp/elsewhere"), 0700);
                      ASSERT_EQ(::symlink("/tmp/elsewhere", QFile::encodeName(kVersionDir).constData()), 0);
                  },
                  1},
        PlaceCase{"VersionFolderOfAnotherUser",
                  [] {
                      makeFolder(kVersionDir, 0700);
                      if (::geteuid() == 0)
                          ASSERT_EQ(::chown(QFile::encodeName(kVersionDir).constData(), 4321, 4321), 0);
                      else
                          GTEST_SKIP() << "needs root rights to give the folder away";
                  },
                  1}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// No log file, no console and no simulator journal shows the password, a
// key, the passphrase or the wrapped key, through saves with new and with
// stored keys, reads, a password that does not decrypt and a removal.
TEST_F(StoredLogin, SecretsReachNoLogConsoleOrJournal)
{
    const QByteArray password = "Zq7-secret-Pw";
    allow(kUser, password);
    QByteArray console;
    QList<QByteArray> secrets = {password};
    const auto collectKeys = [&] {
        const QByteArray wrapped = readAll(kKeyFile);
        const Row row = storedRows().at(0);
        const QByteArray session = kavotest::opensslDecrypt(kavotest::fromHex(QString::fromLatin1(wrapped)),
                                                            QString::fromLatin1(row.passphrase), 256);
        secrets << wrapped << row.passphrase << session.toHex();
    };
    {
        Probe saver({"save", kUser});
        ASSERT_EQ(saver.send(password).result, 0);
        collectKeys();
        ASSERT_EQ(saver.send(password).result, 0);   // new keys
        collectKeys();
        saver.finish();
        console += saver.console();
    }
    run({"save", kUser}, {password}, &console);   // stored keys
    {
        DatabaseLock lock;
        ASSERT_TRUE(lock.held());
        run({"save", kUser}, {password}, &console);   // a failing save
    }
    run({"read"}, {"again"}, &console);
    ASSERT_TRUE(sql("UPDATE CKavoVantorDetails SET password_h_STRING = substr(password_h_STRING, 1, 62)"));
    run({"read"}, {}, &console);
    run({"remove"}, {}, &console);

    QStringList files;
    QDirIterator it(kTempDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != kDatabase && path != kKeyFile)
            files << path;
    }
    ASSERT_FALSE(files.isEmpty()) << "the probes logged";
    const std::string journal = writtenJournal();
    for (const QByteArray& secret : secrets) {
        ASSERT_GE(secret.size(), 13);
        for (const QByteArray& form : {secret, secret.toUpper()}) {
            SCOPED_TRACE(form.constData());
            for (const QString& path : files)
                EXPECT_FALSE(readAll(path).contains(form)) << path.toStdString();
            EXPECT_FALSE(console.contains(form));
            EXPECT_EQ(journal.find(form.toStdString()), std::string::npos);
        }
    }
}
