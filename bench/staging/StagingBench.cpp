// The stage's own work against the plainest way to do the same, measured in
// one run by alternating the two forms:
//
//   stage_copy            the engine files (required and remaining) and 40
//                         packages of 5 MiB with their signature files
//                         (~200 MiB) through copyRequiredFiles,
//                         copyRemainingFiles and downloadComponents, against
//                         cp of the same files (one cp per target folder)
//   self_discovery_read   getSelfDiscoveryComponentList on a bundle database
//                         of 10,000 components, against its two queries
//                         run through SQLite's C interface on a read-only
//                         connection
//
// Counter ratio = measured time / baseline time. Run from outside, the
// program runs itself inside a host sandbox (the fake df, the staging
// directory under /tmp).
#include "BenchAlternate.h"
#include "BenchSandbox.h"
#include "BundleDatabase.h"
#include "StagedEngineFiles.h"

#include "CGlobal.h"
#include "BenchController.h"
#include "CStageCommandExecutor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kPackages = 40;
constexpr int kPackageBytes = 5 << 20;
// The row count expected in self_discovery_read is worked out from this number, and its + 1 is
// right only while this value is not a multiple of three.
constexpr int kComponents = 10000;

// Makes the parent folders first, because QFile::open creates a file but not the directories above
// it. An older file of the same name is replaced, since WriteOnly truncates.
void writeBytes(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'k'));
}

// Holds what both benchmarks read, laid out once under a single temporary folder, so that the two
// forms of a benchmark work on the same input.
struct Setup
{
    Setup()
    {
        // Dereferences two members of the controller, which is possible here because members are
        // built before the constructor body runs.
        executor.reset(new CStageCommandExecutor(true, true, *controller.adapter, *controller.tovi,
                                                 QSharedPointer<CCommandExecutor>(),
                                                 QSharedPointer<CSecurityUtility>(), false, false));
        layOutEngine();
        writeDatabase();
    }

    // The branded engine with its files of 1 MiB, and the packages.
    void layOutEngine()
    {
        for (const QString& name : kavotest::requiredEngineFiles(false) + kavotest::remainingEngineFiles()) {
            // An entry with a star is a pattern, and a real file needs a fixed name, so the star
            // becomes 752: a*b is written as a752b.
            const QString file = QString(name).replace(QLatin1Char('*'), QStringLiteral("752"));
            writeBytes(engine() + QLatin1Char('/') + file, 1 << 20);
            // Names with neither a star nor a dot get a second copy under x64, which is the folder
            // the baseline copies with its own cp call.
            if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('.')))
                writeBytes(engine() + QStringLiteral("/x64/") + file, 1 << 20);
        }
        for (int k = 0; k < kPackages; ++k) {
            // The number is padded to two digits, giving package00.rpm to package39.rpm. Only the
            // bare name goes into packages; the folder is passed separately to the calls that use
            // the list.
            const QString name = QStringLiteral("package%1.rpm").arg(k, 2, 10, QLatin1Char('0'));
            writeBytes(engine() + QLatin1Char('/') + name, kPackageBytes);
            writeBytes(engine() + QLatin1Char('/') + name + QStringLiteral(".compsig"), 512);
            packages << name;
        }
    }

    // 10,000 components, a third with a self-discovery key, a third with a
    // firmware key of a listed class, and 1,000 of their packages present.
    void writeDatabase()
    {
        std::vector<kavotest::BundleComponent> rows;
        for (int k = 0; k < kComponents; ++k) {
            // The suffix follows k % 2 and the key follows k % 3, so both suffixes occur with each
            // kind of key. Component 4 is component4.kzexe with the firmware key, component 5 is
            // component5.rpm with the driver key, which the first query does not select.
            const std::string name = "component" + std::to_string(k) + (k % 2 ? ".rpm" : ".kzexe");
            const char* key = k % 3 == 0 ? "x:sd:y" : k % 3 == 1 ? "firmware:lom:1" : "software:driver";
            rows.push_back({name, {key}});
            // Multiples of ten are even, so the packages present are all .kzexe files:
            // component0.kzexe, component10.kzexe and so on up to component9990.kzexe.
            if (k % 10 == 0)
                writeBytes(folder.filePath(QStringLiteral("db-engine/")) + QString::fromStdString(name), 1);
        }
        kavotest::writeBundleDatabase(database(), rows);
    }

    QString engine() const { return folder.filePath(QStringLiteral("packages")); }
    QString database() const { return folder.filePath(QStringLiteral("BaselineDB.pdb")); }

    // Declared before the executor so that it is destroyed after it; the executor was constructed
    // from objects the controller points to.
    kavobench::Controller controller;
    std::unique_ptr<CStageCommandExecutor> executor;
    QTemporaryDir folder;
    QStringList packages;
};

// The benchmarks dereference this without a check, so it has to point to a finished Setup before
// either of them runs.
Setup* g_setup = nullptr;

// The target must exist before cp runs, because cp accepts several sources only with a directory
// as the last argument. No shell is involved, so the names need no quoting. A cp that cannot start
// or crashes gives a negative value and counts as failure, like a nonzero exit code.
bool cp(const QStringList& sources, const QString& target)
{
    QDir().mkpath(target);
    return QProcess::execute(QStringLiteral("cp"), QStringList(sources) << target) == 0;
}

void stage_copy(benchmark::State& state)
{
    Setup& s = *g_setup;
    const QString staging = s.folder.filePath(QStringLiteral("staging"));
    const QString copied = s.folder.filePath(QStringLiteral("copied"));
    const QDir engine(s.engine());
    kavobench::alternate(
        state,
        [&] {
            QStringList top, x64;
            // entryList does not descend into subfolders and returns bare names, so x64 needs its
            // own listing and each name is joined to its folder again. The top list takes in the
            // engine files, the packages and their signature files.
            for (const QString& name : engine.entryList(QDir::Files))
                top << engine.filePath(name);
            for (const QString& name : QDir(engine.filePath(QStringLiteral("x64"))).entryList(QDir::Files))
                x64 << engine.filePath(QStringLiteral("x64/") + name);
            return cp(top, copied) && cp(x64, copied + QStringLiteral("/x64"));
        },
        [&] {
            QString error;
            QList<QSharedPointer<CHIntent>> records;
            // A fresh copy for each round, so nothing downloadComponents does to its list can
            // reach s.packages, which copyCompsigFiles and later rounds still need.
            QStringList list = s.packages;
            bool activated = false;
            // The steps run from left to right and stop at the first failure. Their success values
            // differ: the first and last return true, the two engine copies 0, and the download
            // RC_SUCCESS.
            return CGlobal::prepareStagingDirectory(staging, error)
                   && s.executor->copyRequiredFiles(s.engine(), staging, false, kavotest::requiredEngineFiles(false),
                                                    kavotest::restToolFiles())
                          == 0
                   && s.executor->copyRemainingFiles(s.engine(), staging, false, kavotest::remainingEngineFiles()) == 0
                   && s.executor->downloadComponents(s.engine(), staging, records, list, false, false, activated)
                          == RC_SUCCESS
                   && s.executor->copyCompsigFiles(s.engine(), staging, s.packages);
        },
        [&] {
            // Clears both target trees, so that a round after it copies into empty folders instead
            // of overwriting files.
            QDir(staging).removeRecursively();
            QDir(copied).removeRecursively();
        });
}

// The two queries of the self-discovery read, their names collected.
bool readDirectly(const QString& path, int& names)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, so it is closed on this path too;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    // The first query joins components to their keys and takes a key that contains :sd:, or one
    // that contains firmware together with a listed class. From the rows of Setup, x:sd:y passes
    // by the first rule and firmware:lom:1 by the second, while software:driver matches neither.
    // The second query takes every package name whatever its key.
    const char* queries[] = {
        "select DISTINCT [CComponent].component_file_name_h_STRING FROM CComponent,CSWKey where "
        "[CComponent].h_id_h_LONGLONG=[CSWKey].attachable_id_h_LONGLONG AND "
        "([CComponent].component_file_name_h_STRING like \"%.rpm\" OR [CComponent].component_file_name_h_STRING "
        "like \"%.kzexe\") AND ([CSWKey].sw_key_expected_path_h_STRING like \"%:sd:%\" OR "
        "([CSWKey].sw_key_expected_path_h_STRING like \"%firmware%\" AND ("
        "[CSWKey].sw_key_expected_path_h_STRING like \"%:QLOGIC%\" OR [CSWKey].sw_key_expected_path_h_STRING like "
        "\"%:EMULEX%\" OR [CSWKey].sw_key_expected_path_h_STRING like \"%:BROCADE%\" OR "
        "[CSWKey].sw_key_expected_path_h_STRING like \"%:NIC%\" OR [CSWKey].sw_key_expected_path_h_STRING like "
        "\"%:INTEL_NIC%\" OR [CSWKey].sw_key_expected_path_h_STRING like \"%:NETXEN_NIC%\" OR "
        "[CSWKey].sw_key_expected_path_h_STRING like \"%:TAPE%\" OR [CSWKey].sw_key_expected_path_h_STRING like "
        "\"%:SEP%\" OR [CSWKey].sw_key_expected_path_h_STRING like \"%:BPM%\" OR "
        "[CSWKey].sw_key_expected_path_h_STRING like \"%:broadcom%\" OR [CSWKey].sw_key_expected_path_h_STRING "
        "like \"%:sashba%\" OR [CSWKey].sw_key_expected_path_h_STRING like \"%:lom%\" OR "
        "[CSWKey].sw_key_expected_path_h_STRING like \"%:legacy%\" OR [CSWKey].sw_key_expected_path_h_STRING like "
        "\"%:sactrl%\")))",
        "select DISTINCT component_file_name_h_STRING FROM CComponent where component_file_name_h_STRING like "
        "\"%.rpm\" OR component_file_name_h_STRING like \"%.kzexe\""};
    bool ok = true;
    for (const char* sql : queries) {
        sqlite3_stmt* statement = nullptr;
        // Once a prepare fails, ok stays false and the next query is not prepared. The statement
        // is then null, which sqlite3_finalize accepts.
        ok = ok && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
        while (ok && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // Counts only names that are neither NULL nor empty. The total runs over both queries,
            // so a component found by both counts twice.
            names += text && *text ? 1 : 0;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ok;
}

void self_discovery_read(benchmark::State& state)
{
    Setup& s = *g_setup;
    const QString engine = s.folder.filePath(QStringLiteral("db-engine"));
    kavobench::alternate(
        state,
        [&] {
            int names = 0;
            // Of 10,000 components 3,334 have k % 3 == 0 and 3,333 have k % 3 == 1, so the first
            // query yields 6,667 names. The integer division 20,000 / 3 gives 6,666, hence the +
            // 1. With the 10,000 names of the second query the total must be 16,667, or the round
            // counts as failed.
            return readDirectly(s.database(), names) && names == kComponents * 2 / 3 + 1 + kComponents;
        },
        [&] {
            QStringList list;
            return s.executor->getSelfDiscoveryComponentList(list, s.database(), engine) == 0 && !list.isEmpty();
        });
}

// The large copy runs a fixed five iterations, while the much shorter read repeats until it has
// gathered a second of measured time.
BENCHMARK(stage_copy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(self_discovery_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
