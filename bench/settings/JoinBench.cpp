// Joining an actuator of 64 MiB from 16 pieces in the configuration folder
// (in-process, through a unique file renamed when whole) against `cat` of the
// same pieces into one file. The files lie in /dev/shm so that the ratio
// shows the join's own work, not the disk's. Ratio printed at the end.
#include "BenchRatios.h"
#include "CConfigureCommandExecutor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPieces = 16;
constexpr int kPieceBytes = 4 << 20;

struct Pieces
{
    Pieces() : folder(QStringLiteral("/dev/shm/kavo-join-XXXXXX"))
    {
        QByteArray piece(kPieceBytes, '\0');
        for (int i = 1; i <= kPieces; ++i) {
            for (int b = 0; b < kPieceBytes; b += 4096)
                piece[b] = char(i + b / 4096);
            const QString path = folder.filePath(QStringLiteral("biosActuatorZIP%1").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(piece);
            paths << path;
        }
    }
    QString prefix() const { return folder.path() + QLatin1Char('/'); }

    QTemporaryDir folder;
    QStringList paths;   // in numeric order
};

Pieces& pieces()
{
    static Pieces p;
    return p;
}

void Join_InProcess(benchmark::State& state)
{
    Pieces& p = pieces();
    for (auto _ : state) {
        if (CConfigureCommandExecutor::aggregateZipFiles(QStringLiteral("BIOS"), p.prefix(), p.paths) != 0)
            state.SkipWithError("the join failed");
        QFile::remove(p.prefix() + QStringLiteral("biosActuatorZIP"));
    }
    state.SetBytesProcessed(state.iterations() * qint64(kPieces) * kPieceBytes);
}
BENCHMARK(Join_InProcess)->Unit(benchmark::kMillisecond);

void Join_Cat(benchmark::State& state)
{
    Pieces& p = pieces();
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(p.prefix() + QStringLiteral("biosActuatorZIP"));
        cat.start(QStringLiteral("cat"), p.paths);
        if (!cat.waitForFinished(60000) || cat.exitCode() != 0)
            state.SkipWithError("cat failed");
        QFile::remove(p.prefix() + QStringLiteral("biosActuatorZIP"));
    }
    state.SetBytesProcessed(state.iterations() * qint64(kPieces) * kPieceBytes);
}
BENCHMARK(Join_Cat)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    kavobench::Ratios ratios;
    benchmark::RunSpecifiedBenchmarks(&ratios);
    ratios.print("Join_InProcess", "Join_Cat");
    benchmark::Shutdown();
    return 0;
}
