// The walks over documents written by others: a Redfish tree in the layout of
// published mockups (tests/fixtures/redfish-tree), with annotations, extra
// members, members in another order, another manager before the one with
// virtual media, and providers named by their own ids.
#include "ControllerTest.h"

#include "SandboxPaths.h"

using namespace kavotest;

namespace {

class ForeignTree : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_sim.redfish().loadResources(kavotest::fixture("redfish-tree").toStdString(), error)) << error;
    }
};

} // namespace

TEST_F(ForeignTree, TheProviderLinksAreFound)
{
    QString providerLink, toolLink, type, serverSettings;
    EXPECT_EQ(m_session.adapter().getToviLinksForZorbToolsAndOSSettings(providerLink, toolLink, type, serverSettings),
              RC_OK);
    EXPECT_EQ(providerLink, "/redfish/v1/Providers/Kavo/");
    EXPECT_EQ(toolLink, "/redfish/v1/systems/1/zorbkavo/");
    EXPECT_EQ(type, "#KAVO.v2_4_0.KAVO");
    EXPECT_EQ(serverSettings, "/redfish/v1/systems/1/zorbserversettings/");
    EXPECT_EQ(m_session.adapter().deregisterZorbToolsNS(), RC_OK);
    EXPECT_EQ(m_sim.calls().back(), "DELETE /redfish/v1/Providers/Kavo/");
    EXPECT_FALSE(m_sim.redfish().namespaces().named(kToolRoot));
}

TEST_F(ForeignTree, EachDriveIsFoundBehindTheManagerThatHasThem)
{
    QString path;
    EXPECT_EQ(m_session.adapter().getVirtualMediaPath(path, "DVD"), RC_OK);
    EXPECT_EQ(path, "/redfish/v1/Managers/BMC/VirtualMedia/CD1/");
    EXPECT_EQ(m_sim.requests().size(), 5u) << "collection, two managers, media collection, the first drive";
    EXPECT_EQ(m_session.adapter().mountISOViaVantor("https://depot.example/b.iso", "Floppy"), RC_OK);
    EXPECT_EQ(m_sim.calls().back(), "PATCH /redfish/v1/Managers/BMC/VirtualMedia/USB1/");
    EXPECT_TRUE(m_session.adapter().isMediaMounted("floppy"));
    EXPECT_FALSE(m_session.adapter().isMediaMounted("dvd"));
    EXPECT_EQ(m_session.adapter().disMountISO("Floppy"), RC_OK);
    EXPECT_FALSE(m_session.adapter().isMediaMounted("Floppy"));
}
