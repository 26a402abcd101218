/*
 * Scales process time by one atomic factor: sleeps are multiplied by it and monotonic time is
 * divided by it, so callers keep working in asked milliseconds. The factor starts from the
 * environment and can be replaced later. Requested sleeps also enter a bounded, mutex-guarded
 * journal.
 */
#include "CClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kJournalSize = 4096;

double scaleFromEnvironment()
{
    const char* text = std::getenv("KAVO_CLOCK_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole text must be a finite number above zero; "0.5x" or "0" gives 1.0.
    return (end && *end == '\0' && value > 0.0 && std::isfinite(value)) ? value : 1.0;
}

std::atomic<double>& scaleValue()
{
    static std::atomic<double> value{scaleFromEnvironment()};
    return value;
}

struct Journal
{
    std::mutex mutex;
    std::deque<int64_t> waits;
};

Journal& journal()
{
    static Journal j;
    return j;
}

void record(int64_t ms)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.waits.size() == kJournalSize)
        j.waits.pop_front();
    j.waits.push_back(ms);
}

} // namespace

void CClock::sleepMs(int64_t ms)
{
    // Recorded before the check, so zero and negative requests are journaled too.
    record(ms);
    if (ms <= 0)
        return;
    const auto real = std::chrono::duration<double, std::milli>(ms * scale());
    std::this_thread::sleep_for(real);
}

int64_t CClock::realMs(int64_t ms)
{
    if (ms <= 0)
        return ms;
    // Rounds up: 25 ms at scale 0.1 is 2.5, so 3.
    const double real = std::ceil(ms * scale());
    return real < 1.0 ? 1 : static_cast<int64_t>(real);
}

int64_t CClock::nowMs()
{
    const auto real = std::chrono::steady_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(real).count();
    // At scale 0.5, 1000 real ms read as 2000. Changing the scale makes readings jump, so earlier
    // ones no longer compare.
    return static_cast<int64_t>(ms / scale());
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

void CClock::clearAskedWaits()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    j.waits.clear();
}

extern "C" long long kavo_clock_now_ms(void) { return CClock::nowMs(); }
