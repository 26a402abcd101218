// The namespace document classes: each is a record of its own class name
// whose copies are independent objects of the same class, and whose fresh
// objects are default ones; the system inventory starts with its two
// @odata members on Vrel10 only.
#include "CGlobal.h"
#include "CHalyardTaskSettingsNS.h"
#include "COperatingSystemSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CVantorTaskQueueNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "CZorbToolsSystemInventoryNS.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

namespace {

// Pairs the text getName() must return with a factory, so that one loop can put different C++
// types through the same checks as plain CHIntent pointers.
struct DocumentClass
{
    const char* name;
    std::function<CHIntent*()> make;   // a default object
};

// The lambda is what remembers T once the row is in the table. It hands out new T() as a
// CHIntent*, so T must derive from CHIntent and be default-constructible, and the caller owns the
// object.
template <class T>
DocumentClass documentClass(const char* name)
{
    return {name, [] { return new T(); }};
}

} // namespace

TEST(NamespaceDocuments, CloneAndInstanceOfEveryClass)
{
    // Set before any object is made: with the flag true the system inventory would start with two
    // members and fail the memberCount() check of 0 below.
    CGlobal::g_isVrel10orHigher = false;
    const DocumentClass classes[] = {
        documentClass<CZorbToolsNS>("CZorbToolsNS"),
        documentClass<CZorbToolsSettingsNS>("CZorbToolsSettingsNS"),
        documentClass<CZorbToolsSystemInventoryNS>("CZorbToolsSystemInventoryNS"),
        documentClass<COperatingSystemSettingsNS>("COperatingSystemSettingsNS"),
        documentClass<CTaskSettingsNS>("CTaskSettingsNS"),
        documentClass<CHalyardTaskSettingsNS>("CHalyardTaskSettingsNS"),
        documentClass<CVantorTaskQueueNS>("CVantorTaskQueueNS"),
    };
    for (const DocumentClass& c : classes) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CHIntent> source(c.make());
        EXPECT_EQ(source->getName(), c.name);
        EXPECT_EQ(source->memberCount(), 0);
        EXPECT_FALSE(source->isActiveRecord());
        EXPECT_FALSE(CHIntent::isClassRegistered(c.name));
        // The same child goes in under RebootOptions and twice into Members, so a clone() that
        // copied only the pointers would let the edits of the copy show up in the source.
        HSharedPtr child(new CHIntent);
        child->amm("Action", "Never");
        source->amm("Mode", "AutoStage");
        source->amm("RebootOptions", child);
        source->amm("Members", HIntentList{child, child});

        std::unique_ptr<CHIntent> copy(source->clone());
        EXPECT_EQ(typeid(*copy), typeid(*source));
        EXPECT_EQ(copy->getName(), c.name);
        // Compared before the copy is edited. The edits that follow touch the top level, a nested
        // record and a list element, and each is then read back from the source.
        EXPECT_EQ(copy->toJsonFromHIntent(), source->toJsonFromHIntent());
        bool ok = false;
        copy->amm("Mode", "OnDemand");
        copy->gh("RebootOptions", ok)->amm("Action", "Always");
        copy->ghlAt("Members", 1, ok)->amm("Action", "IfNeeded");
        EXPECT_EQ(source->gs("Mode", ok), "AutoStage");
        EXPECT_EQ(source->gh("RebootOptions", ok)->gs("Action", ok), "Never");
        EXPECT_EQ(source->ghlAt("Members", 1, ok)->gs("Action", ok), "Never");

        // By now the source holds three members, so a count of 0 shows that instance() takes over
        // the class but none of the content.
        std::unique_ptr<CHIntent> fresh(source->instance());
        EXPECT_EQ(typeid(*fresh), typeid(*source));
        EXPECT_EQ(fresh->getName(), c.name);
        EXPECT_EQ(fresh->memberCount(), 0);
    }
}

TEST(NamespaceDocuments, SystemInventoryStartsWithItsODataMembersOnVrelTen)
{
    CGlobal::g_isVrel10orHigher = true;
    const CZorbToolsSystemInventoryNS current;
    EXPECT_EQ(current.getMemberList(), (QStringList{"@odata.id", "@odata.context"}));
    bool ok = false;
    EXPECT_EQ(current.gs("@odata.id", ok), "/redfish/v1/Systems/1/zorbkavo/systeminventory/");
    EXPECT_EQ(current.gs("@odata.context", ok), "/redfish/v1/$metadata#kavo.kavo/");
    std::unique_ptr<CHIntent> fresh(current.instance());
    EXPECT_EQ(fresh->getMemberList(), current.getMemberList());

    // The members are laid down at construction, so the flag has to change before the next object
    // is made.
    CGlobal::g_isVrel10orHigher = false;
    const CZorbToolsSystemInventoryNS older;
    EXPECT_EQ(older.memberCount(), 0);
    CGlobal::g_isVrel10orHigher = true;
}

TEST(NamespaceDocuments, AssignmentTakesOverAnyRecord)
{
    const HSharedPtr read = CHIntent::toHIntentFromJson(R"({"Mode":"AutoDeploy","Nested":{"A":1}})");
    ASSERT_TRUE(read);
    CZorbToolsNS document;
    document.amm("Old", "gone");
    // Assigning a plain CHIntent replaces the members and does not merge them: "Old" is gone
    // afterwards.
    document = *read;
    bool ok = false;
    EXPECT_FALSE(document.hasMember("Old"));
    EXPECT_EQ(document.gs("Mode", ok), "AutoDeploy");
    EXPECT_EQ(document.gh("Nested", ok)->gi("A", ok), 1);
    read->gh("Nested", ok)->amm("A", 2);
    EXPECT_EQ(document.gh("Nested", ok)->gi("A", ok), 1) << "a deep copy";
}
