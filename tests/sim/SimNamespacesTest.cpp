// The simulator's REST service as the REST adapter meets it: provider
// namespace pages, URI matching, expansion, the task queue's count, its own
// Redfish error bodies, scripted sequences with any body, scripts limited to a
// query or letting requests through, the task queue laid out by tests, the
// session named in the journal, and the REST state a run starts from.
#include "SimRedfishService.h"
#include "SimRequests.h"
#include "SimulatorProgram.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

using sim::NamespaceStore;
using sim::RedfishService;
using simtest::bodyOf;
using simtest::json;
using simtest::request;
using simtest::statusOf;

namespace {

// Sends whole HTTP request texts to an in-process service and checks the status, the body, the
// stored documents and the journal. A request may be answered by a script, a provider's namespace
// page or the resource tree, and the tests set up these three through direct calls that leave no
// journal entry. Order matters throughout, since scripts are used up, pages exist only after a PUT
// and a registration, and adding a user makes later requests need a session. The last test runs
// the built program instead, to check how it reads its starting state.
const char* const kToolRoot = "/redfish/v1/systems/1/zorbkavo/";
// No test registers a provider for this root, so it serves as the one that stays unknown.
const char* const kManagerRoot = "/redfish/v1/systems/1/zorbserversettings/";

// The href under Resources is what names the root whose pages the service will then accept.
Json::Value provider(const std::string& href)
{
    return json("{\"Name\":\"KAVO\",\"Resources\":[{\"href\":\"" + href + "\",\"Type\":\"Kavo.v2_4_0\"}]}");
}

// The "MessageId" of the first extended info of a Redfish error body.
std::string messageIdOf(const std::string& body)
{
    return json(body)["error"]["@Message.ExtendedInfo"][0]["MessageId"].asString();
}

} // namespace

TEST(SimNamespaces, PagesUnderANamedRoot)
{
    RedfishService service;
    const std::string settings = std::string(kToolRoot) + "settings/";
    // Before a provider names it, the tool's root is not there at all.
    for (const char* method : {"GET", "PUT", "PATCH"}) {
        // GET goes without a body, while PUT and PATCH carry valid JSON, so the 404 is about the
        // URI and not about the content.
        const std::string answer = service.handle(request(method, settings, *method == 'G' ? "" : "{\"a\":1}"));
        EXPECT_EQ(statusOf(answer), 404) << method;
        EXPECT_EQ(messageIdOf(bodyOf(answer)), "Base.1.0.ResourceMissingAtURI") << method;
    }
    // The returned URI is that of the provider itself, needed for the DELETE further down.
    const std::string providerUri = service.addProvider(provider(kToolRoot));
    EXPECT_TRUE(service.namespaces().named(settings));

    // A named root without a page answers 204 and no body, which a client can tell from the 404 of
    // a root nobody named.
    const std::string never = service.handle(request("GET", settings));
    EXPECT_EQ(statusOf(never), 204);
    EXPECT_EQ(bodyOf(never), "");
    // PATCH merges into an existing page and never creates one, even under a named root.
    EXPECT_EQ(statusOf(service.handle(request("PATCH", settings, "{\"a\":1}"))), 404) << "a page never PUT";

    // The first PUT creates the page and answers 201; the next one replaces it and answers 200.
    const std::string first = service.handle(request("PUT", settings, "{\"a\":1,\"o\":{\"x\":1,\"y\":2},\"l\":[1,2]}"));
    EXPECT_EQ(statusOf(first), 201);
    EXPECT_EQ(json(bodyOf(first))["a"].asInt(), 1);
    EXPECT_EQ(statusOf(service.handle(request("PUT", settings, "{\"a\":2,\"o\":{\"x\":1,\"y\":2},\"l\":[1,2]}"))),
              200);
    // The merge goes into objects, replaces lists whole and takes a null as removal. From o {x:1,
    // y:2}, the patch {y:null, z:3} gives {x:1, z:3}; the list [1,2] becomes [9]; and a
    // disappears.
    const std::string merged = service.handle(request("PATCH", settings, "{\"o\":{\"y\":null,\"z\":3},\"l\":[9],\"a\":null}"));
    EXPECT_EQ(statusOf(merged), 200);
    EXPECT_EQ(json(bodyOf(merged)), json("{\"o\":{\"x\":1,\"z\":3},\"l\":[9]}"));
    // The answer to the PATCH, the stored page and a later GET must all agree.
    EXPECT_EQ(service.namespaces().page(settings), json("{\"o\":{\"x\":1,\"z\":3},\"l\":[9]}"));
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", settings)))), json("{\"o\":{\"x\":1,\"z\":3},\"l\":[9]}"));
    // A test takes a page away: absent again.
    service.namespaces().removePage(settings);
    // 204 and not 404, because the provider still names the root.
    EXPECT_EQ(statusOf(service.handle(request("GET", settings))), 204);
    // A page is put back so that deleting the provider has something to take with it.
    service.namespaces().setPage(settings, json("{\"a\":3}"));

    // The manager's root stays unnamed without its own provider.
    EXPECT_EQ(statusOf(service.handle(request("GET", std::string(kManagerRoot) + "firmwaredriverbaselinesettings/"))),
              404);
    // A deleted provider names nothing any more, and its pages go with it.
    EXPECT_EQ(statusOf(service.handle(request("DELETE", providerUri))), 200);
    EXPECT_EQ(statusOf(service.handle(request("GET", settings))), 404);
    EXPECT_FALSE(service.namespaces().hasPage(settings));
    // Had the page {"a":3} survived the deletion, this registration would bring it back and the
    // GET would answer 200.
    service.addProvider(provider(kToolRoot));
    EXPECT_EQ(statusOf(service.handle(request("GET", settings))), 204) << "a registration starts without pages";
}

TEST(SimNamespaces, UrisMatchWithoutCaseSlashOrQueryAndTheJournalKeepsTheText)
{
    RedfishService service;
    // Registered in mixed case and without a trailing slash, then used in other spellings below.
    service.addProvider(provider("/REDFISH/v1/Systems/1/ZorbKavo"));
    EXPECT_EQ(statusOf(service.handle(request("PUT", "/redfish/v1/systems/1/zorbkavo/", "{\"Mode\":\"OnDemand\"}"))), 201);
    // The query plays no part in finding the page.
    EXPECT_EQ(statusOf(service.handle(request("GET", "/Redfish/V1/Systems/1/ZORBKAVO?only=1"))), 200);
    // The resource tree and the scripts follow the same matching rule as the pages.
    service.tree().set("/redfish/v1/Managers/1", json("{\"Id\":\"1\"}"));
    EXPECT_EQ(statusOf(service.handle(request("GET", "/REDFISH/v1/managers/1/"))), 200);
    // The fields are status, body, extra headers and the number of requests to answer.
    service.script("GET", "/redfish/v1/Managers/1", {500, "{}", {}, 1});
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/MANAGERS/1"))), 500);
    const auto journal = service.journal();
    // One PUT and three GETs. Setting a document and adding a script are direct calls and are not
    // journaled.
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[1].uri, "/Redfish/V1/Systems/1/ZORBKAVO?only=1");
    EXPECT_EQ(journal[3].uri, "/redfish/v1/MANAGERS/1");
}

TEST(SimNamespaces, ExpansionAndTheTaskQueueCount)
{
    RedfishService service;
    const std::string queue = RedfishService::TaskQueueUri;
    // A new service already has an empty task queue, so clients can post to it at once.
    EXPECT_EQ(service.tree().document(queue)["Members@odata.count"].asInt(), 0);
    EXPECT_EQ(statusOf(service.handle(request("POST", queue, "{\"Name\":\"fw\",\"State\":\"Pending\"}"))), 201);
    EXPECT_EQ(statusOf(service.handle(request("POST", queue, "{\"Name\":\"sw\",\"State\":\"InProgress\"}"))), 201);
    // A queue laid out whole, or changed by PUT or PATCH, keeps its count too.
    EXPECT_EQ(service.tree().document(queue)["Members@odata.count"].asInt(), 2);
    // The given count of 7 is overwritten with the length of the list, 3.
    service.tree().set("/redfish/v1/Other", json("{\"Members\":[{},{},{}],\"Members@odata.count\":7}"));
    EXPECT_EQ(service.tree().document("/redfish/v1/Other")["Members@odata.count"].asInt(), 3);
    // PATCH replaces the list of three with a list of one, and the count follows.
    service.handle(request("PATCH", "/redfish/v1/Other", "{\"Members\":[{}]}"));
    EXPECT_EQ(service.tree().document("/redfish/v1/Other")["Members@odata.count"].asInt(), 1);

    const Json::Value plain = json(bodyOf(service.handle(request("GET", "/redfish/v1/updateService/updatetaskqueue/"))));
    ASSERT_EQ(plain["Members"].size(), 2u);
    // A plain read lists the members without their contents; these come only with $expand, as the
    // next request shows.
    EXPECT_FALSE(plain["Members"][0].isMember("State"));
    const Json::Value expanded =
        json(bodyOf(service.handle(request("GET", "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=."))));
    ASSERT_EQ(expanded["Members"].size(), 2u);
    EXPECT_EQ(expanded["Members"][0]["State"].asString(), "Pending");
    EXPECT_EQ(expanded["Members"][1]["Name"].asString(), "sw");
    EXPECT_EQ(expanded["Members@odata.count"].asInt(), 2);
    // Reading left the stored queue as it was.
    EXPECT_FALSE(service.tree().document(queue)["Members"][0].isMember("State"));
}

TEST(SimNamespaces, OwnFailuresCarryRedfishErrorBodies)
{
    RedfishService service;
    // Each case holds a whole request text, so the last one can be something that is no HTTP
    // request at all.
    struct Case
    {
        std::string text;
        int status;
        const char* messageId;
    } cases[] = {
        {request("GET", "/redfish/v1/Nothing"), 404, "Base.1.0.ResourceMissingAtURI"},
        {request("PUT", "/redfish/v1/Doc", "{bad"), 400, "Base.1.0.MalformedJSON"},
        {request("PUT", "/redfish/v1/Doc", "x", "Content-Type: text/plain\r\n"), 415, "Base.1.0.UnsupportedMediaType"},
        {request("POST", RedfishService::TaskQueueUri + std::string("/1"), "{}"), 404, "Base.1.0.ResourceMissingAtURI"},
        {"garbage", 400, "Base.1.0.GeneralError"},
    };
    for (const Case& c : cases) {
        const std::string answer = service.handle(c.text);
        EXPECT_EQ(statusOf(answer), c.status) << c.text;
        EXPECT_EQ(messageIdOf(bodyOf(answer)), c.messageId) << c.text;
        EXPECT_FALSE(json(bodyOf(answer))["error"]["message"].asString().empty()) << c.text;
    }
    // Requests need no session until a user exists, so this comes after the cases above, which
    // would otherwise be refused for lack of one.
    service.addUser("admin", "pw");
    EXPECT_EQ(messageIdOf(bodyOf(service.handle(request("GET", "/redfish/v1/")))), "Base.1.0.NoValidSession");
}

TEST(SimNamespaces, ScriptedSequencesCarryAnyBody)
{
    RedfishService service;
    service.tree().set("/redfish/v1/Doc", json("{\"a\":1}"));
    // The length is given because a plain C string would end at the NUL: 7 characters of JSON, the
    // NUL and 4 of tail make 12.
    const std::string withNul("{\"x\":1}\0tail", 12);
    const char* uri = "/redfish/v1/Doc";
    // Four scripts for one method and URI queue up, each good for one answer, and are used in the
    // order added.
    service.script("GET", uri, {500, "Error text before {\"error\":{}}", {}, 1});
    service.script("GET", uri, {500, "{\"error\":{\"@Message.ExtendedInfo\":[]}}", {}, 1});
    service.script("GET", uri, {500, withNul, {}, 1});
    service.script("GET", uri, {500, "no JSON at all", {}, 1});
    const std::string answers[] = {"Error text before {\"error\":{}}", "{\"error\":{\"@Message.ExtendedInfo\":[]}}",
                                   withNul, "no JSON at all"};
    // The bodies must come back byte for byte, broken JSON and the part behind the NUL included.
    for (const std::string& expected : answers) {
        const std::string answer = service.handle(request("GET", uri));
        EXPECT_EQ(statusOf(answer), 500);
        EXPECT_EQ(bodyOf(answer), expected);
    }
    // With no script left, the request reaches the stored document again.
    EXPECT_EQ(statusOf(service.handle(request("GET", uri))), 200) << "the sequence is used up";
}

TEST(SimNamespaces, ScriptsNamingAQueryAndLettingRequestsThrough)
{
    RedfishService service;
    // The two spellings differ in case as well as in the query, so the path has to match without
    // case while the query decides.
    const std::string plain = "/redfish/v1/updateService/updatetaskqueue/";
    const std::string expanded = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
    // Only the expanded read fails, and only after the first one went through.
    RedfishService::Scripted failing{500, "{}", {}, 1};
    // The first matching request is let through before the script starts to answer.
    failing.through = 1;
    service.script("GET", expanded, failing);
    EXPECT_EQ(statusOf(service.handle(request("GET", plain))), 200);
    // A request with another query is not answered by the script and does not use up its one pass
    // either.
    EXPECT_EQ(statusOf(service.handle(request("GET", plain + "?$top=1"))), 200) << "another query";
    EXPECT_EQ(statusOf(service.handle(request("GET", expanded))), 200) << "let through";
    EXPECT_EQ(statusOf(service.handle(request("GET", plain))), 200);
    // The second expanded read meets the script, whatever plain reads came in between.
    EXPECT_EQ(statusOf(service.handle(request("GET", expanded))), 500);
    EXPECT_EQ(statusOf(service.handle(request("GET", expanded))), 200) << "used up";
    // A script without a query answers whatever the query; scripts of one
    // URI still answer in the order added, each matching its own query.
    service.script("GET", plain, {404, "{}", {}, 1});
    service.script("GET", expanded, {400, "{}", {}, 1});
    // Both scripts match this read, and the one added first, without a query, wins with 404.
    EXPECT_EQ(statusOf(service.handle(request("GET", expanded))), 404);
    // The script still waiting wants the expanded query, so the plain read passes and leaves it
    // for the next request.
    EXPECT_EQ(statusOf(service.handle(request("GET", plain))), 200);
    EXPECT_EQ(statusOf(service.handle(request("GET", expanded))), 400);
    // This script is still waiting when clearScripts drops it, so the read after it gets the real
    // queue.
    service.script("GET", plain, {503, "{}", {}, -1});
    service.clearScripts();
    EXPECT_EQ(statusOf(service.handle(request("GET", plain))), 200);
}

TEST(SimNamespaces, TheTaskQueueLaidOutWithItsItemsOrACountOfItsOwn)
{
    RedfishService service;
    const std::string expanded = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
    // Items get their URIs from their position, counted from 1, so the third ends in /3. Without a
    // second argument the count is the length of the list.
    service.setTaskQueue(json(R"([{"State":"Complete"},{"State":"InProgress"},{"State":"pending"}])"));
    Json::Value queue = json(bodyOf(service.handle(request("GET", expanded))));
    ASSERT_EQ(queue["Members"].size(), 3u);
    EXPECT_EQ(queue["Members@odata.count"].asInt(), 3);
    EXPECT_EQ(queue["Members"][1]["State"].asString(), "InProgress");
    EXPECT_EQ(queue["Members"][2]["@odata.id"].asString(), "/redfish/v1/UpdateService/UpdateTaskQueue/3");
    // Reordered and edited; a count that disagrees with the list.
    service.setTaskQueue(json(R"([{"State":"Pending"},{"State":"Complete"}])"), 0);
    queue = json(bodyOf(service.handle(request("GET", expanded))));
    ASSERT_EQ(queue["Members"].size(), 2u);
    EXPECT_EQ(queue["Members"][0]["State"].asString(), "Pending");
    EXPECT_EQ(queue["Members@odata.count"].asInt(), 0);
    // The opposite mismatch, an empty list reported as 2, seen through a plain read, so the
    // override does not depend on expansion.
    service.setTaskQueue(json("[]"), 2);
    queue = json(bodyOf(service.handle(request("GET", "/redfish/v1/updateService/updatetaskqueue/"))));
    EXPECT_EQ(queue["Members"].size(), 0u);
    EXPECT_EQ(queue["Members@odata.count"].asInt(), 2);
}

TEST(SimNamespaces, JournalNamesTheSessionNeverItsToken)
{
    RedfishService service;
    service.addUser("admin", "pw");
    const std::string login = service.handle(
        request("POST", "/redfish/v1/SessionService/Sessions", "{\"UserName\":\"admin\",\"Password\":\"pw\"}"));
    // The header name with its colon and space is 14 characters long, so this points at the token,
    // which runs to the end of the line.
    const size_t at = login.find("X-Auth-Token: ") + 14;
    const std::string token = login.substr(at, login.find("\r\n", at) - at);
    service.tree().set("/redfish/v1/Doc", json("{}"));
    service.handle(request("GET", "/redfish/v1/Doc", "", "X-Auth-Token: " + token + "\r\n"));
    // A token the service never issued. The request is journaled all the same, but with no
    // session.
    service.handle(request("GET", "/redfish/v1/Doc", "", "X-Auth-Token: forged\r\n"));
    const auto journal = service.journal();
    ASSERT_EQ(journal.size(), 3u);
    // The login itself carries no token, so its entry names no session.
    EXPECT_EQ(journal[0].session, "");
    EXPECT_EQ(journal[1].session, "/redfish/v1/SessionService/Sessions/1");
    EXPECT_EQ(journal[2].session, "");

    std::ostringstream lines;
    service.writeJournal(lines);
    // The written form is checked as well as the entries in memory, since it is what ends up in a
    // log.
    EXPECT_EQ(lines.str().find(token), std::string::npos);
    std::istringstream in(lines.str());
    std::string line;
    std::getline(in, line);
    // The journal has one JSON object per line. The second read overwrites the first, so line now
    // holds the entry made with the valid token.
    std::getline(in, line);
    EXPECT_EQ(json(line)["session"].asString(), "/redfish/v1/SessionService/Sessions/1");
}

TEST(SimNamespaces, RestStateLaysOutResourcesProvidersPagesAndScripts)
{
    RedfishService service;
    std::string error;
    // One state covers every part at once. The page lies under the root that the provider in the
    // same state names, and the second script names a query and lets one request through.
    ASSERT_TRUE(service.loadState(json(R"({
        "documents": {"/redfish/v1/Managers/1": {"Id": "1"}},
        "collections": ["/redfish/v1/Things"],
        "providers": [{"Resources": [{"href": "/redfish/v1/systems/1/zorbkavo/"}]}],
        "pages": {"/redfish/v1/systems/1/zorbkavo/settings/": {"RequestStatus": "Idle"}},
        "scripts": [{"method": "PUT", "uri": "/redfish/v1/systems/1/zorbkavo/", "status": 500,
                     "body": "busy", "times": 2, "headers": {"Retry-After": "1"}},
                    {"method": "GET", "uri": "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.", "status": 400,
                     "through": 1}],
        "taskQueue": {"items": [{"State": "Pending"}], "count": 5}
    })"), error)) << error;
    const std::string expanded = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
    // This read is the one the script lets through, so it shows the queue laid out with one item
    // and a count of 5.
    const std::string queue = service.handle(request("GET", expanded));
    EXPECT_EQ(statusOf(queue), 200);
    EXPECT_EQ(json(bodyOf(queue))["Members"][0]["State"].asString(), "Pending");
    EXPECT_EQ(json(bodyOf(queue))["Members@odata.count"].asInt(), 5);
    // Without the query the script does not match; the next expanded read gets its 400.
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/UpdateService/UpdateTaskQueue"))), 200);
    EXPECT_EQ(statusOf(service.handle(request("GET", expanded))), 400);
    EXPECT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/Managers/1"))), 200);
    // A POST is answered 201 only because the state laid this URI out as a collection; elsewhere
    // it would find nothing.
    EXPECT_EQ(statusOf(service.handle(request("POST", "/redfish/v1/Things", "{}"))), 201);
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/systems/1/zorbkavo/settings"))))["RequestStatus"]
                  .asString(),
              "Idle");
    // The script answers twice, as its "times" says, with its own body and header each time.
    for (int i = 0; i < 2; ++i) {
        const std::string answer = service.handle(request("PUT", kToolRoot, "{}"));
        EXPECT_EQ(statusOf(answer), 500);
        EXPECT_EQ(bodyOf(answer), "busy");
        EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos);
    }
    // The script is used up, so the PUT reaches the namespace and creates a page at the root
    // itself.
    EXPECT_EQ(statusOf(service.handle(request("PUT", kToolRoot, "{}"))), 201);

    // Each text breaks one rule: a wrong type at the top or in a part, a script without a URI, a
    // number given as text, or a boolean where a count belongs.
    const char* malformed[] = {
        "[]", R"({"documents": []})", R"({"scripts": [{"status": 500}]})", R"({"scripts": [{"uri": "/x", "status": "500"}]})",
        R"({"providers": ["x"]})", R"({"collections": [1]})", R"({"scripts": [{"uri": "/x", "through": true}]})",
        R"({"taskQueue": []})", R"({"taskQueue": {"items": {}}})", R"({"taskQueue": {"count": "1"}})",
    };
    for (const char* text : malformed) {
        RedfishService fresh;
        EXPECT_FALSE(fresh.loadState(json(text), error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // A malformed part after a well-formed one leaves nothing laid out.
    RedfishService fresh;
    // The document is well formed and only the script is not, so the state has to be checked whole
    // before any of it is applied.
    EXPECT_FALSE(fresh.loadState(json(R"({"documents": {"/redfish/v1/A": {}}, "scripts": [1]})"), error));
    EXPECT_FALSE(fresh.tree().exists("/redfish/v1/A"));
}

TEST(SimNamespaces, ProgramReadsItsRestState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string good = dir.filePath("good.json").toStdString();
    const std::string bad = dir.filePath("bad.json").toStdString();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the program reads it. The same holds for the next one.
    std::ofstream(good) << R"({"documents": {"/redfish/v1/Managers/1": {}}})";
    std::ofstream(bad) << R"({"scripts": {}})";
    const QString program = QStringLiteral(KAVO_BINARY_DIR) + "/opt-kavo/bin/vantorsim";
    const QStringList folder{"--folder", dir.filePath("dev")};

    QProcess refused;
    // A bad state makes the program end by itself, so this run needs no signal.
    refused.start(program, folder + QStringList{"--rest-state", QString::fromStdString(bad)});
    ASSERT_TRUE(refused.waitForFinished(kavotest::kSimulatorProgramWaitMs));
    EXPECT_EQ(refused.exitCode(), 1);
    // The message names the offending key, which tells the user what to correct in the file.
    EXPECT_TRUE(refused.readAllStandardError().contains("\"scripts\" is not an array"));

    QProcess served;
    // With a good state the program keeps serving, so the test has to end it by SIGTERM.
    ASSERT_TRUE(kavotest::startSimulatorProgram(
        served, folder + QStringList{"--rest-state", QString::fromStdString(good)}, program));
    ::kill(pid_t(served.processId()), SIGTERM);
    ASSERT_TRUE(served.waitForFinished(kavotest::kSimulatorProgramWaitMs));
    // Exit code 0 shows that the signal leads to an orderly end.
    EXPECT_EQ(served.exitCode(), 0);
}
