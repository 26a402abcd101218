// The cost of the REST adapter's road over the bare Redfish client, against
// the in-process controller simulator, measured in one run by alternating
// the two forms in every iteration:
//
//   get_gateway_vs_client   a GET of a small document through
//                           CToviAdapter::performTovicalls (call lock,
//                           attempt loop, error-body reader) against
//                           CRedfishLib::executeRedfishCall alone;
//                           counter ratio = gateway time / client time
//   settings_read_vs_parse  getZorbToolsSettingsNS (URI, gateway, document
//                           read, class check, copy) against
//                           executeRedfishCall plus a bare JsonCpp parse of
//                           the same answer; counter ratio as above
//   registration_vs_client  initializeZorbKavoNS(true) (installed files read,
//                           documents built and checked, 15 requests each
//                           under the call lock) against the same 15 requests
//                           with bodies prepared beforehand, straight through
//                           the client; counter ratio as above
//
// Run from outside, the program runs itself inside a host sandbox: the
// adapter's call lock lives in /tmp and the simulator at the host's device
// names. No logger is set up, so neither side pays for log lines.
#include "BenchAlternate.h"
#include "BenchSandbox.h"

#include "CHIntent.h"
#include "CRedfishLib.h"
#include "CToviAdapter.h"
#include "CZorbToolsSettingsNS.h"
#include "GlobalConstants.h"
#include "SimController.h"
#include "SimServices.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <functional>
#include <memory>

namespace {

const char* const kSmall = "/redfish/v1/Managers/1";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";

struct Controller
{
    Controller()
    {
        services.reset(new vantorsim::Services(sim));
        sim.journal().setRecording(false);
        services->blobs.journal().setRecording(false);
        sim.start();
        Json::Value manager;
        manager["Id"] = "1";
        manager["Name"] = "Manager";
        services->redfish.tree().set(kSmall, manager);
    }
    vantorsim::Controller sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> services;
};

using kavobench::alternate;

void get_gateway_vs_client(benchmark::State& state)
{
    CRedfishLib client(QString(), QString(), true);
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
    const CHIntent none;
    alternate(
        state,
        [&] {
            QByteArray out;
            return client.executeRedfishCall(REST_GET, kSmall, QString(), out, 0) == 0;
        },
        [&] {
            QByteArray out;
            return adapter.performTovicalls(REST_GET, kSmall, out, none) == 0;
        });
}

void settings_read_vs_parse(benchmark::State& state)
{
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
    CZorbToolsSettingsNS defaults;
    if (adapter.initZorbToolsSettingsNS(defaults) != 0) {
        state.SkipWithError("the settings namespace could not be created");
        return;
    }
    CRedfishLib client(QString(), QString(), true);
    alternate(
        state,
        [&] {
            QByteArray out;
            if (client.executeRedfishCall(REST_GET, kSettings, QString(), out, 0) != 0)
                return false;
            Json::Value document;
            Json::CharReaderBuilder builder;
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            return reader->parse(out.constData(), out.constData() + out.size(), &document, nullptr);
        },
        [&] {
            CZorbToolsSettingsNS document;
            return adapter.getZorbToolsSettingsNS(document) == 0;
        });
}

QByteArray installedFile(const char* name)
{
    QFile file(QStringLiteral("/opt/kavo/schemas/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The request bodies of a registration, in its order, as the adapter sends
// them.
struct RegistrationRequests
{
    QString provider;
    std::vector<std::pair<QString, QString>> pages;        // URI, JSON body
    std::vector<std::pair<QString, QByteArray>> uploads;   // URI, compressed body
};

RegistrationRequests registrationRequests(const CToviAdapter& adapter)
{
    RegistrationRequests r;
    r.provider = QString::fromUtf8(installedFile("KAVOProvider_Vrel10.json"));
    // The tool's defaults already hold the staging folder and version the
    // adapter sets.
    r.pages = {{adapter.namespaceUri("", "", false), QString::fromUtf8(installedFile("KAVO.json"))},
               {adapter.namespaceUri("settings", "", false), QString::fromUtf8(installedFile("KAVOSettings_Vrel10.json"))},
               {adapter.namespaceUri("systeminventory", "", false), QStringLiteral("{}")},
               {adapter.namespaceUri("tasksettings", "", false), QString::fromUtf8(installedFile("KAVOTasksettings.json"))}};
    const QByteArray registryEn = installedFile("KAVORegistryEN_Redfish_zipped.json.gz");
    const QByteArray registryJp = installedFile("KAVORegistryJP_Redfish_zipped.json.gz");
    r.uploads = {{adapter.uriOf(ToviUri::RegistryEn), registryEn}, {adapter.uriOf(ToviUri::RegistryJp), registryJp}};
    const struct
    {
        const char* file;
        ToviUri japanese, english;
    } schemas[] = {
        {"KAVOSchema_Redfish_zipped.json.gz", ToviUri::SchemaToolJp, ToviUri::SchemaToolEn},
        {"KAVOSettingsSchema_Redfish_zipped.json.gz", ToviUri::SchemaSettingsJp, ToviUri::SchemaSettingsEn},
        {"KAVOTasksettings_Redfish_zipped.json.gz", ToviUri::SchemaTaskSettingsJp, ToviUri::SchemaTaskSettingsEn},
        {"KAVOSystemInventorySchema_Redfish_zipped.json.gz", ToviUri::SchemaSystemInventoryJp,
         ToviUri::SchemaSystemInventoryEn},
    };
    for (const auto& schema : schemas) {
        const QByteArray bytes = installedFile(schema.file);
        r.uploads.emplace_back(adapter.uriOf(schema.japanese), bytes);
        r.uploads.emplace_back(adapter.uriOf(schema.english), bytes);
    }
    return r;
}

Controller* g_controller = nullptr;

void registration_vs_client(benchmark::State& state)
{
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
    RegistrationRequests requests = registrationRequests(adapter);
    CRedfishLib client(QString(), QString(), true);
    const QString providers = adapter.uriOf(ToviUri::ProvidersCollection);
    alternate(
        state,
        [&] {
            QByteArray out;
            bool ok = client.executeRedfishCall(REST_POST, providers, requests.provider, out, 0) == 0;
            for (const auto& page : requests.pages)
                ok = client.executeRedfishCall(REST_PUT, page.first, page.second, out, 0) == 0 && ok;
            for (auto& upload : requests.uploads)
                ok = client.executeUpdateGZip(upload.first, upload.second.data(), upload.second.size(), true) == 0
                     && ok;
            return ok;
        },
        [&] {
            try {
                return adapter.initializeZorbKavoNS(true) == 0;
            } catch (const std::exception&) {
                return false;
            }
        },
        // Each registration adds a provider; both forms start from none.
        [] { g_controller->services->redfish.tree().addCollection("/redfish/v1/Providers"); });
}

BENCHMARK(get_gateway_vs_client)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(settings_read_vs_parse)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(registration_vs_client)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv);
    QCoreApplication app(argc, argv);
    Controller controller;
    g_controller = &controller;
    // The tool's provider names its root, so that the settings page can be
    // created and read.
    Json::Value provider;
    provider["Resources"][0]["href"] = "/redfish/v1/systems/1/zorbkavo/";
    controller.services->redfish.addProvider(provider);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
