// The virtual-media mounter against the simulator's DVD drive, which meets
// the host as a new CD-ROM device or as a mount of the host's own: the road
// each way, the waits asked of the clock, the fake tools' calls, and what
// the controller was asked to insert and eject.
#include "StagingFixture.h"

#include "CISOMounter.h"

using kavotest::logCount;
using kavotest::StagingFixture;
using kavotest::toolCalls;
using kavotest::writeFile;
using sim::HostMedia;

namespace {

const QString kOwnMountPoint = QStringLiteral("/media/zorbkavovmediaiso");

class Mounter : public StagingFixture
{
protected:
    // The mount listing's 300 s limit must leave the fake mount time to
    // answer on a loaded machine.
    void SetUp() override
    {
        StagingFixture::SetUp();
        CClock::setScale(0.01);
    }

    // The fake mount lists `tables[n]` at its n-th listing (from 1).
    static void scriptListings(const QList<QByteArray>& tables)
    {
        for (int n = 0; n < tables.size(); ++n)
            writeFile(QStringLiteral("/fakehost/answers/mount/default.%1.out").arg(n + 1), tables.at(n));
    }
    // The mounter's own waits: for the host to notice, and for the own mount.
    static std::vector<int64_t> mounterWaits() { return askedWaitsOf({15000, 5000}); }
};

} // namespace

// A host that mounts the image by itself: the new mount point is taken, and
// disMount only ejects. One insert and one eject in all; one wait of 15 s.
TEST_F(Mounter, AHostsOwnMountIsTakenAndOnlyEjected)
{
    hostSees(HostMedia::View::HostMount);
    CISOMounter mounter(m_session.adapter());
    m_sim.mark();
    QString path = QStringLiteral("stale");
    ASSERT_EQ(mounter.mountISO(kImageUrl, path, QStringLiteral("DVD")), 0);
    EXPECT_EQ(path, QStringLiteral("/vmfs/volumes/vantor-vmedia"));
    EXPECT_EQ(kavotest::readAll(path + QStringLiteral("/packages/bp046.xml")), "<bundle version=\"2024.03\"/>\n");
    EXPECT_EQ(mounterWaits(), (std::vector<int64_t>{15000}));
    EXPECT_EQ(logCount("INFO", "driveCountBeforeMount=1"), 1);
    EXPECT_EQ(logCount("INFO", "driveCountAfterMount=2"), 1);
    EXPECT_EQ(logCount("INFO", "Found a new path"), 1);

    EXPECT_EQ(mounter.disMount(QStringLiteral("DVD"), kImageUrl), 0);
    EXPECT_TRUE(toolCalls(QStringLiteral("umount")).isEmpty());
    EXPECT_EQ(toolCalls(QStringLiteral("mount")), (QStringList{QString(), QString()})) << "two listings, no mount";
    EXPECT_EQ(inserts(), 1);
    EXPECT_EQ(ejects(), 1);
    EXPECT_FALSE(QFileInfo::exists(path)) << "the eject took the host's mount away";
}

// The controller's drive as a new CD-ROM device: mounted at the fixed mount
// point with exactly that command, confirmed by the listing after 5 s, and
// later unmounted, its folder removed, before the one eject.
TEST_F(Mounter, TheControllersDriveIsMountedHereAndReleasedBeforeTheEject)
{
    writeFile(HostMedia::CdromList, "drive name:\t\tsr0\n");
    writeFile("/sys/block/sr0/device/vendor", "HL-DT-ST\n");
    writeFile("/sys/block/sr0/device/model", "DVD-RAM GH82N\n");
    hostSees(HostMedia::View::CdromDevice);
    CISOMounter mounter(m_session.adapter());
    m_sim.mark();
    QString path;
    ASSERT_EQ(mounter.mountISO(kImageUrl, path, QStringLiteral("DVD")), 0);
    EXPECT_EQ(path, kOwnMountPoint);
    EXPECT_EQ(toolCalls(QStringLiteral("mount")),
              (QStringList{QString(), QString(), QStringLiteral("/dev/sr1 /media/zorbkavovmediaiso"), QString()}));
    EXPECT_EQ(mounterWaits(), (std::vector<int64_t>{15000, 5000}));
    EXPECT_EQ(kavotest::readAll(kOwnMountPoint + QStringLiteral("/packages/x64/zorbmirel_bin_x64")),
              "x64 zorbmirel_bin_x64\n");
    EXPECT_EQ(logCount("INFO", "Mounted /dev/sr1 at /media/zorbkavovmediaiso successfully"), 1);
    EXPECT_EQ(ejects(), 0);

    EXPECT_EQ(mounter.disMount(QStringLiteral("DVD"), kImageUrl), 0);
    EXPECT_EQ(toolCalls(QStringLiteral("umount")), QStringList{kOwnMountPoint});
    EXPECT_FALSE(QFileInfo::exists(kOwnMountPoint));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/media")).isDir());
    EXPECT_EQ(inserts(), 1);
    EXPECT_EQ(ejects(), 1);
    EXPECT_FALSE(QFileInfo::exists("/sys/block/sr1")) << "the eject took the device away";
}

// The mount-point road from listings scripted on the fake mount: the last
// new mount point wins; more mount points but none new is a failure that
// keeps the image inserted.
TEST_F(Mounter, TheMountPointRoadTakesTheLastNewMountPoint)
{
    struct Case
    {
        const char* name;
        QByteArray before, after;
        int result;
        QString path;
    };
    const QByteArray a = "/dev/sda1 on / type ext4 (rw)\n";
    const QByteArray b = "tmpfs on /tmp type tmpfs (rw)\r\n";
    const Case cases[] = {
        {"one new", a + b, a + b + "/dev/sr1 on /vmfs/volumes/X type iso9660 (ro)\n", 0, "/vmfs/volumes/X"},
        {"two new, the last wins", a, "/dev/sr1 on /vmfs/volumes/X type iso9660 (ro)\n" + a
                                           + "/dev/sr2 on /vmfs/volumes/Y type iso9660 (ro)\n",
         0, "/vmfs/volumes/Y"},
        {"a second mount on a known folder", a + b, a + b + "overlay on /tmp type overlay (rw)\n", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir("/fakehost/log").removeRecursively();
        scriptListings({c.before, c.after});
        m_sim.mark();
        CISOMounter mounter(m_session.adapter());
        QString path;
        EXPECT_EQ(mounter.mountISO(kImageUrl, path, QStringLiteral("DVD")), c.result);
        if (c.result == 0) {
            EXPECT_EQ(path, c.path);
        }
        EXPECT_EQ(inserts(), 1);
        EXPECT_EQ(ejects(), 0) << "the image stays inserted";
    }
    EXPECT_EQ(logCount("INFO", "Error in getting drive letter\n"), 1);
    EXPECT_EQ(logCount("INFO", "It was present before mount"), 2 + 1 + 3);
}

// Every failure of the insert and of the CD-ROM road, with its result,
// whether the image is ejected again, and the waits asked of the clock.
TEST_F(Mounter, FailuresAndWhetherTheImageIsEjected)
{
    writeFile(HostMedia::CdromList, "drive name:\t\tsr0\n");
    writeFile("/sys/block/sr0/device/vendor", "HL-DT-ST\n");
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        int result;
        int inserts;                  // the adapter makes three attempts at a refused call
        int ejects;
        std::vector<int64_t> waits;   // of 15,000 and 5,000 ms
        const char* log;
        bool mountPointLeft;          // nothing is unmounted when the mount did not show
    };
    const Case cases[] = {
        {"busy", [this] { m_sim.redfish().managers().refuseNextInserts(3); }, 28, 3, 0, {},
         "Vantor Virtual Media is busy\n", false},
        {"insert refused otherwise", [this] { m_sim.script("PATCH", kDvdUri, 500, "{}", 3); }, 1, 3, 0, {},
         "Failed to mount iso\n", false},
        {"nothing new on the host", [] {}, 1, 1, 1, {15000}, "No new Virtual DVD-ROM devices are created", false},
        {"a new device that is not the controller's",
         [this] {
             hostSees(HostMedia::View::CdromDevice);
             m_sim.redfish().managers().hostMedia().setDeviceIdentity("HL-DT-ST", "Virtual DVD-ROM");
         },
         1, 1, 0, {15000}, "Device sr1 is not an Vantor virtual device\n", false},
        {"the own mount fails",
         [this] {
             hostSees(HostMedia::View::CdromDevice);
             kavotest::scriptAnswer("mount", "%dev%sr1_%media%zorbkavovmediaiso", "", 32);
         },
         1, 1, 1, {15000}, "Mount command failed with status [32]", false},
        {"the own mount does not show",
         [this] {
             hostSees(HostMedia::View::CdromDevice);
             kavotest::scriptAnswer("mount", "%dev%sr1_%media%zorbkavovmediaiso", "", 0);
         },
         1, 1, 1, {15000, 5000}, "Error while mounting the Vantor virtual device /dev/sr1 at /media/zorbkavovmediaiso\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir("/fakehost/answers/mount").removeRecursively();
        m_sim.redfish().clearScripts();
        m_sim.redfish().managers().hostMedia().setView(HostMedia::View::None);
        m_sim.redfish().managers().hostMedia().setDeviceIdentity(HostMedia::DefaultVendor, HostMedia::DefaultModel);
        c.arrange();
        m_sim.mark();
        CClock::clearAskedWaits();
        CISOMounter mounter(m_session.adapter());
        QString path;
        EXPECT_EQ(mounter.mountISO(kImageUrl, path, QStringLiteral("DVD")), c.result);
        EXPECT_EQ(inserts(), c.inserts);
        EXPECT_EQ(ejects(), c.ejects);
        EXPECT_EQ(mounterWaits(), c.waits);
        EXPECT_EQ(logCount("", c.log), 1);
        EXPECT_EQ(QFileInfo::exists(kOwnMountPoint), c.mountPointLeft);
        m_session.adapter().disMountISO(QStringLiteral("DVD"), kImageUrl);   // the next case starts with an empty drive
    }
    EXPECT_EQ(logCount("ERROR", "Vantor Virtual Media is busy\n"), 1);
}

// disMount of a mounter that never mounted itself: only the eject of the
// image the program inserted, and its result as it comes.
TEST_F(Mounter, DisMountWithoutAnOwnMountOnlyEjects)
{
    const auto holding = [this] {
        Json::Value dvd = m_sim.redfish().tree().document(kDvdUri);
        dvd["Inserted"] = true;
        dvd["Image"] = kImageUrl;
        m_sim.redfish().tree().set(kDvdUri, dvd);
    };
    CISOMounter mounter(m_session.adapter());
    holding();
    m_sim.mark();
    EXPECT_EQ(mounter.disMount(QStringLiteral("DVD"), kImageUrl), 0);
    EXPECT_EQ(ejects(), 1);
    holding();
    m_sim.script("PATCH", kDvdUri, 500, "{}", 3);
    EXPECT_NE(mounter.disMount(QStringLiteral("DVD"), kImageUrl), 0);
    EXPECT_TRUE(toolCalls(QStringLiteral("umount")).isEmpty());
}

// The floppy is found among the USB lines of the mount table.
TEST_F(Mounter, TheFloppyIsTheFirstUsbMountPointHoldingAMatchingFile)
{
    writeFile(QStringLiteral("/vmfs/volumes/usb1/readme.txt"), "no settings here");
    writeFile(QStringLiteral("/vmfs/volumes/usb2/offline.cfg"), "settings");
    const QByteArray host = "/dev/sda1 on / type ext4 (rw)\n";
    const QByteArray usb = "/dev/disks/usb-1 on /vmfs/volumes/usb1 type vfat (rw)\n"
                           "/dev/disks/usb-2 on /vmfs/volumes/usb2 type vfat (rw)\n";
    struct Case { const char* name; QByteArray table; QStringList filters; bool result; QString path; };
    const Case cases[] = {
        {"second holds the file", host + usb, {"*.cfg"}, true, "/vmfs/volumes/usb2"},
        {"named exactly", host + usb, {"readme.txt", "other"}, true, "/vmfs/volumes/usb1"},
        {"none holds it", host + usb, {"*.xml"}, true, ""},
        {"no usb mount", host, {"*.cfg"}, false, ""},
        // The two-field line gives an empty candidate between the two, which
        // names no folder (the current folder holds a matching file).
        {"a usb line of two fields", "/dev/disks/usb-1 on /vmfs/volumes/usb1 type vfat (rw)\nusb-3 on\n"
                                     "/dev/disks/usb-2 on /vmfs/volumes/usb2 type vfat (rw)\n",
         {"*.cfg"}, true, "/vmfs/volumes/usb2"},
    };
    writeFile(scratch(QStringLiteral("cwd/current.cfg")), "in the current folder");
    ASSERT_TRUE(QDir::setCurrent(scratch(QStringLiteral("cwd"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("/fakehost/state/mounts"), c.table);
        QString path = QStringLiteral("stale");
        EXPECT_EQ(CISOMounter::findFloppyMountedPath(path, c.filters), c.result);
        EXPECT_EQ(path, c.path);
    }
    EXPECT_EQ(QDir::current().entryList(QDir::Files), QStringList{"current.cfg"}) << "no scratch file";
    EXPECT_EQ(logCount("INFO", "No mount points available for usb"), 1);
    EXPECT_TRUE(toolCalls(QStringLiteral("mount")).count(QString()) == 5) << "mount ran without a shell around it";
    EXPECT_FALSE(kavotest::readAll(QStringLiteral("/fakehost/log/mount.callers")).contains("sh\n"));
}
