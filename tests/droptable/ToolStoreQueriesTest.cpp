// The object store on real SQLite files under the table-drop tool's options,
// beside kavo's where the two differ: the pool's set-up, the deeper clear,
// the removal that first checks its table, and ordered joins.
#include "CDBConnection.h"
#include "CDBConnectionPool.h"
#include "CDBStatement.h"
#include "CHIntent.h"
#include "DropTableFixture.h"
#include "FixtureRecords.h"
#include "RawDb.h"
#include "StoreOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exercises the object store against a real SQLite file in a temporary directory that is fresh for
// each test. The store's options and the connection pool belong to the whole process, so each test
// starts under the tool's options and ends with the pool reset and kavo's options back. Most tests
// lay out the tables first, save or remove through records, and then read the rows through a
// separate raw connection, so that the store's own reading does not vouch for its writing. Tables
// of cases share one database where the test sets it up once, and what the store prints is
// captured and compared as part of its behaviour.
class ToolStore : public testing::Test
{
protected:
    // Only the path is chosen here, and no file is made. Each test therefore decides whether the
    // database exists before the pool first sees it.
    void SetUp() override
    {
        StoreOptions::set(StoreOptions::dropTool());
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("zorbmirel.pdb"));
    }
    // The pool is reset while the temporary directory still exists, since m_dir is destroyed only
    // with the fixture, after this. Putting kavo's options back keeps the tool's from leaking into
    // later tests of the same process.
    void TearDown() override
    {
        CDBConnectionPool::getInstance().reset();
        StoreOptions::set(StoreOptions::kavo());
    }

    // A database with the fixture's classes, laid out by the store.
    void openWithTables()
    {
        // Under the tool's options the pool does not make a missing file, so a raw connection
        // makes it first. Creating a table forces SQLite to write the file to disk.
        RawDb(m_file).exec(QStringLiteral("CREATE TABLE Seed (x)"));
        // The pool may still hold the set-up of an earlier file, as when a test calls this once
        // per case. It is therefore reset before the new name is given.
        CDBConnectionPool::getInstance().reset();
        CDBConnectionPool::getInstance().setFileName(m_file);
        // The tables follow the options in force at this call: the same class gets a "skunumber"
        // column under the tool's options and none under kavo's. Set the options first.
        CHIntent::initializeDataBase();
    }

    // Removes the directory and everything in it, side files of the database included, when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_file;
};

// The set-up asks for write-ahead logging and checks the answers; a missing
// file is not made. kavo's asks for the rollback journal and makes the file.
TEST_F(ToolStore, PoolSetUpByOptions)
{
    struct Case
    {
        const char* name;
        StoreOptions options;
        bool fileExists;
        // The exact output expected, with "" meaning silence. Null means that the output must
        // contain the write-ahead logging failure, whatever else is printed with it.
        const char* printed;
        bool fileAfter;
        // Null skips the question about the journal, for the case that leaves no file to ask.
        const char* journal;
    };
    const Case cases[] = {
        {"tool, existing file", StoreOptions::dropTool(), true, "", true, "wal"},
        {"tool, missing file", StoreOptions::dropTool(), false, nullptr, false, nullptr},
        {"kavo, existing file", StoreOptions::kavo(), true, "", true, "delete"},
        {"kavo, missing file", StoreOptions::kavo(), false, "", true, "delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOptions::set(c.options);
        // The "-wal" and "-shm" files are SQLite's companions of a database in write-ahead mode.
        // Left over from one case, they would lie beside the next case's new database of the same
        // name.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(m_file + QLatin1String(suffix));
        if (c.fileExists)
            RawDb(m_file).exec(QStringLiteral("CREATE TABLE Seed (x)"));
        // The capture starts before the reset, so a message from either call counts as output of
        // the set-up.
        testing::internal::CaptureStdout();
        CDBConnectionPool::getInstance().reset();
        CDBConnectionPool::getInstance().setFileName(m_file);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.printed)
            EXPECT_EQ(c.printed, printed);
        else
            EXPECT_NE(std::string::npos, printed.find("Failed to enable WAL journal mode\n")) << printed;
        EXPECT_EQ(c.fileAfter, QFile::exists(m_file));
        if (c.journal) {
            // Write-ahead mode is recorded in the database file itself, which is why a second, raw
            // connection can see what the pool's connection set.
            EXPECT_EQ(QString::fromLatin1(c.journal), RawDb(m_file).one(QStringLiteral("PRAGMA journal_mode")));
        }
        // Whatever this reset prints is thrown away, so that it neither reaches the console nor
        // counts towards the next case.
        testing::internal::CaptureStdout();
        CDBConnectionPool::getInstance().reset();
        testing::internal::GetCapturedStdout();
    }
}

// The tool's clear also empties every record of a child list; a single
// child is left as it is. kavo's clear drops the members only.
TEST_F(ToolStore, ClearDescendsIntoChildLists)
{
    struct Case
    {
        const char* name;
        StoreOptions options;
        // One flag serves both levels below the record: the child in the list, and the grandchild
        // in that child's own list.
        bool listChildCleared;
    };
    const Case cases[] = {{"tool", StoreOptions::dropTool(), true}, {"kavo", StoreOptions::kavo(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOptions::set(c.options);
        // The tree built here is record, then "list" holding InList, whose "deeper" holds Grand,
        // and beside it "one" holding Single. It has a list within a list to show the recursion,
        // and a single child to show where the descent stops.
        CHIntent record(QStringLiteral("Holder"));
        CHIntent grandchild(QStringLiteral("Grand"));
        grandchild.amm(QStringLiteral("g"), 1LL);
        CHIntent inList(QStringLiteral("InList"));
        inList.amm(QStringLiteral("v"), QStringLiteral("x"));
        inList.amm(QStringLiteral("deeper"), HIntentList{HSharedPtr(new CHIntent(grandchild))}, false);
        CHIntent single(QStringLiteral("Single"));
        single.amm(QStringLiteral("v"), QStringLiteral("y"));
        record.amm(QStringLiteral("list"), HIntentList{HSharedPtr(new CHIntent(inList))}, false);
        record.amm(QStringLiteral("one"), &single, false);
        bool ok = false;
        // The children are looked up before the clear, because afterwards the record has no
        // members to find them by. The shared pointers keep them alive to be examined.
        const HSharedPtr listed = record.ghl(QStringLiteral("list"), ok).first();
        const HSharedPtr deeper = listed->ghl(QStringLiteral("deeper"), ok).first();
        const HSharedPtr alone = record.gh(QStringLiteral("one"), ok);

        record.clearHIntent();
        EXPECT_EQ(0, record.memberCount());
        EXPECT_TRUE(record.getName().isEmpty());
        // Comparing against the flag tests both directions. Under the tool's options the child
        // must have no members, name or parent; under kavo's it must still have all three.
        EXPECT_EQ(c.listChildCleared, listed->memberCount() == 0);
        EXPECT_EQ(c.listChildCleared, listed->getName().isEmpty());
        EXPECT_EQ(c.listChildCleared, listed->getParent() == nullptr);
        EXPECT_EQ(c.listChildCleared, deeper->memberCount() == 0) << "recursively";
        EXPECT_EQ(1, alone->memberCount()) << "a single child is not descended into";
        EXPECT_EQ(QStringLiteral("Single"), alone->getName());
    }
}

// Removing a record of a class whose table is gone fails at the first
// statement, which names the missing table, and deletes nothing.
TEST_F(ToolStore, RemovalFirstChecksItsTable)
{
    openWithTables();
    HSharedPtr component = droptabletest::component(QStringLiteral("c"), 2);
    // The save has to succeed while the table exists, so that the record carries a positive id and
    // its removal is a real one.
    ASSERT_GT(component->save(-1, QString()), 0);
    RawDb raw(m_file);
    ASSERT_TRUE(raw.exec(QStringLiteral("DROP TABLE CComponent")));
    // Taken after the table is dropped, so the later comparison shows only what the removal
    // changed. The rows of the two devices are still in it.
    const QString before = raw.dump();

    testing::internal::CaptureStdout();
    EXPECT_FALSE(component->remove());
    // The same error is printed twice, the second time behind the class name. As the match is
    // exact, a removal that went on to another failing statement would add lines and fail here.
    EXPECT_EQ("Error while executing the statement  1 :: no such table: CComponent\n"
              "CComponent Error 1 :: no such table: CComponent\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(before, raw.dump());
    bool ok = false;
    // A removal that succeeds sets the id back to -1, as the "skunumber" test shows. After a
    // failed one the record must keep its id, since it was not removed.
    EXPECT_GT(component->gi(QStringLiteral("h_id"), ok), 0) << "the record still reads as stored";

    // With its table, the same removal goes on to the rows.
    HSharedPtr device(new CDevice());
    // This device has the default empty label, which tells its row from those of the component's
    // devices, labelled "c-dev0" and "c-dev1". Counting empty labels therefore counts this row
    // alone.
    ASSERT_GT(device->save(-1, QString()), 0);
    EXPECT_TRUE(device->remove());
    EXPECT_EQ(0, raw.count(QStringLiteral("CDevice WHERE label_h_STRING = ''")));
}

// The order is given as "Class.member" and resolved against the registered classes. A class or
// member that cannot be resolved clears the flag, prints the reason and yields no rows, rather
// than falling back to an unordered result.
TEST_F(ToolStore, JoinOrdersByAClassMember)
{
    openWithTables();
    // Saved out of alphabetical order on purpose: sorted rows read a, b, c and unsorted ones b, c,
    // a, so an ignored order cannot pass as a sorted one.
    for (const char* name : {"b", "c", "a"})
        ASSERT_GT(droptabletest::component(QString::fromLatin1(name), 0)->save(-1, QString()), 0);
    struct Case
    {
        const char* name;
        QString order;
        bool ok;
        QStringList names;
        const char* printed;
    };
    const Case cases[] = {
        {"by name", QStringLiteral("CComponent.name"), true, {"a", "b", "c"}, ""},
        {"without order", QString(), true, {"b", "c", "a"}, ""},
        {"unregistered class", QStringLiteral("CNothing.name"), false, {},
         "Class CNothing not registered or doesn't exist\n"},
        {"member the class lacks", QStringLiteral("CComponent.colour"), false, {},
         "Variable colour not found in class CComponent\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so the check passes only if the call really
        // writes the flag.
        bool ok = !c.ok;
        testing::internal::CaptureStdout();
        const HIntentList rows = CHIntent::join({QStringLiteral("CComponent.name")}, ok, QString(), QString(), c.order,
                                                false, 0, -1);
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
        EXPECT_EQ(c.ok, ok);
        QStringList names;
        for (const HSharedPtr& row : rows) {
            const QStringList members = row->getMemberList();
            // The query asks for one column, so the row's first member is the name, whatever the
            // member is called. A row without members becomes an empty string and fails the
            // comparison, as first() must not be called on an empty list. The flag may be
            // overwritten here because it has been checked already.
            names << (members.isEmpty() ? QString() : row->gs(members.first(), ok));
        }
        EXPECT_EQ(c.names, names);
    }
}

// Whole words "Class.member" name columns; a word that merely holds one, as
// the text of a value does here, stays as written.
TEST_F(ToolStore, SqlQueryRewritesWholeClassMemberWords)
{
    openWithTables();
    ASSERT_GT(droptabletest::component(QStringLiteral("c"), 2)->save(-1, QString()), 0);
    // The prototype supplies the member names that the rewriting knows. With it "CDevice.slot"
    // becomes the column slot_h_LONGLONG; without one the statement goes to SQLite as written.
    const HSharedPtr device = CHIntent::getRegisteredClass(QStringLiteral("CDevice"));
    RawDb raw(m_file);
    struct Case
    {
        const char* name;
        QString statement;
        HIntentList prototypes;
        bool ran;
        QStringList labels;   // by slot, afterwards
        const char* printed;
    };
    // The cases run in order on the same two rows, so their effects add up: c-dev0 and c-dev1
    // become c-dev0 and new, then the literal word and new, then plain and new. The quotes around
    // the value in the second case are part of its word, which is why it is not rewritten. The
    // last statement fails in SQLite because SET takes no qualified column name, and the labels
    // stay as they were.
    const Case cases[] = {
        {"column and bare column", "UPDATE CDevice SET CDevice.label|$| = 'new' WHERE CDevice.slot = 1", {device}, true,
         {"c-dev0", "new"}, ""},
        {"a value holding the word", "UPDATE CDevice SET CDevice.label|$| = 'CDevice.label|$|' WHERE CDevice.slot = 0",
         {device}, true, {"CDevice.label|$|", "new"}, ""},
        {"no prototype: unchanged", "UPDATE CDevice SET label_h_STRING = 'plain' WHERE slot_h_LONGLONG = 0", {}, true,
         {"plain", "new"}, ""},
        {"a member the class lacks stays", "UPDATE CDevice SET CDevice.colour|$| = 'x'", {device}, false,
         {"plain", "new"},
         "Error while executing the statement  1 :: near \".\": syntax error\n Error 1 :: near \".\": syntax error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.ran, CHIntent::executeSqlQuery(c.statement, c.prototypes));
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
        QStringList labels;
        // Sorted by slot because SQLite promises no row order without ORDER BY, while the expected
        // labels are listed by slot.
        for (const QStringList& row : raw.rows(QStringLiteral("SELECT label_h_STRING FROM CDevice ORDER BY slot_h_LONGLONG")))
            labels << row.first();
        EXPECT_EQ(c.labels, labels);
    }
}

// Only the text and the bound values are compared; no query runs. Each value gets one numbered
// placeholder. Without an order member the rows are sorted by id, and an offset of 0 is left out,
// giving "LIMIT 10 ", while offset 5 with count 20 gives "LIMIT 5 , 20". Spaces count in these
// comparisons.
TEST_F(ToolStore, SearchQueryListForm)
{
    openWithTables();
    const HSharedPtr prototype = CHIntent::getRegisteredClass(QStringLiteral("CComponent"));
    QStringList binds;
    EXPECT_EQ(QStringLiteral("SELECT h_id_h_LONGLONG FROM CComponent WHERE name_h_STRING IN (?1,?2) ORDER BY "
                             "h_id_h_LONGLONG ASC LIMIT 10 "),
              prototype->makeSearchQuery(QStringLiteral("name"), QStringList{"a'b", "c"}, 0, 10, QString(), true,
                                         false, binds));
    EXPECT_EQ((QStringList{"a'b", "c"}), binds) << "values are bound, never written into the text";
    EXPECT_EQ(QStringLiteral("SELECT h_id_h_LONGLONG,attachable_type_h_STRING,attachable_id_h_LONGLONG FROM "
                             "CComponent WHERE version_h_STRING IN (?1) ORDER BY name_h_STRING DESC LIMIT 5 , 20"),
              prototype->makeSearchQuery(QStringLiteral("version"), QStringList{"1"}, 5, 20, QStringLiteral("name"),
                                         false, true, binds));
    // A member the class does not have gives an empty text, so no query on a missing column is
    // ever built.
    EXPECT_EQ(QString(), prototype->makeSearchQuery(QStringLiteral("colour"), QStringList{"x"}, 0, 1, QString(), true,
                                                    false, binds));
}

// Values are matched as written: quotes, the list separator and letters
// beyond ASCII neither end the literal nor widen the match.
TEST_F(ToolStore, FindValuesInListMatchesLiterally)
{
    openWithTables();
    // The row "a" is there to catch splitting: if "a|$|b" were cut at the separator, the first
    // case would also find "a". The names are decoded as UTF-8, since reading them as Latin-1
    // would store other letters.
    for (const char* name : {"o'brien", "a|$|b", "ünïcødé", "plain", "a"})
        ASSERT_GT(droptabletest::component(QString::fromUtf8(name), 1)->save(-1, QString()), 0);
    struct Case
    {
        const char* name;
        QString className;
        QString member;
        QStringList values;
        // Finding nothing is still true. False is for a request that cannot be asked: an empty
        // list, an unknown member or an unregistered class.
        bool ok;
        QStringList found;   // names, in ascending name order
    };
    // Pasted into the statement, the value x') OR ('1'='1 would close the literal and make the
    // condition true for all five rows; bound as a value it equals no name. In the first case
    // "ünïcødé" sorts last because SQLite compares bytes by default, and its first byte lies above
    // ASCII.
    const Case cases[] = {
        {"quote, separator and unicode", "CComponent", "name", {"o'brien", "a|$|b", "ünïcødé"}, true,
         {"a|$|b", "o'brien", "ünïcødé"}},
        {"parts of values match nothing", "CComponent", "name", {"o", "a|$|", "b", "'"}, true, {}},
        {"a quote that would end the literal", "CComponent", "name", {"x') OR ('1'='1"}, true, {}},
        {"empty list", "CComponent", "name", {}, false, {}},
        {"member the class lacks", "CComponent", "colour", {"a"}, false, {}},
        {"unregistered class", "CNothing", "name", {"a"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        const HIntentList records =
            CHIntent::findValuesInList(c.className, ok, c.member, c.values, 0, 100, QStringLiteral("name"), true);
        EXPECT_EQ(c.ok, ok);
        QStringList names;
        for (const HSharedPtr& r : records) {
            names << r->gs(QStringLiteral("name"), ok);
            EXPECT_EQ(1, r->ghl(QStringLiteral("devices"), ok).size()) << "loaded with its children";
        }
        EXPECT_EQ(c.found, names);
    }
}

// More records than one selection takes, each with a device and its link
// row: all go, and only they.
TEST_F(ToolStore, RemoveValuesInListRemovesEveryMatchInBatches)
{
    openWithTables();
    // The record that must survive, saved through the store with one device and one link row of
    // its own.
    ASSERT_GT(droptabletest::component(QStringLiteral("kept"), 1)->save(-1, QString()), 0);
    RawDb raw(m_file);
    // Counts from 1 to 10001: the last step taken is from 10000, the largest number below the
    // limit. Together with "kept" that makes the 10002 components asserted below.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) ");
    // One transaction around the three bulk inserts means a single commit.
    ASSERT_TRUE(raw.exec(QStringLiteral("BEGIN")));
    // Ids run from 101 to 10101, leaving the low numbers to the rows the store saved. The version
    // "bulk" is what the removal will match.
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO CComponent (h_id_h_LONGLONG, name_h_STRING, version_h_STRING, "
                                        "attachable_id_h_LONGLONG, attachable_type_h_STRING) ")
                         + numbers + QStringLiteral("SELECT 100 + i, 'bulk' || i, 'bulk', -1, '' FROM n")));
    // Device number i names component 100 + i as its owner, by id and by class. It can share the
    // number 100 + i because ids are counted per table.
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO CDevice (h_id_h_LONGLONG, label_h_STRING, slot_h_LONGLONG, "
                                        "attachable_id_h_LONGLONG, attachable_type_h_STRING) ")
                         + numbers + QStringLiteral("SELECT 100 + i, 'dev' || i, i, 100 + i, 'CComponent' FROM n")));
    // The link rows tie each parent to its device under the list name "devices". The three inserts
    // have to agree on the numbers, or the removal would not find the children.
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO CComponent_polymorphic (parent_id, child_id, child_type, "
                                        "child_name) ")
                         + numbers + QStringLiteral("SELECT 100 + i, 100 + i, 'CDevice', 'devices' FROM n")));
    ASSERT_TRUE(raw.exec(QStringLiteral("COMMIT")));
    ASSERT_EQ(10002, raw.count(QStringLiteral("CComponent")));

    EXPECT_FALSE(CHIntent::removeValuesInList(QStringLiteral("CComponent"), QStringLiteral("version"), {}));
    EXPECT_EQ(10002, raw.count(QStringLiteral("CComponent"))) << "an empty list removes nothing";

    // The value "none" matches no record and must not make the call fail.
    EXPECT_TRUE(CHIntent::removeValuesInList(QStringLiteral("CComponent"), QStringLiteral("version"),
                                             {QStringLiteral("bulk"), QStringLiteral("none")}));
    // A batch left behind would show up here as further rows. The devices and link rows are
    // checked as well, since they must go with their components.
    EXPECT_EQ((QList<QStringList>{{"kept"}}), raw.rows(QStringLiteral("SELECT name_h_STRING FROM CComponent")));
    EXPECT_EQ((QList<QStringList>{{"kept-dev0"}}), raw.rows(QStringLiteral("SELECT label_h_STRING FROM CDevice")));
    EXPECT_EQ(1, raw.count(QStringLiteral("CComponent_polymorphic")));
}

// Two components named "x" and one named "y", with two devices each, show that a removal takes
// every match and its children: four devices and four link rows go, and those of "y" stay. No
// match counts as success, whereas an unregistered class or an empty member name is refused.
TEST_F(ToolStore, RemoveByMemberValueAndBySelection)
{
    openWithTables();
    for (const char* name : {"x", "x", "y"})
        ASSERT_GT(droptabletest::component(QString::fromLatin1(name), 2)->save(-1, QString()), 0);
    RawDb raw(m_file);
    EXPECT_TRUE(CHIntent::remove(QStringLiteral("CComponent"), QStringLiteral("name"), QStringLiteral("x")));
    EXPECT_EQ((QList<QStringList>{{"y"}}), raw.rows(QStringLiteral("SELECT name_h_STRING FROM CComponent")));
    EXPECT_EQ(2, raw.count(QStringLiteral("CDevice")));
    EXPECT_EQ(2, raw.count(QStringLiteral("CComponent_polymorphic")));
    EXPECT_TRUE(CHIntent::remove(QStringLiteral("CComponent"), QStringLiteral("name"), QStringLiteral("nobody")));
    EXPECT_FALSE(CHIntent::remove(QStringLiteral("CNothing"), QStringLiteral("name"), QStringLiteral("y")));
    EXPECT_FALSE(CHIntent::remove(QStringLiteral("CComponent"), QString(), QStringLiteral("y")));

    const HSharedPtr prototype = CHIntent::getRegisteredClass(QStringLiteral("CComponent"));
    EXPECT_FALSE(CHIntent::executeRemoveQuery(prototype, QString()));
    // A selection naming a row without a proper id is refused, not repeated.
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO CComponent (h_id_h_LONGLONG, name_h_STRING) VALUES (-4, 'odd')")));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CHIntent::remove(QStringLiteral("CComponent"), QStringLiteral("name"), QStringLiteral("odd")));
    testing::internal::GetCapturedStdout();
    // Both "y" and "odd" are still there: the refused removal deleted nothing.
    EXPECT_EQ(2, raw.count(QStringLiteral("CComponent")));

    // This has to come last, because the pool no longer points at the test's database afterwards.
    // The selection is well formed and the prototype was fetched earlier, so the failure can come
    // only from the connection.
    CDBConnectionPool::getInstance().reset();
    testing::internal::CaptureStdout();
    CDBConnectionPool::getInstance().setFileName(QString());
    EXPECT_FALSE(CHIntent::executeRemoveQuery(
        prototype, QStringLiteral("SELECT h_id_h_LONGLONG,attachable_type_h_STRING,attachable_id_h_LONGLONG FROM CComponent")))
        << "a connection that is not open";
    testing::internal::GetCapturedStdout();
}

TEST_F(ToolStore, PoolCleanUpClosesFreeConnectionsOnly)
{
    openWithTables();
    CDBConnectionPool& pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> inUse = pool.popDBConnection();
    QSharedPointer<CDBConnection> free = pool.popDBConnection();
    // A second reference, so that the connection can still be examined after the pool has let go
    // of it.
    const QSharedPointer<CDBConnection> freeSeen = free;
    pool.pushDBConnection(free);
    ASSERT_TRUE(freeSeen->isIntialized());

    pool.cleanUpDB();
    EXPECT_FALSE(freeSeen->isIntialized()) << "the free connection is closed";
    ASSERT_TRUE(inUse->isIntialized()) << "the one in use is left alone";
    // Running a real query shows that the connection in use still works, beyond what its flag
    // says.
    CDBStatement* stmt = inUse->createStatement(QStringLiteral("SELECT count(*) FROM CDevice"));
    ASSERT_TRUE(stmt);
    EXPECT_TRUE(stmt->execute());
    inUse->deleteStatement(&stmt);
    const QSharedPointer<CDBConnection> next = pool.popDBConnection();
    // The comparison of pointers means something only because freeSeen is still held: its address
    // cannot be reused for a new connection meanwhile.
    EXPECT_NE(next, freeSeen) << "the pool is empty afterwards";
    EXPECT_TRUE(next->isIntialized());
    pool.pushDBConnection(next);
    pool.pushDBConnection(inUse);
}

// The tool's records carry "skunumber" after the five default members: a
// column of its own, written as JSON, kept by removeDefaultMembers and by
// the resets of a removal. kavo's carry the five alone.
TEST_F(ToolStore, SkuNumberIsAStoredMemberOfTheToolsRecords)
{
    const QStringList five{"h_id", "attachable_id", "attachable_type", "created_at", "update_at"};
    struct Case
    {
        const char* name;
        StoreOptions options;
        bool sku;
    };
    const Case cases[] = {{"tool", StoreOptions::dropTool(), true}, {"kavo", StoreOptions::kavo(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOptions::set(c.options);
        // Removed so that the tables are laid out anew. Otherwise the CDevice table of the tool's
        // round, with its "skunumber" column, would still be there when kavo's case expects none.
        QFile::remove(m_file);
        openWithTables();
        const QStringList defaults = c.sku ? five + QStringList{"skunumber"} : five;
        CDevice device;
        // The class's own members come first and the default ones after them, and the order is
        // part of the comparison.
        EXPECT_EQ((QStringList{"label", "slot"} + defaults), device.getMemberList());
        EXPECT_EQ(c.sku, droptabletest::columnNames(m_file, QStringLiteral("CDevice")).contains(QStringLiteral("skunumber_h_STRING")));
        // The five default members are left out of the JSON, while "skunumber" is written even
        // when it is empty.
        EXPECT_EQ(c.sku ? QStringLiteral(R"({"label":"","slot":0,"skunumber":""})") : QStringLiteral(R"({"label":"","slot":0})"),
                  device.toJsonFromHIntent());
        CDevice trimmed;
        trimmed.removeDefaultMembers();
        EXPECT_EQ((c.sku ? QStringList{"label", "slot", "skunumber"} : QStringList{"label", "slot"}),
                  trimmed.getMemberList());
        // The rest follows a number through saving, finding and removing, which needs the member
        // that kavo's records lack.
        if (!c.sku)
            continue;

        HSharedPtr component = droptabletest::component(QStringLiteral("skus"), 1);
        component->amm(QStringLiteral("skunumber"), QStringLiteral("SKU-7"));
        bool ok = false;
        // The device gets a number different from the component's, so that a value stored in or
        // read from the wrong record would show.
        component->ghl(QStringLiteral("devices"), ok).first()->amm(QStringLiteral("skunumber"), QStringLiteral("SKU-8"));
        ASSERT_GT(component->save(-1, QString()), 0);
        EXPECT_EQ((QList<QStringList>{{"SKU-7"}}), RawDb(m_file).rows(QStringLiteral("SELECT skunumber_h_STRING FROM CComponent")));
        EXPECT_EQ((QList<QStringList>{{"SKU-8"}}), RawDb(m_file).rows(QStringLiteral("SELECT skunumber_h_STRING FROM CDevice")));
        const HSharedPtr found = CHIntent::findOne(QStringLiteral("CComponent"), ok, QStringLiteral("name"), QStringLiteral("skus"));
        ASSERT_TRUE(found);
        EXPECT_EQ(QStringLiteral("SKU-8"), found->ghl(QStringLiteral("devices"), ok).first()->gs(QStringLiteral("skunumber"), ok));
        ASSERT_TRUE(component->remove());
        EXPECT_EQ(-1, component->gi(QStringLiteral("h_id"), ok)) << "the stored identity is reset";
        EXPECT_EQ(QStringLiteral("SKU-7"), component->gs(QStringLiteral("skunumber"), ok)) << "the number is not";
        // Taking the removed record in as a child, with the last argument true, must leave its
        // number alone too.
        CHIntent holder;
        holder.amm(QStringLiteral("child"), component, true);
        EXPECT_EQ(QStringLiteral("SKU-7"), holder.gh(QStringLiteral("child"), ok)->gs(QStringLiteral("skunumber"), ok));
    }
}

} // namespace
