#pragma once
// DEPLOYFINISH as the factory builds it, after an installation of the
// program's own package that the test plays: the recovery file and the
// settings files of /usr/local/kavo, and the request members the
// installation leaves, which the controller holds after the program's
// provider registration (the simulator merges them into the pages the
// registration writes). A detached engine is a child process of the test
// whose pid the tool's page holds.
#include "DeployFixture.h"

#include "CInstallFinishCommandExecutor.h"
#include "CZorbMirelAdapter.h"
#include "DeployShell.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavotest {

class FinishFixture : public DeployFixture
{
public:
    // The engine ends during the poll that reaches the wait's limit.
    static constexpr int kLastPoll = -1;

protected:
    static constexpr const char* kRecovery = CInstallFinishCommandExecutor::kRecoveryFile;
    static constexpr const char* kBackupFile = CInstallFinishCommandExecutor::kBackupSettingsFile;
    static constexpr const char* kUserFile = CInstallFinishCommandExecutor::kUserSettingsFile;
    static constexpr const char* kOldStaging = CInstallFinishCommandExecutor::kOldStagingDirectory;
    // The provider registration: the provider, the four pages, the message
    // catalogue and the schemas.
    static constexpr int kRegistrationRequests = 15;

    void SetUp() override
    {
        DeployFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The host booted an hour ago.
        setBoot(QDateTime::currentSecsSinceEpoch() - 3600);
    }

    void TearDown() override
    {
        joinWatcher();
        endEngine();
        DeployFixture::TearDown();
    }

    // A file of /usr/local/kavo as the installation leaves it (0600).
    static void layFile(const char* path, const QByteArray& content)
    {
        writeFile(path, content);
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    static void layRecovery() { layFile(kRecovery, ""); }

    // The request members the installation leaves: merged into the tool's
    // and the settings' pages right after the registration wrote them.
    void leaveMembers(const std::string& tool, const std::string& settings)
    {
        if (tool != "{}")
            m_sim.redfish().edits().add({"PUT", kTool, 1, kTool, json(tool), true});
        if (settings != "{}")
            m_sim.redfish().edits().add({"PUT", kSettings, 1, kSettings, json(settings), true});
    }

    // The system inventory the installation leaves (a JSON object text).
    void leaveInventory(const std::string& document)
    {
        m_sim.redfish().edits().add({"PUT", kInventory, 1, kInventory, json(document), true});
    }

    // How many of the requests since the mark were this call ("PUT /uri").
    int count(const std::string& call)
    {
        const auto all = m_sim.calls();
        return int(std::count(all.begin(), all.end(), call));
    }

    // DEPLOYFINISH through the factory, on a fresh namespace interface.
    int finish(std::string& out, const char* returnCode = nullptr)
    {
        HIntentList parameters;
        if (returnCode) {
            auto record = QSharedPointer<CHIntent>::create();
            record->amm("parameter_name", QStringLiteral("kavoreturncode"));
            record->amm("parameter_value", QString::fromLatin1(returnCode));
            parameters << record;
        }
        m_session.freshTovi();
        return run(16, out, false, parameters);
    }

    // The executor as a graph without the initialisation holds it, built
    // here with the flags a case needs: no sub-executors and none of the
    // shell's services, which the roads a case drives through it never
    // reach.
    QSharedPointer<CInstallFinishCommandExecutor> bareFinish(const QString& returnCode, bool offline = false)
    {
        static const DeployShell withoutShell;
        return QSharedPointer<CInstallFinishCommandExecutor>::create(
            false, false, m_session.tovi(), m_session.adapter(), withoutShell, nullptr, nullptr, nullptr, nullptr,
            nullptr, returnCode, false, false, offline);
    }

    // ---- A detached engine --------------------------------------------------
    // A child named like the engine's service, as ps shows a detached
    // engine, that lives until ended; its pid.
    qint64 startEngine()
    {
        endEngine();
        m_engine = ::fork();
        if (m_engine == 0) {
            ::execl("/bin/sleep", "zorbmirel_service_x64", "3600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !readAll(QString("/proc/%1/cmdline").arg(m_engine)).startsWith("zorbmirel"); ++i)
            ::usleep(10000);
        return m_engine;
    }
    // Ends the engine (and reaps it, so that its pid names no process).
    void endEngine()
    {
        if (m_engine <= 0)
            return;
        ::kill(m_engine, SIGKILL);
        ::waitpid(m_engine, nullptr, 0);
        m_engine = -1;
    }
    bool engineAlive() const { return m_engine > 0 && ::kill(m_engine, 0) == 0; }

    // Ends the engine while the program's `poll`-th wait of 10,000 ms runs
    // (0: before the first test; kLastPoll: during the wait at whose end the
    // wait has lasted `limitMs`), and notes how many requests the controller
    // had answered when the first and the last poll began. The watcher ends
    // with the run (joinWatcher).
    void endEngineDuringPoll(int poll, int64_t limitMs = 0)
    {
        m_requestsAtFirstPoll = m_requestsAtLastPoll = -1;
        m_runEnded = false;
        m_watcher = std::thread([this, poll, limitMs] {
            if (poll == 0) {
                endEngine();
                return;
            }
            int seen = 0;
            int64_t firstPollAt = 0;
            while (!m_runEnded) {
                const int asked = pollsAsked();
                if (asked == seen) {
                    ::usleep(20);
                    continue;
                }
                seen = asked;
                // The journal is copied only at the first poll and the kill.
                // The clock is read first: the copy takes long enough on a
                // sanitized build to move the last poll's reading past it.
                if (m_requestsAtFirstPoll < 0) {
                    firstPollAt = CClock::nowMs();
                    m_requestsAtFirstPoll = int(m_sim.requests().size());
                }
                // The wait began before its first poll: a poll that starts
                // here with less than one interval left by this reading ends
                // at or after the limit.
                const bool last = poll == kLastPoll
                    && CClock::nowMs() - firstPollAt + CInstallFinishCommandExecutor::kPollIntervalMs >= limitMs;
                if (asked == poll || last) {
                    m_requestsAtLastPoll = int(m_sim.requests().size());
                    endEngine();
                    return;
                }
            }
        });
    }
    void joinWatcher()
    {
        m_runEnded = true;
        if (m_watcher.joinable())
            m_watcher.join();
    }
    static int pollsAsked()
    {
        const auto waits = CClock::askedWaits();
        return int(std::count(waits.begin(), waits.end(), int64_t(CInstallFinishCommandExecutor::kPollIntervalMs)));
    }

    // The engine's install details report, as its deploy pass leaves it.
    static void layReport(bool unbranded, int nodeReturnCode, const QByteArray& components)
    {
        writeFile(CZorbMirelAdapter::getPathToInstallDetailsXML(unbranded),
                  "<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess><HasOmittedComponents>0"
                  "</HasOmittedComponents><NodeReturnCode>"
                      + QByteArray::number(nodeReturnCode) + "</NodeReturnCode><ComponentCount>1</ComponentCount>"
                      + "<ComponentResults>" + components + "</ComponentResults></InstallDetails>");
    }

    pid_t m_engine = -1;
    std::thread m_watcher;
    std::atomic<int> m_requestsAtFirstPoll{-1};
    std::atomic<int> m_requestsAtLastPoll{-1};
    std::atomic<bool> m_runEnded{false};
};

} // namespace kavotest
