#include "CClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <time.h>

namespace {

constexpr size_t kJournalSize = 4096;

double scaleFromEnvironment()
{
    const char* text = std::getenv("KAVO_CLOCK_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return (end && *end == '\0' && value > 0.0 && std::isfinite(value)) ? value : 1.0;
}

std::atomic<double>& scaleValue()
{
    static std::atomic<double> value{scaleFromEnvironment()};
    return value;
}

std::atomic<int64_t>& peerFloorValue()
{
    static std::atomic<int64_t> value{CClock::kPeerFloorMs};
    return value;
}

// A held clock's reading, and what the running clock adds to real time so
// that it runs on from where it was held (asked milliseconds).
struct Hold
{
    std::atomic<bool> held{false};
    std::atomic<int64_t> now{0};
    std::atomic<int64_t> offset{0};
};

Hold& heldClock()
{
    static Hold h;
    return h;
}

int64_t runningNowMs()
{
    const auto real = std::chrono::steady_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(real).count();
    return static_cast<int64_t>(ms / CClock::scale()) + heldClock().offset.load();
}

struct SleepHook
{
    std::mutex mutex;
    std::function<void(int64_t)> call;
    std::atomic<bool> set{false};
};

SleepHook& sleepHook()
{
    static SleepHook h;
    return h;
}

// The hook is called outside its lock, so that it may sleep or change it.
void callSleepHook(int64_t ms)
{
    SleepHook& h = sleepHook();
    if (!h.set.load())
        return;
    std::function<void(int64_t)> call;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        call = h.call;
    }
    if (call)
        call(ms);
}

// Moves a held clock on by an asked sleep; false while it runs.
bool sleepHeld(int64_t ms)
{
    if (!heldClock().held.load())
        return false;
    heldClock().now += std::max<int64_t>(ms, 0);
    return true;
}

// The longest real time a stoppable sleep sleeps before it looks at its flag.
constexpr std::chrono::milliseconds kStopCheck{100};

struct Journal
{
    std::mutex mutex;
    std::deque<int64_t> waits;   // asked
    std::deque<int64_t> ended;   // lasted
    std::deque<int64_t> peers;   // time-outs given to a peer, asked
};

Journal& journal()
{
    static Journal j;
    return j;
}

void record(std::deque<int64_t>& list, int64_t ms)
{
    if (list.size() == kJournalSize)
        list.pop_front();
    list.push_back(ms);
}

void recordAsked(int64_t ms)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    record(j.waits, ms);
}

void recordEnded(int64_t ms)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    record(j.ended, ms);
}

void recordPeer(int64_t ms)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    record(j.peers, ms);
}

std::chrono::steady_clock::duration realDuration(int64_t ms)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(ms * CClock::scale()));
}

} // namespace

void CClock::sleepMs(int64_t ms)
{
    recordAsked(ms);
    callSleepHook(ms);
    if (ms > 0 && !sleepHeld(ms))
        std::this_thread::sleep_for(realDuration(ms));
    recordEnded(ms > 0 ? ms : 0);
}

void CClock::sleepMsUnless(int64_t ms, const std::atomic<bool>& stop)
{
    recordAsked(ms);
    callSleepHook(ms);
    if (!stop.load() && sleepHeld(ms)) {
        recordEnded(std::max<int64_t>(ms, 0));
        return;
    }
    const int64_t startMs = nowMs();
    const auto end = std::chrono::steady_clock::now() + realDuration(ms > 0 ? ms : 0);
    while (!stop.load()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        // nanosleep, unlike sleep_for, returns when a signal handler runs.
        const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::min<std::chrono::steady_clock::duration>(left, kStopCheck));
        struct timespec pause;
        pause.tv_sec = static_cast<time_t>(slice.count() / 1000000000);
        pause.tv_nsec = static_cast<long>(slice.count() % 1000000000);
        ::nanosleep(&pause, nullptr);
    }
    recordEnded(std::max<int64_t>(0, std::min<int64_t>(ms, nowMs() - startMs)));
}

int64_t CClock::realMs(int64_t ms)
{
    if (ms <= 0)
        return ms;
    const double real = std::ceil(ms * scale());
    return real < 1.0 ? 1 : static_cast<int64_t>(real);
}

int64_t CClock::peerRealMs(int64_t ms)
{
    recordPeer(ms);
    if (ms <= 0)
        return ms;
    return std::max(realMs(ms), std::min(ms, peerFloorMs()));
}

int64_t CClock::peerFloorMs()
{
    return peerFloorValue().load();
}

void CClock::setPeerFloorMs(int64_t ms)
{
    peerFloorValue().store(ms > 0 ? ms : 0);
}

int64_t CClock::nowMs()
{
    return heldClock().held.load() ? heldClock().now.load() : runningNowMs();
}

void CClock::hold()
{
    if (heldClock().held.load())
        return;
    heldClock().now = runningNowMs();
    heldClock().held = true;
}

void CClock::setSleepHook(std::function<void(int64_t)> hook)
{
    SleepHook& h = sleepHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.set = bool(hook);
    h.call = std::move(hook);
}

void CClock::release()
{
    if (!heldClock().held.load())
        return;
    heldClock().offset += heldClock().now.load() - runningNowMs();
    heldClock().held = false;
}

double CClock::scale()
{
    return scaleValue().load();
}

void CClock::setScale(double scale)
{
    if (scale > 0.0 && std::isfinite(scale))
        scaleValue().store(scale);
}

std::vector<int64_t> CClock::askedWaits()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    return {j.waits.begin(), j.waits.end()};
}

std::vector<int64_t> CClock::endedWaits()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    return {j.ended.begin(), j.ended.end()};
}

std::vector<int64_t> CClock::askedPeerTimeouts()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    return {j.peers.begin(), j.peers.end()};
}

void CClock::clearAskedWaits()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    j.waits.clear();
    j.ended.clear();
    j.peers.clear();
}

extern "C" long long kavo_clock_now_ms(void) { return CClock::nowMs(); }
