// A waiting step of the scheduled stage-and-deploy against the one request
// it sends, in a host sandbox with the in-process controller simulator:
//
//   schedule_waiting_step   the factory's schedule graph, its deploy still
//                           ten minutes away, on warm caches: the clock
//                           read, the windows, the on-demand and mode checks
//                           against the same clock GET, as the simulator
//                           journalled it, sent straight through
//                           CRedfishLib::executeRedfishCall;
//                           counter ratio = step time / client time
#include "BenchAlternate.h"
#include "BenchController.h"
#include "BenchJournal.h"
#include "BenchSandbox.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CRedfishLib.h"

#include <QCoreApplication>
#include <QDateTime>

#include <json/json.h>

#include <vector>

namespace {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";
// The simulated controller's clock is set to this instant and the deploy time is counted from it,
// so the wait doesn't depend on the host's clock.
const qint64 kNow = 1715682000;   // 2024-05-14T10:20:00Z

struct Setup
{
    // The order matters: pages and clock are in place before the graph first runs, and recording
    // starts after that run, so the journal slice holds the warm step's traffic alone.
    Setup()
    {
        sim::RedfishService& redfish = controller.services->redfish;
        Json::Value tool = kavobench::installedPage("KAVO.json");
        // These two fields override the installed page; its other fields stay as the file has
        // them.
        tool["Mode"] = "AutoDeploy";
        tool["SelfUpdateStatus"] = "";
        redfish.namespaces().setPage(kTool, tool);
        // 600 s after kNow gives 2024-05-14T10:30:00Z, which is spliced into the settings page as
        // Schedule.DateTime.
        const QString at = QDateTime::fromSecsSinceEpoch(kNow + 600, Qt::UTC).toString(Qt::ISODate);
        redfish.namespaces().setPage(kSettings, kavobench::parsed(R"({"RequestStatus":"Staged","MessageID":"","UriBaseline":
            "http://depot.example/b.iso","AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,
            "StageRetryCount":3,"EnableVantorQueuedUpdates":false,
            "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
            "Schedule":{"DateTime":")" + at.toUtf8() + R"(","ScheduleOptions":"StageImmediately",
            "ScheduleStatus":"Waiting"}})"));
        redfish.addProviderNaming({"/redfish/v1/systems/1/zorbserversettings/"});
        redfish.namespaces().setPage(kServer, kavobench::parsed(R"({"BaselineUri":"http://depot.example/b.iso",
            "InstallType":"FirmwareAndSoftware","InstallState":{"State":"Scheduled"}})"));
        redfish.managers().setDateTime(std::time_t(kNow));
        CToviInterface& tovi = *controller.tovi;
        CCommandExecutorFactory factory(*controller.adapter, tovi, true, false, true, false);
        factory.create(21, HIntentList(), step);
        // The state is set before the first run, and the recorded run must leave it at 6 to count
        // as waiting.
        tovi.setScheduleState(6);
        step->execute();   // warms the caches
        redfish.setRecording(true);
        // The journal's length here marks where the recorded step begins; journalledSince takes
        // what follows it.
        const size_t before = redfish.journal().size();
        // Both conditions must hold: execute() returned 1 and the schedule state did not move on.
        waiting = step->execute() == 1 && tovi.getScheduleState() == 6;
        redfish.setRecording(false);
        requests = kavobench::journalledSince(redfish, before);
    }

    kavobench::Controller controller;
    // Declared after controller and so destroyed before it; the factory that filled it was given
    // references to the controller's adapter and interface.
    QSharedPointer<CCommandExecutor> step;
    std::vector<kavobench::Request> requests;
    bool waiting = false;
};

// Points to main's local Setup while the benchmarks run, and is null before and after.
Setup* g_setup = nullptr;

void schedule_waiting_step(benchmark::State& state)
{
    Setup& s = *g_setup;
    // With no wait or a different number of requests, the two sides would not be comparable, so
    // nothing is timed.
    if (!s.waiting || s.requests.size() != 1) {
        state.SkipWithError("the step does not wait on its one clock request");
        return;
    }
    CRedfishLib client(QString(), QString(), true);
    // The client's replay goes in as the baseline and the step as the measured side; a step that
    // stops returning 1 reports false.
    kavobench::alternate(
        state, [&] { return kavobench::sendAll(client, s.requests); },
        [&] { return s.step->execute() == 1; });
    state.counters["requests"] = double(s.requests.size());
}

BENCHMARK(schedule_waiting_step)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Comes first, so that outside the sandbox no Setup is built and the inner run's result
    // becomes the exit code.
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv, true);
    QCoreApplication app(argc, argv);
    CGlobal::g_isVrel10orHigher = true;
    CGlobal::setAppSettings(QStringLiteral("schedulebench"));
    // Built before the benchmarks are run, so the warming and recorded steps fall outside the
    // measured time.
    Setup setup;
    g_setup = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup = nullptr;
    CGlobal::cleanUp();
    return 0;
}
