#pragma once
// Independent cases of one table run side by side. A case that runs kavo in
// a sandbox of its own, against a simulator of its own, spends its time
// waiting on the scaled clock rather than on a processor, so the table takes
// about as long as its slowest few cases instead of their sum. The runs go
// side by side; the judging stays with the caller, in table order, after
// every run has ended.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kavotest {

// Calls run(i) for every i in [0, count), on at most `width` threads at
// once, and returns when every call has. Each call must keep to what is its
// own (its state folder, its own objects); a failed assertion inside it
// counts for the test as on the test's thread.
template <class Run>
void runSideBySide(size_t count, Run run, size_t width = 8)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::min(count, width); ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++)
                run(i);
        });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace kavotest
