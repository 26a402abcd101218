// The cost of a warm strict read through the namespace interface (mutex,
// loaded check, kind check, read in the cache) against CHIntent::gs on the
// same document, measured in one run by alternating the two forms:
//
//   warm_read_settings    "Settings" of 20 members, its last member
//   warm_read_inventory   "SystemInventory" of 200 components, "NodeStatus"
//
// Each iteration reads 1000 times on both sides; counter ratio = interface
// time / gs time. A whole-document copy per read would show as a ratio that
// grows with the document.
//
// Run from outside, the program runs itself inside a host sandbox: the
// interface loads the documents once from the in-process simulator. No
// logger is set up.
#include "BenchAlternate.h"
#include "BenchSandbox.h"

#include "BenchController.h"


#include <json/json.h>

#include <memory>

namespace {

constexpr int kReads = 1000;
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";

Json::Value settingsPage()
{
    Json::Value page;
    page["UriBaseline"] = "None";
    page["AdditionalBaseline"] = "None";
    page["RequestStatus"] = "Idle";
    page["OperationMode"] = "Online";
    page["RebootOptions"]["Action"] = "IfNeeded";
    page["RebootOptions"]["DelaySeconds"] = 60;
    page["RebootOptions"]["RebootMessage"] = "";
    page["RebootAllowed"] = false;
    for (int k = 0; page.size() < 20; ++k)
        page["Member" + std::to_string(k)] = "value " + std::to_string(k);
    page["MessageID"] = "Success";
    return page;
}

Json::Value inventoryPage()
{
    Json::Value page;
    for (int k = 0; k < 200; ++k) {
        Json::Value component;
        component["ComponentName"] = "Component " + std::to_string(k);
        component["ComponentFileName"] = "component-" + std::to_string(k) + ".zip";
        component["VersionInBaseline"] = "1.2." + std::to_string(k);
        component["InstalledVersion"] = "1.1." + std::to_string(k);
        component["PreviousInstalledVersion"] = "1.0";
        component["DeploymentResult"] = "Success";
        component["ReasonForFailedDependency"] = "";
        page["ComponentInventory"].append(component);
    }
    page["ComponentCount"] = 200;
    page["NodeStatus"] = "ReadyToDeploy";
    return page;
}

struct Setup : kavobench::Controller
{
    Setup()
    {
        services->redfish.namespaces().setPage(kSettings, settingsPage());
        services->redfish.namespaces().setPage(kInventory, inventoryPage());
    }
};

Setup* g_setup = nullptr;

// Reads `member` of `ns` through the interface against gs on a copy of the
// same cached document.
void warmRead(benchmark::State& state, const CHIntent& document, const QString& ns, const QString& member)
{
    CToviInterface& tovi = *g_setup->tovi;
    const QString expected = tovi.getString(ns, member);   // loads it
    kavobench::alternate(
        state,
        [&] {
            bool ok = false;
            int length = 0;
            for (int k = 0; k < kReads; ++k)
                length += document.gs(member, ok).size();
            benchmark::DoNotOptimize(length);
            return ok && length == kReads * expected.size();
        },
        [&] {
            int length = 0;
            for (int k = 0; k < kReads; ++k)
                length += tovi.getString(ns, member).size();
            benchmark::DoNotOptimize(length);
            return length == kReads * expected.size() && !expected.isEmpty();
        });
}

void warm_read_settings(benchmark::State& state)
{
    const CZorbToolsSettingsNS document = g_setup->tovi->getZorbToolsSettingsNS();
    // The page comes in key order: "UriBaseline" is the last of the 20.
    warmRead(state, document, QStringLiteral("Settings"), QStringLiteral("UriBaseline"));
}

void warm_read_inventory(benchmark::State& state)
{
    CZorbToolsSystemInventoryNS document;
    g_setup->tovi->getZorbToolsSystemInventoryNS(document);
    warmRead(state, document, QStringLiteral("SystemInventory"), QStringLiteral("NodeStatus"));
}

BENCHMARK(warm_read_settings)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(warm_read_inventory)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
