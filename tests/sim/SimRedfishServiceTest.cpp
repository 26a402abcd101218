// The simulator's Redfish service and resource tree, reached with request
// texts as the BLOB store hands them over.
#include "GzipBytes.h"
#include "SimRedfishService.h"
#include "SimRequests.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using sim::RedfishService;
using simtest::bodyOf;
using simtest::headerOf;
using simtest::request;
using simtest::statusOf;

namespace {
// Goes through QByteArray and back with the size kept, so zero bytes in the packed data are not
// taken for an end.
std::string gzip(const std::string& text)
{
    return kavotest::gzip(QByteArray::fromStdString(text)).toStdString();
}
} // namespace

// One service carries the whole sequence, so the order counts: Doc must exist before it is
// patched, and Things/1 must be posted before it is deleted.
TEST(SimRedfish, ResourceTreeVerbs)
{
    RedfishService service;
    // POST needs a collection. Things is made one here, while Doc is a plain document and answers
    // a POST with 405.
    service.tree().addCollection("/redfish/v1/Things");
    EXPECT_EQ(statusOf(service.handle(request("PUT", "/redfish/v1/Doc/", "{\"a\":1,\"b\":{\"c\":2}}"))), 201);
    // The body is merged at each level: d joins c inside b instead of replacing b, and the null
    // removes a. From {"a":1,"b":{"c":2}} this leaves {"b":{"c":2,"d":3}}.
    EXPECT_EQ(statusOf(service.handle(request("PATCH", "/redfish/v1/Doc", "{\"b\":{\"d\":3},\"a\":null}"))), 200);
    const std::string got = service.handle(request("GET", "/redfish/v1/Doc/"));
    EXPECT_EQ(statusOf(got), 200);
    EXPECT_EQ(bodyOf(got), "{\"b\":{\"c\":2,\"d\":3}}");
    const std::string posted = service.handle(request("POST", "/redfish/v1/Things/", "{\"Name\":\"x\"}"));
    EXPECT_EQ(statusOf(posted), 201);
    EXPECT_EQ(headerOf(posted, "Location"), "https://127.0.0.1/redfish/v1/Things/1");
    EXPECT_EQ(service.tree().document("/redfish/v1/Things")["Members@odata.count"].asInt(), 1);
    EXPECT_EQ(statusOf(service.handle(request("DELETE", "/redfish/v1/Things/1"))), 200);
    // The count follows the members down as well as up.
    EXPECT_EQ(service.tree().document("/redfish/v1/Things")["Members@odata.count"].asInt(), 0);
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/Things/1"))), 404);
    EXPECT_EQ(statusOf(service.handle(request("PATCH", "/redfish/v1/Nothing", "{}"))), 404);
    EXPECT_EQ(statusOf(service.handle(request("POST", "/redfish/v1/Doc", "{}"))), 405);
    EXPECT_EQ(statusOf(service.handle(request("PUT", "/redfish/v1/Doc", "{bad"))), 400);
    // The extra header stands before the application/json that request() adds for a body, so this
    // text carries two Content-Type lines and the first must decide.
    EXPECT_EQ(statusOf(service.handle(request("PUT", "/redfish/v1/Doc", "x", "Content-Type: text/plain\r\n"))), 415);
}

TEST(SimRedfish, GzipBodiesAndJournal)
{
    RedfishService service;
    const std::string packed = gzip("{\"z\":true}");
    // Written by hand because the body is packed and Content-Encoding has to be the first header:
    // the written journal is checked for it at headers[0] below.
    const std::string text = "PUT /redfish/v1/Z HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + std::to_string(packed.size()) + "\r\n\r\n" + packed;
    EXPECT_EQ(statusOf(service.handle(text)), 201);
    EXPECT_TRUE(service.tree().document("/redfish/v1/Z")["z"].asBool());
    const auto journal = service.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].method, "PUT");
    EXPECT_EQ(journal[0].uri, "/redfish/v1/Z");
    // Looked up in lower case though it was sent as "Content-Encoding"; header names compare
    // without case.
    EXPECT_EQ(journal[0].header("content-encoding"), "gzip");
    // The journal keeps both forms: the bytes as they came and the text after unpacking.
    EXPECT_EQ(journal[0].rawBody, packed);
    EXPECT_EQ(journal[0].body, "{\"z\":true}");

    std::ostringstream lines;
    service.writeJournal(lines);
    Json::Value line;
    // One request was made, so the written text is a single line and parses as one JSON value.
    ASSERT_TRUE(Json::Reader().parse(lines.str(), line));
    EXPECT_EQ(line["method"].asString(), "PUT");
    EXPECT_EQ(line["uri"].asString(), "/redfish/v1/Z");
    EXPECT_EQ(line["headers"][0][0].asString(), "Content-Encoding");
    EXPECT_EQ(line["body"].asString(), "{\"z\":true}");
}

TEST(SimRedfish, SessionsRedirectsAndScripts)
{
    RedfishService service;
    // Having a user is what makes the service ask for a session; the tests above add none and are
    // served without a token.
    service.addUser("admin", "secret");
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/"))), 401);
    EXPECT_EQ(statusOf(service.handle(request("POST", "/redfish/v1/SessionService/Sessions/",
                                               "{\"UserName\":\"admin\",\"Password\":\"wrong\"}"))), 401);
    const std::string login = service.handle(
        request("POST", "/redfish/v1/SessionService/Sessions/", "{\"UserName\":\"admin\",\"Password\":\"secret\"}"));
    ASSERT_EQ(statusOf(login), 201);
    const std::string token = headerOf(login, "X-Auth-Token");
    EXPECT_EQ(token.size(), 32u);
    // rfind from position 0 can match at the very start alone, so this is a "begins with" check;
    // the session's own id behind it is not fixed.
    EXPECT_EQ(headerOf(login, "Location").rfind("https://127.0.0.1/redfish/v1/SessionService/Sessions/", 0), 0u);
    service.tree().set("/redfish/v1", Json::Value(Json::objectValue));
    const std::string auth = "X-Auth-Token: " + token + "\r\n";
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/", "", auth))), 200);

    // Registered without the trailing slash and asked for with one. The request still carries the
    // token, as a session is needed by now.
    service.addRedirect("/redfish/v1/Old", "https://127.0.0.1/redfish/v1/");
    const std::string moved = service.handle(request("GET", "/redfish/v1/Old/", "", auth));
    EXPECT_EQ(statusOf(moved), 308);
    EXPECT_EQ(headerOf(moved, "Location"), "https://127.0.0.1/redfish/v1/");

    // The last value is how often the script answers: with 1, the first GET gets 412 and the next
    // gets the document again.
    service.script("GET", "/redfish/v1", {412, "{\"e\":1}", {}, 1});
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1", "", auth))), 412);
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1", "", auth))), 200);   // script used up

    // The token stays the same, yet it is refused once the sessions are gone.
    service.expireSessions();
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/", "", auth))), 401);
    EXPECT_EQ(service.sessionCount(), 0u);
    // The failed login was not counted, and expiry does not take back the successful one.
    EXPECT_EQ(service.loginCount(), 1u);
}

TEST(SimRedfish, WrittenJournalHidesPasswordsAndTokens)
{
    RedfishService service;
    service.addUser("admin", "Pa55-secret");
    const std::string login = service.handle(request("POST", "/redfish/v1/SessionService/Sessions/",
                                                     "{\"UserName\":\"admin\",\"Password\":\"Pa55-secret\"}"));
    const std::string token = headerOf(login, "X-Auth-Token");
    ASSERT_FALSE(token.empty());
    // Sends the token in a request header, so that the journal holds it and the search in the
    // written text has something to find if it is not hidden.
    service.handle(request("GET", "/redfish/v1/", "", "X-Auth-Token: " + token + "\r\n"));
    // Tests read the journal in memory as it came.
    EXPECT_NE(service.journal()[0].body.find("Pa55-secret"), std::string::npos);

    std::ostringstream lines;
    service.writeJournal(lines);
    const std::string text = lines.str();
    EXPECT_EQ(text.find("Pa55-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    Json::Value first;
    // Two requests were journalled, one JSON value to a line; the cut at the first newline leaves
    // the login.
    ASSERT_TRUE(Json::Reader().parse(text.substr(0, text.find('\n')), first));
    // Password comes before UserName although the request had them the other way round: the body
    // is written anew from parsed JSON, whose members JsonCpp orders by name.
    EXPECT_EQ(first["body"].asString(), "{\"Password\":\"<hidden>\",\"UserName\":\"admin\"}");
}
