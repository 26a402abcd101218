// The settings file: EXPORTCONFIG's files byte for byte, the summary, the
// failures of the export, the reader's rules and faults, and the round trip
// of everything the writer makes through the reader.
#include "SettingsFixture.h"

#include "CCommand.h"
#include "SettingsFileReader.h"
#include "SettingsFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using kavotest::SettingsFixture;
using kavotest::kInventory;
using kavotest::logCount;
using kavotest::raised;
using kavotest::readAll;

namespace {

const char* const kFile = "/var/tmp/kavo/x/settings.dat";

const char* const kPublicBlock = "[<FORCE>]\nNone\n[<ACTION>]\nIfNeeded\n[<REBOOTMESSAGE>]\n\n[<REBOOTDELAY>]\n60\n"
                                 "[<STAGINGDIRECTORY>]\n/var/tmp/kavo/stagingdirectory\n[<SAVELOGS>]\nfalse\n"
                                 "[<TPMBYPASSFLAG>]\nfalse\n[<POLLINGINTERVALINMINUTES>]\n60\n[<IGNOREWARNINGS>]\nfalse\n"
                                 "[<OPTIONALCOMPONENTS>]\nNone\n[<MODE>]\nOnDemand\n[<STAGERETRYCOUNT>]\n3\n"
                                 "[<ENABLEVANTORQUEUEDUPDATES>]\nfalse\n[<REBOOTALLOWED>]\nfalse\n";

class SettingsFile : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        QDir().mkpath("/var/tmp/kavo/x");
    }

    QSharedPointer<CCommandExecutor> exportTo(const QString& file, bool full = false, bool backup = false)
    {
        auto record = QSharedPointer<CHIntent>::create();
        record->amm("parameter_name", QStringLiteral("FILENAME"));
        record->amm("parameter_value", file);
        return QSharedPointer<CExportConfigCommandExecutor>::create(false, false, backup, m_session.tovi(),
                                                                    HIntentList{record}, full);
    }

    // The reader as the import executors use it.
    static SettingsFileReader reader(bool selfUpdate = false)
    {
        QHash<QString, int> publicTable, internalTable;
        CCommand::initSetCommandParamHash(publicTable, internalTable);
        return SettingsFileReader(SettingsFileReader::tableNameCheck(publicTable, internalTable),
                                  SettingsFileReader::setRulesValueCheck(selfUpdate, true));
    }

    static std::vector<std::string> named(const HIntentList& records)
    {
        std::vector<std::string> out;
        for (const auto& r : records) {
            bool ok = false;
            out.push_back((r->gs("parameter_name", ok) + "=" + r->gs("parameter_value", ok) + "#"
                           + QString::number(r->gi("parameter_index", ok)))
                              .toStdString());
        }
        return out;
    }

    // Each non-empty entry of the text as "NAME=value", in order.
    static std::vector<std::string> entries(const QString& text)
    {
        std::vector<std::string> out;
        const QStringList lines = text.split('\n');
        for (int i = 0; i + 1 < lines.size(); i += 2)
            if (!lines[i + 1].isEmpty())
                out.push_back((lines[i].mid(2, lines[i].size() - 4).toUpper() + "=" + lines[i + 1]).toStdString());
        return out;
    }
};

} // namespace

// The forms of the file, byte for byte.
TEST_F(SettingsFile, ExportedFiles)
{
    const std::string internalIdle = "[<ISSELFUPDATE>]\nfalse\n[<KAVOCOMPNAME>]\n\n[<SELFUPDATESTATUS>]\nCompleted\n"
                                     "[<OPERATIONREQUESTOR>]\nOS Administrator\n[<ZORBMIRELPID>]\n0\n"
                                     "[<REQUESTSTATUS>]\nIdle\n[<BASELINEVERSION>]\n\n"
                                     "[<BASELINEURI>]\nhttps://<********>h/b.iso\n[<INSTALLSTAGEOCCURREDMODE>]\n\n"
                                     "[<VERIFY>]\nnoVerify\n[<DirectDeploy>]\nfalse\n";
    std::string noStaging = kPublicBlock;
    noStaging.erase(noStaging.find("[<STAGINGDIRECTORY>]"), std::string("[<STAGINGDIRECTORY>]\n/var/tmp/kavo/stagingdirectory\n").size());
    const struct {
        const char* label;
        std::string tool, settings;
        bool full, backup;
        std::string expected;
        bool inventory;
    } cases[] = {
        {"public", "{}", "{}", false, false, kPublicBlock, false},
        {"an old service version", R"({"ServiceVersion":"2.3.5.12"})", "{}", false, false, noStaging, false},
        {"full form", "{}", R"({"UriBaseline":"https://u:p=a/s@s:w@h/b.iso"})", true, true,
         internalIdle + kPublicBlock, true},
        {"a self-update on the command line", R"({"IsSelfUpdate":true})", R"({"UriBaseline":"https://u:p@h/b.iso"})",
         false, false,
         "[<ISSELFUPDATE>]\ntrue\n" + internalIdle.substr(std::string("[<ISSELFUPDATE>]\nfalse\n").size()) + kPublicBlock,
         true},
        {"a backup during a self-update", R"({"IsSelfUpdate":true})", "{}", false, true, kPublicBlock, false},
        {"a message with line breaks", "{}",
         R"({"RebootOptions":{"Action":"Always","DelaySeconds":90,"RebootMessage":"x\n[<ISSELFUPDATE>]\r\ntrue"}})",
         false, false,
         std::string(kPublicBlock)
             .replace(std::string(kPublicBlock).find("IfNeeded\n[<REBOOTMESSAGE>]\n\n[<REBOOTDELAY>]\n60"),
                      std::string("IfNeeded\n[<REBOOTMESSAGE>]\n\n[<REBOOTDELAY>]\n60").size(),
                      "Always\n[<REBOOTMESSAGE>]\nx [<ISSELFUPDATE>] true\n[<REBOOTDELAY>]\n90"),
         false},
    };
    for (const auto& c : cases) {
        lay("OnDemand", c.tool, c.settings);
        m_sim.setPage(kInventory, R"({"@odata.id":"/inv","@odata.type":"#Inv","Type":"Inv","NodeStatus":"Success"})");
        QDir().mkpath("/var/tmp/kavo/stagingdirectory");
        QFile::remove("/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json");
        QFile::remove(kFile);
        m_session.freshTovi();
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(exportTo(kFile, c.full, c.backup), out), 0) << c.label;
        EXPECT_EQ(readAll(kFile).toStdString(), c.expected) << c.label;
        EXPECT_EQ(out.find("b.iso"), std::string::npos) << c.label << ": the summary shows no baseline\n" << out;
        EXPECT_EQ(QFile::exists("/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json"), c.inventory)
            << c.label;
        int inventoryReads = 0;
        for (const std::string& call : m_sim.calls())
            inventoryReads += call == "GET " + std::string(kInventory) ? 1 : 0;
        EXPECT_LE(inventoryReads, 1) << c.label;
        for (const std::string& call : m_sim.calls())
            EXPECT_EQ(call.rfind("GET ", 0), 0u) << c.label << " " << call;
        if (c.inventory) {
            EXPECT_EQ(readAll("/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json").toStdString(),
                      R"({"@odata.id":"/inv","NodeStatus":"Success"})")
                << c.label;
        }
        // Whatever the writer made reads back, one record per non-empty entry.
        HIntentList read;
        EXPECT_TRUE(reader(true).read(kFile, read)) << c.label;
        std::vector<std::string> got;
        for (const std::string& r : named(read))
            got.push_back(r.substr(0, r.rfind('#')));
        EXPECT_EQ(got, entries(QString::fromStdString(c.expected))) << c.label;
    }
}

// A link planted at the inventory file's path in the staging folder before
// a self-update's export: the link is replaced by the exported file, and
// what it pointed at (a file, or a name not yet taken) is left alone.
TEST_F(SettingsFile, InventoryFileReplacesALinkAtItsPath)
{
    const QString inventory = "/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json";
    const QString victim = "/var/tmp/kavo/x/victim";
    for (const bool victimExists : {true, false}) {
        SCOPED_TRACE(victimExists ? "a link to a file" : "a dangling link");
        lay("OnDemand", R"({"IsSelfUpdate":true})", "{}");
        m_sim.setPage(kInventory, R"({"@odata.type":"#Inv","NodeStatus":"Success"})");
        QDir().mkpath("/var/tmp/kavo/stagingdirectory");
        QFile::remove(inventory);
        QFile::remove(victim);
        if (victimExists) {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        ASSERT_TRUE(QFile::link(victim, inventory));
        m_session.freshTovi();
        std::string out;
        EXPECT_EQ(run(exportTo(kFile), out), 0);
        EXPECT_FALSE(QFileInfo(inventory).isSymLink());
        EXPECT_EQ(readAll(inventory).toStdString(), R"({"NodeStatus":"Success"})");
        EXPECT_EQ(QFile::exists(victim), victimExists);
        if (victimExists) {
            EXPECT_EQ(readAll(victim), "kept");
        }
    }
}

// The inventory goes only into a staging folder the staging-folder rule
// accepts; the settings file is written all the same.
TEST_F(SettingsFile, InventoryFileOnlyIntoAnAcceptedStagingFolder)
{
    lay("OnDemand", R"({"IsSelfUpdate":true,"StagingDirectory":"/var/log"})", "{}");
    m_sim.setPage(kInventory, R"({"NodeStatus":"Success"})");
    m_session.freshTovi();
    std::string out;
    EXPECT_EQ(run(exportTo(kFile), out), 0) << out;
    EXPECT_TRUE(QFile::exists(kFile));
    EXPECT_FALSE(QFile::exists("/var/log/ExportedSystemInventoryData.json"));
    EXPECT_EQ(logCount("ERROR", "The staging directory /var/log is the system folder /var/log; system inventory "
                                "export failed"),
              1);
}

// Values the settings document check lets through no further than the
// writer: whatever it writes reads back, the rest is left out with an ERROR.
TEST_F(SettingsFile, WriterLeavesOutWhatWouldNotReadBack)
{
    const struct { const char* key; int id; QString value; const char* written; } cases[] = {
        {"REBOOTDELAY", 9, "-3276890", nullptr},
        {"REBOOTDELAY", 9, "30", nullptr},
        {"REBOOTMESSAGE", 8, QString(257, 'm'), nullptr},
        {"REBOOTMESSAGE", 8, "[<MODE>]", nullptr},
        {"REBOOTMESSAGE", 8, "a\r\nb\rc\nd", "[<REBOOTMESSAGE>]\na b c d\n"},
        {"REBOOTMESSAGE", 8, "", "[<REBOOTMESSAGE>]\n\n"},
        {"FORCE", 4, "", "[<FORCE>]\n\n"},
        {"REBOOTDELAY", 9, "60", "[<REBOOTDELAY>]\n60\n"},
    };
    for (const auto& c : cases) {
        SettingsFileWriter writer;
        EXPECT_EQ(writer.add(c.key, c.id, c.value), c.written != nullptr) << c.key << " " << c.value.toStdString();
        EXPECT_EQ(writer.content().toStdString(), c.written ? c.written : "") << c.key;
    }
    EXPECT_EQ(logCount("ERROR", "The value of REBOOTDELAY would not read back; the entry is left out of the settings file"), 2);
    EXPECT_EQ(logCount("ERROR", "The value of REBOOTMESSAGE would not read back; the entry is left out of the settings file"), 2);
}

// The command line's console: the summary lines padded to 50 and 50, then
// the success line; an unwritable target: the failure, 1, the earlier file
// unchanged, also when the write runs out of room; the dated default name
// beside the program.
TEST_F(SettingsFile, ExportConsoleAndFailures)
{
    std::string out;
    // An earlier, longer file of the name is replaced whole.
    {
        QFile earlier(kFile);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(run(exportTo(kFile), out), 0);
    EXPECT_EQ(readAll(kFile).toStdString(), kPublicBlock);
    const QStringList lines = QString::fromStdString(out).split('\n');
    ASSERT_GE(lines.size(), 16) << out;
    EXPECT_EQ(lines[0], QString("Exporting configuration setting to %1").arg(kFile));
    EXPECT_EQ(lines[1], QString("ForceOptions").leftJustified(50, '.') + ":  " + QString("None").leftJustified(50));
    EXPECT_EQ(lines[14], QString("RebootAllowed").leftJustified(50, '.') + ":  " + QString("false").leftJustified(50));
    EXPECT_EQ(lines[16], QString("Exported to %1 successfully").arg(kFile));

    const QByteArray earlier = readAll("/etc/hostname");
    EXPECT_EQ(run(exportTo("/etc/hostname"), out), 1);
    EXPECT_EQ(out, "Failed to export: Unable to create /etc/hostname file\n");
    EXPECT_EQ(readAll("/etc/hostname"), earlier);
    // The full form's inventory goes out all the same; the result stays 1.
    const QString inventory = "/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json";
    QDir().mkpath("/var/tmp/kavo/stagingdirectory");
    QFile::remove(inventory);
    EXPECT_EQ(run(exportTo("/etc/hostname", true), out), 1);
    EXPECT_EQ(readAll("/etc/hostname"), earlier);
    EXPECT_TRUE(QFile::exists(inventory));

    // A write that runs out of room (here the file size limit, as a full
    // disk would) fails the export and leaves the earlier file and no other
    // (the console, captured to a file too, is cut by the limit).
    QDir().mkpath("/var/tmp/kavo/room");
    EXPECT_EQ(run(exportTo("/var/tmp/kavo/room/kept.dat"), out), 0);
    const QByteArray kept = readAll("/var/tmp/kavo/room/kept.dat");
    EXPECT_EQ(withFileSizeLimit(64, [&] { return run(exportTo("/var/tmp/kavo/room/kept.dat"), out); }), 1);
    EXPECT_EQ(readAll("/var/tmp/kavo/room/kept.dat"), kept);
    EXPECT_EQ(QDir("/var/tmp/kavo/room").entryList(QDir::Files | QDir::Hidden), QStringList{"kept.dat"});

    // A link at the target is replaced, never written through.
    QFile::link("/var/tmp/kavo/x/victim", "/var/tmp/kavo/x/link.dat");
    EXPECT_EQ(run(exportTo("/var/tmp/kavo/x/link.dat"), out), 0);
    EXPECT_FALSE(QFile::exists("/var/tmp/kavo/x/victim"));
    EXPECT_FALSE(QFileInfo("/var/tmp/kavo/x/link.dat").isSymLink());

    // A relative name is taken from the working folder.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent("/var/tmp/kavo/x"));
    QFile::remove("/var/tmp/kavo/x/relative.dat");
    EXPECT_EQ(run(exportTo("relative.dat"), out), 0);
    QDir::setCurrent(workingFolder);
    EXPECT_EQ(readAll("/var/tmp/kavo/x/relative.dat").toStdString(), kPublicBlock);
    EXPECT_NE(out.find("Exported to relative.dat successfully\n"), std::string::npos) << out;

    // No name: the dated default beside the program, named in the console.
    EXPECT_EQ(run(exportTo(""), out), 0);
    const QRegularExpressionMatch exported =
        QRegularExpression("Exported to (\\S+) successfully\n$").match(QString::fromStdString(out));
    ASSERT_TRUE(exported.hasMatch()) << out;
    EXPECT_EQ(QFileInfo(exported.captured(1)).absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(readAll(exported.captured(1)).toStdString(), kPublicBlock);
    QFile::remove(exported.captured(1));

    CExportConfigCommandExecutor dated(false, true, false, m_session.tovi(), {}, false);
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(QCoreApplication::applicationDirPath())
                                   + "/KavoToolsConfiguration_\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d\\.dat$")
                    .match(dated.formConfigFileName())
                    .hasMatch())
        << dated.formConfigFileName().toStdString();

    // Settings the document check refuses (no "RebootOptions"): the read
    // raises before anything is written.
    lay("OnDemand", "{}", R"({"RebootOptions":null})");
    QFile::remove(kFile);
    EXPECT_NE(raised([&] { exportTo(kFile)->execute(); }), "");
    EXPECT_FALSE(QFile::exists(kFile));
}

// A folder the user names is reached through links, as /scratch and the
// datastores are on every host; a link at the file itself is still replaced,
// its target left as it was.
TEST_F(SettingsFile, ExportThroughALinkedFolder)
{
    const QString datastore = "/vmfs/volumes/5f1e-77aa";
    QDir().mkpath(datastore);
    QFile::remove("/scratch");
    ASSERT_TRUE(QFile::link(datastore, "/scratch"));
    std::string out;
    EXPECT_EQ(run(exportTo("/scratch/kavo.dat"), out), 0) << out;
    EXPECT_EQ(readAll(datastore + "/kavo.dat").toStdString(), kPublicBlock);

    {
        QFile victim("/var/tmp/victim.dat");
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("the victim's own");
    }
    QFile::remove(datastore + "/kavo.dat");
    ASSERT_TRUE(QFile::link("/var/tmp/victim.dat", datastore + "/kavo.dat"));
    EXPECT_EQ(run(exportTo("/scratch/kavo.dat"), out), 0) << out;
    EXPECT_FALSE(QFileInfo(datastore + "/kavo.dat").isSymLink());
    EXPECT_EQ(readAll(datastore + "/kavo.dat").toStdString(), kPublicBlock);
    EXPECT_EQ(readAll("/var/tmp/victim.dat"), "the victim's own");
    QFile::remove("/scratch");
}

// Where the automatic backups go: a bare name into the canonical temporary
// folder; the installation's backup into the program's configuration folder,
// made 0700 when missing or wider, never through a link or into another
// user's folder.
TEST_F(SettingsFile, BackupFolders)
{
    const QString config = "/opt/kavo/config";
    const QString installing = config + "/backup_cfg_installing.dat";
    const auto backup = [this](const char* name) {
        return CCommandExecutorFactory::formExportConfigCommandExecutorObject(false, true, name, m_session.tovi(),
                                                                              true);
    };
    std::string out;
    QFile::remove(kBackup);
    EXPECT_EQ(run(backup("backup_cfg.dat"), out), 0);
    EXPECT_TRUE(readAll(kBackup).startsWith("[<ISSELFUPDATE>]\nfalse\n"));
    EXPECT_EQ(out, "") << "a backup is quiet";

    const struct {
        const char* label;
        std::function<void()> layOut;
        int result;
        bool otherUser;
    } cases[] = {
        {"missing", [] {}, 0, false},
        {"open to every reader, as installed",
         [&] {
             QDir().mkpath(config);
             ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
         },
         0, false},
        {"a link", [&] { QDir().mkpath("/var/tmp/kavo/x/elsewhere"); QFile::link("/var/tmp/kavo/x/elsewhere", config); },
         1, false},
        {"another user's", [&] { QDir().mkpath(config); ASSERT_EQ(::chown(QFile::encodeName(config).constData(), 4321, 4321), 0); },
         1, true},
    };
    for (const auto& c : cases) {
        if (c.otherUser && ::geteuid() != 0)
            continue;   // only root can hand a folder to another user
        QFile::remove(config);
        QDir(config).removeRecursively();
        QDir("/var/tmp/kavo/x/elsewhere").removeRecursively();
        c.layOut();
        EXPECT_EQ(run(backup("../config/backup_cfg_installing.dat"), out), c.result) << c.label;
        EXPECT_EQ(QFile::exists(installing), c.result == 0) << c.label;
        EXPECT_TRUE(QDir("/var/tmp/kavo/x/elsewhere").isEmpty()) << c.label;
        struct stat info {};
        if (c.result == 0 && ::stat(QFile::encodeName(config).constData(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 07777, 0700u) << c.label;
        }
    }
    QFile::remove(config);
    QDir(config).removeRecursively();
}

// The reader's rules: comments and blanks anywhere, CRLF, names in any case
// with blanks inside the markers, "DirectDeploy", names left without a value.
TEST_F(SettingsFile, ReaderRules)
{
    const struct {
        const char* label;
        QByteArray text;
        std::vector<std::string> records;
    } cases[] = {
        {"empty", "", {}},
        {"only comments", "# one\n// two\n\n   \n", {}},
        {"CRLF and comments between", "[<MODE>]\r\n# note\r\n\r\nAutoStage\r\n[<SAVELOGS>]\r\ntrue\r\n",
         {"MODE=AutoStage#2", "SAVELOGS=true#11"}},
        {"blanks and small letters", "[<  mode >]\n  OnDemand  \n", {"MODE=OnDemand#2"}},
        {"DirectDeploy", "[<DirectDeploy>]\ntrue\n", {"DIRECTDEPLOY=true#27"}},
        {"a name without value is dropped", "[<REBOOTMESSAGE>]\n\n[<MODE>]\nOnDemand\n[<VERIFY>]\n",
         {"MODE=OnDemand#2"}},
        {"a value that reads as a comment", "[<REBOOTMESSAGE>]\n# hi\n", {}},
        {"no closing marker is a value", "[<REBOOTMESSAGE>]\n[<MODE\n", {"REBOOTMESSAGE=[<MODE#8"}},
        {"one value with markers inside", "[<REBOOTMESSAGE>]\nx [<ISSELFUPDATE>] true\n",
         {"REBOOTMESSAGE=x [<ISSELFUPDATE>] true#8"}},
        {"logins of a file made by hand", "[<VANTORUSERNAME>]\nadmin\n[<VANTORPASSWORD>]\n#x\n",
         {"VANTORUSERNAME=admin#25"}},
        {"twice", "[<MODE>]\nOnDemand\n[<MODE>]\nAutoStage\n", {"MODE=OnDemand#2", "MODE=AutoStage#2"}},
    };
    for (const auto& c : cases) {
        HIntentList records;
        EXPECT_TRUE(reader().readBytes(c.text, records)) << c.label;
        EXPECT_EQ(named(records), c.records) << c.label;
    }
}

// The faults: false with the log line, the records before the fault kept.
TEST_F(SettingsFile, ReaderFaults)
{
    const struct {
        const char* label;
        QByteArray text;
        QString line;
        size_t kept;
    } cases[] = {
        {"empty name", "[<MODE>]\nOnDemand\n[<   >]\nx\n", "Parameter name is an empty string; config file incorrect", 1},
        {"unknown name", "[<MODE>]\nOnDemand\n[<colour>]\nred\n", "Parameter name COLOUR is invalid", 1},
        {"value first", "OnDemand\n", "Parameter followed by multiple values", 0},
        {"two values", "[<MODE>]\nOnDemand\nAutoStage\n", "Parameter followed by multiple values", 1},
        {"refused value", "[<REBOOTDELAY>]\n-3276890\n", "Parameter value -3276890 for parameter REBOOTDELAY is invalid",
         0},
        {"refused URI, masked", "[<BASELINEURI>]\nhttps://u:secret@h/b.img\n",
         "Parameter value https://<********>h/b.img for parameter BASELINEURI is invalid", 0},
    };
    for (const auto& c : cases) {
        HIntentList records;
        const int before = logCount("INFO", c.line);
        EXPECT_FALSE(reader().readBytes(c.text, records)) << c.label;
        EXPECT_EQ(records.size(), int(c.kept)) << c.label;
        EXPECT_EQ(logCount("INFO", c.line), before + 1) << c.label;
    }
    EXPECT_FALSE(kavotest::logText().contains("secret"));

    HIntentList records;
    EXPECT_FALSE(reader().read("/var/tmp/kavo/x/missing.dat", records));
    EXPECT_EQ(logCount("INFO", "File read operation failed"), 1);
    QFile big(kFile);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(SettingsFileReader::kMaxFileSize, '#') + "\n");
    big.close();
    EXPECT_FALSE(reader().read(kFile, records));
    EXPECT_EQ(logCount("INFO", QString("Settings file %1 is larger than 1048576 bytes; not read").arg(kFile)), 1);
}

// A refusal logged where the reader refuses names that line, under the name
// the reader's lines show, whichever refusal it is.
TEST_F(SettingsFile, ReaderLinesNameTheLineThatWroteThem)
{
    const QString code = kavotest::sourceDir() + "/src/settings/SettingsFileReader.cpp";
    const struct {
        QByteArray text;
        QString line;
        const char* written;
    } cases[] = {
        {"[<MODE>]\nOnDemand\n[<colour>]\nred\n", "Parameter name COLOUR is invalid", "\"Parameter name %1 is invalid\""},
        {"OnDemand\n", "Parameter followed by multiple values", "\"Parameter followed by multiple values\""},
    };
    for (const auto& c : cases) {
        HIntentList records;
        EXPECT_FALSE(reader().readBytes(c.text, records)) << c.written;
        const int written = kavotest::statementLineOf(code, c.written);
        ASSERT_NE(written, 0) << c.written;
        EXPECT_EQ(kavotest::placeOfIn(CGlobal::g_gLogFilepath, c.line),
                  QStringLiteral("settingsfilereader:%1").arg(written));
    }
}
