// The engine's input file as the fake engine reads it: it decrypts the file
// with OpenSSL under the key it got on standard input and records the text,
// which must be the pass's lines byte for byte. The key is new for every
// pass and seen by the engine alone; the file is 0600 and never written
// through a link; the login block reaches neither log nor console.
#include "EngineFixture.h"

#include <QRegularExpression>

#include <set>

using kavotest::EngineFixture;
using kavotest::readAll;
using kavotest::writeFile;
using kavotest::json;
using kavotest::logCount;
using kavotest::logText;
using kavotest::mirelAnswer;

namespace {

// A password with the characters of URIs and quoting.
const QString kPassword = QStringLiteral("p=ss/w@rd:\"x'y");
const QString kUser = QStringLiteral("engine-admin");

const QString kDryRun = QStringLiteral("\nDRYRUN=YES\nCOMBINED_REPORT=YES\nONFAILEDDEPENDENCY=OMITCOMPONENT\n"
                                       "REPORTDIR=/var/tmp/kavo/stagingdirectory");
const QString kStart = QStringLiteral("SILENT=YES\nSOURCEPATH=/var/tmp/kavo/bundle");
const QString kLoginBlock = QStringLiteral("\n\n[TARGETS]\nHOST=localhost\nUSECURRENTCREDENTIAL=YES\n"
                                           "VANTOR_USERNAME=engine-admin\nVANTOR_PASSWORD=p=ss/w@rd:\"x'y\n[END]");

struct Row
{
    const char* name;
    const char* pass;
    bool debranded;
    bool tpm;
    const char* version;
    const char* settings;   // JSON members of the settings page
    QString text;           // the whole input text
    QString logged;         // what the log shows of it
};

class InputFile : public EngineFixture
{
protected:
    RetCode runPass(const QString& pass)
    {
        HIntentList components;
        bool selfUpdate = false;
        QString selfUpdateFile;
        if (pass == "Stage")
            return engine().stage(components, selfUpdate, selfUpdateFile, 600000);
        if (pass == "Deploy")
            return engine().install();
        return engine().verify(components);
    }

    // A fresh adapter of the build, version-checked on the answer.
    // Runs each row's pass and checks what the engine received, the log and
    // the console.
    void checkRows(const std::vector<Row>& rows);

    void freshEngine(bool debranded, const char* version)
    {
        mirelAnswer("version", QByteArray("Mirel Manager ") + version);
        m_engine.reset();
        ASSERT_EQ(engine(debranded).checkZorbMirelVersion(), RC_OK) << version;
    }

    static QString inputFile(const QString& pass)
    {
        return QString(kStaging) + "/" + pass.toLower() + "inputfile.txt";
    }
};

} // namespace

TEST_F(InputFile, EveryPassHandsTheEngineItsLinesWithANewKeyOnly)
{
    storeLogin(kUser, kPassword);
    setTpm(false);
    const QString options = QStringLiteral("\nFORCEALL=YES\nREWRITE=YES\nDOWNGRADE=YES");
    const std::vector<Row> rows = {
        {"deploy, branded, nothing set", "Deploy", false, false, "8.0.1", "{}", kStart, kStart},
        {"deploy, direct", "Deploy", false, false, "8.0", R"({"DirectDeploy":true})",
         kStart + "\nONFAILEDDEPENDENCY=OMITCOMPONENT", kStart + "\nONFAILEDDEPENDENCY=OMITCOMPONENT"},
        {"stage, unbranded, temporary folder", "Stage", true, false, "8.0", "{}",
         "DEBUGLOGDIR=/var/tmp/kavo\n" + kStart + kDryRun, "DEBUGLOGDIR=/var/tmp/kavo\n" + kStart + kDryRun},
        {"stage, every option", "Stage", false, false, "7.6",
         R"({"InstallationOptions":{"SoftwareOnly":true,"FirmwareOnly":true,"Rewrite":true,"Downgrade":true}})",
         kStart + kDryRun + options, kStart + kDryRun + options},
        {"verify, every option", "Verify", false, false, "7.6",
         R"({"InstallationOptions":{"SoftwareOnly":true,"FirmwareOnly":true,"Rewrite":true,"Downgrade":true}})",
         kStart + kDryRun, kStart + kDryRun},
        {"verify, software only", "Verify", false, false, "7.6",
         R"({"InstallationOptions":{"SoftwareOnly":true,"Rewrite":true}})", kStart + kDryRun + "\nSOFTWAREONLY=YES",
         kStart + kDryRun + "\nSOFTWAREONLY=YES"},
        {"deploy, firmware only and rewrite", "Deploy", false, false, "7.6",
         R"({"InstallationOptions":{"FirmwareOnly":true,"Rewrite":true}})", kStart + "\nROMONLY=YES\nREWRITE=YES",
         kStart + "\nROMONLY=YES\nREWRITE=YES"},
        {"stage, options without their members", "Stage", false, false, "7.6", R"({"InstallationOptions":{}})",
         kStart + kDryRun, kStart + kDryRun},
        {"stage, engine 8.1, login held", "Stage", false, false, "8.1.0", "{}", kStart + kDryRun + kLoginBlock,
         kStart + kDryRun},
        {"deploy, engine 8.2, login held", "Deploy", false, false, "8.2", "{}", kStart + kLoginBlock, kStart},
        {"stage, engine 8.0, login held", "Stage", false, false, "8.0.9", "{}", kStart + kDryRun, kStart + kDryRun},
    };
    checkRows(rows);
}

// The host's TPM is read once per process: its rows have a test of their own.
TEST_F(InputFile, TheTpmLineComesFirst)
{
    storeLogin(kUser, kPassword);
    checkRows({
        {"stage, TPM on engine 8.1", "Stage", false, true, "8.1", "{}",
         "TPMBYPASS=YES\n" + kStart + kDryRun + kLoginBlock, kStart + kDryRun},
        {"verify, TPM on engine 7.5 (a switch instead)", "Verify", false, true, "7.5", "{}", kStart + kDryRun,
         kStart + kDryRun},
        {"deploy, TPM on engine 8.1, no flag (no rule)", "Deploy", false, true, "8.1", "{}", kStart + kLoginBlock,
         kStart},
        {"deploy, TPM on engine 8.1, flag", "Deploy", false, true, "8.1", R"({"TpmByPassFlag":true})",
         "TPMBYPASS=YES\n" + kStart + kLoginBlock, kStart},
    });
}

void InputFile::checkRows(const std::vector<Row>& rows)
{
    QString console;   // what the passes printed
    std::set<QByteArray> keys;
    int pass = 0;
    for (const Row& row : rows) {
        setTpm(row.tpm);   // read once, by the first pass
        setSettings(json(row.settings));
        m_engine.reset();
        m_session.freshTovi();
        freshEngine(row.debranded, row.version);
        const QString logLine = "MIREL input file content is " + row.logged;
        const int logged = logCount("INFO", logLine);
        testing::internal::CaptureStdout();
        runPass(row.pass);
        console += QString::fromStdString(testing::internal::GetCapturedStdout());
        ++pass;
        EXPECT_EQ(record(pass, "verdict"), "accepted") << row.name;
        EXPECT_EQ(QString::fromUtf8(record(pass, "plain")), row.text) << row.name;
        EXPECT_EQ(logCount("INFO", logLine), logged + 1) << row.name;
        const QByteArray key = record(pass, "key");
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(key)).hasMatch()) << row.name;
        EXPECT_TRUE(keys.insert(key).second) << row.name << ": a key of an earlier pass";
        EXPECT_EQ(record(pass, "inputmode"), "600") << row.name;
        EXPECT_EQ(mode(inputFile(row.pass)), 0600) << row.name << ": the file stays, encrypted, 0600";
        const QByteArray root = QByteArray(row.debranded ? "MIREL_ROOT" : "ZORBMIREL_ROOT") + "=/var/tmp/kavo/bundle";
        EXPECT_EQ(record(pass, "env").contains(root), row.pass == QLatin1String("Stage")) << row.name;
        const QByteArray stored = readAll(inputFile(row.pass));
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]+$").match(QString::fromLatin1(stored)).hasMatch()) << row.name;
        EXPECT_FALSE(stored.contains("SILENT")) << row.name;
    }
    const QString log = logText();
    EXPECT_TRUE(log.contains("Additional information required by MIREL to run in Vantor High Security Mode is added"));
    for (const QString& secret : {kPassword, QStringLiteral("p=ss/w@rd")}) {
        EXPECT_FALSE(log.contains(secret));
        EXPECT_FALSE(console.contains(secret));
    }
    for (const QByteArray& key : keys) {
        EXPECT_FALSE(log.contains(QString::fromLatin1(key))) << key.constData();
        EXPECT_FALSE(console.contains(QString::fromLatin1(key))) << key.constData();
    }
}

TEST_F(InputFile, NoLoginBlockWithoutAWholeLogin)
{
    storeLogin(kUser, kPassword);
    for (const char* password : {"", "pw"}) {
        const char* user = *password ? "" : "admin";
        // Held in memory only: the client keeps the login it has.
        m_session.adapter().setVantorCredentials(user, password);
        freshEngine(false, "8.1");
        EXPECT_FALSE(engine().prepareInputFileContents("Stage").contains("[TARGETS]")) << password;
    }
}

// Whatever stands at the input file's name is replaced only by a new plain
// file; a link is never written through, and a pass whose file cannot be
// made does not start the engine.
TEST_F(InputFile, AFileThatCannotBeMadeKeepsTheEngineFromStarting)
{
    freshEngine(false, "8.1");
    writeFile("/tmp/elsewhere", "untouched");
    ASSERT_TRUE(QFile::link("/tmp/elsewhere", inputFile("Stage")));
    QString key;
    EXPECT_NE(engine().createEncryptedInputFile("SILENT=YES", inputFile("Stage"), key), 0);
    EXPECT_TRUE(key.isEmpty());
    HIntentList components{HSharedPtr(new CHIntent())};
    bool selfUpdate = false;
    QString selfUpdateFile;
    EXPECT_EQ(engine().stage(components, selfUpdate, selfUpdateFile, 600000), RC_FAILURE);
    EXPECT_EQ(passes(), 0) << "the engine was started";
    EXPECT_EQ(readAll("/tmp/elsewhere"), "untouched");
    EXPECT_TRUE(QFileInfo(inputFile("Stage")).isSymLink());
    EXPECT_EQ(logCount("ERROR", "Failed to create the encrypted MIREL input file"), 2);

    // The deploy pass removes its earlier file, the link itself, first.
    EXPECT_TRUE(QFile::link("/tmp/elsewhere", inputFile("Deploy")));
    EXPECT_EQ(engine().install(), RC_ENGINE_SUCCESS);
    EXPECT_EQ(passes(), 1);
    EXPECT_FALSE(QFileInfo(inputFile("Deploy")).isSymLink());
    EXPECT_EQ(readAll("/tmp/elsewhere"), "untouched");

    // A folder at the name.
    ASSERT_TRUE(QDir().mkpath(inputFile("Verify") + "/inside"));
    EXPECT_EQ(engine().verify(components), RC_FAILURE);
    EXPECT_TRUE(components.isEmpty());
    EXPECT_EQ(passes(), 1);
}

// The folders stand on lines of their own: a staging folder the rule
// refuses, or a source folder with a line end, keeps each pass from writing
// any line of its file and from starting the engine.
TEST_F(InputFile, AFolderTheRuleRefusesNeverReachesTheFile)
{
    const struct {
        const char* label;
        QString engineFolder;
        QString source;
        QString reason;
    } cases[] = {
        {"a line end in the staging folder", "/var/tmp/s\nDOWNGRADE=YES", kSource,
         "The staging directory \"/var/tmp/s\\x0aDOWNGRADE=YES\" holds a control character"},
        {"a staging folder the names refuse", "/etc/init.d", kSource,
         "The staging directory /etc/init.d lies inside the system folder /etc"},
        {"a line end in the source folder", kStaging, QString(kSource) + "\nDOWNGRADE=YES",
         "The source folder holds a control character"},
    };
    freshEngine(false, "8.1");
    const int started = passes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir().mkpath(c.engineFolder);
        m_engine.reset(new CZorbMirelAdapter(c.engineFolder, c.source, m_session.tovi(), m_session.adapter(), false,
                                             false));
        HIntentList components;
        bool selfUpdate = false;
        QString selfUpdateFile;
        EXPECT_EQ(m_engine->stage(components, selfUpdate, selfUpdateFile, 600000), RC_FAILURE);
        EXPECT_EQ(m_engine->install(), RC_FAILURE);
        EXPECT_EQ(m_engine->verify(components), RC_FAILURE);
        EXPECT_EQ(passes(), started) << "the engine was started";
        for (const char* pass : {"stage", "deploy", "verify"})
            EXPECT_FALSE(QFileInfo::exists(c.engineFolder + "/" + pass + "inputfile.txt")) << pass;
        for (const char* pass : {"Stage", "Deploy", "Verify"})
            EXPECT_EQ(logCount("ERROR", QString("The %1 pass is not started: %2").arg(pass, c.reason)), 1) << pass;
    }
    EXPECT_TRUE(QDir("/var/tmp/s\nDOWNGRADE=YES").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
