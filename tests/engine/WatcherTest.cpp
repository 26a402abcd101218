// The progress watcher on the scaled clock: reports the test writes and
// rewrites in /var/log/mirel, and what reaches the controller, read from the
// simulator's journal as the settings' PATCHes of "AdditionalMessageIDs".
// The watcher and the test's thread both log; the tests run under
// ThreadSanitizer too.
#include "EngineFixture.h"

#include "CClock.h"
#include "CLogger.h"
#include "CMirelGranularUpdate.h"

#include <QElapsedTimer>
#include <QThread>

#include <utility>

using kavotest::EngineFixture;
using kavotest::Sent;
using kavotest::kSettings;
using kavotest::logCount;
using kavotest::writeFile;

namespace {

// One status as the controller received it: code and arguments.
using Status = std::pair<std::string, std::string>;

QByteArray nodeReport(const char* code, const char* args = nullptr)
{
    return QByteArray("<executiondetails><noderesults><node><name>localhost</name><status_code>") + code
        + "</status_code>" + (args ? QByteArray("<status_args>") + args + "</status_args>" : QByteArray())
        + "</node></noderesults></executiondetails>";
}

QByteArray baselineReport(const char* code)
{
    return QByteArray("<executiondetails><baselineresults><baseline><status_code>") + code
        + "</status_code></baseline></baselineresults></executiondetails>";
}

class Watcher : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The watcher is the namespace interface's only user while it runs.
        m_session.tovi().getString("Settings", "RequestStatus");
        m_session.tovi().getString("ZORBKAVO", "OperationRequestor");
        m_sim.mark();
    }

    void TearDown() override
    {
        m_watcher.reset();   // stops and joins a watcher still running
        EngineFixture::TearDown();
    }

    void startWatcher(const QStringList& existing = {})
    {
        m_watcher.reset(new CMirelGranularUpdate(existing, m_session.tovi()));
        m_watcher->start();
    }

    void stopAndJoin()
    {
        m_watcher->StopFileWatcher();
        m_watcher->join();
    }

    // The report replaced whole, after a pause that moves its modification
    // time past the last one the watcher saw.
    static void report(const QString& name, const QByteArray& xml)
    {
        QThread::msleep(20);
        const QString temporary = QString(kEngineLogs) + "/.writing";
        writeFile(temporary, xml);
        ASSERT_TRUE(::rename(QFile::encodeName(temporary).constData(),
                             QFile::encodeName(QString(kEngineLogs) + "/" + name).constData()) == 0);
    }

    static int polls() { return asked(CMirelGranularUpdate::kPollMs); }

    // Until the watcher has begun `cycles` more polls: the one running when
    // called and the ones after it have looked at the folder.
    static void waitPolls(int cycles)
    {
        const int target = polls() + cycles + 1;
        QElapsedTimer timer;
        timer.start();
        while (polls() < target && timer.elapsed() < 20000)
            QThread::msleep(2);
    }

    // The statuses written so far, in the order of their PATCHes.
    std::vector<Status> statuses()
    {
        std::vector<Status> out;
        for (const Sent& s : m_sim.sent()) {
            if (s.call != std::string("PATCH ") + kSettings)
                continue;
            const Json::Value& first = s.body["AdditionalMessageIDs"][0];
            std::string args;
            for (const Json::Value& arg : first["MessageArgs"])
                args += (args.empty() ? "" : ",") + arg.asString();
            out.push_back({first["MessageID"].asString(), args});
        }
        return out;
    }

    // Until `count` statuses have been written (or 20 s have passed).
    std::vector<Status> waitStatuses(size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<Status> now = statuses();
        while (now.size() < count && timer.elapsed() < 20000) {
            QThread::msleep(2);
            now = statuses();
        }
        return now;
    }

    std::unique_ptr<CMirelGranularUpdate> m_watcher;
};

const char* const kReport = "MIREL_Execution_Details_run.xml";

} // namespace

TEST_F(Watcher, AReportOfAnEarlierRunIsNeverFollowed)
{
    report("MIREL_Execution_Details_old.xml", nodeReport("Mirel.1.0.Old"));
    startWatcher({"MIREL_Execution_Details_old.xml"});
    waitPolls(2);
    report("MIREL_Execution_Details_old.xml", nodeReport("Mirel.1.0.OldAgain"));
    waitPolls(2);
    EXPECT_TRUE(m_sim.sent().empty()) << "the newest report is an earlier run's";
    report(kReport, nodeReport("Mirel.1.0.DeploymentStarted"));
    waitPolls(1);   // chosen
    report("MIREL_Execution_Details_old.xml", nodeReport("Mirel.1.0.OldOnceMore"));
    EXPECT_EQ(waitStatuses(1), (std::vector<Status>{{"Mirel.1.0.DeploymentStarted", ""}}));
    stopAndJoin();
    EXPECT_EQ(statuses().size(), 1u);
}

// A completion is shown as the deployment going on; the same completion
// again writes nothing, new arguments write it again.
TEST_F(Watcher, ACompletionIsWrittenAsDeploymentInProgressOncePerArguments)
{
    startWatcher();
    report(kReport, nodeReport("Mirel.1.0.DeploymentCompleted", "a.zip"));
    EXPECT_EQ(waitStatuses(1), (std::vector<Status>{{"Mirel.1.0.ComponentDeploymentInProgress", "a.zip"}}));
    report(kReport, nodeReport("Mirel.1.0.DeploymentCompleted", "a.zip"));
    waitPolls(2);
    report(kReport, nodeReport("Mirel.1.0.DeploymentCompleted", "b.zip,2.1"));
    const std::vector<Status> expected = {{"Mirel.1.0.ComponentDeploymentInProgress", "a.zip"},
                                          {"Mirel.1.0.ComponentDeploymentInProgress", "b.zip,2.1"}};
    EXPECT_EQ(waitStatuses(2), expected);
    stopAndJoin();
    EXPECT_EQ(statuses(), expected);
    EXPECT_EQ(logCount("INFO", "MIREL Granular status update Node Args are is  b.zip,2.1\n"), 1);
}

TEST_F(Watcher, EachNewNodeOrBaselineStatusIsWrittenOnceInOrder)
{
    startWatcher();
    const std::vector<std::pair<QByteArray, bool>> steps = {
        {baselineReport("Mirel.1.0.BaselineStarted"), true},
        {baselineReport("Mirel.1.0.BaselineStarted"), false},
        {baselineReport("Mirel.1.0.BaselineInventory"), true},
        {nodeReport("Mirel.1.0.NodeReady"), true},                 // a node status wins over the baseline's
        {nodeReport("Mirel.1.0.NodeReady"), false},
        {nodeReport("Mirel.1.0.NodeReady", "x"), true},            // arguments are a change
        {nodeReport("Mirel.1.0.NodeReady"), false},                // no arguments: the code alone decides
        {nodeReport("Mirel.1.0.ComponentDeploymentStarted", "a.zip"), true},
        {"<executiondetails><noderesults>", false},                 // half written: tried again when it changes
        {nodeReport("Mirel.1.0.NodeDone"), true},
    };
    size_t written = 0;
    for (const auto& step : steps) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The test writes its next report"));   // the logger from both threads
        report(kReport, step.first);
        if (step.second)
            EXPECT_EQ(waitStatuses(++written).size(), written) << step.first.constData();
        else
            waitPolls(2);
    }
    stopAndJoin();
    EXPECT_EQ(statuses(), (std::vector<Status>{{"Mirel.1.0.BaselineStarted", ""},
                                               {"Mirel.1.0.BaselineInventory", ""},
                                               {"Mirel.1.0.NodeReady", ""},
                                               {"Mirel.1.0.NodeReady", "x"},
                                               {"Mirel.1.0.ComponentDeploymentStarted", "a.zip"},
                                               {"Mirel.1.0.NodeDone", ""}}));
    EXPECT_EQ(logCount("INFO", "Error in reading the file /var/log/mirel/" + QString(kReport) + "\n"), 1);
    // Only the watcher's writes: the list of the settings, each cleared first.
    for (const Sent& s : m_sim.sent())
        EXPECT_TRUE(s.call == std::string("GET ") + kSettings || s.call == std::string("PUT ") + kSettings
                    || s.call == std::string("PATCH ") + kSettings)
            << s.call;
}

TEST_F(Watcher, AStopBeforeAnyReportEndsTheThreadWithNothingWritten)
{
    startWatcher();
    waitPolls(2);
    stopAndJoin();
    EXPECT_TRUE(m_watcher->isFinished());
    EXPECT_TRUE(m_sim.sent().empty());
    EXPECT_EQ(logCount("INFO", "Stopped File Watcher"), 1);
}

TEST_F(Watcher, TheLastChangeBeforeTheStopIsWritten)
{
    startWatcher();
    report(kReport, nodeReport("Mirel.1.0.First"));
    ASSERT_EQ(waitStatuses(1).size(), 1u);
    report(kReport, nodeReport("Mirel.1.0.Last"));
    stopAndJoin();
    EXPECT_EQ(statuses(), (std::vector<Status>{{"Mirel.1.0.First", ""}, {"Mirel.1.0.Last", ""}}));
}

TEST_F(Watcher, ADestroyedWatcherIsJoinedFirst)
{
    startWatcher();
    waitPolls(1);
    m_watcher.reset();   // still running: the destructor stops and joins it
    EXPECT_TRUE(m_sim.sent().empty());
}
