#include "CClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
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

// A double as a 64-bit count: beyond the range it saturates at the nearer
// end (NaN reads 0), where a cast would be undefined. An asked time may come
// from outside, and none may wrap around into a short wait or a past instant.
int64_t saturated(double value)
{
    constexpr double kBeyond = 0x1p63;   // exact as a double, and the first value past INT64_MAX
    if (value >= kBeyond)
        return std::numeric_limits<int64_t>::max();
    if (value <= -kBeyond)
        return std::numeric_limits<int64_t>::min();
    return std::isnan(value) ? 0 : static_cast<int64_t>(value);
}

// Two counts added, saturating as `saturated` does.
int64_t saturatedSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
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
    return saturatedSum(saturated(ms / CClock::scale()), heldClock().offset.load());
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
    heldClock().now = saturatedSum(heldClock().now.load(), std::max<int64_t>(ms, 0));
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

using RealDuration = std::chrono::steady_clock::duration;

// The real time of an asked wait; 0 for none, the clock's longest for one
// it cannot count.
RealDuration realDuration(int64_t ms)
{
    const double ticksPerMs = double(RealDuration::period::den) / double(RealDuration::period::num) / 1000.0;
    const double ticks = double(ms) * CClock::scale() * ticksPerMs;
    return ticks > 0.0 ? RealDuration(saturated(ticks)) : RealDuration::zero();
}

// When a wait that starts now ends; the clock's last instant for one that
// would end beyond it.
std::chrono::steady_clock::time_point deadline(RealDuration span)
{
    const auto now = std::chrono::steady_clock::now();
    const auto last = std::chrono::steady_clock::time_point::max();
    return span >= last - now ? last : now + span;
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
    const auto end = deadline(realDuration(ms));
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
    const double real = std::ceil(double(ms) * scale());
    return real < 1.0 ? 1 : saturated(real);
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
