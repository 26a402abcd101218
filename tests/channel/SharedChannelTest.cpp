// One channel shared by several threads carries one exchange at a time:
// every answer reaches the thread that asked; two closes of one handle at
// once free it once.
#include "SimFixture.h"
#include "VeskCommand.h"

#include <atomic>
#include <cerrno>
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

// The window between checking a handle and unlinking it is short: several
// closers meet at once, many rounds.
TEST_F(SharedChannelTest, ClosesOfOneHandleAtOnceFreeItOnce)
{
    const int closers = 4;
    for (int round = 0; round < 2000; ++round) {
        HCHANNEL ch = nullptr;
        ASSERT_EQ(0, VeskCreate(&ch));
        std::atomic<int> ready{0};
        std::atomic<int> closed{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < closers; ++t)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < closers) {
                }
                const int rc = VeskClose(ch);
                ++(rc == 0 ? closed : refused);
            });
        for (auto& th : threads)
            th.join();
        ASSERT_EQ(1, closed.load()) << "round " << round;
        ASSERT_EQ(closers - 1, refused.load()) << "round " << round;
    }
}

} // namespace
