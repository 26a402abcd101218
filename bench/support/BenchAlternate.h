#pragma once
// A measured form and its baseline run once each per iteration, so that both
// see the same machine load; the benchmark reports their times per iteration
// and the ratio measured / baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace kavobench {

inline double seconds(const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs both forms once per iteration and reports their times and ratio;
// `reset`, untimed, follows each form. `waits`, when given, tells after each
// measured run how many seconds of it were fixed waits asked of the clock:
// they are taken out of its time (and reported as waits_us), so that the
// ratio compares the work alone. Stops with an error as soon as either form
// reports failure.
inline void alternate(benchmark::State& state, const std::function<bool()>& baseline,
                      const std::function<bool()>& measured, const std::function<void()>& reset = [] {},
                      const std::function<double()>& waits = nullptr)
{
    double baseTime = 0, measuredTime = 0, waitTime = 0;
    for (auto _ : state) {
        bool ok = true;
        measuredTime += seconds([&] { ok = measured() && ok; });
        if (waits)
            waitTime += waits();
        reset();
        baseTime += seconds([&] { ok = baseline() && ok; });
        reset();
        if (!ok) {
            state.SkipWithError("a form failed");
            return;
        }
    }
    const double n = double(state.iterations());
    measuredTime -= waitTime;
    state.counters["baseline_us"] = baseTime / n * 1e6;
    state.counters["measured_us"] = measuredTime / n * 1e6;
    if (waits)
        state.counters["waits_us"] = waitTime / n * 1e6;
    state.counters["ratio"] = measuredTime / baseTime;
}

} // namespace kavobench
