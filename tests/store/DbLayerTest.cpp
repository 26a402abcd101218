// The SQLite access layer on real files: statements, rows, errors, the pool,
// owner-only rights and the bounded busy wait.
#include "CClock.h"
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "RawDb.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>
#include <sys/stat.h>

namespace {

class DbLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("t.pdb"));
        conn.reset(new CDBConnection(path));
        ASSERT_TRUE(conn->initDB());
        run("CREATE TABLE t (a INTEGER, b TEXT)");
        run("INSERT INTO t VALUES (1, 'one'), (2, 'two')");
    }
    void run(const char* sql)
    {
        CDBStatement* s = conn->createStatement(QString::fromLatin1(sql));
        ASSERT_TRUE(s && s->execute()) << sql;
        conn->deleteStatement(&s);
    }
    QTemporaryDir dir;
    QString path;
    QSharedPointer<CDBConnection> conn;
};

TEST_F(DbLayer, RowsAreReadInOrderAndEndQuietly)
{
    CDBStatement* s = conn->createStatement(QStringLiteral("SELECT a, b FROM t ORDER BY a"));
    ASSERT_TRUE(s->execute());
    bool ok = false;
    EXPECT_EQ(2, s->numColumns());
    EXPECT_EQ(QStringLiteral("b"), s->columnName(1));
    EXPECT_EQ(1, s->getInt(0, ok));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(s->nextRow());
    EXPECT_EQ(QStringLiteral("two"), s->getText(1, ok));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s->nextRow());
    EXPECT_FALSE(s->nextRow());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, s->getInt(0, ok));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(conn->deleteStatement(&s));
    EXPECT_EQ(nullptr, s);
}

TEST_F(DbLayer, QueryWithoutRowsHasNoColumns)
{
    CDBStatement* s = conn->createStatement(QStringLiteral("SELECT a FROM t WHERE a > 5"));
    ASSERT_TRUE(s->execute());
    bool ok = true;
    EXPECT_EQ(0, s->numColumns());
    EXPECT_EQ(QString(), s->getText(0, ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(QString(), s->columnName(0));
}

TEST_F(DbLayer, StatementRunsOnceAndBindsOnlyBeforeRunning)
{
    CDBStatement* s = conn->createStatement(QStringLiteral("SELECT a FROM t WHERE b = :name"));
    const int index = s->bindParameterIndex(QStringLiteral(":name"));
    EXPECT_EQ(1, index);
    EXPECT_EQ(0, s->bindParameterIndex(QStringLiteral(":other")));
    EXPECT_TRUE(s->bindString(index, QStringLiteral("two")));
    ASSERT_TRUE(s->execute());
    bool ok = false;
    EXPECT_EQ(2, s->getInt(0, ok));
    EXPECT_FALSE(s->bindInt64(index, 7));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s->execute());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, out.find("Error while executing the statement  100 :: ")) << out;
}

TEST_F(DbLayer, PrepareErrorIsReportedWhenRun)
{
    CDBStatement* s = conn->createStatement(QStringLiteral("SELEKT nothing"));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, s->getStatus());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s->execute());
    EXPECT_EQ("Error while executing the statement  1 :: near \"SELEKT\": syntax error\n",
              testing::internal::GetCapturedStdout());
    testing::internal::CaptureStdout();
    s->printStatusMsg(QStringLiteral("CTest"));
    EXPECT_EQ("CTest Error 1 :: near \"SELEKT\": syntax error\n", testing::internal::GetCapturedStdout());
}

TEST_F(DbLayer, DeletingTwiceIsRefused)
{
    CDBStatement* s = conn->createStatement(QStringLiteral("SELECT 1"));
    CDBStatement* copy = s;
    EXPECT_TRUE(conn->deleteStatement(&s));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(conn->deleteStatement(&s));
    EXPECT_EQ("ERROR :: Database not yet initialized\n", testing::internal::GetCapturedStdout());
    (void)copy;
}

TEST(DbConnection, NeverOpenedConnectionSaysSoOnce)
{
    testing::internal::CaptureStdout();
    {
        CDBConnection conn(QStringLiteral("/nonexistent/x.pdb"));
        EXPECT_FALSE(conn.isIntialized());
        EXPECT_EQ(nullptr, conn.createStatement(QStringLiteral("SELECT 1")));
    }
    EXPECT_EQ("ERROR :: Database not yet initialized\nERROR :: Database not yet initialized\n",
              testing::internal::GetCapturedStdout());
}

TEST(DbConnection, FailedOpenCountsAsInitialisedAndStatementsFail)
{
    QTemporaryDir dir;
    CDBConnection conn(dir.filePath(QStringLiteral("missing/x.pdb")));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(conn.initDB());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, out.find("ERROR 14 :: ")) << out;
    EXPECT_TRUE(conn.isIntialized());
    CDBStatement* s = conn.createStatement(QStringLiteral("SELECT 1"));
    ASSERT_NE(nullptr, s);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s->execute());
    testing::internal::GetCapturedStdout();
}

TEST(DbConnection, NewFileIsOwnerOnlyFromTheStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.pdb"));
    const mode_t old = ::umask(0);   // the widest umask: rights must not come from it
    {
        CDBConnection conn(path);
        ASSERT_TRUE(conn.initDB());
        struct stat st;
        ASSERT_EQ(0, ::stat(path.toUtf8().constData(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
        CDBStatement* s = conn.createStatement(QStringLiteral("CREATE TABLE x (a)"));
        ASSERT_TRUE(s->execute());
    }
    ::umask(old);
    struct stat st;
    ASSERT_EQ(0, ::stat(path.toUtf8().constData(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_GT(st.st_size, 0);
}

TEST(DbPool, ReusesConnectionsWithoutTheirStatements)
{
    QTemporaryDir dir;
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    pool.reset();
    pool.setFileName(dir.filePath(QStringLiteral("p.pdb")));
    QSharedPointer<CDBConnection> a = pool.popDBConnection();
    QSharedPointer<CDBConnection> b = pool.popDBConnection();
    EXPECT_NE(a, b);
    CDBStatement* make = a->createStatement(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(make->execute());
    a->deleteStatement(&make);
    for (const char* sql : {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"}) {
        CDBStatement* insert = a->createStatement(QString::fromLatin1(sql));
        ASSERT_TRUE(insert->execute());
        a->deleteStatement(&insert);
    }
    // A statement left in the middle of its rows holds a read lock.
    CDBStatement* left = a->createStatement(QStringLiteral("SELECT x FROM t"));
    ASSERT_TRUE(left->execute());
    pool.pushDBConnection(a);
    pool.pushDBConnection(b, true);
    pool.pushDBConnection(QSharedPointer<CDBConnection>());
    QSharedPointer<CDBConnection> again = pool.popDBConnection();
    EXPECT_EQ(a, again);
    // Its old statement is gone: deleting it through the stale pointer finds
    // nothing registered and reads nothing of the freed statement.
    EXPECT_FALSE(again->deleteStatement(&left));
    // Its statement went with the push: nothing holds the file any more.
    {
        RawDb other(dir.filePath(QStringLiteral("p.pdb")));
        EXPECT_TRUE(other.exec(QStringLiteral("BEGIN EXCLUSIVE; COMMIT;")));
    }
    EXPECT_NE(pool.popDBConnection(), a);
    RawDb raw(dir.filePath(QStringLiteral("p.pdb")));
    EXPECT_EQ(QStringLiteral("delete"), raw.one(QStringLiteral("PRAGMA journal_mode")));
    pool.reset();
}

// Runs one statement on a pooled connection, as a store operation would.
bool runOn(const QSharedPointer<CDBConnection>& conn, const QString& sql)
{
    CDBStatement* stmt = conn->createStatement(sql);
    const bool ran = stmt && stmt->execute();
    if (stmt)
        conn->deleteStatement(&stmt);
    return ran;
}

// The stage command moves the pool from one file to another: connections
// left idle on the first file must never serve the second.
TEST(DbPool, SwitchingFilesClosesTheIdleConnectionsOfTheOldFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pdb"));
    const QString b = dir.filePath(QStringLiteral("b.pdb"));
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    pool.reset();
    pool.setFileName(a);
    QSharedPointer<CDBConnection> first = pool.popDBConnection();
    QSharedPointer<CDBConnection> second = pool.popDBConnection();
    QSharedPointer<CDBConnection> busy = pool.popDBConnection();  // still in use at the switch
    const QList<QWeakPointer<CDBConnection>> oldFile{first, second, busy};
    pool.pushDBConnection(first);
    pool.pushDBConnection(second);
    first.reset();
    second.reset();

    pool.setFileName(b);
    pool.pushDBConnection(busy);  // given back after the switch
    busy.reset();
    for (const QWeakPointer<CDBConnection>& conn : oldFile)
        EXPECT_TRUE(conn.isNull()) << "a connection of the old file is closed, not kept";
    QList<QSharedPointer<CDBConnection>> later;
    for (int i = 0; i < 4; ++i) {
        QSharedPointer<CDBConnection> conn = pool.popDBConnection();
        EXPECT_EQ(conn->getFileName(), b) << i;
        EXPECT_TRUE(runOn(conn, QStringLiteral("CREATE TABLE t%1 (x)").arg(i))) << i;
        later << conn;
    }
    for (const QSharedPointer<CDBConnection>& conn : later)
        pool.pushDBConnection(conn);
    EXPECT_EQ(RawDb(a).rows(QStringLiteral("SELECT name FROM sqlite_master")).size(), 0)
        << "nothing was written into the old file";
    EXPECT_EQ(RawDb(b).rows(QStringLiteral("SELECT name FROM sqlite_master")).size(), 4);

    // Set to the same file again, the pool keeps its idle connections (its
    // set-up takes one of them for its pragmas and closes it).
    pool.setFileName(b);
    EXPECT_TRUE(later.contains(pool.popDBConnection()));
    pool.reset();
}

// Listing the tables gives its connection back, also when the connection
// could not make the statement (a pool without a file).
TEST(DbPool, TableListGivesItsConnectionBack)
{
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    pool.reset();
    QSharedPointer<CDBConnection> unopened = pool.popDBConnection();
    ASSERT_FALSE(unopened->isIntialized());
    pool.pushDBConnection(unopened);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CHIntent::getTableList().isEmpty());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pool.popDBConnection(), unopened);

    QTemporaryDir dir;
    pool.setFileName(dir.filePath(QStringLiteral("t.pdb")));
    QSharedPointer<CDBConnection> open = pool.popDBConnection();
    pool.pushDBConnection(open);
    EXPECT_EQ(CHIntent::getTableList(), QStringList());
    EXPECT_EQ(pool.popDBConnection(), open);
    pool.reset();
}

// A writer that never lets go must not hang the store: after 60 s on the
// clock the statement fails with SQLite's busy error and names the file.
// The command waits once: the next statement that finds the file busy fails
// at once, without the message again, until another command begins.
TEST(DbBusy, WaitIsBoundedOnTheClockAndTakenOncePerCommand)
{
    CClock::setScale(0.01);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("busy.pdb"));
    CDBConnection holder(path);
    CDBConnection waiter(path);
    ASSERT_TRUE(holder.initDB());
    ASSERT_TRUE(waiter.initDB());
    CDBStatement* lock = holder.createStatement(QStringLiteral("BEGIN IMMEDIATE"));
    ASSERT_TRUE(lock->execute());
    const QString busy = QStringLiteral("Warning :: Sqlite database at %1 is busy. Please try again.\n").arg(path);
    for (const char* command : {"first command", "next command"}) {
        SCOPED_TRACE(command);
        CDBStatement::newCommand();
        CClock::clearAskedWaits();
        const int64_t before = CClock::nowMs();
        CDBStatement* blocked = waiter.createStatement(QStringLiteral("BEGIN IMMEDIATE"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(blocked->execute());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ("Error while executing the statement  5 :: database is locked\n" + busy.toStdString(), out);
        EXPECT_EQ(5, blocked->getStatus());
        EXPECT_TRUE(CDBStatement::gaveUpOnBusy());
        const std::vector<int64_t> waits = CClock::askedWaits();
        ASSERT_FALSE(waits.empty());
        for (int64_t w : waits)
            EXPECT_LT(w, 250);
        // It gives up only once the whole budget has passed on the clock, and
        // never waits past it by more than one pause. How much of the budget
        // went into the steps themselves depends on the machine's load, so the
        // sum of the pauses is bounded from above only.
        EXPECT_GE(CClock::nowMs() - before, 60000);
        const int64_t total = std::accumulate(waits.begin(), waits.end(), int64_t(0));
        EXPECT_LE(total, 60000 + 250);

        CClock::clearAskedWaits();
        CDBStatement* again = waiter.createStatement(QStringLiteral("BEGIN IMMEDIATE"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(again->execute());
        EXPECT_EQ("Error while executing the statement  5 :: database is locked\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_TRUE(CClock::askedWaits().empty()) << "a second wait";
        waiter.deleteStatement(&blocked);
        waiter.deleteStatement(&again);
    }
    CDBStatement::newCommand();
    CClock::setScale(1);
}

} // namespace

// A read-only connection reads a file as it is: a missing one is not made,
// rights and bytes stay, and writes are refused.
TEST(DbConnection, ReadOnlyNeverCreatesOrChangesTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.pdb"));
    {
        CDBConnection conn(missing, true);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(conn.initDB());
        testing::internal::GetCapturedStdout();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString path = dir.filePath(QStringLiteral("bundle.pdb"));
    {
        RawDb raw(path);
        ASSERT_TRUE(raw.exec("CREATE TABLE t (a TEXT)"));
        ASSERT_TRUE(raw.exec("INSERT INTO t VALUES ('kept')"));
    }
    ASSERT_EQ(0, ::chmod(path.toUtf8().constData(), 0644));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        CDBConnection conn(path, true);
        ASSERT_TRUE(conn.initDB());
        CDBStatement* read = conn.createStatement(QStringLiteral("SELECT a FROM t"));
        ASSERT_TRUE(read->execute());
        bool ok = false;
        EXPECT_EQ(read->getText(0, ok), QStringLiteral("kept"));
        conn.deleteStatement(&read);
        CDBStatement* write = conn.createStatement(QStringLiteral("INSERT INTO t VALUES ('new')"));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(write->execute());
        testing::internal::GetCapturedStdout();
        conn.deleteStatement(&write);
    }
    struct stat st;
    ASSERT_EQ(0, ::stat(path.toUtf8().constData(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
