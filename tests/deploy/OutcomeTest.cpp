// What a deployment ends in after the engine's deploy pass: the request's
// final state and message IDs, the stored boot time, the results file, the
// service registered for a later VERIFY, the reboot and the offline wait, by
// the engine's result, engine build and environment.
#include "DeployFixture.h"

#include <QDateTime>

using kavotest::DeployFixture;

namespace {

class Outcome : public DeployFixture
{
protected:
    void SetUp() override
    {
        DeployFixture::SetUp();
        if (HasFatalFailure())
            return;
        setBoot(m_boot);
    }

    // "LastBootUptime" holds the fake host's boot time (its uptime is read a
    // moment after the boot time was derived, so a second either way).
    bool holdsBootTime(const std::string& stored) const
    {
        for (qint64 s = m_boot - 1; s <= m_boot + 1; ++s)
            if (stored == stamp(s).toStdString())
                return true;
        return false;
    }

    // The reboots the fake esxcli was asked for.
    static std::vector<std::string> reboots()
    {
        std::vector<std::string> out;
        for (const std::string& call : toolCalls("esxcli"))
            if (call.rfind("system shutdown reboot", 0) == 0)
                out.push_back(call);
        return out;
    }

    const qint64 m_boot = QDateTime::currentSecsSinceEpoch() - 3600;
};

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
};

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
    {"no report", true, false, 4, -1, 0, false, "InstallFailed", "MirelDeploymentFailed", {}, 100, false, false,
     false},
    {"offline, reboot required", false, true, 4, 1, 1, false, "Activated", "Success", {}, 33, true, false, false},
    {"offline, success", false, true, 4, 0, 0, false, "Activated", "Success", {}, 33, false, false, false},
    {"offline, failure", false, true, 4, 255, 255, false, "InstallFailed", "ZorbMirelDeploymentFailed", {}, 47, false,
     false, false},
};

} // namespace

TEST_F(Outcome, FinalStateByEngineResult)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        stopAnyService();
        QFile::remove(kScript);
        layEngine(row.unbranded);
        for (const QString& stale : QDir(kAnswers).entryList({"pass.*"}))
            QFile::remove(QString(kAnswers) + "/" + stale);
        const int pass = passes() + 1;
        scriptPass(row.nodeReturnCode, row.exitCode, row.unbranded, component("a.zip", !row.failedComponent));
        // The unbranded engine's verify pass after a deployment without
        // reboot finds nothing left to install.
        write(QString(kAnswers) + "/empty.xml",
              "<r><updatetobeappliedreport><system><needs_install></needs_install></system>"
              "</updatetobeappliedreport></r>");
        write(QString(kAnswers) + "/pass." + QString::number(pass + 1),
              QByteArray("combined ") + kAnswers + "/empty.xml\nexit 0\n");
        setSettings(std::string(R"({"OperationMode":")") + (row.offline ? "Offline" : "Online")
                    + R"(","WaitTimeInSeconds":7,"RebootOptions":{"Action":"IfNeeded","DelaySeconds":90,
                       "RebootMessage":"new firmware"}})");
        setTool("OnDemand", R"({"LastBootUptime":"","ServiceState":"Stopped"})");
        setPage(kInventory, inventory("a.zip"));
        freshTovi();
        CClock::clearAskedWaits();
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
            EXPECT_EQ(reboots().back(), "system shutdown reboot -d 90 -r 'new firmware'");
        }
        const auto waits = CClock::askedWaits();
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
    layEngine(false);
    scriptPass(1, 1, false, component("a.zip", true));
    std::string out;
    ASSERT_EQ(run(4, out), 33);
    const QString file = "/var/tmp/kavo/logs/kavo_deploy_results.txt";
    EXPECT_NE(out.find(("For more details use kavo -status command or review " + file).toStdString()),
              std::string::npos)
        << out;
    EXPECT_TRUE(readAll(file).contains("InstalledPendingReboot")) << readAll(file).toStdString();
}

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
        setTool(c.mode, R"({"ServiceState":"Stopped"})");
        freshTovi();
        std::string out;
        EXPECT_EQ(run(4, out, false, c.options), 33) << out;
        EXPECT_EQ(QFile::exists(kScript), c.registered);
        EXPECT_EQ(out.find("Registering KAVO service for autoVerification") != std::string::npos, c.registered);
    }
}

TEST_F(Outcome, FailedDependenciesJoinTheFinalState)
{
    layEngine(false);
    scriptPass(1, 1, false, component("a.zip", true));
    setPage(kInventory, R"({"HasFailedDependencies":true,"FailedDependencyComponents":[{"ComponentFileName":"dep.zip"}],
        "ComponentInventory":[{"ComponentFileName":"a.zip","InstalledVersion":"1.0","VersionInBaseline":"2.0",
        "PreviousInstalledVersion":"","DeploymentResult":""}]})");
    freshTovi();
    EXPECT_EQ(run(4), 33);
    EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
    EXPECT_EQ(additional(), std::vector<std::string>{"FailedDependencyComponent[dep.zip]"});
}
