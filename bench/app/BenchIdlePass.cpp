// The service's cost when there is nothing to do, against the in-process
// controller simulator, with the program's own application object:
//
//   idle_pass   one automatic pass in AutoStage with an idle request (its
//               own log file chosen, the provider looked at, the pages read
//               again, the update mode found, nothing to deploy) against the
//               same requests, as the simulator journalled them, sent
//               straight through CRedfishLib::executeRedfishCall;
//               counter ratio = pass time / client time
//   idle_tick   one polling step between two passes: the stored login read
//               again, the self-update watch on the cached pages, no pass
//               and no request; its CPU time is the figure
//
// Run from outside, the program runs itself inside a host sandbox from
// /opt/kavo/bin, beside the installed files, as kavo does.
#include "BenchAlternate.h"
#include "BenchController.h"
#include "BenchJournal.h"
#include "BenchSandbox.h"

#include "CGlobal.h"
#include "CRedfishLib.h"
#include "CZORBTOOLSApplication.h"
#include "GlobalConstants.h"


#include <json/json.h>

#include <memory>
#include <vector>

namespace {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";
const char* const kServerPage = R"({"InstallType":"FirmwareOnly","BaselineUri":"","ForceInstall":false,
    "EnableVantorQueuedUpdates":false,"InstallState":{"State":"Idle","MessageID":"","AdditionalMessageIDs":[]}})";
const char* const kSettingsPage = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
    "EnableVantorQueuedUpdates":false,"RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";

struct Setup
{
    Setup()
    {
        sim::RedfishService& redfish = controller.services->redfish;
        Json::Value tool = kavobench::installedPage("KAVO.json");
        tool["Mode"] = "AutoStage";
        redfish.namespaces().setPage(kTool, tool);
        redfish.namespaces().setPage(kSettings, kavobench::parsed(kSettingsPage));
        redfish.addProviderNaming({"/redfish/v1/systems/1/zorbserversettings/"});
        redfish.namespaces().setPage(kServer, kavobench::parsed(kServerPage));
        app().executeAutoMode();   // settles "Running" and the pages
        requests = journalledPass();
    }

    static CZORBTOOLSApplication& app() { return *static_cast<CZORBTOOLSApplication*>(QCoreApplication::instance()); }

    // One pass with the journal on: its requests as sent.
    std::vector<kavobench::Request> journalledPass()
    {
        sim::RedfishService& redfish = controller.services->redfish;
        redfish.setRecording(true);
        const size_t before = redfish.journal().size();
        app().executeAutoMode();
        redfish.setRecording(false);
        return kavobench::journalledSince(redfish, before);
    }

    kavobench::Controller controller;
    std::vector<kavobench::Request> requests;
};

Setup* g_setup = nullptr;

void idle_pass(benchmark::State& state)
{
    const std::vector<kavobench::Request>& requests = g_setup->requests;
    if (requests.empty()) {
        state.SkipWithError("the pass sent no request");
        return;
    }
    CRedfishLib client(QString(), QString(), true);
    kavobench::alternate(
        state,
        [&] { return kavobench::sendAll(client, requests); },
        [&] {
            Setup::app().executeAutoMode();
            return true;
        });
    state.counters["requests"] = double(requests.size());
}

void idle_tick(benchmark::State& state)
{
    CZORBTOOLSApplication& app = Setup::app();
    app.doPolling();   // the first step runs the pass on service start
    sim::RedfishService& redfish = g_setup->controller.services->redfish;
    redfish.setRecording(true);
    const size_t before = redfish.journal().size();
    for (auto _ : state)
        app.doPolling();
    const size_t sent = redfish.journal().size() - before;
    redfish.setRecording(false);
    state.counters["requests"] = double(sent);
}

BENCHMARK(idle_pass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(idle_tick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv, true);
    CZORBTOOLSApplication app(argc, argv, false, true);
    CGlobal::g_isVrel10orHigher = true;
    return kavobench::runBenchmarks(argc, argv, g_setup);
}
