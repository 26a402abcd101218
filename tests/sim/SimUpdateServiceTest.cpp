// The simulator's update service: the component repository laid out by a
// scenario (plain, expanded, sizes beyond 32 bits), items read and merged
// by PATCH, and the controller's applier moving its items at clock times.
#include "CClock.h"
#include "SimRedfishService.h"
#include "SimRequests.h"

using namespace simtest;
using sim::RedfishService;
using sim::UpdateService;

namespace {

// Both addresses are used without a trailing slash, so "/2" or "/" can be appended.
const std::string kQueue = RedfishService::TaskQueueUri;
const std::string kRepository = UpdateService::RepositoryUri;

// Also parses the body of an answer that is not 200, so a 404 must carry JSON too. A wrong status
// is recorded but does not stop the test.
Json::Value get(RedfishService& service, const std::string& uri, int expected = 200)
{
    const std::string answer = service.handle(request("GET", uri));
    EXPECT_EQ(statusOf(answer), expected) << uri;
    return json(bodyOf(answer));
}

class SimUpdateService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scale is shared by the whole process, so it is set here rather than trusted to be
        // what an earlier test left.
        CClock::setScale(1.0);
        std::string error;
        // Items and entries are numbered from 1 in list order, and the applier's "item" uses the
        // same numbers as the URIs. A failure here is fatal, so no test body runs on a half-loaded
        // scenario.
        ASSERT_TRUE(service.loadState(json(R"({
            "taskQueue": {"items": [
                {"Command": "ApplyUpdate", "State": "Pending", "UpdatableBy": ["Bmc"],
                 "Component": "/redfish/v1/UpdateService/ComponentRepository/1"},
                {"Command": "Wait", "State": "Pending", "UpdatableBy": ["RuntimeAgent"], "WaitTimeSeconds": "30"}],
                "applier": [{"item": 1, "atMs": 0, "state": "InProgress"},
                            {"item": 1, "atMs": 100000, "state": "Complete", "result": "SystemResetRequired"},
                            {"item": 2, "atMs": 50000, "vanish": true}]},
            "componentRepository": {"entries": [
                {"Filename": "bmc.zip", "SizeBytes": 4294967297, "UpdatableBy": ["Bmc"]},
                {"Filename": "other.zip"}]}})"),
                                      error))
            << error;
    }
    // Runs even when a test fails midway, so the shortened clock does not reach other tests.
    void TearDown() override { CClock::setScale(1.0); }

    RedfishService service;
};

} // namespace

TEST_F(SimUpdateService, TheRepositoryPlainAndExpanded)
{
    const Json::Value plain = get(service, kRepository + "/");
    EXPECT_EQ(plain["Members@odata.count"].asInt(), 2);
    EXPECT_EQ(plain["Members"][1]["@odata.id"].asString(), kRepository + "/2");
    // The plain list holds links; the entries' own members appear on expansion.
    EXPECT_FALSE(plain["Members"][0].isMember("Filename"));
    const Json::Value expanded = get(service, kRepository + "/?$expand=.");
    EXPECT_EQ(expanded["Members"][0]["Filename"].asString(), "bmc.zip");
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would read 1, so the exact comparison shows that
    // the size is kept whole.
    EXPECT_EQ(expanded["Members"][0]["SizeBytes"].asUInt64(), 4294967297u);
    EXPECT_EQ(get(service, kRepository + "/2")["@odata.id"].asString(), kRepository + "/2");
}

TEST_F(SimUpdateService, ItemsAreMergedByPatchAndJournalled)
{
    const std::string answer =
        service.handle(request("PATCH", kQueue + "/2", R"({"State":"InProgress","ResultLog":"!KAVO!"})"));
    EXPECT_EQ(statusOf(answer), 200);
    const Json::Value item = get(service, kQueue + "/2");
    EXPECT_EQ(item["State"].asString(), "InProgress");
    EXPECT_EQ(item["ResultLog"].asString(), "!KAVO!");
    // WaitTimeSeconds was not in the PATCH, so its presence shows a merge and not a replacement.
    EXPECT_EQ(item["WaitTimeSeconds"].asString(), "30");
    const auto journal = service.journal();
    // The PATCH and the GET made by get(); loading the scenario is no request and leaves no entry.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].method + " " + journal[0].uri, "PATCH " + kQueue + "/2");
    EXPECT_EQ(json(journal[0].body)["ResultLog"].asString(), "!KAVO!");
}

// The applier's clock starts at an item's first GET; a step is carried out
// before the first request at or after its time.
TEST_F(SimUpdateService, TheApplierMovesItsItemsAtClockTimes)
{
    // Set before the first GET of an item, because that GET starts the item's clock.
    CClock::setScale(0.0001);   // 100,000 asked ms take 10 ms
    // The step at 0 ms is already due, so the very first answer shows InProgress, not the Pending
    // of the scenario.
    EXPECT_EQ(get(service, kQueue + "/1")["State"].asString(), "InProgress");
    EXPECT_FALSE(get(service, kQueue + "/1").isMember("Result"));
    CClock::sleepMs(100000);
    const Json::Value done = get(service, kQueue + "/1");
    EXPECT_EQ(done["State"].asString(), "Complete");
    // The step's "result" text comes back as the MessageId inside a Result object.
    EXPECT_EQ(done["Result"]["MessageId"].asString(), "SystemResetRequired");

    // An item that vanishes: gone from its URI and from the queue.
    EXPECT_EQ(get(service, kQueue + "/2")["State"].asString(), "Pending");
    CClock::sleepMs(50000);
    get(service, kQueue + "/2", 404);
    EXPECT_EQ(get(service, kQueue + "/")["Members"].size(), 1u);
}

TEST(SimUpdateServiceState, MalformedScenariosAreRefused)
{
    // The refused forms are a list for an object, an object for a list, a step without an item,
    // item 0 where counting starts at 1, a step with neither state nor vanish, and a time that is
    // no number.
    for (const char* text : {R"({"componentRepository": []})", R"({"componentRepository": {"entries": {}}})",
                             R"({"taskQueue": {"applier": {}}})", R"({"taskQueue": {"applier": [{"atMs": 1, "state": "X"}]}})",
                             R"({"taskQueue": {"applier": [{"item": 0, "state": "X"}]}})",
                             R"({"taskQueue": {"applier": [{"item": 1}]}})",
                             R"({"taskQueue": {"applier": [{"item": 1, "state": "X", "atMs": "soon"}]}})"}) {
        RedfishService fresh;
        std::string error;
        EXPECT_FALSE(fresh.loadState(json(text), error)) << text;
        // The text is new and empty in each round, so a message here comes from this very refusal.
        EXPECT_FALSE(error.empty());
    }
}
