#pragma once
// What the tables of the queued road compare: write-back bodies as the
// controller received them, against JSON texts in which the value "*"
// stands for any non-empty text.
#include "QueueFixture.h"

#include <string>
#include <vector>

namespace kavotest {

// True when the body has the expected members and nothing else, each equal
// (or, for "*", any non-empty text; objects compared the same way).
inline bool bodyMatches(const Json::Value& body, const Json::Value& expected)
{
    if (expected.isString() && expected.asString() == "*")
        return body.isString() && !body.asString().empty();
    if (!expected.isObject())
        return body == expected;
    if (!body.isObject() || body.size() != expected.size())
        return false;
    for (const std::string& name : expected.getMemberNames())
        if (!body.isMember(name) || !bodyMatches(body[name], expected[name]))
            return false;
    return true;
}

// The PATCHes an item received since the mark against the expected texts,
// in order; a failure names what came.
inline ::testing::AssertionResult patchesAre(QueueFixture& f, int item, const std::vector<std::string>& expected)
{
    const std::vector<Json::Value> bodies = f.patches(item);
    std::string got;
    for (const Json::Value& body : bodies)
        got += "\n  " + text(body);
    if (bodies.size() != expected.size())
        return ::testing::AssertionFailure() << "item " << item << " got " << bodies.size() << " PATCHes:" << got;
    for (size_t i = 0; i < bodies.size(); ++i)
        if (!bodyMatches(bodies[i], json(expected[i])))
            return ::testing::AssertionFailure() << "item " << item << " PATCH " << i + 1 << " differs:" << got;
    return ::testing::AssertionSuccess();
}

// Items of a queue as the controller lays them out.
inline std::string wait(const char* seconds, const char* extra = "")
{
    return std::string(R"({"Command":"Wait","State":"Pending","UpdatableBy":["RuntimeAgent"],"WaitTimeSeconds":)") +
           seconds + extra + "}";
}
inline std::string apply(int entry, const char* file, const char* state = "Pending",
                         const char* appliers = R"(["RuntimeAgent"])", const char* extra = "")
{
    return std::string(R"({"Command":"ApplyUpdate","State":")") + state + R"(","UpdatableBy":)" + appliers +
           R"(,"Filename":")" + file + R"(","Component":")" + QueueFixture::entry(entry) + "\"" + extra + "}";
}
inline std::string command(const char* name, const char* state = "Pending",
                           const char* appliers = R"(["RuntimeAgent"])", const char* extra = "")
{
    return std::string(R"({"Command":")") + name + R"(","State":")" + state + R"(","UpdatableBy":)" + appliers + extra +
           "}";
}
inline std::string queue(std::initializer_list<std::string> items)
{
    std::string text = "[";
    for (const std::string& i : items)
        text += (text.size() > 1 ? "," : "") + i;
    return text + "]";
}

// The fake esxcli's reboot calls.
inline QStringList rebootCalls()
{
    QStringList reboots;
    for (const QString& call : toolCalls(QStringLiteral("esxcli")))
        if (call.startsWith(QLatin1String("system shutdown reboot")))
            reboots << call;
    return reboots;
}

// The bodies of the write-backs that the pass sends.
inline std::string taken()
{
    return R"({"State":"InProgress","ResultLog":"!KAVO!"})";
}
inline std::string outcome(const char* state, const char* messageId, const char* resultLog = "!KAVO!")
{
    std::string body = std::string(R"({"State":")") + state + R"(","ResultLog":")" + resultLog + "\"";
    if (messageId)
        body += std::string(R"(,"Result":{"MessageId":")") + messageId + "\"}";
    return body + "}";
}

} // namespace kavotest
