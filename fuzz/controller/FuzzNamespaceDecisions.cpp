// The update-mode and schedule decisions on controller answers of arbitrary
// bytes, through the real adapter and channel to the in-process simulator.
// The input is cut at its first three NUL bytes into: the task queue's plain
// answer, its expanded answer, the manager's server-settings answer and the
// controller clock's answer; each is served as a 200 with that body. Then a
// fresh interface decides the update mode and derives the schedule from the
// manager's state. Nothing may crash, and the only exceptions are the
// interface's own read texts.
//
// The simulator serves at the host's device names and the adapter's call
// lock lives in /tmp, so the target runs inside a host sandbox (its CTest
// command starts it there).
#include "CClock.h"
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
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
const char* const kQueue = "/redfish/v1/updateService/updatetaskqueue/";
const char* const kExpandedQueue = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
const char* const kClock = "/redfish/v1/Managers/1/DateTime/";

const char* const kSettingsPage = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":true,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
    "Schedule":{"DateTime":"","ScheduleOptions":"StageImmediately","ScheduleStatus":"Idle"}})";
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
        adapter.reset(new CToviAdapter(QStringLiteral("/opt/kavo/bin"), false, true));
    }

    void setPage(const char* uri, const char* text)
    {
        Json::Value page;
        Json::Reader().parse(text, page);
        services->redfish.namespaces().setPage(uri, page);
    }

    void serve(const char* uri, const std::string& body)
    {
        services->redfish.script("GET", uri, {200, body, {}, -1});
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
    Controller& c = *g_controller;
    const uint8_t* end = data + size;
    c.services->redfish.clearScripts();
    c.serve(kExpandedQueue, piece(data, end));   // listed first: the plain script takes any query
    c.serve(kQueue, piece(data, end));
    c.serve(kServer, piece(data, end));
    c.serve(kClock, piece(data, end));
    c.setPage(kSettings, kSettingsPage);
    c.setPage(kTool, kToolPage);

    CToviInterface tovi(*c.adapter, false);
    try {
        tovi.initialize(OS_SETTINGS_NS);
        tovi.checkUpdateMode();
        COperatingSystemSettingsNS server = tovi.getOperatingSystemSettingsNS();
        bool ok = false;
        const HSharedPtr installState = server.gh(QStringLiteral("InstallState"), ok);
        const QString state = installState ? installState->gs(QStringLiteral("State"), ok) : QString();
        HSharedPtr schedule;
        tovi.setScheduleInfo(state, server, schedule);
        if (!schedule || schedule->memberCount() != 6)
            __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (!isOwnText(e.what()))
            __builtin_trap();
    }
    return 0;
}
