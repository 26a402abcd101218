// The table-drop tool's two operations with the tool's store options, each
// against the bare SQLite statements doing the same work on a copy of the
// same file, measured in the same run (files in /dev/shm, so that the ratios
// show the code's own work and not the disk's):
//  - blanking one column across 100,000 rows (CHIntent::resetTables) against
//    one UPDATE through sqlite3_exec;
//  - dropping 200 tables with their link tables (CHIntent::dropTables)
//    against the DROP statements, each pair in one transaction as the tool
//    drops them.
// Both sides open their connection inside the measured time. Ratios are
// printed at the end (target: at most 1.5x each).
// Also the caller's time per entry of the tool's logger with its worker
// thread (mode 0) against the direct logger (mode 1), 10,000 entries each:
// the worker's writing goes on after the caller's loop, outside the time.
#include "BenchRatios.h"
#include "CDBConnectionPool.h"
#include "CHIntent.h"
#include "CLogger.h"
#include "LoggerOptions.h"
#include "StoreOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kRows = 100000;
constexpr int kPairs = 200;

void exec(sqlite3* db, const QString& sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.toUtf8().constData(), sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3* open(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    return db;
}

QString pairName(int i)
{
    return QStringLiteral("CPair%1").arg(i);
}

// The two template files, made once, in write-ahead-log mode as the tool
// leaves them; every iteration works on a fresh copy.
struct Templates
{
    Templates() : dir(QStringLiteral("/dev/shm/kavo-bench-XXXXXX"))
    {
        rows = dir.filePath(QStringLiteral("rows.pdb"));
        sqlite3* db = open(rows);
        exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(db, QStringLiteral("CREATE TABLE Inventory (h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "name_h_STRING TEXT, serial_h_STRING TEXT, slot_h_LONGLONG INTEGER)"));
        exec(db, QStringLiteral("BEGIN"));
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Inventory (name_h_STRING, serial_h_STRING, slot_h_LONGLONG) VALUES (?1, ?2, ?3)",
                           -1, &insert, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray name = QStringLiteral("component-%1").arg(i).toUtf8();
            const QByteArray serial = QStringLiteral("SN%1-ABCDEFGH").arg(i, 8, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(insert, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, serial.constData(), serial.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3, i % 16);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);

        pairs = dir.filePath(QStringLiteral("pairs.pdb"));
        db = open(pairs);
        exec(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(db, QStringLiteral("BEGIN"));
        for (int i = 0; i < kPairs; ++i) {
            exec(db, QStringLiteral("CREATE TABLE %1 (h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "name_h_STRING TEXT)").arg(pairName(i)));
            exec(db, QStringLiteral("CREATE TABLE %1_polymorphic ( h_id INTEGER PRIMARY KEY AUTOINCREMENT,parent_id "
                                    "INTEGER NOT NULL,child_id INTEGER NOT NULL,child_type TEXT NOT NULL,child_name "
                                    "TEXT NOT NULL)").arg(pairName(i)));
            exec(db, QStringLiteral("CREATE INDEX %1_index_TWO ON %1_polymorphic ( parent_id )").arg(pairName(i)));
            exec(db, QStringLiteral("INSERT INTO %1 (name_h_STRING) VALUES ('a'), ('b')").arg(pairName(i)));
            exec(db, QStringLiteral("INSERT INTO %1_polymorphic (parent_id, child_id, child_type, child_name) "
                                    "VALUES (1, 1, 'CChild', 'items')").arg(pairName(i)));
        }
        exec(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
        work = dir.filePath(QStringLiteral("work.pdb"));
    }

    // A fresh copy of `from` at the work path, with the pool off it.
    void fresh(const QString& from)
    {
        CDBConnectionPool::getInstance().reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(work + QLatin1String(suffix));
        QFile::copy(from, work);
    }

    QTemporaryDir dir;
    QString rows;
    QString pairs;
    QString work;
};

Templates& templates()
{
    static Templates t;
    return t;
}

void BlankColumn_Tool(benchmark::State& state)
{
    Templates& t = templates();
    for (auto _ : state) {
        state.PauseTiming();
        t.fresh(t.rows);
        CDBConnectionPool::getInstance().setFileName(t.work);
        state.ResumeTiming();
        if (!CHIntent::resetTables({QStringLiteral("Inventory:serial_h_STRING")}))
            state.SkipWithError("blanking failed");
    }
    CDBConnectionPool::getInstance().reset();
}

void BlankColumn_RawUpdate(benchmark::State& state)
{
    Templates& t = templates();
    for (auto _ : state) {
        state.PauseTiming();
        t.fresh(t.rows);
        state.ResumeTiming();
        sqlite3* db = open(t.work);
        exec(db, QStringLiteral("UPDATE Inventory SET serial_h_STRING=''"));
        sqlite3_close(db);
    }
}

void DropPairs_Tool(benchmark::State& state)
{
    Templates& t = templates();
    QStringList names;
    for (int i = 0; i < kPairs; ++i)
        names << pairName(i);
    for (auto _ : state) {
        state.PauseTiming();
        t.fresh(t.pairs);
        CDBConnectionPool::getInstance().setFileName(t.work);
        state.ResumeTiming();
        if (!CHIntent::dropTables(names))
            state.SkipWithError("dropping failed");
    }
    CDBConnectionPool::getInstance().reset();
}

void DropPairs_RawDrops(benchmark::State& state)
{
    Templates& t = templates();
    for (auto _ : state) {
        state.PauseTiming();
        t.fresh(t.pairs);
        state.ResumeTiming();
        sqlite3* db = open(t.work);
        for (int i = 0; i < kPairs; ++i) {
            exec(db, QStringLiteral("BEGIN IMMEDIATE; DROP TABLE %1; DROP TABLE %1_polymorphic; COMMIT")
                         .arg(pairName(i)));
        }
        sqlite3_close(db);
    }
}

void postEntries(benchmark::State& state, CLogger::LogMode mode)
{
    const int entries = 10000;
    QTemporaryDir dir(QStringLiteral("/dev/shm/kavo-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("tool.log"));
    const QString message = QStringLiteral("Dropping table CComponent and its link table CComponent_polymorphic");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        auto* logger = new CLogger(QStringLiteral("General"), mode);
        logger->initialize();
        logger->registerLogFile(path, QStringLiteral("bench"));
        state.ResumeTiming();
        for (int i = 0; i < entries; ++i)
            logger->postLog(path, CLogger::INFO, __FILE__, __LINE__, message);
        state.PauseTiming();
        delete logger;
        state.ResumeTiming();
    }
    state.counters["caller_time_per_entry"] =
        benchmark::Counter(double(entries) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LoggerPost_Worker(benchmark::State& state)
{
    postEntries(state, 0);
}

void LoggerPost_Direct(benchmark::State& state)
{
    postEntries(state, 1);
}

BENCHMARK(BlankColumn_Tool)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BlankColumn_RawUpdate)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(DropPairs_Tool)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(DropPairs_RawDrops)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(LoggerPost_Worker)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(LoggerPost_Direct)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    StoreOptions::set(StoreOptions::dropTool());
    LoggerOptions::set(LoggerOptions::dropTool());
    benchmark::Initialize(&argc, argv);
    kavobench::Ratios ratios;
    benchmark::RunSpecifiedBenchmarks(&ratios);
    ratios.print("BlankColumn_Tool", "BlankColumn_RawUpdate");
    ratios.print("DropPairs_Tool", "DropPairs_RawDrops");
    ratios.print("LoggerPost_Worker", "LoggerPost_Direct");
    benchmark::Shutdown();
    return 0;
}
