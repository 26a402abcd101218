// The engine adapter's report readers on reports of arbitrary bytes, laid
// where the engine writes them. The input is cut at its first two NUL bytes
// into the execution details report, the combined report and the install
// details report. Then an adapter reads the host node's error code, reads
// the combined report as the stage and as the verify pass do, fills an
// inventory from it, merges the install details into it (on both deploy
// roads), activates it and checks its packages. Nothing may crash or raise;
// every result is one the operations may give, and the inventory stays a
// record that the controller would take as JSON.
//
// The reports lie at the host's paths and the namespace interface reaches
// the in-process simulator, so the target runs inside a host sandbox.
#include "FuzzController.h"

#include "CToviInterface.h"
#include "CZorbMirelAdapter.h"
#include "CZorbToolsSystemInventoryNS.h"

#include <QDir>
#include <QFile>

namespace {

const char* const kEngineFolder = "/tmp/fuzz-engine";
const char* const kSettingsPage = R"({"RequestStatus":"Idle","MessageID":"","UriBaseline":"None",
    "AdditionalBaseline":"None","OperationMode":"Online","RebootAllowed":false,"DirectDeploy":%1,
    "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})";

struct Roads
{
    std::unique_ptr<CToviInterface> afterStage;   // DirectDeploy false, the manager's request
    std::unique_ptr<CToviInterface> direct;       // DirectDeploy true
};

Roads* g_roads = nullptr;
fuzzcontroller::Controller* g_controller = nullptr;

const char* const kToolPage = R"({"Mode":"OnDemand","PollingIntervalInMinutes":60,
    "StagingDirectory":"/var/tmp/kavo/stagingdirectory","OperationRequestor":"ZorbHalyard","IsSelfUpdate":false,
    "KavoCompName":"kavo-2.5.0.zip"})";

// An interface whose namespaces are loaded with the settings' DirectDeploy.
std::unique_ptr<CToviInterface> loaded(fuzzcontroller::Controller& c, bool directDeploy)
{
    const QByteArray page = QString::fromLatin1(kSettingsPage).arg(directDeploy ? "true" : "false").toUtf8();
    c.layOut(page.constData());
    c.setPage(fuzzcontroller::kTool, kToolPage);
    std::unique_ptr<CToviInterface> tovi(new CToviInterface(*c.adapter, false));
    tovi->getBool(QStringLiteral("Settings"), QStringLiteral("DirectDeploy"));
    tovi->getString(QStringLiteral("ZORBKAVO"), QStringLiteral("OperationRequestor"));
    return tovi;
}

void lay(const QString& path, const std::string& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        __builtin_trap();
    file.write(content.data(), qint64(content.size()));
}

bool isEngineResult(int result)
{
    return result >= 1 && result <= 7;
}

void readAll(CToviInterface& tovi, bool offline)
{
    CZorbMirelAdapter engine(kEngineFolder, kEngineFolder, tovi, *g_controller->adapter, offline, false);
    engine.getMessageIDFromMirelExecutionDetailsXML();
    HIntentList components;
    bool selfUpdate = false, nothingToInstall = false;
    QString selfUpdateFile;
    const int read = engine.readComponentsfromXML(components, selfUpdate, selfUpdateFile, nothingToInstall, false);
    if (read != 0 && read != 1)
        __builtin_trap();
    if (read == 1 && !components.isEmpty())
        __builtin_trap();
    CZorbToolsSystemInventoryNS inventory;
    const int staged = engine.getInventoryResults(inventory);
    if ((staged != 0 && staged != RC_COMP_SECURITY_VERFICATION_FAILED) || !inventory.hasMember("ComponentCount"))
        __builtin_trap();
    if (!isEngineResult(engine.updateDeployResults(inventory)))
        __builtin_trap();
    const int activated = engine.updateActivationResults(inventory, offline);
    if (activated != 0 && activated != 1)
        __builtin_trap();
    QStringList exclusions;
    engine.compareComponents(inventory, exclusions);
    if (!CHIntent::toHIntentFromJson(inventory.toJsonFromHIntent()))
        __builtin_trap();

    HIntentList left;
    engine.readComponentsfromXML(left, selfUpdate, selfUpdateFile, nothingToInstall, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_controller = &fuzzcontroller::start(argc, argv);
    g_roads = new Roads{loaded(*g_controller, false), loaded(*g_controller, true)};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzcontroller::piece;
    const uint8_t* end = data + size;
    lay(QStringLiteral("/var/log/mirel/MIREL_Execution_Details_fuzz.xml"), piece(data, end));
    lay(QString(kEngineFolder) + QStringLiteral("/ZORBMIREL_Combined_Report.xml"), piece(data, end));
    lay(CZorbMirelAdapter::getPathToInstallDetailsXML(false), piece(data, end));
    try {
        readAll(*g_roads->afterStage, false);
        readAll(*g_roads->direct, true);
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
