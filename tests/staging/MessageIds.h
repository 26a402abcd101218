#pragma once
// One written list of additional message IDs as the stage tests compare it:
// each record "ID[arg|arg]", the empty fillers left out; `bare` drops the
// registry prefix ("KAVO.2.4.0.").
#include <json/json.h>

#include <string>
#include <vector>

namespace kavotest {

inline std::vector<std::string> messageIds(const Json::Value& list, bool bare = false)
{
    std::vector<std::string> ids;
    for (const Json::Value& record : list) {
        const std::string id = record["MessageID"].asString();
        if (id.empty())
            continue;
        std::string args;
        for (const Json::Value& arg : record["MessageArgs"])
            args += (args.empty() ? "" : "|") + arg.asString();
        ids.push_back((bare ? id.substr(id.rfind('.') + 1) : id) + "[" + args + "]");
    }
    return ids;
}

// The same, joined by blanks.
inline std::string joinedMessageIds(const Json::Value& list)
{
    std::string joined;
    for (const std::string& id : messageIds(list, true))
        joined += (joined.empty() ? "" : " ") + id;
    return joined;
}

} // namespace kavotest
