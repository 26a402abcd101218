// IMPORTCONFIG as the real kavo runs it in the sandbox against the
// controller simulator: the command's cases as one table, faulty files, the
// internal block of a self-update, the inventory restore, and a round trip
// of every public member through EXPORTCONFIG into a fresh controller.
#include "ImportFixture.h"

#include "IsoImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

using kavotest::ImportFixture;
using kavotest::fileText;
using kavotest::json;
using kavotest::kInventory;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::text;
using kavotest::writeFile;

namespace {

class ImportCommand : public ImportFixture
{
protected:
    // The one PUT of a page in the run (null when there is none), and how
    // many there were.
    Json::Value onlyPut(const KavoRun& run, const char* uri, int& n)
    {
        const auto puts = bodies(run, "PUT", uri);
        n = int(puts.size());
        return puts.size() == 1 ? puts[0] : Json::Value();
    }

    // No PUT of any page and no PATCH of the tool's or the settings' pages
    // beyond what every run sends (its refresh stamps "LastOperationTime").
    void expectNothingApplied(const KavoRun& run)
    {
        for (const char* page : {kTool, kSettings, kInventory})
            EXPECT_EQ(count(run, "PUT", page), 0) << page;
        for (const char* page : {kTool, kSettings})
            for (const Json::Value& body : bodies(run, "PATCH", page))
                EXPECT_EQ(body.getMemberNames(), std::vector<std::string>{"LastOperationTime"})
                    << page << " " << text(body);
    }
};

// The command's own cases, one row each: the pages as laid out, the file,
// what kavo printed and exited with, and the one PUT of each page that an
// applied file gives (empty: no PUT of that page). An "Offline" mode in an
// online environment is taken back to "Idle" and "Online" by the run's
// provider step before any command (ProviderMigration in the restore
// tests), so that row of the admission stands in ImportAdmission.
TEST_F(ImportCommand, CaseTable)
{
    const struct
    {
        const char* label;
        const char* tool;       // changes to the tool's page
        const char* settings;   // changes to the settings page
        bool quellan;           // the offline environment
        const char* file;       // the settings file's text
        int status;
        const char* console;    // printed
        const char* toolPut;    // members the tool's PUT holds ("" none)
        const char* settingsPut;
    } rows[] = {
        {"staging online: refused", "{}", R"({"RequestStatus":"Staging"})", false, "[<STAGERETRYCOUNT>]\n5\n", 1,
         "Current deploy status is Staging. ImportConfig command is not allowed", "", ""},
        {"staging, offline, offline environment: refused", "{}",
         R"({"RequestStatus":"Staging","OperationMode":"Offline"})", true, "[<STAGERETRYCOUNT>]\n5\n", 1,
         "Current deploy status is Staging. ImportConfig command is not allowed", "", ""},
        {"installing in small letters during a self-update: allowed", R"({"IsSelfUpdate":true})",
         R"({"RequestStatus":"installing"})", false, "[<SAVELOGS>]\ntrue\n", 0,
         "Configuration settings imported successfully", "", R"({"SaveLogs":true})"},
        {"installing, no self-update, online: refused", "{}", R"({"RequestStatus":"Installing"})", false,
         "[<SAVELOGS>]\ntrue\n", 1, "Current deploy status is Installing. ImportConfig command is not allowed", "",
         ""},
        {"comments and blank lines only: the set run over nothing", "{}", "{}", false,
         "# exported by hand\n\n// nothing else\n   \n", 0, "Configuration settings imported successfully", "", ""},
        {"a key followed by another key: the first dropped", "{}", "{}", false,
         "[<MODE>]\n[<STAGERETRYCOUNT>]\n5\n", 0, "Configuration settings imported successfully", "",
         R"({"StageRetryCount":5})"},
        {"a valid key, then a refused value: nothing applied", "{}", "{}", false,
         "[<STAGERETRYCOUNT>]\n5\n[<REBOOTDELAY>]\n5\n", 1, "Error while reading config file", "", ""},
        {"polling key in small letters with blanks inside the brackets", "{}", "{}", false,
         "[<  pollingintervalinminutes >]\n30\n", 0, "Configuration settings imported successfully",
         R"({"PollingIntervalInMinutes":30})", ""},
        {"an internal key passes the read; the set run refuses it without a self-update", "{}", "{}", false,
         "[<REQUESTSTATUS>]\nAnything at all\n", 1, "Failed to import configuration settings", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        lay("OnDemand", row.tool, row.settings);
        QFile::remove(kBackup);
        writeFile(kFile, row.file);
        const KavoRun run = importConfig(kFile, row.quellan);
        EXPECT_EQ(run.status, row.status) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(row.console)) << run.out.toStdString();
        int n = 0;
        const Json::Value toolPut = onlyPut(run, kTool, n);
        EXPECT_EQ(n, *row.toolPut ? 1 : 0);
        for (const std::string& member : json(*row.toolPut ? row.toolPut : "{}").getMemberNames())
            EXPECT_EQ(toolPut[member], json(row.toolPut)[member]) << member;
        const Json::Value settingsPut = onlyPut(run, kSettings, n);
        EXPECT_EQ(n, *row.settingsPut ? 1 : 0);
        for (const std::string& member : json(*row.settingsPut ? row.settingsPut : "{}").getMemberNames())
            EXPECT_EQ(settingsPut[member], json(row.settingsPut)[member]) << member;
        EXPECT_EQ(count(run, "PUT", kInventory), 0);
        // A set run that ended 0 leaves its backup; a refused import no run.
        EXPECT_EQ(QFile::exists(kBackup), row.status == 0) << run.log.toStdString();
        if (row.status != 0 && !*row.toolPut && !*row.settingsPut)
            expectNothingApplied(run);
    }
}

// Files the reader stops at, a value the rule refuses, a file that cannot
// be read: the import's message, nothing applied, status 1.
TEST_F(ImportCommand, FaultyFiles)
{
    const struct
    {
        const char* label;
        QByteArray text;        // empty: a folder at the file's name
        const char* logLine;
    } rows[] = {
        {"empty name", "[<   >]\n5\n", "Parameter name is an empty string; config file incorrect"},
        {"unknown name", "[<STAGERETRYCOUNT>]\n5\n[<NOSUCHKEY>]\n1\n", "Parameter name NOSUCHKEY is invalid"},
        {"value without a name", "5\n[<STAGERETRYCOUNT>]\n5\n", "Parameter followed by multiple values"},
        {"two values", "[<STAGERETRYCOUNT>]\n5\n6\n", "Parameter followed by multiple values"},
        {"refused value", "[<MODE>]\nSometimes\n", "Parameter value Sometimes for parameter MODE is invalid"},
        {"over 1 MiB", "[<STAGERETRYCOUNT>]\n5\n" + QByteArray(1024 * 1024, '#'), "larger than 1048576 bytes"},
        {"unreadable", QByteArray(), "File read operation failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        lay("OnDemand", "{}", "{}");
        QFile::remove(kFile);
        QDir(kFile).removeRecursively();
        if (row.text.isEmpty())
            QDir().mkpath(kFile);
        else
            writeFile(kFile, row.text);
        const KavoRun run = importConfig();
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.contains(QString("Error while reading config file %1").arg(kFile))) << run.out.toStdString();
        EXPECT_EQ(logged(run, row.logLine), 1) << run.log.toStdString();
        expectNothingApplied(run);
    }
    QDir(kFile).removeRecursively();
}

// A login in the file longer than the channel's login carries (127 bytes
// each) refuses the whole file with its reason: nothing of it is applied, and
// a refused password is not logged.
TEST_F(ImportCommand, ALoginLongerThanTheChannelCarriesRefusesTheFile)
{
    const QByteArray user = QByteArray(127, 'U') + "8";
    const QByteArray password = QByteArray(127, 'P') + "8";
    const struct
    {
        const char* label;
        QByteArray user, password;
        const char* reason;
        QString logLine;
    } rows[] = {
        {"password", "admin", password, "Invalid options: Maximum allowed length for vantorpassword is 127 bytes",
         "Parameter value <********> for parameter VANTORPASSWORD is invalid"},
        {"user name", user, "pw", "Invalid options: Maximum allowed length for vantorusername is 127 bytes",
         "Parameter value " + user + " for parameter VANTORUSERNAME is invalid"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        lay("OnDemand", "{}", "{}");
        writeFile(kFile, "[<STAGERETRYCOUNT>]\n5\n[<VANTORUSERNAME>]\n" + row.user + "\n[<VANTORPASSWORD>]\n"
                             + row.password + "\n");
        const KavoRun run = importConfig();
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(row.reason)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QString("Error while reading config file %1").arg(kFile))) << run.out.toStdString();
        EXPECT_EQ(logged(run, row.logLine), 1) << run.log.toStdString();
        EXPECT_FALSE(kavotest::squeezed(run.log + run.out).contains(QString::fromLatin1(password)));
        expectNothingApplied(run);
    }
}

// A self-update's internal block opens with "ISSELFUPDATE" "true": the
// request state after it is applied, one PUT per document. Before it, an
// internal entry is refused alone.
TEST_F(ImportCommand, InternalBlock)
{
    lay("OnDemand", "{}", "{}");
    writeFile(kFile, "[<ISSELFUPDATE>]\ntrue\n[<REQUESTSTATUS>]\nInstalling\n[<OPERATIONREQUESTOR>]\nZorbHalyard\n"
                     "[<ZORBMIRELPID>]\n4242\n[<VERIFY>]\nnoVerify\n[<STAGERETRYCOUNT>]\n4\n");
    KavoRun run = importConfig();
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    int n = 0;
    const Json::Value tool = onlyPut(run, kTool, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(tool["IsSelfUpdate"], true);
    EXPECT_EQ(tool["OperationRequestor"], "ZorbHalyard");
    EXPECT_EQ(tool["ZORBMIRELPID"], 4242);
    EXPECT_EQ(tool["Verify"], "noVerify");
    const Json::Value settings = onlyPut(run, kSettings, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(settings["RequestStatus"], "Installing");
    EXPECT_EQ(settings["StageRetryCount"], 4);

    lay("OnDemand", "{}", "{}");
    writeFile(kFile, "[<REQUESTSTATUS>]\nInstalling\n[<ISSELFUPDATE>]\ntrue\n[<VERIFY>]\nnoVerify\n");
    run = importConfig();
    const Json::Value opened = onlyPut(run, kTool, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(opened["IsSelfUpdate"], true);
    EXPECT_EQ(opened["Verify"], "noVerify");
    EXPECT_EQ(count(run, "PUT", kSettings), 0) << "the request state came before the block was opened";
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Idle");
}

// The inventory restore: with the file's own "ISSELFUPDATE" "true" the
// exported document goes back in one PUT without its four page members; a
// file that is missing, unreadable, not JSON, a link or over-size gives the
// log lines and no PUT, the import's result unchanged. Without a
// self-update the file is never looked at.
TEST_F(ImportCommand, InventoryRestore)
{
    const QByteArray exported = R"({"Type":"x","@odata.type":"#y","@odata.id":"/z","@odata.context":"/c",
        "ComponentInventory":[{"ComponentFileName":"a.kzexe","InstalledVersion":"1.0"}],
        "FailedComponents":["b.rpm"],"HasFailedDependencies":false})";
    enum Layout { Regular, Missing, Folder, NotJson, Link, OverSize };
    const struct
    {
        const char* label;
        Layout layout;
        bool selfUpdate;          // the file opens a self-update
        const char* logLine;      // "" none
    } rows[] = {
        {"restored", Regular, true, "Successfully imported system inventory name space content"},
        {"missing", Missing, true, "does not exists"},
        {"unreadable", Folder, true, "Failed to read from"},
        {"not JSON", NotJson, true, "Failed to create JSON out of"},
        {"a link", Link, true, "Failed to read from"},
        {"over 16 MiB", OverSize, true, "Failed to read from"},
        {"no self-update: not looked at", Regular, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        lay("OnDemand", "{}", "{}");
        QFile::remove(kInventoryFile);
        QDir(kInventoryFile).removeRecursively();
        QFile::remove("/var/tmp/kavo/elsewhere.json");
        switch (row.layout) {
        case Regular: writeFile(kInventoryFile, exported); break;
        case Missing: break;
        case Folder: QDir().mkpath(kInventoryFile); break;
        case NotJson: writeFile(kInventoryFile, "ComponentInventory: none"); break;
        case Link:
            writeFile("/var/tmp/kavo/elsewhere.json", exported);
            ASSERT_EQ(::symlink("/var/tmp/kavo/elsewhere.json", kInventoryFile), 0);
            break;
        case OverSize: {
            writeFile(kInventoryFile, exported);
            QFile file(kInventoryFile);
            ASSERT_TRUE(file.resize(CImportConfigCommandExecutor::kMaxInventoryFileSize + 1));
            break;
        }
        }
        writeFile(kFile, row.selfUpdate ? "[<ISSELFUPDATE>]\ntrue\n[<STAGERETRYCOUNT>]\n4\n" : "[<STAGERETRYCOUNT>]\n4\n");
        const KavoRun run = importConfig();
        EXPECT_EQ(run.status, 0) << run.out.toStdString();
        const auto puts = bodies(run, "PUT", kInventory);
        if (row.layout == Regular && row.selfUpdate) {
            ASSERT_EQ(puts.size(), 1u);
            for (const char* gone : {"Type", "@odata.type", "@odata.id", "@odata.context"})
                EXPECT_FALSE(puts[0].isMember(gone)) << gone;
            EXPECT_EQ(puts[0]["ComponentInventory"][0]["ComponentFileName"], "a.kzexe");
            EXPECT_EQ(puts[0]["FailedComponents"][0], "b.rpm");
        } else {
            EXPECT_TRUE(puts.empty());
        }
        EXPECT_EQ(logged(run, "Importing system inventory content"), row.selfUpdate ? 1 : 0);
        if (*row.logLine) {
            EXPECT_EQ(logged(run, row.logLine), 1) << run.log.toStdString();
        }
        if (row.layout != Regular) {
            EXPECT_EQ(logged(run, "Failed to import system inventory name space content"), 1);
        }
    }
    QDir(kInventoryFile).removeRecursively();
    QFile::remove(kInventoryFile);
}

} // namespace

namespace {

// What an import adds to the run's own traffic: no GET (the set run and its
// backup work on the documents the run loaded first), one PUT per changed
// document, and nothing for the inventory without a self-update.
TEST_F(ImportCommand, RequestsBeyondTheRunsOwn)
{
    const auto reads = [this](const KavoRun& run) {
        std::vector<std::string> out;
        const auto journal = m_sim.requests();
        for (size_t i = run.from; i < run.to && i < journal.size(); ++i)
            if (journal[i].method == "GET")
                out.push_back(journal[i].uri);
        std::sort(out.begin(), out.end());
        return out;
    };
    writeFile(kFile, "[<STAGERETRYCOUNT>]\n5\n[<POLLINGINTERVALINMINUTES>]\n30\n");
    lay("OnDemand", "{}", R"({"RequestStatus":"Staging"})");
    const KavoRun refused = importConfig();
    ASSERT_EQ(refused.status, 1);
    lay("OnDemand", "{}", "{}");
    const KavoRun applied = importConfig();
    ASSERT_EQ(applied.status, 0) << applied.out.toStdString();
    EXPECT_EQ(reads(applied), reads(refused));
    const std::vector<std::string> own = writes(refused);
    std::vector<std::string> extra;
    for (const std::string& w : writes(applied))
        if (std::find(own.begin(), own.end(), w) == own.end() || w.rfind("PUT", 0) == 0)
            extra.push_back(w);
    EXPECT_EQ(extra, (std::vector<std::string>{std::string("PUT ") + kSettings, std::string("PUT ") + kTool}));
}

} // namespace

namespace {

// IMPORTCONFIGFROMFENNIC from the command line: quiet, refused outside a
// self-update's "Installing" with nothing inserted; inside it, the bundle's
// public entries applied between one insert and one eject of the DVD.
TEST_F(ImportCommand, BundleFromTheCommandLine)
{
    const char* const url = "http://depot.example/bundles/Fennic-2024.03.iso";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    writeFile(scratch.filePath("tree/packages/zorbkavo-1.0.1-9.linux.x86_64_conf/kavo_cfg.dat"),
              "[<ISSELFUPDATE>]\ntrue\n[<REQUESTSTATUS>]\nIdle\n[<STAGERETRYCOUNT>]\n6\n");
    QString error;
    ASSERT_TRUE(kavotest::makeIso(scratch.filePath("tree"), scratch.filePath("b.iso"), &error)) << error.toStdString();
    m_sim.redfish().managers().hostMedia().mapImage(url, scratch.filePath("b.iso").toStdString());
    m_sim.redfish().managers().hostMedia().setView(sim::HostMedia::View::HostMount);
    writeFile("/fakehost/state/mounts", "/dev/sda1 on / type ext4 (rw)\n");
    const std::string dvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
    const auto drive = [&](const KavoRun& run) {
        std::vector<std::string> images;
        for (const Json::Value& body : bodies(run, "PATCH", dvd.c_str()))
            images.push_back(body["Image"].isNull() ? "eject" : "insert");
        return images;
    };
    const std::string settings = std::string(R"({"UriBaseline":")") + url + R"(","RequestStatus":)";

    lay("OnDemand", "{}", settings + R"("Installing"})");
    KavoRun run = kavo({"-importconfigfromfennic"}, false, "0.1");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.out.contains("ImportConfig")) << "quiet: " << run.out.toStdString();
    EXPECT_EQ(logged(run, "Current deploy status is Installing. ImportConfig command is not allowed"), 1);
    EXPECT_TRUE(drive(run).empty());

    lay("OnDemand", R"({"IsSelfUpdate":true})", settings + R"("Installing"})");
    run = kavo({"-importconfigfromfennic"}, false, "0.1");
    EXPECT_EQ(run.status, 0) << run.log.toStdString();
    EXPECT_EQ(drive(run), (std::vector<std::string>{"insert", "eject"}));
    EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], 6);
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Installing") << "a bundle carries no request state";
    EXPECT_FALSE(run.out.contains("Importing configuration settings")) << run.out.toStdString();
    EXPECT_FALSE(run.log.contains(url)) << "the bundle's URL reaches only the insert";

    // The drive busy: the mount's 28 ends the run with status 1, nothing
    // ejected, nothing applied.
    lay("OnDemand", R"({"IsSelfUpdate":true})", settings + R"("Installing"})");
    m_sim.redfish().managers().refuseNextInserts(3);
    run = kavo({"-importconfigfromfennic"}, false, "0.1");
    EXPECT_EQ(run.status, 1) << run.log.toStdString();
    EXPECT_EQ(logged(run, "Unable to mount Fennic because Vantor virtual media is busy"), 1) << run.log.toStdString();
    const auto attempts = drive(run);
    EXPECT_EQ(std::count(attempts.begin(), attempts.end(), "eject"), 0);
    EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], 3);
}

} // namespace
