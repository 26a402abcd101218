// The settings backups restored by the real kavo in the sandbox against the
// controller simulator: EXPORTCONFIG into IMPORTCONFIG on a fresh
// controller, member by member; the installation's backup restored at the
// start of an on-demand run when the tool's page was lost; a provider of an
// earlier version replaced with its settings carried over.
#include "ImportFixture.h"

#include <QFile>

using kavotest::ImportFixture;
using kavotest::fileText;
using kavotest::json;
using kavotest::kInventory;
using kavotest::kNowSeconds;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::readAll;
using kavotest::stopAnyService;
using kavotest::text;
using kavotest::waitForServicePid;
using kavotest::writeFile;

namespace {

// A non-default value in every public member: where it lives and its value.
struct Member
{
    const char* page;     // "tool" or "settings"
    const char* object;   // a child object of the page, or "" for the page
    const char* member;
    const char* value;    // JSON
    bool sideEffect;      // applying it starts the service or moves a folder
};

const Member kPublic[] = {
    {"tool", "", "Mode", R"("AutoStage")", true},
    {"tool", "", "PollingIntervalInMinutes", "30", false},
    {"tool", "", "StagingDirectory", R"("/var/tmp/staging2")", true},
    {"settings", "InstallationOptions", "Rewrite", "true", false},
    {"settings", "InstallationOptions", "Downgrade", "true", false},
    {"settings", "RebootOptions", "Action", R"("Always")", false},
    {"settings", "RebootOptions", "RebootMessage", R"("Going down")", false},
    {"settings", "RebootOptions", "DelaySeconds", "120", false},
    {"settings", "", "SaveLogs", "true", false},
    {"settings", "", "TpmByPassFlag", "true", false},
    {"settings", "", "IgnoreWarnings", "true", false},
    // Spelt as the installed page spells it.
    {"settings", "OptionalComponents", "Brume", "true", false},
    {"settings", "OptionalComponents", "WBEM", "true", false},
    {"settings", "", "StageRetryCount", "5", false},
    {"settings", "", "EnableVantorQueuedUpdates", "true", false},
    {"settings", "", "RebootAllowed", "true", false},
};

class ImportRestore : public ImportFixture
{
protected:
    void TearDown() override
    {
        QDir("/var/tmp/staging2").removeRecursively();
        ImportFixture::TearDown();
    }

    // The pages of the controller with every public member changed, and
    // `more` members of the tool's page.
    // Without `all`, the members with a side effect keep their defaults.
    void layNonDefault(bool all, const std::string& toolMore = "{}", const std::string& settingsMore = "{}")
    {
        Json::Value tool = json(toolMore);
        Json::Value settings = json(settingsMore);
        tool["Mode"] = "OnDemand";
        for (const Member& m : kPublic) {
            if (m.sideEffect && !all)
                continue;
            Json::Value& page = std::string(m.page) == "tool" ? tool : settings;
            Json::Value& at = *m.object ? page[m.object] : page;
            at[m.member] = json(m.value);
        }
        // The child objects whole, as the controller keeps them.
        settings["InstallationOptions"]["FirmwareOnly"] = false;
        settings["InstallationOptions"]["SoftwareOnly"] = false;
        settings["OptionalComponents"]["SNMP"] = false;
        const std::string mode = tool["Mode"].asString();
        tool.removeMember("Mode");
        lay(mode, text(tool), text(settings));
    }

    // The members of kPublic as the controller now holds them, one line each.
    std::vector<std::string> publicMembers(bool all)
    {
        std::vector<std::string> out;
        for (const Member& m : kPublic) {
            if (m.sideEffect && !all)
                continue;
            const Json::Value page = m_sim.page(std::string(m.page) == "tool" ? kTool : kSettings);
            const Json::Value at = *m.object ? page[m.object][m.member] : page[m.member];
            out.push_back(std::string(m.object) + "/" + m.member + "=" + text(at));
        }
        return out;
    }

    static std::vector<std::string> expectedMembers(bool all)
    {
        std::vector<std::string> out;
        for (const Member& m : kPublic)
            if (all || !m.sideEffect)
                out.push_back(std::string(m.object) + "/" + m.member + "=" + text(json(m.value)));
        return out;
    }

    // A controller as it comes new: no provider, no page.
    void freshController()
    {
        m_session.reset();
        ASSERT_TRUE(m_sim.start(simulatorOptions()));
        m_sim.redfish().managers().setDateTime(kNowSeconds);
    }
};

// EXPORTCONFIG on a controller with a non-default value in every public
// member, IMPORTCONFIG of that file on a fresh one: each member equal; a
// masked baseline is never stored; an empty value is not restored.
TEST_F(ImportRestore, RoundTripIntoAFreshController)
{
    layNonDefault(true);
    const QString file = "/var/tmp/kavo/import/exported.dat";
    const KavoRun exported = kavo({"-exportconfig", file});
    ASSERT_EQ(exported.status, 0) << exported.out.toStdString();
    stopAnyService();

    freshController();
    const KavoRun imported = importConfig(file);
    EXPECT_EQ(imported.status, 0) << imported.out.toStdString();
    EXPECT_GT(waitForServicePid(), 0) << "the automatic mode's service started";
    stopAnyService();
    EXPECT_EQ(publicMembers(true), expectedMembers(true));
    // The set run's writes: one PUT of each document, no inventory.
    EXPECT_EQ(count(imported, "PUT", kTool), 2) << "the registration's, then the import's";
    EXPECT_EQ(count(imported, "PUT", kSettings), 2) << "the registration's, then the import's";
    EXPECT_EQ(count(imported, "PUT", kInventory), 1) << "the registration's only";

    // A masked baseline from a full export, and an empty message: the
    // baseline refused alone (the set run's 15 stands only when nothing was
    // written, and the retry count was).
    writeFile(kFile, "[<BASELINEURI>]\nhttps://<********>@depot.example/b.iso\n[<REBOOTMESSAGE>]\n\n"
                     "[<STAGERETRYCOUNT>]\n2\n");
    const KavoRun masked = importConfig();
    EXPECT_EQ(masked.status, 0) << masked.out.toStdString();
    EXPECT_TRUE(masked.out.contains("Argument value provided is invalid 10")) << masked.out.toStdString();
    stopAnyService();
    EXPECT_EQ(m_sim.page(kSettings)["UriBaseline"], "None");
    EXPECT_EQ(m_sim.page(kSettings)["RebootOptions"]["RebootMessage"], "Going down");
    EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], 2);
    for (const auto& r : m_sim.requests())
        EXPECT_EQ(r.body.find("<********>"), std::string::npos) << r.method << " " << r.uri;
}

// The installation's backup (full form, as a deployment takes it) at the
// start of an on-demand command in "Installing": imported with everything
// when one GET of the tool's page finds it lost (204: never written again;
// 404: the provider gone), deleted when the page is there, kept when the GET
// fails; nothing without a file. The command goes on in every case.
TEST_F(ImportRestore, InstallationBackupRestoredAtTheStartOfACommand)
{
    enum Edit { Dropped, ProviderGone, Present, GetFails, NoFile };
    const struct
    {
        const char* label;
        Edit edit;
        bool selfUpdate;   // the backup's internal block opens
        bool imported;
        bool kept;         // the backup left for the next command
    } rows[] = {
        {"page dropped (204)", Dropped, false, true, false},
        {"provider gone (404), self-update", ProviderGone, true, true, false},
        {"page present", Present, false, false, false},
        {"GET fails (500)", GetFails, false, false, true},
        {"no backup", NoFile, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        layNonDefault(false, row.selfUpdate ? R"({"IsSelfUpdate":true,"OperationRequestor":"ZorbHalyard"})" : "{}",
                      R"({"RequestStatus":"Installing"})");
        m_sim.setPage(kInventory, R"({"ComponentInventory":[{"ComponentFileName":"a.kzexe"}],"FailedComponents":[]})");
        QFile::remove(kInstallingBackup);
        QFile::remove(kInventoryFile);
        if (row.edit != NoFile)
            exportTo(kInstallingBackup, true);
        switch (row.edit) {
        case Dropped:
            m_sim.redfish().namespaces().removePage(kTool);
            break;
        case ProviderGone:
            ASSERT_EQ(m_session.adapter().deregisterZorbToolsNS(), 0);
            break;
        case GetFails:
            m_sim.script("GET", kTool, 500, "{}", 3);
            break;
        case Present:
        case NoFile:
            break;
        }
        QFile::remove(kBackup);
        const QString after = "/var/tmp/kavo/import/after.dat";
        QFile::remove(after);
        const KavoRun run = kavo({"-exportconfig", after});
        stopAnyService();
        EXPECT_EQ(run.status, 0) << run.out.toStdString();
        EXPECT_TRUE(QFile::exists(after)) << "the command went on";
        EXPECT_EQ(QFile::exists(kInstallingBackup), row.kept);
        EXPECT_FALSE(run.out.contains("Importing configuration settings")) << "quiet";
        int restored = 0;   // the registration of a lost provider PUTs an empty one first
        for (const Json::Value& put : bodies(run, "PUT", kInventory))
            restored += put["ComponentInventory"][0]["ComponentFileName"] == "a.kzexe" ? 1 : 0;
        EXPECT_EQ(restored, row.imported ? 1 : 0) << run.log.toStdString();
        EXPECT_EQ(QFile::exists(kBackup), row.imported) << "the set run's backup";
        if (row.imported) {
            EXPECT_EQ(publicMembers(false), expectedMembers(false)) << run.log.toStdString();
            EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"].asBool(), row.selfUpdate);
            if (row.selfUpdate) {
                EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Installing");
                EXPECT_EQ(m_sim.page(kTool)["OperationRequestor"], "ZorbHalyard");
            }
        } else {
            for (const char* page : {kTool, kSettings})
                EXPECT_EQ(count(run, "PUT", page), 0) << page;
        }
    }
}

// The installation's backup whose import fails (the tool's page lost, the
// controller refusing the PUTs of the settings) is kept, the failure
// logged; the command goes on. The failed import made the tool's page again,
// with defaults, so the backup is kept as a restore still owed: the next
// command imports it, the PUTs taken again, and only then removes it.
TEST_F(ImportRestore, InstallationBackupKeptUntilItsImportSucceeds)
{
    const QString owed = "/opt/kavo/config/backup_cfg_restoring.dat";
    layNonDefault(false, R"({"IsSelfUpdate":true,"OperationRequestor":"ZorbHalyard"})",
                  R"({"RequestStatus":"Installing"})");
    exportTo(kInstallingBackup, true);
    const QByteArray backup = readAll(kInstallingBackup);
    m_sim.redfish().namespaces().removePage(kTool);
    m_sim.script("PUT", kSettings, 500, "{}", -1);
    const QString after = "/var/tmp/kavo/import/after.dat";
    const KavoRun failed = kavo({"-exportconfig", after});
    stopAnyService();
    EXPECT_EQ(failed.status, 0) << failed.out.toStdString();
    EXPECT_GT(count(failed, "PUT", kSettings), 0) << "the import was tried";
    EXPECT_FALSE(m_sim.page(kTool).isNull()) << "the failed import made the page again";
    EXPECT_EQ(readAll(owed), backup) << "the backup is kept as it was";
    EXPECT_FALSE(QFile::exists(kInstallingBackup));
    EXPECT_EQ(logged(failed, "Unable to import settings from backup"), 1) << failed.log.toStdString();
    EXPECT_EQ(logged(failed, QString("The installation's settings backup %1 could not be imported").arg(owed)), 1)
        << failed.log.toStdString();
    EXPECT_EQ(logged(failed, "it is kept for the next run"), 1);

    // A later installation's backup, whose import fails too, takes the place
    // of the one still owed.
    ASSERT_TRUE(QFile::copy(owed, kInstallingBackup));
    const KavoRun again = kavo({"-exportconfig", after});
    stopAnyService();
    EXPECT_EQ(logged(again, "KAVO name space was lost; importing the installation's settings backup"), 1)
        << again.log.toStdString();
    EXPECT_EQ(readAll(owed), backup);
    EXPECT_FALSE(QFile::exists(kInstallingBackup));

    m_sim.redfish().clearScripts();
    const KavoRun restored = kavo({"-exportconfig", after});
    stopAnyService();
    EXPECT_EQ(restored.status, 0) << restored.out.toStdString();
    EXPECT_EQ(logged(restored, "The last import of the installation's settings backup failed; importing it again"), 1)
        << restored.log.toStdString();
    EXPECT_FALSE(QFile::exists(owed));
    EXPECT_FALSE(QFile::exists(kInstallingBackup));
    EXPECT_EQ(publicMembers(false), expectedMembers(false)) << restored.log.toStdString();
    EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"].asBool(), true);
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Installing");
}

// A provider of an earlier version during a self-update: the settings are
// backed up in full form before the old provider is removed, the provider
// registered again, the settings and the request state imported back, and
// "IsSelfUpdate" false afterwards. The current provider in an "Offline"
// mode outside the offline environment: "Idle", the SET backup imported,
// "Online".
TEST_F(ImportRestore, ProviderMigration)
{
    layNonDefault(false, R"({"@odata.type":"#KAVO.v2_3_0.KAVO","IsSelfUpdate":true,"OperationRequestor":"ZorbHalyard"})",
                  R"({"RequestStatus":"Installing"})");
    QFile::remove("/var/tmp/kavo/backup_cfg_selfupdate.dat");
    KavoRun run = kavo({"-exportconfig", "/var/tmp/kavo/import/after.dat"});
    stopAnyService();
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    const QString backup = fileText("/var/tmp/kavo/backup_cfg_selfupdate.dat");
    EXPECT_TRUE(backup.startsWith("[<ISSELFUPDATE>]\ntrue\n")) << backup.toStdString();
    int deletes = 0;
    for (const std::string& w : writes(run))
        deletes += w.rfind("DELETE /redfish/v1/Providers", 0) == 0 ? 1 : 0;
    EXPECT_EQ(deletes, 1) << testing::PrintToString(writes(run));
    EXPECT_EQ(m_sim.redfish().tree().document("/redfish/v1/Providers")["Members@odata.count"].asInt(), 2)
        << "registered again beside the manager's";
    EXPECT_EQ(publicMembers(false), expectedMembers(false));
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Installing");
    EXPECT_EQ(m_sim.page(kTool)["OperationRequestor"], "ZorbHalyard");
    EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"], false);
    EXPECT_EQ(m_sim.page(kTool)["@odata.type"], "#KAVO.v2_4_0.KAVO");
    // The inventory exported was the registration's empty one: nothing is
    // restored, so the page stays one a later run can read.
    EXPECT_EQ(logged(run, "holds no inventory; nothing to restore"), 1);
    EXPECT_FALSE(m_sim.page(kInventory).empty());

    // The import failing (the settings' PUT refused after the provider came
    // back) still ends the self-update.
    lay("OnDemand", R"({"@odata.type":"#KAVO.v2_3_0.KAVO","IsSelfUpdate":true})", R"({"RequestStatus":"Installing"})");
    sim::RedfishService::Scripted refused;   // the registration's PUT through, the import's refused
    refused.status = 500;
    refused.times = 3;
    refused.through = 1;
    m_sim.redfish().script("PUT", kSettings, refused);
    run = kavo({"-exportconfig", "/var/tmp/kavo/import/after.dat"});
    stopAnyService();
    EXPECT_EQ(logged(run, "Unable to import settings from backup"), 1) << run.log.toStdString() << run.out.toStdString();
    EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"], false) << run.log.toStdString();

    // The current provider, "Offline" in an online environment.
    lay("OnDemand", "{}", R"({"OperationMode":"Offline","RequestStatus":"Staged"})");
    writeFile("/var/tmp/kavo/backup_cfg.dat", "[<STAGERETRYCOUNT>]\n7\n");
    run = kavo({"-exportconfig", "/var/tmp/kavo/import/after.dat"});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(m_sim.page(kSettings)["OperationMode"], "Online");
    EXPECT_EQ(m_sim.page(kSettings)["StageRetryCount"], 7);
    EXPECT_EQ(m_sim.page(kSettings)["RequestStatus"], "Idle");
}

} // namespace

// The inventory a self-update's import restores is read only out of a
// staging folder the rule accepts: one holding files kavo did not put there
// is judged first and nothing of it reaches the controller.
TEST_F(ImportRestore, TheInventoryOnlyOutOfAFolderTheRuleAccepts)
{
    const char* const inventory = R"({"NodeStatus":"Success"})";
    const struct {
        const char* folder;
        int puts;              // PUTs of the inventory
        const char* logged;    // a line of the log, when refused
    } cases[] = {
        {kStaging, 1, nullptr},
        {"/var/tmp/other", 0,
         "The staging directory /var/tmp/other holds files that kavo did not put there: empty it or choose another "
         "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        writeFile(QString(c.folder) + "/ExportedSystemInventoryData.json", inventory);
        writeFile(QString(c.folder) + "/other.dat", "someone else's");
        lay("OnDemand", std::string(R"({"IsSelfUpdate":true,"StagingDirectory":")") + c.folder + "\"}", "{}");
        writeFile(kFile, "[<STAGERETRYCOUNT>]\n2\n");
        const KavoRun imported = importConfig();
        EXPECT_EQ(imported.status, 0) << imported.out.toStdString();
        EXPECT_EQ(count(imported, "PUT", kInventory), c.puts);
        if (c.logged) {
            EXPECT_EQ(logged(imported, c.logged), 1) << imported.log.toStdString();
        }
    }
}
