#pragma once
// The controller of the fuzz targets that drive the namespace interface:
// the in-process simulator at the host's device names with the tool's and
// the manager's roots named, and one REST adapter (Vrel10 and later) on it,
// made once per process inside a host sandbox; and what the targets share in
// reading their input and judging what the interface raised.
#include "CClock.h"
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "SimController.h"
#include "SimServices.h"

#include <QCoreApplication>

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzzcontroller {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";

// A tool page that passes its check, the request owned by the manager.
const char* const kToolPage = R"({"Mode":"OnDemand","PollingIntervalInMinutes":60,
    "StagingDirectory":"/var/tmp/kavo/stagingdirectory","OperationRequestor":"ZorbHalyard","IsSelfUpdate":false})";

struct Controller
{
    Controller()
    {
        services.reset(new vantorsim::Services(sim));
        sim.journal().setRecording(false);
        services->redfish.setRecording(false);
        services->blobs.journal().setRecording(false);
        sim.start();
        services->redfish.addProviderNaming({"/redfish/v1/systems/1/zorbkavo/", "/redfish/v1/systems/1/zorbserversettings/"});
        adapter.reset(new CToviAdapter(QStringLiteral("/opt/kavo/bin"), false, true));
    }

    void setPage(const char* uri, const Json::Value& page) { services->redfish.namespaces().setPage(uri, page); }
    void setPage(const char* uri, const char* text)
    {
        Json::Value page;
        Json::Reader().parse(text, page);
        setPage(uri, page);
    }

    // The tool page and the settings page laid out anew.
    void layOut(const char* settingsPage)
    {
        setPage(kTool, kToolPage);
        setPage(kSettings, settingsPage);
    }

    // Every GET of the URI answered 200 with the body.
    void serve(const char* uri, const std::string& body) { services->redfish.script("GET", uri, {200, body, {}, -1}); }

    vantorsim::Controller sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> services;
    std::unique_ptr<CToviAdapter> adapter;
};

// The controller of the process, made by the target's LLVMFuzzerInitialize;
// it ends the process with 2 outside the host sandbox. Never destroyed: the
// channel it holds would reach the process clock after the clock's own
// statics are gone at exit.
inline Controller& start(int* argc, char*** argv)
{
    if (!std::getenv("KAVO_IN_SANDBOX")) {
        std::fprintf(stderr, "run this target inside the host sandbox (kavo-sandbox)\n");
        std::exit(2);
    }
    static QCoreApplication app(*argc, *argv);
    CClock::setScale(0.0001);   // the clock's retries and the adapter's pauses
    CGlobal::g_isVrel10orHigher = true;
    static Controller* controller = new Controller();
    return *controller;
}

// The texts the interface's strict reads raise.
inline bool isOwnText(const std::string& text)
{
    for (const char* start : {"Type mismatch when reading field ", "Field  is missing while reading from Vantor",
                              "Unable to read "}) {
        if (text.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

// The next piece of the input up to a NUL byte (or its end).
inline std::string piece(const uint8_t*& data, const uint8_t* end)
{
    const uint8_t* stop = data;
    while (stop < end && *stop != 0)
        ++stop;
    std::string text(reinterpret_cast<const char*>(data), size_t(stop - data));
    data = stop < end ? stop + 1 : stop;
    return text;
}

} // namespace fuzzcontroller
