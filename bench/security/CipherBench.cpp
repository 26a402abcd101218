// The cost of the AES-256 text helpers: a 4 KiB text encrypted with
// encryptAES256 and decrypted with decryptAES256, against the same work
// done with the bare bound library calls (context, init, padding off,
// update, final, release) and a plain hex loop each way, measured in the
// same run. Reported: time per round trip of each and their ratio (target:
// at most 1.3).
#include "BareCipher.h"
#include "CGlobal.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kavobench::bareCipher;

// 64 hex digits, which decode to the 32 bytes AES-256 needs; the helpers take the text, the bare
// calls the decoded bytes.
const QString kKey = QStringLiteral("3f1c9a0e5b7d2468ace013579bdf02468a6c4e2f1d3b5a7968574a3b2c1d0e0f");

// Expects a digit or a lowercase letter, as the hex loop below writes them: '7' gives 7, 'c' gives
// 12. Other characters are not rejected.
int nibble(char c)
{
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

void BM_Aes256RoundTripAgainstBareCalls(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    // 4096 bytes are 256 whole AES blocks, which the bare side needs because its padding is off;
    // the ciphertext is then 4096 bytes too.
    const QString text(4096, QLatin1Char('p'));
    const QByteArray plain = text.toUtf8();
    const QByteArray key = QByteArray::fromHex(kKey.toLatin1());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    // The cipher outputs have one block to spare, while bytes holds exactly the 4096 decoded from
    // hex.
    std::vector<unsigned char> cipher(4096 + 16), back(4096 + 16), bytes(4096);
    std::vector<char> hex(2 * 4096);

    double helperSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            QString encrypted, decrypted;
            CGlobal::encryptAES256(text, kKey, encrypted, false);
            CGlobal::decryptAES256(encrypted, kKey, decrypted, false);
            // Stops the program if a round trip loses or adds characters, so a failed one is not
            // timed as a fast one.
            if (decrypted.size() != text.size())
                std::abort();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const int n = bareCipher(true, keyBytes, reinterpret_cast<const unsigned char*>(plain.constData()),
                                     plain.size(), cipher.data());
            for (int j = 0; j < n; ++j) {
                // High half first: byte 0xA7 becomes 'a' then '7', and the loop below rebuilds it
                // as 10 << 4 | 7 = 167.
                hex[2 * j] = "0123456789abcdef"[cipher[j] >> 4];
                hex[2 * j + 1] = "0123456789abcdef"[cipher[j] & 0xF];
            }
            for (int j = 0; j < n; ++j)
                bytes[j] = static_cast<unsigned char>(nibble(hex[2 * j]) << 4 | nibble(hex[2 * j + 1]));
            if (bareCipher(false, keyBytes, bytes.data(), n, back.data()) != plain.size())
                std::abort();
        }
        const auto t2 = Clock::now();
        const double helpers = std::chrono::duration<double>(t1 - t0).count();
        helperSeconds += helpers;
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        // The helpers' time alone drives the library's iteration count and reported time; the bare
        // side shows up in the counters.
        state.SetIterationTime(helpers);
    }
    // Each iteration makes `rounds` trips per side: 2 iterations of 1000 taking 0.1 s in total
    // give 50 us per trip.
    const double trips = double(rounds) * double(state.iterations());
    state.counters["helpers_us_per_trip"] = helperSeconds / trips * 1e6;
    state.counters["bare_us_per_trip"] = bareSeconds / trips * 1e6;
    state.counters["ratio"] = helperSeconds / bareSeconds;
}

} // namespace

BENCHMARK(BM_Aes256RoundTripAgainstBareCalls)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bareCipher calls through COpenSSL's function pointers, so the library must be bound before a
    // benchmark runs.
    if (!COpenSSL::bindLibrary(QStringLiteral("libcrypto.so.3"))) {
        std::fprintf(stderr, "libcrypto.so.3 cannot be bound\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
