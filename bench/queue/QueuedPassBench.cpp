// The queued-update pass's cost over the requests it sends, against the
// in-process controller simulator, measured in one run by alternating:
//
//   pass_of_200_waits   the deploy graph of the queued road over a queue of
//                       200 "Wait" items of 0 s (per item a GET, the
//                       controller's clock for its window, the mark and the
//                       outcome: 808 requests with the queue's read and the
//                       pass's own settings writes) against the same
//                       requests, as the simulator journalled them, sent
//                       straight through CRedfishLib::executeRedfishCall;
//                       counter ratio = pass time / client time. The pass
//                       also carries what no request shows: its admission
//                       check asks "ps" afresh for each of the engine's four
//                       service names, and the sandbox's ps is a bash script
//                       (some 25 ms a run where the host's is a native
//                       program). The check alone is timed after each form
//                       (untimed there): counter check_us, and
//                       ratio_beyond_check = (pass time - check time) /
//                       client time, the pass's own cost over its requests.
//
// The queue is laid out again after each form (untimed). Run from outside,
// the program runs itself inside a host sandbox. No logger is set up.
#include "BenchController.h"
#include "BenchJournal.h"
#include "BenchSandbox.h"
#include "SandboxPaths.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "GlobalConstants.h"

#include <QFile>

#include <json/json.h>

#include <vector>

namespace {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const int kItems = 200;

Json::Value installed(const char* file)
{
    QFile page(kavotest::sourceDir() + "/resources/schemas/" + file);
    Json::Value value;
    if (page.open(QIODevice::ReadOnly))
        Json::Reader().parse(page.readAll().toStdString(), value);
    return value;
}

// The simulator with the installed tool and settings pages, queued updates
// on, and the queue laid out.
struct Setup : kavobench::Controller
{
    Setup()
    {
        CGlobal::g_isVrel10orHigher = true;
        services->redfish.addProviderNaming({"/redfish/v1/systems/1/zorbserversettings/"});
        services->redfish.managers().setDateTime(1715682030);
        services->redfish.namespaces().setPage(kTool, installed("KAVO.json"));
        Json::Value settings = installed("KAVOSettings_Vrel10.json");
        settings["EnableVantorQueuedUpdates"] = true;
        services->redfish.namespaces().setPage(kSettings, settings);
        layQueue();
    }
    void layQueue()
    {
        Json::Value items(Json::arrayValue);
        for (int i = 0; i < kItems; ++i) {
            Json::Value item;
            item["Command"] = "Wait";
            item["State"] = "Pending";
            item["UpdatableBy"].append("RuntimeAgent");
            item["WaitTimeSeconds"] = 0;
            items.append(item);
        }
        services->redfish.setTaskQueue(items);
    }
};

Setup* g_setup = nullptr;

bool pass()
{
    CToviInterface& tovi = *g_setup->tovi;
    tovi.checkUpdateMode();
    CCommandExecutorFactory factory(*g_setup->adapter, tovi, false, false, true, true);
    QSharedPointer<CCommandExecutor> executor;
    if (!factory.create(4, {}, executor) || !executor)
        return false;
    return executor->execute() == 0;
}

// One pass with the journal on: its requests as sent. A first pass before it
// logs in and settles the pages.
std::vector<kavobench::Request> journalledRequests()
{
    sim::RedfishService& redfish = g_setup->services->redfish;
    const bool settled = pass();
    g_setup->layQueue();
    redfish.setRecording(true);
    const size_t before = redfish.journal().size();
    if (!settled || !pass())
        return {};
    g_setup->layQueue();
    redfish.setRecording(false);
    return kavobench::journalledSince(redfish, before);
}

void pass_of_200_waits(benchmark::State& state)
{
    static const std::vector<kavobench::Request> requests = journalledRequests();
    // The answers are the pass's (the server settings page, absent here,
    // among them): the client's are not judged. Between rounds the four runs
    // of ps that the engine check makes are timed alone, so that the ratio can
    // be told without the sandbox's stand-in for ps.
    double checkTime = 0;
    int checks = 0;
    kavobench::againstItsRequests(
        state, requests, 3 * kItems, "the pass did not send its requests", [] { return true; }, pass, [&] {
            g_setup->layQueue();
            checkTime += kavobench::seconds([] { (void)CGlobal::checkForRunningZorbMirelInstance(); });
            ++checks;
        });
    if (checks == 0)
        return;
    const double check = checkTime / checks;
    state.counters["check_us"] = check * 1e6;
    state.counters["ratio_beyond_check"] =
        (state.counters["measured_us"] / 1e6 - check) / (state.counters["baseline_us"] / 1e6);
}

BENCHMARK(pass_of_200_waits)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
