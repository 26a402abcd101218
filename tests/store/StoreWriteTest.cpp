// Saving, updating and removing record trees, checked by raw SQL on the
// file: rows, link rows, ids, stamps; and that a failure anywhere leaves the
// file exactly as it was and the records in memory as they were.
#include "CClock.h"
#include "CHIntent.h"
#include "RawDb.h"
#include "StoreRecords.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using storetest::child;
using storetest::leaf;
using storetest::parentTree;

// Saves, updates and removes trees of parent, child and leaf records through the object store, and
// reads the outcome over a second, raw connection to the same file. The fixture opens a fresh
// database for a case, so the ids expected here start at 1. The failure cases first break a table,
// delete a row or hold a lock, then call the store and check that the rows are unchanged; most
// compare a full dump taken just before the call. They also look at the records in memory, where
// an id of -1 means not stored.
long long idOf(const HSharedPtr& r)
{
    bool ok = false;
    return r->gll(QStringLiteral("h_id"), ok);
}

HSharedPtr member(const HSharedPtr& r, const char* name)
{
    bool ok = false;
    return r->gh(QString::fromLatin1(name), ok);
}

HSharedPtr element(const HSharedPtr& r, const char* name, int i)
{
    bool ok = false;
    return r->ghlAt(QString::fromLatin1(name), i, ok);
}

// The store has to open the file first, because its path is what the raw connection is then opened
// with; closeDatabase() ends the store's side before the members go.
class StoreWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = storetest::openFreshDatabase(dir.path());
        raw.reset(new RawDb(file));
    }
    void TearDown() override { storetest::closeDatabase(); }
    // "parent_id child_id child_type child_name" of a link table, ordered.
    QStringList links(const char* cls) const
    {
        QStringList out;
        for (const QStringList& r : raw->rows(QStringLiteral("SELECT parent_id, child_id, child_type, child_name FROM %1_polymorphic ORDER BY parent_id, child_id").arg(QString::fromLatin1(cls))))
            out << r.join(QLatin1Char(' '));
        return out;
    }
    // Members are destroyed in reverse order, so raw is closed before the folder that holds its
    // file is deleted.
    QTemporaryDir dir;
    QString file;
    QScopedPointer<RawDb> raw;
};

TEST_F(StoreWrite, SavingATreeWritesEveryRowAndLink)
{
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(1, p->save(-1, QString()));
    EXPECT_EQ(1, idOf(p));
    EXPECT_EQ(1, raw->count(QStringLiteral("CStoreParent")));
    EXPECT_EQ(3, raw->count(QStringLiteral("CStoreChild")));
    // The child brings three leaves, the first item two and the second item one: 3 + 2 + 1 = 6.
    EXPECT_EQ(6, raw->count(QStringLiteral("CStoreLeaf")));

    const QStringList row = raw->rows(QStringLiteral(
        "SELECT name_h_STRING, size_h_LONGLONG, flag_h_BOOL, ratio_h_DOUBLE, tags_h_STRINGLIST, nums_h_INTLIST,"
        " dl_h_DOUBLELIST, bl_h_BOOLLIST, child_h_HINTENT, items_h_HINTENTLIST, attachable_id_h_LONGLONG,"
        " attachable_type_h_STRING FROM CStoreParent")).first();
    // Lists are stored as one text joined by |$|. A single flag is written as TRUE, but flags in a
    // list as 1 and 0. 5000000000 does not fit 32 bits, so it shows that list numbers keep their
    // full width. Columns of nested records hold the class name only; which rows belong there is
    // told by the link table.
    EXPECT_EQ((QStringList{"p", "42", "TRUE", "2.5", "a|$|b", "1|$|-2|$|5000000000", "0.5|$|1e-07", "1|$|0",
                           "CStoreChild", "CStoreChild", "-1", ""}),
              row);
    // Matches a stamp such as Jan-01-2020 00:00:00:000 am. The anchors make the whole text count,
    // so nothing may follow am or pm.
    const QRegularExpression stamp(QStringLiteral("\\A[A-Z][a-z]{2}-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3} (am|pm)\\z"));
    for (const QStringList& r : raw->rows(QStringLiteral("SELECT created_at_h_STRING, update_at_h_STRING FROM CStoreLeaf"))) {
        EXPECT_TRUE(stamp.match(r.at(0)).hasMatch()) << r.at(0).toStdString();
        EXPECT_TRUE(stamp.match(r.at(1)).hasMatch()) << r.at(1).toStdString();
    }
    const long long c = idOf(member(p, "child"));
    const long long i0 = idOf(element(p, "items", 0));
    const long long i1 = idOf(element(p, "items", 1));
    // links() sorts by child id, so this order also pins that the child gets its row before the
    // items, and the items in list order.
    EXPECT_EQ((QStringList{QStringLiteral("1 %1 CStoreChild child").arg(c), QStringLiteral("1 %1 CStoreChild items").arg(i0),
                           QStringLiteral("1 %1 CStoreChild items").arg(i1)}),
              links("CStoreParent"));
    // Each child row names its parent, each leaf row its child.
    EXPECT_EQ((QList<QStringList>{{"1", "CStoreParent"}, {"1", "CStoreParent"}, {"1", "CStoreParent"}}),
              raw->rows(QStringLiteral("SELECT attachable_id_h_LONGLONG, attachable_type_h_STRING FROM CStoreChild")));
    EXPECT_EQ(6, links("CStoreChild").size());
    EXPECT_EQ(QStringLiteral("p-c-l1"),
              raw->one(QStringLiteral("SELECT note_h_STRING FROM CStoreLeaf WHERE h_id_h_LONGLONG = %1").arg(idOf(element(member(p, "child"), "leaves", 1)))));
    EXPECT_EQ(QString::number(c), raw->one(QStringLiteral("SELECT attachable_id_h_LONGLONG FROM CStoreLeaf WHERE h_id_h_LONGLONG = %1")
                                               .arg(idOf(member(member(p, "child"), "leaf")))));
}

TEST_F(StoreWrite, SavingAStoredRecordUpdatesItsRow)
{
    HSharedPtr l = leaf(QStringLiteral("one"));
    ASSERT_EQ(1, l->save(-1, QString()));
    l->amm(QStringLiteral("note"), QStringLiteral("two"));
    EXPECT_EQ(1, l->save(-1, QString()));
    EXPECT_EQ(1, raw->count(QStringLiteral("CStoreLeaf")));
    EXPECT_EQ(QStringLiteral("two"), raw->one(QStringLiteral("SELECT note_h_STRING FROM CStoreLeaf")));

    HSharedPtr fresh = leaf(QStringLiteral("three"));
    // With false, a record that was never stored is left alone and the answer is 0; with true it
    // is inserted and its new id, 2, comes back.
    EXPECT_EQ(0, fresh->update(false));
    EXPECT_EQ(1, raw->count(QStringLiteral("CStoreLeaf")));
    EXPECT_EQ(2, fresh->update(true));
    EXPECT_EQ(2, raw->count(QStringLiteral("CStoreLeaf")));
}

TEST_F(StoreWrite, UpdateReconcilesChildren)
{
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(1, p->save(-1, QString()));
    const long long oldChild = idOf(member(p, "child"));
    const long long keptItem = idOf(element(p, "items", 0));
    const long long droppedItem = idOf(element(p, "items", 1));
    const int leavesBefore = raw->count(QStringLiteral("CStoreLeaf"));

    p->amm(QStringLiteral("child"), child(QStringLiteral("new"), 0), true);
    bool ok = false;
    HIntentList items = p->ghl(QStringLiteral("items"), ok);
    items.first()->amm(QStringLiteral("label"), QStringLiteral("renamed"));
    items.removeLast();
    // Keep the stored element itself: the list setter with false keeps its id.
    p->amm(QStringLiteral("items"), items, false);
    ASSERT_EQ(1, p->update(true));

    const long long newChild = idOf(member(p, "child"));
    EXPECT_GT(newChild, oldChild);
    EXPECT_EQ(keptItem, idOf(element(p, "items", 0)));
    // The new child has a higher id than the kept item, so its link sorts second here, unlike
    // after the first save.
    EXPECT_EQ((QStringList{QStringLiteral("1 %1 CStoreChild items").arg(keptItem),
                           QStringLiteral("1 %1 CStoreChild child").arg(newChild)}),
              links("CStoreParent"));
    EXPECT_EQ(2, raw->count(QStringLiteral("CStoreChild")));
    EXPECT_EQ(QStringLiteral("renamed"),
              raw->one(QStringLiteral("SELECT label_h_STRING FROM CStoreChild WHERE h_id_h_LONGLONG=%1").arg(keptItem)));
    EXPECT_EQ(QString(), raw->one(QStringLiteral("SELECT 1 FROM CStoreChild WHERE h_id_h_LONGLONG IN (%1,%2)").arg(oldChild).arg(droppedItem)));
    // The old child took its leaf and two leaves along, the dropped item its
    // leaf; the new child brought one leaf.
    EXPECT_EQ(leavesBefore - 3 - 1 + 1, raw->count(QStringLiteral("CStoreLeaf")));
    // The space after the id keeps 1 from matching a line that starts with 10.
    EXPECT_TRUE(links("CStoreChild").filter(QRegularExpression(QStringLiteral("^(%1|%2) ").arg(oldChild).arg(droppedItem))).isEmpty());
}

// A leaf table that is gone makes the write fail three levels down.
TEST_F(StoreWrite, FailedSaveLeavesFileAndRecordsAsBefore)
{
    HSharedPtr first = parentTree(QStringLiteral("first"));
    ASSERT_EQ(1, first->save(-1, QString()));
    // Renamed rather than dropped, so that the table can come back below with its rows. The dump
    // is taken after this, or the rename itself would show as a difference.
    ASSERT_TRUE(raw->exec(QStringLiteral("ALTER TABLE CStoreLeaf RENAME TO CStoreLeafAside")));
    const QString before = raw->dump();

    HSharedPtr p = parentTree(QStringLiteral("p"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p->save(-1, QString()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("no such table: CStoreLeaf")) << out;
    EXPECT_EQ(before, raw->dump());
    // No id may remain from rows that were rolled back: the next save would take the record for a
    // stored one and try to update a row that does not exist.
    EXPECT_EQ(-1, idOf(p));
    EXPECT_EQ(-1, idOf(member(p, "child")));
    EXPECT_EQ(-1, idOf(element(p, "items", 1)));
    bool ok = false;
    EXPECT_EQ(QString(), p->gs(QStringLiteral("created_at"), ok));

    // With the table back, saving the same record writes rows, not updates.
    ASSERT_TRUE(raw->exec(QStringLiteral("ALTER TABLE CStoreLeafAside RENAME TO CStoreLeaf")));
    // The id is 2, not 3, because the rollback also took back the sequence counter, so the failed
    // try used up no id.
    EXPECT_EQ(2, p->save(-1, QString()));
    EXPECT_EQ(2, raw->count(QStringLiteral("CStoreParent")));
    EXPECT_EQ(12, raw->count(QStringLiteral("CStoreLeaf")));
}

TEST_F(StoreWrite, FailedUpdateLeavesFileAndRecordsAsBefore)
{
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(1, p->save(-1, QString()));
    bool ok = false;
    const QString stampBefore = p->gs(QStringLiteral("update_at"), ok);
    ASSERT_TRUE(raw->exec(QStringLiteral("ALTER TABLE CStoreLeaf RENAME TO CStoreLeafAside")));
    const QString before = raw->dump();

    p->amm(QStringLiteral("name"), QStringLiteral("changed"));
    p->amm(QStringLiteral("child"), child(QStringLiteral("new"), 1), true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p->update(true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, raw->dump());
    // This record was stored before the failure, so it keeps its id and old stamp, while the child
    // that never reached the file stays at -1.
    EXPECT_EQ(1, idOf(p));
    EXPECT_EQ(stampBefore, p->gs(QStringLiteral("update_at"), ok));
    EXPECT_EQ(-1, idOf(member(p, "child")));
}

// A reader in another connection keeps the commit from finishing until the
// busy budget is spent: the save fails, and its connection is not left
// inside the unfinished transaction.
TEST_F(StoreWrite, CommitThatCannotFinishIsRolledBack)
{
    // Shrinks the waits so that the busy budget is spent quickly. The scale is global, hence the
    // reset to 1 at the end.
    CClock::setScale(0.001);
    RawDb reader(file);
    // BEGIN alone takes no lock in SQLite; the SELECT takes the shared lock, and the open
    // transaction holds it until COMMIT. The writer can prepare its change but cannot finish the
    // commit meanwhile.
    ASSERT_TRUE(reader.exec(QStringLiteral("BEGIN; SELECT count(*) FROM CStoreLeaf;")));
    HSharedPtr l = leaf(QStringLiteral("blocked"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, l->save(-1, QString()));
    const std::string out = testing::internal::GetCapturedStdout();
    // 5 is SQLite's SQLITE_BUSY.
    EXPECT_NE(std::string::npos, out.find("Error while executing the statement  5 :: database is locked")) << out;
    EXPECT_EQ(-1, idOf(l));
    ASSERT_TRUE(reader.exec(QStringLiteral("COMMIT")));
    EXPECT_EQ(0, raw->count(QStringLiteral("CStoreLeaf")));
    EXPECT_EQ(1, l->save(-1, QString()));
    // Committed for real: another connection sees it.
    EXPECT_EQ(1, RawDb(file).count(QStringLiteral("CStoreLeaf")));
    CClock::setScale(1);
}

TEST_F(StoreWrite, UpdateOfAVanishedRowFails)
{
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(1, p->save(-1, QString()));
    // Deleted past the store, so the record in memory still carries id 1 and update() goes for a
    // row that is gone.
    ASSERT_TRUE(raw->exec(QStringLiteral("DELETE FROM CStoreParent")));
    const QString before = raw->dump();
    // Gives the update a new child to write, so the dump would show any row left over from the
    // failed call.
    p->amm(QStringLiteral("items"), HIntentList{child(QStringLiteral("x"), 0)}, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, p->update(true));
    EXPECT_EQ("CStoreParent Error :: no row with id 1 to update\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(before, raw->dump());
}

TEST_F(StoreWrite, RemovingATreeDeletesEveryRowAndLink)
{
    HSharedPtr keep = parentTree(QStringLiteral("keep"));
    ASSERT_EQ(1, keep->save(-1, QString()));
    const QString onlyKeep = raw->dump(false);
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(2, p->save(-1, QString()));
    // A child the database links although the record no longer holds it.
    bool ok = false;
    // remove() has to find the dropped item through the link table; going by the record alone
    // would leave its rows behind.
    HIntentList items = p->ghl(QStringLiteral("items"), ok);
    items.removeFirst();
    p->amm(QStringLiteral("items"), items, false);

    ASSERT_TRUE(p->remove());
    EXPECT_EQ(-1, idOf(p));
    EXPECT_EQ(-1, idOf(member(p, "child")));
    EXPECT_EQ(-1, idOf(element(member(p, "child"), "leaves", 0)));
    // Rows of the removed tree are gone; ids are never reused, so only the
    // sequence counters differ from the file that held the first tree alone.
    RawDb& r = *raw;
    EXPECT_EQ(1, r.count(QStringLiteral("CStoreParent")));
    EXPECT_EQ(3, r.count(QStringLiteral("CStoreChild")));
    EXPECT_EQ(6, r.count(QStringLiteral("CStoreLeaf")));
    EXPECT_EQ(3, r.count(QStringLiteral("CStoreParent_polymorphic")));
    EXPECT_EQ(6, r.count(QStringLiteral("CStoreChild_polymorphic")));
    EXPECT_EQ(onlyKeep, r.dump(false));
}

TEST_F(StoreWrite, RemovingAChildKeepsItsParent)
{
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(1, p->save(-1, QString()));
    HSharedPtr item = element(p, "items", 1);
    const long long itemId = idOf(item);
    ASSERT_TRUE(item->remove());
    EXPECT_EQ(1, raw->count(QStringLiteral("CStoreParent")));
    EXPECT_EQ(2, links("CStoreParent").size());
    // The spaces on both sides confine the match to the child id: 3 matches neither 13 nor a
    // parent id, which starts its line.
    EXPECT_TRUE(links("CStoreParent").filter(QStringLiteral(" %1 ").arg(itemId)).isEmpty());
}

TEST_F(StoreWrite, FailedRemoveLeavesEverythingInPlace)
{
    HSharedPtr p = parentTree(QStringLiteral("p"));
    ASSERT_EQ(1, p->save(-1, QString()));
    // Removing a tree needs the link table, so its absence makes the call fail. The dump follows
    // the drop and holds the state to be kept.
    ASSERT_TRUE(raw->exec(QStringLiteral("DROP TABLE CStoreParent_polymorphic")));
    const QString before = raw->dump();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p->remove());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, raw->dump());
    // The ids go to -1 only when the removal succeeds; here the rows are still in the file, and
    // the records must go on naming them.
    EXPECT_EQ(1, idOf(p));
    EXPECT_GT(idOf(member(p, "child")), 0);
}

} // namespace
