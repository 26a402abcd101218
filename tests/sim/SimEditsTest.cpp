// The simulator's edits between reads (a document changed of the
// controller's own accord right after the N-th answered request of a kind),
// and the manager's server-settings page as tests lay it out: absent,
// present, or failing on its N-th GET only.
#include "SimRedfishService.h"
#include "SimRequests.h"

#include <string>
#include <vector>

using namespace simtest;
using sim::EditRules;
using sim::RedfishService;

namespace {

// The server page and the settings page lie under the roots of different tools, so a rule can
// watch requests to one and change the other.
const std::string kManagerRoot = "/redfish/v1/systems/1/zorbserversettings/";
const std::string kServer = kManagerRoot + "firmwaredriverbaselinesettings/";
const std::string kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";

// A service whose tool and manager roots are named by providers.
void nameRoots(RedfishService& service)
{
    // Under a named root, a URI without a page answers 204; once no provider names the root, the
    // same request answers 404. Tests below depend on that difference.
    service.addProviderNaming({"/redfish/v1/systems/1/zorbkavo/", kManagerRoot});
}

// Builds a rule: after the given number of answered requests matching method and URI, the document
// is applied to the target. An empty document becomes a null value, which removes the target. An
// empty method also matches the GETs used below, and bodyHolds keeps its default, so the body is
// not looked at.
EditRules::Edit edit(const std::string& method, const std::string& uri, int after, const std::string& target,
                     const std::string& document, bool merge = true)
{
    return {method, uri, after, target, document.empty() ? Json::Value() : json(document), merge};
}

// Returns the page's install state, or the status as text when the answer is not 200, for example
// "204" for an absent page. It sends a GET of its own, which would count towards a rule watching
// GETs of kServer; the rules used with it watch other URIs.
std::string stateOf(RedfishService& service)
{
    const std::string answer = service.handle(request("GET", kServer));
    if (statusOf(answer) != 200)
        return std::to_string(statusOf(answer));
    return json(bodyOf(answer))["InstallState"]["State"].asString();
}

} // namespace

// The edit lands between the N-th matching answer and the next request:
// requests of another method or URI do not count, the URI matches as the
// service matches URIs, and the rule fires once.
TEST(SimEdits, AnEditLandsRightAfterTheNthMatchingAnswer)
{
    RedfishService service;
    nameRoots(service);
    service.namespaces().setPage(kServer, json(R"({"BaselineUri":"b","InstallState":{"State":"Staged"}})"));
    service.namespaces().setPage(kSettings, json(R"({"RequestStatus":"Idle"})"));
    // Due after the second PATCH of the settings page, while its target is the server page, so the
    // edit cannot be mistaken for an effect of the PATCH itself.
    service.edits().add(edit("PATCH", kSettings, 2, kServer, R"({"InstallState":{"State":"Installing"}})"));

    const std::string patch = R"({"RequestStatus":"Staging"})";
    EXPECT_EQ(statusOf(service.handle(request("GET", kSettings))), 200) << "another method";
    EXPECT_EQ(statusOf(service.handle(request("PATCH", kServer, R"({"Other":1})"))), 200) << "another URI";
    EXPECT_EQ(stateOf(service), "Staged");
    EXPECT_EQ(statusOf(service.handle(request("PATCH", kSettings, patch))), 200);
    EXPECT_EQ(stateOf(service), "Staged") << "one match so far";
    // A rule stays pending until it fires, however many matches it has already counted.
    EXPECT_EQ(service.edits().pending(), 1u);
    // The second match, spelt another way, is answered as before the edit.
    const std::string answer = service.handle(request("PATCH", "/REDFISH/v1/systems/1/zorbkavo/Settings?x=1", patch));
    // The URI just sent differs in letter case, lacks the final slash and carries a query, yet it
    // counts as the second match.
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_EQ(json(bodyOf(answer))["RequestStatus"].asString(), "Staging");
    EXPECT_EQ(stateOf(service), "Installing") << "merged right after that answer";
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", kServer))))["BaselineUri"].asString(), "b")
        << "a merge keeps the other members";
    EXPECT_EQ(service.edits().pending(), 0u);

    // Puts the state back to "Staged", so that a second firing would show as "Installing".
    service.namespaces().setPage(kServer, json(R"({"InstallState":{"State":"Staged"}})"));
    EXPECT_EQ(statusOf(service.handle(request("PATCH", kSettings, patch))), 200);
    EXPECT_EQ(stateOf(service), "Staged") << "used up";
}

// Every case starts from the same page and resource, lets one rule fire and then reads the target.
// Pages live in service.namespaces() and resources in service.tree(), and one kind of rule must
// change both.
TEST(SimEdits, MergeReplaceAndRemoveOnPagesAndResources)
{
    const std::string resource = "/redfish/v1/Managers/1/Extra";
    struct Case
    {
        const char* name;
        std::string target;
        // In a merge, nested objects are merged member by member and a null deletes its member: in
        // the first case State becomes "Pending", MessageID "m" stays and BaselineUri goes.
        std::string document;
        bool merge;
        // A removed page answers 204, because its root is still named, whereas a removed resource
        // answers 404.
        int status;          // of a GET of the target afterwards
        std::string after;   // its body then; "" for none
    } cases[] = {
        {"page merged", kServer, R"({"InstallState":{"State":"Pending"},"BaselineUri":null})", true, 200,
         R"({"InstallState":{"State":"Pending","MessageID":"m"},"InstallType":"FirmwareOnly"})"},
        {"page replaced", kServer, R"({"InstallState":{"State":"Pending"}})", false, 200,
         R"({"InstallState":{"State":"Pending"}})"},
        {"page removed", kServer, "", false, 204, ""},
        {"page made by a merge", kManagerRoot + "halyardtasksettings/", R"({"TaskSettings":[]})", true, 200,
         R"({"TaskSettings":[]})"},
        {"resource merged", resource, R"({"b":2})", true, 200, R"({"a":1,"b":2})"},
        {"resource replaced", resource, R"({"b":2})", false, 200, R"({"b":2})"},
        {"resource removed", resource, "", false, 404, ""},
    };
    for (const Case& c : cases) {
        // A new service per case keeps one case's edit from reaching the next.
        RedfishService service;
        nameRoots(service);
        service.namespaces().setPage(
            kServer, json(R"({"InstallState":{"State":"Staged","MessageID":"m"},"BaselineUri":"b",
                              "InstallType":"FirmwareOnly"})"));
        service.tree().set(resource, json(R"({"a":1})"));
        service.edits().add(edit("", "/redfish/v1/Managers", 1, c.target, c.document, c.merge));
        // This one answered request makes the rule due; the GET of the target after it already
        // sees the change.
        ASSERT_EQ(statusOf(service.handle(request("GET", "/redfish/v1/Managers"))), 200) << c.name;
        const std::string answer = service.handle(request("GET", c.target));
        EXPECT_EQ(statusOf(answer), c.status) << c.name;
        if (!c.after.empty()) {
            Json::Value body = json(bodyOf(answer));
            // The expected bodies leave this member out, so it is taken off before comparing.
            // removeMember() leaves a body without it as it is.
            body.removeMember("@odata.id");
            EXPECT_EQ(body, json(c.after)) << c.name;
        }
    }
}

// Rules due at one request fire in the order added; a scripted or failed
// answer counts as answered.
TEST(SimEdits, RulesDueTogetherFireInOrderAndScriptedAnswersCount)
{
    RedfishService service;
    nameRoots(service);
    service.namespaces().setPage(kServer, json(R"({"InstallState":{"State":"Staged"}})"));
    // Both GETs that the rules count are answered with this scripted 500.
    service.script("GET", kSettings, {500, "busy", {}, 2});
    service.edits().add(edit("GET", kSettings, 2, kServer, R"({"InstallState":{"State":"Installing"}})"));
    service.edits().add(edit("GET", kSettings, 2, kServer, R"({"InstallState":{"MessageID":"x"}})"));
    service.edits().add(edit("GET", kSettings, 2, kServer, R"({"InstallState":{"State":"Pending"}})", false));
    EXPECT_EQ(statusOf(service.handle(request("GET", kSettings))), 500);
    EXPECT_EQ(stateOf(service), "Staged");
    EXPECT_EQ(statusOf(service.handle(request("GET", kSettings))), 500);
    // The merges give State "Installing" and then add MessageID "x"; the replacement drops both.
    // Had it fired before the second merge, the "x" would still be in the body.
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", kServer)))), json(R"({"InstallState":{"State":"Pending"}})"))
        << "merged, merged, then replaced";
}

// What the program meets when it reads the manager's page: absent, present,
// or failing on the N-th GET only, and then served again.
// A rule naming a text counts only the requests whose body holds it (one
// progress write among the PATCHes of a page); removing a provider takes the
// pages of its roots along, as its DELETE does, and leaves another
// provider's.
TEST(SimEdits, ABodyTextPicksTheRequestAndAProviderGoesWithItsPages)
{
    RedfishService service;
    // The returned URI addresses the provider itself; it serves as the rule's target and is read
    // again at the end.
    const std::string provider = service.addProviderNaming({"/redfish/v1/systems/1/zorbkavo/"});
    service.addProviderNaming({kManagerRoot});
    service.namespaces().setPage(kSettings, json(R"({"RequestStatus":"Staged"})"));
    service.namespaces().setPage(kServer, json(R"({"InstallState":{"State":"Idle"}})"));
    // The empty document makes this a removal, and its target is a provider instead of a page or
    // resource.
    EditRules::Edit removal = edit("PATCH", kSettings, 1, provider, "", false);
    // Method and URI fit both PATCHes below, so this text alone decides which of them the rule
    // counts.
    removal.bodyHolds = "LaunchMirelInstall";
    service.edits().add(removal);

    service.handle(request("PATCH", kSettings, R"({"AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.VerifyStagedFiles"}]})"));
    EXPECT_EQ(service.edits().pending(), 1u) << "another progress write";
    EXPECT_EQ(statusOf(service.handle(request("GET", kSettings))), 200);
    service.handle(request("PATCH", kSettings, R"({"AdditionalMessageIDs":[{"MessageID":"KAVO.2.4.0.LaunchMirelInstall"}]})"));
    EXPECT_EQ(service.edits().pending(), 0u);
    // The same PATCH that carried the text triggered the removal, so the next request already
    // finds the provider gone.
    EXPECT_EQ(statusOf(service.handle(request("GET", provider))), 404) << "the provider is gone";
    EXPECT_EQ(statusOf(service.handle(request("GET", kSettings))), 404);
    // Asks the page store directly, as the 404 above could also come from a root no longer named
    // while its page was still kept.
    EXPECT_FALSE(service.namespaces().hasPage(kSettings)) << "its pages went with it";
    EXPECT_EQ(stateOf(service), "Idle") << "another provider's page stays";
}

// Reads the page three times per case and checks the statuses and whether the second body is a
// JSON object. The first and third reads show that a failure touches the N-th GET only.
TEST(SimEdits, TheManagerPageAbsentPresentOrFailingOnItsNthGet)
{
    struct Case
    {
        const char* name;
        bool present;
        int status;         // scripted on the second GET; 0 for none
        std::string body;
        std::vector<int> statuses;   // of three GETs
        // Separate from the status: a 404 with the body "{}" still yields an object, while a 200
        // with an HTML body does not.
        bool jsonOnSecond;
    } cases[] = {
        {"absent", false, 0, "", {204, 204, 204}, false},
        {"present", true, 0, "", {200, 200, 200}, true},
        {"500 on the second", true, 500, "{}", {200, 500, 200}, true},
        {"404 on the second", true, 404, "{}", {200, 404, 200}, true},
        {"204 on the second", true, 204, "", {200, 204, 200}, false},
        {"no JSON on the second", true, 200, "<html>busy</html>", {200, 200, 200}, false},
    };
    for (const Case& c : cases) {
        RedfishService service;
        nameRoots(service);
        if (c.present)
            service.namespaces().setPage(kServer, json(R"({"InstallState":{"State":"Pending"}})"));
        if (c.status) {
            RedfishService::Scripted failing{c.status, c.body, {}, 1};
            // One request passes through to the page before the script takes over, and the script
            // then answers once: 200, 500, 200 for the first failing case.
            failing.through = 1;
            service.script("GET", kServer, failing);
        }
        std::vector<int> statuses;
        std::string second;
        for (int n = 0; n < 3; ++n) {
            const std::string answer = service.handle(request("GET", kServer));
            statuses.push_back(statusOf(answer));
            if (n == 1)
                second = bodyOf(answer);
        }
        EXPECT_EQ(statuses, c.statuses) << c.name;
        Json::Value parsed;
        // When the text does not parse, as with the empty body of a 204, the result is false and
        // isObject() is not asked.
        EXPECT_EQ(Json::Reader().parse(second, parsed) && parsed.isObject(), c.jsonOnSecond) << c.name;
    }
}

// Loads provider, page and edits from one state. The second edit has neither "method" nor "after"
// and so fires on the first request of its URI, whatever the method.
TEST(SimEdits, RestStateLaysOutEdits)
{
    RedfishService service;
    std::string error;
    ASSERT_TRUE(service.loadState(json(R"({
        "providers": [{"Resources": [{"href": "/redfish/v1/systems/1/zorbserversettings/"}]}],
        "pages": {"/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/":
                  {"InstallState": {"State": "Staged"}}},
        "edits": [{"method": "GET", "uri": "/redfish/v1/Managers", "after": 2,
                   "target": "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/",
                   "document": {"InstallState": {"State": "Pending"}}},
                  {"uri": "/redfish/v1/Managers", "target": "/redfish/v1/Managers/1/Extra",
                   "document": {"a": 1}, "mode": "replace"}]
    })"), error)) << error;
    EXPECT_EQ(service.edits().pending(), 2u);
    service.handle(request("GET", "/redfish/v1/Managers"));
    EXPECT_EQ(json(bodyOf(service.handle(request("GET", "/redfish/v1/Managers/1/Extra"))))["a"].asInt(), 1);
    // Only one GET of Managers has counted so far. The read of Managers/1/Extra in between did
    // not, since a rule's URI must match whole and not as a prefix.
    EXPECT_EQ(stateOf(service), "Staged");
    service.handle(request("GET", "/redfish/v1/Managers"));
    EXPECT_EQ(stateOf(service), "Pending");

    // Wrong types, a missing uri or target, a count below 1 and an unknown mode are each rejected.
    // In the last text the edit is good and the script entry is at fault.
    const char* malformed[] = {
        R"({"edits": {}})",
        R"({"edits": [{"target": "/x"}]})",
        R"({"edits": [{"uri": "/x"}]})",
        R"({"edits": [{"uri": "/x", "target": "/y", "after": 0}]})",
        R"({"edits": [{"uri": "/x", "target": "/y", "after": "2"}]})",
        R"({"edits": [{"uri": "/x", "target": "/y", "mode": "patch"}]})",
        R"({"edits": [{"uri": "/x", "target": "/y", "method": 1}]})",
        R"({"edits": [{"uri": "/x", "target": "/y", "holds": 116}]})",
        R"({"edits": [{"uri": "/x", "target": "/y"}], "scripts": [{"status": 500}]})",
    };
    for (const char* text : malformed) {
        RedfishService fresh;
        EXPECT_FALSE(fresh.loadState(json(text), error)) << text;
        // A rejected state must leave no rule behind, not even the valid edit that stands next to
        // the bad script.
        EXPECT_EQ(fresh.edits().pending(), 0u) << text << ": nothing half-done";
    }
}
