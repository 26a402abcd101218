#pragma once
// A datagram socket bound where the system log listens (/dev/log of the
// host sandbox), for tests that read what the program sends there.
#include <QByteArray>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace kavotest {

class DevLog
{
public:
    // Each receive waits at most `waitSeconds` for a datagram.
    explicit DevLog(int waitSeconds = 5)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/dev/log");
        ::unlink("/dev/log");
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval wait{waitSeconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~DevLog()
    {
        ::close(m_fd);
        ::unlink("/dev/log");
    }
    DevLog(const DevLog&) = delete;
    DevLog& operator=(const DevLog&) = delete;

    bool bound() const { return m_bound; }
    // The next datagram; empty when none came in time.
    QByteArray receive()
    {
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }
    // Every datagram that has arrived, without waiting.
    QByteArray drain()
    {
        QByteArray all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            all += QByteArray(buffer, int(n)) + '\n';
        return all;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

} // namespace kavotest
