// The controller's virtual DVD among the host's CD-ROM devices, and its mount
// and release through the fake mount and umount.
#include "HostTest.h"

#include <QProcess>

using kavotest::HostTest;

namespace {

// The mount and release tests look for the medium's files here and expect the folder to be gone
// after release. It has to agree with the path spelt out in the expected tool calls and log lines.
const QString kMountPoint = QStringLiteral("/media/zorbkavovmediaiso");

// Lays out a CD-ROM device's identity as the kernel shows it.
void device(const QString& name, const QByteArray& vendor, const QByteArray& model)
{
    // Both values are written exactly as given, so each caller supplies the padding and line feeds
    // that the reader has to trim.
    kavotest::writeFile(QStringLiteral("/sys/block/%1/device/vendor").arg(name), vendor);
    kavotest::writeFile(QStringLiteral("/sys/block/%1/device/model").arg(name), model);
}

class Mounts : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        CClock::setScale(1.0);
    }
};

} // namespace

TEST_F(Mounts, CdromDevicesFromTheKernelList)
{
    kavotest::writeFile("/proc/sys/dev/cdrom/info",
                        "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                        "drive name:\t\tsr1\tsr0\ndrive speed:\t\t1\t1\n");
    // The leftover entry shows that a successful read replaces the caller's list instead of adding
    // to it.
    QStringList devices{"stale"};
    CGlobal::getCDROMDevicesOnLinux(devices);
    EXPECT_EQ(devices, (QStringList{"sr1", "sr0"}));
    EXPECT_TRUE(logHas("Found [2] number of CDROm devices"));
    EXPECT_TRUE(logHas("Line drive name: sr1 sr0"));

    // With no "drive name" line the call leaves the list alone, so the two names from the read
    // before are still there. An unchanged list is therefore no proof that devices were found.
    kavotest::writeFile("/proc/sys/dev/cdrom/info", "CD-ROM information\ndrive speed: 1\n");
    CGlobal::getCDROMDevicesOnLinux(devices);
    EXPECT_EQ(devices, (QStringList{"sr1", "sr0"}));
}

TEST_F(Mounts, TheVirtualDvdAmongTheDevices)
{
    // Of the four devices only sr1 matches, once its padding is trimmed. sr0 differs in vendor and
    // model, sr2 only in the case of the vendor, and sr3 has no vendor file.
    device("sr0", "HL-DT-ST\n", "DVD-RAM GH82N\n");
    device("sr1", "Vantor  \n", "  Virtual DVD-ROM \n");
    device("sr2", "vantor\n", "Virtual DVD-ROM\n");
    kavotest::writeFile("/sys/block/sr3/device/model", "Virtual DVD-ROM\n");
    struct Case { QString name; int result; QString after; };
    // A result of 0 means a match, and only then is the name rewritten to its /dev path. The last
    // row is no device name at all and comes back untouched with 1.
    const Case cases[] = {{"sr0", 1, "sr0"}, {"sr1", 0, "/dev/sr1"}, {"sr2", 1, "sr2"}, {"sr3", 1, "sr3"},
                          {"../../etc", 1, "../../etc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString name = c.name;
        EXPECT_EQ(CGlobal::isVMediaDevice(name), c.result);
        EXPECT_EQ(name, c.after);
    }
    EXPECT_TRUE(logHas("Found Vantor virtual media created device at /dev/sr1"));
    EXPECT_TRUE(logHas("Mounted devices does not match Vantor virtual media"));
    EXPECT_TRUE(logHas("CDROM device sr2 vendor vantor model Virtual DVD-ROM"));
    EXPECT_FALSE(log().contains("CDROM device sr3"));
}

// The virtual-media mounter's road: list the devices, ask each in turn.
TEST_F(Mounts, FindingTheVirtualDvdFromTheSandboxFiles)
{
    // The list order puts the match last, so the search has to pass over two devices first. sr0
    // also shows that "ZORBE" is accepted as a vendor beside "Vantor".
    kavotest::writeFile("/proc/sys/dev/cdrom/info", "drive name:\tsr2\tsr1\tsr0\n");
    device("sr0", "ZORBE\n", "Virtual DVD-ROM\n");
    device("sr1", "BMC\n", "Virtual Floppy\n");
    device("sr2", "HL-DT-ST\n", "DVD-RAM GH82N\n");
    QStringList devices;
    CGlobal::getCDROMDevicesOnLinux(devices);
    QString found;
    // Each name is taken by copy because the check rewrites its argument on a match. That
    // rewritten path, not the bare "sr0", is what ends up in the result.
    for (QString name : devices) {
        if (CGlobal::isVMediaDevice(name) == 0) {
            found = name;
            break;
        }
    }
    EXPECT_EQ(found, QStringLiteral("/dev/sr0"));
}

TEST_F(Mounts, MountAndReleaseThroughTheHostTools)
{
    // The fake mount serves this folder as the content of /dev/sr1, so the file must turn up under
    // the mount point.
    kavotest::writeFile("/fakehost/answers/media/sr1/bundle/content.txt", "on the medium\n");
    ASSERT_EQ(CGlobal::mountNewDeviceOnLinux("/dev/sr1"), 0);
    EXPECT_EQ(kavotest::toolCalls("mount"), QStringList{"/dev/sr1 /media/zorbkavovmediaiso"});
    EXPECT_EQ(kavotest::readAll(kMountPoint + "/bundle/content.txt"), "on the medium\n");
    EXPECT_TRUE(logHas("Mounting virtual media using command [mount /dev/sr1 /media/zorbkavovmediaiso]"));

    ASSERT_TRUE(CGlobal::unMountNewDeviceOnLinux(kMountPoint));
    EXPECT_EQ(kavotest::toolCalls("umount"), QStringList{"/media/zorbkavovmediaiso"});
    // Release removes the mount folder itself but not its parent.
    EXPECT_FALSE(QFileInfo::exists(kMountPoint));
    EXPECT_TRUE(QFileInfo("/media").isDir());
    EXPECT_TRUE(logHas("Unmount command returned 0"));
}

TEST_F(Mounts, AnIsoImageMadeByGenisoimage)
{
    kavotest::writeFile(scratch("iso/packages/component.zip"), "zip bytes");
    ASSERT_TRUE(QDir().mkpath("/fakehost/answers/media"));
    QProcess mkisofs;
    // The image takes the place of the folder used for sr1 above: the device name plus ".iso". The
    // -R option adds Rock Ridge names, without which plain ISO 9660 naming could change the
    // lower-case paths read back below.
    mkisofs.start("genisoimage", {"-quiet", "-R", "-o", "/fakehost/answers/media/sr0.iso", scratch("iso")});
    ASSERT_TRUE(mkisofs.waitForFinished(60000));
    ASSERT_EQ(mkisofs.exitCode(), 0) << mkisofs.readAllStandardError().constData();
    ASSERT_EQ(CGlobal::mountNewDeviceOnLinux("/dev/sr0"), 0);
    EXPECT_EQ(kavotest::readAll(kMountPoint + "/packages/component.zip"), "zip bytes");
    ASSERT_TRUE(CGlobal::unMountNewDeviceOnLinux(kMountPoint));
    EXPECT_FALSE(QFileInfo::exists(kMountPoint));
}

TEST_F(Mounts, AFailedMountLeavesNoMountPoint)
{
    // No medium was laid out for sr9, so the fake mount ends with 32, the status mount uses for a
    // failed mount. The caller gets 1, and the 32 appears only in the log.
    EXPECT_EQ(CGlobal::mountNewDeviceOnLinux("/dev/sr9"), 1);
    EXPECT_FALSE(QFileInfo::exists(kMountPoint));
    EXPECT_TRUE(QFileInfo("/media").isDir());
    EXPECT_TRUE(logHas("Mount command failed with status [32]"));
}

TEST_F(Mounts, UnmountResults)
{
    // Not mounted: false, and the folder stays.
    ASSERT_TRUE(QDir().mkpath(kMountPoint));
    EXPECT_FALSE(CGlobal::unMountNewDeviceOnLinux(kMountPoint));
    EXPECT_TRUE(QFileInfo(kMountPoint).isDir());

    // Another mount point released: the virtual-media folder goes all the same.
    kavotest::scriptAnswer("umount", "%mnt%other", "");
    // In the answer's name each slash of the argument is written as a percent sign, so
    // "%mnt%other" stands for "/mnt/other".
    EXPECT_TRUE(CGlobal::unMountNewDeviceOnLinux("/mnt/other"));
    EXPECT_FALSE(QFileInfo::exists(kMountPoint));
    // The previous call already removed the virtual-media folder. The umount tool is run again,
    // but there is no folder left to remove, and that makes the result false.
    EXPECT_FALSE(CGlobal::unMountNewDeviceOnLinux("/mnt/other"));
    EXPECT_TRUE(logHas("Removing path [/media/zorbkavovmediaiso] failed"));
    EXPECT_EQ(kavotest::toolCalls("umount"),
              (QStringList{"/media/zorbkavovmediaiso", "/mnt/other", "/mnt/other"}));
}
