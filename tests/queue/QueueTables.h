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
        got += "\n  " + QueueFixture::text(body);
    if (bodies.size() != expected.size())
        return ::testing::AssertionFailure() << "item " << item << " got " << bodies.size() << " PATCHes:" << got;
    for (size_t i = 0; i < bodies.size(); ++i)
        if (!bodyMatches(bodies[i], json(expected[i])))
            return ::testing::AssertionFailure() << "item " << item << " PATCH " << i + 1 << " differs:" << got;
    return ::testing::AssertionSuccess();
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
