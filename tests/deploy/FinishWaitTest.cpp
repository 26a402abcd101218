// DEPLOYFINISH with a request left in "Installing": the wait for the engine
// an earlier instance left running detached (a child of the test whose pid
// the tool's page holds), polled every 10,000 ms of the clock (held still, so
// that six hours of polls take no real time and the run's own steps none of
// the clock's), then
// the lock of the earlier staging directory lifted and the deploy command's
// post-processing of the report the engine left; or, with the engine still
// alive at the limit, the request closed as failed and the engine left
// alone.
#include "FinishFixture.h"

#include "CCommandExecutorFactory.h"

#include <QFile>


using kavotest::FinishFixture;
using kavotest::kTool;
using kavotest::logCount;
using kavotest::toolCallers;
using kavotest::toolCalls;
using kavotest::writeFile;


namespace {

class Wait : public FinishFixture
{
protected:
    // The executor as a graph built with the offline flag would hold it
    // (no factory graph sets the flag).
    int finishBuiltOffline(std::string& out)
    {
        m_session.freshTovi();
        const auto executor = bareFinish("1", true);
        testing::internal::CaptureStdout();
        const int result = executor->execute();
        std::fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        return result;
    }
};

enum Engine { PidZero, PidNegative, Gone, Lives };

// Polls asked when the wait runs until its limit: as many as fit.
constexpr int kUntilTheLimit = -1;

struct Row
{
    const char* label;
    Engine engine;
    int polls;                // Lives: the engine ends during this poll (0: never; kLastPoll)
    bool unbranded;
    bool oldStaging;          // /opt/zorb/zorbkavo/stagingdirectory exists
    int chattrStatus;
    bool builtOffline;
    int nodeReturnCode;       // of the report the engine left
    bool saveLogs;
    bool selfUpdate;
    int result;
    const char* status;       // RequestStatus afterwards
    int waits;                // polls asked (kUntilTheLimit)
    bool progress;            // "Deployment in progress..." printed
    const char* printed;      // a further text printed ("" none)
    bool chattr;              // chattr ran
    bool gathered;            // the engine's logs gathered
};

const int kLastPoll = FinishFixture::kLastPoll;

const Row kRows[] = {
    {"ZORBMIRELPID 0: no wait", PidZero, 0, false, true, 0, false, 1, true, true, 1, "Installing", 0, false,
     "Invalid MIREL pid found", false, true},
    {"ZORBMIRELPID negative: no wait", PidNegative, 0, false, false, 0, false, 1, false, true, 1, "Installing",
     0, false, "Invalid MIREL pid found", false, false},
    {"engine gone before the first test: post-processed at once, no old staging directory", Gone, 0, false,
     false, 0, false, 1, true, false, 33, "InstalledPendingReboot", 0, false, "", false, false},
    {"engine living three polls: three dots, lock lifted, post-processed", Lives, 3, false, true, 0, false, 1,
     true, true, 33, "InstalledPendingReboot", 3, true, "Deployment in progress...", true, true},
    {"chattr failing changes nothing else", Lives, 1, true, true, 1, false, 1, false, true, 33,
     "InstalledPendingReboot", 1, true, ".", true, false},
    {"engine ending during the last poll: its report post-processed", Lives, kLastPoll, false, true, 0,
     false, 1, false, true, 33, "InstalledPendingReboot", kUntilTheLimit, true, "", true, false},
    {"engine still alive after six hours: InstallFailed, engine left alone", Lives, 0, false, true, 0, false,
     1, false, true, 47, "InstallFailed", kUntilTheLimit, true,
     "MIREL process is still running after 6 hour; timeout happened", false, false},
    {"built with the offline flag: one hour", Lives, 0, true, true, 0, true, 1, false, true, 100,
     "InstallFailed", kUntilTheLimit, true, "MIREL process is still running after 1 hour; timeout happened", false,
     false},
};

// What one run showed.
struct Played
{
    int result = -1;
    std::string out;
    int64_t askedMs = 0;   // the run's length on the clock
};

} // namespace

class WaitRows : public Wait
{
public:
    // The row's engine, report, pages and clock laid, DEPLOYFINISH run.
    Played play(const Row& row)
    {
        layEngine(row.unbranded);
        layReport(row.unbranded, row.nodeReturnCode, component("a.zip", row.nodeReturnCode == 1));
        QDir(kOldStaging).removeRecursively();
        if (row.oldStaging) {
            EXPECT_TRUE(QDir().mkpath(kOldStaging));
        }
        QDir("/fakehost/answers/chattr").removeRecursively();
        if (row.chattrStatus)
            writeFile("/fakehost/answers/chattr/default.rc", QByteArray::number(row.chattrStatus));
        QFile::remove("/fakehost/log/chattr.log");
        QFile::remove("/fakehost/log/gatherlogs.sh.log");

        qint64 pid = 0;
        switch (row.engine) {
        case PidZero: pid = 0; break;
        case PidNegative: pid = -4; break;
        case Gone: pid = startEngine(); endEngine(); break;
        case Lives: pid = startEngine(); break;
        }
        const std::string tool = R"({"IsSelfUpdate":)" + std::string(row.selfUpdate ? "true" : "false")
            + R"(,"ZORBMIRELPID":)" + std::to_string(pid) + "}";
        const std::string settings = std::string(R"({"RequestStatus":"Installing","SaveLogs":)")
            + (row.saveLogs ? "true" : "false") + "}";
        Played run;
        CClock::hold();
        CClock::clearAskedWaits();
        const int64_t started = CClock::nowMs();
        if (row.builtOffline) {
            m_service.setTool("OnDemand", tool);
            setSettings(settings);
            run.result = finishBuiltOffline(run.out);
        } else {
            layRecovery();
            leaveMembers(tool, settings);
            leaveInventory(inventory("a.zip"));
            if (row.engine == Lives && row.polls)
                endEngineDuringPoll(row.polls, CInstallFinishCommandExecutor::kWaitLimitMs);
            run.result = finish(run.out);
        }
        run.askedMs = CClock::nowMs() - started;
        endWatch();
        CClock::release();
        return run;
    }
};

TEST_F(WaitRows, ForTheDetachedEngine)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        const Played run = play(row);
        const int limitMs = row.builtOffline ? CInstallFinishCommandExecutor::kOfflineWaitLimitMs
                                             : CInstallFinishCommandExecutor::kWaitLimitMs;
        EXPECT_EQ(run.result, row.result) << run.out;
        EXPECT_EQ(settingsMember("RequestStatus"), row.status);
        if (row.waits == kUntilTheLimit) {
            // Every poll lasts its 10,000 ms: the last one ended at or after
            // the limit, and none began after it.
            EXPECT_LE(pollsAsked(), limitMs / CInstallFinishCommandExecutor::kPollIntervalMs);
            EXPECT_GE(run.askedMs, limitMs);
            EXPECT_LT(run.askedMs, CInstallFinishCommandExecutor::kWaitLimitMs + (row.builtOffline ? 0 : 3600000));
        } else {
            EXPECT_EQ(pollsAsked(), row.waits);
        }
        const std::string& out = run.out;
        EXPECT_EQ(out.find("Deployment in progress...") != std::string::npos, row.progress) << out;
        if (row.progress) {
            EXPECT_NE(out.find("Deployment in progress..." + std::string(size_t(pollsAsked()), '.')),
                      std::string::npos)
                << "one dot per poll";
        }
        EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        EXPECT_EQ(out.find("still running") != std::string::npos, row.engine == Lives && row.polls == 0) << out;
        EXPECT_EQ(toolCalls("chattr"),
                  row.chattr ? std::vector<std::string>{"-R -i /opt/zorb/zorbkavo/stagingdirectory"}
                             : std::vector<std::string>{});
        if (row.chattr) {
            for (const std::string& caller : toolCallers("chattr"))
                EXPECT_TRUE(caller != "sh" && caller != "bash") << "no shell";
        }
        EXPECT_EQ(QFile::exists("/fakehost/log/gatherlogs.sh.log"), row.gathered);
        EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"].asBool(), false);
        EXPECT_EQ(m_sim.page(kTool)["ZORBMIRELPID"].asInt(), 0);
        if (row.engine == Lives && row.polls == 0) {
            EXPECT_TRUE(engineAlive()) << "the engine is never signalled";
        }
        if (row.engine == Lives && row.polls != 0 && row.polls != 1) {
            EXPECT_EQ(m_requestsAtFirstPoll, m_requestsAtLastPoll) << "no request while waiting";
        }
        m_sim.redfish().edits().clear();
        endEngine();
    }
}
