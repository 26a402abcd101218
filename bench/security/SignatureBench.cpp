// The signature check and the engine-file check against bare baselines
// measured in the same run:
//   verifyHashSignature over a 32 MiB list  vs  a bare digest-verify loop on
//                                               the bound library pointers
//   the aggregate road over seven 8 MiB files  vs  one sha512sum of the seven
// Each pair's ratio is printed at the end.
#include "CGlobal.h"
#include "COpenSSLFunctions.h"
#include "CSecurityUtilityLinux.h"
#include "SignedFiles.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

using P = COpenSSL;

QTemporaryDir* g_scratch = nullptr;       // the benchmarks' files; made in main
// A name that was never timed reads as 0 through operator[], which main uses to leave out its
// ratio.
std::map<std::string, double> g_seconds;  // real seconds per iteration, by benchmark

QString scratch(const QString& name) { return g_scratch->filePath(name); }

// Runs the body once per iteration and sums steady-clock time around it alone, so setup done
// before this call stays out of the figure.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Assigned, not added: the library may call a benchmark several times while it settles on an
    // iteration count, and the mean of the last call is the one kept.
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
}

// Fills the buffer as 32-bit words, so size must be a multiple of 4; a remainder would stay
// uninitialized.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// One shared value, because the bare check finds the signed part of the signature file by
// searching for these same bytes.
const QByteArray& block()
{
    static const QByteArray bytes = kavotest::signedBlock("benchmark image block");
    return bytes;
}

// A 32 MiB list and its signature file, signed once.
void signedList()
{
    // The static initializer runs once, for whichever signature benchmark comes first, so both
    // check the same list and signature.
    static const bool made = [] {
        const QByteArray list = randomBytes(32 * 1024 * 1024);
        kavotest::writeBytes(scratch("list.hash"), list);
        kavotest::writeBytes(scratch("list.compsig"),
                             kavotest::signedCompSig(kavotest::privateKey("NEWVANTOR5"), list, block()));
        return true;
    }();
    (void)made;
}

void BM_Signature_Kavo(benchmark::State& state)
{
    signedList();
    const QString key = kavotest::trustFolder() + "/NEWVANTOR5.pem";
    timed(state, "signature.kavo", [&] {
        if (!CGlobal::verifyHashSignature(scratch("list.hash"), scratch("list.compsig"), key, true))
            state.SkipWithError("the signature did not verify");
    });
}

// The same library calls with the key read once, the signature decoded once
// and the list read in the same pieces, nothing else.
void BM_Signature_Bare(benchmark::State& state)
{
    signedList();
    FILE* keyFile = fopen(QFile::encodeName(kavotest::trustFolder() + "/NEWVANTOR5.pem").constData(), "rb");
    openssl::RSA* rsa = P::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY(keyFile, nullptr, nullptr, nullptr);
    fclose(keyFile);
    openssl::EVP_PKEY* key = P::g_OpenSSL_fptr_EVP_PKEY_new();
    // The assign hands rsa over to key, so the single EVP_PKEY_free at the end releases both.
    P::g_OpenSSL_fptr_EVP_PKEY_assign(key, 6, rsa);
    QFile sigFile(scratch("list.compsig"));
    sigFile.open(QIODevice::ReadOnly);
    const QByteArray content = sigFile.readAll();
    // Takes the text before "Fingerprint Length", drops its first 11 characters and decodes the
    // rest; fromBase64 skips characters outside its alphabet, such as line breaks.
    const QByteArray signature = QByteArray::fromBase64(content.left(content.indexOf("Fingerprint Length")).mid(11));
    // Runs from the block to the end of the signature file.
    const QByteArray signedPart = content.mid(content.indexOf(block()));
    const QByteArray listPath = QFile::encodeName(scratch("list.hash"));
    timed(state, "signature.bare", [&] {
        openssl::EVP_MD_CTX* context = P::g_OpenSSL_fptr_EVP_MD_CTX_create();
        P::g_OpenSSL_fptr_EVP_DigestVerifyInit(context, nullptr, P::g_OpenSSL_fptr_EVP_sha512(), nullptr, key);
        // The signed part is hashed before the list; the digest depends on this order, and
        // swapping the two would make verification fail.
        P::g_OpenSSL_fptr_EVP_DigestUpdate(context, signedPart.constData(), static_cast<size_t>(signedPart.size()));
        const int list = ::open(listPath.constData(), O_RDONLY | O_CLOEXEC);
        // At 16384 bytes a piece, the 32 MiB list takes 2048 full reads.
        char piece[16384];
        for (ssize_t n; (n = ::read(list, piece, sizeof piece)) > 0;)
            P::g_OpenSSL_fptr_EVP_DigestUpdate(context, piece, static_cast<size_t>(n));
        ::close(list);
        // Only 1 means a match; 0 is a mismatch and other values are errors, hence the comparison
        // with 1 below.
        const int verified = P::g_OpenSSL_fptr_EVP_DigestVerifyFinal(
            context, reinterpret_cast<const unsigned char*>(signature.constData()),
            static_cast<size_t>(signature.size()));
        P::g_OpenSSL_fptr_EVP_MD_CTX_free(context);
        if (verified != 1)
            state.SkipWithError("the signature did not verify");
    });
    P::g_OpenSSL_fptr_EVP_PKEY_free(key);
}

// Paths relative to the staging folder. The same list drives file creation, the signed hash list
// and the baseline, so both sides cover the same 56 MiB.
const QStringList kEngineFiles = {"gatherlogs.sh",         "x64/brisel",          "x64/mirel_bin_x64",
                                  "x64/mirel_service_x64", "x64/mirel_drop_table_x64", "x64/libbrisel64.so",
                                  "x64/mirel_migration_x64"};

// Seven 8 MiB engine files with their signed aggregate list.
QString stagedEngine()
{
    static const QString folder = [] {
        const QString staging = scratch("staging");
        for (const QString& file : kEngineFiles)
            kavotest::writeBytes(staging + "/" + file, randomBytes(8 * 1024 * 1024));
        // The files must already be written here, since the list holds their hashes and is then
        // signed itself.
        const QByteArray list = kavotest::sha512sum(staging, kEngineFiles);
        kavotest::writeBytes(staging + "/mirel_aggr_linux64.hash", list);
        kavotest::writeBytes(staging + "/mirel_aggr_linux64.compsig",
                             kavotest::signedCompSig(kavotest::privateKey("NEWVANTOR5"), list, block()));
        return staging;
    }();
    return folder;
}

void BM_AggregateRoad_Kavo(benchmark::State& state)
{
    const QString staging = stagedEngine();
    // Built once outside the timed body and reused by every iteration.
    CSecurityUtilityLinux verifier;
    timed(state, "aggregate.kavo", [&] {
        if (verifier.verifyZorbMirelFiles(staging) != 0)
            state.SkipWithError("the engine files did not verify");
    });
}

void BM_AggregateRoad_Sha512sum(benchmark::State& state)
{
    const QString staging = stagedEngine();
    timed(state, "aggregate.bare", [&] {
        // Only checks that there was output; the hashes are not compared with the signed list.
        if (kavotest::sha512sum(staging, kEngineFiles).isEmpty())
            state.SkipWithError("sha512sum printed nothing");
    });
}

// Wall time sets the iteration count, since the thread's CPU time would leave out waiting on the
// disk or on another process.
BENCHMARK(BM_Signature_Kavo)->UseRealTime();
BENCHMARK(BM_Signature_Bare)->UseRealTime();
BENCHMARK(BM_AggregateRoad_Kavo)->UseRealTime();
BENCHMARK(BM_AggregateRoad_Sha512sum)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratchDir;
    // Borrowed pointer: scratchDir lives until main returns, after the last benchmark, and then
    // deletes the files.
    g_scratch = &scratchDir;
    // Must come before the benchmarks run, as the bare check calls straight through the bound
    // pointers.
    if (!COpenSSL::bindLibrary(QStringLiteral("libcrypto.so.3"))) {
        std::fprintf(stderr, "libcrypto.so.3 could not be bound\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* pair : {"signature", "aggregate"}) {
        const std::string name(pair);
        const double kavo = g_seconds[name + ".kavo"], bare = g_seconds[name + ".bare"];
        // Both halves of a pair are needed, so a run filtered to one of them prints no ratio. For
        // example, 0.06 s against 0.05 s prints 1.20.
        if (kavo > 0 && bare > 0)
            std::printf("ratio %-9s kavo/baseline = %.2f\n", pair, kavo / bare);
    }
    return 0;
}
