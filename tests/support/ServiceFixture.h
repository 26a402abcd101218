#pragma once
// The host service in the sandbox against the controller simulator in this
// process: the installation's script in /opt/kavo/scripts, the init folders
// /etc/init.d and /etc/rc.d writable, the pid file /var/run/kavod.pid, and
// the calls of cp and rm (logging wrappers over the real tools) in the fake
// host's log. A service that a case starts (the real kavo /svc, on the
// scaled clock) is stopped when the case ends.
#include "HalyardFixture.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CZorbToolsLinuxServiceManager.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kavotest {

class ServiceFixture : public HalyardFixture
{
protected:
    static constexpr const char* kScript = "/etc/init.d/kavod";
    static constexpr const char* kPidFile = "/var/run/kavod.pid";

    void SetUp() override
    {
        HalyardFixture::SetUp();
        // A service started here runs on the same scaled clock.
        qputenv("KAVO_CLOCK_SCALE", "0.001");
    }

    void TearDown() override
    {
        stopAnyService();
        HalyardFixture::TearDown();
    }

    // The tool page as the installation's defaults make it, in a mode, with
    // members changed (a JSON object text).
    void setTool(const std::string& mode, const std::string& changes = "{}")
    {
        QFile defaults(QStringLiteral("/opt/kavo/schemas/KAVO.json"));
        ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
        Json::Value page = json(defaults.readAll().toStdString());
        page["Mode"] = mode;
        const Json::Value change = json(changes);
        for (const std::string& member : change.getMemberNames())
            page[member] = change[member];
        setPage(kTool, text(page));
    }

    QSharedPointer<CZorbToolsLinuxServiceManager> manager()
    {
        return QSharedPointer<CZorbToolsLinuxServiceManager>::create(tovi());
    }

    // The command's executor as the factory builds it, run; its result, and
    // what it printed in `out`.
    int runCommand(int id, bool pendleMode, std::string& out)
    {
        CCommandExecutorFactory factory(adapter(), tovi(), false, false, false, pendleMode);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(id, {}, executor));
        int result = -1;
        testing::internal::CaptureStdout();
        result = executor->execute();
        std::fflush(stdout);
        out = testing::internal::GetCapturedStdout();
        return result;
    }

    static void installScript()
    {
        QFile::remove(kScript);
        ASSERT_TRUE(QFile::copy(CZorbToolsLinuxServiceManager::kSourceScript, kScript));
    }

    // The calls of a fake host tool, one line each, and who called it.
    static std::vector<std::string> toolCalls(const char* tool) { return lines(QString("/fakehost/log/%1.log").arg(tool)); }
    static std::vector<std::string> toolCallers(const char* tool)
    {
        return lines(QString("/fakehost/log/%1.callers").arg(tool));
    }

    // The pid of the running service, once its pid file names one; 0 when
    // none came within 30 s.
    static qint64 waitForServicePid()
    {
        for (int i = 0; i < 3000; ++i) {
            int pid = 0;
            if (CGlobal::isLinuxServicePidFileHeld() && CGlobal::readLinuxServicePidFile(pid) && pid > 1)
                return pid;
            ::usleep(10000);
        }
        return 0;
    }

    // A service left running by the case is asked to stop, then ended.
    static void stopAnyService()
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

private:
    static std::vector<std::string> lines(const QString& path)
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
};

} // namespace kavotest
