// What zorbmirel_drop_table_x64 does to the host beside its tables: the
// file's journal mode and rights, no database made where none was, nothing
// of kavo's touched (its folder, the controller's devices, kavo's own
// database), and the files it cannot open or prepare.
#include "DropTableFixture.h"
#include "RawDb.h"
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kTool = QStringLiteral("/opt/kavo/bin/zorbmirel_drop_table_x64");
const QByteArray kDone = "All the tables are dropped successfully.\n\n";
const QByteArray kFailed = "Error during dropping one or more tables.\n\n";

// Listening sockets at the names of the controller's devices: a program
// that opens a device connects to one of them. They go with this object, so
// that a later program finds no controller at all.
class ControllerDevices
{
public:
    explicit ControllerDevices(const QString& folder)
    {
        QDir().mkpath(folder);
        for (int i = 0; i < 24; ++i) {
            const QByteArray path = QDir(folder).filePath(QStringLiteral("zorbvantor-d0ccb%1").arg(i)).toUtf8();
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                && ::listen(fd, 4) == 0) {
                m_fds << fd;
                m_paths << path;
            }
        }
    }
    ~ControllerDevices()
    {
        for (int fd : m_fds)
            ::close(fd);
        for (const QByteArray& path : m_paths)
            ::unlink(path.constData());
    }
    int listening() const { return m_fds.size(); }
    // Devices some program connected to.
    int opened() const
    {
        int count = 0;
        for (int fd : m_fds) {
            const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) {
                ++count;
                ::close(peer);
            }
        }
        return count;
    }

private:
    QList<int> m_fds;         // the listening sockets
    QList<QByteArray> m_paths; // where they are bound
};

// An exclusive transaction on the file, held by this process (another one
// than the tool) on a thread of its own from construction until it lets go:
// after `holdMs` of real time, when told to, or at destruction.
class ExclusiveHolder
{
public:
    ExclusiveHolder(const QString& path, int holdMs)
    {
        std::future<bool> began = m_began.get_future();
        m_thread = std::thread([this, path, holdMs] {
            RawDb db(path);
            const bool held = db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            m_began.set_value(held);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_letGo.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_stop; });
            if (held)
                db.exec(QStringLiteral("COMMIT"));
        });
        m_held = began.get();
    }
    ~ExclusiveHolder()
    {
        letGo();
        m_thread.join();
    }
    void letGo()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_letGo.notify_all();
    }
    bool held() const { return m_held; }

private:
    std::promise<bool> m_began;       // whether the transaction began
    std::mutex m_mutex;
    std::condition_variable m_letGo;  // wakes the holder at destruction
    bool m_stop = false;              // destruction asked it to let go
    bool m_held = false;
    std::thread m_thread;
};

class DropTableHost : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_state.isValid());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tmp"))));
    }

    QString path(const QString& relative) const { return m_state.filePath(relative); }

    kavotest::SandboxRun run(const QStringList& command, const QStringList& options = {})
    {
        return kavotest::runInSandbox(command, m_state.path(), options);
    }

    QTemporaryDir m_state;
};

TEST_F(DropTableHost, RunLeavesWalModeOwnerOnlyAndNothingOfKavo)
{
    const QString db = path(QStringLiteral("tmp/zorbmirel.pdb"));
    ASSERT_TRUE(droptabletest::copyFixture(db));
    ASSERT_TRUE(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        ControllerDevices devices(path(QStringLiteral("vmfs/devices/char/vmkdriver")));
        ASSERT_EQ(24, devices.listening());
        const auto r = run({kTool, QStringLiteral("/tmp/zorbmirel.pdb"), QStringLiteral("Lone")});
        EXPECT_EQ(kDone.toStdString(), r.out.toStdString());
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(0, devices.opened()) << "no controller device opened";
    }
    EXPECT_EQ(QFile::ReadOwner | QFile::WriteOwner,
              QFileInfo(db).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(QStringLiteral("wal"), RawDb(db).one(QStringLiteral("PRAGMA journal_mode")));
    EXPECT_EQ(QStringList{}, QDir(path(QStringLiteral("var-tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        << "nothing in /var/tmp/kavo";

    // kavo on the same host keeps its own set-up: its database stays in the
    // rollback journal.
    run({QStringLiteral("/opt/kavo/bin/kavo"), QStringLiteral("-version")});
    const QString kavoDb = path(QStringLiteral("var-tmp/kavo/2_4_0_0/kavo.pdb"));
    ASSERT_TRUE(QFile::exists(kavoDb));
    EXPECT_EQ(QStringLiteral("delete"), RawDb(kavoDb).one(QStringLiteral("PRAGMA journal_mode")));
}

// Another process holds the file in an exclusive transaction: the tool waits
// for it, preparing as stepping, and succeeds once the other lets go within
// the wait, saying nothing of it. When it does not, the tool waits once:
// the statement that gave up says which database was busy, and the run
// ends there, the file keeping every table, also when the other lets go
// right after (where a second wait would have found it free).
TEST_F(DropTableHost, BusyDatabaseIsWaitedForOnceAndNamed)
{
    const QString db = path(QStringLiteral("tmp/zorbmirel.pdb"));
    const QByteArray gaveUp = "Error while executing the statement  5 :: database is locked\n"
                              "Warning :: Sqlite database at /tmp/zorbmirel.pdb is busy. Please try again.\n";
    {
        SCOPED_TRACE("let go within the wait");
        ASSERT_TRUE(droptabletest::copyFixture(db));
        ExclusiveHolder other(db, 1500);
        ASSERT_TRUE(other.held());
        const auto r = run({kTool, QStringLiteral("/tmp/zorbmirel.pdb"), QStringLiteral("Lone")});
        EXPECT_EQ(kDone.toStdString(), r.out.toStdString());
        EXPECT_EQ(0, r.exitCode);
        EXPECT_FALSE(droptabletest::tableContents(db).contains(QStringLiteral("Lone")));
    }
    {
        SCOPED_TRACE("held past the wait, on a clock scaled a thousandfold");
        ASSERT_TRUE(QFile::remove(db));
        ASSERT_TRUE(droptabletest::copyFixture(db));
        ExclusiveHolder other(db, 120000);
        ASSERT_TRUE(other.held());
        const auto r = run({kTool, QStringLiteral("/tmp/zorbmirel.pdb"), QStringLiteral("Lone")},
                           {QStringLiteral("--env"), QStringLiteral("KAVO_CLOCK_SCALE=0.001")});
        EXPECT_EQ((gaveUp + kFailed).toStdString(), r.out.toStdString());
        EXPECT_EQ(1, r.exitCode);
    }
    {
        SCOPED_TRACE("let go as soon as the tool gave up");
        ExclusiveHolder other(db, 120000);
        ASSERT_TRUE(other.held());
        QProcess tool;
        tool.start(kavotest::binaryDir() + QStringLiteral("/kavo-sandbox"),
                   {QStringLiteral("--state"), m_state.path(), QStringLiteral("--env"),
                    QStringLiteral("KAVO_CLOCK_SCALE=0.001"), QStringLiteral("--"), kTool,
                    QStringLiteral("/tmp/zorbmirel.pdb"), QStringLiteral("Lone")});
        ASSERT_TRUE(tool.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("is busy") && tool.waitForReadyRead(60000))
            out += tool.readAllStandardOutput();
        other.letGo();
        ASSERT_TRUE(tool.waitForFinished(60000));
        out += tool.readAllStandardOutput();
        EXPECT_EQ((gaveUp + kFailed).toStdString(), out.toStdString());
        EXPECT_EQ(1, tool.exitCode());
    }
    EXPECT_EQ(droptabletest::tableContents(droptabletest::fixturePath()), droptabletest::tableContents(db));
}

// A mistyped path fails; no empty database is left behind.
TEST_F(DropTableHost, MissingFileIsNotCreated)
{
    // What the sandbox lays out in /tmp itself is there before the tool runs.
    const auto tmpListing = [this] {
        return QDir(path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    ASSERT_EQ(0, run({QStringLiteral("true")}).exitCode);
    const QStringList laidOut = tmpListing();
    const auto r = run({kTool, QStringLiteral("/tmp/mistyped.pdb"), QStringLiteral("Lone")});
    const QByteArray cannotOpen = "ERROR 14 :: unable to open database file\n";
    const QByteArray failedStatement = "Error while executing the statement  21 :: unable to open database file\n";
    const QByteArray noShrink = failedStatement + "Warning :: Failed to shrink memory\n";
    EXPECT_EQ((cannotOpen + failedStatement + noShrink + "Failed to enable WAL journal mode\n" + cannotOpen
               + failedStatement + "sqlite_master Error 21 :: unable to open database file\n" + noShrink
               + "Unable to find the table Lone for dropping\n" + kFailed + noShrink)
                  .toStdString(),
              r.out.toStdString());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(laidOut, tmpListing());
}

// Every statement asked of the never opened connections is refused, the
// last one as the pool closes at the end.
TEST_F(DropTableHost, EmptyPathOpensNothing)
{
    const auto r = run({kTool, QString(), QStringLiteral("Lone"), QStringLiteral("T")});
    const QByteArray notOpen = "ERROR :: Database not yet initialized\n";
    EXPECT_EQ((notOpen + notOpen + "Failed to enable WAL journal mode\n" + notOpen + notOpen
               + "Unable to find the table Lone for dropping\nUnable to find the table T for dropping\n" + kFailed
               + notOpen)
                  .toStdString(),
              r.out.toStdString());
    EXPECT_EQ(1, r.exitCode);
}

// Write-ahead logging needs files beside the database: in a read-only
// folder the set-up fails, says so, and the run goes on in the file's mode.
TEST_F(DropTableHost, ReadOnlyFolderReportsTheSetUpAndGoesOn)
{
    const QString folder = path(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString db = folder + QStringLiteral("/zorbmirel.pdb");
    ASSERT_TRUE(droptabletest::copyFixture(db));
    const auto r = run({kTool, QStringLiteral("/ro/zorbmirel.pdb"), QStringLiteral("T:colA")},
                       {QStringLiteral("--ro-bind"), folder, QStringLiteral("/ro"), QStringLiteral("--bind"), db,
                        QStringLiteral("/ro/zorbmirel.pdb")});
    const QByteArray cannotWrite = "Error while executing the statement  14 :: unable to open database file\n";
    EXPECT_EQ((cannotWrite + "Failed to enable WAL journal mode\n" + cannotWrite
               + "Failed to reset column or drop the table : T \n" + kFailed)
                  .toStdString(),
              r.out.toStdString());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(droptabletest::tableContents(droptabletest::fixturePath()), droptabletest::tableContents(db));
}

TEST_F(DropTableHost, UsageNamesTheProgramAsInvoked)
{
    const QString invoked = QStringLiteral("/opt/kavo/bin/../bin/zorbmirel_drop_table_x64");
    const auto r = run({invoked, QStringLiteral("/tmp/zorbmirel.pdb")});
    const QByteArray name = invoked.toUtf8();
    EXPECT_EQ(("\nThe number of arguments passed is not sufficient.\n\nUsage1: " + name
               + " <DB_File> <TableName> [<TableName> ...]\nUsage2: " + name
               + " <DB_File> <TableName>:<Column1>,<Column2>,<ColumnN> [<TableName>:<Column1>,<Column2>,<ColumnN> "
                 "...]\n\n")
                  .toStdString(),
              r.out.toStdString());
    EXPECT_EQ(1, r.exitCode);
}

} // namespace
