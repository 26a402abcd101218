// The REST adapter's call paths against the simulator: attempts, pauses and
// results by answer, the controller's message ID taken from error bodies,
// one client for every call, the session ending, and what is refused before
// anything is sent: a missing URI or document, and a link from any place of
// the controller's that would break the request line.
#include "ControllerTest.h"

#include "GzipBytes.h"
#include "LinkBreakers.h"

#include "CHIntent.h"
#include "BlobWire.h"
#include "GlobalConstants.h"

#include <functional>

using namespace kavotest;

namespace {

// Puts a small document of known content at Managers/1, which most tests here read, patch or
// script answers for.
class Gateway : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sim.redfish().tree().set("/redfish/v1/Managers/1", kavotest::json("{\"Id\":\"1\"}"));
    }
};

// The gateway's pauses among the clock's asked waits (the channel library
// asks short waits of its own while it polls).
int pauses()
{
    int n = 0;
    // Only waits of exactly 2000 ms count. The record of asked waits grows until
    // clearAskedWaits(), so a caller that wants the pauses of one call has to clear it first.
    for (int64_t wait : CClock::askedWaits())
        n += wait == 2000 ? 1 : 0;
    return n;
}

struct AttemptCase
{
    const char* name;
    const char* operation;        // a REST word, or "gzip" for the compressed PUT
    // Once these are used up the simulator answers from its tree, so an empty list means a plain
    // 200 at the first attempt.
    std::vector<int> answers;     // scripted statuses, in order
    int result;
    // Counts what reaches the simulator, which includes repeats the client makes below the
    // adapter.
    size_t requests;
    int pauses;                   // asked waits of 2000 ms, each after a logged failure
};

} // namespace

TEST_F(Gateway, AttemptsPausesAndResultsByAnswer)
{
    // The adapter makes up to three attempts and pauses after each failed one, the last included:
    // three 500s cost three requests and three pauses, while one 500 followed by a 200 costs two
    // requests and one pause. A 204 and a 401 end the call at once; the second 401 request is the
    // client's own. The compressed PUT has a single attempt and no pause.
    const AttemptCase cases[] = {
        {"200", "rawget", {}, RC_OK, 1, 0},
        {"GET 204", "rawget", {204}, RC_HTTP_204, 1, 0},
        {"PUT 500 x3", "rawput", {500, 500, 500}, RC_HTTP_500, 3, 3},
        {"500 then 200", "rawget", {500}, RC_OK, 2, 1},
        {"401 x2 (the client's repeat)", "rawget", {401, 401}, RC_HTTP_401, 2, 0},
        {"404 x3", "rawget", {404, 404, 404}, RC_HTTP_404, 3, 3},
        {"412 then 400 then 200", "rawpatch", {412, 400}, RC_OK, 3, 2},
        {"gzip PUT 500", "gzip", {500}, RC_HTTP_500, 1, 0},
    };
    int index = 0;
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The index moves every case to another resource, so an answer left unused by one case
        // cannot be served to the next. The document set below makes an unscripted request a 200
        // and not a 404.
        const std::string uri = "/redfish/v1/Managers/" + std::to_string(++index);   // scripts of its own
        m_sim.redfish().tree().set(uri, kavotest::json("{\"Id\":\"1\"}"));
        const size_t before = m_sim.requests().size();
        // Builds the line expected for attempt n, so that the log can be checked for the numbering
        // as well as for the number of failures.
        const auto retryLine = [](int n) {
            return QString("REST call failed, wait 2 seconds before retrying %1 time\n").arg(n);
        };
        // Four slots so that the attempt number 1 to 3 is the index; slot 0 stays unused. The log
        // is shared by all the cases, hence the counts taken beforehand.
        int retriesBefore[4] = {};
        for (int n = 1; n <= 3; ++n)
            retriesBefore[n] = logCount("ERROR", retryLine(n));
        // Scripts are keyed by HTTP method. Cutting the first three letters of the REST word and
        // raising the rest gives it: "rawpatch" becomes "PATCH". "gzip" is no REST word and always
        // goes out as a PUT.
        const std::string method = c.operation == std::string("gzip") ? "PUT"
                                   : c.operation == std::string("rawget")
                                       ? "GET"
                                       : QString(c.operation).mid(3).toUpper().toStdString();
        for (int status : c.answers)
            m_sim.script(method, uri, status, "{}");
        // Cleared right before the call, so that pauses() sees the waits of this case alone.
        CClock::clearAskedWaits();
        QByteArray response;
        int result;
        if (c.operation == std::string("gzip")) {
            // The call takes a bare pointer and a size, so the packed bytes must live until it
            // returns.
            QByteArray packed = kavotest::gzip("{\"Id\":\"1\"}");
            result = m_session.adapter().performTovicallsForGZip(REST_PUT, QString::fromStdString(uri), response,
                                                                 packed.data(), packed.size());
        } else {
            CHIntent body;
            body.amm("Id", "1");
            result = m_session.adapter().performTovicalls(c.operation, QString::fromStdString(uri), response, body);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_sim.requests().size() - before, c.requests);
        EXPECT_EQ(pauses(), c.pauses);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(logCount("ERROR", retryLine(n)) - retriesBefore[n], n <= c.pauses ? 1 : 0) << "attempt " << n;
    }
}

TEST_F(Gateway, ControllerMessageIdFromErrorBodies)
{
    // Planted before each call. A case that expects this value shows that an answer without a
    // usable ID leaves the last one standing instead of clearing it.
    const QString earlier = QStringLiteral("Earlier.1.0.Id");
    // The first row also settles two points: text in front of the JSON is skipped, and of several
    // details the first one supplies the ID. The row under the server settings has a well-formed
    // ID that is passed over because of its URI alone.
    struct Case
    {
        const char* name;
        const char* operation;
        const char* uri;
        // 0 means that nothing is scripted and the simulator gives its own answer.
        int status;
        // A std::string and not a char pointer, because a body may hold a NUL byte.
        std::string body;
        QString expected;   // vantormsgid afterwards
        bool noDetails;     // "No error details in response" logged
    } cases[] = {
        {"leading text then JSON", "rawput", "/redfish/v1/Managers/1", 400,
         "Vantor answered: {\"error\":{\"@Message.ExtendedInfo\":[{\"MessageId\":\"Base.1.0.PropertyValueNotInList\"},"
         "{\"MessageId\":\"Base.1.0.Second\"}]}}",
         "Base.1.0.PropertyValueNotInList", false},
        {"the simulator's own 404", "rawget", "/redfish/v1/Nothing", 0, "", "Base.1.0.ResourceMissingAtURI", false},
        {"empty detail list", "rawpatch", "/redfish/v1/Managers/1", 400, "{\"error\":{\"@Message.ExtendedInfo\":[]}}",
         earlier, true},
        {"detail without MessageId", "rawpatch", "/redfish/v1/Managers/1", 400,
         "{\"error\":{\"@Message.ExtendedInfo\":[{\"Message\":\"x\"}]}}", earlier, false},
        {"no JSON", "rawput", "/redfish/v1/Managers/1", 500, "Internal error, no details", earlier, false},
        {"JSON after a NUL byte", "rawput", "/redfish/v1/Managers/1", 500,
         std::string("\0{\"error\":{\"@Message.ExtendedInfo\":[{\"MessageId\":\"Hidden\"}]}}", 60), earlier, false},
        {"no error object", "rawput", "/redfish/v1/Managers/1", 400, "{\"message\":\"MessageId\"}", earlier, false},
        {"GET under the server settings, any case", "rawget", "/redfish/v1/Systems/1/ZORBSERVERSETTINGS/x/", 400,
         "{\"error\":{\"@Message.ExtendedInfo\":[{\"MessageId\":\"Base.1.0.Manager\"}]}}", earlier, false},
        {"a later success", "rawget", "/redfish/v1/Managers/1", 200, "{\"Id\":\"1\"}", earlier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ID is static and outlives both the call and the adapter, so each case starts from
        // the same value.
        CToviAdapter::vantormsgid = earlier;
        const int noDetailsBefore = logCount("INFO", "No error details in response");
        const std::string method = QString(c.operation).mid(3).toUpper().toStdString();
        // A failing answer is needed for all three attempts; with fewer, a later attempt would
        // reach the stored document and succeed. A 200 ends the call at once, so one is enough.
        if (c.status != 0)
            m_sim.script(method, c.uri, c.status, c.body, c.status == 200 ? 1 : 3);
        QByteArray response;
        const int result = m_session.adapter().performTovicalls(c.operation, c.uri, response, CHIntent());
        EXPECT_EQ(result == RC_OK, c.status == 200);
        EXPECT_EQ(CToviAdapter::vantormsgid, c.expected);
        // Only growth is checked, so one line or several count alike.
        EXPECT_EQ(logCount("INFO", "No error details in response") > noDetailsBefore, c.noDetails);
    }
    // The first case fails three times with the same body, yet the ID is logged once: it is taken
    // when the call has finally failed and not at each attempt.
    EXPECT_EQ(logCount("INFO", "Vantor Error Msg ID is Base.1.0.PropertyValueNotInList"), 1);
    EXPECT_EQ(logCount("INFO", "Vantor Error Msg ID is "), 1) << "the detail without a MessageId";
}

TEST_F(Gateway, EveryCallOfTheAdapterUsesOneClient)
{
    QByteArray response;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_session.adapter().performTovicalls(REST_GET, "/redfish/v1/Managers/1", response, CHIntent()),
                  RC_OK);
    EXPECT_EQ(m_sim.requests().size(), 5u);
    // One client, one channel: every Redfish exchange went over one
    // connection that stayed open from the first to the last.
    int device = -1;
    // Counts the blob commands, each of which carries one Redfish exchange here; other channel
    // commands are left out.
    size_t redfishRequests = 0;
    bool closedBetween = false;
    // Walks the journal in order. The first blob request names the device, and every later one
    // must carry the same number. A close of that device counts against the client only while
    // fewer than five requests have been seen, so closing it after the last is allowed.
    for (const auto& e : m_sim.controller().journal().entries()) {
        if (e.kind == vantorsim::JournalEntry::Request && e.command == VESK_CMD_BLOB) {
            if (device == -1)
                device = e.device;
            EXPECT_EQ(e.device, device);
            ++redfishRequests;
        }
        closedBetween = closedBetween
                        || (e.kind == vantorsim::JournalEntry::Close && e.device == device && redfishRequests < 5);
    }
    EXPECT_EQ(redfishRequests, 5u);
    EXPECT_FALSE(closedBetween);
    // The client's constructor logs this line, so a single one means that five calls built one
    // client.
    EXPECT_EQ(kavotest::logText().count("In CRedfishLib(), retCode of login is"), 1);
}

TEST_F(Gateway, NoSessionToDeleteAndNothingSentAtTheEnd)
{
    EXPECT_EQ(m_session.adapter().deleteSession(), RC_FAILURE) << "before any call";
    QByteArray response;
    // This call makes the client, so the failure of deleteSession() that follows has another cause
    // than the first: there is a client now, but it has no session.
    ASSERT_EQ(m_session.adapter().performTovicalls(REST_GET, "/redfish/v1/Managers/1", response, CHIntent()), RC_OK);
    // Without a stored login the client holds no controller session.
    EXPECT_EQ(m_session.adapter().deleteSession(), RC_FAILURE);
    EXPECT_EQ(m_sim.requests().size(), 1u);
    // Ends the adapter and its client. Had a session been open, a DELETE would have gone out here
    // and raised the count from 1 to 2.
    m_session.reset();
    EXPECT_EQ(m_sim.requests().size(), 1u) << "the client had no session to end";
    EXPECT_EQ(m_sim.redfish().sessionCount(), 0u);
}

TEST_F(Gateway, NothingIsSentWithoutAUriOrADocument)
{
    // Content planted in the output, to show that a refusal does not even clear it.
    QByteArray response("kept");
    // A real buffer with a size of 1, so that the missing URI is the only ground for refusing the
    // compressed PUT.
    char body[] = "x";
    HSharedPtr document;
    EXPECT_EQ(m_session.adapter().performTovicalls(REST_GET, QString(), response, CHIntent()), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().runRedfishLib(REST_ZORBSKERRY, QString(), response, QString()), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().performTovicallsForGZip(REST_PUT, QString(), response, body, 1), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().executeRawGetCommand(QString(), document), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().executeRawPutCommand(HSharedPtr(), "/redfish/v1/Managers/1"), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().executeRawPatchCommand(HSharedPtr(), "/redfish/v1/Managers/1", true), RC_FAILURE);
    EXPECT_EQ(m_session.adapter().putPatch(nullptr, "settings", REST_PUT, QString()), RC_FAILURE);
    EXPECT_EQ(response, "kept");
    EXPECT_TRUE(m_sim.requests().empty());
    // The client is made on first need and after the arguments are checked, so a refused call must
    // not open the channel.
    EXPECT_EQ(m_sim.controller().journal().count(vantorsim::JournalEntry::Open), 0u) << "no client was even made";
    // One line comes from performTovicalls() and one from executeRawGetCommand(); the other
    // refusals without a URI name their own operation.
    EXPECT_EQ(logCount("ERROR", "No URI given for rawget: nothing is sent"), 2);
    // From executeRawPutCommand() and from putPatch() with REST_PUT. The refused patch is logged
    // under its own word and is not counted here.
    EXPECT_EQ(logCount("ERROR", "No document to rawput: nothing is sent"), 2);
}

TEST_F(Gateway, RawCommandsSendACopyAndReadAnyUri)
{
    HSharedPtr document(new CHIntent);
    document->amm("Power", "Off");
    // The patch merges: the read further down finds the new Power beside the Id that was there
    // before. The same document then serves for the PUT, so it must still be usable after being
    // sent.
    EXPECT_EQ(m_session.adapter().executeRawPatchCommand(document, "/redfish/v1/Managers/1"), RC_OK);
    EXPECT_EQ(m_sim.redfish().tree().document("/redfish/v1/Managers/1")["Power"].asString(), "Off");
    EXPECT_EQ(m_session.adapter().executeRawPutCommand(document, "/redfish/v1/Other/"), RC_OK);
    HSharedPtr read;
    // Read with a trailing slash although it was set and patched without one; both forms reach the
    // same resource.
    ASSERT_EQ(m_session.adapter().executeRawGetCommand("/redfish/v1/Managers/1/", read), RC_OK);
    ASSERT_TRUE(read);
    bool ok = false;
    EXPECT_EQ(read->gs("Id", ok), "1");
    EXPECT_EQ(read->gs("Power", ok), "Off");
    // A 200 answer without a JSON object: 22 from the client, 1 when it
    // holds a brace but no document.
    m_sim.script("GET", "/redfish/v1/Managers/1", 200, "not json", 3);
    EXPECT_EQ(m_session.adapter().executeRawGetCommand("/redfish/v1/Managers/1", read), RC_NO_JSON_BODY);
    m_sim.script("GET", "/redfish/v1/Managers/1", 200, "text {broken");
    // The broken answer is scripted only once. A further attempt would have reached the stored
    // document and succeeded, so this failure is not tried again.
    EXPECT_EQ(m_session.adapter().executeRawGetCommand("/redfish/v1/Managers/1", read), RC_FAILURE);
    // The pointer still holds the record of the successful read above, as a new one is handed over
    // only on success.
    EXPECT_EQ(read->gs("Power", ok), "Off") << "a failed read leaves the caller's pointer";
}

TEST_F(Gateway, LoggedUrisNeverShowALoginAndBodiesAreNotLogged)
{
    QByteArray response;
    CHIntent body;
    body.amm("Password", "B0dySecret");
    // The password itself holds a colon and an "@". Masking only up to the first "@" would leave
    // "cret@depot" in the log, so the mask has to reach the last one before the host.
    const QString uri = "https://admin:Ur1:Se@cret@depot/redfish/v1/Managers/1";
    // The result is ignored: a link with a scheme and a host is refused, and only what the log
    // says of it matters here.
    m_session.adapter().performTovicalls(REST_PATCH, uri, response, body);
    const QString log = kavotest::logText();
    EXPECT_TRUE(log.contains("Performing rawpatch onto https://<********>depot/redfish/v1/Managers/1")) << log.toStdString();
    for (const char* secret : {"Ur1", "Se@cret", "B0dySecret"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

namespace {

// A place where the controller hands the adapter a link, and the call that
// follows it.
struct LinkPlace
{
    const char* name;
    const char* link;                               // "<>" where the breaking character goes
    std::function<void(const std::string&)> lay;    // serves the link as JSON text writes it; null: handed directly
    // Where the link is served in an answer the second argument goes unused, since the adapter
    // meets the link on its own walk; the other places pass it straight in.
    std::function<int(CToviAdapter&, const QString&)> call;   // the link as it arrives
    std::vector<std::string> sent;                  // what goes out all the same
};

} // namespace

// Every place the controller hands over a link: the link with a CR, LF, NUL,
// blank or tab in it is never requested, the refusal is an ERROR that shows
// the character as %XX, and the operation fails.
TEST_F(Gateway, ALinkThatWouldBreakTheRequestLineIsNeverSent)
{
    // Makes a function that splices the link, already escaped for JSON, between two pieces of a
    // document and scripts the result for the URI. The inner lambda copies both pieces because it
    // runs long after these arguments are gone.
    const auto serve = [&](const char* uri, const std::string& before, const std::string& after) {
        return [=](const std::string& link) { m_sim.script("GET", uri, 200, before + link + after, -1); };
    };
    const auto deregister = [](CToviAdapter& a, const QString&) { return a.deregisterZorbToolsNS(); };
    const auto mount = [](CToviAdapter& a, const QString&) {
        return a.mountISOViaVantor("http://depot.example/b.iso", "DVD");
    };
    // The rows follow each walk one step deeper at a time. The documents before the link are well
    // formed, so the walk gets as far as the link and stops there: for a drive of the media
    // collection three GETs go out and the fourth, to the drive itself, does not.
    const LinkPlace places[] = {
        {"a provider of the listing", "/redfish/v1/Providers/1<>X-Injected:yes",
         serve("/redfish/v1/Providers/", R"({"Members":[{"@odata.id":")", R"("}]})"), deregister,
         {"GET /redfish/v1/Providers/"}},
        {"a provider's resource", "/redfish/v1/systems/1<>X-Injected:yes/zorbkavo/",
         [&](const std::string& link) {
             m_sim.script("GET", "/redfish/v1/Providers/", 200,
                          R"({"Members":[{"@odata.id":"/redfish/v1/Providers/1"}]})", -1);
             // serve() only builds the function; the second pair of parentheses runs it, so that
             // the provider's document is scripted together with the listing that leads to it.
             serve("/redfish/v1/Providers/1", R"({"Resources":[{"href":")", R"(","Type":"KAVO.v2_4_0"}]})")(link);
         },
         deregister, {"GET /redfish/v1/Providers/", "GET /redfish/v1/Providers/1"}},
        {"a manager of the managers collection", "/redfish/v1/Managers/1<>X-Injected:yes",
         serve("/redfish/v1/Managers/", R"({"Members":[{"@odata.id":")", R"("}]})"), mount,
         {"GET /redfish/v1/Managers/"}},
        {"the @odata.id of a manager's media collection", "/redfish/v1/Managers/1/VirtualMedia<>X-Injected:yes",
         serve("/redfish/v1/Managers/1", R"({"VirtualMedia":{"@odata.id":")", R"("}})"), mount,
         {"GET /redfish/v1/Managers/", "GET /redfish/v1/Managers/1/"}},
        {"a drive of the media collection", "/redfish/v1/Managers/1/VirtualMedia/2<>X-Injected:yes",
         [&](const std::string& link) {
             // Scripted without a trailing slash while the walk asks with one; the simulator
             // matches both, as the expected requests of this row show.
             m_sim.script("GET", "/redfish/v1/Managers/1", 200,
                          R"({"VirtualMedia":{"@odata.id":"/redfish/v1/Managers/1/VirtualMedia/"}})", -1);
             serve("/redfish/v1/Managers/1/VirtualMedia", R"({"Members":[{"@odata.id":")", R"("}]})")(link);
         },
         mount,
         {"GET /redfish/v1/Managers/", "GET /redfish/v1/Managers/1/", "GET /redfish/v1/Managers/1/VirtualMedia/"}},
        {"the baseline URI", "http://depot.example/b<>X-Injected:yes.iso", nullptr,
         [](CToviAdapter& a, const QString& link) { return a.mountISOViaVantor(link, "DVD"); }, {}},
        {"a task-queue member read", "/redfish/v1/UpdateService/UpdateTaskQueue/1<>X-Injected:yes", nullptr,
         [](CToviAdapter& a, const QString& link) {
             HSharedPtr item;
             return a.executeRawGetCommand(link, item);
         },
         {}},
        {"a task-queue member written back", "/redfish/v1/UpdateService/UpdateTaskQueue/1<>X-Injected:yes", nullptr,
         [](CToviAdapter& a, const QString& link) {
             HSharedPtr body(new CHIntent);
             body->amm("State", "Complete");
             return a.executeRawPatchCommand(body, link);
         },
         {}},
        {"a compressed upload", "/redfish/v1/registrystore/registries/en/x<>X-Injected:yes", nullptr,
         [](CToviAdapter& a, const QString& link) {
             QByteArray response, packed = kavotest::gzip("{}");
             return a.performTovicallsForGZip(REST_PUT, link, response, packed.data(), packed.size());
         },
         {}},
    };
    for (const LinkPlace& place : places) {
        for (const kavotest::Breaker& breaker : kavotest::kBreakers) {
            SCOPED_TRACE(std::string(place.name) + ", " + breaker.name);
            // The adapter is made anew for each pair, so every walk starts at its first request
            // and the list of sent requests is the same for each breaker.
            m_session.reset();   // no drive or client kept from the case before
            m_sim.redfish().clearScripts();
            const QString marked = QString::fromLatin1(place.link);
            // A served link has to be escaped, as a raw control character is not valid inside a
            // JSON string; the parser turns it back into the character. The direct calls below get
            // it raw.
            if (place.lay)
                place.lay(kavotest::withJson(marked, breaker).toStdString());
            const QString refusal = kavotest::refusalOf(marked, breaker);
            const int refusedBefore = logCount("ERROR", refusal);
            const size_t before = m_sim.requests().size();
            EXPECT_NE(place.call(m_session.adapter(), kavotest::withRaw(marked, breaker)), RC_OK);
            // Compares the whole list from this case on, so both an extra request and a missing
            // step of the walk fail.
            EXPECT_EQ(m_sim.calls(before), place.sent);
            // Exactly one line more: the refusal ends the operation and is not met again by a
            // further attempt.
            EXPECT_EQ(logCount("ERROR", refusal), refusedBefore + 1);
        }
    }
    // Looks at the outcome from the other side: if a line break had got through, the rest of the
    // link would have arrived as a header of this name.
    for (const auto& r : m_sim.requests())
        for (const auto& header : r.headers)
            EXPECT_NE(header.first, "X-Injected") << r.uri;
    EXPECT_FALSE(kavotest::logText().contains("\nX-Injected"));
}

// A link that is no path of the controller's (a scheme and a host, the
// controller's own whole URL, "//", a relative link) is refused by every
// call path before anything is sent, with one ERROR and no attempt more.
TEST_F(Gateway, ALinkThatIsNoPathOfTheControllersIsNeverSent)
{
    // One call for each way into the client: the plain call, the document command, the direct
    // library call and the compressed upload. Each is handed valid arguments apart from the link,
    // so nothing else can be the ground for its refusal.
    const std::function<int(CToviAdapter&, const QString&)> calls[] = {
        [](CToviAdapter& a, const QString& link) {
            QByteArray response;
            return a.performTovicalls(REST_GET, link, response, CHIntent());
        },
        [](CToviAdapter& a, const QString& link) {
            HSharedPtr body(new CHIntent);
            body->amm("State", "Complete");
            return a.executeRawPatchCommand(body, link);
        },
        [](CToviAdapter& a, const QString& link) {
            QByteArray response;
            return a.runRedfishLib(REST_DELETE, link, response, QString());
        },
        [](CToviAdapter& a, const QString& link) {
            QByteArray response, packed = kavotest::gzip("{}");
            return a.performTovicallsForGZip(REST_PUT, link, response, packed.data(), packed.size());
        },
    };
    for (const char* link : {"http://other.example/redfish/v1/Managers/1", "https://127.0.0.1/redfish/v1/Managers/1",
                             "//other.example/redfish/v1/Managers/1", "redfish/v1/Managers/1", "file:///etc/passwd"}) {
        for (const auto& call : calls) {
            SCOPED_TRACE(link);
            const QString refusal = QString("The link %1 is no path of the controller's: nothing is sent to it").arg(link);
            const int refusedBefore = logCount("ERROR", refusal);
            const size_t before = m_sim.requests().size();
            // Cleared so that the check for 0 pauses covers this call only; a refused link must
            // not enter the loop of attempts with its waits.
            CClock::clearAskedWaits();
            EXPECT_EQ(call(m_session.adapter(), link), RC_FAILURE);
            EXPECT_EQ(m_sim.calls(before), std::vector<std::string>{});
            EXPECT_EQ(logCount("ERROR", refusal), refusedBefore + 1);
            EXPECT_EQ(pauses(), 0);
        }
    }
}

// Texts of the controller's (a link it lists, the message ID of an error
// body, the reason of a status line) that hold a login, line breaks, other
// control characters and a NUL reach the log on their own line: no line
// of the controller's making, no NUL in the file, no login.
TEST_F(Gateway, TheControllersTextsStayOnTheirLogLine)
{
    // One text with all the trouble in it: a login in front of the "@", a line break that would
    // start a line reading FORGED, a vertical tab and a terminal's clear-screen sequence.
    const std::string forged = "kavo:s3cr3t@\r\nFORGED\x0b\x1b[2J";
    // Kept apart because the text above is built from a C literal, which ends at its first NUL.
    const QString nul(QChar(0));
    // A link of the providers' listing, which the walk passes over.
    m_sim.script("GET", "/redfish/v1/Providers/", 200,
                 R"({"Members":[{"@odata.id":"/redfish/v1/Providers/kavo:s3cr3t@\r\nFORGED\u000b\u001b[2J\u0000x"}]})",
                 -1);
    m_session.adapter().deregisterZorbToolsNS();
    // A link handed to a call.
    QByteArray response;
    // The call is refused for its control characters, but the line that announces it has been
    // logged by then, and that line must already be masked and escaped.
    m_session.adapter().performTovicalls(REST_GET, QString::fromStdString("/redfish/v1/" + forged) + nul + "x", response,
                                         CHIntent());
    // A message ID.
    m_sim.script("PATCH", "/redfish/v1/Managers/1", 400,
                 R"({"error":{"@Message.ExtendedInfo":[{"MessageId":"kavo:s3cr3t@\r\nFORGED\u000b\u0000x"}]}})", 3);
    m_session.adapter().performTovicalls(REST_PATCH, "/redfish/v1/Managers/1", response, CHIntent());
    // A status line's reason, which no line break can reach.
    sim::RedfishService::Scripted refused;
    // Filled in by hand because this answer needs a reason phrase of its own, which the short
    // script() calls above do not pass.
    refused.status = 409;
    refused.body = "{}";
    // The NUL is appended as a single char, since inside the literal it would cut the text short.
    refused.reason = std::string("kavo:s3cr3t@\x0b\x1b[2JFORGED") + '\0' + "x";
    // One for each attempt, so that the stored document is never reached.
    refused.times = 3;
    m_sim.redfish().script("GET", "/redfish/v1/Managers/1", refused);
    m_session.adapter().performTovicalls(REST_GET, "/redfish/v1/Managers/1", response, CHIntent());

    // Read as raw bytes, so that a NUL or an escape character can be looked for exactly as it
    // would lie in the file.
    QFile file(CGlobal::g_gLogFilepath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // The login becomes the mask and each control character its %XX form: "kavo:s3cr3t@", CR, LF
    // and "FORGED" read <********>%0D%0AFORGED, all on one line.
    for (const char* shown : {"Vantor Error Msg ID is <********>%0D%0AFORGED%0B%00x",
                              "HTTP status output is: <********>%0B%1B[2JFORGED%00x",
                              "Performing rawget onto <********>%0D%0AFORGED%0B%1B[2J%00x"})
        EXPECT_TRUE(log.contains(shown)) << shown << "\n" << log.toStdString();
    // Every FORGED must directly follow an escaped line break or the escaped clear-screen
    // sequence. One that began a line of its own would raise the left count alone. This stands in
    // for a search for line feeds, which the log rightly contains.
    EXPECT_EQ(log.count("FORGED"), log.count("%0D%0AFORGED") + log.count("%1B[2JFORGED")) << log.toStdString();
    EXPECT_FALSE(log.contains('\0'));
    EXPECT_FALSE(log.contains('\r'));
    EXPECT_FALSE(log.contains('\x0b'));
    EXPECT_FALSE(log.contains('\x1b'));
    EXPECT_FALSE(log.contains("s3cr3t"));
}
