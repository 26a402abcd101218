#pragma once
// A process named like the engine's service, as ps shows a running engine;
// it ends with the object.
#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kavotest {

class EngineService
{
public:
    EngineService()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl("/bin/sleep", "zorbmirel_service_x64", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Until the process shows its new name.
        for (int i = 0; i < 500 && !shown(); ++i)
            ::usleep(10000);
    }
    ~EngineService()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    EngineService(const EngineService&) = delete;
    EngineService& operator=(const EngineService&) = delete;

private:
    bool shown() const
    {
        QFile file(QString("/proc/%1/cmdline").arg(m_pid));
        return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("zorbmirel");
    }

    pid_t m_pid;
};

} // namespace kavotest
