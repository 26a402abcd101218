// The schedule executor's clock windows and checks on texts of any bytes,
// through the real adapter and channel to the in-process simulator. The
// input is cut at its first three NUL bytes into: the schedule time (the
// settings' "Schedule"/"DateTime"), the controller clock's "DateTime" text,
// the manager's server-settings answer (served as a 200 with that body) and
// a piece whose first byte picks the tool's mode (a stored mode is always
// one of the four). Nothing may crash; the only exceptions are the
// interface's own read texts; the two windows are never open together, and
// each agrees with the minutes computed.
//
// Runs inside a host sandbox (its CTest command starts it there).
#include "FuzzController.h"

#include "CScheduleCommandExecutor.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

#include <QSharedPointer>

#include <cstdio>
#include <stdexcept>

namespace {

using fuzzcontroller::kServer;
using fuzzcontroller::kSettings;
using fuzzcontroller::kTool;
const char* const kClock = "/redfish/v1/Managers/1/DateTime/";

// The executor with its clock read open; no sub-executor runs here.
class Probe : public CScheduleCommandExecutor
{
public:
    using CScheduleCommandExecutor::CScheduleCommandExecutor;
    using CScheduleCommandExecutor::readControllerClock;
};

fuzzcontroller::Controller* g_controller = nullptr;

const char* const kModes[] = {"OnDemand", "AutoStage", "AutoDeploy", "autodeployreboot"};

// The strict reads' texts for a member the manager's document lacks or
// holds in another type.
bool isReadText(const std::string& text)
{
    const std::string missing = " is missing while reading from Vantor";
    return text.rfind("Type mismatch when reading field ", 0) == 0
           || (text.rfind("Field ", 0) == 0 && text.size() > missing.size()
               && text.compare(text.size() - missing.size(), missing.size(), missing) == 0)
           || fuzzcontroller::isOwnText(text);
}

Json::Value page(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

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
    const std::string scheduled = piece(data, end);
    const std::string clock = piece(data, end);
    const std::string manager = piece(data, end);
    const std::string mode = piece(data, end);

    c.services->redfish.clearScripts();
    Json::Value clockAnswer;
    clockAnswer["DateTime"] = clock;
    c.serve(kClock, Json::FastWriter().write(clockAnswer));
    c.serve(kServer, manager);
    Json::Value tool = page(fuzzcontroller::kToolPage);
    tool["Mode"] = kModes[(mode.empty() ? 0 : uint8_t(mode[0])) % 4];
    tool["SelfUpdateStatus"] = "";
    c.setPage(kTool, tool);
    Json::Value settings = page(R"({"RequestStatus":"Scheduled","MessageID":"","UriBaseline":"http://d/b.iso",
        "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"EnableVantorQueuedUpdates":false,
        "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
        "Schedule":{"ScheduleOptions":"StageImmediately","ScheduleStatus":"Waiting"}})");
    settings["Schedule"]["DateTime"] = scheduled;
    c.setPage(kSettings, settings);

    CToviInterface tovi(*c.adapter, false);
    Probe probe(false, true, tovi, QSharedPointer<CCommandExecutor>(), QSharedPointer<CCommandExecutor>(), false);
    try {
        tovi.initialize(ZORBTOOLS_SETTINGS_NS);
        probe.readControllerClock();
        int minutes = 0;
        const bool computed = probe.canWeGetMinutesLeft(minutes);
        const bool arrived = probe.isScheduleTimeArrived();
        const bool passed = probe.isScheduleTimePassed();
        if (arrived && passed)
            __builtin_trap();
        if (computed ? (arrived != (minutes <= 0 && minutes >= -15) || passed != (minutes <= -16))
                     : (arrived || passed))
            __builtin_trap();
        probe.ifCurrentModeSupportsSchedule();
        probe.isCommandAllowed();
        probe.isOnDemandStageDeployExecuted();
    } catch (const std::runtime_error& e) {
        if (!isReadText(e.what())) {
            std::fprintf(stderr, "raised: %s\n", e.what());
            __builtin_trap();
        }
    }
    return 0;
}
