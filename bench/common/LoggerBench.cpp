// The cost of a log entry: N entries through CLogger::postLog against a raw
// write-and-flush of the same bytes per entry (fwrite, fflush), to a file in the same
// folder, measured in the same run. Reported: time per entry of each and
// their ratio (target: at most 2).
#include "CLogger.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

const QString kMessage = QStringLiteral("Polling the controller's update task queue: 3 items, "
                                        "state InProgress");

void BM_PostLogAgainstRawWrite(benchmark::State& state)
{
    const int lines = int(state.range(0));
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("kavo_1.log"));
    const QString rawPath = dir.filePath(QStringLiteral("raw.log"));
    CLogger logger(QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3);
    logger.initialize();
    logger.registerLogFile(logPath, QStringLiteral("KAVO Log"));
    // One entry as the logger writes it, for the raw baseline.
    const qint64 before = QFileInfo(logPath).size();
    logger.postLog(logPath, CLogger::INFO, __FILE__, __LINE__, kMessage);
    QFile probe(logPath);
    probe.open(QIODevice::ReadOnly);
    probe.seek(before);
    const QByteArray entry = probe.readAll();
    std::FILE* raw = std::fopen(QFile::encodeName(rawPath).constData(), "ae");

    double loggerSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < lines; ++i)
            logger.postLog(logPath, CLogger::INFO, __FILE__, __LINE__, kMessage);
        const auto t1 = Clock::now();
        for (int i = 0; i < lines; ++i) {
            std::fwrite(entry.constData(), 1, size_t(entry.size()), raw);
            std::fflush(raw);
        }
        const auto t2 = Clock::now();
        const double logged = std::chrono::duration<double>(t1 - t0).count();
        loggerSeconds += logged;
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(logged);
    }
    std::fclose(raw);
    const double entries = double(lines) * double(state.iterations());
    state.counters["logger_us_per_line"] = loggerSeconds / entries * 1e6;
    state.counters["raw_us_per_line"] = rawSeconds / entries * 1e6;
    state.counters["ratio"] = loggerSeconds / rawSeconds;
    state.SetItemsProcessed(int64_t(entries));
}

} // namespace

BENCHMARK(BM_PostLogAgainstRawWrite)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
