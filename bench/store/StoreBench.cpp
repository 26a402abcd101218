// The object store against hand-written SQLite: 10,000 records saved, found
// one by one, updated and removed through CHIntent, and the same rows with
// prepared statements made once and reused. Both sides give every record its
// own transaction, as the store does; a third side writes all rows in one
// transaction, to show what the per-record commit costs. The files lie in
// /dev/shm so that the ratios show the store's own work, not the disk's.
// Ratios are printed at the end.
#include "BenchRatios.h"
#include "CDBConnectionPool.h"
#include "CHIntentInheritor.h"
#include "CRegisterHelper.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kRecords = 10000;

// The record type under test. Its name is also the table name in the hand-written SQL, and each
// attribute has a column there with a suffix for its type: the strings end in _h_STRING, and the
// long long providertype in _h_LONGLONG.
class CBenchLogin : public CHIntentInheritor
{
public:
    CBenchLogin()
    {
        setName(QStringLiteral("CBenchLogin"));
        amm(QStringLiteral("vantorname"), QString());
        amm(QStringLiteral("passphrase"), QString());
        amm(QStringLiteral("username"), QString());
        amm(QStringLiteral("password"), QString());
        amm(QStringLiteral("providertype"), 0LL);
        enableActiveRecord();
    }
    // clone carries over the current attributes, while instance starts again from the
    // constructor's defaults.
    CHIntent* clone() const override { return new CBenchLogin(*this); }
    CHIntent* instance() const override { return new CBenchLogin(); }
};

// Gives each index its own name, vantor-0 to vantor-9999. Filling, saving and finding all use it,
// so a search for index i meets exactly the row written for i.
QString nameOf(int i)
{
    return QStringLiteral("vantor-%1").arg(i);
}

// A fresh database in /dev/shm with the store's tables.
struct Database
{
    Database() : dir(QStringLiteral("/dev/shm/kavo-bench-XXXXXX"))
    {
        file = dir.filePath(QStringLiteral("kavo.pdb"));
        // The order matters: the pool is reset before it gets the new file name, and the tables
        // are set up through the store before the direct connection opens. That connection is
        // opened without the create flag, so the file must already exist.
        CDBConnectionPool::getInstance().reset();
        CDBConnectionPool::getInstance().setFileName(file);
        CHIntent::initializeDataBase();
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Database()
    {
        // SQLite refuses to close a connection that still has prepared statements, so the users of
        // prepare finalize theirs before the Database goes out of scope. The directory is removed
        // after this body, when the member dir is destroyed.
        sqlite3_close(db);
        CDBConnectionPool::getInstance().reset();
    }
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The rows the store would have written, put in quickly.
    void fill()
    {
        // One transaction around all the inserts avoids 10,000 separate commits.
        exec("BEGIN");
        // Only the name varies, so it is the single parameter. Update_Prepared and Remove_Prepared
        // address rows by number and rely on h_id running from 1 to 10,000 in the order of
        // insertion, so vantor-0 must be row 1.
        sqlite3_stmt* s = prepare("INSERT INTO CBenchLogin (vantorname_h_STRING,passphrase_h_STRING,username_h_STRING,"
                                  "password_h_STRING,providertype_h_LONGLONG,attachable_id_h_LONGLONG,attachable_type_h_STRING,"
                                  "created_at_h_STRING,update_at_h_STRING) VALUES(?,'key','admin','secret',1,-1,'','now','now')");
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray name = nameOf(i).toUtf8();
            sqlite3_bind_text(s, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            sqlite3_step(s);
            // The statement must be reset before the next pass, because SQLite rejects a bind on a
            // statement that has been stepped and not reset.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec("COMMIT");
    }
    // The caller owns the statement and has to finalize it. If the SQL does not compile, for
    // example because a table is missing, the result is null.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    }
    QTemporaryDir dir;
    QString file;
    sqlite3* db = nullptr;
};

// Uses the same values as fill and insertRows, so the rows of the store and of the prepared side
// carry the same data.
HSharedPtr newLogin(int i)
{
    HSharedPtr r(new CBenchLogin());
    r->amm(QStringLiteral("vantorname"), nameOf(i));
    r->amm(QStringLiteral("passphrase"), QStringLiteral("key"));
    r->amm(QStringLiteral("username"), QStringLiteral("admin"));
    r->amm(QStringLiteral("password"), QStringLiteral("secret"));
    r->amm(QStringLiteral("providertype"), 1LL);
    return r;
}

// Runs `sql` with values bound as the store binds them, stepping to the end.
void stepAll(sqlite3_stmt* s)
{
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    // Resetting readies the statement for another run and keeps its bound values, so a caller has
    // to bind again only what changes.
    sqlite3_reset(s);
}

// ---- Save ---------------------------------------------------------------

void Save_Store(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs an empty database, and making it is left out of the time. The
        // Database is destroyed at the end of the loop body, after timing has resumed, in this
        // benchmark and in both prepared ones alike.
        Database db;
        state.ResumeTiming();
        // Building the record is part of the timed work. The arguments -1 and the empty string
        // correspond to the attachable_id and attachable_type values that insertRows binds.
        for (int i = 0; i < kRecords; ++i)
            benchmark::DoNotOptimize(newLogin(i)->save(-1, QString()));
    }
}

// With perRecord set, each row gets its own BEGIN and COMMIT, 10,000 pairs in all; otherwise one
// pair encloses the whole loop. The rest of the work is the same, so the difference between the
// two modes is the cost of the transactions.
void insertRows(Database& db, bool perRecord)
{
    // IMMEDIATE takes the write lock at the start of the transaction instead of at the first
    // write.
    sqlite3_stmt* begin = db.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = db.prepare("COMMIT");
    sqlite3_stmt* insert = db.prepare(
        "INSERT INTO CBenchLogin (vantorname_h_STRING,passphrase_h_STRING,username_h_STRING,password_h_STRING,"
        "providertype_h_LONGLONG,attachable_id_h_LONGLONG,attachable_type_h_STRING,created_at_h_STRING,update_at_h_STRING)"
        " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    // Run after each insert to read back the id of the new row, so that this step is part of the
    // baseline too.
    sqlite3_stmt* rowid = db.prepare("SELECT last_insert_rowid()");
    if (!perRecord)
        stepAll(begin);
    for (int i = 0; i < kRecords; ++i) {
        if (perRecord)
            stepAll(begin);
        const QByteArray name = nameOf(i).toUtf8();
        const QByteArray stamp = QStringLiteral("Dec-21-2026 05:00:00:000 pm").toUtf8();
        // TRANSIENT makes SQLite copy the text, which is needed because name lives only for this
        // pass. The literals below last for the whole program and can be bound as STATIC without a
        // copy. Their lengths are written by hand and must follow the text, as 5 does for admin.
        sqlite3_bind_text(insert, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "key", 3, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "admin", 5, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "secret", 6, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, 1);
        sqlite3_bind_int64(insert, 6, -1);
        // A length of 0 with a non-null pointer binds an empty string, not NULL.
        sqlite3_bind_text(insert, 7, "", 0, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, stamp.constData(), stamp.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 9, stamp.constData(), stamp.size(), SQLITE_TRANSIENT);
        stepAll(insert);
        stepAll(rowid);
        if (perRecord)
            stepAll(commit);
    }
    if (!perRecord)
        stepAll(commit);
    for (sqlite3_stmt* s : {begin, commit, insert, rowid})
        sqlite3_finalize(s);
}

void Save_Prepared(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        state.ResumeTiming();
        insertRows(db, true);
    }
}

void Save_PreparedOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        state.ResumeTiming();
        insertRows(db, false);
    }
}

// ---- Find one -----------------------------------------------------------

void FindOne_Store(benchmark::State& state)
{
    // Finding changes nothing, so one filled database serves all iterations and is prepared before
    // timing begins.
    Database db;
    db.fill();
    for (auto _ : state) {
        bool ok = false;
        for (int i = 0; i < kRecords; ++i)
            benchmark::DoNotOptimize(CHIntent::findOne(QStringLiteral("CBenchLogin"), ok, QStringLiteral("vantorname"), nameOf(i)));
    }
}

// The statements the finder runs: the selection, the row, its links.
void FindOne_Prepared(benchmark::State& state)
{
    Database db;
    db.fill();
    // Three statements make one lookup: this one turns the name into an id, the next fetches the
    // whole row by that id, and the last reads its links.
    sqlite3_stmt* select = db.prepare("SELECT h_id_h_LONGLONG FROM CBenchLogin WHERE vantorname_h_STRING=?1 ORDER BY h_id_h_LONGLONG ASC LIMIT 1");
    sqlite3_stmt* row = db.prepare("SELECT * FROM CBenchLogin WHERE h_id_h_LONGLONG = ?1");
    sqlite3_stmt* links = db.prepare("SELECT child_id, child_type, child_name FROM CBenchLogin_polymorphic WHERE parent_id=?1");
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray name = nameOf(i).toUtf8();
            sqlite3_bind_text(select, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            // If the name is not found the id stays 0, a number outside the 1 to 10,000 that the
            // other benchmarks use for these rows.
            long long id = 0;
            if (sqlite3_step(select) == SQLITE_ROW)
                id = sqlite3_column_int64(select, 0);
            sqlite3_reset(select);
            sqlite3_bind_int64(row, 1, id);
            while (sqlite3_step(row) == SQLITE_ROW) {
                // Fetching each column as text makes SQLite produce every value, numbers included;
                // stepping alone would leave the columns unread.
                for (int c = 0; c < sqlite3_column_count(row); ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(row, c));
            }
            sqlite3_reset(row);
            sqlite3_bind_int64(links, 1, id);
            stepAll(links);
        }
    }
    for (sqlite3_stmt* s : {select, row, links})
        sqlite3_finalize(s);
}

// ---- Update ---------------------------------------------------------------

HIntentList loadAll()
{
    // Update_Store calls this before its loop and Remove_Store while timing is paused, so the
    // loading of the records is not part of either measurement.
    bool ok = false;
    return CHIntent::all(QStringLiteral("CBenchLogin"), ok, 0, -1, QString(), true);
}

void Update_Store(benchmark::State& state)
{
    Database db;
    db.fill();
    // The same objects are updated again in every iteration. The rows stay in place, so no new
    // database is needed between iterations.
    HIntentList records = loadAll();
    for (auto _ : state) {
        for (const HSharedPtr& r : records) {
            r->amm(QStringLiteral("password"), QStringLiteral("changed"));
            benchmark::DoNotOptimize(r->update(true));
        }
    }
}

void Update_Prepared(benchmark::State& state)
{
    Database db;
    db.fill();
    sqlite3_stmt* begin = db.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = db.prepare("COMMIT");
    // Writes all nine columns although only the password and the update stamp differ from what
    // fill stored.
    sqlite3_stmt* update = db.prepare(
        "UPDATE CBenchLogin SET vantorname_h_STRING=?1,passphrase_h_STRING=?2,username_h_STRING=?3,password_h_STRING=?4,"
        "providertype_h_LONGLONG=?5,attachable_id_h_LONGLONG=?6,attachable_type_h_STRING=?7,created_at_h_STRING=?8,"
        "update_at_h_STRING=?9 WHERE h_id_h_LONGLONG=?10");
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            stepAll(begin);
            const QByteArray name = nameOf(i).toUtf8();
            const QByteArray stamp = QStringLiteral("Dec-21-2026 05:00:00:000 pm").toUtf8();
            sqlite3_bind_text(update, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 2, "key", 3, SQLITE_STATIC);
            sqlite3_bind_text(update, 3, "admin", 5, SQLITE_STATIC);
            sqlite3_bind_text(update, 4, "changed", 7, SQLITE_STATIC);
            sqlite3_bind_int64(update, 5, 1);
            sqlite3_bind_int64(update, 6, -1);
            sqlite3_bind_text(update, 7, "", 0, SQLITE_STATIC);
            // Repeats the created_at value that fill stored, so the creation stamp stays as it
            // was.
            sqlite3_bind_text(update, 8, "now", 3, SQLITE_STATIC);
            sqlite3_bind_text(update, 9, stamp.constData(), stamp.size(), SQLITE_TRANSIENT);
            // Row numbers start at 1 while i starts at 0: vantor-0 is row 1 and vantor-9999 is row
            // 10,000.
            sqlite3_bind_int64(update, 10, i + 1);
            stepAll(update);
            stepAll(commit);
        }
    }
    for (sqlite3_stmt* s : {begin, commit, update})
        sqlite3_finalize(s);
}

// ---- Remove ---------------------------------------------------------------

void Remove_Store(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // An iteration leaves the table empty, so the next one needs a newly filled database.
        // Filling and loading stay outside the timed part.
        Database db;
        db.fill();
        HIntentList records = loadAll();
        state.ResumeTiming();
        for (const HSharedPtr& r : records)
            benchmark::DoNotOptimize(r->remove());
    }
}

// The statements of a removal: the links, the link rows, the row.
void Remove_Prepared(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        db.fill();
        // The statements belong to this iteration's connection, so they are prepared anew each
        // time, within the pause, and finalized before that connection closes.
        sqlite3_stmt* begin = db.prepare("BEGIN IMMEDIATE");
        sqlite3_stmt* commit = db.prepare("COMMIT");
        sqlite3_stmt* links = db.prepare("SELECT child_id, child_type, child_name FROM CBenchLogin_polymorphic WHERE parent_id=?1");
        sqlite3_stmt* unlink = db.prepare("DELETE FROM CBenchLogin_polymorphic WHERE parent_id=?1");
        sqlite3_stmt* remove = db.prepare("DELETE FROM CBenchLogin WHERE h_id_h_LONGLONG=?1");
        state.ResumeTiming();
        // Counts from 1 because the loop value is itself the row id, unlike the zero-based loops
        // that derive a name from i.
        for (int i = 1; i <= kRecords; ++i) {
            stepAll(begin);
            // All three statements take the record's id as their only parameter, so one loop can
            // bind and run them. They share a transaction, so the link rows and the row itself
            // disappear together.
            for (sqlite3_stmt* s : {links, unlink, remove}) {
                sqlite3_bind_int64(s, 1, i);
                stepAll(s);
            }
            stepAll(commit);
        }
        for (sqlite3_stmt* s : {begin, commit, links, unlink, remove})
            sqlite3_finalize(s);
    }
}

// An iteration handles all 10,000 records, so a reported 1,000 ms means 0.1 ms for each record.
// The count is fixed at three, which also bounds the untimed work of building databases.
BENCHMARK(Save_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Save_Prepared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Save_PreparedOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FindOne_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FindOne_Prepared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Update_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Update_Prepared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Remove_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Remove_Prepared)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// findOne and all receive the class as a string, so this name, the one given to setName and the
// table name in the SQL have to stay the same.
KAVO_REGISTER_HINTENT_CLASS(CBenchLogin);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Passed to the run as its reporter, so it has the times only once RunSpecifiedBenchmarks has
    // returned.
    kavobench::Ratios ratios;
    benchmark::RunSpecifiedBenchmarks(&ratios);
    // Save_Store is compared twice: first with one transaction per record, which is how the store
    // works too, then with a single transaction for all rows. The strings must match the names of
    // the registered functions.
    ratios.print("Save_Store", "Save_Prepared");
    ratios.print("Save_Store", "Save_PreparedOneTransaction");
    ratios.print("FindOne_Store", "FindOne_Prepared");
    ratios.print("Update_Store", "Update_Prepared");
    ratios.print("Remove_Store", "Remove_Prepared");
    benchmark::Shutdown();
    return 0;
}
