// The whole stage road against the plainest way to move the same bytes,
// measured in one run by alternating the two forms:
//
//   stage_road   the factory's stage graph on an offline host (no mount, so
//                no asked fixed wait) staging an unbranded bundle of 40
//                packages of 5 MiB with their signature files (~200 MiB)
//                around the fake engine: clearing, engine files copied and
//                verified, the engine's version, the dry run, the packages
//                copied after it, the inventory
//   baseline     cp of the engine files and of the packages with their
//                signature files, plus one run of the fake engine
//
// Counter ratio = (measured time - fixed waits) / baseline time. The road's
// fixed waits (the engine watcher's grace after the stage pass, 30 s, and
// the pause after the copied packages are reported, 10 s) are asked of a
// clock running a hundred times fast and then taken out of the measured
// time, so that both forms do the same kind of work; waits_us is what was
// taken out. requests = the controller requests of one road, from the
// simulator's journal; host_tools = the host tools it ran (ps, df,
// sha512sum ...: here the sandbox's scripts standing in for them, each far
// slower than the host's own); host_tools_us = those calls run again alone,
// and ratio_less_tools = (measured time - host_tools_us) / baseline time.
#include "BenchAlternate.h"
#include "BenchController.h"
#include "BenchSandbox.h"
#include "MirelScenario.h"
#include "StageBundle.h"

#include "CClock.h"
#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CZorbMirelAdapter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <json/json.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPackages = 40;
// The road's pause after it reports the copied packages.
constexpr int64_t kReportPauseMs = 10000;
constexpr qint64 kPackageBytes = 5 << 20;
const QString kBoot = QStringLiteral("/mnt/boot");
const QString kStaging = QStringLiteral("/var/tmp/kavo/stagingdirectory");

Json::Value parsed(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to}) == 0;
}

struct Setup
{
    Setup()
    {
        // The road's fixed waits (the engine watcher's grace after each run,
        // the pause after the packages are reported: 40 s) shrink to a
        // hundredth; its time limits shrink with them and stay above what
        // the steps take here.
        CClock::setScale(0.01);
        QString temporary;
        CGlobal::getTempDir(temporary);
        CGlobal::setupCryptoLibraryFunctions();
        kavotest::StageBundle tree(folder.filePath(QStringLiteral("tree")), false, FAKE_MIREL);
        QStringList packages;
        for (int k = 0; k < kPackages; ++k) {
            const QString name = QStringLiteral("package%1.rpm").arg(k, 2, 10, QLatin1Char('0'));
            tree.addSizedPackage(name, kPackageBytes);
            packages << name;
        }
        tree.signEngine();
        copyTree(tree.root(), kBoot);
        engineFolder = kBoot + QStringLiteral("/zorb/swpackages");
        const QString answers = QString::fromLatin1(kavotest::kMirelAnswers);
        QDir().mkpath(answers);
        writeText(answers + "/combined.xml", kavotest::combinedReport(packages));
        writeText(answers + "/pass", kavotest::MirelScenario().combined(answers + "/combined.xml").exit(0).text());

        Json::Value settings = parsed(R"({"RequestStatus":"Pending","MessageID":"","AdditionalBaseline":"None",
            "OperationMode":"Offline","RebootAllowed":false,"StageRetryCount":0,"StageRetryDelay":30,
            "EnableVantorQueuedUpdates":false,"DirectDeploy":false,"SaveLogs":false,"IgnoreWarnings":false,
            "TpmByPassFlag":false,"UriBaselineVersion":"","UriBaseline":"http://depot.example/B.iso",
            "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})");
        Json::Value tool = parsed(R"({"@odata.type":"#KAVO.v2_4_0.KAVO","Mode":"OnDemand",
            "PollingIntervalInMinutes":60,"StagingDirectory":"/var/tmp/kavo/stagingdirectory",
            "OperationRequestor":"OS Administrator","IsSelfUpdate":false,"KavoCompName":"","SelfUpdateStatus":""})");
        controller.services->redfish.namespaces().setPage("/redfish/v1/systems/1/zorbkavo/settings/", settings);
        controller.services->redfish.namespaces().setPage("/redfish/v1/systems/1/zorbkavo/", tool);
        controller.services->redfish.namespaces().setPage(
            "/redfish/v1/systems/1/zorbkavo/systeminventory/",
            parsed(R"({"HasFailedDependencies":false,"FailedDependencyComponents":[]})"));
    }

    static void writeText(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }

    // One road through the factory's stage graph; true when it staged.
    bool stage()
    {
        CCommandExecutorFactory factory(*controller.adapter, *controller.tovi, true, true, true, false);
        QSharedPointer<CCommandExecutor> executor;
        return factory.create(3, HIntentList(), executor) && executor->execute() == RC_SUCCESS;
    }

    // What the road copies, by cp, and one engine run.
    bool baseline(const QString& target) const
    {
        const QDir engine(engineFolder);
        QStringList top, x64;
        for (const QString& name : engine.entryList(QDir::Files))
            top << engine.filePath(name);
        for (const QString& name : QDir(engine.filePath(QStringLiteral("x64"))).entryList(QDir::Files))
            x64 << engine.filePath(QStringLiteral("x64/") + name);
        QDir().mkpath(target + QStringLiteral("/x64"));
        return QProcess::execute(QStringLiteral("cp"), QStringList(top) << target) == 0
               && QProcess::execute(QStringLiteral("cp"), QStringList(x64) << target + QStringLiteral("/x64")) == 0
               && QProcess::execute(engine.filePath(QStringLiteral("x64/mirel_bin_x64")), {QStringLiteral("-v")}) == 0;
    }

    kavobench::Controller controller;
    QTemporaryDir folder;
    QString engineFolder;
};

Setup* g_setup = nullptr;

// The calls of the fake host tools so far, a line each in their call logs:
// the tool, then its arguments as logged (in no particular order).
QStringList hostToolCalls()
{
    QStringList calls;
    const QDir logs(QStringLiteral("/fakehost/log"));
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile log(logs.filePath(name));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        // A call without arguments logs an empty line.
        QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        for (const QString& line : lines)
            calls << name.chopped(4) + QLatin1Char(' ') + line;
    }
    return calls;
}

// The seconds these calls take when run again alone, in the staging
// directory as the road ran them (their arguments hold no quoted words).
double replaySeconds(const QStringList& calls)
{
    return kavobench::seconds([&] {
        for (const QString& call : calls) {
            QStringList words = call.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QProcess tool;
            tool.setWorkingDirectory(kStaging);
            tool.start(QStringLiteral("/bin/") + words.takeFirst(), words);
            tool.waitForFinished(-1);
        }
    });
}

// The real seconds of the fixed waits one road asked of the clock on its
// own thread: a grace for each engine run, and the report pause. The
// watcher's polls run beside the engine and cost the road nothing.
double fixedWaitSeconds()
{
    const std::vector<int64_t> asked = CClock::askedWaits();
    const auto graces = std::count(asked.begin(), asked.end(), int64_t(CZorbMirelAdapter::kWatcherGraceMs));
    return double(graces * CZorbMirelAdapter::kWatcherGraceMs + kReportPauseMs) * CClock::scale() / 1000.0;
}

void stage_road(benchmark::State& state)
{
    Setup& s = *g_setup;
    // The requests of one road, counted once outside the timed runs.
    s.controller.services->redfish.setRecording(true);
    const size_t before = s.controller.services->redfish.journal().size();
    const QStringList toolsBefore = hostToolCalls();
    if (!s.stage()) {
        state.SkipWithError("the road did not stage");
        return;
    }
    const size_t requests = s.controller.services->redfish.journal().size() - before;
    QStringList tools = hostToolCalls();
    for (const QString& call : toolsBefore)
        tools.removeOne(call);
    s.controller.services->redfish.setRecording(false);
    // What the stand-ins of those tools cost one road, run again over what
    // the road staged.
    double toolSeconds = 0;
    constexpr int kReplays = 5;
    for (int k = 0; k < kReplays; ++k)
        toolSeconds += replaySeconds(tools);
    const QString copied = s.folder.filePath(QStringLiteral("copied"));
    kavobench::alternate(
        state, [&] { return s.baseline(copied); },
        [&] {
            CClock::clearAskedWaits();
            return s.stage();
        },
        // Each form starts without the other's copies: the road's clearing
        // of the staging directory finds it empty, as cp finds its target.
        [&] {
            QDir(copied).removeRecursively();
            QDir(kStaging).removeRecursively();
        },
        fixedWaitSeconds);
    state.counters["requests"] = double(requests);
    state.counters["host_tools"] = double(tools.size());
    // The ratio without the stand-ins: beside the ratio, not in place of it.
    const double toolsUs = toolSeconds / kReplays * 1e6;
    state.counters["host_tools_us"] = toolsUs;
    state.counters["ratio_less_tools"] =
        (state.counters["measured_us"] - toolsUs) / state.counters["baseline_us"];
}

BENCHMARK(stage_road)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
