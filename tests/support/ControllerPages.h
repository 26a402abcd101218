#pragma once
// What a case lays out on the simulated controller, and reads back: the
// namespaces' page URIs as the adapter sends them (Vrel10 and later),
// documents that pass their checks, and the JSON text helpers the cases
// build them with.
#include <json/json.h>

#include <stdexcept>
#include <string>

namespace kavotest {

constexpr const char* kToolRoot = "/redfish/v1/systems/1/zorbkavo/";
constexpr const char* kManagerRoot = "/redfish/v1/systems/1/zorbserversettings/";
constexpr const char* kAppDir = "/opt/kavo/bin";

constexpr const char* kTool = "/redfish/v1/systems/1/zorbkavo/";
constexpr const char* kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
constexpr const char* kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";
constexpr const char* kTaskSettings = "/redfish/v1/systems/1/zorbkavo/tasksettings/";
constexpr const char* kServer = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";
constexpr const char* kManagerTasks = "/redfish/v1/systems/1/zorbserversettings/tasksettings/";
constexpr const char* kQueue = "/redfish/v1/updateService/updatetaskqueue/";
constexpr const char* kExpandedQueue = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
constexpr const char* kDateTime = "/redfish/v1/Managers/1/DateTime/";

// The controller's clock while a case's pages are laid out (kNowSeconds).
constexpr const char* kNow = "2024-05-14T10:20:30Z";
constexpr long long kNowSeconds = 1715682030;

// A settings document that passes its check.
constexpr const char* kValidSettings = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"StageRetryCount":3,
    "EnableVantorQueuedUpdates":false,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";
// The same with a "Schedule".
constexpr const char* kScheduledSettings = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""},
    "Schedule":{"DateTime":"2030-01-01T00:00:00Z","ScheduleOptions":"StageImmediately","ScheduleStatus":"Idle"}})";
constexpr const char* kValidTool = R"({"@odata.type":"#KAVO.v2_4_0.KAVO","Mode":"OnDemand",
    "PollingIntervalInMinutes":60,"StagingDirectory":"/var/tmp/kavo/stagingdirectory",
    "OperationRequestor":"OS Administrator","IsSelfUpdate":false})";

inline Json::Value json(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// On one line, as a page's text.
inline std::string text(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The page with the members of `changes` (a JSON object text) set.
inline void merge(Json::Value& page, const std::string& changes)
{
    const Json::Value change = json(changes);
    for (const std::string& member : change.getMemberNames())
        page[member] = change[member];
}

// A tool page that passes its check, owned by `requestor`.
inline std::string tool(const std::string& requestor)
{
    Json::Value page = json(kValidTool);
    page["OperationRequestor"] = requestor;
    return text(page);
}

// The valid settings with members changed (a JSON object text).
inline std::string settings(const std::string& changes)
{
    Json::Value page = json(kValidSettings);
    merge(page, changes);
    return text(page);
}

// The text a call raised; "" when it raised nothing.
template <class Call>
std::string raised(Call call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return std::string();
}

} // namespace kavotest
