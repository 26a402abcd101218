// The import executors in this process, on the real namespace interface and
// REST adapter against the simulator: IMPORTCONFIG's admission over every
// request state as one table; IMPORTCONFIGFROMFENNIC against bundle images
// made by xorriso that the simulator's DVD insert shows to the host; the
// restore's "importeverything" with a file that is gone.
#include "ImportFixture.h"

#include "CClock.h"
#include "IsoImage.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <unistd.h>

using kavotest::ImportFixture;
using kavotest::Sent;
using kavotest::json;
using kavotest::kInventory;
using kavotest::kRequestStates;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::writeFile;

namespace {

class ImportExecutor : public ImportFixture
{
protected:
    static HIntentList importRecords(const QString& file, bool everything)
    {
        HIntentList list;
        auto name = QSharedPointer<CHIntent>::create();
        name->amm("parameter_name", QStringLiteral("FILENAME"));
        name->amm("parameter_value", file);
        list.append(name);
        if (everything) {
            auto flag = QSharedPointer<CHIntent>::create();
            flag->amm("parameter_name", QStringLiteral("ImportEverything"));
            list.append(flag);
        }
        return list;
    }

    QSharedPointer<CCommandExecutor> build(int id, const HIntentList& records, bool offline = false)
    {
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, offline, false, false);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(id, records, executor));
        return executor;
    }
};

// 13 states x IsSelfUpdate x OperationMode x the offline environment x
// "importeverything": the admitted rows, and every refusal's text with
// nothing sent and 1.
TEST_F(ImportExecutor, AdmissionTable)
{
    const QStringList always = {"Idle", "Pending", "StageFailed", "InstallFailed", "Activated", "ActivateFailed",
                                "InstalledPendingReboot"};
    const QStringList selfUpdateToo = {"Staged", "Scheduled", "Installing"};
    writeFile(kFile, "[<STAGERETRYCOUNT>]\n5\n");
    int admitted = 0;
    for (const QString& state : kRequestStates)
        for (bool selfUpdate : {false, true})
            for (const char* operationMode : {"Online", "Offline"})
                for (bool quellan : {false, true})
                    for (bool everything : {false, true}) {
                        SCOPED_TRACE(QString("%1 self-update %2 %3 QUELLAN %4 everything %5")
                                         .arg(state)
                                         .arg(selfUpdate)
                                         .arg(operationMode)
                                         .arg(quellan)
                                         .arg(everything)
                                         .toStdString());
                        lay("OnDemand", selfUpdate ? R"({"IsSelfUpdate":true})" : "{}",
                            QString(R"({"RequestStatus":"%1","OperationMode":"%2"})")
                                .arg(state, operationMode)
                                .toStdString());
                        const bool expected = everything || always.contains(state)
                                              || (selfUpdate && selfUpdateToo.contains(state))
                                              || (!quellan && QLatin1String(operationMode) == "Offline");
                        const auto executor = build(7, importRecords(kFile, everything), quellan);
                        m_sim.mark();
                        std::string out;
                        const bool allowed = printed([&] { return executor->isCommandAllowed(); }, out);
                        EXPECT_EQ(allowed, expected);
                        admitted += allowed ? 1 : 0;
                        if (allowed)
                            continue;
                        EXPECT_EQ(out, QString("Current deploy status is %1. ImportConfig command is not allowed\n")
                                           .arg(state)
                                           .toStdString());
                        EXPECT_EQ(run(executor, out), 1);
                        EXPECT_TRUE(m_sim.writes().empty()) << testing::PrintToString(m_sim.writes());
                    }
    // 104 with "importeverything"; of the other 104: 7 states x 8 always,
    // 3 x 4 during a self-update, and 9 more by the offline mode outside the
    // offline environment.
    EXPECT_EQ(admitted, 181);
}

// The restore with "importeverything" of a file that is gone or that the
// reader stops at: 1, and the inventory still restored; quiet, nothing
// printed.
TEST_F(ImportExecutor, EverythingWithTheFileGoneOrFaulty)
{
    const struct { const char* label; const char* file; const char* text; QString logLine; } rows[] = {
        {"gone", "/var/tmp/kavo/import/gone.dat", nullptr,
         "Config file /var/tmp/kavo/import/gone.dat does not exist in Fennic"},
        {"faulty", kFile, "[<STAGERETRYCOUNT>]\n5\n[<NOSUCHKEY>]\n1\n",
         QString("Error while reading config file %1").arg(kFile)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        lay("OnDemand", "{}", "{}");
        QFile::remove(row.file);
        if (row.text)
            writeFile(row.file, row.text);
        writeFile(kInventoryFile, R"({"@odata.id":"/x","ComponentInventory":[{"ComponentFileName":"a.kzexe"}]})");
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, false, true, false);
        QSharedPointer<CCommandExecutor> executor;
        ASSERT_TRUE(factory.create(7, importRecords(row.file, true), executor));
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(executor, out), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(kavotest::logCount("ERROR", row.logLine), 1);
        EXPECT_EQ(m_sim.writes(), std::vector<std::string>{std::string("PUT ") + kInventory});
        EXPECT_FALSE(m_sim.page(kInventory).isMember("@odata.id"));
        EXPECT_EQ(m_sim.page(kInventory)["ComponentInventory"][0]["ComponentFileName"], "a.kzexe");
        EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], 3) << "nothing of a faulty file applied";
    }
}

// ---- IMPORTCONFIGFROMFENNIC ------------------------------------------------

class BundleImport : public ImportExecutor
{
protected:
    static constexpr const char* kImageUrl = "http://depot.example/bundles/Fennic-2024.03.iso";
    static constexpr const char* kDvdUri = "/redfish/v1/Managers/1/VirtualMedia/2/";
    static constexpr const char* kMount = "/vmfs/volumes/vantor-vmedia";
    static constexpr const char* kFolder = "zorbkavo-1.0.1-9.linux.x86_64_conf";

    void SetUp() override
    {
        ImportExecutor::SetUp();
        ASSERT_TRUE(m_scratch.isValid());
        // The mounter's host tools (mount) run within time-outs of the clock:
        // give them time on a loaded machine.
        CClock::setScale(0.1);
        writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n");
        lay("OnDemand", R"({"IsSelfUpdate":true})",
            QString(R"({"RequestStatus":"Installing","UriBaseline":"%1"})").arg(kImageUrl).toStdString());
    }

    // A bundle tree laid out by `fill` under the scratch folder, as the
    // image the host sees for the baseline.
    void bundle(const std::function<void(const QString& root)>& fill)
    {
        const QString root = m_scratch.filePath("tree");
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/Readme");
        fill(root);
        const QString iso = m_scratch.filePath("bundle.iso");
        QFile::remove(iso);
        QString error;
        ASSERT_TRUE(kavotest::makeIso(root, iso, &error)) << error.toStdString();
        m_sim.redfish().managers().hostMedia().mapImage(kImageUrl, iso.toStdString());
        m_sim.redfish().managers().hostMedia().setView(sim::HostMedia::View::HostMount);
    }

    QTemporaryDir m_scratch;

    int drivePatches(bool inserting)
    {
        int n = 0;
        for (const Sent& s : m_sim.sent())
            if (s.call == std::string("PATCH ") + kDvdUri)
                n += (s.body["Image"].isString() && !s.body["Image"].asString().empty()) == inserting ? 1 : 0;
        return n;
    }
};

// One row per bundle: where the settings file lies, what the command
// returned, printed and logged, how often the DVD was inserted and ejected,
// and the retry count the settings page ends with.
TEST_F(BundleImport, CaseTable)
{
    const QString settings = "[<STAGERETRYCOUNT>]\n6\n";
    const auto file = [](const QString& at, const QString& text) { writeFile(at, text.toUtf8()); };
    const QString inFolder = QString("/packages/%1/kavo_cfg.dat").arg(kFolder);
    const struct
    {
        const char* label;
        std::function<void(const QString&)> fill;
        const char* state;        // RequestStatus
        int result;
        QString logLine;          // "" none
        int inserts, ejects;
        int retryCount;           // StageRetryCount afterwards
        const char* console;      // printed
    } rows[] = {
        {"the configuration package in packages", [&](const QString& r) { file(r + inFolder, settings); },
         "installing", 0, "Configuration settings imported successfully and will take effect during stage/deploy operation", 1, 1, 6, ""},
        {"staged: refused", [&](const QString& r) { file(r + inFolder, settings); }, "Staged", 1,
         "Current deploy status is Staged. ImportConfig command is not allowed", 0, 0, 3, ""},
        {"no packages folder: zorb/swpackages",
         [&](const QString& r) { file(r + QString("/zorb/swpackages/%1/kavo_cfg.dat").arg(kFolder), settings); },
         "Installing", 0, "Configuration settings imported successfully and will take effect during stage/deploy operation", 1, 1, 6, ""},
        {"the folder name in other case",
         [&](const QString& r) { file(r + "/packages/ZORBKAVO-1.0.1-12.LINUX.X86_64_CONF/kavo_cfg.dat", settings); },
         "Installing", 0, "Configuration settings imported successfully and will take effect during stage/deploy operation", 1, 1, 6, ""},
        {"a package folder without the file", [&](const QString& r) { QDir().mkpath(r + "/packages/" + kFolder); },
         "Installing", 1, QString("Config file %1%2 does not exist in Fennic").arg(kMount, inFolder), 1, 1, 3, ""},
        {"no configuration package", [&](const QString& r) { QDir().mkpath(r + "/packages/other"); }, "Installing",
         1, "Config file  does not exist in Fennic", 1, 1, 3, ""},
        {"kavo_cfg.dat a link",
         [&](const QString& r) {
             file(r + "/packages/" + kFolder + "/real.dat", settings);
             ASSERT_EQ(::symlink("real.dat", QFile::encodeName(r + inFolder).constData()), 0);
         },
         "Installing", 1, QString("Config file %1%2 does not exist in Fennic").arg(kMount, inFolder), 1, 1, 3, ""},
        {"the configuration folder a link",
         [&](const QString& r) {
             file(r + "/elsewhere/" + kFolder + "/kavo_cfg.dat", settings);
             QDir().mkpath(r + "/packages");
             ASSERT_EQ(::symlink(QFile::encodeName("../elsewhere/" + QString(kFolder)).constData(),
                                 QFile::encodeName(r + "/packages/" + kFolder).constData()),
                       0);
         },
         "Installing", 1, "Config file  does not exist in Fennic", 1, 1, 3, ""},
        {"the packages folder a link",
         [&](const QString& r) {
             file(r + "/elsewhere/" + kFolder + "/kavo_cfg.dat", settings);
             ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(r + "/packages").constData()), 0);
         },
         "Installing", 1, "Config file  does not exist in Fennic", 1, 1, 3, ""},
        {"a refused value: its rule printed", [&](const QString& r) { file(r + inFolder, "[<STAGERETRYCOUNT>]\n99\n"); },
         "Installing", 1, QString("Error while reading config file %1%2").arg(kMount, inFolder), 1, 1, 3,
         "Invalid options"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        bundle(row.fill);
        lay("OnDemand", R"({"IsSelfUpdate":true})",
            QString(R"({"RequestStatus":"%1","UriBaseline":"%2"})").arg(row.state, kImageUrl).toStdString());
        const size_t logged = kavotest::logEntries().size();
        CClock::clearAskedWaits();
        const auto executor = build(23, {});
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(executor, out), row.result);
        if (*row.console) {
            EXPECT_NE(out.find(row.console), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        if (!row.logLine.isEmpty()) {
            const auto entries = kavotest::logEntries();
            const auto found = std::count_if(entries.begin() + long(logged), entries.end(), [&](const auto& e) {
                return kavotest::squeezed(e.message) == kavotest::squeezed(row.logLine);
            });
            EXPECT_EQ(found, 1) << kavotest::logText().toStdString();
        }
        EXPECT_EQ(drivePatches(true), row.inserts);
        EXPECT_EQ(drivePatches(false), row.ejects);
        const auto waits = CClock::askedWaits();
        EXPECT_EQ(std::count(waits.begin(), waits.end(), 15000), row.inserts) << "the host's time to see the media";
        EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], row.retryCount);
    }
}

// Two configuration packages: the first the listing returns is used, and
// only that one.
TEST_F(BundleImport, FirstOfTwoConfigurationPackages)
{
    bundle([](const QString& r) {
        for (const char* build : {"9", "10"}) {
            writeFile(r + QString("/packages/zorbkavo-1.0.1-%1.linux.x86_64_conf/kavo_cfg.dat").arg(build),
                      QByteArray("[<STAGERETRYCOUNT>]\n") + (QByteArray(build) == "9" ? "4" : "5") + "\n");
        }
    });
    m_sim.mark();
    std::string out;
    EXPECT_EQ(run(build(23, {}), out), 0);
    const std::vector<Sent> requests = m_sim.sent();
    const auto puts = std::count_if(requests.begin(), requests.end(), [](const Sent& s) {
        return s.call == std::string("PUT ") + kSettings;
    });
    EXPECT_EQ(puts, 1);
    const int retry = m_sim.page(kSettings)["StageRetryCount"].asInt();
    EXPECT_TRUE(retry == 4 || retry == 5) << retry;
}

// A bundle's file with a self-update's internal block: only its public
// entries are applied, each internal one skipped with an INFO line.
TEST_F(BundleImport, OnlyThePublicBlockOfABundle)
{
    bundle([](const QString& r) {
        writeFile(r + QString("/packages/%1/kavo_cfg.dat").arg(kFolder),
                  "[<ISSELFUPDATE>]\ntrue\n[<REQUESTSTATUS>]\nIdle\n[<OPERATIONREQUESTOR>]\nZorbHalyard\n"
                  "[<ZORBMIRELPID>]\n4242\n[<DirectDeploy>]\ntrue\n[<STAGERETRYCOUNT>]\n6\n");
    });
    m_sim.mark();
    std::string out;
    EXPECT_EQ(run(build(23, {}), out), 0);
    for (const char* name : {"ISSELFUPDATE", "REQUESTSTATUS", "OPERATIONREQUESTOR", "ZORBMIRELPID", "DIRECTDEPLOY"})
        EXPECT_EQ(kavotest::logCount("INFO", QString("%1 of the bundle's settings file is skipped: a bundle carries "
                                                     "no request state")
                                                 .arg(name)),
                  1)
            << name;
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Installing");
    EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], 6);
    EXPECT_EQ(m_sim.page(kSettings)["DirectDeploy"], false);
    EXPECT_EQ(m_sim.page(kTool)["OperationRequestor"], "OS Administrator");
    for (const Sent& s : m_sim.sent())
        EXPECT_NE(s.call, std::string("PUT ") + kTool);
}

// Every request the bundle import sends, in order, counted exactly: the
// run's documents are loaded before it, so beyond the drive's own requests
// (each insert and eject reads what the drive holds first) only the set
// run's one PUT goes out; a refusal sends nothing.
TEST_F(BundleImport, RequestsSent)
{
    // The look-up of the DVD drive among the manager's virtual media.
    const std::vector<std::string> lookup = {"GET /redfish/v1/Managers/", "GET /redfish/v1/Managers/1/",
                                             "GET /redfish/v1/Managers/1/VirtualMedia/",
                                             "GET /redfish/v1/Managers/1/VirtualMedia/1/",
                                             std::string("GET ") + kDvdUri};
    const std::string drive = std::string("PATCH ") + kDvdUri;
    const std::string read = std::string("GET ") + kDvdUri;
    const auto then = [](std::vector<std::string> first, const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    const struct
    {
        const char* label;
        const char* state;
        int insertsRefused;
        std::vector<std::string> calls;
    } rows[] = {
        {"applied: insert, the set run's one PUT, eject", "Installing", 0,
         then(lookup, {read, drive, std::string("PUT ") + kSettings, read, drive})},
        {"refused in Staged", "Staged", 0, {}},
        {"the drive busy: the three refused inserts", "Installing", 3, then(lookup, {read, drive, drive, drive})},
    };
    bundle([](const QString& r) {
        writeFile(r + QString("/packages/%1/kavo_cfg.dat").arg(kFolder), "[<STAGERETRYCOUNT>]\n6\n");
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new adapter per row, as each run of the program has, and the
        // documents the run loads before any command.
        m_session.reset();
        lay("OnDemand", R"({"IsSelfUpdate":true})",
            QString(R"({"RequestStatus":"%1","UriBaseline":"%2"})").arg(row.state, kImageUrl).toStdString());
        m_session.tovi().syncFromTovi(true, true, true, true);
        const auto executor = build(23, {});
        m_sim.redfish().managers().refuseNextInserts(row.insertsRefused);
        m_sim.mark();
        std::string out;
        run(executor, out);
        EXPECT_EQ(m_sim.calls(), row.calls);
    }
}

// The controller's virtual media busy: 28, nothing ejected.
TEST_F(BundleImport, BusyMedia)
{
    bundle([](const QString& r) { QDir().mkpath(r + "/packages"); });
    m_sim.redfish().managers().refuseNextInserts(3);
    m_sim.mark();
    std::string out;
    EXPECT_EQ(run(build(23, {}), out), 28);
    EXPECT_EQ(kavotest::logCount("ERROR", "Unable to mount Fennic because Vantor virtual media is busy"), 1);
    EXPECT_EQ(drivePatches(false), 0);
    EXPECT_EQ(out, "");
}

} // namespace
