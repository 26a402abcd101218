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
#include "FuzzController.h"

#include "CToviInterface.h"
#include "CZorbToolsReport.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using fuzzcontroller::kSettings;
using fuzzcontroller::kTool;

const char* const kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";
const char* const kResults = "/tmp/fuzz-report.txt";

const char* const kSettingsPage = R"({"RequestStatus":"InstallFailed","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":false,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";

fuzzcontroller::Controller* g_controller = nullptr;
Json::Value g_settings;   // the settings page, its "DirectDeploy" set per input

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_controller = &fuzzcontroller::start(argc, argv);
    Json::Reader().parse(kSettingsPage, g_settings);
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
    try {
        if (!reader->parse(text, text + size - 1, &document, &error) || !document.isObject() || document.empty())
            return 0;
    } catch (const Json::Exception&) {
        return 0;   // JsonCpp throws past its stack limit: no inventory page to lay
    }
    fuzzcontroller::Controller& c = *g_controller;
    g_settings["DirectDeploy"] = (data[0] & 2) != 0;
    c.setPage(kTool, fuzzcontroller::kToolPage);
    c.setPage(kSettings, g_settings);
    c.setPage(kInventory, document);
    const auto format = (data[0] & 1) ? CZorbToolsReport::DeployResults : CZorbToolsReport::StagingResults;

    CToviInterface tovi(*c.adapter, false);
    try {
        CZorbToolsReport report(tovi, *c.adapter, kResults, true);
        if (report.readInventoryReport(format))
            report.displayInventoryReport(format);
    } catch (const std::runtime_error& e) {
        if (!fuzzcontroller::isOwnText(e.what()))
            __builtin_trap();
    }
    return 0;
}
