// The cost of loading the stored controller login: loadKeysAndCredentials
// (a new key holder, the record found through the object store, the master
// key imported, the key file read, the session key unwrapped, the password
// decrypted and the login scrambled into memory and handed to the client
// the adapter already has) against the least that work needs, measured in
// the same run by alternating the two in every iteration: a prepared SQLite
// SELECT of the record's three texts on an open connection, a read of the
// key file, and two bare decrypts with their hex conversions. Counter ratio
// = load time / baseline time (target: at most 2).
//
// Run from outside, the program runs itself inside a host sandbox: the
// database and key file live in /var/tmp/kavo/2_4_0_0 and the simulator,
// which logs the adapter's client in once, at the host's device names. No
// logger is set up, so neither side pays for log lines.
#include "BareCipher.h"
#include "BenchSandbox.h"

#include "CGlobal.h"
#include "CToviAdapter.h"
#include "SimController.h"
#include "SimServices.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

const char* const kUser = "admin";
const char* const kPassword = "bench-Passw0rd!";
const QString kKeyFile = QStringLiteral("/var/tmp/kavo/2_4_0_0/kavo_aes");
const char* const kDatabase = "/var/tmp/kavo/2_4_0_0/kavo.pdb";

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The baseline's own connection to kavo.pdb.
class RawLogin
{
public:
    RawLogin() { sqlite3_open_v2(kDatabase, &m_db, SQLITE_OPEN_READONLY, nullptr); }
    ~RawLogin() { sqlite3_close(m_db); }

    // The stored password in plain text; empty when any step fails.
    QByteArray load()
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db,
                           "SELECT passphrase_h_STRING, username_h_STRING, password_h_STRING FROM CKavoVantorDetails "
                           "WHERE vantorname_h_STRING = ?1 LIMIT 1",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "localvantor", -1, SQLITE_STATIC);
        QByteArray passphrase, user, password;
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            passphrase = QByteArray::fromHex(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            user = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            password = QByteArray::fromHex(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
        }
        sqlite3_finalize(stmt);
        QFile file(kKeyFile);
        if (passphrase.size() != 32 || user.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray wrapped = QByteArray::fromHex(file.readAll());
        unsigned char session[32];
        QByteArray plain(password.size(), 0);
        const auto bytes = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
        if (wrapped.size() != 32
            || kavobench::bareCipher(false, bytes(passphrase), bytes(wrapped), 32, session) != 32)
            return QByteArray();
        const int n = kavobench::bareCipher(false, session, bytes(password), password.size(),
                                            reinterpret_cast<unsigned char*>(plain.data()));
        if (n != password.size() || n == 0)
            return QByteArray();
        // The pad: as many bytes as the last one's value, when below 32.
        const int pad = plain.back();
        if (pad > 0 && pad < 32)
            plain.chop(pad);
        return plain;
    }

private:
    sqlite3* m_db = nullptr;
};

void load_stored_login_vs_raw(benchmark::State& state)
{
    CToviAdapter adapter(QStringLiteral("/opt/kavo/bin"), false, true);
    // The first load makes the client and logs it in; later loads hand the
    // login to that client, as a service does after each removal and save.
    if (adapter.loadKeysAndCredentials(true) != 0) {
        state.SkipWithError("the stored login cannot be loaded");
        return;
    }
    RawLogin raw;
    double loadTime = 0, rawTime = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const int loaded = adapter.loadKeysAndCredentials(true);
        loadTime += seconds(start);
        start = std::chrono::steady_clock::now();
        const QByteArray password = raw.load();
        rawTime += seconds(start);
        QString user, inMemory;
        adapter.getVantorCredentials(user, inMemory);
        if (loaded != 0 || password != kPassword || inMemory != QLatin1String(kPassword)) {
            state.SkipWithError("a load gave the wrong login");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["baseline_us"] = rawTime / n * 1e6;
    state.counters["measured_us"] = loadTime / n * 1e6;
    state.counters["ratio"] = loadTime / rawTime;
}

BENCHMARK(load_stored_login_vs_raw)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (!kavobench::inSandbox())
        return kavobench::runSelfInSandbox(argc, argv);
    QCoreApplication app(argc, argv);
    vantorsim::Controller sim;   // at the host's device names
    vantorsim::Services services(sim);
    sim.journal().setRecording(false);
    services.blobs.journal().setRecording(false);
    sim.setUser(kUser, kPassword);
    services.redfish.addUser(kUser, kPassword);
    sim.start();
    if (!CGlobal::setTempDir(QString()) || CGlobal::setupCryptoLibraryFunctions() != 0
        || CGlobal::setDatabase() != 0) {
        std::fprintf(stderr, "no temp folder, libcrypto or database\n");
        return 1;
    }
    {
        CToviAdapter saver(QStringLiteral("/opt/kavo/bin"), false, true);
        if (saver.saveVantorCredentials(kUser, kPassword) != 0) {
            std::fprintf(stderr, "the login cannot be stored\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
