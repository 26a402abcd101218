// DEPLOY on the engine road (the factory's graph, the queued updates off),
// on an unbranded engine tree staged around the fake engine, a request
// "Staged" whose pass needs a reboot, in one run:
//
//   deploy_engine_ends_at_once   the whole DEPLOY, its fake engine ending at
//                                once, against that engine's pass (the same
//                                arguments, input file and key) through
//                                CGlobal::runProcess plus the requests the
//                                DEPLOY sent, as the simulator journalled
//                                them, through CRedfishLib; counter ratio =
//                                DEPLOY / baseline. The asked fixed waits
//                                (the engine watcher's 30 s grace after the
//                                pass) run on a clock a thousand times fast:
//                                their 30 ms stay in the measured time.
//   cpu_during_a_10s_engine_pass the program's CPU time (user + system, its
//                                own threads and the in-process simulator,
//                                not the engine's) while a 10 s engine pass
//                                runs, on the real clock: a DEPLOY whose
//                                engine sleeps 10 s less one whose engine
//                                ends at once; counter share_pct = that CPU
//                                time / 10 s, whole_pct = the 10 s DEPLOY's
//                                whole CPU time / 10 s.
//
// The pages are laid out again after each form (untimed). Run from outside,
// the program runs itself inside a host sandbox from /opt/kavo/bin, where
// the installation's settings backup lands. No logger is set up.
#include "BenchController.h"
#include "BenchJournal.h"
#include "BenchSandbox.h"
#include "MirelScenario.h"
#include "SandboxPaths.h"
#include "StageBundle.h"

#include "CClock.h"
#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CHIntent.h"
#include "GlobalConstants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <json/json.h>

#include <functional>

#include <sys/resource.h>

namespace {

const char* const kTool = "/redfish/v1/systems/1/zorbkavo/";
const char* const kSettings = "/redfish/v1/systems/1/zorbkavo/settings/";
const char* const kInventory = "/redfish/v1/systems/1/zorbkavo/systeminventory/";
const QString kStaging = QStringLiteral("/var/tmp/kavo/stagingdirectory");
const QString kAnswers = QString::fromLatin1(kavotest::kMirelAnswers);
const QString kRuns = QStringLiteral("/fakehost/log/mirel");

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fake engine's deploy pass: its report names the one component
// deployed, reboot required, after `sleepMs` real milliseconds.
void scriptPass(int sleepMs)
{
    writeFile(kAnswers + "/install.xml",
              "<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess><HasOmittedComponents>0"
              "</HasOmittedComponents><NodeReturnCode>1</NodeReturnCode><ComponentCount>1</ComponentCount>"
              "<ComponentResults><Component><ComponentName>u1.rpm</ComponentName><ComponentDescription>D"
              "</ComponentDescription><InstalledVersion>2.0</InstalledVersion><PreviousVersion>1.0</PreviousVersion>"
              "<ResultCode>1</ResultCode><IsComponentSuccess>true</IsComponentSuccess><ComponentReturnCode>"
              "SuccessRebootRequired</ComponentReturnCode></Component></ComponentResults></InstallDetails>");
    kavotest::MirelScenario pass;
    if (sleepMs > 0)
        pass.sleep(sleepMs);
    writeFile(kAnswers + "/pass", pass.install(kAnswers + "/install.xml").exit(1).text());
}

Json::Value installed(const char* file)
{
    Json::Value value;
    Json::Reader().parse(readFile(kavotest::sourceDir() + "/resources/schemas/" + file).toStdString(), value);
    return value;
}

// The engine's deploy pass as the last DEPLOY ran it, kept for the baseline.
struct EnginePass
{
    QString folder;
    QStringList arguments;
    QByteArray key;
};

// A host tool run as the fake tools logged it: its name and arguments.
struct ToolRun
{
    QString tool;
    QStringList arguments;
};

// The lines of each fake host tool's call log.
QMap<QString, int> toolLogLines()
{
    QMap<QString, int> lines;
    const QDir logs(QStringLiteral("/fakehost/log"));
    for (const QString& log : logs.entryList({QStringLiteral("*.log")}, QDir::Files))
        lines[log.chopped(4)] = readFile(logs.filePath(log)).count('\n');
    return lines;
}

// The calls logged since `before`; the DEPLOY's arguments hold no blanks.
std::vector<ToolRun> toolRunsSince(const QMap<QString, int>& before)
{
    std::vector<ToolRun> runs;
    const QMap<QString, int> now = toolLogLines();
    for (auto it = now.begin(); it != now.end(); ++it) {
        const QList<QByteArray> lines = readFile("/fakehost/log/" + it.key() + ".log").split('\n');
        for (int k = before.value(it.key()); k < it.value(); ++k)
            runs.push_back({it.key(), QString::fromUtf8(lines[k]).split(' ', Qt::SkipEmptyParts)});
    }
    return runs;
}

struct Setup : kavobench::Controller
{
    Setup()
    {
        CGlobal::g_isVrel10orHigher = true;
        CGlobal::setupCryptoLibraryFunctions();
        CGlobal::setTempDir(QString());
        services->redfish.addProviderNaming({"/redfish/v1/systems/1/zorbserversettings/"});
        services->redfish.managers().setDateTime(1715682030);
        writeFile(QStringLiteral("/fakehost/state/boottime"),
                  QByteArray::number(QDateTime::currentSecsSinceEpoch() - 3600));
        kavotest::StageBundle bundle(scratch.filePath(QStringLiteral("tree")), false, FAKE_MIREL);
        bundle.addPackage(QStringLiteral("kavo-dev-known2.rpm"), QStringLiteral("u1.rpm"));
        QDir().mkpath(kStaging);
        QFile::setPermissions(kStaging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), bundle.engineFolder() + "/.", kStaging});
        QDir().mkpath(kAnswers);
        layPages();
    }

    void layPages()
    {
        Json::Value settings = installed("KAVOSettings_Vrel10.json");
        settings["RequestStatus"] = "Staged";
        settings["UriBaselineVersion"] = "2026.12";
        Json::Value tool = installed("KAVO.json");
        tool["KavoCompName"] = "";
        tool["SelfUpdateStatus"] = "";
        tool["IsSelfUpdate"] = false;
        services->redfish.namespaces().setPage(kTool, tool);
        services->redfish.namespaces().setPage(kSettings, settings);
        Json::Value inventory;
        Json::Reader().parse(R"({"HasFailedDependencies":false,"FailedDependencyComponents":[],
            "ComponentInventory":[{"ComponentFileName":"u1.rpm","InstalledVersion":"1.0","VersionInBaseline":"2.0",
            "PreviousInstalledVersion":"","DeploymentResult":""}]})",
                             inventory);
        services->redfish.namespaces().setPage(kInventory, inventory);
    }

    // One DEPLOY as "kavo -deploy noautoverify" builds it, on a namespace
    // interface of its own as a new run of the program starts with; true
    // when it left the request waiting for the reboot.
    bool deploy()
    {
        tovi.reset(new CToviInterface(*adapter, false));
        auto option = QSharedPointer<CHIntent>::create();
        option->amm(QStringLiteral("parameter_name"), QStringLiteral("noautoverify"));
        CCommandExecutorFactory factory(*adapter, *tovi, false, false, true, false);
        QSharedPointer<CCommandExecutor> executor;
        return factory.create(4, {option}, executor) && executor && executor->execute() == RC_SUCCESS;
    }

    // The last pass the fake engine recorded, its input file copied aside
    // (the next DEPLOY writes the original again under a new key).
    bool keepLastPass()
    {
        const QString run = kRuns + "/run-" + QString::fromUtf8(readFile(kRuns + "/count")).trimmed();
        pass.folder = QString::fromUtf8(readFile(run + "/cwd"));
        pass.key = readFile(run + "/key").trimmed();
        pass.arguments.clear();
        for (const QByteArray& line : readFile(run + "/args").split('\n'))
            if (!line.isEmpty())
                pass.arguments << QString::fromUtf8(line);
        const int file = pass.arguments.indexOf(QStringLiteral("-inputfileenc")) + 1;
        if (file <= 0 || file >= pass.arguments.size())
            return false;
        const QString copy = scratch.filePath(QStringLiteral("deployinputfile.txt"));
        QFile::remove(copy);
        if (!QFile::copy(pass.arguments[file], copy))
            return false;
        pass.arguments[file] = copy;
        return true;
    }

    bool runEngine() const
    {
        QByteArray out, errors;
        int exitCode = -1;
        return CGlobal::runProcess(pass.folder, pass.folder + QStringLiteral("/mirel_bin_x64"), pass.arguments,
                                   pass.key, out, errors, exitCode, 60000, QString(), true)
               && exitCode == 1;
    }

    // Everything else the DEPLOY waited for: the engine's version query, the
    // host tools and the asked fixed waits, as the last journalled DEPLOY
    // had them.
    bool runChildrenAndWaits() const
    {
        QByteArray out;
        bool ok = CGlobal::runProcess(pass.folder, pass.folder + QStringLiteral("/mirel_bin_x64"),
                                      {QStringLiteral("-v")}, out, 60000);
        for (const ToolRun& run : tools)
            ok = CGlobal::runProcess(QString(), run.tool, run.arguments, out, 60000) && ok;
        for (int64_t wait : waits)
            CClock::sleepMs(wait);
        return ok;
    }

    QTemporaryDir scratch;
    EnginePass pass;
    std::vector<ToolRun> tools;
    std::vector<int64_t> waits;
};

Setup* g_setup = nullptr;

// One DEPLOY with the journal on, after a first one that logs in and
// settles the pages: its requests as sent.
std::vector<kavobench::Request> journalledDeploy()
{
    sim::RedfishService& redfish = g_setup->services->redfish;
    const bool settled = g_setup->deploy();
    g_setup->layPages();
    redfish.setRecording(true);
    const size_t before = redfish.journal().size();
    const QMap<QString, int> logged = toolLogLines();
    CClock::clearAskedWaits();
    const bool deployed = settled && g_setup->deploy() && g_setup->keepLastPass();
    g_setup->waits = CClock::askedWaits();
    g_setup->tools = toolRunsSince(logged);
    redfish.setRecording(false);
    g_setup->layPages();
    return deployed ? kavobench::journalledSince(redfish, before) : std::vector<kavobench::Request>();
}

// The DEPLOY against its engine pass, `otherWork` and its requests sent
// straight through the client, alternated; the requests are those of one
// journalled DEPLOY, taken once for both benchmarks.
void weighDeploy(benchmark::State& state, const std::function<bool()>& otherWork)
{
    CClock::setScale(0.001);
    scriptPass(0);
    static const std::vector<kavobench::Request> requests = journalledDeploy();
    kavobench::againstItsRequests(
        state, requests, 1, "the DEPLOY did not leave the request waiting for the reboot",
        [&] { return g_setup->runEngine() && otherWork(); }, [] { return g_setup->deploy(); },
        [] { g_setup->layPages(); });
}

void deploy_engine_ends_at_once(benchmark::State& state)
{
    weighDeploy(state, [] { return true; });
}

// The same DEPLOY against a baseline that also runs every other child
// process it started and sleeps its asked fixed waits: what is left is the
// program's own work.
void deploy_against_all_its_children(benchmark::State& state)
{
    weighDeploy(state, [] { return g_setup->runChildrenAndWaits(); });
    state.counters["tool_runs"] = double(g_setup->tools.size());
    int64_t asked = 0;
    for (int64_t wait : g_setup->waits)
        asked += wait;
    state.counters["asked_wait_ms"] = double(asked);
}

// CPU time of the whole process, user and system, in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The CPU time of one DEPLOY whose engine pass lasts `passMs`.
double deployCpuMs(int passMs, bool& ok)
{
    scriptPass(passMs);
    const double before = processCpuMs();
    ok = g_setup->deploy() && ok;
    const double spent = processCpuMs() - before;
    g_setup->layPages();
    return spent;
}

void cpu_during_a_10s_engine_pass(benchmark::State& state)
{
    // A first DEPLOY, on the fast clock, logs in and settles the pages.
    CClock::setScale(0.001);
    scriptPass(0);
    bool ok = g_setup->deploy();
    g_setup->layPages();
    CClock::setScale(1.0);
    constexpr int kPassMs = 10000;
    double atOnce = 0, long10s = 0;
    for (auto _ : state) {
        atOnce += deployCpuMs(0, ok);
        long10s += deployCpuMs(kPassMs, ok);
    }
    if (!ok) {
        state.SkipWithError("a DEPLOY did not leave the request waiting for the reboot");
        return;
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms_at_once"] = atOnce / n;
    state.counters["cpu_ms_10s"] = long10s / n;
    state.counters["share_pct"] = (long10s - atOnce) / n / kPassMs * 100;
    state.counters["whole_pct"] = long10s / n / kPassMs * 100;
}

BENCHMARK(deploy_engine_ends_at_once)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(deploy_against_all_its_children)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(cpu_during_a_10s_engine_pass)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup, true);
}
