// The engine adapter's rules: the version check on the fake engine's "-v"
// answer, the controller's security rule, the TPM rule and the switches of
// each pass, the exit-code tables, and the install and execution reports'
// places and removal.
#include "EngineFixture.h"

#include "CGlobal.h"

using kavotest::EngineFixture;
using kavotest::writeFile;
using kavotest::json;
using kavotest::logCount;
using kavotest::mirelAnswer;

namespace {

// Gives each test a freshly built adapter whose version check has already run on a chosen answer.
// The order matters because updateTPMFlag, prepareInputFileContents and the security rule depend
// on the version that checkZorbMirelVersion kept, so a test must go through the check before it
// asks for any of them.
class AdapterRules : public EngineFixture
{
protected:
    // A new adapter whose version check read `output`.
    CZorbMirelAdapter& checked(const QByteArray& output, RetCode& result, bool debranded = false)
    {
        // The answer has to be in place before the check runs, and the reset makes engine() build
        // a new adapter, so no version kept from an earlier case can leak into this one.
        mirelAnswer("version", output);
        m_engine.reset();
        result = engine(debranded).checkZorbMirelVersion();
        // The reference points into m_engine and dies with the next reset, so a caller must finish
        // with it before calling checked() again.
        return *m_engine;
    }
};

} // namespace

// The version text decides acceptance and the "<major>.<minor>" that the TPM
// rule and the login block of the input file read: 7.4 and 7.5 choose their
// switches, other versions the input line, and 8.1 on brings the login.
TEST_F(AdapterRules, TheVersionAnswerDecidesAcceptanceTpmSwitchAndLoginBlock)
{
    // TPM and login are set once for the whole table, so the version text alone explains every
    // difference between the rows.
    setTpm(true);
    storeLogin("admin", "secret-pw");
    // In each row the TPM rule answers in just one form, a switch or an input line. A refused
    // version such as 7.3.0 still gets the line TPMBYPASS=YES, because the rule does not look at
    // the check's result. The last row passes its length, 17 characters of text, one NUL and 7 of
    // garbage making 25, since a plain literal would end at the NUL and the garbage would never be
    // tested.
    struct Case
    {
        QByteArray output;
        RetCode result;
        QStringList tpmArguments;
        const char* tpmText;
        bool loginBlock;
    } cases[] = {
        {"Mirel Manager 7.3.0", RC_ZORB_MIREL_VERSION_MISMATCH, {}, "TPMBYPASS=YES\n", false},
        {"Mirel Manager 7.4.0", RC_OK, {"-tpmbypass"}, "", false},
        {"Mirel Manager 7.5.2\n", RC_OK, {"-ignore_tpm"}, "", false},
        {"mirel manager 7.6.1", RC_OK, {}, "TPMBYPASS=YES\n", false},
        {"Zorb Mirel Manager 8.0", RC_OK, {}, "TPMBYPASS=YES\n", false},
        {"  Mirel Manager  8.1.0.77  ", RC_OK, {}, "TPMBYPASS=YES\n", true},
        {"Mirel Manager 10", RC_OK, {}, "TPMBYPASS=YES\n", false},   // no minor: the version stays empty
        {"Mirel Manager 6.9.9", RC_ZORB_MIREL_VERSION_MISMATCH, {}, "TPMBYPASS=YES\n", false},
        {"Mirel Manager", RC_ZORB_MIREL_VERSION_MISMATCH, {}, "TPMBYPASS=YES\n", false},
        {"Segmentation fault", RC_ZORB_MIREL_VERSION_MISMATCH, {}, "TPMBYPASS=YES\n", false},
        {"Mirel Manager .4", RC_ZORB_MIREL_VERSION_MISMATCH, {}, "TPMBYPASS=YES\n", false},
        {QByteArray("Mirel Manager 7.4\0garbage", 25), RC_OK, {"-tpmbypass"}, "", false},
    };
    for (const Case& c : cases) {
        RetCode result = RC_FAILURE;
        CZorbMirelAdapter& e = checked(c.output, result);
        QStringList arguments;
        QString text;
        // Both outputs start empty in each round because the rule adds to what it is given, so the
        // comparison sees its additions alone.
        e.updateTPMFlag(arguments, text);
        const std::string name = c.output.toStdString();
        EXPECT_EQ(result, c.result) << name;
        EXPECT_EQ(arguments, c.tpmArguments) << name;
        EXPECT_EQ(text, c.tpmText) << name;
        EXPECT_EQ(e.prepareInputFileContents("Stage").contains("[TARGETS]"), c.loginBlock) << name;
    }
    // One row holds 7.5.2, so a count of one also shows that the later calls on the same adapter
    // do not log the version again.
    EXPECT_EQ(logCount("INFO", "MIREL version : 7.5.2"), 1);
}

TEST_F(AdapterRules, AnEngineThatDoesNotAnswerIsAnExecutionErrorOfItsBuild)
{
    // The build decides which error code is expected, while a hang and a missing program give the
    // same code within one build.
    struct Case
    {
        const char* name;
        bool debranded;
        bool hangs;
        bool present;
        RetCode result;
    } cases[] = {
        {"branded engine hangs", false, true, true, RC_ZORB_MIREL_EXECUTION_ERROR},
        {"unbranded engine hangs", true, true, true, RC_MIREL_EXECUTION_ERROR},
        {"branded engine missing", false, false, false, RC_ZORB_MIREL_EXECUTION_ERROR},
        {"unbranded engine missing", true, false, false, RC_MIREL_EXECUTION_ERROR},
    };
    // The five minutes must outlast the clock's floor for peers.
    CClock::setScale(0.04);
    for (const Case& c : cases) {
        // Takes away the marker of the previous case, which would otherwise still be there for the
        // cases that are not meant to hang. The result is not checked, as the first case may have
        // nothing to remove.
        QFile::remove(QString(kAnswers) + "/version.hang");
        if (c.hangs)
            mirelAnswer("version.hang", "");
        m_engine.reset();
        CZorbMirelAdapter& e = engine(c.debranded);
        if (!c.present) {
            // The assertion matters: if the path were wrong, the engine would still be in place
            // and the case would no longer test a missing program.
            ASSERT_TRUE(QFile::remove(QString(kStaging) + (c.debranded ? "/x64/mirel_bin_x64" : "/x64/zorbmirel_bin_x64")));
        }
        // Measured with CClock and not the wall clock, because the test scales that clock and the
        // limits below are in its milliseconds.
        const int64_t start = CClock::nowMs();
        EXPECT_EQ(e.checkZorbMirelVersion(), c.result) << c.name;
        const int64_t lasted = CClock::nowMs() - start;
        if (c.hangs) {
            // Five minutes on the test's clock, and the query given up then.
            EXPECT_GE(lasted, CZorbMirelAdapter::kVersionTimeoutMs) << c.name;
            // With the limit at 300000 ms, a duration from 600000 ms up would mean that the query
            // was waited for twice.
            EXPECT_LT(lasted, 2 * CZorbMirelAdapter::kVersionTimeoutMs) << c.name;
        }
    }
    // The bounds above move with the constant, so its value is pinned here separately.
    EXPECT_EQ(CZorbMirelAdapter::kVersionTimeoutMs, 300000);
}

// On Vrel10 and later the controller's higher security states refuse an
// engine older than 8.1; a state that cannot be read refuses nothing.
TEST_F(AdapterRules, HigherSecurityStatesRefuseEnginesOlderThan81)
{
    // A refusal needs all three: Vrel10 or later, a state of 4 or above that can be read, and a
    // version below 8.1. A bare "9" is refused although it is newer, because without a minor
    // number no version is kept to compare.
    struct Case
    {
        const char* name;
        bool vrel10;
        int state;   // the simulator's state number: 3 Production, 4 High Security, 5 FIPS, 6 CNSA
        const char* version;
        RetCode result;
    } cases[] = {
        {"high security, 8.0", true, 4, "8.0", RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE},
        {"high security, 8.1", true, 4, "8.1", RC_OK},
        {"high security, 8.10", true, 4, "8.10.2", RC_OK},
        {"high security, 7.4", true, 4, "7.4", RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE},
        {"high security, bare 9 (no version kept)", true, 4, "9", RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE},
        {"FIPS, 8.0", true, 5, "8.0", RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE},
        {"CNSA, 9.2", true, 6, "9.2", RC_OK},
        {"production, 7.4", true, 3, "7.4", RC_OK},
        {"state unreadable, 8.0", true, 9, "8.0", RC_OK},
        {"before Vrel10, high security, 8.0", false, 4, "8.0", RC_OK},
    };
    for (const Case& c : cases) {
        // The generation flag is static and outlives the adapter, so every case sets it again.
        // Flag and state must both be set before checked(), which applies the security rule during
        // the version check.
        CGlobal::g_isVrel10orHigher = c.vrel10;
        m_sim.controller().setSecurityState(c.state);
        RetCode result = RC_FAILURE;
        checked(QByteArray("Mirel Manager ") + c.version, result);
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// The three versions stand for the three forms of the rule, -tpmbypass, -ignore_tpm and the input
// line, and a disabled TPM must suppress each of them.
TEST_F(AdapterRules, WithoutAnEnabledTpmTheRuleAddsNothing)
{
    setTpm(false);
    for (const char* version : {"7.4", "7.5", "8.1"}) {
        RetCode result = RC_FAILURE;
        CZorbMirelAdapter& e = checked(QByteArray("Mirel Manager ") + version, result);
        QStringList arguments;
        QString text;
        e.updateTPMFlag(arguments, text);
        EXPECT_TRUE(arguments.isEmpty()) << version;
        EXPECT_TRUE(text.isEmpty()) << version;
    }
}

// Unlike the test before, setTpm is not called at all: a missing table must count as no TPM, not
// as an error.
TEST_F(AdapterRules, WithoutAnSmbiosTableThereIsNoTpm)
{
    RetCode result = RC_FAILURE;
    QStringList arguments;
    QString text;
    checked("Mirel Manager 7.4", result).updateTPMFlag(arguments, text);
    EXPECT_TRUE(arguments.isEmpty());
    EXPECT_TRUE(text.isEmpty());
}

// Each pass's switches follow the TPM switch, the input file's path comes
// last; only the deploy pass reads IgnoreWarnings.
TEST_F(AdapterRules, EachPassAppendsItsSwitchesAndTheInputFile)
{
    // IgnoreWarnings is on for all passes, so a list without -ignore_warnings shows that the pass
    // does not read the setting.
    setSettings(json(R"({"IgnoreWarnings":true})"));
    RetCode result = RC_FAILURE;
    CZorbMirelAdapter& e = checked("Mirel Manager 7.4", result);
    // The pass name is compared with its case: "deploy" gets neither the switch of "Deploy" nor
    // that of "Stage", and ends up with the same list as "Verify".
    struct Case
    {
        const char* pass;
        QStringList arguments;
    } cases[] = {
        {"Stage", {"-tpmbypass", "-overridedb", "-inputfileenc", "/var/tmp/kavo/stagingdirectory/in.txt"}},
        {"Deploy", {"-tpmbypass", "-ignore_warnings", "-inputfileenc", "/var/tmp/kavo/stagingdirectory/in.txt"}},
        {"Verify", {"-tpmbypass", "-inputfileenc", "/var/tmp/kavo/stagingdirectory/in.txt"}},
        {"deploy", {"-tpmbypass", "-inputfileenc", "/var/tmp/kavo/stagingdirectory/in.txt"}},
    };
    for (const Case& c : cases) {
        // Starts with a switch already in the list, to show that the method appends and keeps what
        // the TPM rule put there.
        QStringList arguments{"-tpmbypass"};
        // The path is given with a detour, and x64/../in.txt must arrive cleaned as in.txt.
        e.getCommandArgList(arguments, "/var/tmp/kavo/stagingdirectory/x64/../in.txt", c.pass);
        EXPECT_EQ(arguments, c.arguments) << c.pass;
    }
}

// The deploy pass applies the TPM rule only when the flag or the manager as
// requestor asks for it; the engine receives the switches in order.
TEST_F(AdapterRules, TheDeployPassAppliesTheTpmRuleWhenFlagOrManagerAsks)
{
    // The TPM is on and the engine is 7.4 in every case, so a missing -tpmbypass can only come
    // from the flag and the requestor.
    setTpm(true);
    mirelAnswer("version", "Mirel Manager 7.4.1");
    struct Case
    {
        const char* name;
        bool flag;
        const char* requestor;
        bool ignoreWarnings;
        QStringList arguments;
    } cases[] = {
        {"neither", false, "OS Administrator", false, {"-inputfileenc"}},
        {"flag, warnings ignored", true, "OS Administrator", true, {"-tpmbypass", "-ignore_warnings", "-inputfileenc"}},
        {"manager as requestor", false, "zorbhalyard", false, {"-tpmbypass", "-inputfileenc"}},
        {"appliance as requestor", false, "Vantor Tessary", true, {"-ignore_warnings", "-inputfileenc"}},
    };
    // Counts engine runs over all cases, the first being record 1. This works because each case
    // installs once and the version query does not take a number of its own.
    int pass = 0;
    for (const Case& c : cases) {
        Json::Value settings;
        settings["TpmByPassFlag"] = c.flag;
        settings["IgnoreWarnings"] = c.ignoreWarnings;
        setSettings(settings);
        setToolMember("OperationRequestor", c.requestor);
        m_engine.reset();
        m_session.freshTovi();
        // install() relies on the version kept by this check: without 7.4 the TPM rule would not
        // choose -tpmbypass.
        ASSERT_EQ(engine().checkZorbMirelVersion(), RC_OK);
        EXPECT_EQ(engine().install(), RC_ENGINE_SUCCESS) << c.name;
        QStringList expected = c.arguments;
        // The table leaves out the path, which is the same for each case and must be the last
        // argument.
        expected << QString(kStaging) + "/deployinputfile.txt";
        EXPECT_EQ(QString::fromUtf8(record(++pass, "args")).split('\n', Qt::SkipEmptyParts), expected) << c.name;
    }
}

TEST_F(AdapterRules, ExitCodesMapToResultsAndNodeStatuses)
{
    // The negative codes are the signed reading of the same exit byte, for example 255 - 256 = -1
    // and 252 - 256 = -4, so both forms must map alike. Codes outside the table's known ones share
    // RC_FAILURE with 252, and only the status text tells "Unknown" from "CommandFailed".
    struct Case
    {
        int exitCode;
        RetCode result;
        const char* status;
    } cases[] = {
        {0, RetCode(2), "Success"},
        {1, RetCode(3), "SuccessRebootRequired"},
        {3, RetCode(4), "UptoDate"},
        {255, RetCode(5), "GeneralFailure"},
        {-1, RetCode(5), "GeneralFailure"},
        {254, RetCode(6), "BadParameter"},
        {-2, RetCode(6), "BadParameter"},
        {253, RC_COMPONENT_FAILED_TO_DEPLOY, "FailedToRunComponent"},
        {-3, RC_COMPONENT_FAILED_TO_DEPLOY, "FailedToRunComponent"},
        {252, RC_FAILURE, "CommandFailed"},
        {-4, RC_FAILURE, "CommandFailed"},
        {2, RC_FAILURE, "Unknown"},
        {4, RC_FAILURE, "Unknown"},
        {-5, RC_FAILURE, "Unknown"},
        {int(CHIntent::kNoLongLong), RC_FAILURE, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CZorbMirelAdapter::validateCommandResponse(c.exitCode), c.result) << c.exitCode;
        EXPECT_EQ(CZorbMirelAdapter::convertToToviNodeStatus(c.exitCode), c.status) << c.exitCode;
    }
    EXPECT_EQ(convertRetCodeToMessageID(RC_COMPONENT_FAILED_TO_DEPLOY), "ComponentFailedToDeploy");
    EXPECT_GE(logCount("INFO", "In CZorbMirelAdapter::validateCommandResponse():\n"), 1);
}

TEST_F(AdapterRules, InstallAndExecutionDetailsReportsAreFoundAndRemovedInTheirFolders)
{
    EXPECT_EQ(CZorbMirelAdapter::getDefaultDirectoryFilePath(false), "/var/zorb/log/localhost");
    EXPECT_EQ(CZorbMirelAdapter::getDefaultDirectoryFilePath(true), "/var/log/mirel/localhost");
    EXPECT_EQ(CZorbMirelAdapter::getPathToInstallDetailsXML(false),
              "/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml");
    EXPECT_EQ(CZorbMirelAdapter::getPathToInstallDetailsXML(true), "/var/log/mirel/localhost/MIREL_InstallDetails.xml");

    // A report that does not exist counts as removed, so a caller can clear up without looking
    // first.
    EXPECT_EQ(CZorbMirelAdapter::removeInstallDetailsXML(false), RC_OK) << "never there";
    writeFile("/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml", "<x/>");
    writeFile("/var/log/mirel/localhost/MIREL_InstallDetails.xml", "<x/>");
    EXPECT_EQ(CZorbMirelAdapter::removeInstallDetailsXML(false), RC_OK);
    EXPECT_FALSE(QFile::exists("/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml"));
    EXPECT_TRUE(QFile::exists("/var/log/mirel/localhost/MIREL_InstallDetails.xml")) << "the other build's stays";
    // The file has to go first, because the next line needs a folder of the same name in its
    // place.
    ASSERT_TRUE(QFile::remove("/var/log/mirel/localhost/MIREL_InstallDetails.xml"));
    writeFile("/var/log/mirel/localhost/MIREL_InstallDetails.xml/inside", "");   // a folder cannot be deleted as a file
    EXPECT_EQ(CZorbMirelAdapter::removeInstallDetailsXML(true), RC_FAILURE);

    // Two names match the report pattern, with and without a number; the other two differ in
    // extension or in name and must survive.
    for (const char* name : {"MIREL_Execution_Details_1.xml", "MIREL_Execution_Details.xml", "MIREL_Execution_Details_2.txt",
                             "Other.xml"})
        writeFile(QString(kEngineLogs) + "/" + name, "<x/>");
    writeFile(QString(kEngineLogs) + "/MIREL_Execution_Details_3.xml/inside", "");
    EXPECT_EQ(CZorbMirelAdapter::removeExecutionDetailsXMLs(), RC_OK) << "a folder of the name is no report";
    // The filter lists files only, so the folder planted above does not appear here whether it
    // stays or not.
    EXPECT_EQ(QDir(kEngineLogs).entryList(QDir::Files), (QStringList{"MIREL_Execution_Details_2.txt", "Other.xml"}));
}
