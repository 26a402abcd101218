// The cost of the namespace interface's synchronisation with the
// infrastructure manager over the requests it sends, against the in-process
// controller simulator, measured in one run by alternating the two forms:
//
//   refresh_copy_mirror   syncFromTovi(true, true, true, true), then
//                         syncOStoZorbTools(true) and syncZorbToolstoOS(false,
//                         false) on a request the manager owns (9 requests:
//                         four reads, the last-operation stamp, the schedule,
//                         the mirror's read, the clock and the new state)
//                         against the same requests, as the simulator
//                         journalled them, sent straight through
//                         CRedfishLib::executeRedfishCall;
//                         counter ratio = interface time / client time
//
// The tool page gets an old stamp after each form (untimed), so that every
// refresh writes one. Run from outside, the program runs itself inside a
// host sandbox: the adapter's call lock lives in /tmp and the simulator at
// the host's device names. No logger is set up, so neither side pays for log
// lines.
#include "BenchAlternate.h"
#include "BenchJournal.h"
#include "BenchSandbox.h"

#include "CGlobal.h"
#include "CRedfishLib.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "SimController.h"
#include "SimServices.h"


#include <json/json.h>

#include <memory>
#include <vector>

namespace {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";

const char* const kToolPage = R"({"@odata.type":"#KAVO.v2_4_0.KAVO","Mode":"OnDemand","PollingIntervalInMinutes":60,
    "StagingDirectory":"/var/tmp/kavo/stagingdirectory","OperationRequestor":"ZorbHalyard","IsSelfUpdate":false,
    "LastOperationTime":"2000-01-01T00:00:00Z"})";
const char* const kSettingsPage = R"({"RequestStatus":"Staged","MessageID":"StagedInAutoMode","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
    "EnableVantorQueuedUpdates":false,"InstallOrStageOccurredViaMode":"StagedInAutoMode",
    "AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a.zip"]}],
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";
const char* const kServerPage = R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso","ForceInstall":false,
    "EnableVantorQueuedUpdates":false,
    "InstallState":{"State":"Staged","MessageID":"StagedInAutoMode","AdditionalMessageIDs":[],
                    "InstallOrStageOccurredViaMode":"StagedInAutoMode"}})";

Json::Value parsed(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

struct Setup
{
    Setup()
    {
        CGlobal::g_isVrel10orHigher = true;
        services.reset(new vantorsim::Services(sim));
        sim.journal().setRecording(false);
        services->blobs.journal().setRecording(false);
        sim.start();
        services->redfish.addProviderNaming({"/redfish/v1/systems/1/zorbkavo/", "/redfish/v1/systems/1/zorbserversettings/"});
        services->redfish.managers().setDateTime(1715682030);
        services->redfish.namespaces().setPage(kSettings, parsed(kSettingsPage));
        services->redfish.namespaces().setPage(kServer, parsed(kServerPage));
        resetTool();
        adapter.reset(new CToviAdapter(QStringLiteral("/opt/kavo/bin"), false, true));
        tovi.reset(new CToviInterface(*adapter, false));
    }
    void resetTool() { services->redfish.namespaces().setPage(kTool, parsed(kToolPage)); }

    vantorsim::Controller sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> services;
    std::unique_ptr<CToviAdapter> adapter;
    std::unique_ptr<CToviInterface> tovi;
};

Setup* g_setup = nullptr;

bool synchronise(CToviInterface& tovi)
{
    return tovi.syncFromTovi(true, true, true, true) == 0 && tovi.syncOStoZorbTools(true) == 0
           && tovi.syncZorbToolstoOS(false, false) == 0;
}

// One run of the measured form with the journal on: its requests as sent.
// The first run before it logs in and settles the pages.
std::vector<kavobench::Request> journalledRequests()
{
    CToviInterface& tovi = *g_setup->tovi;
    sim::RedfishService& redfish = g_setup->services->redfish;
    const bool settled = synchronise(tovi);
    g_setup->resetTool();
    const size_t before = redfish.journal().size();
    if (!settled || !synchronise(tovi))
        return {};
    g_setup->resetTool();
    redfish.setRecording(false);
    return kavobench::journalledSince(redfish, before);
}

void refresh_copy_mirror(benchmark::State& state)
{
    static const std::vector<kavobench::Request> requests = journalledRequests();
    if (requests.size() != 9) {
        state.SkipWithError("the synchronisation did not send its nine requests");
        return;
    }
    CToviInterface& tovi = *g_setup->tovi;
    CRedfishLib client(QString(), QString(), true);
    kavobench::alternate(
        state,
        [&] { return kavobench::sendAll(client, requests); },
        [&] { return synchronise(tovi); }, [] { g_setup->resetTool(); });
}

BENCHMARK(refresh_copy_mirror)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
