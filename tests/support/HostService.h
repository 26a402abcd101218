#pragma once
// The host service in the sandbox against the controller simulator in this
// process: the installation's script in /opt/kavo/scripts, the init folders
// /etc/init.d and /etc/rc.d writable, the pid file /var/run/kavod.pid, and
// the calls of cp and rm (logging wrappers over the real tools) in the fake
// host's log. A service that a case starts (the real kavo /svc, on the
// scaled clock) is stopped when the case's HostService goes.
#include "ControllerPages.h"
#include "SimulatedController.h"
#include "ToviSession.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CZorbToolsLinuxServiceManager.h"
#include "GlobalConstants.h"

#include <QFile>
#include <QSharedPointer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavotest {

constexpr const char* kScript = "/etc/init.d/kavod";
constexpr const char* kPidFile = "/var/run/kavod.pid";

inline void installScript()
{
    QFile::remove(kScript);
    ASSERT_TRUE(QFile::copy(CZorbToolsLinuxServiceManager::kSourceScript, kScript));
}

inline std::vector<std::string> nonEmptyLines(const QString& path)
{
    QFile file(path);
    std::vector<std::string> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            out.push_back(line.toStdString());
    return out;
}

// The calls of a fake host tool, one line each, and who called it.
inline std::vector<std::string> toolCalls(const char* tool)
{
    return nonEmptyLines(QString("/fakehost/log/%1.log").arg(tool));
}
inline std::vector<std::string> toolCallers(const char* tool)
{
    return nonEmptyLines(QString("/fakehost/log/%1.callers").arg(tool));
}

// The pid of the running service, once its pid file names one; 0 when
// none came within 30 s.
inline qint64 waitForServicePid()
{
    for (int i = 0; i < 3000; ++i) {
        int pid = 0;
        if (CGlobal::isLinuxServicePidFileHeld() && CGlobal::readLinuxServicePidFile(pid) && pid > 1)
            return pid;
        ::usleep(10000);
    }
    return 0;
}

// A service left running is asked to stop, then ended.
inline void stopAnyService()
{
    int pid = 0;
    if (!CGlobal::isLinuxServicePidFileHeld() || !CGlobal::readLinuxServicePidFile(pid) || pid <= 1
        || pid == ::getpid())
        return;
    ::kill(pid_t(pid), SIGUSR1);
    for (int i = 0; i < 1000 && ::kill(pid_t(pid), 0) == 0; ++i)
        ::usleep(10000);
    ::kill(pid_t(pid), SIGKILL);
}

class HostService
{
public:
    HostService(SimulatedController& sim, ToviSession& session) : m_sim(sim), m_session(session)
    {
        // A service started here runs on the same scaled clock.
        qputenv("KAVO_CLOCK_SCALE", "0.001");
    }
    HostService(const HostService&) = delete;
    HostService& operator=(const HostService&) = delete;
    ~HostService() { stopAnyService(); }

    // The tool page as the installation's defaults make it, in a mode, with
    // members changed (a JSON object text).
    void setTool(const std::string& mode, const std::string& changes = "{}")
    {
        QFile defaults(QStringLiteral("/opt/kavo/schemas/KAVO.json"));
        ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
        Json::Value page = json(defaults.readAll().toStdString());
        page["Mode"] = mode;
        merge(page, changes);
        m_sim.setPage(kTool, text(page));
    }

    QSharedPointer<CZorbToolsLinuxServiceManager> manager()
    {
        return QSharedPointer<CZorbToolsLinuxServiceManager>::create(m_session.tovi());
    }

    // The command's executor as the factory builds it, run; its result, and
    // what it printed in `out`.
    int runCommand(int id, bool pendleMode, std::string& out)
    {
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, false, false, pendleMode);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(id, {}, executor));
        testing::internal::CaptureStdout();
        const int result = executor->execute();
        std::fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

private:
    SimulatedController& m_sim;   // the case's controller, which outlives this
    ToviSession& m_session;       // the case's channel, which outlives this
};

} // namespace kavotest
