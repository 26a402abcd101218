#pragma once
// The body of the simulated controller's own failures, in the Redfish form:
// {"error": {"code", "message", "@Message.ExtendedInfo": [{"MessageId",
// "Message"}]}}.
#include <json/json.h>

#include <string>

namespace sim {

inline Json::Value redfishErrorBody(const std::string& messageId, const std::string& message)
{
    Json::Value info;
    info["MessageId"] = messageId;
    info["Message"] = message;
    Json::Value error;
    error["code"] = "Base.1.0.GeneralError";
    error["message"] = message;
    error["@Message.ExtendedInfo"].append(info);
    Json::Value body;
    body["error"] = error;
    return body;
}

} // namespace sim
