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
using kavotest::mirelAnswer;
using kavotest::MirelScenario;
using kavotest::readAll;
using kavotest::writeFile;

namespace {

// Two components in a fixed order. A stage pass that accepts this report must list a.zip before
// b.zip, and a verify pass must count 2 left over.
const QByteArray kComponents =
    "<combinedreport><updatetobeappliedreport><system><needs_install>"
    "<component><filename>a.zip</filename><name>A</name></component>"
    "<component><filename>b.zip</filename><name>B</name></component>"
    "</needs_install></system></updatetobeappliedreport></combinedreport>";
// The section is present but empty, which differs from having no report. With exit code 3 the
// stage pass gives RC_ENGINE_UP_TO_DATE for this one, while a verify pass that finds no report
// gives RC_ENGINE_GENERAL_FAILURE.
const QByteArray kNothing =
    "<combinedreport><updatetobeappliedreport><system><needs_install/></system></updatetobeappliedreport>"
    "</combinedreport>";

// Only the program's own package of its own version is left: once it is
// removed, nothing is.
const QByteArray kOwnOnly =
    "<combinedreport><updatetobeappliedreport><system><needs_install>"
    "<component><filename>kavo-2.4.0.zip</filename><name>Kavo Tools</name><version>2.4.0</version></component>"
    "</needs_install></system></updatetobeappliedreport></combinedreport>";

// A typical test scripts the fake engine with MirelScenario, takes an adapter from checked(), runs
// one pass and then reads what that run recorded under its pass number, counted from 1. The report
// files are laid once in SetUp and scenarios refer to them by path.
class Passes : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so without this check the
        // lines below would go on in a half-built fixture.
        if (HasFatalFailure())
            return;
        // This has to be in place before checked() runs, since the version check there must return
        // RC_OK.
        mirelAnswer("version", "Mirel Manager 8.0.2");
        mirelAnswer("components.xml", kComponents);
        mirelAnswer("nothing.xml", kNothing);
        mirelAnswer("own.xml", kOwnOnly);
    }

    // The reports SetUp lays, for the passes' steps.
    static QString report(const char* name) { return QString(kAnswers) + "/" + name; }

    // Gives a fresh adapter that has been through its version check. The check is an EXPECT
    // because a gtest ASSERT cannot stand in a function that returns a value. The next call resets
    // m_engine, so a reference from an earlier call must not be used after it.
    CZorbMirelAdapter& checked(bool offline = false)
    {
        // Without the reset, a case could inherit what the adapter kept from the case before it.
        m_engine.reset();
        EXPECT_EQ(engine(false, offline).checkZorbMirelVersion(), RC_OK);
        return *m_engine;
    }

    // The process has ended: it is gone, or dead and not yet reaped by the
    // process that adopted it.
    static bool gone(const QByteArray& pid)
    {
        // An empty pid means the run recorded none. Answering false makes the caller's expectation
        // fail; otherwise the path would become /proc//stat, the system-wide statistics, and be
        // polled for nothing.
        if (pid.isEmpty())
            return false;
        // The end of a killed process is not visible at once, so it is polled: 200 tries of 10 ms,
        // about two seconds, before it counts as still alive.
        for (int tries = 0; tries < 200; ++tries) {
            const QByteArray stat = readAll("/proc/" + pid + "/stat");
            // The program name stands in parentheses and may itself hold spaces or parentheses, so
            // the last one is the safe anchor. In "123 (sh) Z 1" it is at index 7 and the state
            // letter at 9, hence end + 2.
            const int end = stat.lastIndexOf(')');
            if (stat.isEmpty() || (end > 0 && stat.mid(end + 2, 1) == "Z"))
                return true;
            QThread::msleep(10);
        }
        return false;
    }
};

// Keeps order and duplicates, so comparing the result with an expected list checks both.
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
    const QString components = report("components.xml");
    struct Case
    {
        // Exit codes 0, 1 and 3 let the report count. For 255, 254, 253, 252 and 2 the same
        // two-component report is written, yet the expected list is empty: a failing code must not
        // hand out components.
        MirelScenario steps;
        RetCode result;
        QStringList components;
    } cases[] = {
        {MirelScenario().combined(components).exit(0), RC_ENGINE_SUCCESS, {"a.zip", "b.zip"}},
        {MirelScenario().combined(components).exit(1), RC_ENGINE_SUCCESS_REBOOT_REQUIRED, {"a.zip", "b.zip"}},
        {MirelScenario().combined(report("nothing.xml")).exit(3), RC_ENGINE_UP_TO_DATE, {}},
        {MirelScenario().exit(0), RC_ENGINE_GENERAL_FAILURE, {}},   // no report
        {MirelScenario().combined(components).exit(255), RC_ENGINE_GENERAL_FAILURE, {}},
        {MirelScenario().combined(components).exit(254), RC_ENGINE_BAD_PARAMETER, {}},
        {MirelScenario().combined(components).exit(253), RC_COMPONENT_FAILED_TO_DEPLOY, {}},
        {MirelScenario().combined(components).exit(252), RC_FAILURE, {}},
        {MirelScenario().combined(components).exit(2), RC_FAILURE, {}},
    };
    for (const Case& c : cases) {
        // The fourth case writes no report and must fail for that reason, so the report of the
        // case before it may not be lying there.
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml");
        c.steps.write();
        // This list hides the outer path of the same name. The scenarios took the path when the
        // table was built, so they are not affected.
        HIntentList components;
        bool selfUpdate = false;
        QString selfUpdateFile;
        EXPECT_EQ(checked().stage(components, selfUpdate, selfUpdateFile, 900000), c.result) << c.steps.text().constData();
        EXPECT_EQ(fileNames(components), c.components) << c.steps.text().constData();
    }
    EXPECT_EQ(logCount("INFO", "MIREL return code while stage is : 5"), 2);
    // Nine cases and nine grace periods, so runs with a failing exit code wait for the watcher as
    // well.
    EXPECT_EQ(asked(CZorbMirelAdapter::kWatcherGraceMs), int(std::size(cases))) << "a grace period after each run";
}

TEST_F(Passes, TheVerifyPassClearsEarlierReportsAndFindsWhatIsLeft)
{
    struct Case
    {
        // The own.xml case lists one component but expects RC_OK and none left, because the
        // program's own package is taken out before the verdict. With exit code 254 the list stays
        // empty although two components were reported.
        MirelScenario steps;
        RetCode result;
        int listed;
    } cases[] = {
        {MirelScenario().combined(report("nothing.xml")).exit(0), RC_OK, 0},
        {MirelScenario().combined(report("own.xml")).exit(3), RC_OK, 0},
        {MirelScenario().combined(report("components.xml")).exit(1), RC_ACTIVATION_FAILED, 2},
        {MirelScenario().exit(3), RC_ENGINE_GENERAL_FAILURE, 0},
        {MirelScenario().combined(report("components.xml")).exit(254), RC_ENGINE_BAD_PARAMETER, 0},
    };
    // Counts the engine runs. Each case makes one, so the incremented value is the number under
    // which that run's records are found.
    int pass = 0;
    for (const Case& c : cases) {
        // Earlier reports of every shape, and a file the pass keeps.
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml", kComponents);
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report_1.csv", "a,b");
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report_folder/inner.xml", "<x/>");
        // A folder whose name looks like a report file, under the other name a report can have. It
        // must be cleared with its content too.
        writeFile(QString(kStaging) + "/MIREL_Combined_Report.xml/inside.txt", "");
        writeFile(QString(kStaging) + "/keep.zip", "z");
        writeFile("/tmp/outside.xml", "keep");
        // Creating a link fails when the name is taken, so a leftover from the previous case is
        // removed first.
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report_link.xml");
        // The clearing must delete the link itself. Following it would destroy /tmp/outside.xml,
        // whose content is compared after the pass.
        ASSERT_TRUE(QFile::link("/tmp/outside.xml", QString(kStaging) + "/ZORBMIREL_Combined_Report_link.xml"));
        c.steps.write();
        // The list starts with one stale record. The expected sizes 0 and 2 therefore also show
        // that verify replaces the caller's content; appending would give 1 and 3.
        HIntentList components{HSharedPtr(new CHIntent())};
        EXPECT_EQ(checked().verify(components), c.result) << c.steps.text().constData();
        EXPECT_EQ(components.size(), c.listed) << c.steps.text().constData();
        // Some cases write a new combined report during the run, so this listing has to show the
        // folder as it was before that. It proves the clearing came ahead of the engine's report.
        const QStringList before = QString::fromUtf8(record(++pass, "reportdir")).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(before.filter("Combined_Report"), QStringList()) << c.steps.text().constData();
        EXPECT_TRUE(before.contains("keep.zip")) << c.steps.text().constData();
        EXPECT_EQ(readAll("/tmp/outside.xml"), "keep");
    }
    // Five cases with two report folders each, ZORBMIREL_Combined_Report_folder and
    // MIREL_Combined_Report.xml, make 10.
    EXPECT_EQ(logCount("INFO", "combinedreport folder is removed"), 10);
}

TEST_F(Passes, TheDeployPassGivesTheEnginesResultAndKeepsTheKeyOffTheCommandLine)
{
    for (int code : {0, 1, 3, 255, 253, 2}) {
        MirelScenario().exit(code).write();
        // The deploy pass has no report to weigh here, so its result must be the plain mapping of
        // the exit code.
        EXPECT_EQ(checked().install(), CZorbMirelAdapter::validateCommandResponse(code)) << code;
        const int pass = passes();
        // If no key had been recorded, the search would be for an empty string, which is found in
        // any text, so the expectation would fail instead of passing unnoticed.
        EXPECT_FALSE(record(pass, "args").contains(record(pass, "key"))) << code;
        EXPECT_TRUE(record(pass, "env").contains("ZORBMIREL_ROOT unset")) << code;
    }
    // An engine ended by a signal failed, whatever the signal's number.
    for (int signal : {SIGHUP, SIGQUIT, SIGSEGV}) {
        MirelScenario().signal(signal).write();
        EXPECT_EQ(checked().install(), RC_ENGINE_GENERAL_FAILURE) << signal;
    }
    EXPECT_EQ(logCount("INFO", "MIREL completed return code : 7"), 1);
    // Six exit codes and three signals make nine runs, each with empty output.
    EXPECT_EQ(logCount("INFO", "output = [] error = []"), 9);
}

// A hung engine is given up at its pass's time-out, with everything it
// started; the watcher is stopped and joined all the same.
TEST_F(Passes, AHungEngineEndsThePassWithNothingLeft)
{
    MirelScenario().hang().write();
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
        // Verify and the offline deploy share the time-out of 3600000, so both log the same text.
        // Counting before the pass lets the deploy case expect 2 where verify expected 1.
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
        // The child needs its own check, because killing a process does not by itself end what it
        // started.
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
    // Lays one execution details report and returns its path. With args null the status_args
    // element is left out altogether. The Baseline status code is a decoy: it must not turn up
    // among the messages sent.
    const auto details = [](const char* name, const char* code, const char* args) {
        return mirelAnswer(name, QByteArray("<d><noderesults><node><name>localhost</name><status_code>") + code
                                     + "</status_code>"
                                     + (args ? QByteArray("<status_args>") + args + "</status_args>" : QByteArray())
                                     + "</node></noderesults><baselineresults><baseline><status_code>"
                                       "Mirel.1.0.Baseline</status_code></baseline></baselineresults></d>");
    };
    const QString r1 = details("r1.xml", "Mirel.1.0.DeploymentStarted", nullptr);
    // r2 and r3 carry the same status code and differ in their argument alone, so the watcher has
    // to compare both to see r3 as new.
    const QString r2 = details("r2.xml", "Mirel.1.0.DeploymentCompleted", "a.zip");
    const QString r3 = details("r3.xml", "Mirel.1.0.DeploymentCompleted", "b.zip");
    const QString r4 = details("r4.xml", "Mirel.1.0.DeploymentDone", nullptr);
    // An earlier run's report is there and stays unread.
    writeFile(QString(kEngineLogs) + "/MIREL_Execution_Details_earlier.xml",
              "<d><noderesults><node><status_code>Mirel.1.0.Earlier</status_code></node></noderesults></d>");
    // One adapter serves both installs, so the scripted run with the reports is pass 2.
    CZorbMirelAdapter& e = checked();
    MirelScenario().exit(0).write();
    e.install();   // the namespaces the pass reads are loaded now
    MirelScenario()
        .waitListing()
        .exec(r1)
        .exec(r1)
        .exec(r2)
        .exec(r2)
        .exec(r3)
        .execLast(r4)
        .exit(1)
        .write();
    m_sim.mark();
    EXPECT_EQ(e.install(), RC_ENGINE_SUCCESS_REBOOT_REQUIRED);
    // A report replaced before the watcher read it would make a status go missing through timing
    // alone, so that is ruled out before the messages are compared.
    EXPECT_EQ(QString::fromUtf8(record(2, "steps")).count("not read in time"), 0) << record(2, "steps").constData();
    std::vector<std::string> patched;
    for (const Sent& s : m_sim.sent()) {
        // Any other address or method here would mean that something besides the settings was
        // touched during the run.
        EXPECT_TRUE(s.call == std::string("GET ") + kSettings || s.call == std::string("PUT ") + kSettings
                    || s.call == std::string("PATCH ") + kSettings)
            << s.call;
        if (s.call != std::string("PATCH ") + kSettings)
            continue;
        // Messages without arguments yield an empty string, which is why those entries end in a
        // bare "|".
        const Json::Value& first = s.body["AdditionalMessageIDs"][0];
        patched.push_back(first["MessageID"].asString() + "|" + first["MessageArgs"].get(0u, "").asString());
    }
    // Six reports give four messages, as the repeats of r1 and r2 are dropped. DeploymentCompleted
    // with a.zip is passed on as ComponentDeploymentInProgress, while the codes without an
    // argument go through unchanged.
    EXPECT_EQ(patched, (std::vector<std::string>{"Mirel.1.0.DeploymentStarted|",
                                                 "Mirel.1.0.ComponentDeploymentInProgress|a.zip",
                                                 "Mirel.1.0.ComponentDeploymentInProgress|b.zip",
                                                 "Mirel.1.0.DeploymentDone|"}));
    // How often the watcher polls depends on timing, so no exact number can be expected.
    EXPECT_GT(asked(CMirelGranularUpdate::kPollMs), 0);
}

// The deploy pass's install details, written by each build where it writes
// them, become the inventory's results.
TEST_F(Passes, TheInstallDetailsOfADeployFillTheInventory)
{
    const QString details = mirelAnswer(
        "details.xml",
        "<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess><NodeReturnCode>1</NodeReturnCode>"
        "<ComponentCount>1</ComponentCount><ComponentResults><Component><ComponentName>a.zip</ComponentName>"
        "<ComponentDescription>A</ComponentDescription><InstalledVersion>2.0</InstalledVersion>"
        "<ResultCode>1</ResultCode><IsComponentSuccess>true</IsComponentSuccess>"
        "<ComponentReturnCode>SuccessRebootRequired</ComponentReturnCode></Component></ComponentResults>"
        "</InstallDetails>");
    setSettings(json(R"({"DirectDeploy":true})"));
    MirelScenario().install(details).exit(1).write();
    for (bool debranded : {false, true}) {
        // The path depends on the build. Removing the file first makes sure that the one found
        // after install comes from this run.
        ASSERT_EQ(CZorbMirelAdapter::removeInstallDetailsXML(debranded), RC_OK);
        // The adapter is rebuilt by hand because checked() has no parameter for the debranded
        // flag.
        m_engine.reset();
        ASSERT_EQ(engine(debranded).checkZorbMirelVersion(), RC_OK);
        EXPECT_EQ(engine().install(), RC_ENGINE_SUCCESS_REBOOT_REQUIRED) << debranded;
        EXPECT_TRUE(QFile::exists(CZorbMirelAdapter::getPathToInstallDetailsXML(debranded))) << debranded;
        CZorbToolsSystemInventoryNS inventory;
        // The engine's result is expected a second time, now from the details file, and must agree
        // with what install returned.
        EXPECT_EQ(engine().updateDeployResults(inventory), RC_ENGINE_SUCCESS_REBOOT_REQUIRED);
        const Json::Value stored = asJson(inventory);
        EXPECT_EQ(stored["NodeStatus"], "SuccessRebootRequired") << debranded;
        EXPECT_EQ(stored["ComponentCount"], 1) << debranded;
        EXPECT_EQ(stored["ComponentInventory"][0]["RebootRequired"], "Yes") << debranded;
    }
}
