// Virtual media and component download against the simulator: the lookup
// walk and its cache per media type, insert and eject bodies, the
// controller's connection limit, a drive holding another image, failed
// lookups that send nothing, and repository files copied whole or not at
// all.
#include "ControllerTest.h"
#include "DriveStates.h"

#include "CClock.h"
#include "VeskWire.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace kavotest;

namespace {

const char* const kManagers = "/redfish/v1/Managers/";
const char* const kMediaCollection = "/redfish/v1/Managers/1/VirtualMedia";
const char* const kFloppy = "/redfish/v1/Managers/1/VirtualMedia/1/";
const char* const kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
const char* const kImage = "http://depot.example/bundle.iso";

class Media : public ControllerTest
{
protected:
    size_t count(const std::string& method)
    {
        size_t n = 0;
        for (const auto& r : m_sim.requests())
            n += r.method == method ? 1 : 0;
        return n;
    }
    Json::Value drive(const char* uri) { return m_sim.redfish().tree().document(uri); }
};

} // namespace

TEST_F(Media, EachMediaTypeIsWalkedOnceAndAnswersWithItsOwnDrive)
{
    QString path;
    EXPECT_EQ(m_session.adapter().getVirtualMediaPath(path, "DVD"), RC_OK);
    EXPECT_EQ(path, kDvd);
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET /redfish/v1/Managers/", "GET /redfish/v1/Managers/1/",
                                                       "GET /redfish/v1/Managers/1/VirtualMedia/",
                                                       "GET /redfish/v1/Managers/1/VirtualMedia/1/",
                                                       "GET /redfish/v1/Managers/1/VirtualMedia/2/"}));
    path.clear();
    EXPECT_EQ(m_session.adapter().getVirtualMediaPath(path, "dvd"), RC_OK) << "the type is compared without case";
    EXPECT_EQ(path, kDvd);
    EXPECT_EQ(m_sim.requests().size(), 5u);

    // The floppy is another drive, walked once for itself.
    EXPECT_EQ(m_session.adapter().mountISOViaVantor(kImage, "Floppy"), RC_OK);
    EXPECT_EQ(m_sim.calls(5), (std::vector<std::string>{"GET /redfish/v1/Managers/", "GET /redfish/v1/Managers/1/",
                                                        "GET /redfish/v1/Managers/1/VirtualMedia/",
                                                        "GET /redfish/v1/Managers/1/VirtualMedia/1/",
                                                        "GET /redfish/v1/Managers/1/VirtualMedia/1/",
                                                        "PATCH /redfish/v1/Managers/1/VirtualMedia/1/"}));
    EXPECT_TRUE(drive(kFloppy)["Inserted"].asBool());
    EXPECT_FALSE(drive(kDvd)["Inserted"].asBool());
}

TEST_F(Media, MediaTypesAreMatchedWithoutCaseAndASingleMembersObjectCounts)
{
    Json::Value dvd = drive(kDvd);
    dvd["MediaTypes"] = json(R"(["cd", "dvd"])");
    m_sim.redfish().tree().set(kDvd, dvd);
    // Collections whose "Members" is one object rather than a list.
    m_sim.redfish().tree().set(kManagers, json(R"({"Members": {"@odata.id": "/redfish/v1/Managers/1/"}})"));
    m_sim.redfish().tree().set(kMediaCollection,
                               json(R"({"Members": {"@odata.id": "/redfish/v1/Managers/1/VirtualMedia/2/"}})"));
    QString path;
    EXPECT_EQ(m_session.adapter().getVirtualMediaPath(path, "DVD"), RC_OK);
    EXPECT_EQ(path, kDvd);
    EXPECT_EQ(m_sim.requests().size(), 4u);
}

TEST_F(Media, InsertAndEjectBodies)
{
    ASSERT_EQ(m_session.adapter().mountISOViaVantor(kImage, "DVD"), RC_OK);
    EXPECT_EQ(m_sim.onlyBody("PATCH"),
              json(std::string("{\"Image\": \"") + kImage + "\", \"Oem\": {\"Zorbe\": {\"BootOnNextServerReset\": false}}}"));
    EXPECT_TRUE(m_session.adapter().isMediaMounted("DVD"));
    EXPECT_EQ(drive(kDvd)["Image"].asString(), kImage);

    ASSERT_EQ(m_session.adapter().disMountISO("DVD", kImage), RC_OK);
    const auto journal = m_sim.requests();
    const auto& eject = journal.back();
    EXPECT_EQ(eject.method, "PATCH");
    EXPECT_EQ(eject.uri, kDvd);
    const Json::Value body = json(eject.body);
    EXPECT_EQ(body.getMemberNames(), std::vector<std::string>{"Image"});
    EXPECT_TRUE(body["Image"].isNull()) << "JSON null, not the text \"null\": " << eject.body;
    EXPECT_FALSE(m_session.adapter().isMediaMounted("DVD"));

    ASSERT_EQ(m_session.adapter().mountISOViaVantor(kImage, "floppy"), RC_OK);
    EXPECT_EQ(json(m_sim.requests().back().body), json(std::string("{\"Image\": \"") + kImage + "\"}"));
}

TEST_F(Media, TheConnectionLimitIsTwentyEightAnyOtherRefusalTwenty)
{
    m_sim.redfish().managers().setConnectionLimitReached(true);
    EXPECT_EQ(m_session.adapter().mountISOViaVantor(kImage, "DVD"), RC_VIRTUAL_MEDIA_IN_USE);
    EXPECT_EQ(count("PATCH"), 3u);
    EXPECT_FALSE(drive(kDvd)["Inserted"].asBool());
    // The same answer text in another case.
    m_sim.redfish().managers().setConnectionLimitReached(false);
    m_sim.script("PATCH", kDvd, 400,
                 "{\"error\":{\"message\":\"MAXIMUM NUMBER OF CONNECTIONS ARE ALREADY ESTABLISHED\"}}", 3);
    EXPECT_EQ(m_session.adapter().mountISOViaVantor(kImage, "DVD"), RC_VIRTUAL_MEDIA_IN_USE);
    m_sim.script("PATCH", kDvd, 400, "{\"error\":{\"message\":\"Image not reachable\"}}", 3);
    EXPECT_EQ(m_session.adapter().mountISOViaVantor(kImage, "DVD"), RC_HTTP_400);
    EXPECT_EQ(count("PATCH"), 9u);
}

TEST_F(Media, AFailedLookupSendsNothing)
{
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        const char* type;
        int lookup, insert, eject;
    } cases[] = {
        {"managers answered 400", [this] { m_sim.script("GET", kManagers, 400, "{}", -1); }, "DVD", RC_HTTP_400,
         RC_NO_VIRTUAL_MEDIA_PATH, RC_FAILURE},
        {"managers answered 500", [this] { m_sim.script("GET", kManagers, 500, "{}", -1); }, "DVD", RC_HTTP_500,
         RC_FAILURE, RC_FAILURE},
        {"no drive of the type", [] {}, "Tape", RC_FAILURE, RC_FAILURE, RC_FAILURE},
        {"the last drive answered 400", [this] { m_sim.script("GET", kDvd, 400, "{}", -1); }, "DVD", RC_HTTP_400,
         RC_NO_VIRTUAL_MEDIA_PATH, RC_FAILURE},
        {"a manager without virtual media",
         [this] { m_sim.redfish().tree().set("/redfish/v1/Managers/1", json(R"({"Id": "1"})")); }, "DVD",
         RC_FAILURE, RC_FAILURE, RC_FAILURE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        QString path = "kept";
        EXPECT_EQ(m_session.adapter().getVirtualMediaPath(path, c.type), c.lookup);
        EXPECT_EQ(path, "kept");
        EXPECT_EQ(m_session.adapter().mountISOViaVantor(kImage, c.type), c.insert);
        EXPECT_EQ(m_session.adapter().disMountISO(c.type, kImage), c.eject);
        EXPECT_FALSE(m_session.adapter().isMediaMounted(c.type));
        EXPECT_EQ(count("PATCH"), 0u);
        // Only a walk whose every request worked can say that no manager
        // offers the type.
        const bool foundNone = c.lookup == RC_FAILURE;
        const QString none = QStringLiteral("No manager of the controller offers virtual media of the type %1").arg(c.type);
        EXPECT_EQ(logCount("ERROR", none) > 0, foundNone);
        EXPECT_EQ(m_session.adapter().mediaRefusal(), foundNone ? none : QString());
        for (const auto& r : m_sim.requests())
            EXPECT_FALSE(r.uri.empty());
    }
}

// What a drive holds when the program comes to insert its image, on either
// drive. A drive holding another's image (through a remote console, or by
// its URI) is busy: 28, no PATCH for the insert nor for an eject, the drive
// exactly as it was, and the refusal names the drive and the image (its
// login masked). The program's own image, an empty drive and a drive that
// shows "Inserted" without an image take the insert, and the eject takes
// the program's image out again; an eject finding no image sends nothing.
TEST_F(Media, ADriveHoldingAnotherImageIsLeftAsItIs)
{
    std::vector<DriveState> states = driveStates(kImage, ".iso");
    states.push_back({"an image not inserted", json(R"({"Inserted": false, "Image": "operator-disk.iso"})"), ""});
    for (const DriveState& state : states) {
        for (const char* type : {"DVD", "Floppy"}) {
            SCOPED_TRACE(state.name + ", " + type);
            TearDown();
            SetUp();
            const char* uri = std::string(type) == "DVD" ? kDvd : kFloppy;
            const Json::Value held = holding(drive(uri), state);
            m_sim.redfish().tree().set(uri, held);
            const int insert = m_session.adapter().mountISOViaVantor(kImage, type);
            if (state.busy()) {
                const QString refusal = QStringLiteral("Virtual media %1 is in use: it holds the image %2; ")
                                            .arg(uri, QString::fromStdString(state.shown));
                EXPECT_EQ(insert, RC_VIRTUAL_MEDIA_IN_USE);
                EXPECT_EQ(m_session.adapter().mediaRefusal(), refusal + "nothing is inserted");
                EXPECT_EQ(m_session.adapter().disMountISO(type, kImage), RC_VIRTUAL_MEDIA_IN_USE);
                EXPECT_EQ(logCount("ERROR", refusal + "it is not ejected"), 1);
                EXPECT_EQ(count("PATCH"), 0u);
                EXPECT_EQ(drive(uri), held);
                EXPECT_FALSE(logText().contains(kDriveImagePassword));
                continue;
            }
            EXPECT_EQ(insert, RC_OK);
            EXPECT_EQ(m_session.adapter().mediaRefusal(), "");
            EXPECT_EQ(drive(uri)["Image"], kImage);
            EXPECT_EQ(m_session.adapter().disMountISO(type, kImage), RC_OK);
            EXPECT_FALSE(drive(uri)["Inserted"].asBool());
            EXPECT_EQ(count("PATCH"), 2u);
            EXPECT_EQ(m_session.adapter().disMountISO(type, kImage), RC_OK) << "nothing left to eject";
            EXPECT_EQ(count("PATCH"), 2u);
        }
    }
}

TEST_F(Media, AnImageWithoutInsertedReadsAsNotMounted)
{
    Json::Value dvd = drive(kDvd);
    dvd.removeMember("Inserted");
    dvd["Image"] = kImage;
    m_sim.redfish().tree().set(kDvd, dvd);
    EXPECT_FALSE(m_session.adapter().isMediaMounted("DVD"));
    EXPECT_EQ(logCount("INFO", "Vantor Virtual media is mounted :NO"), 1);
    m_sim.script("GET", kDvd, 500, "{}", 3);
    EXPECT_FALSE(m_session.adapter().isMediaMounted("DVD"));
    EXPECT_EQ(logCount("INFO", QStringLiteral("GET REST call error code = 17 for %1").arg(kDvd)), 1);
}

TEST_F(Media, AnImageUrlsLoginNeverReachesTheLog)
{
    const char* image = "https://depotuser:S3cr3t-pw@depot.example/bundle.iso";
    m_sim.script("PATCH", kDvd, 400, "{\"error\":{\"message\":\"Image not reachable\"}}", 3);
    EXPECT_EQ(m_session.adapter().mountISOViaVantor(image, "DVD"), RC_HTTP_400);
    ASSERT_EQ(m_session.adapter().mountISOViaVantor(image, "DVD"), RC_OK);
    EXPECT_EQ(drive(kDvd)["Image"].asString(), image) << "the controller gets the URL whole";
    const QString log = logText();
    EXPECT_FALSE(log.contains("S3cr3t")) << log.toStdString();
    EXPECT_FALSE(log.contains("depotuser"));
}

namespace {

const char* const kRepository = "/tmp/repository";

class Download : public ControllerTest
{
protected:
    vantorsim::Options simulatorOptions() override
    {
        vantorsim::Options options;
        options.repository = kRepository;
        return options;
    }

    static QByteArray component(const QString& name, int size)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) & 0xFF);
        QDir().mkpath(kRepository);
        QFile file(QString(kRepository) + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return bytes;
    }

    // The gateway's pauses between attempts (the channel waits its own
    // shorter times).
    static size_t retryPauses()
    {
        size_t n = 0;
        for (const int64_t wait : CClock::askedWaits())
            n += wait == 2000 ? 1 : 0;
        return n;
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Download, RepositoryFilesArriveWhole)
{
    QDir().mkpath("/tmp/dest");
    for (const int size : {0, 100, 5000, 70000}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("fw-%1.fwpkg").arg(size);
        const QByteArray bytes = component(name, size);
        const QString destination = "/tmp/dest/" + name;
        EXPECT_EQ(m_session.adapter().executeDownloadCommand(name, destination, false), RC_OK);
        EXPECT_EQ(read(destination), bytes);
    }
    EXPECT_EQ(retryPauses(), 0u);
    EXPECT_TRUE(m_sim.requests().empty()) << "the repository is not reached through REST";
    EXPECT_EQ(logCount("INFO", "Performing component download from fw-100.fwpkg to path /tmp/dest/fw-100.fwpkg"), 1);
}

TEST_F(Download, AnUnknownComponentFailsThreeTimesAndLeavesNothing)
{
    QDir().mkpath("/tmp/dest");
    component("other.fwpkg", 10);
    EXPECT_EQ(m_session.adapter().executeDownloadCommand("missing.fwpkg", "/tmp/dest/missing.fwpkg"), RC_FAILURE);
    EXPECT_EQ(retryPauses(), 3u);
    EXPECT_EQ(logCount("ERROR", "Error while downloading component missing.fwpkg from repository"), 3);
    EXPECT_EQ(QDir("/tmp/dest").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // Nothing to name: no attempt at all.
    EXPECT_EQ(m_session.adapter().executeDownloadCommand(QString(), "/tmp/dest/x"), RC_FAILURE);
    EXPECT_EQ(retryPauses(), 3u);
}

TEST_F(Download, ADroppedTransferIsTriedAgain)
{
    QDir().mkpath("/tmp/dest");
    const QByteArray bytes = component("sw.vib", 9000);
    m_sim.controller().faults().add(vantorsim::Fault(vantorsim::FaultKind::Drop, VESK_CMD_GET_OEM, 1, 1));
    EXPECT_EQ(m_session.adapter().executeDownloadCommand("sw.vib", "/tmp/dest/sw.vib"), RC_OK);
    EXPECT_EQ(read("/tmp/dest/sw.vib"), bytes);
    EXPECT_EQ(retryPauses(), 1u) << "the second attempt brought it";
    EXPECT_EQ(QDir("/tmp/dest").entryList(QDir::Files | QDir::Hidden), QStringList{"sw.vib"});
}
