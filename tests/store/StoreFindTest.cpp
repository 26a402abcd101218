// Finding stored records by member values and by conditions, paging,
// counting, loading back with children, hostile values, and joins.
#include "CHIntent.h"
#include "RawDb.h"
#include "StoreRecords.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using storetest::leaf;
using storetest::parentTree;

// Gives "<null>" for a null record, so a lookup that found nothing shows up as a text mismatch
// instead of a crash on the dereference. The flag of gs() is dropped, since the comparison of the
// text itself decides.
QString text(const HSharedPtr& r, const char* member)
{
    bool ok = false;
    return r.isNull() ? QStringLiteral("<null>") : r->gs(QString::fromLatin1(member), ok);
}

// Keeps the order of the list, so comparing the result checks the order and the number of records
// as well as their content.
QStringList notes(const HIntentList& list)
{
    QStringList out;
    for (const HSharedPtr& r : list)
        out << text(r, "note");
    return out;
}

class StoreFind : public ::testing::Test
{
protected:
    // The tables are new for each test, so ids start at 1 and leaf n1 gets h_id 1, up to n6 with
    // h_id 6. Several tests use this pairing when they mix note and h_id. A failing ASSERT here
    // makes gtest skip the test body.
    void SetUp() override
    {
        file = storetest::openFreshDatabase(dir.path());
        for (int i = 1; i <= 6; ++i) {
            HSharedPtr l = leaf(QStringLiteral("n%1").arg(i));
            ASSERT_EQ(i, l->save(-1, QString()));
        }
    }
    void TearDown() override { storetest::closeDatabase(); }
    // Destroyed with the fixture, after TearDown has reset the pool, so the folder is removed only
    // once the store has let go of the file.
    QTemporaryDir dir;
    QString file;
};

TEST_F(StoreFind, LoadsATreeBackWithItsChildrenInSavedOrder)
{
    // Stores one parent, three children (tree-c, tree-i0, tree-i1) and six leaves: three below
    // tree-c, two below tree-i0, one below tree-i1.
    HSharedPtr p = parentTree(QStringLiteral("tree"));
    const int id = p->save(-1, QString());
    ASSERT_GT(id, 0);
    bool ok = false;
    HSharedPtr found = CHIntent::findOne(QStringLiteral("CStoreParent"), ok, QStringLiteral("name"), QStringLiteral("tree"));
    ASSERT_TRUE(ok);
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(id, found->gi(QStringLiteral("h_id"), ok));
    EXPECT_EQ(42, found->gll(QStringLiteral("size"), ok));
    EXPECT_TRUE(found->gb(QStringLiteral("flag"), ok));
    EXPECT_EQ(2.5, found->gd(QStringLiteral("ratio"), ok));
    EXPECT_EQ((QStringList{"a", "b"}), found->gsl(QStringLiteral("tags"), ok));
    // 5000000000 does not fit in 32 bits, so this fails if a list element is narrowed on its way
    // through the text column.
    EXPECT_EQ((IntList{1, -2, 5000000000LL}), found->gil(QStringLiteral("nums"), ok));
    // The list is stored as text, so 1e-7 must be written with enough digits to read back as the
    // very same double.
    EXPECT_EQ((DoubleList{0.5, 1e-7}), found->gdl(QStringLiteral("dl"), ok));
    EXPECT_EQ((BoolList{true, false}), found->gbl(QStringLiteral("bl"), ok));
    HSharedPtr c = found->gh(QStringLiteral("child"), ok);
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(QStringLiteral("tree-c"), text(c, "label"));
    EXPECT_EQ(QStringLiteral("tree-c-leaf"), text(c->gh(QStringLiteral("leaf"), ok), "note"));
    EXPECT_EQ((QStringList{"tree-c-l0", "tree-c-l1"}), notes(c->ghl(QStringLiteral("leaves"), ok)));
    const HIntentList items = found->ghl(QStringLiteral("items"), ok);
    ASSERT_EQ(2, items.size());
    EXPECT_EQ(QStringLiteral("tree-i0"), text(items.at(0), "label"));
    EXPECT_EQ(QStringLiteral("tree-i1"), text(items.at(1), "label"));
    // Compares raw pointers: the parent of a loaded element must be this very object, not another
    // copy of the same record.
    EXPECT_EQ(found.data(), items.at(0)->getParent());
    // The loaded tree writes back onto its own rows.
    const int before = RawDb(file).count(QStringLiteral("CStoreChild"));
    // update() returns the id of the existing row. Had it inserted the children again, the count
    // taken before would no longer be 3.
    EXPECT_EQ(id, found->update(true));
    EXPECT_EQ(before, RawDb(file).count(QStringLiteral("CStoreChild")));
}

TEST_F(StoreFind, FindsByMembersAndPagesAndOrders)
{
    bool ok = false;
    // The trailing arguments are the offset, the limit, the member to order by and the ascending
    // flag. A limit of -1 means no limit.
    EXPECT_EQ((QStringList{"n3"}), notes(CHIntent::find(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), QStringLiteral("n3"), 0, -1, QString(), true)));
    EXPECT_TRUE(ok);
    EXPECT_EQ((QStringList{"n1", "n2", "n3", "n4", "n5", "n6"}), notes(CHIntent::all(QStringLiteral("CStoreLeaf"), ok, 0, -1, QString(), true)));
    // An order member the class lacks is no error: the records still come in id order, here
    // descending, and the limit of 2 keeps n6 and n5.
    EXPECT_EQ((QStringList{"n6", "n5"}), notes(CHIntent::all(QStringLiteral("CStoreLeaf"), ok, 0, 2, QStringLiteral("nomember"), false)));
    // Offset 2 skips n1 and n2, limit 2 then takes n3 and n4.
    EXPECT_EQ((QStringList{"n3", "n4"}), notes(CHIntent::all(QStringLiteral("CStoreLeaf"), ok, 2, 2, QStringLiteral("note"), true)));
    EXPECT_EQ((QStringList{"n5", "n6"}), notes(CHIntent::all(QStringLiteral("CStoreLeaf"), ok, 4, -1, QString(), true)));
    // A pair whose member the class lacks or whose value is empty is left out.
    EXPECT_EQ((QStringList{"n2"}), notes(CHIntent::find(QStringLiteral("CStoreLeaf"), ok, QStringList{"nothing", "note", "note"},
                                                        QStringList{"x", "n2", ""}, 0, -1, QString(), true)));
    // An empty table counts as 0, while a class that is not registered gives -1, so callers can
    // tell the two apart.
    EXPECT_EQ(6, CHIntent::recordCount(QStringLiteral("CStoreLeaf")));
    EXPECT_EQ(0, CHIntent::recordCount(QStringLiteral("CStoreParent")));
    EXPECT_EQ(-1, CHIntent::recordCount(QStringLiteral("CNothing")));
    // The result says whether a match exists and the flag whether the query ran, so the flag is
    // true for n7 as well.
    EXPECT_TRUE(CHIntent::isPresent(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), QStringLiteral("n6")));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(CHIntent::isPresent(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), QStringLiteral("n7")));
    EXPECT_TRUE(ok);
    // No match is a success with a null record. Only the flag separates it from the failures
    // below.
    HSharedPtr none = CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), QStringLiteral("n9"));
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(ok);
    none = CHIntent::findOne(QStringLiteral("CNothing"), ok, QStringLiteral("note"), QStringLiteral("n1"));
    EXPECT_FALSE(ok);
    // An empty value as the sole criterion is a failure, not a search for records with an empty
    // note.
    none = CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), QString());
    EXPECT_FALSE(ok);
}

TEST_F(StoreFind, FindsByConditions)
{
    // found lists the expected notes in id order, joined by blanks. It is empty both for no match
    // and for a refused condition, and ok tells these apart.
    struct Case { const char* condition; const char* found; bool ok; };
    const Case cases[] = {
        {"note = {n2}", "n2", true},
        {"note = {n2} or note={n5}", "n2 n5", true},
        {"(note > {n1} and note < {n4}) OR h_id >= {6}", "n2 n3 n6", true},
        {"note like {N%}", "n1 n2 n3 n4 n5 n6", true},
        {"note <> {n1} AND note != {n2} and h_id<={4}", "n3 n4", true},
        {"note = note", "n1 n2 n3 n4 n5 n6", true},
        {"note = {nothing}", "", true},
        {"missing = {1}", "", false},
        {"note = missing", "", false},
        {"note = {n1", "", false},
    };
    // The table covers operators with and without blanks around them, and keywords in either case.
    // In the third row the bracket yields n2 and n3 and the OR adds n6 by its id. {N%} finds the
    // lower-case notes because LIKE in SQLite ignores the case of ASCII letters.
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a call that never sets it fails the
        // check.
        bool ok = !c.ok;
        testing::internal::CaptureStdout();
        const HIntentList found = CHIntent::find(QStringLiteral("CStoreLeaf"), ok, QString::fromLatin1(c.condition), 0, -1, QString(), true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.ok, ok) << c.condition;
        EXPECT_EQ(QString::fromLatin1(c.found), notes(found).join(QLatin1Char(' '))) << c.condition;
    }
    bool ok = false;
    // n4, n5 and n6 all satisfy the condition; findOne gives the first of them.
    EXPECT_EQ(QStringLiteral("n4"), text(CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note >= {n4}")), "note"));
}

// Values travel as parameters: whatever they hold, they are matched as text
// and change nothing else in the statement.
TEST_F(StoreFind, HostileValuesRoundTripAndChangeNothing)
{
    // Quotes of both kinds, the "|$|" that separates items of stored string lists, characters
    // beyond ASCII and beyond 16 bits, SQL fragments, a LIKE wildcard and the name of the real
    // column.
    const QStringList values = {
        QStringLiteral("O'Brien"), QStringLiteral("say \"hi\""), QStringLiteral("a|$|b"), QStringLiteral("Grüße 日本 🚀"),
        QStringLiteral("'; DROP TABLE CStoreLeaf; --"), QStringLiteral("note_h_STRING"), QStringLiteral("\" OR 1=1 --"),
        QStringLiteral("%"), QStringLiteral("x') OR ('1'='1"), QStringLiteral("SELECT * FROM sqlite_master")};
    // All values are stored before the first lookup. A "%" taken as a wildcard or an OR taken as
    // SQL would then match other rows too and break the counts of one below.
    for (const QString& v : values) {
        HSharedPtr l = leaf(v);
        ASSERT_GT(l->save(-1, QString()), 0) << v.toStdString();
    }
    RawDb raw(file);
    // Six leaves from SetUp plus the ten values.
    EXPECT_EQ(16, raw.count(QStringLiteral("CStoreLeaf")));
    for (const QString& v : values) {
        bool ok = false;
        EXPECT_EQ(v, text(CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), v), "note")) << v.toStdString();
        EXPECT_EQ(1, CHIntent::find(QStringLiteral("CStoreLeaf"), ok, QStringList{"note"}, QStringList{v}, 0, -1, QString(), true).size());
        // Reads the column past the store, so an encoding that the store applies on writing and
        // undoes on reading would show here. This statement is built as text, hence the doubled
        // single quotes.
        EXPECT_EQ(v, raw.one(QStringLiteral("SELECT note_h_STRING FROM CStoreLeaf WHERE note_h_STRING = '%1'").arg(QString(v).replace("'", "''"))));
        // Braces delimit a value in the condition language and %20 reads as a blank there, so such
        // values would not come back unchanged. None of the ten contains them.
        if (v.contains(QLatin1Char('{')) || v.contains(QLatin1Char('}')) || v.contains(QStringLiteral("%20")))
            continue;
        // The same through the condition language, braces around the value.
        const HIntentList byCondition = CHIntent::find(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note = {%1}").arg(v), 0, -1, QString(), true);
        EXPECT_TRUE(ok) << v.toStdString();
        EXPECT_EQ(QStringList{v}, notes(byCondition)) << v.toStdString();
    }
    EXPECT_EQ(16, raw.count(QStringLiteral("CStoreLeaf")));
}

TEST_F(StoreFind, PercentTwentyInAConditionValueReadsAsABlank)
{
    HSharedPtr l = leaf(QStringLiteral("a b"));
    ASSERT_GT(l->save(-1, QString()), 0);
    bool ok = false;
    // Both spellings must reach the same record: %20 is turned into a blank, and a literal blank
    // between braces is kept.
    EXPECT_EQ(QStringLiteral("a b"), text(CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note = {a%20b}")), "note"));
    EXPECT_EQ(QStringLiteral("a b"), text(CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note = {a b}")), "note"));
}

TEST_F(StoreFind, JoinsSelectedMembersOfSeveralClasses)
{
    // Adds six leaves to those of SetUp, so the leaf table holds twelve rows while n1 to n6 keep
    // ids 1 to 6.
    HSharedPtr p = parentTree(QStringLiteral("tree"));
    ASSERT_GT(p->save(-1, QString()), 0);
    bool ok = false;
    HIntentList rows = CHIntent::join({QStringLiteral("CStoreLeaf.note")}, ok, QString(), QString(), false, 0, 3);
    ASSERT_TRUE(ok);
    ASSERT_EQ(3, rows.size());
    EXPECT_EQ(QStringLiteral("n1"), text(rows.first(), "note"));
    // A joined row carries just the selected members; even h_id is absent unless asked for.
    EXPECT_FALSE(rows.first()->hasMember(QStringLiteral("h_id")));

    // The name in brackets is an alias: the value of note comes back as member n.
    rows = CHIntent::join({QStringLiteral("CStoreLeaf.note(n)"), QStringLiteral("CStoreLeaf.h_id")}, ok,
                          QStringLiteral("CStoreLeaf.note = {n2} or CStoreLeaf.note = {n5}"), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    ASSERT_EQ(2, rows.size());
    EXPECT_EQ(QStringLiteral("n2"), text(rows.at(0), "n"));
    EXPECT_EQ(2, rows.at(0)->gi(QStringLiteral("h_id"), ok));

    // A cross join restricted by a condition over both classes; the child
    // member comes back with its stored children.
    rows = CHIntent::join({QStringLiteral("CStoreParent.name"), QStringLiteral("CStoreParent.items"), QStringLiteral("CStoreLeaf.note")}, ok,
                          QStringLiteral("CStoreLeaf.note = {n1}"), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    // One parent times the single leaf n1 gives one row. Without the condition it would be one
    // times twelve.
    ASSERT_EQ(1, rows.size());
    EXPECT_EQ(QStringLiteral("tree"), text(rows.first(), "name"));
    EXPECT_EQ(2, rows.first()->lcount(QStringLiteral("items")));

    rows = CHIntent::join({QStringLiteral("CStoreLeaf.*")}, ok, QStringLiteral("CStoreLeaf.h_id = {1}"), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    ASSERT_EQ(1, rows.size());
    // The star brings note and the five members each record has: h_id, attachable_id,
    // attachable_type, created_at and update_at.
    EXPECT_EQ(6, rows.first()->memberCount());

    testing::internal::CaptureStdout();
    // The three refusals are a malformed alias, an unclosed brace and an unregistered class in the
    // condition. Each returns an empty list with the flag false.
    EXPECT_TRUE(CHIntent::join({QStringLiteral("CStoreLeaf.note(bad___alias)")}, ok, QString(), QString(), false, 0, -1).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(CHIntent::join({QStringLiteral("CStoreLeaf.note")}, ok, QStringLiteral("CStoreLeaf.note = {x"), QString(), false, 0, -1).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(CHIntent::join({QStringLiteral("CStoreLeaf.note")}, ok, QStringLiteral("CNothing.x = {1}"), QString(), false, 0, -1).isEmpty());
    EXPECT_FALSE(ok);
    testing::internal::GetCapturedStdout();
    // A value naming a column stays a value.
    rows = CHIntent::join({QStringLiteral("CStoreLeaf.note")}, ok, QStringLiteral("CStoreLeaf.note = {note_h_STRING}"), QString(), false, 0, -1);
    // The flag is what separates this empty result from a refusal. Read as a column, the name
    // would equal itself in each row and return all the leaves.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(rows.isEmpty());
}

// Link rows are file content: a row that loops back to its parent must not
// run the loader out of stack, and names that are no plain identifiers never
// reach SQL.
TEST_F(StoreFind, HostileLinkRowsAreContained)
{
    // Brings two leaves, c-leaf and c-l0, so the leaf count below is 8.
    HSharedPtr c = storetest::child(QStringLiteral("c"), 1);
    const int id = c->save(-1, QString());
    ASSERT_GT(id, 0);
    RawDb raw(file);
    const int leaves = raw.count(QStringLiteral("CStoreLeaf"));
    // arg(id) fills each %1 in both statements. The first row makes the child an element of its
    // own list; the second carries a quote and SQL in the class name and points at id 1, the leaf
    // n1.
    ASSERT_TRUE(raw.exec(QStringLiteral(
        "INSERT INTO CStoreChild_polymorphic (parent_id, child_id, child_type, child_name) VALUES (%1, %1, 'CStoreChild', 'leaves');"
        "INSERT INTO CStoreChild_polymorphic (parent_id, child_id, child_type, child_name) VALUES (%1, 1, 'CStoreLeaf\" OR 1=1 --', 'leaves');")
                             .arg(id)));
    bool ok = false;
    testing::internal::CaptureStdout();
    HSharedPtr found = CHIntent::findOne(QStringLiteral("CStoreChild"), ok, QStringLiteral("label"), QStringLiteral("c"));
    const std::string out = testing::internal::GetCapturedStdout();
    // Bad link rows do not fail the load: the record is still found, and the refusals are only
    // printed.
    ASSERT_TRUE(ok);
    ASSERT_FALSE(found.isNull());
    EXPECT_NE(std::string::npos, out.find("refusing link row")) << out.substr(0, 400);
    EXPECT_NE(std::string::npos, out.find("record tree deeper than 64 levels")) << out.substr(0, 400);
    // Removing it takes its real children and every link row it has, and
    // nothing else.
    testing::internal::CaptureStdout();
    // A newly built record stands in for the stored one: setting h_id ties it to the row that
    // remove() is to delete.
    HSharedPtr stored = storetest::child(QStringLiteral("c"), 1);
    stored->amm(QStringLiteral("h_id"), id);
    EXPECT_FALSE(stored->remove());   // the loop is refused, so the removal is too
    testing::internal::GetCapturedStdout();
    // A refused removal must leave the leaves as they were, with none deleted on the way to the
    // loop.
    EXPECT_EQ(leaves, raw.count(QStringLiteral("CStoreLeaf")));
    ASSERT_TRUE(raw.exec(QStringLiteral("DELETE FROM CStoreChild_polymorphic WHERE child_id = parent_id")));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(stored->remove());
    testing::internal::GetCapturedStdout();
    // Only c-leaf and c-l0 go. The malformed row names leaf 1 as its child, and n1 must survive
    // the removal.
    EXPECT_EQ(leaves - 2, raw.count(QStringLiteral("CStoreLeaf")));
    // The malformed row is still there when remove() runs, so it has to go along with the regular
    // link rows of its parent.
    EXPECT_EQ(0, raw.count(QStringLiteral("CStoreChild_polymorphic")));
    EXPECT_EQ(0, raw.count(QStringLiteral("CStoreChild")));
}

TEST(StoreFindWithoutDatabase, FailsWithTheFlagFalse)
{
    // A plain TEST without the fixture, which would open a database. The reset drops any
    // connection left in the pool.
    storetest::closeDatabase();
    // Starts true, so the false checked below must come from the call.
    bool ok = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CHIntent::findOne(QStringLiteral("CStoreLeaf"), ok, QStringLiteral("note"), QStringLiteral("x")).isNull());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
}

} // namespace
