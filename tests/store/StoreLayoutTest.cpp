// Tables, link tables and indexes as the store lays them out, checked in
// sqlite_master and table_info of the real file; the upgrade of a table
// whose class gained a member; operands of joined queries.
#include "CDBConnectionPool.h"
#include "CHIntent.h"
#include "RawDb.h"
#include "StoreRecords.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Has no SetUp: one test must prepare the file before the store opens it, and another needs no
// database.
class StoreLayout : public ::testing::Test
{
protected:
    void TearDown() override { storetest::closeDatabase(); }
    QTemporaryDir dir;
};

TEST_F(StoreLayout, EveryStorableClassGetsItsTableAndLinkTable)
{
    const QString file = storetest::openFreshDatabase(dir.path());
    RawDb raw(file);
    // A column is named after the member, "_h_" and the store's type name, so size becomes
    // size_h_LONGLONG. The class's own members come first in the order its constructor adds them,
    // then the five common to all records.
    EXPECT_EQ((QStringList{
                  "name_h_STRING TEXT", "size_h_LONGLONG INTEGER", "flag_h_BOOL VARCHAR(6)",
                  "ratio_h_DOUBLE DOUBLE", "tags_h_STRINGLIST TEXT", "nums_h_INTLIST TEXT",
                  "dl_h_DOUBLELIST TEXT", "bl_h_BOOLLIST TEXT", "child_h_HINTENT TEXT",
                  "items_h_HINTENTLIST TEXT", "h_id_h_LONGLONG INTEGER PK", "attachable_id_h_LONGLONG INTEGER",
                  "attachable_type_h_STRING TEXT", "created_at_h_STRING TEXT", "update_at_h_STRING TEXT"}),
              raw.columns(QStringLiteral("CStoreParent")));
    // Looks at the CREATE statement because the column listing marks the primary key but not
    // AUTOINCREMENT. With that keyword SQLite does not hand out the id of a deleted row again, so
    // a leftover link row cannot come to point at a newer record.
    EXPECT_TRUE(raw.one(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='CStoreParent'"))
                    .contains(QStringLiteral("h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT")));
    // CStoreLeaf is included although it has no child members: each class gets its link table
    // regardless.
    for (const char* cls : {"CStoreParent", "CStoreChild", "CStoreLeaf"}) {
        const QString links = QString::fromLatin1(cls) + QStringLiteral("_polymorphic");
        EXPECT_EQ((QStringList{"h_id INTEGER PK", "parent_id INTEGER NOT NULL", "child_id INTEGER NOT NULL",
                               "child_type TEXT NOT NULL", "child_name TEXT NOT NULL"}),
                  raw.columns(links)) << cls;
        QStringList found;
        for (const QStringList& r : raw.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='%1' ORDER BY name").arg(links))) {
            QStringList cols;
            // A row of index_info holds the rank in the index, the rank in the table and the
            // column name, so element 2 is the name. The rows come in index order, which the
            // expected texts rely on.
            for (const QStringList& c : raw.rows(QStringLiteral("PRAGMA index_info(%1)").arg(r.first())))
                cols << c.at(2);
            found << r.first() + QLatin1Char('(') + cols.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        const QString c = QString::fromLatin1(cls);
        // ORDER BY name sorts the suffixes as text, hence ONE, THREE, TWO.
        EXPECT_EQ((QStringList{c + "_index_ONE(parent_id,child_name)", c + "_index_THREE(parent_id,child_id,child_type)",
                               c + "_index_TWO(parent_id)"}),
                  found);
    }
    EXPECT_EQ((QStringList{"note_h_STRING TEXT", "h_id_h_LONGLONG INTEGER PK", "attachable_id_h_LONGLONG INTEGER",
                           "attachable_type_h_STRING TEXT", "created_at_h_STRING TEXT", "update_at_h_STRING TEXT"}),
              raw.columns(QStringLiteral("CStoreLeaf")));
    // Sorted here so that the check does not depend on the order the store returns.
    // sqlite_sequence is SQLite's own table and exists because of AUTOINCREMENT.
    QStringList tables = CHIntent::getTableList();
    tables.sort();
    EXPECT_EQ((QStringList{"CStoreChild", "CStoreChild_polymorphic", "CStoreLeaf", "CStoreLeaf_polymorphic",
                           "CStoreParent", "CStoreParent_polymorphic", "sqlite_sequence"}),
              tables);
}

TEST_F(StoreLayout, SecondStartChangesNothing)
{
    const QString file = storetest::openFreshDatabase(dir.path());
    RawDb raw(file);
    // Includes the SQL text, so a table dropped and created again in another form would be
    // noticed, not just a missing one.
    const QList<QStringList> schema = raw.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    testing::internal::CaptureStdout();
    CHIntent::initializeDataBase();
    // Silence matters too: initializing prints a line for a column whose type no longer fits, as
    // the next test shows.
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(schema, raw.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")));
}

// A file of an earlier build whose leaf class had no "note" and whose child
// class stored its label as an integer.
TEST_F(StoreLayout, GainedMemberIsAddedAndChangedTypeReported)
{
    // Must be the name openFreshDatabase() uses, since that function opens an existing file
    // without deleting it. This is how the prepared tables reach the store.
    const QString file = dir.filePath(QStringLiteral("kavo.pdb"));
    {
        // The inner scope ends the raw handle before the store opens the same file.
        RawDb raw(file);
        // The one inserted row shows what the upgrade puts into a new column of existing records.
        ASSERT_TRUE(raw.exec(QStringLiteral(
            "CREATE TABLE CStoreLeaf (h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT, attachable_id_h_LONGLONG INTEGER,"
            " attachable_type_h_STRING TEXT, created_at_h_STRING TEXT, update_at_h_STRING TEXT);"
            "INSERT INTO CStoreLeaf (attachable_id_h_LONGLONG) VALUES (-1);"
            "CREATE TABLE CStoreChild (label_h_LONGLONG INTEGER, leaf_h_HINTENT TEXT, leaves_h_HINTENTLIST TEXT,"
            " h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT, attachable_id_h_LONGLONG INTEGER,"
            " attachable_type_h_STRING TEXT, created_at_h_STRING TEXT, update_at_h_STRING TEXT);")));
    }
    // Capturing has to start before the database is opened, because the mismatch is printed while
    // the tables are being checked.
    testing::internal::CaptureStdout();
    storetest::openFreshDatabase(dir.path());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Error CStoreChild data mismatch for variable label got LONGLONG type from table\n")) << out;
    RawDb raw(file);
    EXPECT_TRUE(raw.columns(QStringLiteral("CStoreLeaf")).contains(QStringLiteral("note_h_STRING TEXT")));
    // The row from before the upgrade reads "0" in the added column, not NULL and not an empty
    // text.
    EXPECT_EQ(QStringLiteral("0"), raw.one(QStringLiteral("SELECT note_h_STRING FROM CStoreLeaf")));
    // A changed type is only reported: the old integer column stays, and no second column for the
    // same member is added beside it.
    EXPECT_TRUE(raw.columns(QStringLiteral("CStoreChild")).contains(QStringLiteral("label_h_LONGLONG INTEGER")));
    EXPECT_FALSE(raw.columns(QStringLiteral("CStoreChild")).contains(QStringLiteral("label_h_STRING TEXT")));
}

// Opens no database: operands are resolved from the registered classes alone.
TEST_F(StoreLayout, JoinOperandsNameColumnsOfRegisteredClasses)
{
    // An empty result means the operand was refused. printed is the exact output, and it is empty
    // for operands of the wrong shape, such as a.b.c or nodot; only an unknown class or member is
    // named in a message.
    struct Case { const char* operand; const char* result; const char* printed; };
    const Case cases[] = {
        {"CStoreParent.name", "CStoreParent.name_h_STRING", ""},
        {" CStoreParent . size ", "CStoreParent.size_h_LONGLONG", ""},
        {"CStoreParent.*", "CStoreParent.*", ""},
        {"CStoreParent.h_id", "CStoreParent.h_id_h_LONGLONG", ""},
        {"a.b.c", "", ""},
        {"nodot", "", ""},
        {"CNothing.name", "", "Class CNothing not registered or doesn't exist\n"},
        {"CStoreParent.nothing", "", "Variable nothing not found in class CStoreParent\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(QString::fromLatin1(c.result), CHIntent::createTabledotVariable(QString::fromLatin1(c.operand))) << c.operand;
        EXPECT_EQ(std::string(c.printed), testing::internal::GetCapturedStdout()) << c.operand;
    }
    // Takes the store's type names, the ones in the column suffixes, ignoring case and outer
    // blanks. TEXT is an SQL type and gives 0.
    EXPECT_EQ(int(QMetaType::QString), CHIntent::stringToType(QStringLiteral(" string ")));
    EXPECT_EQ(0, CHIntent::stringToType(QStringLiteral("TEXT")));
}

TEST_F(StoreLayout, ComplianceRefusesRecordsThatDoNotFitTheirClass)
{
    storetest::openFreshDatabase(dir.path());
    CHIntent unregistered(QStringLiteral("CUnknown"));
    // The record classes do this in their constructors; a bare CHIntent has it done by hand here.
    unregistered.enableActiveRecord();
    testing::internal::CaptureStdout();
    // A refused save returns 0, which cannot be mistaken for a stored record, as those have ids
    // from 1 up.
    EXPECT_EQ(0, unregistered.save(-1, QString()));
    EXPECT_EQ("Save failed : class CUnknown is not registered with CHIntent\n", testing::internal::GetCapturedStdout());

    CStoreLeaf extra;
    extra.amm(QStringLiteral("more"), 1LL);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, extra.save(-1, QString()));
    // Position 0 means the output begins with this line; what follows it is not checked.
    EXPECT_EQ(0u, testing::internal::GetCapturedStdout().find("Save failed : Original registered members list:\n"));

    // Swaps one member for another, so the number of members still fits and only the comparison by
    // name and type can refuse the record. The message is the same for a missing member as for one
    // of another type.
    CStoreLeaf renamed;
    renamed.removeMember(QStringLiteral("note"));
    renamed.amm(QStringLiteral("other"), QString());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, renamed.save(-1, QString()));
    EXPECT_EQ("Save failed : CStoreLeaf registered member note type is different from the saving member type\n",
              testing::internal::GetCapturedStdout());
    // A list that starts with one class and holds a failing element of another.
    CStoreChild mixed;
    // The first element sets the class expected of the whole list, here CStoreLeaf.
    mixed.amm(QStringLiteral("leaves"), HIntentList{storetest::leaf(QStringLiteral("a"))}, true);
    mixed.append(QStringLiteral("leaves"), HSharedPtr(new CStoreParent()), true);
    bool ok = false;
    // The stray member makes the second element fail against its own class as well, besides being
    // of a different class than the first.
    mixed.ghlAt(QStringLiteral("leaves"), 1, ok)->amm(QStringLiteral("extra"), 1LL);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, mixed.save(-1, QString()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Save failed : HIntent array leaves has mismatched objects. Array start with = ")) << out;
    EXPECT_NE(std::string::npos, out.find(" at index 1\n")) << out;
    RawDb raw(dir.filePath(QStringLiteral("kavo.pdb")));
    // The leaf at index 0 is valid by itself, yet it must not be left behind when the record that
    // holds it is refused.
    EXPECT_EQ(0, raw.count(QStringLiteral("CStoreLeaf")));
    EXPECT_EQ(0, raw.count(QStringLiteral("CStoreChild")));
}

} // namespace
