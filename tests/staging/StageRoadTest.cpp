// The stage road as the factory builds it, run in the test's sandbox against
// the simulator in the test's process: what the command line cannot reach
// (a waiting schedule, a refused status write, the stage timer pinned by the
// test) and what needs the host's files at hand (the
// hanging engine's processes, the direct deployment's staging directory, the
// saved logs). The road cases from the command line: StageCommandTest.
#include "StageRoadFixture.h"

#include "GlobalConstants.h"

#include <QDirIterator>
#include <QThread>

#include <map>

using kavotest::Sent;
using kavotest::StageRoadFixture;
using kavotest::kInventory;
using kavotest::kTool;
using kavotest::logCount;

namespace {

class Road : public StageRoadFixture
{
protected:
    // The unbranded bundle at /mnt/boot with two packages, for an offline
    // host.
    void offlineBundle()
    {
        kavotest::StageBundle& tree = bundle(false);
        ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", "u1.rpm"));
        ASSERT_TRUE(tree.addPackage("kavo-dev-known3.rpm", "u2.rpm"));
        ASSERT_TRUE(tree.signEngine());
        laidAtBoot();
        settings(offlineMembers());
    }
    static Json::Value offlineMembers(Json::Value members = Json::Value(Json::objectValue))
    {
        members["OperationMode"] = "Offline";
        return members;
    }
    static int enginePasses()
    {
        return kavotest::readAll(QStringLiteral("/fakehost/log/mirel/count")).trimmed().toInt();
    }
};

} // namespace

// The budget as the road counts it on the stage timer: the engine files'
// copy failing past 7,200,000 ms is a time-out, at it a copy error; no dry
// run with 300,000 ms or less left, one with 300,001 ms that gets them as its
// limit: a hanging engine is ended once they are used up.
TEST_F(Road, TheBudgetEdgesOnTheStageTimer)
{
    struct Case
    {
        const char* name;
        int64_t timer;
        bool engineCopyFails;
        bool engineHangs;
        const char* status;
        int passes;
        const char* logged;
    };
    const Case cases[] = {
        {"copy fails past the budget", 7200001, true, false, "StageFailed StagingTimeOutOccurred", 0,
         "TimeOut occured; total time elapsed = 120 minutes, staging allowed time = 120 minutes"},
        {"copy fails at the budget", 7200000, true, false, "StageFailed FileCopyError", 0, nullptr},
        {"300,000 ms left: no dry run", 6900000, false, false, "StageFailed StagingTimeOutOccurred", 0,
         "stage() returned retCode=54"},
        {"300,001 ms left: the dry run gets them", 6899999, false, false, "Staged Success", 1,
         "Remaining time = 300001"},
        // The pass's own time-out names the limit the engine was run with.
        // The pinned timer still shows 300,001 ms left afterwards, so the
        // ended pass counts as the engine's failure within the budget.
        {"300,001 ms left: a hanging dry run ends at them", 6899999, false, true, "StageFailed MirelInventoryFailed", 1,
         "Timeout occurred = 300001 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir("/fakehost/log/mirel").removeRecursively();
        offlineBundle();
        // A required engine file already in the staging directory is never
        // replaced, so its copy fails; the fixture's clear-staging stand-in
        // leaves it there.
        QDir(kStaging).removeRecursively();
        if (c.engineCopyFails)
            kavotest::writeFile(QString(kStaging) + "/brisel", "left from before");
        dryRunFinds({"u1.rpm"});
        if (c.engineHangs)
            kavotest::MirelScenario().hang().write();
        pinStageTimer(c.timer);
        const int loggedBefore = c.logged ? logCount("INFO", c.logged) + logCount("ERROR", c.logged) : 0;
        m_sim.mark();
        if (c.engineCopyFails)
            kavotest::printed([&] {
                m_session.freshTovi();
                stageExecutor(true)->execute();
            });
        else
            runStage(true);
        const std::vector<std::string> written = statuses();
        EXPECT_EQ(written, (std::vector<std::string>{"Staging Success", c.status}));
        EXPECT_EQ(enginePasses(), c.passes);
        if (c.logged) {
            EXPECT_EQ(logCount("INFO", c.logged) + logCount("ERROR", c.logged) - loggedBefore, 1) << c.logged;
        }
    }
}

// A waiting schedule that retries at deploy time turns a failure into
// "Scheduled" with 70.
TEST_F(Road, AWaitingScheduleMakesAFailureScheduled)
{
    Json::Value scheduled = offlineMembers();
    scheduled["Schedule"]["DateTime"] = "2030-01-01T00:00:00Z";
    scheduled["Schedule"]["ScheduleOptions"] = "StageImmediatelyAndRetryAtDeployTime";
    scheduled["Schedule"]["ScheduleStatus"] = "Idle";
    settings(scheduled);
    m_sim.mark();
    runStage(true, nullptr, [](CToviInterface& tovi) { tovi.setScheduleState(2); });
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().back(), "Scheduled BaselineUriIsNotAnFennic") << "no bundle at /mnt/boot";
    ASSERT_FALSE(additionalHeads().empty());
    EXPECT_EQ(additionalHeads().back().rfind("RetryStageAtScheduleTime[]", 0), 0u) << additionalHeads().back();

}

// An engine that never ends its dry run is ended at the budget's remainder:
// a time-out, and neither the engine nor its child is left.
TEST_F(Road, AHangingEngineIsEndedAtTheBudget)
{
    ASSERT_TRUE(bundle(true).signEngine());
    laidAtBoot();
    settings(offlineMembers());
    kavotest::MirelScenario().hang().write();
    // The whole budget passes in about half a minute; the engine's version
    // and the engine files' digests still have more than a second.
    CClock::setScale(0.004);
    m_sim.mark();
    runStage(true);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "StageFailed StagingTimeOutOccurred"}));
    const QByteArray child = kavotest::readAll("/fakehost/log/mirel/run-1/child").trimmed();
    const QByteArray engine = kavotest::readAll("/fakehost/log/mirel/run-1/pid").trimmed();
    ASSERT_FALSE(child.isEmpty());
    for (const QByteArray& pid : {engine, child}) {
        bool gone = false;
        for (int tries = 0; tries < 200 && !gone; ++tries) {
            const QByteArray stat = kavotest::readAll("/proc/" + pid + "/stat");
            gone = stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
            if (!gone)
                QThread::msleep(10);
        }
        EXPECT_TRUE(gone) << pid.toStdString();
    }
}

// A direct deployment whose self-update names no package and finds none
// refuses it: "IsSelfUpdate" false, nothing deleted for the empty name, the
// staging directory and its packages in place.
TEST_F(Road, ADirectDeploymentRefusesAnUnnamedSelfUpdate)
{
    offlineBundle();
    Json::Value direct = offlineMembers();
    direct["DirectDeploy"] = true;
    direct["InstallSet"][0]["InstallComponent"] = "u1.rpm";
    settings(direct);
    Json::Value selfUpdate(Json::objectValue);
    selfUpdate["IsSelfUpdate"] = true;
    tool(selfUpdate);
    m_sim.mark();
    runStage(true);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "Staged Success"}));
    EXPECT_EQ(logCount("INFO", "Unable to delete KAVO component "), 1);
    const std::vector<Json::Value> flags = [&] {
        std::vector<Json::Value> out;
        for (const Sent& s : m_sim.sent())
            if (s.call == std::string("PATCH ") + kTool && s.body.isMember("IsSelfUpdate"))
                out.push_back(s.body["IsSelfUpdate"]);
        return out;
    }();
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_FALSE(flags[0].asBool());
    EXPECT_TRUE(QFileInfo(kStaging).isDir());
    EXPECT_TRUE(stagedNames().contains("u1.rpm"));
    EXPECT_EQ(enginePasses(), 0) << "no dry run in a direct deployment";
}

// "SaveLogs": the engine's script gathers the logs once the dry run began,
// and the archive lands in the logs folder under the stage's prefix.
TEST_F(Road, SavedLogsLandInTheLogsFolder)
{
    offlineBundle();
    settings(offlineMembers([] {
        Json::Value members(Json::objectValue);
        members["SaveLogs"] = true;
        return members;
    }()));
    dryRunFinds({"u1.rpm"});
    runStage(true);
    const QStringList archives =
        QDir("/var/tmp/kavo/logs").entryList({"Stage_MIREL_KAVO_Logs_*.tar.gz"}, QDir::Files);
    EXPECT_EQ(archives.size(), 1) << archives.join(' ').toStdString();
}

// Applicable components the bundle lacks: the copy after the dry run fails
// with 44, and the inventory is written all the same.
TEST_F(Road, ComponentsNotCopiedAfterTheDryRun)
{
    offlineBundle();
    dryRunFinds({"missing.rpm"});
    m_sim.mark();
    runStage(true);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "StageFailed FileCopyError"}));
    int inventoryPuts = 0;
    for (const Sent& s : m_sim.sent())
        inventoryPuts += s.call == std::string("PUT ") + kInventory ? 1 : 0;
    EXPECT_EQ(inventoryPuts, 2) << "cleared, then the dry run's";
}

// Two refusals the road only logs: the controller will not take the dry run's
// system inventory, or will not eject the bundle. The refused request is
// sent (with the adapter's repeats), its line logged once, and the road ends
// as the same road with nothing refused: the same result, statuses and
// writes.
TEST_F(Road, ARefusedInventoryOrEjectIsOnlyLogged)
{
    struct Case
    {
        const char* name;
        const char* method;   // of the refused request; nullptr: nothing refused
        const char* uri;
        const char* type;     // of its log line
        const char* logged;
    };
    // The first request of each goes through: the road's first PUT of the
    // inventory clears it, its first PATCH of the drive inserts the bundle.
    const Case cases[] = {
        {"nothing refused", nullptr, nullptr, nullptr, nullptr},
        {"the inventory is not writable", "PUT", kInventory, "ERROR",
         "Updating inventory results to systeminventory failed"},
        {"the eject is refused", "PATCH", kDvdUri, "INFO", "Dismounting ISO failed\n"},
    };
    const int kAttempts = 3;
    std::vector<std::string> unrefusedWrites;
    std::map<std::string, int> unrefusedRepeats;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(kStaging).removeRecursively();
        kavotest::StageBundle& tree = bundle(false);
        ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", "u1.rpm"));
        ASSERT_TRUE(tree.signEngine());
        insertable();
        settings(Json::Value(Json::objectValue));
        tool(Json::Value(Json::objectValue));
        dryRunFinds({"u1.rpm"});
        if (c.method)
            m_sim.script(c.method, c.uri, 500, "{}", -1, 1);
        const int loggedBefore = c.logged ? logCount(c.type, c.logged) : 0;
        m_sim.mark();
        EXPECT_EQ(runStage(), RC_SUCCESS);
        m_sim.redfish().clearScripts();
        EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "Staged Success"}));
        EXPECT_TRUE(stagedNames().contains("u1.rpm"));
        // Every write, a repeat of the one before it counted apart (by
        // its "METHOD uri").
        std::vector<std::string> writes;
        std::map<std::string, int> repeats;
        for (const Sent& s : m_sim.sent()) {
            if (s.call.rfind("GET ", 0) == 0)
                continue;
            const std::string write = s.call + " " + Json::FastWriter().write(s.body);
            if (!writes.empty() && writes.back() == write)
                ++repeats[s.call];
            else
                writes.push_back(write);
        }
        if (!c.method) {
            unrefusedWrites = writes;
            unrefusedRepeats = repeats;
            EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                                    [](const std::string& w) { return w.rfind(std::string("PUT ") + kInventory, 0) == 0; }),
                      2) << "the inventory cleared, then the dry run's";
            EXPECT_EQ(ejects(), 1);
            continue;
        }
        EXPECT_EQ(writes, unrefusedWrites);
        std::map<std::string, int> asked = unrefusedRepeats;
        asked[std::string(c.method) + " " + c.uri] += kAttempts - 1;
        EXPECT_EQ(repeats, asked) << "the refused request asked again, nothing else";
        EXPECT_EQ(logCount(c.type, c.logged) - loggedBefore, 1) << c.logged;
    }
}

// The reboot options as the road finds them: an Action other than the two
// accepted ones (compared exactly) is given the defaults and written back;
// the accepted ones are left alone. (The settings' own check refuses a
// settings document without "RebootOptions" as it is read.)
TEST_F(Road, RebootOptionsGetTheDefaultsUnlessTheirActionIsAccepted)
{
    const char* const defaults = R"({"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":"Rebooting this server"})";
    struct Case
    {
        const char* options;   // "RebootOptions" as held
        const char* written;   // what is written back; nullptr: nothing
    };
    const Case cases[] = {
        {R"({"Action":"Always","DelaySeconds":300,"RebootMessage":"mine"})", defaults},
        {R"({"Action":"Never","DelaySeconds":300,"RebootMessage":"mine"})", defaults},
        {R"({"Action":"ifneeded","DelaySeconds":300,"RebootMessage":"mine"})", defaults},
        {R"({"Action":"No","DelaySeconds":300,"RebootMessage":"mine"})", nullptr},
        {R"({"Action":"IfNeeded","DelaySeconds":300,"RebootMessage":"mine"})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Json::Value members = offlineMembers();
        members["RebootOptions"] = kavotest::json(c.options);
        settings(members);
        m_sim.mark();
        runStage(true);
        const std::vector<Json::Value> written = patchedSettings("RebootOptions");
        if (c.written) {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written[0], kavotest::json(c.written));
        } else {
            EXPECT_TRUE(written.empty());
        }
        // The road went on to the bundle (none at /mnt/boot).
        ASSERT_FALSE(statuses().empty());
        EXPECT_EQ(statuses().back(), "StageFailed BaselineUriIsNotAnFennic");
    }
}

// The baseline URI as the stage graph meets it: a web URL of an ".iso"
// image in any case goes on to the bundle; any other is refused by the
// settings' own check as the settings are read, before the road, with only
// its masked form logged and no request status written.
TEST_F(Road, ABaselineUriOtherThanAWebIsoIsRefusedBeforeTheRoad)
{
    struct Case
    {
        const char* uri;
        const char* logged;   // the settings check's refusal; nullptr: none
    };
    const Case cases[] = {
        {"HTTPS://depot.example/bundles/B.ISO", nullptr},
        {"ftp://user:p=ss/w@rd:x@depot.example/B.iso", "Baseline uri value ftp://<********>depot.example/B.iso is invalid"},
        {"http://admin:s3cr=t@depot.example/B.img", "Baseline uri value http://<********>depot.example/B.img is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        Json::Value members = offlineMembers();
        members["UriBaseline"] = c.uri;
        settings(members);
        m_sim.mark();
        std::string console;
        if (c.logged) {
            EXPECT_THROW(runStage(true, &console), std::runtime_error);
            EXPECT_TRUE(statuses().empty());
            EXPECT_EQ(logCount("INFO", c.logged), 1) << c.logged;
        } else {
            runStage(true, &console);
            EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "StageFailed BaselineUriIsNotAnFennic"}));
            ASSERT_FALSE(additionalHeads().empty());
            EXPECT_EQ(additionalHeads().back(), std::string("BaselineUriIsNotAnFennicDetail[") + c.uri + "]");
        }
        for (const char* secret : {"p=ss", "s3cr=t"}) {
            EXPECT_EQ(console.find(secret), std::string::npos) << console;
            EXPECT_FALSE(kavotest::logText().contains(secret));
        }
    }
}

// A controller whose virtual media stay busy: one attempt more than the
// retries, each retry after a pause of "StageRetryDelay" seconds asked of
// the clock, and none with no retries.
TEST_F(Road, MountRetriesPauseAsAsked)
{
    struct Case
    {
        int retries;
        size_t pauses;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 3}}) {
        SCOPED_TRACE(c.retries);
        Json::Value members(Json::objectValue);
        members["StageRetryCount"] = c.retries;
        members["StageRetryDelay"] = 7;
        settings(members);
        m_sim.redfish().managers().setConnectionLimitReached(true);
        CClock::clearAskedWaits();
        m_sim.mark();
        runStage();
        EXPECT_EQ(askedWaitsOf({7000}), std::vector<int64_t>(c.pauses, 7000));
        EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "StageFailed VirtualMediaBusy"}));
        EXPECT_EQ(ejects(), 0);
    }
}

// A component download that fails has written its own status: the road ends
// with its result, without a dry run, and dismounts (offline: it gathers the
// logs for the controller). Here the copy of the packages runs out of the budget: it
// looks at the stage timer after every ten files, the engine's copies stay
// below that.
TEST_F(Road, AFailedComponentDownloadEndsTheRoadWithItsResult)
{
    kavotest::StageBundle& tree = bundle(false);
    Json::Value direct = offlineMembers();
    direct["DirectDeploy"] = true;
    for (int k = 0; k < 11; ++k) {
        const QString name = QStringLiteral("u%1.rpm").arg(k);
        ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", name));
        direct["InstallSet"][k]["InstallComponent"] = name.toStdString();
    }
    ASSERT_TRUE(tree.signEngine());
    laidAtBoot();
    settings(direct);
    pinStageTimer(7200001);
    m_sim.mark();
    std::string console;
    EXPECT_EQ(runStage(true, &console), RC_STAGING_TIME_OUT_OCCURRED);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", "StageFailed StagingTimeOutOccurred"}));
    EXPECT_NE(console.find("Components could not be copied in the alloted time for staging"), std::string::npos)
        << console;
    // The dismount's offline step ran (the logs' own road is tested with
    // kavo -stage).
    EXPECT_NE(console.find("gatherlogs during offline mode"), std::string::npos) << console;
    EXPECT_EQ(console.find("Analyzing applicable components..."), std::string::npos);
    EXPECT_EQ(enginePasses(), 0);
}

// Where the packages are checked against their signatures: the branded
// engine's online road verifies what it downloaded; the unbranded engine
// checks them against their staged signature files itself, and an offline
// host's own media are the source. An unsigned package shows which.
TEST_F(Road, OnlyTheBrandedEngineOnlineHasThePackagesVerified)
{
    struct Case
    {
        const char* name;
        bool branded;
        bool offline;
        const char* status;
    };
    const Case cases[] = {
        {"branded, online", true, false, "StageFailed CompSecurityVerficationFailed"},
        {"unbranded, online", false, false, "Staged Success"},
        {"branded, offline", true, true, "Staged Success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(kStaging).removeRecursively();
        kavotest::StageBundle& tree = bundle(c.branded);
        ASSERT_TRUE(tree.addPackage("kavo-dev-unsigned.rpm", "u9.rpm"));
        ASSERT_TRUE(tree.signEngine());
        // The branded engine downloads before its dry run only in a direct
        // deployment or from its bundle database; offline it always needs
        // the direct deployment.
        Json::Value members = c.offline ? offlineMembers() : Json::Value(Json::objectValue);
        if (c.branded) {
            members["DirectDeploy"] = true;
            members["InstallSet"][0]["InstallComponent"] = "u9.rpm";
        }
        settings(members);
        if (c.offline)
            laidAtBoot();
        else
            insertable();
        dryRunFinds({"u9.rpm"});
        m_sim.mark();
        runStage(c.offline);
        EXPECT_EQ(statuses(), (std::vector<std::string>{"Staging Success", c.status}));
        EXPECT_EQ(stagedNames().contains("u9.rpm"), std::string(c.status) == "Staged Success")
            << stagedNames().join(' ').toStdString();
    }
}
