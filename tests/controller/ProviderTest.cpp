// Provider registration against the simulator: the requests of a complete
// registration, each failure road (the provider refused, a page refused with
// the provider removed or left, registries and schemas refused), the
// recovery file, the links walk over the providers, deregistration of every
// provider of the tool, and a page that the controller does not know yet
// (only the tool's own are registered).
#include "Files.h"
#include "ControllerTest.h"

#include "COperatingSystemSettingsNS.h"
#include "CZorbToolsNS.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <stdexcept>

using namespace kavotest;

namespace {

// Requests are compared as "METHOD uri" text, so the closing slash is part of the expected value.
// The legacy walk further down uses its own path without that slash.
const char* const kProviders = "/redfish/v1/Providers/";
// The program reaches this file as /opt/kavo/bin/../schemas and logs it in that form. This is the
// shortened path of the same file, so the checks on disk and the checks on the log use different
// spellings.
const char* const kRecoveryFile = "/opt/kavo/schemas/KAVORegisterSequence.json";   // bin/../schemas
// The simulator numbers providers from 1 in the order they are added, so this is the provider of
// the first registration after a fresh start. A failure scripted for this URI misses a provider
// that is added second.
const char* const kFirstProvider = "/redfish/v1/Providers/1";

// The fixture builds the expected request lists, which the tests compare in order with what the
// simulator received. The URIs come from the adapter itself, so a changed URI mapping moves both
// sides together and these lists do not notice. The paths written out in the tests, such as those
// in the log messages, are what pins the real values.
class Registration : public ControllerTest
{
protected:
    std::string uri(ToviUri entry) { return m_session.adapter().uriOf(entry).toStdString(); }
    // The page name goes under the tool's own namespace; an empty name gives the tool's root page.
    // Both the PUTs of a registration and the GETs of a read are checked with it.
    std::string page(const char* name)
    {
        return m_session.adapter().namespaceUri(name, QString(), false).toStdString();
    }

    // The compressed uploads of a registration, in order.
    std::vector<std::string> registryCalls()
    {
        // The order matters: a refused first registry keeps the second from being sent, and the
        // registries go before the schemas.
        return {"PUT " + uri(ToviUri::RegistryEn), "PUT " + uri(ToviUri::RegistryJp)};
    }
    std::vector<std::string> schemaCalls()
    {
        // Four documents in two languages make eight uploads, with the Japanese URI before the
        // English one, the reverse of the registries. Task settings come before the system
        // inventory here, while the default pages are put the other way round.
        std::vector<std::string> calls;
        for (auto pair : {std::make_pair(ToviUri::SchemaToolJp, ToviUri::SchemaToolEn),
                          std::make_pair(ToviUri::SchemaSettingsJp, ToviUri::SchemaSettingsEn),
                          std::make_pair(ToviUri::SchemaTaskSettingsJp, ToviUri::SchemaTaskSettingsEn),
                          std::make_pair(ToviUri::SchemaSystemInventoryJp, ToviUri::SchemaSystemInventoryEn)}) {
            calls.push_back("PUT " + uri(pair.first));
            calls.push_back("PUT " + uri(pair.second));
        }
        return calls;
    }
    std::vector<std::string> registrationCalls()
    {
        // The full sequence is 1 POST, 4 pages, 2 registries and 8 schemas, 15 requests in all. In
        // the journal the POST is index 0, the pages are 1 to 4, the registries 5 and 6, and the
        // schemas 7 to 14. Tests with other totals start from these numbers.
        std::vector<std::string> calls{"POST " + std::string(kProviders), "PUT " + page(""), "PUT " + page("settings"),
                                       "PUT " + page("systeminventory"), "PUT " + page("tasksettings")};
        for (const auto& list : {registryCalls(), schemaCalls()})
            calls.insert(calls.end(), list.begin(), list.end());
        return calls;
    }

    // The message of the exception the registration raises; empty when it
    // returned (its result then in `result`).
    std::string raised(const std::function<int()>& call, int* result = nullptr)
    {
        // An empty message alone does not prove success, because an exception may carry an empty
        // text as well. Callers that expect success therefore pass a result preset to -1, which
        // stays untouched when the call throws.
        try {
            const int r = call();
            if (result)
                *result = r;
        } catch (const std::runtime_error& e) {
            // Other exception types are not caught here and reach the test framework, which
            // reports the test as failed.
            return e.what();
        }
        return std::string();
    }

    // A fatal assertion needs a function that returns void, hence no return value. If it fails it
    // leaves this helper but not the calling test. The file is closed when the local object goes
    // out of scope, so the content is on disk before the program reads it.
    static void writeRecoveryFile(const QByteArray& content)
    {
        QFile file(kRecoveryFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Starts again on a fresh simulator without providers or uploads.
    void restart()
    {
        // The old session has to go down before the set-up runs again. Loops over cases call this
        // first, so that provider numbers begin at 1 again and request counts are those of one
        // case.
        shutDown();
        ControllerTest::SetUp();
    }
};

} // namespace

TEST_F(Registration, AFreshControllerSeesFifteenRequestsAndNoRead)
{
    // The value -1 stands for "did not return", so the check for RC_OK below cannot pass by
    // accident.
    int result = -1;
    EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }, &result), "");
    EXPECT_EQ(result, RC_OK);
    // Comparing the whole list proves the order and the count, and also that no GET was sent:
    // overwriting does not first look for an existing registration.
    EXPECT_EQ(m_sim.calls(), registrationCalls());

    const auto journal = m_sim.requests();
    // The provider as the object store writes the file again.
    EXPECT_EQ(json(journal[0].body), json(readAll("/opt/kavo/schemas/KAVOProvider_Vrel10.json").toStdString()));
    const std::string providerUri = sim::NamespaceStore::ProvidersUri + std::string("/1");
    EXPECT_TRUE(m_sim.redfish().tree().exists(providerUri));
    // The pages hold the defaults; every upload went as the file is stored.
    EXPECT_EQ(m_sim.redfish().namespaces().page(page(""))["ServiceVersion"].asString(), "2.4.0.0");
    EXPECT_TRUE(m_sim.redfish().namespaces().hasPage(page("systeminventory")));
    // A sample of the ten uploads, picked by journal index. Indices 7 and 8 carry the same file
    // because the Japanese and the English tool schema share one document. Index 9 is the first
    // settings upload, 11 the first of the task settings, and 14 the last request, the English
    // system inventory.
    const struct
    {
        size_t request;
        const char* file;
    } uploads[] = {
        {5, "KAVORegistryEN_Redfish_zipped.json.gz"}, {6, "KAVORegistryJP_Redfish_zipped.json.gz"},
        {7, "KAVOSchema_Redfish_zipped.json.gz"},     {8, "KAVOSchema_Redfish_zipped.json.gz"},
        {9, "KAVOSettingsSchema_Redfish_zipped.json.gz"},
        {11, "KAVOTasksettings_Redfish_zipped.json.gz"},
        {14, "KAVOSystemInventorySchema_Redfish_zipped.json.gz"},
    };
    for (const auto& upload : uploads) {
        SCOPED_TRACE(upload.file);
        const auto& record = journal.at(upload.request);
        EXPECT_EQ(record.header("Content-Encoding"), "gzip");
        // The raw body is compared byte for byte with the file, which shows that the stored
        // compressed data is sent unchanged and not packed again.
        EXPECT_EQ(QByteArray::fromStdString(record.rawBody), readAll(QStringLiteral("/opt/kavo/schemas/") + upload.file));
        EXPECT_TRUE(m_sim.redfish().uploads().stored(record.uri).isObject());
    }
    EXPECT_EQ(logCount("INFO", "Namespace path=/redfish/v1/systems/1/zorbkavo/\n"), 1);

    // Registered in this process: nothing more to send.
    EXPECT_EQ(m_session.adapter().initializeZorbKavoNS(false), RC_OK);
    EXPECT_EQ(m_sim.requests().size(), 15u);
    // Overwriting registers again.
    EXPECT_EQ(m_session.adapter().initializeZorbKavoNS(true), RC_OK);
    EXPECT_EQ(m_sim.requests().size(), 30u);
    // The line is written for both calls with true, the first one included although no provider
    // was there to overwrite. The call with false between them writes none.
    EXPECT_EQ(logCount("INFO", "Overwriting KAVO registration"), 2);
}

TEST_F(Registration, ARefusedProviderIsExplainedByTheControllerFacts)
{
    // The adapter tries a POST three times, so the failure has to be scripted three times. With
    // fewer, a repeat would reach the simulator's normal answer and the registration would go on.
    m_sim.script("POST", kProviders, 500, "{}", 3);
    EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }),
              "Communication to Vantor failed. If Vantor is configured in any of the higher security modes, then use "
              "kavo -set vantorusername=<username> vantorpassword=<password> to set the Vantor credentials.");
    // Nothing follows the three attempts: no page is put, and no removal is tried, because no
    // provider was created.
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>(3, "POST " + std::string(kProviders)));
}

TEST_F(Registration, AMissingProviderFileSendsNothing)
{
    // An installation without its provider document: an empty provider
    // would pass at a lenient controller.
    ASSERT_TRUE(QDir().mkpath("/tmp/bare/bin"));
    // The documents are looked up through bin/../schemas, so both directories must exist for the
    // path to resolve. The schemas directory stays empty, which makes the document the thing that
    // is missing and not its directory.
    ASSERT_TRUE(QDir().mkpath("/tmp/bare/schemas"));
    // The direct call reports the failure as a return code, while the complete registration below
    // turns the same failure into an exception. That second call still works with the bare
    // installation chosen here.
    EXPECT_EQ(m_session.adapter(true, "/tmp/bare/bin").registerZorbToolsNS(), RC_FAILURE);
    EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }),
              "Failed to register KAVO as external provider");
    EXPECT_TRUE(m_sim.requests().empty());
}

TEST_F(Registration, APageThatCannotBeMadeRemovesTheProviderAgain)
{
    // The system inventory page is absent from this table because its failure does not undo a
    // registration; it has a test of its own below.
    const struct
    {
        const char* page;
        const char* error;   // the ERROR line of the page
    } cases[] = {
        {"", "Failed to PUT values to ../schemas/KAVO.json page"},
        {"settings", "Failed to PUT values to ../schemas/KAVO.json/Settings page"},
        {"tasksettings",
         "Failed to PUT values to /redfish/v1/registrystore/registries/en/kavoreg.v2_4_0.kavoreg/ registries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        restart();
        // Three refusals use up the attempts at this one page. The pages before it in the sequence
        // are still put normally.
        m_sim.script("PUT", page(c.page), 500, "{}", 3);
        EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }),
                  "Internal error occurred while KAVO provider registration, KAVO provider deregistered successfully");
        const std::vector<std::string> all = m_sim.calls();
        // This guards the step back by six from the end, which would be undefined on a shorter
        // list. The shortest case, the root page, has seven requests: the POST, three PUTs, two
        // GETs and the DELETE.
        ASSERT_GE(all.size(), 6u);
        // After the last refused PUT the removal looks the provider up by walking the collection,
        // and deletes what it finds. No registry or schema is sent in between.
        EXPECT_EQ(std::vector<std::string>(all.end() - 6, all.end()),
                  (std::vector<std::string>{"PUT " + page(c.page), "PUT " + page(c.page), "PUT " + page(c.page),
                                            "GET " + std::string(kProviders), "GET " + std::string(kFirstProvider),
                                            "DELETE " + std::string(kFirstProvider)}));
        EXPECT_EQ(logCount("ERROR", c.error), 1);
        EXPECT_EQ(logCount("INFO", "KAVO provider deregistered successfully"), 1);
        // The recovery file is for a removal that failed; after a removal that worked there is
        // nothing to make up for later.
        EXPECT_FALSE(QFile::exists(kRecoveryFile));
        EXPECT_FALSE(m_sim.redfish().namespaces().named(page(""))) << "the provider is gone";
        EXPECT_FALSE(m_sim.redfish().namespaces().hasPage(page(""))) << "and its pages with it";
    }
}

TEST_F(Registration, APageAndTheRemovalFailingLeaveARecoveryFileThatTheNextRegistrationWorksOff)
{
    // Two failures are needed for the recovery file: a page that cannot be put, and then a
    // provider that cannot be deleted. Each is scripted for exactly three attempts, so both are
    // used up when the second registration below starts.
    m_sim.script("PUT", page("settings"), 500, "{}", 3);
    m_sim.script("DELETE", kFirstProvider, 500, "{}", 3);
    EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }),
              "Internal error occurred while KAVO provider registration, but not able to deregister KAVO provider");
    // Sequence 4 means that both the registries and the schemas are still to be put. The
    // interrupted registration stopped at its second page, before any upload, as the empty upload
    // store below confirms.
    EXPECT_EQ(json(readAll(kRecoveryFile).toStdString()), json("{\"RegisterSequence\": 4}"));
    EXPECT_EQ(logCount("ERROR", "Failed to deregister the external provider KAVO"), 1);
    EXPECT_EQ(logCount("ERROR", "Recovery file /opt/kavo/bin/../schemas/KAVORegisterSequence.json is created"), 1);
    EXPECT_TRUE(m_sim.redfish().uploads().uris().empty());

    // The next registration that succeeds puts the registries and schemas
    // once more for the interrupted one and removes the file.
    const size_t before = m_sim.requests().size();
    EXPECT_EQ(m_session.adapter().initializeZorbKavoNS(true), RC_OK);
    // The expected list is 25 requests: the 15 of a complete registration and then the ten uploads
    // again for the interrupted one. The file is worked off after the new registration, not before
    // it.
    std::vector<std::string> expected = registrationCalls();
    for (const auto& list : {registryCalls(), schemaCalls()})
        expected.insert(expected.end(), list.begin(), list.end());
    EXPECT_EQ(m_sim.calls(before), expected);
    EXPECT_FALSE(QFile::exists(kRecoveryFile));
}

TEST_F(Registration, TheSystemInventoryPageOnlyWarns)
{
    m_sim.script("PUT", page("systeminventory"), 500, "{}", 3);
    // Unlike the other pages, a refused inventory page neither raises an exception nor removes the
    // provider, so the call must return RC_OK.
    int result = -1;
    EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }, &result), "");
    EXPECT_EQ(result, RC_OK);
    EXPECT_EQ(logCount("INFO", "Unable to PUT default value in zorbkavo/systeminventory namespace"), 1);
    // The count is 15 plus the two repeats of the inventory PUT.
    EXPECT_EQ(m_sim.requests().size(), 17u) << "three attempts at the inventory, the rest as always";
    EXPECT_TRUE(m_sim.redfish().namespaces().hasPage(page("tasksettings")));
}

TEST_F(Registration, ARefusedUploadStopsItsKindAndTheRegistrationStillSucceeds)
{
    // Each kind of upload stops at its first refusal. With the first registry refused, the second
    // is dropped and the eight schemas still go: 15 - 1 = 14. With the first schema refused, the
    // seven others are dropped: 1 POST, 4 pages, 2 registries and 1 schema make 8.
    const struct
    {
        ToviUri refused;
        ToviUri notSent;
        size_t requests;
        const char* warning;
    } cases[] = {
        {ToviUri::RegistryEn, ToviUri::RegistryJp, 14,
         "Failed to PUT values to /redfish/v1/registrystore/registries/en/kavoreg.v2_4_0.kavoreg/ registries"},
        {ToviUri::SchemaToolJp, ToviUri::SchemaToolEn, 8,
         "Failed to PUT values to /redfish/v1/schemastore/en/KAVO.v2_4_0.json/ schemas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(uri(c.refused));
        restart();
        // One scripted answer is enough here, since a compressed upload gets a single attempt,
        // unlike the JSON requests.
        m_sim.script("PUT", uri(c.refused), 500);
        int result = -1;
        EXPECT_EQ(raised([&] { return m_session.adapter().initializeZorbKavoNS(true); }, &result), "");
        EXPECT_EQ(result, RC_OK);
        EXPECT_EQ(m_sim.requests().size(), c.requests) << "a compressed upload is not repeated";
        // The request count says how many uploads were dropped; this loop says that the partner of
        // the refused one is among them.
        for (const std::string& call : m_sim.calls())
            EXPECT_NE(call, "PUT " + uri(c.notSent));
        EXPECT_EQ(
            logCount("INFO",
                     QStringLiteral("Failed to register schema for %1").arg(m_session.adapter().uriOf(c.refused))),
            1);
        EXPECT_EQ(logCount("WARN", c.warning), 1);
    }
}

TEST_F(Registration, TheRecoveryFileNamesWhatIsLeftToPut)
{
    // Sequence 1 leaves only the eight schemas to put. Sequence 4, or a document without the
    // member, leaves the two registries and the eight schemas, ten in all.
    const struct
    {
        const char* name;
        const char* content;     // nullptr: no file
        const char* refused;     // a compressed upload answered 500, or nullptr
        size_t requests;
        // The file stays when a registry is refused or when it cannot be parsed. A refused schema
        // ends the uploads too, but the file is removed all the same.
        bool kept;
    } cases[] = {
        {"schemas only", "{\"RegisterSequence\": 1}", nullptr, 8, false},
        {"schemas only, one refused", "{\"RegisterSequence\": 1}", "/redfish/v1/schemastore/jp/KAVO.v2_4_0.json/", 1,
         false},
        {"registries and schemas", "{\"RegisterSequence\": 4}", nullptr, 10, false},
        {"no sequence", "{\"Other\": 4}", nullptr, 10, false},
        {"registry refused", "{\"RegisterSequence\": 4}",
         "/redfish/v1/registrystore/registries/en/kavoreg.v2_4_0.kavoreg/", 1, true},
        {"unreadable", "RegisterSequence = 4", nullptr, 0, true},
        {"none", nullptr, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // The case without a file depends on this removal, because the case before it leaves its
        // file in place.
        QFile::remove(kRecoveryFile);
        if (c.content)
            writeRecoveryFile(c.content);
        if (c.refused)
            m_sim.script("PUT", c.refused, 500);
        m_session.adapter().initMsgCtgAndSchema();
        EXPECT_EQ(m_sim.requests().size(), c.requests);
        EXPECT_EQ(QFile::exists(kRecoveryFile), c.kept);
        if (c.requests == 8) {
            EXPECT_EQ(m_sim.calls(), schemaCalls());
        }
        // Only content that cannot be parsed is logged as a failed read. A missing file is the
        // normal state and passes without this message.
        EXPECT_EQ(logCount("INFO", "Failed to read from file ../schemas/KAVORegisterSequence.json"),
                  std::string(c.name) == "unreadable" ? 1 : 0);
    }
}

TEST_F(Registration, TheLinksWalkTakesEachProvidersFirstMatchAndStopsWhenBothAreFound)
{
    const std::string tool = kToolRoot;
    const std::string manager = kManagerRoot;
    // The walk takes at most one match from each provider. Where the manager's resource stands
    // before the tool's in the same provider, the tool's is passed over. A tool resource without a
    // type does not count as a match, so the walk goes on to the next provider.
    const struct
    {
        const char* name;
        // Each string becomes one provider, numbered from 1 in this order, which is where the
        // expected provider links come from.
        std::vector<std::string> providers;   // "Resources" arrays
        std::string providerLink, toolLink, type, serverSettings;   // "kept" when not found
        // One GET for the collection and one for each provider visited. In the case with three
        // providers both links are known after the second, so the count is 3 and not 4.
        size_t gets;
    } cases[] = {
        {"in two providers",
         {"[{\"href\":\"" + tool + "\",\"Type\":\"T1\"}]", "[{\"href\":\"" + manager + "\"}]"},
         "/redfish/v1/Providers/1", tool, "T1", manager, 3},
        {"a provider's first match only",
         {"[{\"href\":\"" + manager + "\"},{\"href\":\"" + tool + "\",\"Type\":\"T1\"}]"},
         "kept", "kept", "kept", manager, 2},
        {"a resource without href is skipped",
         {"[{\"Type\":\"X\"},{\"href\":\"" + tool + "\",\"Type\":\"T1\"}]"},
         "/redfish/v1/Providers/1", tool, "T1", "kept", 2},
        {"a tool resource without Type is not taken",
         {"[{\"href\":\"" + tool + "\"}]", "[{\"href\":\"" + tool + "\",\"Type\":\"T2\"}]"},
         "/redfish/v1/Providers/2", tool, "T2", "kept", 3},
        {"the walk stops when both are found",
         {"[{\"href\":\"" + manager + "\"}]", "[{\"href\":\"" + tool + "\",\"Type\":\"T1\"}]",
          "[{\"href\":\"" + tool + "\",\"Type\":\"T3\"}]"},
         "/redfish/v1/Providers/2", tool, "T1", manager, 3},
        {"nothing of ours", {"[{\"href\":\"/redfish/v1/systems/1/other/\",\"Type\":\"O\"}]"},
         "kept", "kept", "kept", "kept", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        for (const std::string& resources : c.providers)
            m_sim.redfish().addProvider(json("{\"Name\":\"P\",\"Resources\":" + resources + "}"));
        // The four outputs start with a marker, which shows that the walk leaves an output alone
        // when it finds nothing for it. The return code does not tell: it is RC_OK even when no
        // provider matches.
        QString providerLink = "kept", toolLink = "kept", type = "kept", serverSettings = "kept";
        EXPECT_EQ(
            m_session.adapter().getToviLinksForZorbToolsAndOSSettings(providerLink, toolLink, type, serverSettings),
            RC_OK);
        EXPECT_EQ(providerLink.toStdString(), c.providerLink);
        EXPECT_EQ(toolLink.toStdString(), c.toolLink);
        EXPECT_EQ(type.toStdString(), c.type);
        EXPECT_EQ(serverSettings.toStdString(), c.serverSettings);
        EXPECT_EQ(m_sim.requests().size(), c.gets);
    }
}

TEST_F(Registration, TheLegacyLinksWalkReadsTheLinksMember)
{
    // Here the collection lists its providers under "links" and "Member" with "href" keys. The
    // documents are set directly in the tree, so the provider numbers 7 and 8 are free choices of
    // this test.
    m_sim.redfish().tree().set(
        "/rest/v1/Providers",
        json(R"({"links": {"Member": [{"href": "/rest/v1/Providers/7"}, {"href": "/rest/v1/Providers/8"}]}})"));
    m_sim.redfish().tree().set("/rest/v1/Providers/7",
                               json(R"({"Resources": [{"href": "/rest/v1/systems/1/zorbserversettings"}]})"));
    m_sim.redfish().tree().set(
        "/rest/v1/Providers/8",
        json(R"({"Resources": [{"href": "/rest/v1/systems/1/zorbkavo", "Type": "ZorbKavo.2.4.0"}]})"));
    // The server settings are in provider 7 and the tool in provider 8, so both must be read. The
    // provider link is that of the tool's provider, not the manager's. The resource links have no
    // closing slash and are handed back as they stand.
    QString providerLink, toolLink, type, serverSettings;
    EXPECT_EQ(
        m_session.adapter(false).getToviLinksForZorbToolsAndOSSettings(providerLink, toolLink, type, serverSettings),
        RC_OK);
    EXPECT_EQ(providerLink, "/rest/v1/Providers/8");
    EXPECT_EQ(toolLink, "/rest/v1/systems/1/zorbkavo");
    EXPECT_EQ(type, "ZorbKavo.2.4.0");
    EXPECT_EQ(serverSettings, "/rest/v1/systems/1/zorbserversettings");
    EXPECT_EQ(m_sim.calls(), (std::vector<std::string>{"GET /rest/v1/Providers", "GET /rest/v1/Providers/7",
                                                       "GET /rest/v1/Providers/8"}));
}

// Two registrations leave two providers of the tool: both go, and with them
// the tool's pages; the manager's provider stays. A DELETE refused is the
// result, and the other providers are still deleted.
TEST_F(Registration, DeregistrationDeletesEveryProviderOfTheTool)
{
    // With true the simulator also receives the manager's provider. The numbers are then 1 for the
    // tool, 2 for the manager and 3 for the tool's second registration.
    m_sim.registerProviders(true);
    m_sim.registerProviders();
    EXPECT_EQ(m_session.adapter().deregisterZorbToolsNS(), RC_OK);
    // The whole collection is read before the first DELETE, so removing a provider cannot disturb
    // the walk. Unlike the links walk, this one does not stop at the first provider of the tool.
    EXPECT_EQ(m_sim.calls(),
              (std::vector<std::string>{"GET " + std::string(kProviders), "GET /redfish/v1/Providers/1",
                                        "GET /redfish/v1/Providers/2", "GET /redfish/v1/Providers/3",
                                        "DELETE /redfish/v1/Providers/1", "DELETE /redfish/v1/Providers/3"}));
    EXPECT_FALSE(m_sim.redfish().namespaces().named(kToolRoot));
    EXPECT_TRUE(m_sim.redfish().namespaces().named(kManagerRoot));

    restart();
    m_sim.registerProviders();
    m_sim.registerProviders();
    m_sim.script("DELETE", kFirstProvider, 500, "{}", 3);
    // The error of the first provider is returned although the second DELETE succeeds; a later
    // success does not cover an earlier failure.
    EXPECT_EQ(m_session.adapter().deregisterZorbToolsNS(), RC_HTTP_500);
    EXPECT_EQ(m_sim.calls().back(), "DELETE /redfish/v1/Providers/2");
    EXPECT_TRUE(m_sim.redfish().namespaces().named(kToolRoot)) << "the first provider still names it";
    EXPECT_EQ(logCount("ERROR", QString("Failed to remove the KAVO provider ") + kFirstProvider), 1);
}

TEST_F(Registration, DeregistrationDeletesOnlyAProviderItFound)
{
    // No registration: nothing is deleted, not even an empty URI.
    EXPECT_EQ(m_session.adapter().deregisterZorbToolsNS(), RC_FAILURE);
    EXPECT_EQ(m_sim.calls(), std::vector<std::string>{"GET " + std::string(kProviders)});
    // A failed walk finds nothing either.
    m_sim.script("GET", kProviders, 500, "{}", 3);
    EXPECT_EQ(m_session.adapter().deregisterZorbToolsNS(), RC_FAILURE);
    // One GET from the empty collection above and three attempts at the refused one make four,
    // with no DELETE among them.
    EXPECT_EQ(m_sim.requests().size(), 4u);

    m_sim.registerProviders(true);
    EXPECT_EQ(m_session.adapter().deregisterZorbToolsNS(), RC_OK);
    EXPECT_EQ(m_sim.calls().back(), "DELETE " + std::string(kFirstProvider));
    EXPECT_FALSE(m_sim.redfish().namespaces().named(kToolRoot));
    EXPECT_TRUE(m_sim.redfish().namespaces().named(kManagerRoot)) << "the manager's provider stays";
}

TEST_F(Registration, AToolNamespaceTheControllerDoesNotKnowIsRegisteredAndReadAgain)
{
    CZorbToolsNS tool;
    EXPECT_EQ(m_session.adapter().get(QString(), tool, QString()), RC_OK);
    // The fresh simulator has no tool page, so the read is tried three times before the
    // registration starts. One more GET then fetches the page that the registration has put: 3 +
    // 15 + 1 = 19 requests.
    std::vector<std::string> expected(3, "GET " + page(""));
    const std::vector<std::string> registration = registrationCalls();
    expected.insert(expected.end(), registration.begin(), registration.end());
    expected.push_back("GET " + page(""));
    EXPECT_EQ(m_sim.calls(), expected);
    bool ok = false;
    // The version comes from the default page, so the caller's object holds the answer of the last
    // GET and not that of the failed reads.
    EXPECT_EQ(tool.gs("ServiceVersion", ok), "2.4.0.0");

    // The manager's server settings are never registered by the program.
    const size_t before = m_sim.requests().size();
    COperatingSystemSettingsNS baseline;
    EXPECT_EQ(m_session.adapter().getOperatingSystemSettingsNS(baseline), RC_HTTP_404);
    EXPECT_EQ(m_sim.calls(before), std::vector<std::string>(3, "GET " + std::string(kManagerRoot) +
                                                             "firmwaredriverbaselinesettings/"));
}

// Only a page of the tool's own leads to the registration when the
// controller does not know it; a 404 for any other page (the manager's, the
// controller's task queue) is that page's own answer: no provider is posted
// and no default page written over a live one.
TEST_F(Registration, OnlyAToolPageTheControllerDoesNotKnowIsRegistered)
{
    // The four tool pages are those that a registration puts, so reading one again can succeed.
    // For the others a registration would create nothing under the requested URI.
    const struct
    {
        const char* name;
        const char* subName;
        bool registers;
    } cases[] = {
        {"", "", true},
        {"settings", "", true},
        {"systeminventory", "", true},
        {"tasksettings", "", true},
        {"zorbserversettings", "firmwaredriverbaselinesettings", false},
        {"zorbserversettings", "halyardtasksettings", false},
        {"updatetaskqueue", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.subName);
        restart();
        const std::string uri = m_session.adapter().namespaceUri(c.name, c.subName, true).toStdString();
        // The 404 is forced so that a page which the simulator may already hold is unknown as
        // well. It lasts for three attempts, which leaves the GET after the registration to be
        // answered normally.
        m_sim.script("GET", uri, 404, "{}", 3);
        CHIntent document;
        EXPECT_EQ(m_session.adapter().get(c.name, document, c.subName), c.registers ? RC_OK : RC_HTTP_404);
        std::vector<std::string> expected(3, "GET " + uri);
        if (c.registers) {
            const std::vector<std::string> registration = registrationCalls();
            expected.insert(expected.end(), registration.begin(), registration.end());
            expected.push_back("GET " + uri);
        }
        EXPECT_EQ(m_sim.calls(), expected);
    }
}

TEST_F(Registration, TheNamespaceExistsOnAFreshControllerOnceItIsRegistered)
{
    EXPECT_TRUE(m_session.adapter().doesZorbKavoNameSpaceExists());
    // The check is not a plain look: it reads the page, finds it unknown, registers, and reads
    // again, as the sum of its requests shows. It answers true because of its own registration.
    EXPECT_EQ(m_sim.requests().size(), 3u + 15u + 1u);
    // A registration that fails in a read reaches the reader's caller.
    restart();
    m_sim.script("POST", kProviders, 500, "{}", 3);
    CZorbToolsNS tool;
    // A read normally reports failure by its return code, but the exception of a refused provider
    // passes through it, so callers of a read must expect both.
    EXPECT_THROW(m_session.adapter().get(QString(), tool, QString()), std::runtime_error);
}
