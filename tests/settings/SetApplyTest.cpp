// SET applying its parameters against the simulator: what reaches the
// controller (one PUT per changed document, the request reset after a new
// baseline, in order), what is printed, the result, and the backup.
#include "SettingsFixture.h"

#include "DevLog.h"

#include <QDir>

#include <algorithm>
#include <functional>

using kavotest::DevLog;
using kavotest::Sent;
using kavotest::SettingsFixture;
using kavotest::json;
using kavotest::kAppDir;
using kavotest::kScript;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::logText;
using kavotest::readAll;
using kavotest::text;
using kavotest::installScript;
using kavotest::waitForServicePid;
using kavotest::writeFile;

namespace {

const char* const kPassword = "p=a/s@s:w";
const QString kSecretUri = QString("https://admin:%1@h.example/b.iso").arg(kPassword);

class SetApply : public SettingsFixture
{
};

} // namespace

// A new baseline in "Idle" placed by "Vantor Tessary" with "DirectDeploy":
// the Settings PUT, then "RequestStatus", "OperationRequestor" and
// "DirectDeploy" in this order; the password only in the PUT's body.
TEST_F(SetApply, BaselineRestartsTheRequestInOrder)
{
    DevLog devLog(1);
    lay("OnDemand", R"({"OperationRequestor":"Vantor Tessary"})", R"({"DirectDeploy":true,"UriBaselineVersion":"1.2"})");
    m_sim.mark();
    std::string out;
    EXPECT_EQ(run(setCommand(records({{10, kSecretUri}})), out), 0);
    EXPECT_EQ(out, "Set Baseline URI: https://<********>h.example/b.iso\nIssue stage/deploy/deployreboot command for "
                   "the new baseline setting to take effect\n\n");
    EXPECT_EQ(m_sim.writes(),
              (std::vector<std::string>{"PUT " + std::string(kSettings), "PATCH " + std::string(kSettings),
                                        "PATCH " + std::string(kTool), "PATCH " + std::string(kSettings)}));
    const auto all = m_sim.sent();
    std::vector<std::string> withPassword;
    for (const Sent& s : all)
        if (Json::FastWriter().write(s.body).find(kPassword) != std::string::npos)
            withPassword.push_back(s.call);
    EXPECT_EQ(withPassword, std::vector<std::string>{"PUT " + std::string(kSettings)});
    EXPECT_EQ(m_sim.lastBody("PUT " + std::string(kSettings))["UriBaselineVersion"].asString(), "");
    EXPECT_EQ(m_sim.settingsPatches(), (std::vector<std::string>{"RequestStatus", "DirectDeploy"}));
    EXPECT_EQ(m_sim.lastBody("PATCH " + std::string(kTool))["OperationRequestor"].asString(), "OS Administrator");
    EXPECT_FALSE(logText().contains(kPassword));
    EXPECT_FALSE(QString::fromUtf8(readAll(kBackup)).contains(kPassword));
    EXPECT_FALSE(readAll(kBackup).isEmpty());
    EXPECT_FALSE(devLog.receive().contains(kPassword));
}

// The same baseline while the request is "Pending": no reset; as the
// administrator with the queued updates switched on after it, "None" and no
// reset either; an automatic mode names the service.
TEST_F(SetApply, BaselineWithoutReset)
{
    const struct {
        const char* label;
        std::string mode, settings;
        HIntentList parameters;
        const char* baselineAfter;
        std::string console;
    } cases[] = {
        {"pending", "OnDemand", R"({"RequestStatus":"Pending"})", records({{10, "http://h/b.iso"}}), "http://h/b.iso",
         "Set Baseline URI: http://h/b.iso\n\n"},
        {"queued updates after it", "OnDemand", "{}", records({{10, "http://h/b.iso"}, {24, "true"}}), "None",
         "Set Baseline URI: http://h/b.iso\nIssue stage/deploy/deployreboot command for the new baseline setting to "
         "take effect\nSuccessfully set Enable Vantor queued update to : true\nSet Baseline URI: None\n\n"},
    };
    for (const auto& c : cases) {
        lay(c.mode, "{}", c.settings);
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(setCommand(c.parameters), out), 0) << c.label;
        EXPECT_EQ(out, c.console) << c.label;
        EXPECT_EQ(m_sim.writes(), std::vector<std::string>{"PUT " + std::string(kSettings)}) << c.label;
        EXPECT_EQ(m_sim.page(kSettings)["UriBaseline"].asString(), c.baselineAfter) << c.label;
    }
}

// Every message of the settings parameters ends its own line, the two flags
// too, which ran together on one.
TEST_F(SetApply, EveryMessageEndsItsLine)
{
    lay("OnDemand", "{}", "{}");
    std::string out;
    EXPECT_EQ(run(setCommand(records({{24, "false"}, {23, "false"}, {5, "true"}})), out), 0);
    EXPECT_EQ(out, "Successfully set Enable Vantor queued update to : false\nSuccessfully set reboot allowed flag to : "
                   "false\nSet IgnoreWarnings: True\n\n");
}

// A scripted 500 on each of the two PUTs.
TEST_F(SetApply, FailedWrites)
{
    // Settings refused: no tool PUT, no request reset, no backup, 1.
    lay("OnDemand", "{}", "{}");
    m_sim.script("PUT", kSettings, 500, "{}", 3);
    m_sim.mark();
    std::string out;
    EXPECT_NE(run(setCommand(records({{10, "http://h/b.iso"}, {1, "5"}})), out), 0);
    EXPECT_NE(out.find("Failed to write into KAVO settings namespace\n"), std::string::npos) << out;
    EXPECT_EQ(m_sim.writes(), std::vector<std::string>(3, "PUT " + std::string(kSettings)));
    EXPECT_FALSE(QFile::exists(kBackup));

    // The tool refused: the settings stay written.
    lay("OnDemand", "{}", "{}");
    m_sim.script("PUT", kTool, 500, "{}", 3);
    m_sim.mark();
    EXPECT_NE(run(setCommand(records({{5, "true"}, {1, "5"}})), out), 0);
    EXPECT_NE(out.find("Failed to write into KAVO namespace\n"), std::string::npos) << out;
    EXPECT_TRUE(m_sim.page(kSettings)["IgnoreWarnings"].asBool());
    EXPECT_EQ(m_sim.page(kTool)["PollingIntervalInMinutes"].asInt(), 60);
    EXPECT_FALSE(QFile::exists(kBackup));
}

// A switch of "OptionalComponents" or "InstallationOptions" that the page
// spells in another case is changed where it stands: the page never holds
// two members of one name. A page without it gets the word's own.
TEST_F(SetApply, SwitchesAreChangedInTheCaseThePageHolds)
{
    const struct {
        const char* label;
        std::string settings;   // the page's child objects
        HIntentList parameters;
        const char* object;
        Json::Value after;      // the object as the PUT carried it
    } cases[] = {
        {"the default page's Brume", R"({"OptionalComponents":{"SNMP":false,"WBEM":false,"Brume":false}})",
         records({{6, "BRUME"}}), "OptionalComponents", json(R"({"SNMP":false,"WBEM":false,"Brume":true})")},
        {"None clears it", R"({"OptionalComponents":{"SNMP":true,"wbem":true,"Brume":true}})", records({{6, "None"}}),
         "OptionalComponents", json(R"({"SNMP":false,"wbem":false,"Brume":false})")},
        {"a page without it", R"({"OptionalComponents":{"SNMP":false}})", records({{6, "brume,wbem"}}),
         "OptionalComponents", json(R"({"SNMP":false,"BRUME":true,"WBEM":true})")},
        {"force options in another case", R"({"InstallationOptions":{"REWRITE":false,"downgrade":false}})",
         records({{4, "REWRITE"}}), "InstallationOptions", json(R"({"REWRITE":true,"downgrade":false})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        lay("OnDemand", "{}", c.settings);
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(setCommand(c.parameters), out), 0) << out;
        EXPECT_EQ(m_sim.writes(), std::vector<std::string>{"PUT " + std::string(kSettings)});
        EXPECT_EQ(m_sim.lastBody("PUT " + std::string(kSettings))[c.object], c.after);
        EXPECT_EQ(m_sim.page(kSettings)[c.object], c.after);
    }
}

// The results SET gives for lists that write nothing or write past a
// refusal, the masked baseline of a settings file, the login ids, a value
// that passed its checks but could not be stored.
TEST_F(SetApply, Results)
{
    const struct {
        const char* label;
        std::string mode, settings;
        bool import;
        HIntentList parameters;
        int result;
        std::vector<std::string> writes;
        bool backup;
        std::string tool = "{}";
        const char* console = nullptr;   // printed, where the row checks it
    } cases[] = {
        {"empty list", "OnDemand", "{}", false, {}, 0, {}, true},
        {"polling and a refused mode", "AutoDeploy", R"({"RequestStatus":"Staging"})", true,
         records({{1, "5"}, {2, "OnDemand"}}), 0, {"PUT " + std::string(kTool)}, true},
        {"refused only", "OnDemand", R"({"RequestStatus":"Staging"})", false, records({{12, "3"}}), 14, {}, false},
        {"value refused only", "OnDemand", "{}", false, records({{10, "ftp://h/b.iso"}}), 15, {}, false},
        {"login ids", "OnDemand", "{}", false, records({{25, "admin"}, {26, "secret"}}), 0, {}, true},
        {"masked stored baseline", "OnDemand", R"({"UriBaseline":"https://u:p@h/b.iso"})", true,
         records({{10, "https://<********>h/b.iso"}}), 0, {}, true},
        {"masked other baseline", "OnDemand", R"({"UriBaseline":"https://u:p@h/b.iso"})", true,
         records({{10, "https://<********>x/b.iso"}}), 15, {}, false},
        // Not an import: still no store and no request reset.
        {"masked stored baseline from the command line", "OnDemand", R"({"UriBaseline":"https://u:p@h/b.iso"})",
         false, records({{10, "https://<********>h/b.iso"}}), 0, {}, true, "{}", ""},
        {"out of range in a record", "OnDemand", "{}", true, records({{1, "1441"}}), 1, {}, false, "{}",
         "Failed to set PollingIntervalInMinutes: Value given is out of range (2-1440)\n\n"},
        {"retry count out of range in a record", "OnDemand", "{}", true, records({{12, "11"}}), 1, {}, false, "{}",
         "Failed to set StageRetryCount: Value given is out of range (0-10)\n\n"},
        {"a delay the document check refuses", "OnDemand", "{}", true, records({{9, "30"}}), 1, {}, false},
        {"self-update lets the internal ids in", "OnDemand", "{}", true,
         records({{19, "Staged"}, {15, "true"}, {16, "InProgress"}}), 0, {"PUT " + std::string(kTool)}, true},
        {"a baseline of a request the manager placed", "OnDemand", "{}", true, records({{10, "http://h/b.iso"}}), 14,
         {}, false, R"({"OperationRequestor":"ZorbHalyard"})"},
        {"the same behind a self-update", "OnDemand", "{}", true,
         records({{15, "true"}, {10, "http://h/b.iso"}}), 0,
         {"PUT " + std::string(kSettings), "PUT " + std::string(kTool)}, true, R"({"OperationRequestor":"ZorbHalyard"})"},
    };
    for (const auto& c : cases) {
        QFile::remove(kBackup);
        lay(c.mode, c.tool, c.settings);
        m_sim.mark();
        std::string out;
        const QSharedPointer<CCommandExecutor> set =
            c.import ? importSet(c.parameters).staticCast<CCommandExecutor>() : setCommand(c.parameters);
        EXPECT_EQ(run(set, out), c.result) << c.label << "\n" << out;
        if (c.console) {
            EXPECT_EQ(out, c.console) << c.label;
        }
        EXPECT_EQ(m_sim.writes(), c.writes) << c.label;
        EXPECT_EQ(QFile::exists(kBackup), c.backup) << c.label;
    }
}

// "OnDemand" to "AutoStage" with a polling interval: one tool PUT with both,
// the service registered; back to "OnDemand": stopped and deregistered; the
// same mode again: "Mode already set to", nothing sent; from one automatic
// mode to another: written, and the service left alone.
TEST_F(SetApply, ModeChangesRegisterAndDeregister)
{
    DevLog devLog(1);
    m_sim.mark();
    std::string out;
    EXPECT_EQ(run(setCommand(records({{2, "AutoStage"}, {1, "5"}})), out), 0) << out;
    EXPECT_EQ(m_sim.writes().front(), "PUT " + std::string(kTool));
    const Json::Value put = m_sim.lastBody("PUT " + std::string(kTool));
    EXPECT_EQ(put["Mode"].asString(), "AutoStage");
    EXPECT_EQ(put["PollingIntervalInMinutes"].asInt(), 5);
    EXPECT_TRUE(QFile::exists(kScript));
    EXPECT_TRUE(CGlobal::isAuto);
    EXPECT_GT(waitForServicePid(), 0);
    EXPECT_TRUE(devLog.receive().contains("KAVO's mode of operation is changing from OnDemand to Automatic"));

    m_session.freshTovi();
    EXPECT_EQ(run(setCommand(records({{2, "OnDemand"}})), out), 0) << out;
    EXPECT_NE(out.find("Service will be stopped and unregistered"), std::string::npos) << out;
    EXPECT_FALSE(QFile::exists(kScript));
    EXPECT_FALSE(CGlobal::isAuto);

    m_session.freshTovi();
    m_sim.mark();
    EXPECT_EQ(run(setCommand(records({{2, "ondemand"}})), out), 0);
    EXPECT_EQ(out, "Mode already set to ondemand\n");
    EXPECT_TRUE(m_sim.writes().empty());

    lay("AutoStage", "{}", "{}");
    CGlobal::isAuto = true;
    m_sim.mark();
    EXPECT_EQ(run(setCommand(records({{2, "AutoDeploy"}})), out), 0);
    EXPECT_EQ(out, "Set Mode: AutoDeploy\n\n");
    EXPECT_EQ(m_sim.writes(), std::vector<std::string>{"PUT " + std::string(kTool)});
    EXPECT_EQ(m_sim.page(kTool)["Mode"].asString(), "AutoDeploy");
    EXPECT_FALSE(QFile::exists(kScript)) << "no service registered";
    EXPECT_TRUE(CGlobal::isAuto);
}

// A mode change follows its service step: a step that cannot run now
// (the stop refused while a request installs, the registration without
// its init script) leaves the Mode unwritten; one that fails after the
// write (the script stays) puts the Mode back; a deregistration with
// nothing installed is complete. A retry answers as the first did.
TEST_F(SetApply, ModeChangeFollowsItsServiceStep)
{
    const struct {
        const char* label;
        const char* from;
        const char* to;
        std::string settings;
        std::function<void()> layHost;
        int result;
        const char* shows;
        const char* modeAfter;
        bool toolWritten;   // the new Mode reached the controller on the way
    } cases[] = {
        {"the stop refused", "AutoStage", "OnDemand", R"({"RequestStatus":"Installing"})", [] { installScript(); },
         1, "Current deploy status is Installing. stop command is not allowed", "AutoStage", false},
        {"the init script missing", "OnDemand", "AutoStage", "{}",
         [] { ASSERT_TRUE(QFile::remove(CZorbToolsLinuxServiceManager::kSourceScript)); }, 1,
         "KAVO init script is not present in /opt/kavo/scripts/", "OnDemand", false},
        {"the script stays", "AutoStage", "OnDemand", "{}",
         [] {
             installScript();
             writeFile("/fakehost/answers/rm/default.rc", "1");
         },
         1, "KAVO Failed to delete kavod\nService deregistration failed", "AutoStage", true},
        {"nothing installed", "AutoStage", "OnDemand", "{}", [] {}, 0,
         "Service deregistration successful", "OnDemand", true},
    };
    const QByteArray source = readAll(CZorbToolsLinuxServiceManager::kSourceScript);
    for (const auto& c : cases) {
        for (const char* attempt : {"first", "retry"}) {
            SCOPED_TRACE(std::string(c.label) + ", " + attempt);
            QDir("/fakehost/answers").removeRecursively();
            QFile::remove(kScript);
            writeFile(CZorbToolsLinuxServiceManager::kSourceScript, source);
            lay(c.from, "{}", c.settings);
            c.layHost();
            m_sim.mark();
            std::string out;
            EXPECT_EQ(run(setCommand(records({{2, c.to}})), out), c.result) << out;
            EXPECT_NE(out.find(c.shows), std::string::npos) << out;
            EXPECT_EQ(m_sim.page(kTool)["Mode"].asString(), c.modeAfter);
            const std::vector<std::string> writes = m_sim.writes();
            EXPECT_EQ(std::count(writes.begin(), writes.end(), "PUT " + std::string(kTool)), c.toolWritten ? 1 : 0)
                << testing::PrintToString(writes);
        }
    }
}

// On a controller older than Vrel10 (its pages at the legacy root) the
// queued updates cannot be switched on: the refusal is printed, the result
// is 1, and a baseline set in the same command stays (with its request
// reset); nothing else is written.
TEST_F(SetApply, QueuedUpdatesBeforeVrelTen)
{
    const std::string tool = "/rest/v1/systems/1/zorbkavo";
    const std::string settings = tool + "/settings";
    const std::string refusal = "Set enable Vantor queued flag is valid only on systems Vrel10 and above";
    const struct {
        const char* label;
        HIntentList parameters;
        std::string console;
        std::vector<std::string> writes;
        const char* baselineAfter;
    } cases[] = {
        // The refusal ends its line as every message does; the print adds
        // the empty line after the messages.
        {"the flag alone", records({{24, "true"}}), refusal + "\n\n", {}, "None"},
        {"after a baseline", records({{10, "http://h/b.iso"}, {24, "true"}}),
         "Set Baseline URI: http://h/b.iso\nIssue stage/deploy/deployreboot command for the new baseline setting to "
         "take effect\n" + refusal + "\n\n",
         {"PUT " + settings, "PATCH " + settings}, "http://h/b.iso"},
    };
    m_sim.redfish().tree().post(
        sim::NamespaceStore::LegacyProvidersUri,
        json(R"({"Resources":[{"href":"/rest/v1/systems/1/zorbkavo","Type":"ZorbKavo.2.4.0"}]})"));
    for (const auto& c : cases) {
        lay("OnDemand", "{}", "{}");
        m_sim.setPage(tool.c_str(), text(m_sim.page(kTool)));
        m_sim.setPage(settings.c_str(), text(m_sim.page(kSettings)));
        m_session.reset();
        m_session.adapter(false);
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(false), false, false, false, false);
        QSharedPointer<CCommandExecutor> set;
        ASSERT_TRUE(factory.create(6, c.parameters, set)) << c.label;
        m_sim.mark();
        std::string out;
        EXPECT_EQ(run(set, out), 1) << c.label;
        EXPECT_EQ(out, c.console) << c.label;
        EXPECT_EQ(m_sim.writes(), c.writes) << c.label;
        EXPECT_EQ(m_sim.page(settings.c_str())["UriBaseline"].asString(), c.baselineAfter) << c.label;
        EXPECT_FALSE(m_sim.page(settings.c_str())["EnableVantorQueuedUpdates"].asBool()) << c.label;
        EXPECT_FALSE(QFile::exists(kBackup)) << c.label;
    }
}
