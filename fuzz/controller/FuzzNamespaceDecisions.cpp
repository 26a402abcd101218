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
#include "FuzzController.h"

#include "CToviInterface.h"
#include "GlobalConstants.h"

#include <stdexcept>

namespace {

using fuzzcontroller::kServer;
const char* const kQueue = "/redfish/v1/updateService/updatetaskqueue/";
const char* const kExpandedQueue = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
const char* const kClock = "/redfish/v1/Managers/1/DateTime/";

const char* const kSettingsPage = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":true,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
    "Schedule":{"DateTime":"","ScheduleOptions":"StageImmediately","ScheduleStatus":"Idle"}})";

fuzzcontroller::Controller* g_controller = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_controller = &fuzzcontroller::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzcontroller::Controller& c = *g_controller;
    using fuzzcontroller::piece;
    const uint8_t* end = data + size;
    c.services->redfish.clearScripts();
    c.serve(kExpandedQueue, piece(data, end));   // listed first: the plain script takes any query
    c.serve(kQueue, piece(data, end));
    c.serve(kServer, piece(data, end));
    c.serve(kClock, piece(data, end));
    c.layOut(kSettingsPage);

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
        if (!fuzzcontroller::isOwnText(e.what()))
            __builtin_trap();
    }
    return 0;
}
