#pragma once
// A task-settings document holding the tasks, in order.
#include <json/json.h>

#include <vector>

namespace kavotest {

inline Json::Value taskList(const std::vector<Json::Value>& tasks)
{
    Json::Value doc(Json::objectValue);
    doc["TaskSettings"] = Json::Value(Json::arrayValue);
    for (const Json::Value& t : tasks)
        doc["TaskSettings"].append(t);
    return doc;
}

} // namespace kavotest
