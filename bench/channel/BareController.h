#pragma once
// A bare controller for the channel benchmarks: one device socket, a thread
// per connection that grants the device and answers every request with a
// blocking receive and one send, as the raw baselines' echo threads do, so
// that a case against it shows the library's own cost without the
// simulator's. It answers the status query as a generation-4 controller (so
// nothing is sealed); `answer` rewrites every other request in place into
// its answer and returns the answer's length.
#include "CClock.h"
#include "OmbraCi.h"
#include "VeskWire.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class BareController
{
public:
    using Answer = std::function<size_t(uint8_t* packet, size_t length)>;

    explicit BareController(Answer answer) : m_answer(std::move(answer))
    {
        CClock::setScale(0.01);
        char dir[] = "/tmp/bench-bare-XXXXXX";
        m_folder = mkdtemp(dir);
        m_path = m_folder + "/dev0";
        m_listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
        bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listener, 4);
        m_server = std::thread([this] { serve(); });
        OmbraCiSetDevicePattern((m_folder + "/dev%d").c_str());
    }

    ~BareController()
    {
        OmbraCiSetDevicePattern(nullptr);
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_server.join();
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
    }

    BareController(const BareController&) = delete;
    BareController& operator=(const BareController&) = delete;

private:
    void serve()
    {
        std::vector<std::thread> clients;
        for (;;) {
            int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                break;
            clients.emplace_back([this, fd] { client(fd); });
        }
        for (auto& c : clients)
            c.join();
    }

    void client(int fd)
    {
        uint8_t grant = VESK_GRANT_OK;
        send(fd, &grant, 1, MSG_NOSIGNAL);
        std::vector<uint8_t> buf(2 * VESK_MAX_PACKET);
        ssize_t n;
        while ((n = recv(fd, buf.data(), buf.size(), 0)) >= ssize_t(VESK_HEADER_SIZE)) {
            size_t length = size_t(n);
            if (vesk_get16(buf.data() + 4) == VESK_CMD_GET_STATUS) {
                memset(buf.data() + VESK_HEADER_SIZE, 0, VESK_STATUS_RSP_SIZE - VESK_HEADER_SIZE);
                buf[VESK_STATUS_OFF_KIND] = 7;
                buf[VESK_STATUS_OFF_GENERATION] = 4;
                length = VESK_STATUS_RSP_SIZE;
            } else {
                length = m_answer(buf.data(), length);
            }
            vesk_put16(buf.data(), uint16_t(length));
            send(fd, buf.data(), length, MSG_NOSIGNAL);
        }
        close(fd);
    }

    Answer m_answer;
    std::string m_folder;
    std::string m_path;
    int m_listener = -1;
    std::thread m_server;
};
