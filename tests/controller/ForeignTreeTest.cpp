// The walks over documents written by others: a Redfish tree in the layout of
// published mockups (tests/fixtures/redfish-tree), with annotations, extra
// members, members in another order, another manager before the one with
// virtual media, and providers named by their own ids; and trees loaded as
// published (tests/fixtures/published-trees) in place of the simulator's
// managers: drives already holding images, managers without virtual media.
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
    EXPECT_EQ(m_session.adapter().disMountISO("Floppy", "https://depot.example/b.iso"), RC_OK);
    EXPECT_FALSE(m_session.adapter().isMediaMounted("Floppy"));
}

namespace {

// A published tree loaded as it is, in place of the simulator's managers.
class PublishedTree : public ControllerTest
{
protected:
    void load(const char* tree)
    {
        std::string error;
        ASSERT_TRUE(m_sim.redfish().loadResources(kavotest::fixture(tree).toStdString(), error)) << error;
    }
    size_t patches()
    {
        size_t n = 0;
        for (const auto& r : m_sim.requests())
            n += r.method == "PATCH" ? 1 : 0;
        return n;
    }
};

} // namespace

// One manager whose CD and floppy already hold images of others: neither
// drive is taken over nor emptied, and each refusal names the drive and its
// image, the floppy's login masked.
TEST_F(PublishedTree, DrivesHoldingImagesAreLeftAsTheyAre)
{
    load("published-trees/drives-in-use");
    const struct
    {
        const char* type;
        const char* drive;
        const char* image;
    } cases[] = {
        {"DVD", "/redfish/v1/Managers/BMC/VirtualMedia/CD1/", "kestrel-installer.iso"},
        {"Floppy", "/redfish/v1/Managers/BMC/VirtualMedia/Floppy1/",
         "https://<********>media.example/disks/halyard-drivers.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Json::Value before = m_sim.redfish().tree().document(c.drive);
        EXPECT_EQ(m_session.adapter().mountISOViaVantor("http://depot.example/bundle.iso", c.type),
                  RC_VIRTUAL_MEDIA_IN_USE);
        EXPECT_EQ(m_session.adapter().mediaRefusal(),
                  QStringLiteral("Virtual media %1 is in use: it holds the image %2; nothing is inserted")
                      .arg(c.drive, c.image));
        EXPECT_EQ(m_session.adapter().disMountISO(c.type, "http://depot.example/bundle.iso"), RC_VIRTUAL_MEDIA_IN_USE);
        EXPECT_TRUE(m_session.adapter().isMediaMounted(c.type));
        EXPECT_EQ(m_sim.redfish().tree().document(c.drive), before);
    }
    EXPECT_EQ(patches(), 0u);
    EXPECT_FALSE(logText().contains("Fl0ppy-pw"));
}

// Several managers, none with virtual media: the walk reads each, sends
// nothing and says that none offers the type.
TEST_F(PublishedTree, ManagersWithoutMediaOfferNone)
{
    load("published-trees/managers-without-media");
    EXPECT_EQ(m_session.adapter().mountISOViaVantor("http://depot.example/bundle.iso", "DVD"), RC_FAILURE);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET /redfish/v1/Managers/", "GET /redfish/v1/Managers/BMC/",
                                                       "GET /redfish/v1/Managers/Enclosure1/",
                                                       "GET /redfish/v1/Managers/Enclosure2/",
                                                       "GET /redfish/v1/Managers/Rack/"}));
    EXPECT_EQ(m_session.adapter().mediaRefusal(), "No manager of the controller offers virtual media of the type DVD");
    EXPECT_EQ(logCount("ERROR", "No manager of the controller offers virtual media of the type DVD"), 1);
    EXPECT_EQ(patches(), 0u);
}
