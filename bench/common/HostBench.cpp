// Host interaction against bare baselines measured in the same run:
//   child process with its output  vs  posix_spawn and a pipe
//   zip extraction                 vs  a bare minizip read-and-write loop
//   folder copy                    vs  cp -r
// Each pair's ratio is printed at the end.
#include "CGlobal.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Six benchmarks form three pairs, and both halves of a pair do the same job on the same input:
// one through CGlobal, one through a plain baseline. Each hands its work to timed(), which clocks
// only the body and leaves the seconds per iteration in g_seconds under a name such as "zip.kavo".
// main creates the scratch folder before the benchmarks run, since the inputs and targets live
// there, and afterwards divides the two entries of each pair. The input archive and tree are built
// on first use and then shared by both halves.
extern char** environ;

namespace {

// Points to a local of main, so scratch() works only while main's folder exists.
QTemporaryDir* g_scratch = nullptr;  // the benchmarks' files; made in main
std::map<std::string, double> g_seconds;  // real seconds per iteration, by benchmark

QString scratch(const QString& name) { return g_scratch->filePath(name); }

// The library may call a benchmark several times with growing iteration counts; each call
// overwrites the entry, so the last run's figure remains. The name must end in ".kavo" or ".bare"
// after the pair's prefix, or main won't find it.
void record(benchmark::State& state, const char* name, double seconds)
{
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
}

// Runs argv[0] with posix_spawnp, its output through a pipe; the output.
std::string spawnAndRead(const char* const argv[])
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: the write end must become stdout before the
    // original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, otherwise read() below would never see end of file
    // and the loop would hang.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    // Reaped only after the pipe is drained: a child with more output than the pipe holds would
    // block on writing and never exit.
    waitpid(pid, nullptr, 0);
    return output;
}

// Runs body once per iteration, after prepare (neither timed nor counted).
template <typename Prepare, typename Body>
void timed(benchmark::State& state, const char* name, Prepare prepare, Body body)
{
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        // A clock of its own around body alone, so the ratios don't depend on the library's
        // pausing and resuming.
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, name, seconds);
}

void nothing() {}

void BM_ChildOutput_RunProcess(benchmark::State& state)
{
    timed(state, "child.kavo", nothing, [] {
        QByteArray out;
        CGlobal::runProcess(QString(), QStringLiteral("echo"), {QStringLiteral("hello")}, out, 10000);
        benchmark::DoNotOptimize(out);
    });
}

void BM_ChildOutput_PosixSpawn(benchmark::State& state)
{
    timed(state, "child.bare", nothing, [] {
        const char* const argv[] = {"echo", "hello", nullptr};
        benchmark::DoNotOptimize(spawnAndRead(argv));
    });
}

// 40 entries of 1 MiB each, of varied content, in nested folders.
QString archive()
{
    // A static initialiser, so the archive is built once per process. Callers fetch the path
    // before timed(), which keeps the building out of the measurement.
    static const QString path = [] {
        const QString file = scratch("bench.zip");
        zipFile zip = zipOpen(file.toUtf8().constData(), APPEND_STATUS_CREATE);
        QByteArray block(1024 * 1024, '\0');
        // The product alone would repeat every 256 bytes; the shifted term changes the pattern
        // every 128. For i = 128: 3968 ^ 1 = 3969, stored as the low byte 0x81.
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 31) ^ (i >> 7));
        for (int n = 0; n < 40; ++n) {
            zip_fileinfo info{};
            // For n = 5 this gives dir1/sub/file5.bin; the number n keeps names unique across the
            // four top folders.
            const QByteArray name = QStringLiteral("dir%1/sub/file%2.bin").arg(n % 4).arg(n).toUtf8();
            // Makes each entry's content differ in its first byte.
            block[0] = static_cast<char>(n);
            zipOpenNewFileInZip(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1);
            zipWriteInFileInZip(zip, block.constData(), block.size());
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        return file;
    }();
    return path;
}

void BM_Unzip_Kavo(benchmark::State& state)
{
    const QString zip = archive();
    const QString target = scratch("unzip-kavo");
    // Removing the target first makes every iteration create all its files anew, as in the
    // baseline.
    timed(state, "zip.kavo", [&] { QDir(target).removeRecursively(); }, [&] { CGlobal::unzipComponent(zip, target); });
}

// The bare loop: every entry read in 256 KiB blocks and written with stdio.
void BM_Unzip_Minizip(benchmark::State& state)
{
    const QByteArray zipPath = archive().toUtf8();
    const QString target = scratch("unzip-bare");
    std::vector<char> chunk(256 * 1024);
    timed(state, "zip.bare", [&] { QDir(target).removeRecursively(); }, [&] {
        unzFile zip = unzOpen64(zipPath.constData());
        // unzOpen64 leaves the first entry current, so the loop can read before it advances; it
        // relies on the archive having at least one entry.
        do {
            char name[256];
            unz_file_info64 info;
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            const QString path = target + "/" + QString::fromLatin1(name);
            // The archive holds file entries only, so the parent folders must be made here before
            // fopen.
            QDir().mkpath(path.left(path.lastIndexOf('/')));
            FILE* out = fopen(QFile::encodeName(path).constData(), "wb");
            unzOpenCurrentFile(zip);
            for (int n; (n = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0;)
                fwrite(chunk.data(), 1, static_cast<size_t>(n), out);
            unzCloseCurrentFile(zip);
            fclose(out);
        } while (unzGoToNextFile(zip) == UNZ_OK);
        unzClose(zip);
    });
}

// 10 folders of 20 files of 64 KiB.
QString tree()
{
    // Built once, like the archive: 200 files, 12.5 MiB in total, shared by both copy benchmarks.
    static const QString path = [] {
        const QString root = scratch("tree");
        const QByteArray content(64 * 1024, 'c');
        for (int d = 0; d < 10; ++d) {
            const QString folder = QStringLiteral("%1/folder%2").arg(root).arg(d);
            QDir().mkpath(folder);
            for (int f = 0; f < 20; ++f) {
                QFile file(QStringLiteral("%1/file%2.dat").arg(folder).arg(f));
                file.open(QIODevice::WriteOnly);
                file.write(content);
            }
        }
        return root;
    }();
    return path;
}

void BM_CopyFolder_Kavo(benchmark::State& state)
{
    const QString source = tree();
    const QString target = scratch("copy-kavo");
    timed(state, "copy.kavo", [&] { QDir(target).removeRecursively(); }, [&] {
        CGlobal::copyFolder(source, target, {QStringLiteral("*")}, true, false, false, {}, 0);
    });
}

void BM_CopyFolder_CpR(benchmark::State& state)
{
    const QByteArray source = tree().toUtf8();
    const QByteArray target = scratch("copy-cp").toUtf8();
    // The removal also keeps the work the same: with an existing target, cp -r would copy into
    // target/tree instead of creating target.
    timed(state, "copy.bare", [&] { QDir(QString::fromUtf8(target)).removeRecursively(); }, [&] {
        const char* const argv[] = {"cp", "-r", source.constData(), target.constData(), nullptr};
        // Returns only once cp has exited, so the whole copy falls inside the measured time.
        spawnAndRead(argv);
    });
}

// Wall time decides the iteration counts, because work done in child processes doesn't show in
// this process's CPU time.
BENCHMARK(BM_ChildOutput_RunProcess)->UseRealTime();
BENCHMARK(BM_ChildOutput_PosixSpawn)->UseRealTime();
BENCHMARK(BM_Unzip_Kavo)->UseRealTime();
BENCHMARK(BM_Unzip_Minizip)->UseRealTime();
BENCHMARK(BM_CopyFolder_Kavo)->UseRealTime();
BENCHMARK(BM_CopyFolder_CpR)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratchDir;
    g_scratch = &scratchDir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* pair : {"child", "zip", "copy"}) {
        const std::string name(pair);
        // A benchmark left out by a filter has no entry, and operator[] then yields 0, so its pair
        // prints no ratio. With 0.003 s against 0.002 s the line shows 1.50.
        const double kavo = g_seconds[name + ".kavo"], bare = g_seconds[name + ".bare"];
        if (kavo > 0 && bare > 0)
            std::printf("ratio %-5s kavo/baseline = %.2f\n", pair, kavo / bare);
    }
    return 0;
}
