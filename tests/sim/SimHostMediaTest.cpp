// The simulator's DVD drive as the host sees it, inside a host sandbox: an
// insert of a mapped image shows a new CD-ROM device (found by the fake
// mount) or a mount of the host's own, an eject takes exactly that away,
// and the busy switch refuses a counted number of inserts.
#include "Files.h"
#include "IsoImage.h"
#include "SimRedfishService.h"
#include "SimRequests.h"
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using sim::HostMedia;
using sim::RedfishService;
using simtest::json;
using simtest::request;
using simtest::statusOf;

namespace {

// Runs REST inserts and ejects against an in-process service and then reads the files and runs the
// tools a host would use. Each test picks a host view, sends a PATCH to a drive's URI and compares
// the kernel's drive list, /sys/block or the mount table before and after. The fixture maps one
// URL to an ISO built on the spot and lays out a drive sr0, so a new device normally appears as
// sr1. The view must be set before the insert, because the insert is what changes the host.
const char* const kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
const char* const kFloppy = "/redfish/v1/Managers/1/VirtualMedia/1/";
const char* const kImage = "http://depot.example/bundle.iso";

using kavotest::readAll;
using kavotest::writeFile;

// Runs a fake host tool; its standard output.
QByteArray tool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    // No event loop runs here, so the process collects its output while waitForFinished blocks,
    // for up to a minute. The exit code is read only when the caller passes a pointer for it.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

std::string insert(const std::string& url)
{
    // The URL is spliced in unescaped, so it must hold no quote or backslash.
    return R"({"Image": ")" + url + R"("})";
}

class SimHostMedia : public testing::Test
{
protected:
    // The sandbox check stands first because the lines after it write to absolute paths such as
    // /sys/block/sr0.
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        ASSERT_TRUE(m_dir.isValid());
        // Two small files with known contents, one nested, let the tests tell that the image's
        // tree arrived whole and in its folders.
        writeFile(m_dir.filePath("tree/packages/x64/zorbmirel_bin_x64"), "engine");
        writeFile(m_dir.filePath("tree/packages/bp001.xml"), "<bundle/>");
        QString error;
        // The image is written beside the tree, not into it, so it cannot take itself in.
        ASSERT_TRUE(kavotest::makeIso(m_dir.filePath("tree"), iso(), &error)) << error.toStdString();
        // The host already has a drive of its own.
        writeFile(HostMedia::CdromList, "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                                        "drive name:\t\tsr0\ndrive speed:\t\t24\n");
        writeFile("/sys/block/sr0/device/vendor", "HL-DT-ST\n");
        // Mapping only ties the URL to the local file. Nothing reaches the host until an insert
        // names this URL under a view that shows it.
        m_service.managers().hostMedia().mapImage(kImage, iso().toStdString());
    }

    QString iso() const { return m_dir.filePath("bundle.iso"); }
    int patch(const char* uri, const std::string& body) { return statusOf(m_service.handle(request("PATCH", uri, body))); }

    // Declared before the service and so destroyed after it: the image file outlives the service
    // that has it mapped.
    QTemporaryDir m_dir;
    RedfishService m_service;
};

} // namespace

TEST_F(SimHostMedia, AnInsertShowsANewCdromDeviceThatTheFakeMountFinds)
{
    m_service.managers().hostMedia().setView(HostMedia::View::CdromDevice);
    ASSERT_EQ(patch(kDvd, insert(kImage)), 200);
    // The new name goes in front of sr0 on the existing line, and the rest of the list stays as it
    // was.
    EXPECT_EQ(readAll(HostMedia::CdromList), "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                                             "drive name:\t\tsr1\tsr0\ndrive speed:\t\t24\n");
    EXPECT_EQ(readAll("/sys/block/sr1/device/vendor"), "Vantor\n");
    EXPECT_EQ(readAll("/sys/block/sr1/device/model"), "Virtual DVD-ROM\n");
    // The mount point has to exist before the mount.
    ASSERT_TRUE(QDir().mkpath("/media/probe"));
    int status = -1;
    tool("mount", {"/dev/sr1", "/media/probe"}, &status);
    EXPECT_EQ(status, 0);
    // This text was written in SetUp and packed into the ISO, so reading it here proves the path
    // from image to device to mount.
    EXPECT_EQ(readAll("/media/probe/packages/x64/zorbmirel_bin_x64"), "engine");
    // Unmounted before the eject, so that no mount of sr1 is left when the device goes.
    tool("umount", {"/media/probe"});

    // A null image is the eject.
    ASSERT_EQ(patch(kDvd, R"({"Image": null})"), 200);
    EXPECT_EQ(readAll(HostMedia::CdromList), "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                                             "drive name:\t\tsr0\ndrive speed:\t\t24\n");
    EXPECT_FALSE(QFileInfo::exists("/sys/block/sr1"));
    EXPECT_TRUE(QFileInfo::exists("/sys/block/sr0/device/vendor")) << "the host's own drive stays";
    // Asks for the link itself, since a link whose target is gone would count as missing under
    // exists().
    EXPECT_FALSE(QFileInfo(QStringLiteral("%1/sr1.iso").arg(HostMedia::MediaAnswers)).isSymLink());
}

TEST_F(SimHostMedia, AnotherIdentityAndAKernelListWithoutDrives)
{
    // With both the list and the sysfs entry gone, the name sr0 is free, so the inserted drive
    // takes it instead of sr1.
    QFile::remove(HostMedia::CdromList);
    QDir("/sys/block/sr0").removeRecursively();
    m_service.managers().hostMedia().setView(HostMedia::View::CdromDevice);
    m_service.managers().hostMedia().setDeviceIdentity("HL-DT-ST", "DVD-RAM GH82N");
    ASSERT_EQ(patch(kDvd, insert(kImage)), 200);
    EXPECT_TRUE(readAll(HostMedia::CdromList).contains("drive name:\t\tsr0\n"));
    EXPECT_EQ(readAll("/sys/block/sr0/device/vendor"), "HL-DT-ST\n");
    EXPECT_EQ(readAll("/sys/block/sr0/device/model"), "DVD-RAM GH82N\n");
    // A second insert takes the first away before it shows itself.
    ASSERT_EQ(patch(kDvd, insert(kImage)), 200);
    EXPECT_EQ(m_service.managers().hostMedia().presentedDevice(), "sr0");
    // One entry only: had the first insert stayed, the list would name sr0 twice or hold another
    // name beside it.
    EXPECT_EQ(readAll(HostMedia::CdromList).count("sr0"), 1);
}

TEST_F(SimHostMedia, AHostsOwnMountLaysTheFilesOutAndListsTheMount)
{
    // A line of the host's own lets the test see that the insert appends to the table and the
    // eject removes no more than it added.
    writeFile(HostMedia::MountTable, "/dev/sda1 on / type ext4 (rw)\n");
    m_service.managers().hostMedia().setView(HostMedia::View::HostMount);
    ASSERT_EQ(patch(kDvd, insert(kImage)), 200);
    // Without arguments the tool lists the mounts. The line names /dev/sr1 although this view adds
    // no such drive to the kernel's list.
    EXPECT_EQ(tool("mount", {}), "/dev/sda1 on / type ext4 (rw)\n"
                                 "/dev/sr1 on /vmfs/volumes/vantor-vmedia type iso9660 (ro)\n");
    EXPECT_EQ(readAll("/vmfs/volumes/vantor-vmedia/packages/bp001.xml"), "<bundle/>");
    EXPECT_FALSE(readAll(HostMedia::CdromList).contains("sr1")) << "no device joins the kernel's list";

    ASSERT_EQ(patch(kDvd, R"({"Image": null})"), 200);
    EXPECT_EQ(tool("mount", {}), "/dev/sda1 on / type ext4 (rw)\n");
    EXPECT_FALSE(QFileInfo::exists("/vmfs/volumes/vantor-vmedia"));
}

// What the host never sees: an image no test mapped, the floppy drive, a
// view of none, and a refused insert.
TEST_F(SimHostMedia, OnlyMappedImagesOfTheDvdDriveReachTheHost)
{
    const QByteArray before = readAll(HostMedia::CdromList);
    struct Case { const char* name; HostMedia::View view; const char* uri; std::string body; int status; };
    // All three are answered 200, so the REST side accepts an insert whether or not the host sees
    // it. Each case differs from the working insert in one thing only: the image, the drive or the
    // view.
    const Case cases[] = {
        {"unmapped image", HostMedia::View::CdromDevice, kDvd, insert("http://depot.example/other.iso"), 200},
        {"floppy drive", HostMedia::View::CdromDevice, kFloppy, insert(kImage), 200},
        {"no view", HostMedia::View::None, kDvd, insert(kImage), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service.managers().hostMedia().setView(c.view);
        EXPECT_EQ(patch(c.uri, c.body), c.status);
        EXPECT_EQ(readAll(HostMedia::CdromList), before);
        EXPECT_FALSE(QFileInfo::exists("/sys/block/sr1"));
        EXPECT_EQ(m_service.managers().hostMedia().presentedDevice(), "");
    }
}

// The busy switch counts: the next k inserts are refused, then they pass;
// ejects are never refused. The REST state sets it and the host's view.
TEST_F(SimHostMedia, TheNextKInsertsAreRefusedAndTheRestStateSetsTheHost)
{
    std::string error;
    // The raw string is closed and reopened around the ISO's path, which is known only at run
    // time.
    const std::string state = R"({"virtualMedia": {"refuseInserts": 2, "host": {"view": "cdrom",
        "vendor": "BMC", "images": {"http://depot.example/b.iso": ")" + iso().toStdString() + R"("}}}})";
    ASSERT_TRUE(m_service.loadState(json(state), error)) << error;
    // From a count of 2, this insert leaves 1, the eject leaves it at 1, the next insert brings it
    // to 0 and the third one passes.
    EXPECT_EQ(patch(kDvd, insert("http://depot.example/b.iso")), 400);
    EXPECT_EQ(patch(kDvd, R"({"Image": null})"), 200);
    EXPECT_EQ(patch(kDvd, insert("http://depot.example/b.iso")), 400);
    EXPECT_FALSE(QFileInfo::exists("/sys/block/sr1")) << "a refused insert shows nothing";
    EXPECT_EQ(patch(kDvd, insert("http://depot.example/b.iso")), 200);
    EXPECT_EQ(readAll("/sys/block/sr1/device/vendor"), "BMC\n");
    // The state names a vendor but no model, so the model keeps its default.
    EXPECT_EQ(readAll("/sys/block/sr1/device/model"), "Virtual DVD-ROM\n");

    // Each text has one value of the wrong type or an unknown view, and each goes to a new service
    // so that no earlier load can affect the result.
    for (const char* bad : {R"({"virtualMedia": {"refuseInserts": "2"}})",
                            R"({"virtualMedia": {"host": {"view": "usb"}}})",
                            R"({"virtualMedia": {"host": {"images": {"u": 1}}}})",
                            R"({"virtualMedia": {"host": {"floppies": {"u": 1}}}})",
                            R"({"virtualMedia": {"host": {"floppies": []}}})",
                            R"({"virtualMedia": {"host": []}})"}) {
        RedfishService fresh;
        EXPECT_FALSE(fresh.loadState(json(bad), error)) << bad;
    }
}

// A floppy image the REST state maps meets the host as a USB mount of its
// folder; its eject takes the mount away.
TEST_F(SimHostMedia, TheRestStateMapsAFloppyImageToAFolder)
{
    std::string error;
    // The state sets no view, yet the floppy's folder still shows up as a mount: the view does not
    // govern this drive.
    ASSERT_TRUE(m_service.loadState(
        json(R"({"virtualMedia": {"host": {"floppies": {"http://depot.example/cfg.img": "/tmp/cfg-floppy"}}}})"),
        error))
        << error;
    EXPECT_EQ(patch(kFloppy, insert("http://depot.example/cfg.img")), 200);
    EXPECT_TRUE(readAll(HostMedia::MountTable).contains("usb-vmedia on /tmp/cfg-floppy type vfat"))
        << readAll(HostMedia::MountTable).toStdString();
    EXPECT_EQ(patch(kFloppy, R"({"Image": null})"), 200);
    EXPECT_FALSE(readAll(HostMedia::MountTable).contains("/tmp/cfg-floppy"));
}
