#pragma once
// The one clock of the process. Every sleep, wait, time-out and elapsed-time
// budget goes through it, so that tests can scale time: with the scale set to
// 0.001 (environment variable KAVO_CLOCK_SCALE), a wait of ten minutes takes
// 600 ms, and an elapsed-time budget runs out a thousand times sooner.
// Callers always speak in the milliseconds that the behaviour asks for; tests
// assert those asked waits (askedWaits), never wall time.
//
// Invariant: scale() > 0. Asked time = real time / scale.

#ifdef __cplusplus
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CClock
{
public:
    // Sleeps for the asked number of milliseconds (scaled). ms <= 0 returns at once.
    static void sleepMs(int64_t ms);
    // The same sleep, ended early as soon as `stop` is set: at once when a
    // signal handler that sets it interrupts this thread's sleep, otherwise
    // within 100 ms of real time.
    static void sleepMsUnless(int64_t ms, const std::atomic<bool>& stop);

    // A time-out in asked milliseconds turned into the real milliseconds that
    // an API waiting by itself (poll, QProcess::waitForFinished) must be given.
    // Negative (wait forever) and 0 (do not wait) pass through unchanged; any
    // positive time-out stays at least 1 ms.
    static int64_t realMs(int64_t ms);

    // The real milliseconds to wait for another party given a time-out in
    // asked milliseconds: a child process, or the controller at the far end
    // of the channel. Such a party runs in real time whatever the scale, so
    // a scaled clock never cuts its budget below the peer floor of real time
    // (the asked budget itself where that is shorter): a busy machine must
    // not turn a slow but healthy answer into a time-out. Unscaled this is
    // realMs.
    static int64_t peerRealMs(int64_t ms);
    // The peer floor in real milliseconds, kPeerFloorMs unless a test that
    // lets a peer stay silent on purpose sets another (0: none).
    static constexpr int64_t kPeerFloorMs = 10000;
    static int64_t peerFloorMs();
    static void setPeerFloorMs(int64_t ms);

    // Monotonic time in asked milliseconds since an arbitrary origin.
    static int64_t nowMs();

    static double scale();
    // For tests: changes the scale for the rest of the process.
    static void setScale(double scale);

    // For tests: stops the clock, so that what a case does between two of
    // its steps takes no time on it, however loaded the machine. While it
    // is held, nowMs() stands still but for the sleeps asked meanwhile,
    // which return at once having moved it on by what they asked; released,
    // it runs on from there. Waits of real time (realMs, peerRealMs) are
    // not held, so a wait that waits in real time for a peer and measures
    // its budget on this clock ends only by the peer's answer while it is
    // held: hold it around steps whose peers answer.
    static void hold();
    static void release();
    // For tests: called on the sleeping thread with the asked milliseconds
    // as each sleep (sleepMs, sleepMsUnless) begins, so that a case acts at
    // an exact point of a wait rather than racing it from another thread;
    // an empty function removes it.
    static void setSleepHook(std::function<void(int64_t)> hook);

    // For tests: the waits asked of sleepMs and sleepMsUnless since the last
    // clear, oldest first (the last 4096 are kept), and how long (asked
    // milliseconds) each of those that ended lasted: a sleep ended early
    // lasted less than it asked.
    static std::vector<int64_t> askedWaits();
    static std::vector<int64_t> endedWaits();
    // For tests: the time-outs asked of peerRealMs since the last clear,
    // oldest first (the last 4096 are kept), in asked milliseconds: the
    // budget a child process or the channel's far end was given, which the
    // peer floor may have stretched in real time.
    static std::vector<int64_t> askedPeerTimeouts();
    // Clears the three journals.
    static void clearAskedWaits();
};

extern "C" {
#endif

// The same clock for the channel library's C interface.
long long kavo_clock_now_ms(void);

#ifdef __cplusplus
}
#endif
