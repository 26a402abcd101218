// `kavo -version` from start to exit against a minimal QCoreApplication
// program that prints one line, both started as processes in the same host
// sandbox in the same run; the ratio of their times is printed at the end,
// also without the time of the host tool that kavo runs first.
//
// Run from outside, the program re-runs itself inside a sandbox (kavo needs
// the host's tools and /opt/kavo), passing its arguments on.
#include "BenchSandbox.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

// Runs the program with its output sent to /dev/null; true on exit status 0.
bool runToEnd(const char* program, std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), program);
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program, &actions, nullptr, const_cast<char* const*>(arguments.data()),
                                    environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_MinimalQtProgram(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runToEnd(KAVO_BENCH_BASELINE, {}))
            state.SkipWithError("the baseline program failed");
    }
}
BENCHMARK(BM_MinimalQtProgram)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_KavoVersion(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runToEnd("/opt/kavo/bin/kavo", {"-version"}))
            state.SkipWithError("kavo -version failed");
    }
}
BENCHMARK(BM_KavoVersion)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The host tool that the generation check runs first (here the sandbox's
// fake lspci, a shell script): its share of kavo's start-up.
void BM_GenerationCheckTool(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runToEnd("/bin/lspci", {"-p"}))
            state.SkipWithError("lspci -p failed");
    }
}
BENCHMARK(BM_GenerationCheckTool)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The console report, then the ratio of kavo's time to the baseline's.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double baseline = m_times["BM_MinimalQtProgram"], kavo = m_times["BM_KavoVersion"];
        const double tool = m_times["BM_GenerationCheckTool"];
        if (baseline > 0 && kavo > 0)
            std::printf("ratio kavo -version / minimal Qt program: %.2f\n", kavo / baseline);
        if (baseline > 0 && kavo > tool && tool > 0)
            std::printf("ratio without the generation check's host tool: %.2f\n", (kavo - tool) / baseline);
    }

private:
    std::map<std::string, double> m_times;  // benchmark name -> real time per iteration
};

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
