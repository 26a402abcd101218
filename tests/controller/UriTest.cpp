// Where the REST adapter sends its requests: the URI and file table of both
// controller generations, pinned by hand, and the URI of each namespace as
// the requests reach the simulator.
#include "ControllerTest.h"

#include "CHalyardTaskSettingsNS.h"
#include "COperatingSystemSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CVantorTaskQueueNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"

#include <functional>

using namespace kavotest;

// Compares both forms of each listed entry with literal strings. The expected values are written
// out because no single rule turns one form into the other: the version v2_4_0 becomes 2.4.0, some
// names change to small letters, and file names differ in a suffix or a word. The test needs no
// simulator, as toviUri() is called directly with the entry and the generation.
TEST(ToviUriTable, BothFormsOfEveryEntry)
{
    struct Row
    {
        ToviUri entry;
        // Expected when the second argument is true. Service URIs end in a slash in this form and
        // without one in the legacy form; the schema file paths and the OEM key have none in
        // either.
        const char* redfish;
        const char* legacy;
    } rows[] = {
        {ToviUri::ProvidersCollection, "/redfish/v1/Providers/", "/rest/v1/Providers"},
        {ToviUri::ManagersCollection, "/redfish/v1/Managers/", "/rest/v1/Managers"},
        {ToviUri::RegistryEn, "/redfish/v1/registrystore/registries/en/kavoreg.v2_4_0.kavoreg/",
         "/rest/v1/registrystore/registries/en/kavoreg.2.4.0"},
        {ToviUri::RegistryJp, "/redfish/v1/registrystore/registries/jp/kavoreg.v2_4_0.kavoreg/",
         "/rest/v1/registrystore/registries/jp/kavoreg.2.4.0"},
        {ToviUri::SchemaToolEn, "/redfish/v1/schemastore/en/KAVO.v2_4_0.json/", "/rest/v1/schemastore/en/kavo.2.4.0"},
        {ToviUri::SchemaSettingsEn, "/redfish/v1/schemastore/en/KAVOSettings.v2_4_0.json/",
         "/rest/v1/schemastore/en/kavosettings.2.4.0"},
        {ToviUri::SchemaTaskSettingsEn, "/redfish/v1/schemastore/en/KAVOTaskSettings.v2_4_0.json/",
         "/redfish/v1/schemastore/en/KAVOTaskSettings.2.4.0"},
        {ToviUri::SchemaSystemInventoryEn, "/redfish/v1/schemastore/en/KAVOSystemInventory.v2_4_0.json/",
         "/rest/v1/schemastore/en/kavosysteminventory.2.4.0"},
        {ToviUri::SchemaToolJp, "/redfish/v1/schemastore/jp/KAVO.v2_4_0.json/", "/rest/v1/schemastore/jp/kavo.2.4.0"},
        {ToviUri::SchemaSettingsJp, "/redfish/v1/schemastore/jp/KAVOSettings.v2_4_0.json/",
         "/rest/v1/schemastore/jp/kavosettings.2.4.0"},
        {ToviUri::SchemaTaskSettingsJp, "/redfish/v1/schemastore/jp/KAVOTaskSettings.v2_4_0.json/",
         "/redfish/v1/schemastore/jp/KAVOTaskSettings.2.4.0"},
        {ToviUri::SchemaSystemInventoryJp, "/redfish/v1/schemastore/jp/KAVOSystemInventory.v2_4_0.json/",
         "/rest/v1/schemastore/jp/kavosysteminventory.2.4.0"},
        {ToviUri::DateTime, "/redfish/v1/Managers/1/DateTime/", "/rest/v1/Managers/1/DateTime"},
        {ToviUri::ProviderFile, "../schemas/KAVOProvider_Vrel10.json", "../schemas/KAVOProvider.json"},
        {ToviUri::RegistryFileEn, "../schemas/KAVORegistryEN_Redfish_zipped.json.gz",
         "../schemas/KAVORegistryEN_Legacy_zipped.json.gz"},
        {ToviUri::RegistryFileJp, "../schemas/KAVORegistryJP_Redfish_zipped.json.gz",
         "../schemas/KAVORegistryJP_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileTool, "../schemas/KAVOSchema_Redfish_zipped.json.gz",
         "../schemas/KAVOSchema_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileSettings, "../schemas/KAVOSettingsSchema_Redfish_zipped.json.gz",
         "../schemas/KAVOSettingsSchema_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileTaskSettings, "../schemas/KAVOTasksettings_Redfish_zipped.json.gz",
         "../schemas/KAVOTasksettings_Legacy_zipped.json.gz"},
        {ToviUri::SchemaFileSystemInventory, "../schemas/KAVOSystemInventorySchema_Redfish_zipped.json.gz",
         "../schemas/KAVOSystemInventorySchema_Legacy_zipped.json.gz"},
        {ToviUri::OemKey, "Zorbe", "Zorb"},
        {ToviUri::ServerSettingsBase, "/redfish/v1/systems/1/zorbserversettings/", "/rest/v1/systems/1/zorbserversettings"},
        {ToviUri::ToolBase, "/redfish/v1/systems/1/zorbkavo/", "/rest/v1/systems/1/zorbkavo"},
        {ToviUri::SettingsDefaultFile, "../schemas/KAVOSettings_Vrel10.json", "../schemas/KAVOSettings.json"},
    };
    // No row stops the loop, because EXPECT_EQ goes on after a mismatch; one run therefore shows
    // each entry that differs.
    for (const Row& row : rows) {
        EXPECT_EQ(toviUri(row.entry, true), row.redfish);
        EXPECT_EQ(toviUri(row.entry, false), row.legacy);
    }
}

namespace {

// Records which URIs the adapter really requests. The roots are registered beforehand, since an
// adapter that had to search for them would send further requests and the tests that expect
// exactly one per read would fail. urisOf() brackets a call with two looks at the simulator's
// journal and returns the URIs added in between; what the call itself returned plays no part.
class NamespaceUris : public ControllerTest
{
protected:
    // The tool's and the manager's roots of both forms are named, so that
    // each read is one request (answered 204).
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_sim.registerProviders(true);
        // The legacy root is given without a closing slash, the form in which the legacy URIs are
        // expected below.
        m_sim.registerProviders(false, "/rest/v1/systems/1/zorbkavo");
        // The manager's root in its legacy form gets a provider of its own, with the link under
        // "href".
        m_sim.redfish().addProvider(
            kavotest::json("{\"Resources\":[{\"href\":\"/rest/v1/systems/1/zorbserversettings\"}]}"));
    }

    // The URIs of the requests a call made.
    std::vector<std::string> urisOf(const std::function<void()>& call)
    {
        // The journal's length serves as a bookmark: with 5 requests before and 6 after, the entry
        // at index 5 is the one this call made.
        const size_t before = m_sim.requests().size();
        call();
        std::vector<std::string> uris;
        // Held as a copy taken after the call, so the loop's bound and its entries come from the
        // same state of the journal.
        const auto journal = m_sim.requests();
        for (size_t i = before; i < journal.size(); ++i)
            uris.push_back(journal[i].uri);
        return uris;
    }
};

using Read = std::function<int(CToviAdapter&)>;

struct UriCase
{
    const char* name;
    // Creates its own empty namespace object, has the adapter read into it and hands back the
    // return code, which the test ignores because only the request matters.
    Read read;
    const char* redfish;
    // The task queue has no legacy form, so its read must end without a request there.
    const char* legacy;   // nullptr: nothing is sent
};

} // namespace

TEST_F(NamespaceUris, EveryNamespaceOfBothGenerations)
{
    const UriCase cases[] = {
        {"tool", [](CToviAdapter& a) { CZorbToolsNS d; return a.getZorbToolsNS(d); },
         "/redfish/v1/systems/1/zorbkavo/", "/rest/v1/systems/1/zorbkavo"},
        {"settings", [](CToviAdapter& a) { CZorbToolsSettingsNS d; return a.getZorbToolsSettingsNS(d); },
         "/redfish/v1/systems/1/zorbkavo/settings/", "/rest/v1/systems/1/zorbkavo/settings"},
        {"task settings", [](CToviAdapter& a) { CTaskSettingsNS d; return a.getTaskSettingsNS(d); },
         "/redfish/v1/systems/1/zorbkavo/tasksettings/", "/rest/v1/systems/1/zorbkavo/tasksettings"},
        {"system inventory",
         [](CToviAdapter& a) { CZorbToolsSystemInventoryNS d; return a.getZorbToolsSystemInventoryNS(d); },
         "/redfish/v1/systems/1/zorbkavo/systeminventory/", "/rest/v1/systems/1/zorbkavo/systeminventory"},
        {"firmware baseline",
         [](CToviAdapter& a) { COperatingSystemSettingsNS d; return a.getOperatingSystemSettingsNS(d); },
         "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/",
         "/rest/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings"},
        {"manager's task settings",
         [](CToviAdapter& a) { CHalyardTaskSettingsNS d; return a.getHalyardTaskSettingsNS(d); },
         "/redfish/v1/systems/1/zorbserversettings/tasksettings/",
         "/rest/v1/systems/1/zorbserversettings/tasksettings"},
        {"task queue", [](CToviAdapter& a) { CVantorTaskQueueNS d; return a.getVantorTaskQueueNS(d); },
         "/redfish/v1/updateService/updatetaskqueue/", nullptr},
    };
    // The same cases run for both generations, and only the expected column changes with the flag.
    for (bool vrel10 : {true, false}) {
        // Drops the adapter of the previous round, so that the next line gets one built for the
        // generation now under test.
        m_session.reset();
        CToviAdapter& adapter = m_session.adapter(vrel10);
        for (const UriCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (vrel10 ? " (Redfish)" : " (legacy)"));
            const char* expected = vrel10 ? c.redfish : c.legacy;
            const auto uris = urisOf([&] { c.read(adapter); });
            // The legacy task queue: an empty list is the whole expectation, and the continue
            // keeps the checks below from demanding a request.
            if (!expected) {
                EXPECT_TRUE(uris.empty());
                continue;
            }
            // An assertion rather than an expectation, because uris[0] would be out of range on an
            // empty list. A count above 1 would mean that the adapter looked for a root first.
            ASSERT_EQ(uris.size(), 1u);
            EXPECT_EQ(uris[0], expected);
        }
    }
}

// Follows the names given to get() and putPatch() to their URIs. The manager's task settings are
// chosen by the last name in any of three spellings, for reads and for a PATCH alike. Other writes
// go below the tool's root: "settings" is appended to it, and an empty name addresses the root
// itself.
TEST_F(NamespaceUris, ManagersTaskSettingsInAnyCaseAndWrites)
{
    CHIntent document;
    // One document serves all the calls; its content is of no interest here, as just the method
    // and the URI are compared.
    document.amm("TaskSettings", QStringList());
    struct Case
    {
        // Captures by reference, so the shared document and the session must outlive the table,
        // which they do within this test.
        std::function<void()> call;
        const char* method;
        const char* uri;
    } cases[] = {
        {[&] { m_session.adapter().get("zorbserversettings", document, "HalyardTaskSettings"); }, "GET",
         "/redfish/v1/systems/1/zorbserversettings/tasksettings/"},
        {[&] { m_session.adapter().get("zorbserversettings", document, "HALYARDTASKSETTINGS"); }, "GET",
         "/redfish/v1/systems/1/zorbserversettings/tasksettings/"},
        {[&] { m_session.adapter().putPatch(&document, "zorbserversettings", REST_PATCH, "halyardtasksettings"); },
         "PATCH", "/redfish/v1/systems/1/zorbserversettings/tasksettings/"},
        {[&] { m_session.adapter().putPatch(&document, "settings", REST_PUT, QString()); }, "PUT",
         "/redfish/v1/systems/1/zorbkavo/settings/"},
        // The task queue has a URI of its own for reads only.
        {[&] { m_session.adapter().putPatch(&document, "updatetaskqueue", REST_PUT, QString()); }, "PUT",
         "/redfish/v1/systems/1/zorbkavo/updatetaskqueue/"},
        {[&] { m_session.adapter().putPatch(&document, QString(), REST_PUT, QString()); }, "PUT",
         "/redfish/v1/systems/1/zorbkavo/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // Taken anew for each case, since the journal keeps growing over the loop.
        const size_t before = m_sim.requests().size();
        c.call();
        const auto journal = m_sim.requests();
        // Guards the index below. More than one request is allowed here, unlike in the test above,
        // and the first one after the call is the one compared.
        ASSERT_GT(journal.size(), before);
        // The method tells cases with the same URI apart: the manager's task settings are reached
        // by two GETs and one PATCH.
        EXPECT_EQ(journal[before].method, c.method);
        EXPECT_EQ(journal[before].uri, c.uri);
    }
}
