// The member model of CHIntent: typed getters and setters, refusal of another
// type, the two numeric conversions, defaults, lists, children, removal and
// order.
#include "CHIntent.h"

#include <gmock/gmock.h>

#include <functional>
#include <limits>

namespace {

using Setter = std::function<bool(CHIntent&)>;

// One value type: how to set a sample, the type number it must show, and how
// to read it back as exactly that sample.
struct TypeCase
{
    const char* label;
    // Returns what amm returned, so the same setter serves for both accepted and refused changes.
    Setter set;
    // A function and not a plain number, so CHIntent's own list and child ids are read when a test
    // compares them.
    std::function<int()> typeNumber;
    // True only when the value matches and the getter also set ok, because a default value could
    // otherwise pass for a stored one.
    std::function<bool(const CHIntent&)> readsBack;
};

HSharedPtr recordWith(const char* name, long long v)
{
    // The record belongs to the returned pointer alone. When it is passed to amm, a clone is
    // stored and this one is released with the pointer.
    HSharedPtr r(new CHIntent(QString::fromLatin1(name)));
    r->amm("v", v);
    return r;
}

std::vector<TypeCase> typeCases()
{
    // The lambdas capture this name by value, so they stay valid after the function has returned.
    // All rows use the same member name, which lets any two of them compete for one member.
    const QString m = QStringLiteral("m");
    return {
        {"bool", [=](CHIntent& r) { return r.amm(m, true); }, [] { return int(QMetaType::Bool); },
         [=](const CHIntent& r) { bool ok; return r.gb(m, ok) == true && ok; }},
        {"int64", [=](CHIntent& r) { return r.amm(m, std::numeric_limits<long long>::min()); },
         [] { return int(QMetaType::LongLong); },
         [=](const CHIntent& r) { bool ok; return r.gll(m, ok) == std::numeric_limits<long long>::min() && ok; }},
        {"int widened", [=](CHIntent& r) { return r.amm(m, -7); }, [] { return int(QMetaType::LongLong); },
         [=](const CHIntent& r) { bool ok; return r.gll(m, ok) == -7 && ok; }},
        {"double", [=](CHIntent& r) { return r.amm(m, 2.5); }, [] { return int(QMetaType::Double); },
         [=](const CHIntent& r) { bool ok; return r.gd(m, ok) == 2.5 && ok; }},
        {"string", [=](CHIntent& r) { return r.amm(m, QStringLiteral("h\u00e9")); }, [] { return int(QMetaType::QString); },
         [=](const CHIntent& r) { bool ok; return r.gs(m, ok) == QStringLiteral("h\u00e9") && ok; }},
        {"utf8 text", [=](CHIntent& r) { return r.amm(m, "h\xc3\xa9"); }, [] { return int(QMetaType::QString); },
         [=](const CHIntent& r) { bool ok; return r.gs(m, ok) == QStringLiteral("h\u00e9") && ok; }},
        {"std::string to NUL", [=](CHIntent& r) { return r.amm(m, std::string("ab\0cd", 5)); },
         [] { return int(QMetaType::QString); },
         [=](const CHIntent& r) { bool ok; return r.gs(m, ok) == QStringLiteral("ab") && ok; }},
        {"string list", [=](CHIntent& r) { return r.amm(m, QStringList{"a", "b"}); }, [] { return int(QMetaType::QStringList); },
         [=](const CHIntent& r) { bool ok; return r.gsl(m, ok) == QStringList{"a", "b"} && ok; }},
        {"int list", [=](CHIntent& r) { return r.amm(m, IntList{1, std::numeric_limits<long long>::max()}); },
         [] { return CHIntent::m_intlist_id; },
         [=](const CHIntent& r) { bool ok; return r.gil(m, ok) == IntList{1, std::numeric_limits<long long>::max()} && ok; }},
        {"double list", [=](CHIntent& r) { return r.amm(m, DoubleList{0.5, -1}); }, [] { return CHIntent::m_doublelist_id; },
         [=](const CHIntent& r) { bool ok; return r.gdl(m, ok) == DoubleList{0.5, -1} && ok; }},
        {"bool list", [=](CHIntent& r) { return r.amm(m, BoolList{true, false}); }, [] { return CHIntent::m_boollist_id; },
         [=](const CHIntent& r) { bool ok; return r.gbl(m, ok) == BoolList{true, false} && ok; }},
        {"child", [=](CHIntent& r) { return r.amm(m, recordWith("kid", 3), true); }, [] { return CHIntent::m_hsharedptr_id; },
         [=](const CHIntent& r) {
             // c is tested before it is used, so a failed read gives false instead of a crash. ok2
             // takes the flag of the inner read and leaves gh's own flag in ok untouched. The
             // parent check shows that the stored clone is linked to the record holding it.
             bool ok, ok2;
             const HSharedPtr c = r.gh(m, ok);
             return ok && c && c->getName() == "kid" && c->gll("v", ok2) == 3 && c->getParent() == &r;
         }},
        {"child list", [=](CHIntent& r) { return r.amm(m, HIntentList{recordWith("a", 1), recordWith("b", 2)}, true); },
         [] { return CHIntent::m_hintentlist_id; },
         [=](const CHIntent& r) {
             bool ok, ok2;
             const HIntentList l = r.ghl(m, ok);
             return ok && l.size() == 2 && l[0]->gll("v", ok2) == 1 && l[1]->getName() == "b" &&
                    l[1]->getParent() == &r;
         }},
    };
}

// Each row gets a fresh record. Setting the sample twice must leave one member, which shows that
// the second call replaces and does not add.
TEST(RecordMembers, EachTypeIsSetReadBackAndReplacedBySameType)
{
    for (const TypeCase& c : typeCases()) {
        SCOPED_TRACE(c.label);
        CHIntent r;
        EXPECT_TRUE(c.set(r));
        EXPECT_EQ(r.type("m"), c.typeNumber());
        EXPECT_TRUE(c.readsBack(r));
        EXPECT_TRUE(c.set(r)) << "replacing with the same type";
        EXPECT_EQ(r.memberCount(), 1);
    }
}

// Tries every ordered pair of rows on one member. A refused setter must return false and change
// neither the type nor the value.
TEST(RecordMembers, AnotherTypeIsRefusedAndLeavesTheMemberAlone)
{
    const auto cases = typeCases();
    // Rows with the same type number are one family: int64 and int widened are both LongLong, and
    // the three text rows are all QString. Within a family a change is allowed, so those pairs are
    // skipped.
    auto family = [](const TypeCase& c) { return c.typeNumber(); };
    for (const TypeCase& held : cases) {
        for (const TypeCase& other : cases) {
            if (family(held) == family(other))
                continue;
            // Integer and double accept each other's values by conversion, in both directions.
            // NumericSettersConvertAndKeepTheMemberType covers that pair.
            const bool numericPair = (family(held) == QMetaType::LongLong && family(other) == QMetaType::Double) ||
                                     (family(held) == QMetaType::Double && family(other) == QMetaType::LongLong);
            if (numericPair)
                continue;
            SCOPED_TRACE(std::string(held.label) + " refuses " + other.label);
            CHIntent r;
            ASSERT_TRUE(held.set(r));
            EXPECT_FALSE(other.set(r));
            EXPECT_EQ(r.type("m"), held.typeNumber());
            EXPECT_TRUE(held.readsBack(r));
        }
    }
}

// The member's type is fixed by its first value and later numbers are converted to it. Going to an
// integer cuts towards zero, so 2.7 gives 2 and -2.7 gives -2, where rounding down would give -3.
TEST(RecordMembers, NumericSettersConvertAndKeepTheMemberType)
{
    CHIntent r;
    bool ok = false;
    r.amm("i", 1LL);
    EXPECT_TRUE(r.amm("i", 2.7));
    EXPECT_EQ(r.type("i"), int(QMetaType::LongLong));
    EXPECT_EQ(r.gll("i", ok), 2);
    EXPECT_TRUE(r.amm("i", -2.7));
    EXPECT_EQ(r.gll("i", ok), -2);

    r.amm("d", 0.5);
    EXPECT_TRUE(r.amm("d", 5));
    EXPECT_EQ(r.type("d"), int(QMetaType::Double));
    EXPECT_EQ(r.gd("d", ok), 5.0);
}

// ok reports whether the stored type can be converted, not whether the text made sense: abc read
// as a number gives 0 with ok true. Code that needs a valid number has to check the text itself.
TEST(RecordMembers, ScalarGettersConvertByVariantRules)
{
    bool ok = false;
    CHIntent r;
    r.amm("s", "abc");
    r.amm("n", "42");
    r.amm("b", true);
    r.amm("d", 3.75);
    // The low 32 bits of this value are just 5, so a getter that cut it to int would return a
    // believable number.
    r.amm("i", (1LL << 40) + 5);
    r.amm("one", QStringList{"only"});
    r.amm("two", QStringList{"x", "y"});
    r.amm("kid", recordWith("k", 1), true);
    r.amm("ints", IntList{1});

    EXPECT_EQ(r.gll("s", ok), 0);
    EXPECT_TRUE(ok) << "the stored type converts even when the text makes no number";
    EXPECT_EQ(r.gll("n", ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.gll("b", ok), 1);
    EXPECT_TRUE(ok);
    // Reading rounds while setting cuts: 3.75 read as an integer is 4, but amm of 3.75 on an
    // integer member would store 3.
    EXPECT_EQ(r.gll("d", ok), 4) << "Qt's variant conversion rounds";
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.gi("i", ok), CHIntent::kNoLongLong) << "beyond int: never cut to 32 bits";
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.gd("i", ok), double((1LL << 40) + 5));
    EXPECT_EQ(r.gs("d", ok), "3.75");
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.gs("b", ok), "true");
    // Qt reads text as false only when it is empty, 0 or false, so 42 is true.
    EXPECT_TRUE(r.gb("n", ok));
    EXPECT_TRUE(ok);
    // Qt converts a string list to text only when it has exactly one element. With two the text is
    // empty, and ok still stays true because the type as such converts.
    EXPECT_EQ(r.gs("one", ok), "only");
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.gs("two", ok), "");
    EXPECT_TRUE(ok);

    EXPECT_EQ(r.gs("kid", ok), "");
    EXPECT_FALSE(ok) << "a child never reads as a scalar";
    EXPECT_EQ(r.gll("ints", ok), CHIntent::kNoLongLong);
    EXPECT_FALSE(ok) << "a list never reads as a scalar";
    EXPECT_FALSE(r.gb("ints", ok));
    EXPECT_FALSE(ok);
    // The scalar rules do not extend to lists: a plain text is not taken as a list of one, and a
    // string list is not read as an integer list.
    r.gsl("s", ok);
    EXPECT_FALSE(ok) << "lists read only as exactly their type";
    r.gil("two", ok);
    EXPECT_FALSE(ok);
    r.gh("ints", ok);
    EXPECT_FALSE(ok);
}

// A missing member and an empty name behave alike: each getter returns its own default and clears
// ok, and nothing is created by asking.
TEST(RecordMembers, MissingOrUnnamedMembersGiveDefaultsWithOkFalse)
{
    CHIntent r;
    r.amm("present", 1LL);
    for (const QString& name : {QStringLiteral("absent"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        bool ok = true;
        EXPECT_FALSE(r.gb(name, ok)); EXPECT_FALSE(ok);
        // ok is set to true before each call, so a getter that forgot to write it would be caught.
        // The defaults are spelled out as numbers, so changing one of them shows up here.
        ok = true; EXPECT_EQ(r.gll(name, ok), -3276890); EXPECT_FALSE(ok);
        ok = true; EXPECT_EQ(r.gi(name, ok), -3276890); EXPECT_FALSE(ok);
        ok = true; EXPECT_EQ(r.gd(name, ok), -65335.0); EXPECT_FALSE(ok);
        ok = true; EXPECT_EQ(r.gs(name, ok), QString()); EXPECT_FALSE(ok);
        ok = true; EXPECT_TRUE(r.gsl(name, ok).isEmpty()); EXPECT_FALSE(ok);
        ok = true; EXPECT_TRUE(r.gil(name, ok).isEmpty()); EXPECT_FALSE(ok);
        ok = true; EXPECT_TRUE(r.gdl(name, ok).isEmpty()); EXPECT_FALSE(ok);
        ok = true; EXPECT_TRUE(r.gbl(name, ok).isEmpty()); EXPECT_FALSE(ok);
        ok = true; EXPECT_TRUE(r.gh(name, ok).isNull()); EXPECT_FALSE(ok);
        ok = true; EXPECT_TRUE(r.ghl(name, ok).isEmpty()); EXPECT_FALSE(ok);
        EXPECT_FALSE(r.hasMember(name));
        EXPECT_EQ(r.type(name), 0);
        // -1 means that there is no list under this name, whereas an empty list counts 0.
        EXPECT_EQ(r.lcount(name), -1);
        EXPECT_FALSE(r.removeMember(name));
    }
    // The setters refuse an empty name too, for scalars, children and lists, and the count at the
    // end proves that none slipped in.
    EXPECT_FALSE(r.amm(QString(), 1LL));
    EXPECT_FALSE(r.amm(QString(), "x"));
    EXPECT_FALSE(r.amm(QString(), recordWith("k", 1), true));
    EXPECT_FALSE(r.amm(QString(), HIntentList{}, true));
    EXPECT_EQ(r.memberCount(), 1);
}

// An element getter fails in two ways, by an index outside the list and by a list of another type,
// and both give the same default with ok false. The default of gilAt, -32768, is not the one gll
// returns, so the two must not be mixed up in comparisons.
TEST(RecordMembers, ElementGettersCheckTypeAndBounds)
{
    CHIntent r;
    r.amm("s", QStringList{"a", "b"});
    r.amm("i", IntList{7});
    r.amm("d", DoubleList{1.5});
    r.amm("b", BoolList{true});
    r.amm("h", HIntentList{recordWith("x", 9)}, true);
    bool ok = false;
    EXPECT_EQ(r.gslAt("s", 1, ok), "b"); EXPECT_TRUE(ok);
    EXPECT_EQ(r.gilAt("i", 0, ok), 7); EXPECT_TRUE(ok);
    EXPECT_EQ(r.gdlAt("d", 0, ok), 1.5); EXPECT_TRUE(ok);
    EXPECT_TRUE(r.gblAt("b", 0, ok)); EXPECT_TRUE(ok);
    EXPECT_EQ(r.ghlAt("h", 0, ok)->getName(), "x"); EXPECT_TRUE(ok);

    EXPECT_EQ(r.gslAt("s", 2, ok), ""); EXPECT_FALSE(ok);
    EXPECT_EQ(r.gilAt("i", -1, ok), -32768); EXPECT_FALSE(ok);
    EXPECT_EQ(r.gilAt("d", 0, ok), -32768); EXPECT_FALSE(ok);
    // The default follows the getter and not the stored list: gdlAt gives its double default
    // although the member holds integers.
    EXPECT_EQ(r.gdlAt("i", 0, ok), -65335.0); EXPECT_FALSE(ok);
    EXPECT_FALSE(r.gblAt("b", 1, ok)); EXPECT_FALSE(ok);
    EXPECT_TRUE(r.ghlAt("h", 1, ok).isNull()); EXPECT_FALSE(ok);
}

// append never converts and never creates. An integer is refused by a double list, although amm
// would accept it on a double member, and appending to an absent name leaves it absent. The list
// must first be put in with amm, empty if need be.
TEST(RecordMembers, AppendersNeedExactlyTheirListType)
{
    CHIntent r;
    r.amm("s", QStringList{});
    r.amm("i", IntList{});
    r.amm("d", DoubleList{});
    r.amm("b", BoolList{});
    r.amm("h", HIntentList{}, true);
    EXPECT_TRUE(r.append("s", "x"));
    EXPECT_TRUE(r.append("i", 3LL));
    EXPECT_TRUE(r.append("d", 0.25));
    EXPECT_TRUE(r.append("b", false));
    EXPECT_TRUE(r.append("h", recordWith("k", 1), true));
    EXPECT_FALSE(r.append("h", HSharedPtr(), true)) << "a null child is refused";
    EXPECT_FALSE(r.append("d", 3LL)) << "an integer on a double list";
    EXPECT_FALSE(r.append("s", 1.0));
    EXPECT_FALSE(r.append("absent", "x"));
    EXPECT_FALSE(r.hasMember("absent"));
    // Still one element in each list, so the refused calls left nothing behind.
    for (const char* n : {"s", "i", "d", "b", "h"})
        EXPECT_EQ(r.lcount(n), 1) << n;
    bool ok;
    EXPECT_EQ(r.ghlAt("h", 0, ok)->getParent(), &r);
}

// lcount returns -1 for a member that is not a list, and lremove refuses such a member as well as
// an index out of range.
TEST(RecordMembers, ListCountAndElementRemoval)
{
    CHIntent r;
    r.amm("s", "text");
    r.amm("e", IntList{});
    r.amm("l", QStringList{"a", "b", "c"});
    EXPECT_EQ(r.lcount("s"), -1);
    EXPECT_EQ(r.lcount("e"), 0);
    EXPECT_TRUE(r.lremove("l", 1));
    bool ok;
    EXPECT_EQ(r.gsl("l", ok), (QStringList{"a", "c"}));
    // Index 2 was valid before b was removed. The later elements move down, so a loop that removes
    // by index has to run from the end.
    EXPECT_FALSE(r.lremove("l", 2));
    EXPECT_FALSE(r.lremove("l", -1));
    EXPECT_FALSE(r.lremove("s", 0));
}

// Putting a child in and getting it out are not symmetrical: amm stores a clone, while gh and
// getTreePathHIntent return the stored record itself. To change a child in place, work on the
// pointer from the getter.
TEST(RecordMembers, StoredChildIsAClone_GetterHandsOutTheStoredRecord)
{
    CHIntent holder;
    CHIntent parentOfChild;
    HSharedPtr child(new CHIntent("kid"));
    child->amm("v", 1LL);
    // The child has a parent of its own before it is stored, which shows that storing relinks only
    // the clone.
    child->setParent(&parentOfChild);
    ASSERT_TRUE(holder.amm("c", child, true));

    child->amm("v", 2LL);
    bool ok;
    HSharedPtr stored = holder.gh("c", ok);
    EXPECT_NE(stored.data(), child.data());
    EXPECT_EQ(stored->gll("v", ok), 1) << "later changes to the caller's record do not show";
    EXPECT_EQ(stored->getParent(), &holder);
    EXPECT_EQ(child->getParent(), &parentOfChild) << "the caller's record is not linked";

    stored->amm("v", 3LL);
    EXPECT_EQ(holder.gh("c", ok)->gll("v", ok), 3) << "changes through the getter's record do show";
    EXPECT_EQ(holder.getTreePathHIntent({"c"}).data(), stored.data());
}

// With true as the last argument a storable child gets fresh defaults, such as h_id -1, so the
// clone does not pass for the row it was taken from. With false it keeps them, here 17. Lists
// apply the same rule to each element.
TEST(RecordMembers, StorableChildGetsFreshDefaultsOnlyWhenAsked)
{
    CHIntent stored("row");
    stored.enableActiveRecord();
    stored.amm("h_id", 17LL);
    stored.amm("created_at", "2026-01-01");
    CHIntent holder;
    holder.amm("fresh", &stored, true);
    holder.amm("kept", &stored, false);
    holder.amm("list", HIntentList{HSharedPtr(stored.clone())}, true);
    bool ok;
    EXPECT_EQ(holder.gh("fresh", ok)->gll("h_id", ok), -1);
    EXPECT_EQ(holder.gh("fresh", ok)->gs("created_at", ok), "");
    EXPECT_EQ(holder.gh("kept", ok)->gll("h_id", ok), 17);
    EXPECT_EQ(holder.ghlAt("list", 0, ok)->gll("h_id", ok), -1);
    EXPECT_EQ(stored.gll("h_id", ok), 17) << "the caller's record is unchanged";

    // enableActiveRecord was never called on this record, so h_id is an ordinary member to it and
    // survives even with true.
    CHIntent plain("p");
    plain.amm("h_id", 4LL);
    holder.amm("plain", &plain, true);
    EXPECT_EQ(holder.gh("plain", ok)->gll("h_id", ok), 4) << "only storable records are reset";
}

// The list skips null elements and still succeeds, so its size may be smaller than what was passed
// in: four elements give two. A single null child is refused outright instead.
TEST(RecordMembers, ChildListDropsNullElementsAndKeepsOrder)
{
    CHIntent r;
    ASSERT_TRUE(r.amm("l", HIntentList{recordWith("a", 1), HSharedPtr(), recordWith("b", 2), HSharedPtr()}, true));
    bool ok;
    const HIntentList l = r.ghl("l", ok);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0]->getName(), "a");
    EXPECT_EQ(l[1]->getName(), "b");
    EXPECT_FALSE(r.amm("c", HSharedPtr(), true)) << "a null child is refused";
    EXPECT_FALSE(r.hasMember("c"));
}

TEST(RecordMembers, DerivedSharedPointersGoInAsChildren)
{
    struct Doc : CHIntent
    {
        Doc() : CHIntent("Doc") {}
        // Storing goes through clone, so each derived record class needs its own override. Without
        // it the inherited one would run, and the stored child would no longer be a Doc.
        CHIntent* clone() const override { return new Doc(*this); }
    };
    CHIntent r;
    EXPECT_TRUE(r.amm("doc", QSharedPointer<Doc>(new Doc), true));
    bool ok;
    EXPECT_NE(dynamic_cast<Doc*>(r.gh("doc", ok).data()), nullptr) << "a clone keeps its class";
}

// Order is that of first addition. A replaced member keeps its place, but one that is removed and
// added again goes to the end. Removal also frees the name for another type, so a, once a number,
// can return as text.
TEST(RecordMembers, RemovalAndMemberOrder)
{
    CHIntent r;
    for (const char* n : {"z", "a", "m", "b"})
        r.amm(n, 1LL);
    EXPECT_EQ(r.getMemberList(), (QStringList{"z", "a", "m", "b"})) << "the order of first addition";
    r.amm("a", 2LL);
    EXPECT_EQ(r.getMemberList(), (QStringList{"z", "a", "m", "b"})) << "replacing keeps the place";
    EXPECT_TRUE(r.removeMember("a"));
    EXPECT_FALSE(r.removeMember("a"));
    EXPECT_EQ(r.getMemberList(), (QStringList{"z", "m", "b"}));
    r.amm("a", "again");
    EXPECT_EQ(r.getMemberList(), (QStringList{"z", "m", "b", "a"}));
}

// 40 members are added and every third one is removed, 0 to 39, which leaves 26. An index still
// holding old positions after a removal would find a neighbour's value or nothing.
TEST(RecordMembers, ManyMembersStayFoundThroughAdditionsAndRemovals)
{
    // Past a few dozen members the record keeps a name index; it must follow
    // every removal.
    CHIntent r;
    for (int i = 0; i < 40; ++i)
        r.amm(QString::number(i), static_cast<long long>(i));
    for (int i = 0; i < 40; i += 3)
        r.removeMember(QString::number(i));
    for (int i = 0; i < 40; ++i) {
        bool ok;
        const long long v = r.gll(QString::number(i), ok);
        EXPECT_EQ(ok, i % 3 != 0) << i;
        // Each value equals its own name, so a lookup that lands on the wrong member is noticed at
        // once.
        EXPECT_EQ(v, ok ? i : CHIntent::kNoLongLong) << i;
    }
    // Removing from the front moves all the others each time and takes the record back to a small
    // size. 39 went in the first round, so 37 and 38 are the last two.
    while (r.memberCount() > 2)
        r.removeMember(r.getMemberList().first());
    EXPECT_EQ(r.getMemberList(), (QStringList{"37", "38"}));
    bool ok;
    EXPECT_EQ(r.gll("38", ok), 38);
}

// Turns a single value into a list of one with the matching element type, under the same name. A
// member that is already a list is refused, so calling it twice does not nest lists.
TEST(RecordMembers, ChangeBasicToList)
{
    CHIntent r;
    r.amm("s", "a");
    r.amm("i", 4LL);
    r.amm("d", 0.5);
    r.amm("b", true);
    r.amm("c", recordWith("k", 6), true);
    r.amm("l", QStringList{"x"});
    for (const char* n : {"s", "i", "d", "b", "c"})
        EXPECT_TRUE(r.changeBasicToList(n)) << n;
    bool ok;
    EXPECT_EQ(r.gsl("s", ok), QStringList{"a"});
    EXPECT_EQ(r.gil("i", ok), IntList{4});
    EXPECT_EQ(r.gdl("d", ok), DoubleList{0.5});
    EXPECT_EQ(r.gbl("b", ok), BoolList{true});
    EXPECT_TRUE(ok) << "bool lists read with ok true like the others";
    ASSERT_EQ(r.lcount("c"), 1);
    // The child is still linked to the record after it has moved into the list.
    EXPECT_EQ(r.ghlAt("c", 0, ok)->getParent(), &r);
    EXPECT_FALSE(r.changeBasicToList("l"));
    EXPECT_FALSE(r.changeBasicToList("absent"));
}

// This is the way to change a member's type in place, which amm refuses. The value is converted
// along with it, so the text 12 becomes the number 12. Asking for the type it already has
// succeeds, while lists are refused both as source and as target.
TEST(RecordMembers, ChangeMemberToTypeAmongScalars)
{
    CHIntent r;
    r.amm("n", "12");
    r.amm("l", QStringList{"x"});
    bool ok;
    EXPECT_TRUE(r.changeMemberToType("n", QMetaType::LongLong));
    EXPECT_EQ(r.type("n"), int(QMetaType::LongLong));
    EXPECT_EQ(r.gll("n", ok), 12);
    EXPECT_TRUE(r.changeMemberToType("n", QMetaType::LongLong));
    EXPECT_FALSE(r.changeMemberToType("l", QMetaType::QString));
    EXPECT_FALSE(r.changeMemberToType("n", QMetaType::QStringList));
    EXPECT_FALSE(r.changeMemberToType("absent", QMetaType::Bool));
}

// Each step must be a single child record. A child list ends the search with null, even with one
// element, and so do an unknown name and an empty path.
TEST(RecordMembers, TreePathFollowsChildMembersOnly)
{
    CHIntent leaf("leaf");
    leaf.amm("v", 1LL);
    CHIntent mid("mid");
    mid.amm("leaf", &leaf, true);
    mid.amm("list", HIntentList{HSharedPtr(leaf.clone())}, true);
    CHIntent root;
    root.amm("mid", &mid, true);
    bool ok;
    const HSharedPtr found = root.getTreePathHIntent({"mid", "leaf"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gll("v", ok), 1);
    EXPECT_EQ(found.data(), root.gh("mid", ok)->gh("leaf", ok).data()) << "the stored record, not a copy";
    EXPECT_TRUE(root.getTreePathHIntent({"mid", "list"}).isNull());
    EXPECT_TRUE(root.getTreePathHIntent({"mid", "nothing"}).isNull());
    EXPECT_TRUE(root.getTreePathHIntent({}).isNull());
}

// enableActiveRecord creates the default members and overwrites one that is already there: the 9
// set beforehand becomes -1. Values for these members therefore have to be set after the call.
TEST(RecordMembers, StorableDefaultMembers)
{
    CHIntent r("row");
    EXPECT_FALSE(r.isActiveRecord());
    r.amm("h_id", 9LL);
    r.enableActiveRecord();
    EXPECT_TRUE(r.isActiveRecord());
    bool ok;
    EXPECT_EQ(r.gll("h_id", ok), -1);
    EXPECT_EQ(r.gll("attachable_id", ok), -1);
    for (const char* n : {"attachable_type", "created_at", "update_at"}) {
        EXPECT_EQ(r.type(n), int(QMetaType::QString)) << n;
        EXPECT_EQ(r.gs(n, ok), "");
    }
    EXPECT_EQ(r.getMemberList(), CHIntent::defaultMemberNames());
    // Only the members are removed here, and as the record had no others it ends up empty.
    r.removeDefaultMembers();
    EXPECT_EQ(r.memberCount(), 0);

    // A primary key must name an existing member that is not a list, and it is taken once. The
    // refused calls leave the key list as it was.
    r.amm("k", 1LL);
    r.amm("l", QStringList{});
    EXPECT_TRUE(r.addPrimaryKey("k"));
    EXPECT_FALSE(r.addPrimaryKey("k"));
    EXPECT_FALSE(r.addPrimaryKey("l"));
    EXPECT_FALSE(r.addPrimaryKey("absent"));
    EXPECT_EQ(r.getPrimaryKey(), QStringList{"k"});
}

// The default name is used only when no name is given. A null string counts as given and makes an
// empty name.
TEST(RecordMembers, ConstructionAndClearing)
{
    EXPECT_EQ(CHIntent().getName(), "CHIntent");
    EXPECT_EQ(CHIntent("x").getName(), "x");
    EXPECT_EQ(CHIntent(QString()).getName(), "");
    CHIntent parent;
    CHIntent r("row");
    r.enableActiveRecord();
    r.setParent(&parent);
    r.amm("x", 1LL);
    r.clearHIntent();
    // Clearing drops the name, the parent link and all members, the default ones included, but the
    // record stays marked as storable. Code that goes on using it cannot expect h_id to be there.
    EXPECT_TRUE(r.isActiveRecord());
    EXPECT_EQ(r.getName(), "");
    EXPECT_EQ(r.memberCount(), 0);
    EXPECT_EQ(r.getParent(), nullptr);
    EXPECT_TRUE(r.tryReadlock());
    EXPECT_TRUE(r.tryWritelock());
}

} // namespace
