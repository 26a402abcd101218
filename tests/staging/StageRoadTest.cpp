// The stage road as the factory builds it, in the test's sandbox against the
// simulator, on bundle images around the fake engine: each road's request
// statuses, message IDs and additional IDs, the eject, and what the staging
// directory holds afterwards.
#include "StageRoadFixture.h"

using kavotest::logCount;
using kavotest::StageRoadFixture;

namespace {

const char* const kOwnPackage = "kavo-2.5.0.linux.x86_64.rpm";

class Road : public StageRoadFixture
{
protected:
    // The branded bundle with the program's own package, a signed RPM and a
    // listed KZEXE, all three named by its bundle database.
    void brandedBundleWithSelfDiscovery()
    {
        kavotest::StageBundle& tree = bundle(true);
        ASSERT_TRUE(tree.addPackage("kavo-dev-known1.rpm", kOwnPackage));
        ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", "p1.rpm"));
        ASSERT_TRUE(tree.addPackage("a.kzexe"));
        ASSERT_TRUE(tree.writeSelfDiscovery({kOwnPackage, "p1.rpm", "a.kzexe"}));
        ASSERT_TRUE(tree.signEngine());
    }
};

} // namespace

TEST_F(Road, ABrandedBundleWithItsSelfDiscoveryListIsStaged)
{
    brandedBundleWithSelfDiscovery();
    insertable();
    dryRunFinds({kOwnPackage, "p1.rpm", "a.kzexe"});
    mark();
    std::string console;
    EXPECT_EQ(runStage(false, &console), RC_SUCCESS) << console << kavotest::logText().toStdString();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "Staged Success"}));
    EXPECT_EQ(additionalHeads(), (std::vector<std::string>{}));
    EXPECT_EQ(inserts(), 1);
    EXPECT_EQ(ejects(), 1);
    EXPECT_EQ(stagedNames(), QStringList{});
}
