// The class registry, in a program that refers to nothing of the library the
// login record class lives in: its registration must still have run.
#include "CHIntent.h"

#include <QTextCodec>
#include <gmock/gmock.h>

namespace {

// Nothing in the body registers or sets up anything, so each check reads state that was already
// there when the test body started.
TEST(RecordRegistry, LoginRecordClassIsRegisteredBeforeMain)
{
    EXPECT_TRUE(CHIntent::isClassRegistered("CKavoVantorDetails"));
    const HSharedPtr prototype = CHIntent::getRegisteredClass("CKavoVantorDetails");
    ASSERT_TRUE(prototype);
    // Two lookups give the same address, so callers share one prototype object and a change made
    // through one pointer is seen through the other.
    EXPECT_EQ(prototype.data(), CHIntent::getRegisteredClass("CKavoVantorDetails").data())
        << "the prototype itself, not a copy";
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), "UTF-8");
    // QMetaType::type gives 0 for a name it doesn't know, so an id of 0 would mean an unregistered
    // type.
    EXPECT_NE(CHIntent::m_hsharedptr_id, 0);
    EXPECT_EQ(QMetaType::type("IntList"), CHIntent::m_intlist_id);
    EXPECT_EQ(QMetaType::type("HIntentList"), CHIntent::m_hintentlist_id);
}

TEST(RecordRegistry, FactoryMakesRegisteredClassesByName)
{
    // The caller owns the raw pointer that factory returns. The flag decides what an unregistered
    // name gives: null with false, a plain CHIntent with true.
    QScopedPointer<CHIntent> login(CHIntent::factory("CKavoVantorDetails", false));
    ASSERT_TRUE(login);
    bool ok;
    EXPECT_EQ(login->getName(), "CKavoVantorDetails");
    EXPECT_TRUE(login->isActiveRecord());
    EXPECT_EQ(login->gs("vantorname", ok), "localvantor");
    EXPECT_TRUE(ok);
    for (const char* n : {"passphrase", "username", "password"}) {
        EXPECT_EQ(login->type(n), int(QMetaType::QString)) << n;
        EXPECT_EQ(login->gs(n, ok), "");
    }
    EXPECT_EQ(login->type("providertype"), int(QMetaType::LongLong));
    EXPECT_EQ(login->gll("providertype", ok), 0);
    EXPECT_EQ(login->gll("h_id", ok), -1);
    // Member order is part of the contract: the class's own five come first, and mid(5) runs to
    // the end of the list, so a member added anywhere breaks one of the two comparisons.
    EXPECT_EQ(login->getMemberList().mid(0, 5),
              (QStringList{"vantorname", "passphrase", "username", "password", "providertype"}));
    EXPECT_EQ(login->getMemberList().mid(5), CHIntent::defaultMemberNames());

    QScopedPointer<CHIntent> again(login->instance());
    QScopedPointer<CHIntent> copy(login->clone());
    // typeid on a reference to a polymorphic object gives its dynamic class; on the pointer it
    // would give only the pointer's type.
    const CHIntent& made = *again;
    const CHIntent& copied = *copy;
    const CHIntent& original = *login;
    EXPECT_THAT(typeid(original).name(), ::testing::HasSubstr("CKavoVantorDetails"));
    EXPECT_EQ(typeid(made), typeid(original)) << "instance keeps the class";
    EXPECT_EQ(typeid(copied), typeid(original)) << "clone keeps the class";
}

TEST(RecordRegistry, UnknownNamesAreRefusedOrPlain)
{
    EXPECT_FALSE(CHIntent::isClassRegistered("CZorbToolsNS"));
    EXPECT_TRUE(CHIntent::getRegisteredClass("CZorbToolsNS").isNull());
    EXPECT_EQ(CHIntent::factory("CZorbToolsNS", false), nullptr);
    QScopedPointer<CHIntent> plain(CHIntent::factory("CZorbToolsNS", true));
    ASSERT_TRUE(plain);
    const CHIntent& made = *plain;
    EXPECT_EQ(typeid(made), typeid(CHIntent));
    EXPECT_EQ(plain->getName(), "CZorbToolsNS");
    EXPECT_EQ(plain->memberCount(), 0);
    EXPECT_FALSE(plain->isActiveRecord());
}

TEST(RecordRegistry, ASecondRegistrationKeepsTheFirstPrototype)
{
    // Holding this pointer keeps the first prototype alive during the test, so an equal address
    // below can't come from a new object in reused memory.
    const HSharedPtr first = CHIntent::getRegisteredClass("CKavoVantorDetails");
    CHIntent::registerClass("CKavoVantorDetails", HSharedPtr(new CHIntent("impostor")));
    EXPECT_EQ(CHIntent::getRegisteredClass("CKavoVantorDetails").data(), first.data());
    // The factory must follow the kept prototype too: the impostor was never given a "vantorname".
    QScopedPointer<CHIntent> made(CHIntent::factory("CKavoVantorDetails", false));
    bool ok;
    EXPECT_EQ(made->gs("vantorname", ok), "localvantor");
}

} // namespace
