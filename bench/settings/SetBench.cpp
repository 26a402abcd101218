// The cost of SET around its controller traffic: the set executor applying
// the 13 public parameters (ids 1 to 13) to warm caches, its two whole-
// document PUTs and its settings backup, against the same two PUTs of the
// documents it wrote sent straight through CRedfishLib. Each iteration
// alternates between two sets of values, so that both documents change
// every time; counter ratio = executor time / bare PUT time.
//
// Run from outside, the program runs itself inside a host sandbox against
// the in-process simulator. No logger is set up.
#include "BenchAlternate.h"
#include "BenchController.h"
#include "BenchSandbox.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CRedfishLib.h"
#include "CSetCommandExecutor.h"
#include "GlobalConstants.h"

#include <QDir>

#include <json/json.h>

namespace {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";

HIntentList parameters(bool first)
{
    const QStringList values = first ? QStringList{"5", "AutoStage", "/var/tmp/kavo/stagingdirectory", "ALL", "true",
                                                   "SNMP", "Always", "one", "120", "http://h/a.iso", "true", "3", "true"}
                                     : QStringList{"6", "AutoDeploy", "/var/tmp/kavo/stagingdirectory", "None", "false",
                                                   "None", "Never", "two", "180", "http://h/b.iso", "false", "4",
                                                   "false"};
    HIntentList list;
    for (int id = 1; id <= values.size(); ++id) {
        auto record = QSharedPointer<CHIntent>::create();
        record->amm("parameter_name", QStringLiteral("KEY"));
        record->amm("parameter_index", id);
        record->amm("parameter_value", values[id - 1]);
        list.append(record);
    }
    return list;
}

// The shared controller with the tool's pages at the installation's
// defaults, in an automatic mode, both read into the caches.
struct Setup : kavobench::Controller
{
    Setup()
    {
        Json::Value tool = kavobench::installedPage("KAVO.json");
        tool["Mode"] = "AutoDeploy";
        services->redfish.namespaces().setPage(kTool, tool);
        services->redfish.namespaces().setPage(kSettings, kavobench::installedPage("KAVOSettings_Vrel10.json"));
        QDir().mkpath("/var/tmp/kavo/stagingdirectory");
        CGlobal::setTempDir(QStringLiteral("/var/tmp"));
        tovi->getZorbToolsNS();
        tovi->getZorbToolsSettingsNS();
    }
};

Setup* g_setup = nullptr;

void set_public_parameters(benchmark::State& state)
{
    CToviInterface& tovi = *g_setup->tovi;
    CRedfishLib client(QString(), QString(), true);
    bool first = true;
    const auto backup =
        CCommandExecutorFactory::formExportConfigCommandExecutorObject(false, true, "backup_cfg.dat", tovi, false);
    kavobench::alternate(
        state,
        [&] {
            const QString toolBody = tovi.getZorbToolsNS().toJsonFromHIntent();
            const QString settingsBody = tovi.getZorbToolsSettingsNS().toJsonFromHIntent();
            QByteArray out;
            return client.executeRedfishCall(REST_PUT, kSettings, settingsBody, out, 0) == 0
                   && client.executeRedfishCall(REST_PUT, kTool, toolBody, out, 0) == 0;
        },
        [&] {
            CSetCommandExecutor set(false, true, tovi, parameters(first), nullptr, nullptr, backup,
                                    QStringLiteral("/opt/kavo/bin/kavo"), true);
            first = !first;
            return set.execute() == 0;
        });
}

BENCHMARK(set_public_parameters)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
