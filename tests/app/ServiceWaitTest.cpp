// The waits of the application object, on the scaled process clock: the
// asked sleeps are asserted, never wall time.
#include "CClock.h"
#include "CZORBTOOLSApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

class ScaledClock : public testing::Test
{
protected:
    void SetUp() override
    {
        m_scale = CClock::scale();
        CClock::setScale(0.01);
        CClock::clearAskedWaits();
    }
    void TearDown() override
    {
        CClock::setScale(m_scale);
        CZORBTOOLSApplication::killSignalReceived.store(false);
        // The program's handler would keep the test program from ending on
        // an interrupt afterwards.
        for (const int stop : kStops)
            std::signal(stop, SIG_DFL);
    }
    double m_scale = 1.0;
    static constexpr int kStops[] = {SIGUSR1, SIGTERM, SIGINT, SIGHUP};
};

TEST_F(ScaledClock, TimeToWaitSleepsTheAskedTimeOnce)
{
    CZORBTOOLSApplication::timeToWait(20000);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{20000}));
    CClock::clearAskedWaits();
    CZORBTOOLSApplication::timeToWait(0);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{0})) << "one cycle without sleeping";
}

// Whole five-second cycles until the limit has passed: a limit of 0 (every
// polling interval up to 83 minutes, which the caller passes as minutes
// times 60) is one cycle, 12000 ms three.
TEST_F(ScaledClock, WaitBetweenTicksIsWholeFiveSecondCycles)
{
    CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(0);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{5000}));
    CClock::clearAskedWaits();
    CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(83 * 60);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{5000}));
    CClock::clearAskedWaits();
    CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(12000);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{5000, 5000, 5000}));
}

// The stop flag ends the wait's sleep at once: a service stops within a
// second of SIGUSR1, not at the end of its five-second cycle. What kill, an
// init system and a closed terminal send stops it the same way.
TEST_F(ScaledClock, StopSignalEndsTheWaitAtOnce)
{
    CClock::setScale(1.0);  // a second of the clock is a real second
    ASSERT_TRUE(CZORBTOOLSApplication::registerSignalhandler());
    for (const int stop : kStops) {
        SCOPED_TRACE(stop);
        CZORBTOOLSApplication::killSignalReceived.store(false);
        CClock::clearAskedWaits();
        std::raise(stop);
        EXPECT_TRUE(CZORBTOOLSApplication::serviceTerminated());
        CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(24 * 60 * 60 * 1000);
        EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{5000}));
        const std::vector<int64_t> ended = CClock::endedWaits();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_LT(ended[0], 1000) << "the sleep of 5000 ms found the flag set and ended at once";
    }
}

TEST_F(ScaledClock, StopSignalDuringTheSleepEndsIt)
{
    CClock::setScale(1.0);  // real seconds: the signal comes well inside the sleep
    ASSERT_TRUE(CZORBTOOLSApplication::registerSignalhandler());
    std::thread stopper([] {
        // Once the wait's sleep has begun, the signal arrives as the stop
        // command sends it: to the process.
        while (CClock::askedWaits().empty())
            std::this_thread::yield();
        ::kill(::getpid(), SIGUSR1);
    });
    CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(24 * 60 * 60 * 1000);
    stopper.join();
    EXPECT_TRUE(CZORBTOOLSApplication::serviceTerminated());
    ASSERT_EQ(CClock::askedWaits(), (std::vector<int64_t>{5000}));
    const std::vector<int64_t> ended = CClock::endedWaits();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_LT(ended[0], 1000) << "the sleep of 5000 ms ended within a second of the signal";
}

TEST(OfflineEnvironment, OnlyTheDecimalOne)
{
    const struct {
        const char* value;  // null: unset
        bool offline;
    } cases[] = {{"1", true}, {"01", true}, {"true", false}, {"2", false}, {"", false}, {nullptr, false},
                 {"0", false}, {"1x", false}};
    for (const auto& c : cases) {
        if (c.value)
            qputenv("QUELLAN", c.value);
        else
            qunsetenv("QUELLAN");
        EXPECT_EQ(CZORBTOOLSApplication::readOfflineEnvironment(), c.offline) << (c.value ? c.value : "(unset)");
    }
    qunsetenv("QUELLAN");
}

} // namespace
