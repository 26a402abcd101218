// The Redfish client's HTTP/1.1 text: header list rules, the request writer
// and the response parser.
#include "HttpHeaders.h"
#include "RedfishHttp.h"

#include <gtest/gtest.h>

#include <string>

using redfish::ParseHttpResponse;
using redfish::Response;

namespace {
int parse(const std::string& text, Response& r)
{
    return ParseHttpResponse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), r);
}
} // namespace

TEST(HttpHeaders, AddReplaceAndCookies)
{
    zorbsrv::HttpHeaders h;
    h.AddHeader("Accept", "  */*", true);
    h.AddHeader("accept", "text/plain", false);   // exists, not replaced
    EXPECT_EQ(h.GetHeader("ACCEPT"), "*/*");
    h.AddHeader("Content-Type", "a", true);
    h.AddHeader("ACCEPT", "json", true);          // replaced in its place
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h.begin()->first, "Accept");
    EXPECT_EQ(h.begin()->second, "json");
    h.AddHeader("Set-Cookie", "a=1", true);
    h.AddHeader("set-cookie", "b=2", true);       // cookies accumulate
    EXPECT_EQ(h.size(), 4u);
    EXPECT_EQ(h.GetHeader("Set-Cookie"), "a=1");
    h.AddHeader("X-Empty", nullptr, true);
    EXPECT_EQ(h.GetHeader("x-empty"), "");
    EXPECT_NE(h.find_first("X-EMPTY"), h.end());
    EXPECT_EQ(h.find_first("X-Empt"), h.end());   // whole-name equality
}

TEST(HttpText, RequestWriter)
{
    redfish::Request r;
    r.method = "patch";
    r.uri = "/redfish/v1/Systems/1/";
    r.headers.append("Host", "127.0.0.1");
    r.headers.append("Content-Length", "2");
    r.body = "{}";
    EXPECT_EQ(redfish::CreateHttpRequest(r),
              "PATCH /redfish/v1/Systems/1/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}");
}

TEST(HttpText, ResponseParserAcceptsWellFormedText)
{
    Response r;
    ASSERT_EQ(parse("HTTP/1.1 204 No Content\r\nX-A: 1\r\n\r\n", r), 0);
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.statusText, "No Content");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.result, 0);

    ASSERT_EQ(parse("HTTP/1.1 200 OK\nLocation:   /a \nX-Auth-Token: t\nlocation: /b\n\n{\"a\":1}\r\n\0x", r), 0);
    EXPECT_EQ(r.headers.GetHeader("Location"), "/b");   // last value kept
    EXPECT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.body, "{\"a\":1}\r\n");                 // taken unchanged
    // Bare CR line ends; the status text may be empty; headers up to the end.
    ASSERT_EQ(parse("HTTP/1.1 200\r\nA: b", r), 0);
    EXPECT_EQ(r.statusText, "");
    EXPECT_EQ(r.headers.GetHeader("A"), "b");
    ASSERT_EQ(parse("HTTP/1.1 201 Created\rA: b  \r\r", r), 0);
    EXPECT_EQ(r.headers.GetHeader("A"), "b  ");         // trailing spaces kept
}

TEST(HttpText, ResponseParserRefusesMalformedText)
{
    const char* bad[] = {
        "HTTP/1.0 200 OK\r\nA: b\r\n\r\n",   // other version
        "http/1.1 200 OK\r\nA: b\r\n\r\n",   // case matters
        "HTTP/1.1 200 OK\r\n\r\nbody",       // no header
        "HTTP/1.1 200 OK",                   // no header
        "HTTP/1.1 200 OK\r\nNoColon\r\n\r\n",
        "HTTP/1.1 099 Low\r\nA: b\r\n\r\n",
        "HTTP/1.1 1000 High\r\nA: b\r\n\r\n",
        "HTTP/1.1 abc\r\nA: b\r\n\r\n",
        "HTTP/1.1",
        "",
    };
    for (const char* text : bad) {
        Response r;
        r.body = "old";
        EXPECT_EQ(parse(text, r), redfish::RF_INVALID_DATA_FORMAT) << text;
        EXPECT_EQ(r.result, redfish::RF_INVALID_DATA_FORMAT);
        EXPECT_EQ(r.body, "");
    }
}

TEST(HttpText, LocationPathAndLoginBody)
{
    EXPECT_EQ(redfish::PathOfAbsoluteUrl("https://127.0.0.1/redfish/v1/SessionService/Sessions/7"),
              "/redfish/v1/SessionService/Sessions/7");
    EXPECT_EQ(redfish::PathOfAbsoluteUrl("/redfish/v1/x"), "");
    EXPECT_EQ(redfish::PathOfAbsoluteUrl("https://host"), "");
    EXPECT_EQ(redfish::LoginBody("ad\"min", "p\\w\n"),
              "{\"UserName\":\"ad\\\"min\",\"Password\":\"p\\\\w\\u000a\"}");
}

// One rule for every request target: an absolute path of the controller
// that cannot end the request line.
TEST(HttpText, TheRequestTargetRule)
{
    const struct { const char* target; bool taken; } cases[] = {
        {"/redfish/v1/Systems/1", true},
        {"/", true},
        {"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.", true},
        {"", false},
        {"redfish/v1/Systems/1", false},          // relative
        {"//other.example/x", false},             // a host
        {"http://other.example/redfish/v1", false},
        {"file:///etc/passwd", false},
        {"/redfish/v1/a b", false},
        {"/redfish/v1/a\tb", false},
        {"/redfish/v1/a\r\nX-Injected: yes", false},
        {"/redfish/v1/a\x7f", false},
        {"/redfish/v1/\xc3\xbc", true},   // UTF-8 bytes end no line
    };
    for (const auto& c : cases)
        EXPECT_EQ(redfish::IsRequestTarget(c.target), c.taken) << c.target;
    EXPECT_FALSE(redfish::IsRequestTarget(std::string("/redfish/v1/a") + '\0' + "b")) << "a NUL";
}

// A Location gives a path only when it is a whole URL of the controller
// itself and its path passes the rule.
TEST(HttpText, ThePathOfALocation)
{
    const struct { const char* location; const char* path; } cases[] = {
        {"https://127.0.0.1/redfish/v1/SessionService/Sessions/7", "/redfish/v1/SessionService/Sessions/7"},
        {"HTTP://127.0.0.1:443/redfish/v1/x", "/redfish/v1/x"},
        {"/redfish/v1/x", ""},
        {"https://127.0.0.1", ""},
        {"https://host", ""},
        {"https://other.example/redfish/v1/x", ""},
        {"https://127.0.0.10/redfish/v1/x", ""},
        {"https://127.0.0.1:x/redfish/v1/x", ""},
        {"https://u:p@127.0.0.1/redfish/v1/x", ""},
        {"//other.example/x", ""},
        {"file:///etc/passwd", ""},
        {"https://127.0.0.1//other.example/x", ""},
        {"https://127.0.0.1/redfish/v1/a b", ""},
        {"https://127.0.0.1/redfish/v1/a	b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redfish::PathOfAbsoluteUrl(c.location), c.path) << c.location;
}

TEST(HttpText, ErrorTexts)
{
    EXPECT_STREQ(redfish::GetErrorMessage(0), "No error");
    EXPECT_STREQ(redfish::GetErrorMessage(-12), "HTTP server returned error status");
    EXPECT_STREQ(redfish::GetErrorMessage(-13), "I/O error");
    EXPECT_STREQ(redfish::GetErrorMessage(-14), "UNKNOWN");
    EXPECT_STREQ(redfish::GetErrorMessage(1), "UNKNOWN");
}
