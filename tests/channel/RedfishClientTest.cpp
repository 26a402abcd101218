// The channel library's Redfish client against the simulator: choosing the
// transport, the standard headers, body rules, inline and BLOB requests,
// login without a token, and the mapping of channel errors.
#include "SilentPeer.h"
#include "BlobWire.h"
#include "LocalTransport.h"
#include "RedfishClient.h"
#include "SimFixture.h"
#include "SimServices.h"

#include <cerrno>
#include <map>
#include <string>

using redfish::Client;
using vantorsim::JournalEntry;

namespace {

class RedfishClientTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        m_services.reset(new vantorsim::Services(*m_sim));
        // An empty object at the service root gives the tests a resource that a plain GET finds.
        Json::Value doc(Json::objectValue);
        m_services->redfish.tree().set("/redfish/v1", doc);
    }

    // The Redfish operation packets sent: (placement, inline length).
    std::vector<std::pair<uint32_t, uint32_t>> redfishPackets() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const JournalEntry& e : m_sim->journal().entries()) {
            // The size is tested before the operation is read, so short BLOB packets are passed
            // over. The operation then leaves out the packets that only create, fill or delete a
            // BLOB.
            if (e.kind == JournalEntry::Request && e.command == VESK_CMD_BLOB && e.plain.size() > 68 &&
                e.plain[BLOB_OFF_OPERATION] == BLOB_OP_REDFISH)
                out.emplace_back(vesk_get32(e.plain.data() + RF_REQ_OFF_PLACEMENT),
                                 vesk_get32(e.plain.data() + RF_REQ_OFF_INLINE_LENGTH));
        }
        return out;
    }

    std::unique_ptr<vantorsim::Services> m_services;
};

} // namespace

TEST_F(RedfishClientTest, ChoosingTheTransport)
{
    // An expected URL means the network transport; a null URL with result 0 means the local one.
    // Only the exact word "local:", in any case, selects the local transport, so "local:more" is
    // taken as a host name. A plain http scheme becomes https, while an https scheme keeps its
    // spelling.
    struct Case { const char* name; int result; const char* url; } cases[] = {
        {nullptr, redfish::RF_INVALID_PARAMETER, nullptr}, {"", redfish::RF_INVALID_PARAMETER, nullptr},
        {"LOCAL:", 0, nullptr},                    {"local:more", 0, "https://local:more"},
        {"http://host", 0, "https://host"},        {"host", 0, "https://host"},
        {"HTTPS://host", 0, "HTTPS://host"},
    };
    for (const Case& c : cases) {
        Client client;
        EXPECT_EQ(client.SetServerName(c.name), c.result) << (c.name ? c.name : "null");
        // The cast yields null for the local transport and also where a refused name left no
        // transport, so one lookup serves all three outcomes.
        auto* network = dynamic_cast<redfish::NetworkTransport*>(client.transport);
        if (c.url) {
            ASSERT_NE(network, nullptr) << c.name;
            EXPECT_EQ(network->url(), c.url);
        } else if (c.result == 0) {
            EXPECT_NE(dynamic_cast<redfish::LocalTransport*>(client.transport), nullptr);
        }
    }
    Client client;
    redfish::Response response;
    // Without a transport each operation is refused, logout included.
    EXPECT_EQ(client.Login("u", "p"), redfish::RF_NOT_CONNECTED);
    EXPECT_EQ(client.Transaction("GET", "/", nullptr, nullptr, 0, &response), redfish::RF_NOT_CONNECTED);
    EXPECT_EQ(client.Logout(), redfish::RF_NOT_CONNECTED);
    EXPECT_EQ(client.SetServerName("local:"), 0);
    // The transport can be chosen once per client; even the same name is refused the second time.
    EXPECT_EQ(client.SetServerName("local:"), redfish::RF_NOT_SUPPORTED);
    // Body pointer and length have to agree: a pointer with length 0 is as wrong as a null pointer
    // with length 3. The client is connected by now, so these refusals cannot be mistaken for the
    // missing transport's.
    EXPECT_EQ(client.Transaction("GET", "/", nullptr, "x", 0, &response), redfish::RF_INVALID_PARAMETER);
    EXPECT_EQ(client.Transaction("GET", "/", nullptr, nullptr, 3, &response), redfish::RF_INVALID_PARAMETER);
    EXPECT_EQ(client.Transaction("", "/", nullptr, nullptr, 0, &response), redfish::RF_INVALID_PARAMETER);
}

TEST_F(RedfishClientTest, StandardHeadersAndBodyRules)
{
    Client client("local:");
    redfish::Response response;
    zorbsrv::HttpHeaders mine;
    mine.append("Accept", "text/plain");
    mine.append("Accept-Encoding", "gzip");
    mine.append("User-Agent", "other");
    // The method is given in lower case and must be sent as GET.
    ASSERT_EQ(client.Transaction("get", "/redfish/v1", &mine, nullptr, 0, &response), 0);
    auto journal = m_services->redfish.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].method, "GET");
    ASSERT_GE(journal[0].headers.size(), 3u);
    EXPECT_EQ(journal[0].headers[0], std::make_pair(std::string("Accept"), std::string("*/*")));
    EXPECT_EQ(journal[0].headers[1], std::make_pair(std::string("Accept-Encoding"), std::string("gzip")));
    EXPECT_EQ(journal[0].headers[2].second, "libzorbsrv/1.5.0.0 (VMware)");
    EXPECT_EQ(journal[0].header("Host"), "127.0.0.1");
    EXPECT_EQ(journal[0].header("Connection"), "Keep-Alive");
    EXPECT_EQ(journal[0].header("OData-Version"), "4.0");
    // Nobody has logged in on this client, so there is no token to send.
    EXPECT_EQ(journal[0].header("X-Auth-Token"), "");

    // A bare line feed in the body is sent as CR LF. The length is taken after that change, so the
    // three bytes given here are announced as 4. The call's result is not looked at, only what
    // arrived.
    client.Transaction("PUT", "/redfish/v1/T", nullptr, "a\nb", 3, &response);
    journal = m_services->redfish.journal();
    EXPECT_EQ(journal.back().rawBody, "a\r\nb");
    EXPECT_EQ(journal.back().header("Content-Length"), "4");
    EXPECT_EQ(journal.back().header("Content-Type"), "application/json");
    zorbsrv::HttpHeaders encoded;
    // Any Content-Encoding from the caller, even "identity", marks the body as finished: the line
    // feed stays single and the length stays 3.
    encoded.append("Content-Encoding", "identity");
    client.Transaction("PUT", "/redfish/v1/T", &encoded, "a\nb", 3, &response);
    journal = m_services->redfish.journal();
    EXPECT_EQ(journal.back().rawBody, "a\nb");
    EXPECT_EQ(journal.back().header("Content-Length"), "3");
    client.omitODataVersion = true;
    client.Transaction("GET", "/redfish/v1", nullptr, nullptr, 0, &response);
    EXPECT_EQ(m_services->redfish.journal().back().header("OData-Version"), "");
}

TEST_F(RedfishClientTest, RequestOf3820BytesInlineOf3821InABlob)
{
    Client client("local:");
    redfish::Response response;
    std::string body(1000, 'x');   // a Content-Length of four digits, as below
    client.Transaction("PUT", "/redfish/v1/T", nullptr, body.data(), body.size(), &response);
    // The probe measures what the request line and headers add to the body. If 1300 bytes went
    // inline, for example, the overhead is 300. It holds for the next bodies only while their
    // Content-Length has four digits too, and the body has no line feeds that would make it grow.
    const uint32_t overhead = redfishPackets().back().second - 1000;
    // The journal is emptied so that index 0 below is the next request's packet and not the
    // probe's.
    m_sim->journal().clear();
    // Request line, headers and body together now fill the inline limit exactly, so placement 0 is
    // expected with the full length.
    body.assign(BLOB_MAX_CHUNK - overhead, 'x');
    client.Transaction("PUT", "/redfish/v1/T", nullptr, body.data(), body.size(), &response);
    ASSERT_EQ(redfishPackets().size(), 1u);
    EXPECT_EQ(redfishPackets()[0], std::make_pair(0u, BLOB_MAX_CHUNK));
    m_sim->journal().clear();
    // One byte over the limit moves the whole request into a BLOB, which the packet announces with
    // placement 1.
    body.push_back('x');
    client.Transaction("PUT", "/redfish/v1/T", nullptr, body.data(), body.size(), &response);
    ASSERT_EQ(redfishPackets().size(), 1u);
    EXPECT_EQ(redfishPackets()[0].first, 1u);
    // The service must see the same body whichever way it travelled.
    EXPECT_EQ(m_services->redfish.journal().back().rawBody, body);
    EXPECT_EQ(m_services->blobs.count(), 0u);   // the request BLOB is deleted
}

TEST_F(RedfishClientTest, LoginWithoutTokenHeaderAndLogout)
{
    // A 201 without any headers: the login counts as successful although it brings neither a token
    // nor a session path.
    sim::RedfishService::Scripted created;
    created.status = 201;
    created.body = "{}";
    m_services->redfish.script("POST", sim::RedfishService::SessionsUri, created);
    m_sim->setUser("ad\\min", "pa\"ss");   // the channel logs in with the same pair
    Client client("local:");
    ASSERT_EQ(client.Login("ad\\min", "pa\"ss"), 0);
    EXPECT_TRUE(client.authToken.empty());
    ASSERT_FALSE(m_services->redfish.journal().empty());
    // Backslash and quotation mark must be escaped in the JSON text, or the body would be
    // malformed or carry another name or password.
    EXPECT_EQ(m_services->redfish.journal().back().body, "{\"UserName\":\"ad\\\\min\",\"Password\":\"pa\\\"ss\"}");
    // With no token there is no session to end, so logout reports success and the service's
    // journal must not grow.
    const size_t sent = m_services->redfish.journal().size();
    EXPECT_EQ(client.Logout(), 0);
    EXPECT_EQ(m_services->redfish.journal().size(), sent);

    // A real login keeps the token and the session path of the absolute Location.
    m_services->redfish.addUser("admin", "pw");
    m_sim->setUser("admin", "pw");
    // The scripted answer was used up by the first login, so this one reaches the service's real
    // session handling.
    Client second("local:");
    ASSERT_EQ(second.Login("admin", "pw"), 0);
    EXPECT_EQ(second.authToken.size(), 32u);
    // rfind with position 0 tests for a prefix. The stored path therefore has no scheme or host
    // left in front of it.
    EXPECT_EQ(second.sessionUri.rfind("/redfish/v1/SessionService/Sessions/", 0), 0u);
    // A client that already holds a session refuses another login, which would otherwise replace
    // the token and path needed to end the first.
    EXPECT_EQ(second.Login("admin", "pw"), redfish::RF_NOT_SUPPORTED);
    EXPECT_EQ(second.Logout(), 0);
    EXPECT_EQ(m_services->redfish.sessionCount(), 0u);
    EXPECT_TRUE(second.authToken.empty());
}

TEST_F(RedfishClientTest, ChannelErrorsMapToClientCodes)
{
    // The test owns this channel so that it can set the error directly. It is declared before the
    // client and thus outlives it.
    VESK::Channel channel(CHANNEL_PURPOSE_DEFAULT);
    Client client;
    ASSERT_EQ(client.UseLocalServer(&channel), 0);
    auto* local = dynamic_cast<redfish::LocalTransport*>(client.transport);
    ASSERT_NE(local, nullptr);
    // Refused access and a missing device have codes of their own. The errors of a busy, broken or
    // silent channel share -13, while ENOENT and EPROTO give -7.
    struct Case { int error; int code; } cases[] = {
        {0, 0}, {EACCES, -8}, {ENODEV, -5}, {ENOEXEC, -13}, {EAGAIN, -13}, {EBUSY, -13},
        {EPIPE, -13}, {ETIMEDOUT, -13}, {ENOENT, -7}, {EPROTO, -7},
    };
    for (const Case& c : cases) {
        channel.SetLastError(c.error);
        EXPECT_EQ(local->VeskErrorToRedfishError(), c.code) << c.error;
    }
}

TEST_F(RedfishClientTest, UnansweredRequestIsAnIoError)
{
    Client client("local:");
    redfish::Response response;
    // A complete exchange comes first, so the channel is already open and working when the silence
    // starts and only the next request meets it.
    ASSERT_EQ(client.Transaction("GET", "/redfish/v1", nullptr, nullptr, 0, &response), 0);
    vantorsim::Fault silence;
    silence.kind = vantorsim::FaultKind::NoAnswer;
    silence.command = VESK_CMD_BLOB;
    // With a count of 1 the repetition would be answered and the call would succeed.
    silence.count = 2;   // the request and its one repetition after the reset
    m_sim->faults().add(silence);
    kavotest::SilentPeer silent;
    // A value no answer would bring, so that any write to the status is noticed.
    response.status = 777;
    EXPECT_EQ(client.Transaction("GET", "/redfish/v1", nullptr, nullptr, 0, &response), redfish::RF_IO_ERROR);
    EXPECT_EQ(response.status, 777);   // nothing was parsed: only the result changed
}

TEST_F(RedfishClientTest, InlineAnswerClaimingMoreThanThePacketIsRefused)
{
    Client client("local:");
    redfish::Response response;
    ASSERT_EQ(client.Transaction("GET", "/redfish/v1", nullptr, nullptr, 0, &response), 0);
    vantorsim::Fault lie;
    lie.kind = vantorsim::FaultKind::Reply;
    lie.command = VESK_CMD_BLOB;
    lie.reply = [](const vantorsim::Bytes&) {
        // Only 10 bytes of text follow the fixed part, while the length field claims 5000. The
        // client has to compare the claim with the packet's real size before copying, or it would
        // read 4990 bytes past the end.
        vantorsim::Bytes r = vantorsim::Controller::answer(RF_RSP_OFF_INLINE_TEXT + 10, 0);
        vesk_put32(r.data() + RF_RSP_OFF_INLINE_LENGTH, 5000);
        return r;
    };
    m_sim->faults().add(lie);
    EXPECT_EQ(client.Transaction("GET", "/redfish/v1", nullptr, nullptr, 0, &response), redfish::RF_GENERAL_FAILURE);
}

namespace {

// Locations that name no path of the controller's, or one the request-target
// rule refuses.
const char* const kStrayLocations[] = {
    "https://127.0.0.1/redfish/v1/SessionService/Sessions/1 X",
    "https://127.0.0.1/redfish/v1/SessionService/Sessions/1\tX",
    "//other.example/x",
    "file:///etc/passwd",
    "https://other.example/redfish/v1/SessionService/Sessions/1",
};

} // namespace

// The session's Location becomes the target of the logout's DELETE, a 308's
// Location the target of the repeat: either is taken only when it is a path
// of the controller itself, and nothing is sent to any other.
TEST_F(RedfishClientTest, ALocationOffTheControllersPathsIsNeverRequested)
{
    const std::string good = "https://127.0.0.1/redfish/v1/SessionService/Sessions/1";
    std::vector<std::string> locations(std::begin(kStrayLocations), std::end(kStrayLocations));
    locations.push_back(good);
    // The followed redirect needs a resource at the good path, otherwise the repeated GET could
    // not end with 200.
    m_services->redfish.tree().set("/redfish/v1/SessionService/Sessions/1", Json::Value(Json::objectValue));
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        const bool taken = location == good;
        sim::RedfishService::Scripted created;
        created.status = 201;
        created.body = "{}";
        // The token is present in each round, so logout has a session to end and only the Location
        // decides whether it can.
        created.headers = {{"X-Auth-Token", "token"}, {"Location", location}};
        m_services->redfish.script("POST", sim::RedfishService::SessionsUri, created);
        m_services->redfish.addRedirect("/redfish/v1/Moved", location);
        m_sim->setUser("admin", "pw");
        // The journal runs on through all rounds; only entries from this index on belong to the
        // current one.
        const size_t before = m_services->redfish.journal().size();
        {
            // The client is destroyed before the journal is read, so anything sent at its end
            // would be found as well.
            Client client("local:");
            ASSERT_EQ(client.Login("admin", "pw"), 0);
            EXPECT_EQ(client.sessionUri, taken ? "/redfish/v1/SessionService/Sessions/1" : "");
            redfish::Response response;
            // A good Location is followed and the caller sees the final 200. A stray one is not
            // followed: the caller gets the 308 itself, reported as an HTTP error.
            EXPECT_EQ(client.Transaction("GET", "/redfish/v1/Moved", nullptr, nullptr, 0, &response),
                      taken ? 0 : redfish::RF_HTTP_ERROR_STATUS);
            EXPECT_EQ(response.status, taken ? 200 : 308);
            // Holding a token without a usable session path is an error here, unlike the login
            // without a token, whose logout returns 0.
            EXPECT_EQ(client.Logout(), taken ? 0 : redfish::RF_NOT_SUPPORTED);
        }
        std::vector<std::string> sent;
        const auto journal = m_services->redfish.journal();
        for (size_t i = before; i < journal.size(); ++i)
            sent.push_back(journal[i].method + " " + journal[i].uri);
        // The complete list is compared, in order, so one extra request to any target fails the
        // test.
        std::vector<std::string> expected = {"POST /redfish/v1/SessionService/Sessions/", "GET /redfish/v1/Moved"};
        if (taken) {
            // Redirect and session share one Location in this test, which is why the repeated GET
            // and the DELETE name the same path.
            expected.push_back("GET /redfish/v1/SessionService/Sessions/1");
            expected.push_back("DELETE /redfish/v1/SessionService/Sessions/1");
        }
        EXPECT_EQ(sent, expected);
    }
}

// A target the rule refuses is never sent, whoever asks for it.
TEST_F(RedfishClientTest, ARefusedTargetIsNeverSent)
{
    Client client("local:");
    redfish::Response response;
    // A target must begin with a single slash and hold no blanks or line breaks. The last one
    // would otherwise end the request line early and add a header of its own.
    for (const char* target : {"http://other.example/redfish/v1", "//other.example/x", "redfish/v1", "/a b",
                               "/a\r\nX-Injected: yes"}) {
        EXPECT_EQ(client.Transaction("GET", target, nullptr, nullptr, 0, &response), redfish::RF_INVALID_PARAMETER)
            << target;
        // The refusal is also stored in the response, for callers that look only there.
        EXPECT_EQ(response.result, redfish::RF_INVALID_PARAMETER);
    }
    EXPECT_TRUE(m_services->redfish.journal().empty());
}
