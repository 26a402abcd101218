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

#include <csignal>
#include <functional>
#include <memory>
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
        endWatch();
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

    // Ends the engine as the program's `poll`-th wait of 10,000 ms begins
    // (0: before the first test; kLastPoll: the wait at whose end the wait
    // has lasted `limitMs`), from within that wait on the waiting thread,
    // so that it is that very poll however loaded the machine; notes how
    // many requests the controller had answered when the first and the last
    // poll began. The watch ends with the run (endWatch).
    void endEngineDuringPoll(int poll, int64_t limitMs = 0)
    {
        m_requestsAtFirstPoll = m_requestsAtLastPoll = -1;
        if (poll == 0) {
            endEngine();
            return;
        }
        const std::thread::id waiter = std::this_thread::get_id();
        auto seen = std::make_shared<int>(0);
        auto firstPollAt = std::make_shared<int64_t>(0);
        CClock::setSleepHook([this, poll, limitMs, waiter, seen, firstPollAt](int64_t ms) {
            if (ms != CInstallFinishCommandExecutor::kPollIntervalMs || std::this_thread::get_id() != waiter
                || m_requestsAtLastPoll >= 0)
                return;
            if (++*seen == 1) {
                *firstPollAt = CClock::nowMs();
                m_requestsAtFirstPoll = int(m_sim.requests().size());
            }
            // A poll that begins with less than one interval left ends at or
            // after the limit.
            const bool last = poll == kLastPoll
                && CClock::nowMs() - *firstPollAt + CInstallFinishCommandExecutor::kPollIntervalMs >= limitMs;
            if (*seen == poll || last) {
                m_requestsAtLastPoll = int(m_sim.requests().size());
                endEngine();
            }
        });
    }
    void endWatch() { CClock::setSleepHook({}); }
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
    int m_requestsAtFirstPoll = -1;
    int m_requestsAtLastPoll = -1;
};

} // namespace kavotest
