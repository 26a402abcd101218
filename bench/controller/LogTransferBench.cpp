// The cost of the offline log transfer's upload over the bare Redfish
// client, against the in-process controller simulator, measured in one run
// by alternating the two forms in every iteration:
//
//   transfer_vs_pieces   a 16 MiB archive through
//                        CToviInterface::writeGatherlogsToBlob (chunk by
//                        chunk: read into the private chunk file, the
//                        gateway's call lock and attempt loop, one BLOB write
//                        each) against the same 1098 pieces of 15280 bytes,
//                        cut beforehand into files, written straight through
//                        CRedfishLib::executeRedfishCall("zorbskerry");
//                        counter ratio = transfer time / pieces time, and
//                        peak_rss_growth_kib, the growth of the process's
//                        peak resident size over the measured iterations
//                        (after one warm-up of both forms)
//
// Run from outside, the program runs itself inside a host sandbox: the
// simulator serves at the host's device names, the call lock lives in /tmp
// and the chunk file in /var/tmp/kavo. No logger is set up, so neither side
// pays for log lines. Every BLOB command opens a channel of its own, and the
// opening waits on the process clock for a device the controller has not yet
// seen released; the clock is scaled, so that these waits, the same on both
// sides, do not hide the cost of the transfer itself.
#include "BenchAlternate.h"
#include "BenchSandbox.h"

#include "CClock.h"
#include "CGlobal.h"
#include "CRedfishLib.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "SimController.h"
#include "SimServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

constexpr int kChunk = 15280;
const QString kArchive = QStringLiteral("/var/tmp/kavo/Error_MIREL_KAVO_Logs_bench.tar.gz");
const QString kPieces = QStringLiteral("/var/tmp/kavo/pieces");

long peakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The archive of random bytes, and its pieces as the transfer cuts it; the
// count of chunks.
int layOutArchive()
{
    QByteArray archive(16 << 20, Qt::Uninitialized);
    QRandomGenerator generator(18);
    generator.fillRange(reinterpret_cast<quint32*>(archive.data()), archive.size() / 4);
    QDir().mkpath(kPieces);
    const int chunks = archive.size() / kChunk + 1;
    for (int i = 0; i < chunks; ++i)
        if (!writeFile(QStringLiteral("%1/%2").arg(kPieces).arg(i), archive.mid(i * kChunk, kChunk)))
            return 0;
    return writeFile(kArchive, archive) ? chunks : 0;
}

void transfer_vs_pieces(benchmark::State& state)
{
    const int chunks = layOutArchive();
    if (chunks == 0) {
        state.SkipWithError("the archive could not be laid out");
        return;
    }
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), true, true);
    CToviInterface tovi(adapter, true);
    CRedfishLib client(QString(), QString(), true);
    const auto pieces = [&] {
        bool ok = true;
        QByteArray out;
        for (int i = 0; i < chunks; ++i)
            ok = client.executeRedfishCall(REST_ZORBSKERRY,
                                           QStringLiteral("--write --key FWU_ZORBMIRELDETAILLOG_CHUNK%1 --namespace tmp "
                                                          "-f %2/%1")
                                               .arg(i)
                                               .arg(kPieces),
                                           QString(), out, 0)
                     == 0
                 && ok;
        return ok;
    };
    const auto transfer = [&] {
        QStringList keys;
        return tovi.writeGatherlogsToBlob(chunks, QStringLiteral("/var/tmp/kavo/stagingdirectory"), kArchive, keys)
               == 0;
    };
    if (!pieces() || !transfer()) {
        state.SkipWithError("a warm-up form failed");
        return;
    }
    const long before = peakRssKib();
    kavobench::alternate(state, pieces, transfer);
    state.counters["peak_rss_growth_kib"] = double(peakRssKib() - before);
}

BENCHMARK(transfer_vs_pieces)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv);
    QCoreApplication app(argc, argv);
    CClock::setScale(0.001);
    CGlobal::g_isVrel10orHigher = true;
    if (!CGlobal::setTempDir(QString()))
        return 1;
    vantorsim::Controller sim;   // at the host's device names
    vantorsim::Services services(sim);
    sim.journal().setRecording(false);
    services.blobs.journal().setRecording(false);
    services.redfish.setRecording(false);
    if (!sim.start())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
