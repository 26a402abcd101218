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
#include "FuzzController.h"

#include "CToviInterface.h"

#include <stdexcept>

namespace {

using fuzzcontroller::kServer;

const char* const kSettingsPage = R"({"RequestStatus":"Staged","MessageID":"StagedInAutoMode","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":true,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
    "AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.StageComponent","MessageArgs":["a.zip"]}],
    "InstallOrStageOccurredViaMode":"StagedInAutoMode"})";

fuzzcontroller::Controller* g_controller = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_controller = &fuzzcontroller::start(argc, argv);
    g_controller->services->redfish.managers().setDateTime(1715682030);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzcontroller::Controller& c = *g_controller;
    const uint8_t roads = data[0];
    const uint8_t* end = data + size;
    ++data;
    const std::string atRefresh = fuzzcontroller::piece(data, end);
    const std::string later(reinterpret_cast<const char*>(data), size_t(end - data));
    sim::RedfishService& redfish = c.services->redfish;
    redfish.clearScripts();
    redfish.script("GET", kServer, {200, atRefresh, {}, 1});
    redfish.script("GET", kServer, {200, later, {}, -1});
    c.layOut(kSettingsPage);

    CToviInterface tovi(*c.adapter, roads & 8);
    try {
        tovi.syncFromTovi(true, true, false, true);
        tovi.validateHalyardNameSpace();
        tovi.syncOStoZorbTools(roads & 1);
        tovi.syncZorbToolstoOS(roads & 2, roads & 4);
    } catch (const std::runtime_error& e) {
        if (!fuzzcontroller::isOwnText(e.what()))
            __builtin_trap();
    }
    return 0;
}
