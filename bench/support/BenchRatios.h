#pragma once
// A console reporter that also keeps each benchmark's time of one
// iteration, so that a program can print its ratios to baselines measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kavobench {

class Ratios : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    // Prints "subject / baseline = <ratio>x" when both ran.
    void print(const char* subject, const char* baseline) const
    {
        const auto s = m_times.find(subject);
        const auto b = m_times.find(baseline);
        if (s != m_times.end() && b != m_times.end() && b->second > 0)
            std::printf("%-28s / %-28s = %.2fx\n", subject, baseline, s->second / b->second);
    }
    // The time of one iteration of a benchmark, 0 when it did not run.
    double time(const char* name) const
    {
        const auto t = m_times.find(name);
        return t == m_times.end() ? 0 : t->second;
    }

private:
    std::map<std::string, double> m_times; // benchmark -> time of one iteration
};

} // namespace kavobench
