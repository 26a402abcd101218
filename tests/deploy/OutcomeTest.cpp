// What a deployment ends in after the engine's deploy pass: the request's
// final state and message IDs, the stored boot time, the results file, the
// service registered for a later VERIFY, the reboot and the offline wait, by
// the engine's result, engine build and environment.
#include "AnsweringExecutor.h"
#include "DeployFixture.h"

#include "CInstallCommandExecutor.h"
#include "CZorbMirelAdapter.h"
#include "DeployShell.h"

#include <QDateTime>

using kavotest::AnsweringExecutor;
using kavotest::DeployFixture;
using kavotest::installScript;
using kavotest::kInventory;
using kavotest::kScript;
using kavotest::kSettings;
using kavotest::mirelAnswer;
using kavotest::MirelScenario;
using kavotest::readAll;
using kavotest::stopAnyService;
using kavotest::text;
using kavotest::writeFile;


namespace {

class Outcome : public DeployFixture
{
protected:
    void SetUp() override
    {
        DeployFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The host gets the very value holdsBootTime() compares with, so the two cannot drift
        // apart while a test runs.
        setBoot(m_boot);
    }

    // "LastBootUptime" holds the fake host's boot time (its uptime is read a
    // moment after the boot time was derived, so a second either way).
    bool holdsBootTime(const std::string& stored) const
    {
        // Accepts three neighbouring seconds: for a boot at second 1000 the stamps of 999, 1000
        // and 1001 all count.
        for (qint64 s = m_boot - 1; s <= m_boot + 1; ++s)
            if (stored == stamp(s).toStdString())
                return true;
        return false;
    }

    // The install details report the engine left, with this node result.
    static void reportLeft(int nodeReturnCode)
    {
        // Only the node's return code varies. The installer is marked successful and a.zip as
        // deployed, so the outcome depends on the code and on what the test does afterwards.
        writeFile(CZorbMirelAdapter::getPathToInstallDetailsXML(false),
                  "<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess><NodeReturnCode>"
                      + QByteArray::number(nodeReturnCode) + "</NodeReturnCode><ComponentCount>1</ComponentCount>"
                      + "<ComponentResults>" + component("a.zip", true) + "</ComponentResults></InstallDetails>");
    }

    // Fixed once per test object; reading the clock again for the comparison would shift the
    // expected time by the duration of the run.
    const qint64 m_boot = QDateTime::currentSecsSinceEpoch() - 3600;
};

// The first members describe the run (engine build, mode, command, the engine's answer), those
// from status on what must be found after it. engineError has a default, so a row names it only
// when the engine leaves an error code in its execution details.
struct Row
{
    const char* label;
    bool unbranded;
    bool offline;
    int id;                  // 4 DEPLOY, 5 DEPLOYREBOOT
    int nodeReturnCode;      // of the install details report; -1: no report
    int exitCode;            // the engine's
    bool failedComponent;    // the report names "a.zip" failed
    const char* status;      // RequestStatus afterwards
    const char* messageId;
    std::vector<std::string> additional;
    int result;
    bool bootStored;         // "LastBootUptime" holds the host's boot time
    bool registered;         // the service's init script was installed
    bool rebooted;
    const char* engineError = nullptr;   // the engine's error code in its execution details
};

// Result 33 stands for each successful end, with or without a reboot still to come. Failures give
// 47 for the branded and 100 for the unbranded engine. Offline, a needed reboot is neither
// registered for nor carried out: the request is closed as "Activated" and only the boot time is
// stored.
const Row kRows[] = {
    {"reboot required, DEPLOY", false, false, 4, 1, 1, false, "InstalledPendingReboot", "Success", {}, 33, true,
     true, false},
    {"reboot required, DEPLOYREBOOT", false, false, 5, 1, 1, false, "Activating", "Success", {"RebootingSystem"}, 33,
     true, true, true},
    {"no reboot needed, branded: verified at once", false, false, 4, 0, 0, false, "Activated", "Success", {}, 33,
     false, false, false},
    {"up to date, unbranded: the engine's verify pass", true, false, 4, 3, 3, false, "Activated", "Success", {}, 33,
     false, false, false},
    {"a component failed", false, false, 4, 253, 253, true, "InstallFailed", "ZorbMirelDeploymentFailed",
     {"ComponentFailedToDeploy[a.zip]"}, 47, false, false, false},
    {"a component failed, none named", true, false, 4, 253, 253, false, "InstallFailed", "MirelDeploymentFailed",
     {"ComponentFailedToDeploy"}, 100, false, false, false},
    {"general failure", false, false, 5, 255, 255, false, "InstallFailed", "ZorbMirelDeploymentFailed", {}, 47,
     false, false, false},
    {"general failure with the engine's error", true, false, 4, 255, 255, false, "InstallFailed",
     "MirelDeploymentFailed", {"MRL-E042"}, 100, false, false, false, "MRL-E042"},
    {"no report", true, false, 4, -1, 0, false, "InstallFailed", "MirelDeploymentFailed", {}, 100, false, false,
     false},
    {"offline, reboot required", false, true, 4, 1, 1, false, "Activated", "Success", {}, 33, true, false, false},
    {"offline, success", false, true, 4, 0, 0, false, "Activated", "Success", {}, 33, false, false, false},
    {"offline, failure", false, true, 4, 255, 255, false, "InstallFailed", "ZorbMirelDeploymentFailed", {}, 47, false,
     false, false},
};

} // namespace

// Runs each row as a complete command and checks all its traces together: pages, installed script,
// reboot calls, waits and console text.
TEST_F(Outcome, FinalStateByEngineResult)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        stopAnyService();
        // The script's existence is the sign of a registration, so one left by an earlier row has
        // to be removed first.
        QFile::remove(kScript);
        layEngine(row.unbranded);
        // Each row also scripts a verify pass that many rows never use. The first row deploys as
        // pass 1 and leaves a scenario for pass 2; without this clean-up the second row's
        // deployment, which is pass 2, would get the answer meant for a verification.
        for (const QString& stale : QDir(kAnswers).entryList({"pass.*"}))
            QFile::remove(QString(kAnswers) + "/" + stale);
        const int pass = passes() + 1;
        MirelScenario execution;
        // Stays an empty scenario unless the row names an engine error; then the engine also
        // leaves execution details with that code, which must come back as an additional message
        // ID.
        if (row.engineError)
            execution.execLast(mirelAnswer("execution.xml",
                                           QByteArray("<r><noderesults><node><name>localhost</name><error><code>")
                                               + row.engineError + "</code></error></node></noderesults></r>"));
        scriptPass(row.nodeReturnCode, row.exitCode, row.unbranded, component("a.zip", !row.failedComponent),
                   execution);
        // The unbranded engine's verify pass after a deployment without
        // reboot finds nothing left to install.
        MirelScenario()
            .combined(mirelAnswer("empty.xml", "<r><updatetobeappliedreport><system><needs_install></needs_install>"
                                               "</system></updatetobeappliedreport></r>"))
            .exit(0)
            .write(pass + 1);
        // The wait and the reboot options are set in every row, so an online row that waits or a
        // row that reboots without cause shows up as a failure.
        setSettings(std::string(R"({"OperationMode":")") + (row.offline ? "Offline" : "Online")
                    + R"(","WaitTimeInSeconds":7,"RebootOptions":{"Action":"IfNeeded","DelaySeconds":90,
                       "RebootMessage":"new firmware"}})");
        m_service.setTool("OnDemand", R"({"LastBootUptime":"","ServiceState":"Stopped"})");
        m_sim.setPage(kInventory, inventory("a.zip"));
        m_session.freshTovi();
        // Waits asked for by earlier rows are forgotten, so the count of 7000 below belongs to
        // this run.
        CClock::clearAskedWaits();
        // The list of reboots keeps growing over the rows; only the increase is compared, 1 for
        // the row with DEPLOYREBOOT and a needed reboot and 0 for the others.
        const size_t rebootsBefore = reboots().size();
        std::string out;
        EXPECT_EQ(run(row.id, out, row.offline), row.result) << out;
        EXPECT_EQ(settingsMember("RequestStatus"), row.status);
        EXPECT_EQ(messageId(), row.messageId);
        EXPECT_EQ(additional(), row.additional);
        EXPECT_EQ(holdsBootTime(toolMember("LastBootUptime")), row.bootStored) << toolMember("LastBootUptime");
        EXPECT_EQ(QFile::exists(kScript), row.registered);
        EXPECT_EQ(reboots().size() - rebootsBefore, row.rebooted ? 1u : 0u);
        if (row.rebooted) {
            // Delay and message come from RebootOptions in the settings above: 90 seconds and "new
            // firmware".
            EXPECT_EQ(reboots().back(), "system shutdown reboot -d 90 -r 'new firmware'");
        }
        const auto waits = CClock::askedWaits();
        // WaitTimeInSeconds 7 reaches the clock as 7000 milliseconds, asked for exactly once
        // offline, after failures as well, and not at all online.
        EXPECT_EQ(std::count(waits.begin(), waits.end(), int64_t(7000)),
                  row.offline ? 1 : 0)
            << "the offline client's time to read the results";
        const bool succeeded = row.result == 33;
        // Offline, a deployment without reboot is declared activated silently.
        const bool silent = row.offline && row.nodeReturnCode == 0;
        EXPECT_EQ(out.find("Deployment successful") != std::string::npos, succeeded && !silent) << out;
        EXPECT_EQ(out.find("Deployment Failed") != std::string::npos, !succeeded) << out;
    }
}

TEST_F(Outcome, ResultsFileNamedOnlyWhenWritten)
{
    const QString file = "/var/tmp/kavo/logs/kavo_deploy_results.txt";
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "written" : "its folder is a file");
        // The path may hold a folder or, after the second case, a plain file. Each of the two
        // calls removes one kind.
        QDir("/var/tmp/kavo/logs").removeRecursively();
        QFile::remove("/var/tmp/kavo/logs");
        if (!writable)
            writeFile("/var/tmp/kavo/logs", "not a folder");
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings("{}");
        m_session.freshTovi();
        std::string out;
        // A results file that cannot be written must not change the outcome: the deployment still
        // ends in 33.
        ASSERT_EQ(run(4, out), 33);
        // The sentence that names the file may appear only if the file was written; the shorter
        // hint checked next is printed in both cases.
        EXPECT_EQ(out.find(("For more details use kavo -status command or review " + file).toStdString())
                      != std::string::npos,
                  writable)
            << out;
        EXPECT_NE(out.find("For more details use kavo -status command"), std::string::npos) << out;
        if (writable) {
            EXPECT_TRUE(readAll(file).contains("InstalledPendingReboot")) << readAll(file).toStdString();
        }
    }
    // Clears the plain file left by the last case, so that later tests can have a log folder at
    // this path again.
    QFile::remove("/var/tmp/kavo/logs");
}

// The verification after a deployment without reboot decides; a result
// without a verdict of its own (no message ID) is a failed activation too,
// never a request left "Activating".
TEST_F(Outcome, TheVerificationAfterTheEngineDecides)
{
    // Each case gives the verification's result and what must become of the request. 75 keeps its
    // own message ID although the command returns 73, while 0, 14 and 9 fall back to the general
    // "ActivationFailed".
    const struct
    {
        int verified;
        const char* status;
        const char* messageId;
        int result;
    } cases[] = {
        {33, "Activated", "Success", 33},
        {73, "ActivateFailed", "ActivationFailed", 73},
        {75, "ActivateFailed", "ActivationFailedDueToMissingFiles", 73},
        {0, "ActivateFailed", "ActivationFailed", 73},
        {14, "ActivateFailed", "ActivationFailed", 73},
        {9, "ActivateFailed", "ActivationFailed", 73},
    };
    layEngine(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verified);
        // Node result 0 means that no reboot is needed, which is the road on which the
        // verification runs at once.
        reportLeft(0);
        setSettings(R"({"RequestStatus":"Installing"})");
        m_session.freshTovi();
        m_sim.mark();
        // Executors that return a fixed result and count their runs. They replace the real ones,
        // so the test can hand any verification result to the code that follows the engine.
        AnsweringExecutor writer(m_session.tovi(), 0);
        const auto verify = QSharedPointer<AnsweringExecutor>::create(m_session.tovi(), c.verified);
        const auto other = QSharedPointer<AnsweringExecutor>::create(m_session.tovi(), 0);
        // Google Test allows one capture of the standard output at a time, so it must be ended by
        // GetCapturedStdout before the next case starts another.
        testing::internal::CaptureStdout();
        const int result = CInstallCommandExecutor::postMirelExecute(
            &writer, m_session.tovi(), m_session.adapter(), DeployShell(), false, false, false, other, other, verify);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(verify->runs, 1);
        EXPECT_EQ(other->runs, 0) << "neither registration nor reboot";
        // The request must pass through "Activating" and then leave it, in this order and with no
        // further write of the status.
        EXPECT_EQ(requestStatuses(), (std::vector<std::string>{"Activating", c.status}));
        EXPECT_EQ(messageId(), c.messageId);
    }
}

// Offline, the client is given its time after every outcome, also after a
// state write the controller refused; none is asked for without a positive
// "WaitTimeInSeconds".
TEST_F(Outcome, TheOfflineWait)
{
    layEngine(false);
    // Seconds in the settings, whether the controller refuses the state write, and the waits
    // expected in milliseconds: 7 gives 7000 even when the write fails, 0 and -3 give none.
    const struct
    {
        int seconds;
        bool writeRefused;
        std::vector<int64_t> waits;
    } cases[] = {{7, false, {7000}}, {7, true, {7000}}, {0, false, {}}, {-3, false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << (c.writeRefused ? ", the write refused" : ""));
        // Removes the refusal scripted by an earlier case, which would otherwise also hit the
        // cases after it.
        m_sim.redfish().clearScripts();
        reportLeft(0);
        setSettings("{\"OperationMode\":\"Offline\",\"WaitTimeInSeconds\":" + std::to_string(c.seconds) + "}");
        m_session.freshTovi();
        // Scripted only after the settings are in place, so that the refusal meets the program's
        // own write.
        if (c.writeRefused)
            m_sim.script("PATCH", kSettings, 500, "{}", -1);
        AnsweringExecutor writer(m_session.tovi(), 0);
        const auto other = QSharedPointer<AnsweringExecutor>::create(m_session.tovi(), 0);
        CClock::clearAskedWaits();
        testing::internal::CaptureStdout();
        const int result = CInstallCommandExecutor::postMirelExecute(
            &writer, m_session.tovi(), m_session.adapter(), DeployShell(), true, false, false, other, other, other);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result != 33, c.writeRefused);
        std::vector<int64_t> waits;
        // The client's wait is at least 7000 milliseconds in these cases, and shorter requests are
        // taken for retry pauses and dropped. A new case with less than 7 seconds would need a
        // lower limit here.
        for (int64_t wait : CClock::askedWaits())
            if (wait >= 7000)
                waits.push_back(wait);
        EXPECT_EQ(waits, c.waits) << "the REST retries' short pauses aside";
    }
    m_sim.redfish().clearScripts();
}

// With "DirectDeploy" the results start from an empty inventory document:
// what the controller held before is not carried over.
TEST_F(Outcome, ADirectDeploymentStartsFromAnEmptyInventory)
{
    // The engine reports on a.zip alone, so old.zip can only be in the result if the inventory the
    // controller held was taken over.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "from the controller's inventory");
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings(std::string(R"({"DirectDeploy":)") + (direct ? "true" : "false") + "}");
        // Staged as the inventory names it, so the component check passes.
        writeFile(QString(kStaging) + "/old.zip", "component");
        m_sim.setPage(kInventory, R"({"HasFailedDependencies":false,"ComponentInventory":[
            {"ComponentFileName":"old.zip","InstalledVersion":"1.0","VersionInBaseline":"1.0","DeploymentResult":""},
            {"ComponentFileName":"a.zip","InstalledVersion":"1.0","VersionInBaseline":"2.0","DeploymentResult":""}]})");
        m_session.freshTovi();
        ASSERT_EQ(run(4), 33);
        const Json::Value written = m_sim.page(kInventory);
        std::vector<std::string> names;
        for (const Json::Value& c : written["ComponentInventory"])
            names.push_back(c["ComponentFileName"].asString());
        // The order counts as well: entries taken over keep their place, so old.zip stays ahead of
        // a.zip.
        const std::vector<std::string> expected =
            direct ? std::vector<std::string>{"a.zip"} : std::vector<std::string>{"old.zip", "a.zip"};
        EXPECT_EQ(names, expected) << text(written);
    }
}

// A boot time the host does not give is stored empty, never the one of an
// earlier deployment: VERIFY would take a reboot for granted on it.
TEST_F(Outcome, AnUnreadableBootTimeIsStoredEmpty)
{
    layEngine(false);
    scriptPass(1, 1, false, component("a.zip", true));
    // The fake host's uptime query now ends with exit code 1, so no boot time can be derived from
    // it.
    writeFile("/fakehost/answers/esxcli/system_stats_uptime_get.rc", "1");
    // The page starts with the stamp of an older deployment, so the test can tell a value that was
    // overwritten from one merely left in place.
    m_service.setTool("OnDemand", R"({"LastBootUptime":"20200101000000","ServiceState":"Stopped"})");
    m_session.freshTovi();
    // The missing boot time does not fail the deployment; the request waits for its reboot as
    // usual.
    EXPECT_EQ(run(4), 33);
    EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
    EXPECT_EQ(toolMember("LastBootUptime"), "");
}

// The verification right after a deployment stops and deregisters the
// verification service an earlier deployment installed (on-demand mode).
TEST_F(Outcome, TheVerificationAfterTheEngineDeregistersTheService)
{
    layEngine(false);
    // Node result 0 with exit code 0 needs no reboot, so the verification follows within the same
    // command.
    scriptPass(0, 0, false, component("a.zip", true));
    // Lays the script as an earlier deployment would have left it; its absence at the end then
    // shows that this command removed it.
    installScript();
    m_service.setTool("OnDemand", R"({"ServiceState":"Stopped"})");
    m_session.freshTovi();
    std::string out;
    EXPECT_EQ(run(4, out), 33) << out;
    EXPECT_EQ(settingsMember("RequestStatus"), "Activated");
    EXPECT_FALSE(QFile::exists(kScript));
    EXPECT_NE(out.find("Stopping and deregistering the service used for autoverification"), std::string::npos) << out;
}

// All three cases need a reboot and end in 33, so the outcome is the same and only the
// registration differs: it takes the on-demand mode and a command without the noautoverify option.
TEST_F(Outcome, RegistrationNeedsOnDemandAutoVerifyAndItsState)
{
    const struct
    {
        const char* mode;
        HIntentList options;
        bool registered;
    } cases[] = {
        {"OnDemand", {}, true},
        {"AutoDeploy", {}, false},
        {"OnDemand", option("noautoverify"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        stopAnyService();
        QFile::remove(kScript);
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings("{}");
        m_service.setTool(c.mode, R"({"ServiceState":"Stopped"})");
        m_session.freshTovi();
        std::string out;
        EXPECT_EQ(run(4, out, false, c.options), 33) << out;
        // The script on disk and the printed line are checked against the same flag, so neither a
        // silent registration nor an announced one that did not happen goes unnoticed.
        EXPECT_EQ(QFile::exists(kScript), c.registered);
        EXPECT_EQ(out.find("Registering KAVO service for autoVerification") != std::string::npos, c.registered);
    }
}

TEST_F(Outcome, FailedDependenciesJoinTheFinalState)
{
    layEngine(false);
    scriptPass(1, 1, false, component("a.zip", true));
    // dep.zip is named only among the failed dependencies and not in ComponentInventory, so its
    // message must come from that list and not from the engine's report on a.zip.
    m_sim.setPage(kInventory,
                  R"({"HasFailedDependencies":true,"FailedDependencyComponents":[{"ComponentFileName":"dep.zip"}],
        "ComponentInventory":[{"ComponentFileName":"a.zip","InstalledVersion":"1.0","VersionInBaseline":"2.0",
        "PreviousInstalledVersion":"","DeploymentResult":""}]})");
    m_session.freshTovi();
    EXPECT_EQ(run(4), 33);
    EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
    // The failed dependency is added as a message with the file name as its argument; it does not
    // turn the successful deployment into a failure.
    EXPECT_EQ(additional(), std::vector<std::string>{"FailedDependencyComponent[dep.zip]"});
}
