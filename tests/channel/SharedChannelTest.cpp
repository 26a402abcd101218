// One channel shared by several threads carries one exchange at a time:
// every answer reaches the thread that asked.
#include "SimFixture.h"
#include "VeskCommand.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class SharedChannelTest : public SimFixture
{
};

TEST_F(SharedChannelTest, ThreadsGetTheirOwnAnswers)
{
    m_sim->registerHandler(0x0300, [](vantorsim::Session&, const vantorsim::Bytes& q) { return q; });
    VESK::Channel channel;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                uint8_t request[64] = {}, response[64] = {};
                VESKHDR* h = reinterpret_cast<VESKHDR*>(request);
                h->PktLen = sizeof request;
                h->Command = 0x0300;
                request[20] = uint8_t(t);
                request[21] = uint8_t(i);
                h->Sequence = VESK::Channel::NextSequence();
                if (VeskPacketExchange(channel.Handle(), h, response, sizeof response) != 0
                    || response[20] != t || response[21] != i)
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(200u, requests(0x0300));
}

} // namespace
