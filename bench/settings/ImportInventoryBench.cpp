// The cost of the import's inventory restore around its controller traffic:
// the exported inventory file of 500 components read, parsed into the
// namespace document and PUT whole through the namespace interface, against
// a bare JsonCpp parse of the same file and the PUT of its text straight
// through CRedfishLib; counter ratio = restore time / bare time.
//
// Run from outside, the program runs itself inside a host sandbox against
// the in-process simulator. No logger is set up.
#include "BenchAlternate.h"
#include "BenchController.h"
#include "BenchSandbox.h"

#include "CImportConfigCommandExecutor.h"
#include "CRedfishLib.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>

#include <json/json.h>

namespace {

const char* const kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";
const char* const kFile = "/var/tmp/kavo/stagingdirectory/ExportedSystemInventoryData.json";

// An exported inventory of `count` components, as the full-form export
// writes it (its page members already left out but "@odata.id").
QByteArray exportedInventory(int count)
{
    Json::Value document;
    document["@odata.id"] = kInventory;
    for (int i = 0; i < count; ++i) {
        Json::Value component;
        component["ComponentFileName"] = "component-" + std::to_string(i) + ".kzexe";
        component["InstalledVersion"] = "1." + std::to_string(i);
        component["VersionInBaseline"] = "2." + std::to_string(i);
        component["PreviousInstalledVersion"] = "0." + std::to_string(i);
        component["DeploymentResult"] = "Success";
        document["ComponentInventory"].append(component);
    }
    document["FailedComponents"] = Json::Value(Json::arrayValue);
    document["HasFailedDependencies"] = false;
    return QByteArray::fromStdString(Json::FastWriter().write(document));
}

struct Setup : kavobench::Controller
{
    Setup()
    {
        QDir().mkpath("/var/tmp/kavo/stagingdirectory");
        QFile file(kFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(exportedInventory(500));
        tovi->getZorbToolsNS();
        CZorbToolsSystemInventoryNS warm;
        tovi->getZorbToolsSystemInventoryNS(warm);
    }
};

Setup* g_setup = nullptr;

void restore_500_component_inventory(benchmark::State& state)
{
    CToviInterface& tovi = *g_setup->tovi;
    CRedfishLib client(QString(), QString(), true);
    kavobench::alternate(
        state,
        [&] {
            QFile file(kFile);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray bytes = file.readAll();
            Json::Value parsed;
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
            if (!reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &parsed, &errors))
                return false;
            QByteArray out;
            return client.executeRedfishCall(REST_PUT, kInventory, QString::fromUtf8(bytes), out, 0) == 0;
        },
        [&] {
            CZorbToolsSystemInventoryNS inventory;
            return CImportConfigCommandExecutor::readExportedInventory(kFile, inventory) == 0
                   && tovi.setZorbToolsSystemInventoryNS(inventory) == 0;
        });
}

BENCHMARK(restore_500_component_inventory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
