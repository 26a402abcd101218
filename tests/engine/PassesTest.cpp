// The three passes with the fake engine: results from exit codes and
// combined reports, time-outs on the scaled clock and what a hang leaves
// (nothing), the watcher's writes while the engine runs, and the verify
// pass's clearing of earlier combined reports.
#include "EngineFixture.h"

#include "CClock.h"
#include "CMirelGranularUpdate.h"

#include <QThread>

#include <csignal>

using kavotest::EngineFixture;
using kavotest::Sent;
using kavotest::json;
using kavotest::kSettings;
using kavotest::logCount;
using kavotest::readAll;
using kavotest::writeFile;

namespace {

const QByteArray kComponents =
    "<combinedreport><updatetobeappliedreport><system><needs_install>"
    "<component><filename>a.zip</filename><name>A</name></component>"
    "<component><filename>b.zip</filename><name>B</name></component>"
    "</needs_install></system></updatetobeappliedreport></combinedreport>";
const QByteArray kNothing =
    "<combinedreport><updatetobeappliedreport><system><needs_install/></system></updatetobeappliedreport>"
    "</combinedreport>";

// Only the program's own package of its own version is left: once it is
// removed, nothing is.
const QByteArray kOwnOnly =
    "<combinedreport><updatetobeappliedreport><system><needs_install>"
    "<component><filename>kavo-2.4.0.zip</filename><name>Kavo Tools</name><version>2.4.0</version></component>"
    "</needs_install></system></updatetobeappliedreport></combinedreport>";

class Passes : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        answer("version", "Mirel Manager 8.0.2");
        writeFile(QString(kAnswers) + "/components.xml", kComponents);
        writeFile(QString(kAnswers) + "/nothing.xml", kNothing);
        writeFile(QString(kAnswers) + "/own.xml", kOwnOnly);
    }

    // The scenario of every pass; "@" stands for the answers folder.
    static void scenario(const QByteArray& steps) { answer("pass", QByteArray(steps).replace("@", kAnswers)); }

    CZorbMirelAdapter& checked(bool offline = false)
    {
        m_engine.reset();
        EXPECT_EQ(engine(false, offline).checkZorbMirelVersion(), RC_OK);
        return *m_engine;
    }

    // The process has ended: it is gone, or dead and not yet reaped by the
    // process that adopted it.
    static bool gone(const QByteArray& pid)
    {
        if (pid.isEmpty())
            return false;
        for (int tries = 0; tries < 200; ++tries) {
            const QByteArray stat = readAll("/proc/" + pid + "/stat");
            const int end = stat.lastIndexOf(')');
            if (stat.isEmpty() || (end > 0 && stat.mid(end + 2, 1) == "Z"))
                return true;
            QThread::msleep(10);
        }
        return false;
    }
};

QStringList fileNames(const HIntentList& records)
{
    QStringList names;
    for (const HSharedPtr& record : records) {
        bool ok = false;
        names << record->gs("filename", ok);
    }
    return names;
}

} // namespace

TEST_F(Passes, TheStagePassReadsItsReportAfterASuccessfulRun)
{
    struct Case
    {
        const char* steps;
        RetCode result;
        QStringList components;
    } cases[] = {
        {"combined @/components.xml\nexit 0", RC_ENGINE_SUCCESS, {"a.zip", "b.zip"}},
        {"combined @/components.xml\nexit 1", RC_ENGINE_SUCCESS_REBOOT_REQUIRED, {"a.zip", "b.zip"}},
        {"combined @/nothing.xml\nexit 3", RC_ENGINE_UP_TO_DATE, {}},
        {"exit 0", RC_ENGINE_GENERAL_FAILURE, {}},   // no report
        {"combined @/components.xml\nexit 255", RC_ENGINE_GENERAL_FAILURE, {}},
        {"combined @/components.xml\nexit 254", RC_ENGINE_BAD_PARAMETER, {}},
        {"combined @/components.xml\nexit 253", RC_COMPONENT_FAILED_TO_DEPLOY, {}},
        {"combined @/components.xml\nexit 252", RC_FAILURE, {}},
        {"combined @/components.xml\nexit 2", RC_FAILURE, {}},
    };
    for (const Case& c : cases) {
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml");
        scenario(c.steps);
        HIntentList components;
        bool selfUpdate = false;
        QString selfUpdateFile;
        EXPECT_EQ(checked().stage(components, selfUpdate, selfUpdateFile, 900000), c.result) << c.steps;
        EXPECT_EQ(fileNames(components), c.components) << c.steps;
    }
    EXPECT_EQ(logCount("INFO", "MIREL return code while stage is : 5"), 2);
    EXPECT_EQ(asked(CZorbMirelAdapter::kWatcherGraceMs), int(std::size(cases))) << "a grace period after each run";
}

TEST_F(Passes, TheVerifyPassClearsEarlierReportsAndFindsWhatIsLeft)
{
    struct Case
    {
        const char* steps;
        RetCode result;
        int listed;
    } cases[] = {
        {"combined @/nothing.xml\nexit 0", RC_OK, 0},
        {"combined @/own.xml\nexit 3", RC_OK, 0},
        {"combined @/components.xml\nexit 1", RC_ACTIVATION_FAILED, 2},
        {"exit 3", RC_ENGINE_GENERAL_FAILURE, 0},
        {"combined @/components.xml\nexit 254", RC_ENGINE_BAD_PARAMETER, 0},
    };
    int pass = 0;
    for (const Case& c : cases) {
        // Earlier reports of every shape, and a file the pass keeps.
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml", kComponents);
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report_1.csv", "a,b");
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report_folder/inner.xml", "<x/>");
        writeFile(QString(kStaging) + "/MIREL_Combined_Report.xml/inside.txt", "");
        writeFile(QString(kStaging) + "/keep.zip", "z");
        writeFile("/tmp/outside.xml", "keep");
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report_link.xml");
        ASSERT_TRUE(QFile::link("/tmp/outside.xml", QString(kStaging) + "/ZORBMIREL_Combined_Report_link.xml"));
        scenario(c.steps);
        HIntentList components{HSharedPtr(new CHIntent())};
        EXPECT_EQ(checked().verify(components), c.result) << c.steps;
        EXPECT_EQ(components.size(), c.listed) << c.steps;
        const QStringList before = QString::fromUtf8(record(++pass, "reportdir")).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(before.filter("Combined_Report"), QStringList()) << c.steps;
        EXPECT_TRUE(before.contains("keep.zip")) << c.steps;
        EXPECT_EQ(readAll("/tmp/outside.xml"), "keep");
    }
    EXPECT_EQ(logCount("INFO", "combinedreport folder is removed"), 10);
}

TEST_F(Passes, TheDeployPassGivesTheEnginesResultAndKeepsTheKeyOffTheCommandLine)
{
    for (int code : {0, 1, 3, 255, 253, 2}) {
        scenario("exit " + QByteArray::number(code));
        EXPECT_EQ(checked().install(), CZorbMirelAdapter::validateCommandResponse(code)) << code;
        const int pass = passes();
        EXPECT_FALSE(record(pass, "args").contains(record(pass, "key"))) << code;
        EXPECT_TRUE(record(pass, "env").contains("ZORBMIREL_ROOT unset")) << code;
    }
    // An engine ended by a signal failed, whatever the signal's number.
    for (int signal : {SIGHUP, SIGQUIT, SIGSEGV}) {
        scenario("signal " + QByteArray::number(signal));
        EXPECT_EQ(checked().install(), RC_ENGINE_GENERAL_FAILURE) << signal;
    }
    EXPECT_EQ(logCount("INFO", "MIREL completed return code : 7"), 1);
    EXPECT_EQ(logCount("INFO", "output = [] error = []"), 9);
}

// A hung engine is given up at its pass's time-out, with everything it
// started; the watcher is stopped and joined all the same.
TEST_F(Passes, AHungEngineEndsThePassWithNothingLeft)
{
    scenario("hang");
    struct Case
    {
        const char* pass;
        bool offline;
        int timeout;
    } cases[] = {
        {"Stage", false, 400000},
        {"Verify", false, CZorbMirelAdapter::kVerifyTimeoutMs},
        {"Deploy", true, CZorbMirelAdapter::kOfflineDeployTimeoutMs},
    };
    int pass = 0;
    for (const Case& c : cases) {
        CZorbMirelAdapter& e = checked(c.offline);
        const QString timedOut = QString("Timeout occurred = %1 \n").arg(c.timeout);
        const int before = logCount("INFO", timedOut);
        HIntentList components;
        bool selfUpdate = false;
        QString selfUpdateFile;
        const RetCode result = QLatin1String(c.pass) == "Stage" ? e.stage(components, selfUpdate, selfUpdateFile, c.timeout)
                               : QLatin1String(c.pass) == "Verify" ? e.verify(components)
                                                                   : e.install();
        EXPECT_EQ(result, RC_FAILURE) << c.pass;
        ++pass;
        EXPECT_TRUE(gone(record(pass, "pid"))) << c.pass;
        EXPECT_TRUE(gone(record(pass, "child"))) << c.pass << ": the engine's child";
        EXPECT_EQ(logCount("INFO", timedOut), before + 1) << c.pass;
    }
    EXPECT_EQ(CZorbMirelAdapter::kVerifyTimeoutMs, 3600000);
    EXPECT_EQ(CZorbMirelAdapter::kOfflineDeployTimeoutMs, 3600000);
    EXPECT_EQ(asked(CZorbMirelAdapter::kWatcherGraceMs), 3);
}

// While the engine runs, the watcher alone speaks to the controller: each
// new status the engine writes reaches it once, in order.
TEST_F(Passes, TheEnginesProgressReachesTheControllerWhileItRuns)
{
    const auto report = [](const char* name, const char* code, const char* args) {
        writeFile(QString(kAnswers) + "/" + name,
                  QByteArray("<d><noderesults><node><name>localhost</name><status_code>") + code + "</status_code>"
                      + (args ? QByteArray("<status_args>") + args + "</status_args>" : QByteArray())
                      + "</node></noderesults><baselineresults><baseline><status_code>Mirel.1.0.Baseline"
                        "</status_code></baseline></baselineresults></d>");
    };
    report("r1.xml", "Mirel.1.0.DeploymentStarted", nullptr);
    report("r2.xml", "Mirel.1.0.DeploymentCompleted", "a.zip");
    report("r3.xml", "Mirel.1.0.DeploymentCompleted", "b.zip");
    report("r4.xml", "Mirel.1.0.DeploymentDone", nullptr);
    // An earlier run's report is there and stays unread.
    writeFile(QString(kEngineLogs) + "/MIREL_Execution_Details_earlier.xml",
              "<d><noderesults><node><status_code>Mirel.1.0.Earlier</status_code></node></noderesults></d>");
    CZorbMirelAdapter& e = checked();
    scenario("exit 0");
    e.install();   // the namespaces the pass reads are loaded now
    scenario("wait-listing\nexec @/r1.xml\nexec @/r1.xml\nexec @/r2.xml\nexec @/r2.xml\nexec @/r3.xml\n"
             "exec-last @/r4.xml\nexit 1");
    m_sim.mark();
    EXPECT_EQ(e.install(), RC_ENGINE_SUCCESS_REBOOT_REQUIRED);
    EXPECT_EQ(QString::fromUtf8(record(2, "steps")).count("not read in time"), 0) << record(2, "steps").constData();
    std::vector<std::string> patched;
    for (const Sent& s : m_sim.sent()) {
        EXPECT_TRUE(s.call == std::string("GET ") + kSettings || s.call == std::string("PUT ") + kSettings
                    || s.call == std::string("PATCH ") + kSettings)
            << s.call;
        if (s.call != std::string("PATCH ") + kSettings)
            continue;
        const Json::Value& first = s.body["AdditionalMessageIDs"][0];
        patched.push_back(first["MessageID"].asString() + "|" + first["MessageArgs"].get(0u, "").asString());
    }
    EXPECT_EQ(patched, (std::vector<std::string>{"Mirel.1.0.DeploymentStarted|",
                                                 "Mirel.1.0.ComponentDeploymentInProgress|a.zip",
                                                 "Mirel.1.0.ComponentDeploymentInProgress|b.zip",
                                                 "Mirel.1.0.DeploymentDone|"}));
    EXPECT_GT(asked(CMirelGranularUpdate::kPollMs), 0);
}

// The deploy pass's install details, written by each build where it writes
// them, become the inventory's results.
TEST_F(Passes, TheInstallDetailsOfADeployFillTheInventory)
{
    writeFile(QString(kAnswers) + "/details.xml",
              "<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess><NodeReturnCode>1</NodeReturnCode>"
              "<ComponentCount>1</ComponentCount><ComponentResults><Component><ComponentName>a.zip</ComponentName>"
              "<ComponentDescription>A</ComponentDescription><InstalledVersion>2.0</InstalledVersion>"
              "<ResultCode>1</ResultCode><IsComponentSuccess>true</IsComponentSuccess>"
              "<ComponentReturnCode>SuccessRebootRequired</ComponentReturnCode></Component></ComponentResults>"
              "</InstallDetails>");
    setSettings(json(R"({"DirectDeploy":true})"));
    scenario("install @/details.xml\nexit 1");
    for (bool debranded : {false, true}) {
        ASSERT_EQ(CZorbMirelAdapter::removeInstallDetailsXML(debranded), RC_OK);
        m_engine.reset();
        ASSERT_EQ(engine(debranded).checkZorbMirelVersion(), RC_OK);
        EXPECT_EQ(engine().install(), RC_ENGINE_SUCCESS_REBOOT_REQUIRED) << debranded;
        EXPECT_TRUE(QFile::exists(CZorbMirelAdapter::getPathToInstallDetailsXML(debranded))) << debranded;
        CZorbToolsSystemInventoryNS inventory;
        EXPECT_EQ(engine().updateDeployResults(inventory), RC_ENGINE_SUCCESS_REBOOT_REQUIRED);
        const Json::Value stored = asJson(inventory);
        EXPECT_EQ(stored["NodeStatus"], "SuccessRebootRequired") << debranded;
        EXPECT_EQ(stored["ComponentCount"], 1) << debranded;
        EXPECT_EQ(stored["ComponentInventory"][0]["RebootRequired"], "Yes") << debranded;
    }
}
