#pragma once
// Request texts for the simulator's Redfish service as the BLOB store hands
// them over, the parts of its answers, and JSON read from a text.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

namespace simtest {

inline std::string request(const std::string& method, const std::string& uri, const std::string& body = "",
                           const std::string& extra = "")
{
    std::string text = method + " " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!body.empty())
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

inline int statusOf(const std::string& answer)
{
    return std::stoi(answer.substr(9, 3));
}

inline std::string bodyOf(const std::string& answer)
{
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

inline std::string headerOf(const std::string& answer, const std::string& name)
{
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 4;
    return answer.substr(start, answer.find("\r\n", start) - start);
}

// The text parsed; a text that does not parse fails the test.
inline Json::Value json(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
    return v;
}

} // namespace simtest
