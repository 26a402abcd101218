// Deep copies: a copy shares no record with its source.
#include "CHIntent.h"
#include "CKavoVantorDetails.h"

#include <gmock/gmock.h>

namespace {

// root { n: 1, kid { v: 1, grand { g: 1 } }, list [ item{v:1}, item{v:2} ] }
HSharedPtr sampleTree()
{
    // The tree is built from the leaf upwards, because amm stores a clone of the child it is
    // given. Anything added to grand after it went into kid, or to kid after it went into root,
    // would not show in the result. That is also why children living on the stack will do.
    CHIntent grand("grand");
    grand.amm("g", 1LL);
    CHIntent kid("kid");
    kid.amm("v", 1LL);
    kid.amm("grand", &grand, true);
    HIntentList items;
    for (long long v : {1LL, 2LL}) {
        HSharedPtr item(new CHIntent("item"));
        item->amm("v", v);
        items.append(item);
    }
    HSharedPtr root(new CHIntent("root"));
    root->amm("n", 1LL);
    root->amm("kid", &kid, true);
    root->amm("list", items, true);
    root->amm("tags", QStringList{"a"});
    return root;
}

// Runs the same checks over three ways of copying, since a copy that missed one level would still
// look right until somebody changed it.
TEST(RecordCopy, ACopySharesNothingAndIsReparented)
{
    CHIntent holder;
    const HSharedPtr source = sampleTree();
    source->setParent(&holder);
    source->enableActiveRecord();
    // This has to follow enableActiveRecord, which sets h_id to -1. With 12 set afterwards, a copy
    // that created its defaults anew would show -1 and fail below.
    source->amm("h_id", 12LL);
    source->addPrimaryKey("n");

    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "copy constructor" : way == 1 ? "clone" : "assignment");
        // The third way starts from a record with another name and no members, so everything
        // checked after the assignment must have come from source.
        QScopedPointer<CHIntent> copy(way == 0 ? new CHIntent(*source)
                                      : way == 1 ? source->clone()
                                                 : new CHIntent("other"));
        if (way == 2)
            *copy = *source;
        bool ok;
        EXPECT_EQ(copy->getName(), "root");
        EXPECT_TRUE(copy->isActiveRecord());
        EXPECT_EQ(copy->getPrimaryKey(), QStringList{"n"});
        EXPECT_EQ(copy->getParent(), &holder) << "the copy keeps the source's parent link";
        EXPECT_EQ(copy->gll("h_id", ok), 12) << "default members are copied, not reset";

        const HSharedPtr kid = copy->gh("kid", ok);
        const HSharedPtr grand = copy->getTreePathHIntent({"kid", "grand"});
        ASSERT_TRUE(kid && grand);
        EXPECT_NE(kid.data(), source->gh("kid", ok).data());
        EXPECT_EQ(kid->getParent(), copy.data());
        EXPECT_EQ(grand->getParent(), kid.data()) << "the whole tree is re-parented";
        const HIntentList list = copy->ghl("list", ok);
        ASSERT_EQ(list.size(), 2);
        for (const HSharedPtr& item : list)
            EXPECT_EQ(item->getParent(), copy.data());

        // Change every level of the copy; the source stays.
        copy->amm("n", 2LL);
        kid->amm("v", 2LL);
        grand->amm("g", 2LL);
        // list is a separate container, but its shared pointers lead to the records stored in
        // copy, so this changes the copy's own second item.
        list[1]->amm("v", 5LL);
        copy->append("tags", "b");
        // The copy's list now holds three items, while the source must still count 2.
        copy->append("list", list[0], true);
        EXPECT_EQ(source->gll("n", ok), 1);
        EXPECT_EQ(source->gh("kid", ok)->gll("v", ok), 1);
        EXPECT_EQ(source->getTreePathHIntent({"kid", "grand"})->gll("g", ok), 1);
        EXPECT_EQ(source->ghlAt("list", 1, ok)->gll("v", ok), 2);
        EXPECT_EQ(source->lcount("list"), 2);
        EXPECT_EQ(source->gsl("tags", ok), QStringList{"a"});
    }
}

// Assignment replaces the whole member set instead of merging: members made by the target's
// constructor vanish unless the source has them too.
TEST(RecordCopy, AssignmentTakesClassNameAndExactlyTheSourceMembers)
{
    CHIntent source("anonymous");
    source.amm("username", "admin");
    source.amm("extra", 3LL);
    CKavoVantorDetails target;
    target = source;
    bool ok;
    EXPECT_EQ(target.getName(), "anonymous");
    EXPECT_EQ(target.getMemberList(), (QStringList{"username", "extra"}));
    EXPECT_EQ(target.gs("username", ok), "admin");

    CHIntent self("self");
    self.amm("a", 1LL);
    CHIntent& alias = self;
    // An assignment that emptied the target before reading the source would lose a here.
    self = alias;
    EXPECT_EQ(self.gll("a", ok), 1);
    EXPECT_EQ(self.getName(), "self");
}

// Children are copied through the virtual clone, so a derived record stays derived, both as a
// single child and inside a list.
TEST(RecordCopy, DerivedChildrenKeepTheirClass)
{
    CKavoVantorDetails login;
    login.amm("username", "u");
    CHIntent holder;
    holder.amm("login", &login, true);
    holder.amm("logins", HIntentList{HSharedPtr(login.clone())}, true);
    const CHIntent copy(holder);
    bool ok;
    EXPECT_NE(dynamic_cast<CKavoVantorDetails*>(copy.gh("login", ok).data()), nullptr);
    EXPECT_NE(dynamic_cast<CKavoVantorDetails*>(copy.ghlAt("logins", 0, ok).data()), nullptr);
    EXPECT_EQ(copy.gh("login", ok)->gs("username", ok), "u");

    QScopedPointer<CHIntent> cloned(login.clone());
    EXPECT_NE(dynamic_cast<CKavoVantorDetails*>(cloned.data()), nullptr);
    EXPECT_TRUE(cloned->isActiveRecord());
}

TEST(RecordCopy, EmptyChildListStaysAnEmptyChildList)
{
    CHIntent source;
    source.amm("l", HIntentList{}, true);
    const CHIntent copy(source);
    EXPECT_EQ(copy.type("l"), CHIntent::m_hintentlist_id);
    EXPECT_EQ(copy.lcount("l"), 0);
}

// Of the six members only keep and kid arrive: h_id is a default member, id__attr an attribute,
// and drop is excluded by name.
TEST(RecordCopy, MembersCopySkipsDefaultsAttributesAndExclusions)
{
    HSharedPtr source(new CHIntent("s"));
    source->enableActiveRecord();
    source->amm("h_id", 4LL);
    source->amm("keep", "k");
    source->amm("drop", "d");
    source->amm("id__attr", "a");
    source->amm("kid", sampleTree(), true);
    HSharedPtr target(new CHIntent("t"));
    EXPECT_TRUE(CHIntent::membersCopy(source, target, {"drop"}));
    EXPECT_EQ(target->getMemberList(), (QStringList{"keep", "kid"}));
    EXPECT_FALSE(CHIntent::membersCopy(source, HSharedPtr(), {}));
    EXPECT_FALSE(CHIntent::membersCopy(HSharedPtr(), target, {}));
    // With every remaining member excluded there is nothing to copy, and that reports false as
    // well.
    EXPECT_FALSE(source->membersCopy(target, {"keep", "drop", "kid"}));
}

} // namespace
