// The real kavo -deploy, -verify and -deployreboot from the command line, in
// the host sandbox against the simulator in this process, on the scaled
// clock. The update-mode gate lets DEPLOY and DEPLOYREBOOT onto the engine
// road only while the controller's task queue holds an item that cannot be
// read expanded (mode 1); VERIFY also runs with the queued updates off
// (mode 82). Each run is judged by the journal's writes, the fakes' logs and
// the console, and by the requests it needed: the caches allow one
// SystemInventory PUT after the engine and one after an activation, each
// request state written once, and no GET beyond the first fetches and the
// reloads the commands ask for.
#include "DeployFixture.h"
#include "KavoProcess.h"

#include <QRegularExpression>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include <unistd.h>

using kavotest::DeployFixture;
using kavotest::json;
using kavotest::KavoRun;
using kavotest::kExpandedQueue;
using kavotest::kInventory;
using kavotest::MirelScenario;

namespace {


class KavoDeploy : public DeployFixture
{
protected:
    void SetUp() override
    {
        DeployFixture::SetUp();
        if (HasFatalFailure())
            return;
        setBoot(m_boot);
        layEngine(false);
        scriptPass(1, 1, false, component("a.zip", true));
        setSettings(R"({"EnableVantorQueuedUpdates":false,"RebootOptions":{"Action":"IfNeeded","DelaySeconds":90,
                       "RebootMessage":"new firmware"}})");
        m_service.setTool("OnDemand", R"({"ServiceState":"Stopped"})");
        queueUnreadable(true);
    }

    // Mode 1 (an item queued that cannot be read expanded), or mode 82 (the
    // queued updates off, nothing queued).
    void queueUnreadable(bool unreadable)
    {
        m_sim.redfish().clearScripts();
        if (!unreadable) {
            m_sim.redfish().setTaskQueue(json("[]"), 0);
            return;
        }
        m_sim.redfish().setTaskQueue(json(R"([{"State":"Pending"}])"), 1);
        sim::RedfishService::Scripted answer;
        answer.status = 500;
        answer.body = "{}";
        answer.times = -1;
        m_sim.redfish().script("GET", kExpandedQueue, answer);
    }

    KavoRun kavo(const QStringList& arguments)
    {
        m_sim.mark();
        return m_kavo(arguments);
    }

    // The run's requests as "METHOD path" (the path in lower case, without
    // the tool's common prefix and a trailing "/", its query kept) with
    // their counts.
    std::map<std::string, int> counts(const KavoRun& run)
    {
        std::map<std::string, int> out;
        const auto journal = m_sim.requests();
        for (size_t i = run.from; i < run.to && i < journal.size(); ++i) {
            const QString uri = QString::fromStdString(journal[i].uri);
            QString path = uri.section('?', 0, 0).toLower();
            while (path.endsWith('/'))
                path.chop(1);
            path.replace("/redfish/v1/systems/1/", "");
            path.replace("/redfish/v1/", "");
            const QString query = uri.section('?', 1);
            out[journal[i].method + " " + (path + (query.isEmpty() ? "" : "?" + query)).toStdString()]++;
        }
        return out;
    }
    static std::string table(const std::map<std::string, int>& counts)
    {
        std::string text;
        for (const auto& c : counts)
            text += std::to_string(c.second) + "  " + c.first + "\n";
        return text;
    }

    const qint64 m_boot = QDateTime::currentSecsSinceEpoch() - 3600;
};

// The requests a run may send, as few as the caches allow:
//   start     the tool and settings pages loaded, then all pages reloaded
//             once by the gate, the manager's page, the queue (its expanded
//             read failing: the first try and two retries)
//   status    a request state written: the settings fetched, their
//             additional message IDs cleared by a PUT of the page, then a
//             PATCH of each member that changes
//   progress  a progress message (119, 116, ...): cleared twice (by its
//             writer and by the list's writer), then its PATCH
//   results   after the engine: one read of the tool's page by the
//             backup's restore, one PUT of the system inventory
//   activate  one PUT of the system inventory
const std::map<std::string, int> kDeployRequests = {
    {"GET zorbkavo", 3},              // start 2, the backup's restore 1
    {"GET zorbkavo/settings", 8},     // start 2, status 2 x 1, progress 2 x 2
    {"GET zorbkavo/systeminventory", 1},
    {"GET zorbserversettings/firmwaredriverbaselinesettings", 1},
    {"GET updateservice/updatetaskqueue", 1},
    {"GET updateservice/updatetaskqueue?$expand=.", 3},
    {"PATCH zorbkavo", 2},            // Verify, LastBootUptime
    {"PATCH zorbkavo/settings", 6},   // MessageID, Installing, InstallOrStageOccurredViaMode,
                                      // 119, 116, InstalledPendingReboot
    {"PUT zorbkavo/settings", 6},     // the clears
    {"PUT zorbkavo/systeminventory", 1},
};
const std::map<std::string, int> kVerifyRequests = {
    {"GET zorbkavo", 2},
    {"GET zorbkavo/settings", 5},     // start 2, progress 119 x 2, status 1
    {"GET zorbkavo/systeminventory", 1},
    {"GET zorbserversettings/firmwaredriverbaselinesettings", 1},
    {"GET updateservice/updatetaskqueue", 1},
    {"PATCH zorbkavo", 3},            // Verify "verifying" and "noVerify", LastBootUptime
    {"PATCH zorbkavo/settings", 2},   // 119, Activated
    {"PUT zorbkavo/settings", 3},
    {"PUT zorbkavo/systeminventory", 1},
};
// DEPLOY's requests, then the reboot's: its reload of the tool and settings
// pages (stamping LastOperationTime), "Activating" and the progress
// message 120; the boot time stored is the one already there.
const std::map<std::string, int> kDeployRebootRequests = {
    {"GET zorbkavo", 4},
    {"GET zorbkavo/settings", 12},
    {"GET zorbkavo/systeminventory", 1},
    {"GET zorbserversettings/firmwaredriverbaselinesettings", 1},
    {"GET updateservice/updatetaskqueue", 1},
    {"GET updateservice/updatetaskqueue?$expand=.", 3},
    {"PATCH zorbkavo", 2},            // Verify, LastOperationTime
    {"PATCH zorbkavo/settings", 8},
    {"PUT zorbkavo/settings", 9},
    {"PUT zorbkavo/systeminventory", 1},
};

} // namespace

// DEPLOY leaves the request waiting for the reboot; the host reboots; VERIFY
// activates it; a new request deployed with DEPLOYREBOOT reboots the host
// itself.
TEST_F(KavoDeploy, DeployVerifyAfterTheRebootThenDeployReboot)
{
    // While the engine's deploy pass runs, ps shows the program's own run.
    scriptPass(1, 1, false, component("a.zip", true), MirelScenario().sleep(1500));
    std::atomic<bool> deploying{true};
    QByteArray seen;
    std::thread census([&] {
        while (deploying && !seen.contains("kavo -deploy")) {
            seen.clear();
            if (FILE* ps = ::popen("ps -fC kavo", "r")) {
                char buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, ps)) > 0;)
                    seen.append(buffer, int(n));
                ::pclose(ps);
            }
            ::usleep(50000);
        }
    });
    const KavoRun deploy = kavo({"-deploy", "noautoverify"});
    deploying = false;
    census.join();
    EXPECT_EQ(deploy.status, 0) << deploy.out.toStdString();
    EXPECT_TRUE(deploy.out.contains("Deployment successful") && deploy.out.contains("Reboot required"))
        << deploy.out.toStdString();
    EXPECT_EQ(requestStatuses(), (std::vector<std::string>{"Installing", "InstalledPendingReboot"}));
    EXPECT_EQ(toolMember("LastBootUptime").substr(0, 12), stamp(m_boot).left(12).toStdString());
    EXPECT_TRUE(QFile::exists("/var/tmp/kavo/logs/kavo_deploy_results.txt"));
    EXPECT_TRUE(QRegularExpression("\\n\\S+\\s+\\d+\\s+\\d+ .* /opt/kavo/bin/kavo -deploy noautoverify\\n")
                    .match(QString::fromUtf8(seen)).hasMatch())
        << seen.toStdString();
    EXPECT_EQ(counts(deploy), kDeployRequests) << table(counts(deploy));

    // The host's reboot, then VERIFY with the queued updates off.
    setBoot(QDateTime::currentSecsSinceEpoch() - 60);
    queueUnreadable(false);
    const KavoRun verify = kavo({"-verify"});
    EXPECT_EQ(verify.status, 0) << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains("Verification successful")) << verify.out.toStdString();
    EXPECT_EQ(requestStatuses(), (std::vector<std::string>{"Activated"}));
    EXPECT_EQ(toolMember("Verify"), "noVerify");
    EXPECT_EQ(m_sim.page(kInventory)["ComponentInventory"][0]["DeploymentResult"].asString(), "Success");
    EXPECT_EQ(counts(verify), kVerifyRequests) << table(counts(verify));

    // A new request, deployed with the reboot.
    setSettings(R"({"EnableVantorQueuedUpdates":false,"RebootOptions":{"Action":"IfNeeded","DelaySeconds":90,
                   "RebootMessage":"new firmware"}})");
    queueUnreadable(true);
    scriptPass(1, 1, false, component("a.zip", true));
    const size_t rebootsBefore = reboots().size();
    const KavoRun rebooting = kavo({"-deployreboot", "noautoverify"});
    EXPECT_EQ(rebooting.status, 0) << rebooting.out.toStdString();
    EXPECT_TRUE(rebooting.out.contains("System is going to be rebooted in 90 seconds")) << rebooting.out.toStdString();
    EXPECT_EQ(requestStatuses(), (std::vector<std::string>{"Installing", "InstalledPendingReboot", "Activating"}));
    ASSERT_EQ(reboots().size(), rebootsBefore + 1);
    EXPECT_EQ(reboots().back(), "system shutdown reboot -d 90 -r 'new firmware'");
    EXPECT_EQ(counts(rebooting), kDeployRebootRequests) << table(counts(rebooting));
}
