#include "CClock.h"
#include "CClockTimer.h"
#include "SandboxPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(Clock, RealTimeOutsFollowTheScale)
{
    CClock::setScale(0.001);
    struct Case { int64_t asked; int64_t real; };
    const Case cases[] = {{-1, -1}, {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {600000, 600}};
    for (const Case& c : cases)
        EXPECT_EQ(CClock::realMs(c.asked), c.real) << c.asked;
}

// A peer's budget shrinks with the scale down to the floor of real time,
// never beyond the asked budget, and is left alone on the unscaled clock.
TEST(Clock, PeerTimeOutsKeepAFloorOfRealTime)
{
    struct Case { double scale; int64_t asked; int64_t real; };
    const int64_t floor = CClock::kPeerFloorMs;
    const Case cases[] = {
        {0.001, -1, -1}, {0.001, 0, 0}, {0.001, 300, 300}, {0.001, 60000, floor},
        {0.001, 21600000, 21600}, {0.01, 3 * floor, floor}, {1.0, 30000, 30000}, {1.0, 3 * floor, 3 * floor},
    };
    for (const Case& c : cases) {
        CClock::setScale(c.scale);
        EXPECT_EQ(CClock::peerRealMs(c.asked), c.real) << c.scale << " " << c.asked;
    }
    // A test that silences its peer on purpose turns the floor off.
    CClock::setScale(0.001);
    CClock::setPeerFloorMs(0);
    EXPECT_EQ(CClock::peerRealMs(60000), 60);
    CClock::setPeerFloorMs(CClock::kPeerFloorMs);
}

TEST(Clock, AskedWaitsAreRecordedInOrder)
{
    CClock::setScale(0.0001);
    CClock::clearAskedWaits();
    CClock::sleepMs(60000);
    CClock::sleepMs(0);
    CClock::sleepMs(1500);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{60000, 0, 1500}));
}

TEST(Clock, ElapsedTimeIsMeasuredInAskedMilliseconds)
{
    CClock::setScale(0.01);
    const int64_t start = CClock::nowMs();
    CClock::sleepMs(10000);  // 100 ms of real time
    EXPECT_GE(CClock::nowMs() - start, 10000);
}

// A pinned reading holds exactly, across restarts and however the clock
// moves, until the pin ends; the measurement then goes on from its start.
TEST(Clock, ATimerReadingPinnedByATestHoldsUntilUnpinned)
{
    CClock::setScale(0.001);
    CClockTimer timer;
    EXPECT_FALSE(timer.isValid());
    EXPECT_EQ(timer.elapsed(), 0);
    timer.pinElapsedForTest(7200001);
    EXPECT_TRUE(timer.isValid());
    CClock::sleepMs(5000);
    EXPECT_EQ(timer.elapsed(), 7200001);
    timer.start();
    EXPECT_EQ(timer.elapsed(), 7200001);
    timer.pinElapsedForTest(0);
    EXPECT_EQ(timer.elapsed(), 0) << "0 is a reading, not the end of the pin";
    timer.pinElapsedForTest(-1);
    CClock::sleepMs(5000);
    EXPECT_GE(timer.elapsed(), 5000);
    EXPECT_LT(timer.elapsed(), 7200000);
}

// A held clock stands still however long the steps between take, and moves
// on only by the sleeps asked meanwhile, which return at once; released, it
// runs on from where it stood.
TEST(Clock, AHeldClockMovesOnlyByTheSleepsAsked)
{
    CClock::setScale(0.001);
    CClock::hold();
    const int64_t held = CClock::nowMs();
    ::usleep(20000);   // 20 s of the scaled clock
    EXPECT_EQ(CClock::nowMs(), held);
    CClock::clearAskedWaits();
    const std::atomic<bool> stop{false};
    CClock::sleepMs(3600000);
    CClock::sleepMsUnless(60000, stop);
    EXPECT_EQ(CClock::nowMs(), held + 3660000);
    EXPECT_EQ(CClock::askedWaits(), (std::vector<int64_t>{3600000, 60000}));
    EXPECT_EQ(CClock::endedWaits(), (std::vector<int64_t>{3600000, 60000}));
    CClock::release();
    const int64_t released = CClock::nowMs();
    EXPECT_GE(released, held + 3660000);
    EXPECT_LT(released, held + 2 * 3660000) << "it runs on from where it stood";
    ::usleep(20000);
    EXPECT_GE(CClock::nowMs(), released + 20000);
}

// A test's hook sees each sleep as it begins, on the sleeping thread, with
// what it asked; removed, it sees no more.
TEST(Clock, ASleepHookSeesEachSleepAsItBegins)
{
    CClock::setScale(0.001);
    std::vector<int64_t> seen;
    const auto sleeper = std::this_thread::get_id();
    bool elsewhere = false;
    CClock::setSleepHook([&](int64_t ms) {
        seen.push_back(ms);
        elsewhere = elsewhere || std::this_thread::get_id() != sleeper;
    });
    const std::atomic<bool> stop{false};
    CClock::sleepMs(20);
    CClock::sleepMsUnless(30, stop);
    CClock::setSleepHook({});
    CClock::sleepMs(40);
    EXPECT_EQ(seen, (std::vector<int64_t>{20, 30}));
    EXPECT_FALSE(elsewhere);
}

TEST(Clock, RunsInsideTheHostSandbox)
{
    KAVO_REQUIRE_SANDBOX();
}

// Asked times over the whole 64-bit range on scales from the tiniest to the
// largest: the real time-outs saturate instead of wrapping around, a sleep
// that its stop ends at once returns, and the clock reads within range. The
// sanitized build checks every conversion for undefined behaviour.
TEST(Clock, ExtremeTimesAndScalesSaturate)
{
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t asked[] = {kMin, -1, 0, 1, 86401000, 9300000000000, 100000000000000, kMax};
    std::atomic<bool> stopped{true};
    for (const double scale : {1e-300, 0.001, 1.0, 1000.0, 1e300}) {
        SCOPED_TRACE(scale);
        CClock::setScale(scale);
        int64_t previous = 1;
        for (const int64_t ms : asked) {
            const int64_t real = CClock::realMs(ms);
            if (ms <= 0) {
                EXPECT_EQ(real, ms);
                continue;
            }
            EXPECT_GE(real, previous) << ms << ": a longer time-out is never a shorter real one";
            previous = real;
            CClock::sleepMsUnless(ms, stopped);
        }
        EXPECT_GE(CClock::nowMs(), 0);
    }
    CClock::setScale(1000.0);
    EXPECT_EQ(CClock::realMs(kMax), kMax);
    EXPECT_EQ(CClock::realMs(100000000000000), 100000000000000000);
    CClock::setScale(1e-300);
    EXPECT_EQ(CClock::realMs(kMax), 1);
    EXPECT_EQ(CClock::nowMs(), kMax) << "the process's age in asked time is beyond the count";
    CClock::setScale(1.0);
}

// A stoppable sleep of the longest time there is ends when its stop is set.
TEST(Clock, TheLongestStoppableSleepEndsAtItsStop)
{
    CClock::setScale(1.0);
    CClock::clearAskedWaits();
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    CClock::sleepMsUnless(std::numeric_limits<int64_t>::max(), stop);
    stopper.join();
    EXPECT_EQ(CClock::askedWaits(), std::vector<int64_t>{std::numeric_limits<int64_t>::max()});
    ASSERT_EQ(CClock::endedWaits().size(), 1u);
    EXPECT_LT(CClock::endedWaits()[0], std::numeric_limits<int64_t>::max());
}
