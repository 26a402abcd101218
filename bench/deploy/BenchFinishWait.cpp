// DEPLOYFINISH's wait for an engine that an earlier instance left running:
// the program's CPU time over 100 polls as a share of their wall time, the
// clock scaled so that a poll of 10,000 ms lasts 20 ms.
//
//   finish_wait   waitForMirelAndFinalize on a live process; the share of
//                 the program's main thread from the first poll to the end
//                 of the 100th (the engine then ends; the post-processing
//                 that follows is not measured)
//   bare_wait     the same 100 waits of 10,000 ms with nothing between
//                 them: the baseline
//   counters      cpu_share_pct of each; ratio = finish / bare
//
// Run from outside, the program runs itself inside a host sandbox.
#include "BenchController.h"
#include "BenchSandbox.h"

#include "CClock.h"
#include "CGlobal.h"
#include "CInstallFinishCommandExecutor.h"
#include "CZORBTOOLSApplication.h"
#include "DeployShell.h"

#include <QDir>
#include <QFile>

#include <json/json.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPolls = 100;
// A poll of 10,000 ms lasts 20 ms.
constexpr double kScale = 0.002;

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int pollsAsked()
{
    int n = 0;
    for (int64_t ms : CClock::askedWaits())
        n += ms == CInstallFinishCommandExecutor::kPollIntervalMs ? 1 : 0;
    return n;
}

// The main thread's CPU share from the start of its first poll to the end
// of its kPolls-th, while `run` polls; `atEnd` runs then.
double cpuShare(const std::function<void()>& run, const std::function<void()>& atEnd)
{
    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    CClock::clearAskedWaits();
    std::atomic<double> share{0};
    std::thread watcher([&] {
        while (pollsAsked() < 1)
            ::usleep(200);
        const double cpu0 = seconds(mainClock), wall0 = seconds(CLOCK_MONOTONIC);
        while (pollsAsked() < kPolls + 1)
            ::usleep(200);
        share = (seconds(mainClock) - cpu0) / (seconds(CLOCK_MONOTONIC) - wall0);
        atEnd();
    });
    run();
    watcher.join();
    return share;
}

struct Setup
{
    kavobench::Controller controller;
    pid_t engine = -1;

    // A process that lives until ended, named as the engine's service.
    void startEngine()
    {
        engine = ::fork();
        if (engine == 0) {
            ::execl("/bin/sleep", "zorbmirel_service_x64", "3600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    void endEngine()
    {
        ::kill(engine, SIGKILL);
        ::waitpid(engine, nullptr, 0);
    }

    // The request an earlier instance left in "Installing" with its engine.
    void layRequest()
    {
        sim::RedfishService& redfish = controller.services->redfish;
        QFile defaults(QStringLiteral("/opt/kavo/schemas/KAVO.json"));
        defaults.open(QIODevice::ReadOnly);
        Json::Value tool;
        Json::Reader().parse(defaults.readAll().toStdString(), tool);
        tool["ZORBMIRELPID"] = Json::Int64(engine);
        tool["IsSelfUpdate"] = false;
        tool["StagingDirectory"] = "/var/tmp/kavo/stagingdirectory";
        redfish.namespaces().setPage("/redfish/v1/systems/1/zorbkavo/", tool);
        Json::Value settings;
        Json::Reader().parse(R"({"RequestStatus":"Installing","MessageID":"","UriBaseline":"None",
            "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
            "SaveLogs":false,"EnableVantorQueuedUpdates":false,"DirectDeploy":false,"UriBaselineVersion":"2024.05",
            "WaitTimeInSeconds":0,"IgnoreWarnings":false,"TpmByPassFlag":false,
            "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})",
                             settings);
        redfish.namespaces().setPage("/redfish/v1/systems/1/zorbkavo/settings/", settings);
        Json::Value inventory;
        Json::Reader().parse(R"({"HasFailedDependencies":false,"ComponentInventory":[]})", inventory);
        redfish.namespaces().setPage("/redfish/v1/systems/1/zorbkavo/systeminventory/", inventory);
        QDir().mkpath(QStringLiteral("/var/tmp/kavo/stagingdirectory"));
        controller.tovi->syncFromTovi(true, false, false, false);
    }
};

Setup* g_setup = nullptr;
double g_bareShare = 0;

void bare_wait(benchmark::State& state)
{
    for (auto _ : state)
        g_bareShare = cpuShare(
            [] {
                for (int i = 0; i <= kPolls; ++i)
                    CZORBTOOLSApplication::timeToWait(CInstallFinishCommandExecutor::kPollIntervalMs);
            },
            [] {});
    state.counters["cpu_share_pct"] = 100 * g_bareShare;
}

void finish_wait(benchmark::State& state)
{
    double share = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_setup->startEngine();
        g_setup->layRequest();
        // Quiet: the dots go to the log only, as in the service.
        const DeployShell withoutShell;
        CInstallFinishCommandExecutor executor(false, true, *g_setup->controller.tovi, *g_setup->controller.adapter,
                                               withoutShell, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               QStringLiteral("1"), false, false, false);
        state.ResumeTiming();
        share = cpuShare([&] { executor.waitForMirelAndFinalize(); }, [] { g_setup->endEngine(); });
    }
    state.counters["cpu_share_pct"] = 100 * share;
    state.counters["ratio"] = g_bareShare > 0 ? share / g_bareShare : 0;
}

BENCHMARK(bare_wait)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(finish_wait)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv, true);
    CZORBTOOLSApplication app(argc, argv, false, true);
    CGlobal::g_isVrel10orHigher = true;
    CClock::setScale(kScale);
    return kavobench::runBenchmarks(argc, argv, g_setup);
}
