// The synchronisation with the infrastructure manager on a manager's
// document of arbitrary bytes, through the real adapter and channel to the
// in-process simulator. The input's first byte chooses the roads (bit 0 the
// copy's queue road, bit 1 a mirror of the message only, bit 2 the mirror's
// whole-page write, bit 3 the offline environment); the rest is cut at its
// first NUL byte into the answer the refresh reads and the answer every later
// read of the manager's page gets, each served as a 200. A fresh interface
// then refreshes, checks the manager's document, copies its request and
// mirrors the program's state back. Nothing may crash, and the only
// exceptions are the interface's own read texts.
//
// The simulator serves at the host's device names and the adapter's call
// lock lives in /tmp, so the target runs inside a host sandbox (its CTest
// command starts it there).
#include "CClock.h"
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "SimController.h"
#include "SimServices.h"

#include <QCoreApplication>

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";

const char* const kSettingsPage = R"({"RequestStatus":"Staged","MessageID":"StagedInAutoMode","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":true,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
    "AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a.zip"]}],
    "InstallOrStageOccurredViaMode":"StagedInAutoMode"})";
const char* const kToolPage = R"({"Mode":"OnDemand","PollingIntervalInMinutes":60,
    "StagingDirectory":"/var/tmp/kavo/stagingdirectory","OperationRequestor":"ZorbHalyard","IsSelfUpdate":false})";

struct Controller
{
    Controller()
    {
        services.reset(new vantorsim::Services(sim));
        sim.journal().setRecording(false);
        services->redfish.setRecording(false);
        sim.start();
        for (const char* root : {"/redfish/v1/systems/1/zorbkavo/", "/redfish/v1/systems/1/zorbserversettings/"}) {
            Json::Value provider;
            provider["Resources"][0]["href"] = root;
            services->redfish.addProvider(provider);
        }
        services->redfish.managers().setDateTime(1715682030);
        adapter.reset(new CToviAdapter(QStringLiteral("/opt/kavo/bin"), false, true));
    }

    void setPage(const char* uri, const char* text)
    {
        Json::Value page;
        Json::Reader().parse(text, page);
        services->redfish.namespaces().setPage(uri, page);
    }

    vantorsim::Controller sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> services;
    std::unique_ptr<CToviAdapter> adapter;
};

Controller* g_controller = nullptr;

bool isOwnText(const std::string& text)
{
    for (const char* start : {"Type mismatch when reading field ", "Field  is missing while reading from Vantor",
                              "Unable to read "}) {
        if (text.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

// The next piece of the input up to a NUL byte (or its end).
std::string piece(const uint8_t*& data, const uint8_t* end)
{
    const uint8_t* stop = data;
    while (stop < end && *stop != 0)
        ++stop;
    std::string text(reinterpret_cast<const char*>(data), size_t(stop - data));
    data = stop < end ? stop + 1 : stop;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (!std::getenv("KAVO_IN_SANDBOX")) {
        std::fprintf(stderr, "run this target inside the host sandbox (kavo-sandbox)\n");
        std::exit(2);
    }
    static QCoreApplication app(*argc, *argv);
    CClock::setScale(0.0001);   // the clock's retries and the adapter's pauses
    CGlobal::g_isVrel10orHigher = true;
    // Never destroyed: the channel it holds would reach the process clock
    // after the clock's own statics are gone at exit.
    g_controller = new Controller();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Controller& c = *g_controller;
    const uint8_t roads = data[0];
    const uint8_t* end = data + size;
    ++data;
    const std::string atRefresh = piece(data, end);
    const std::string later(reinterpret_cast<const char*>(data), size_t(end - data));
    sim::RedfishService& redfish = c.services->redfish;
    redfish.clearScripts();
    redfish.script("GET", kServer, {200, atRefresh, {}, 1});
    redfish.script("GET", kServer, {200, later, {}, -1});
    c.setPage(kSettings, kSettingsPage);
    c.setPage(kTool, kToolPage);

    CToviInterface tovi(*c.adapter, roads & 8);
    try {
        tovi.syncFromTovi(true, true, false, true);
        tovi.validateHalyardNameSpace();
        tovi.syncOStoZorbTools(roads & 1);
        tovi.syncZorbToolstoOS(roads & 2, roads & 4);
    } catch (const std::runtime_error& e) {
        if (!isOwnText(e.what()))
            __builtin_trap();
    }
    return 0;
}
