// CONFIGURE's "STAGE" option against the simulator's virtual floppy: the
// floppy found on the host or inserted through the controller, its
// signatures and keys copied into the signature folder, and the image
// ejected again when the run inserted it.
#include "ConfigureFixture.h"
#include "DriveStates.h"

#include <algorithm>

namespace kavotest {
namespace {

class ConfigureStage : public ConfigureFixture
{
protected:
    static constexpr const char* kFloppyUrl = "http://depot.example/cfg.img";
    static constexpr const char* kFloppyUri = "/redfish/v1/Managers/1/VirtualMedia/1/";

    void SetUp() override
    {
        ConfigureFixture::SetUp();
        m_floppy = m_work.filePath("floppy");
        writeFile(m_floppy + "/biosActuatorZIP.sig", "bios signature");
        writeFile(m_floppy + "/localStorageActuatorZIP.sig", "storage signature");
        writeFile(m_floppy + "/316957DD.pub", "key");
        writeFile(m_floppy + "/sub/ignored", "not copied");
        writeFile(QString(kSignatures) + "stale.sig", "from an earlier stage");
    }

    // The floppy's inserts (true) and ejects (false), in order.
    std::vector<bool> floppyPatches()
    {
        std::vector<bool> out;
        for (const Sent& s : m_sim.sent())
            if (s.call == std::string("PATCH ") + kFloppyUri)
                out.push_back(s.body["Image"].isString());
        return out;
    }
    // The waits of the stage: 15 s after an insert or eject, 60 s between
    // attempts.
    static std::vector<int64_t> stageWaits()
    {
        std::vector<int64_t> waits;
        for (int64_t wait : CClock::askedWaits())
            if (wait == 15000 || wait == 60000)
                waits.push_back(wait);
        return waits;
    }
    static QStringList staged()
    {
        QStringList names = QDir(kSignatures).entryList(QDir::Files);
        names.sort();
        return names;
    }
    int stage(const char* sourceUri = kFloppyUrl)
    {
        m_sim.redfish().managers().hostMedia().mapFloppy(kFloppyUrl, m_floppy.toStdString());
        m_sim.redfish().managers().hostMedia().mapFloppy("http://depot.example/CFG.IMG", m_floppy.toStdString());
        managerTasks({task("BIOS", 1, "/tmp/biosActuatorZIP", "Pending", sourceUri)});
        m_session.freshTovi();
        m_session.tovi().getHIntentList("tasksettings", "TaskSettings");
        CClock::clearAskedWaits();
        m_sim.mark();
        return configure(options({{"STAGE", ""}}));
    }

    QString m_floppy;
};

const QStringList kFloppyFiles = {"316957DD.pub", "biosActuatorZIP.sig", "localStorageActuatorZIP.sig"};

// No floppy on the host: the image of the task settings is inserted, 15 s
// pass, the floppy's files replace the signature folder's, and the image is
// ejected; an image URL ending in capitals is accepted.
TEST_F(ConfigureStage, NoFloppyInsertsCopiesAndEjects)
{
    for (const char* uri : {kFloppyUrl, "http://depot.example/CFG.IMG"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(stage(uri), 0);
        EXPECT_EQ(floppyPatches(), (std::vector<bool>{true, false}));
        EXPECT_EQ(stageWaits(), (std::vector<int64_t>{15000}));
        EXPECT_EQ(staged(), kFloppyFiles);
        EXPECT_TRUE(QFileInfo(QString(kSignatures) + "biosActuatorZIP.sig").permissions() & QFileDevice::ExeOwner);
        EXPECT_FALSE(readAll("/fakehost/state/mounts").contains("usb")) << "ejected";
    }
}

// The configuration floppy already attached: nothing inserted or ejected.
TEST_F(ConfigureStage, AnAttachedFloppyIsOnlyCopied)
{
    writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n/dev/disks/usb-1 on " + m_floppy.toUtf8()
                                            + " type vfat (rw)\n");
    EXPECT_EQ(stage(), 0);
    EXPECT_TRUE(floppyPatches().empty());
    EXPECT_TRUE(stageWaits().empty());
    EXPECT_EQ(staged(), kFloppyFiles);
    EXPECT_TRUE(readAll("/fakehost/state/mounts").contains(m_floppy.toUtf8())) << "left attached";
}

// The program's own floppy image left inserted without either signature
// file (the host shows it, the files are not there): ejected, 15 s, the
// image inserted again, 15 s, the copy, the eject.
TEST_F(ConfigureStage, TheOwnImageWithoutTheFilesIsInsertedAgain)
{
    const QString empty = m_work.filePath("empty");
    writeFile(empty + "/readme.txt", "other");
    m_sim.redfish().managers().hostMedia().mapFloppy(kFloppyUrl, empty.toStdString());
    CISOMounter mounter(m_session.adapter());
    QString ignored;
    ASSERT_EQ(mounter.mountISO(kFloppyUrl, ignored, "Floppy"), 0);
    EXPECT_EQ(stage(), 0);
    EXPECT_EQ(floppyPatches(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(stageWaits(), (std::vector<int64_t>{15000, 15000}));
    EXPECT_EQ(staged(), kFloppyFiles);
    EXPECT_EQ(logCount("INFO", "Required files are not available at mounted location."), 1);
}

// A floppy of another's image without either signature file: it is not the
// program's to eject. The insert meets the drive in use at each of its three
// attempts; nothing is sent to the drive, which keeps the image, and the
// stage fails on the busy road.
TEST_F(ConfigureStage, AnotherImageInTheFloppyIsLeftAsItIs)
{
    const QString foreign = m_work.filePath("foreign");
    writeFile(foreign + "/readme.txt", "other");
    m_sim.redfish().managers().hostMedia().mapFloppy("http://depot.example/other.img", foreign.toStdString());
    CISOMounter mounter(m_session.adapter());
    QString ignored;
    ASSERT_EQ(mounter.mountISO("http://depot.example/other.img", ignored, "Floppy"), 0);
    EXPECT_EQ(stage(), 1);
    EXPECT_TRUE(floppyPatches().empty());
    EXPECT_EQ(stageWaits(), (std::vector<int64_t>{60000, 60000}));
    EXPECT_EQ(m_sim.redfish().tree().document(kFloppyUri)["Image"].asString(), "http://depot.example/other.img");
    EXPECT_TRUE(readAll("/fakehost/state/mounts").contains(foreign.toUtf8())) << "left attached";
    EXPECT_EQ(logCount("INFO", "Vantor Virtual Media is busy."), 3);
    EXPECT_EQ(logCount("ERROR", QStringLiteral("Virtual media %1 is in use: it holds the image "
                                               "http://depot.example/other.img; it is not ejected")
                                    .arg(kFloppyUri)),
              1);
    EXPECT_EQ(staged(), QStringList{"stale.sig"}) << "nothing replaced";
}

// The virtual media busy at every attempt: three attempts (each of the
// adapter's three tries) with 60 s between them, the mount's 28 logged, the
// stage fails without an eject.
TEST_F(ConfigureStage, BusyThreeTimes)
{
    m_sim.redfish().managers().setConnectionLimitReached(true);
    EXPECT_EQ(stage(), 1);
    EXPECT_EQ(floppyPatches(), std::vector<bool>(9, true));
    EXPECT_EQ(stageWaits(), (std::vector<int64_t>{60000, 60000}));
    EXPECT_EQ(logCount("INFO", "Vantor Virtual Media is busy."), 3);
    EXPECT_EQ(logCount("INFO", "Successfully mounted the floppy drive."), 0);
    EXPECT_EQ(staged(), QStringList{"stale.sig"}) << "nothing replaced";
}

// "kavo -configure stage" itself (offline, QUELLAN=1) against each state of
// the floppy drive, no floppy on the host. Another's image (through a remote
// console, or by its URI with a login) is left as it is: no PATCH of the
// drive, three attempts on the busy road, status 1, the drive and its image
// named in the log, the login masked. The program's own image, an empty
// drive and one "Inserted" without an image take the insert, the copy and
// the eject.
TEST_F(ConfigureStage, TheProgramAgainstEachStateOfTheDrive)
{
    const Json::Value empty = m_sim.redfish().tree().document(kFloppyUri);
    m_sim.redfish().managers().hostMedia().mapFloppy(kFloppyUrl, m_floppy.toStdString());
    managerTasks({task("BIOS", 1, "/tmp/biosActuatorZIP", "Pending", kFloppyUrl)});
    m_sim.redfish().namespaces().setPage(kTaskSettings, m_sim.page(kManagerTasks));
    for (const DriveState& state : driveStates(kFloppyUrl, ".img")) {
        SCOPED_TRACE(state.name);
        const Json::Value held = holding(empty, state);
        m_sim.redfish().tree().set(kFloppyUri, held);
        QDir(kSignatures).removeRecursively();
        writeFile(QString(kSignatures) + "stale.sig", "from an earlier stage");
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"kavo_*.log"}))
            QFile::remove("/var/tmp/kavo/" + name);
        m_sim.mark();
        const KavoRun run = m_kavo({"-configure", "stage"}, QByteArray(), "0.01", {"QUELLAN=1"});
        EXPECT_EQ(run.status, state.busy() ? 1 : 0) << run.out.toStdString();
        if (!state.busy()) {
            EXPECT_EQ(floppyPatches(), (std::vector<bool>{true, false}));
            EXPECT_EQ(staged(), kFloppyFiles);
            continue;
        }
        EXPECT_TRUE(floppyPatches().empty());
        EXPECT_EQ(m_sim.redfish().tree().document(kFloppyUri), held);
        EXPECT_EQ(staged(), QStringList{"stale.sig"});
        const QString refusal = QStringLiteral("Virtual media %1 is in use: it holds the image %2; nothing is inserted")
                                    .arg(kFloppyUri, QString::fromStdString(state.shown));
        EXPECT_EQ(logCountInFiles("/var/tmp/kavo", "kavo_*.log", "ERROR", refusal), 3);
        EXPECT_EQ(logCountInFiles("/var/tmp/kavo", "kavo_*.log", "INFO", "Vantor Virtual Media is busy."), 3);
        QString log;
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"kavo_*.log"}))
            log += QString::fromUtf8(readAll("/var/tmp/kavo/" + name));
        EXPECT_FALSE(log.contains(kDriveImagePassword));
    }
}

// Image URLs that are not an http(s) ".img", or none at all: no insert.
TEST_F(ConfigureStage, UnusableImageUrlsInsertNothing)
{
    for (const char* uri : {"ftp://depot.example/cfg.img", "http://depot.example/cfg.iso", ""}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(stage(uri), 1);
        EXPECT_TRUE(floppyPatches().empty());
        EXPECT_GE(logCount("ERROR", "Staging for configuration operation failed. The discovered floppy path is "
                                    "incorrect"),
                  1);
    }
}

} // namespace
} // namespace kavotest

namespace kavotest {
namespace {

// An image URL that carries a login: the controller is given it whole, no
// log line shows the login; the stage goes on as with any other.
TEST_F(ConfigureStage, TheImageUrlsLoginReachesNoLog)
{
    const char* const withLogin = "http://admin:Secret9@depot.example/cfg.img";
    m_sim.redfish().managers().hostMedia().mapFloppy(withLogin, m_floppy.toStdString());
    EXPECT_EQ(stage(withLogin), 0);
    EXPECT_EQ(floppyPatches(), (std::vector<bool>{true, false}));
    for (const Sent& s : m_sim.sent())
        if (s.call == std::string("PATCH ") + kFloppyUri && s.body["Image"].isString()) {
            EXPECT_EQ(s.body["Image"].asString(), withLogin);
        }
    EXPECT_EQ(staged(), kFloppyFiles);
    EXPECT_TRUE(logText().contains("<********>")) << logText().toStdString();
    EXPECT_FALSE(logText().contains("Secret9")) << logText().toStdString();
}

} // namespace
} // namespace kavotest
