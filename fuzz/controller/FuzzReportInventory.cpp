// The inventory report on "SystemInventory" documents of arbitrary content,
// read through the real interface, adapter and channel from the in-process
// simulator. The first byte picks the form (bit 0) and whether the
// deployment is direct (bit 1); the rest, when it reads as a JSON object,
// is the document. Nothing may crash, and the only exceptions are the
// interface's own read texts (a member of the wrong kind).
//
// The simulator serves at the host's device names and the adapter's call
// lock lives in /tmp, so the target runs inside a host sandbox (its CTest
// command starts it there).
#include "CClock.h"
#include "CGlobal.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "CZorbToolsReport.h"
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
const char* const kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";
const char* const kResults = "/tmp/fuzz-report.txt";

const char* const kToolPage = R"({"Mode":"OnDemand","PollingIntervalInMinutes":60,
    "StagingDirectory":"/var/tmp/kavo/stagingdirectory","OperationRequestor":"OS Administrator","IsSelfUpdate":false})";

struct Controller
{
    Controller()
    {
        services.reset(new vantorsim::Services(sim));
        sim.journal().setRecording(false);
        services->redfish.setRecording(false);
        sim.start();
        Json::Value provider;
        provider["Resources"][0]["href"] = "/redfish/v1/systems/1/zorbkavo/";
        services->redfish.addProvider(provider);
        adapter.reset(new CToviAdapter(QStringLiteral("/opt/kavo/bin"), false, true));
        Json::Reader().parse(kToolPage, tool);
        Json::Reader().parse(R"({"RequestStatus":"InstallFailed","MessageID":"","UriBaseline":"None",
            "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":false,
            "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})",
                             settings);
    }

    vantorsim::Controller sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> services;
    std::unique_ptr<CToviAdapter> adapter;
    Json::Value tool, settings;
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (!std::getenv("KAVO_IN_SANDBOX")) {
        std::fprintf(stderr, "run this target inside the host sandbox (kavo-sandbox)\n");
        std::exit(2);
    }
    static QCoreApplication app(*argc, *argv);
    CClock::setScale(0.0001);
    CGlobal::g_isVrel10orHigher = true;
    // Never destroyed: the channel it holds would reach the process clock
    // after the clock's own statics are gone at exit.
    g_controller = new Controller();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    Json::Value document;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::string error;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* text = reinterpret_cast<const char*>(data + 1);
    if (!reader->parse(text, text + size - 1, &document, &error) || !document.isObject() || document.empty())
        return 0;
    Controller& c = *g_controller;
    c.settings["DirectDeploy"] = (data[0] & 2) != 0;
    c.services->redfish.namespaces().setPage(kTool, c.tool);
    c.services->redfish.namespaces().setPage(kSettings, c.settings);
    c.services->redfish.namespaces().setPage(kInventory, document);
    const auto format = (data[0] & 1) ? CZorbToolsReport::DeployResults : CZorbToolsReport::StagingResults;

    CToviInterface tovi(*c.adapter, false);
    try {
        CZorbToolsReport report(tovi, *c.adapter, kResults, true);
        if (report.readInventoryReport(format))
            report.displayInventoryReport(format);
    } catch (const std::runtime_error& e) {
        if (!isOwnText(e.what()))
            __builtin_trap();
    }
    return 0;
}
