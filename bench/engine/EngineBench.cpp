// The engine adapter's cost where it has one:
//
//   combined_report_vs_stream   readComponentsfromXML (stage pass) and
//       getInventoryResults on a combined report of 1,000 components,
//       against a bare QXmlStreamReader pass over the same file that takes
//       every element's text (counter ratio = adapter / bare pass).
//   idle_watcher_calls          the progress watcher left alone for 200 polls,
//       once with no report of the run in a folder of 20 earlier reports and
//       once following a report that does not change: the directory listings
//       and file-status calls it makes in the engine's log folder per poll
//       (counters listings_per_poll, status_calls_per_poll; at most one of
//       either is the aim).
//
// The calls are counted by this program's own definitions of the C
// library's directory and file-status functions, which pass every call on to
// the library's and count those naming /var/log/mirel.
//
// The adapter's REST objects and the report folders are at the host's
// paths: run from outside, the program runs itself inside a host sandbox.
#include "BenchAlternate.h"
#include "BenchSandbox.h"

#include "CClock.h"
#include "CMirelGranularUpdate.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "CZorbMirelAdapter.h"
#include "CZorbToolsSystemInventoryNS.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QXmlStreamReader>

#include <atomic>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::atomic<long> g_listings{0};
std::atomic<long> g_statusCalls{0};

bool watched(const char* path)
{
    return path && std::strncmp(path, "/var/log/mirel", 14) == 0;
}

template <class F>
F next(const char* name)
{
    static_assert(sizeof(F) == sizeof(void*), "a function pointer");
    void* symbol = dlsym(RTLD_NEXT, name);
    F f;
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

} // namespace

// The C library's functions, counted when they name the engine's log folder.
extern "C" {
DIR* opendir(const char* path)
{
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    if (watched(path))
        ++g_listings;
    return real(path);
}
int stat(const char* path, struct stat* info)
{
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    if (watched(path))
        ++g_statusCalls;
    return real(path, info);
}
int lstat(const char* path, struct stat* info)
{
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    if (watched(path))
        ++g_statusCalls;
    return real(path, info);
}
int fstatat(int dir, const char* path, struct stat* info, int flags)
{
    static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    if (watched(path))
        ++g_statusCalls;
    return real(dir, path, info, flags);
}
int statx(int dir, const char* path, int flags, unsigned mask, struct statx* info)
{
    static const auto real = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    if (watched(path))
        ++g_statusCalls;
    return real(dir, path, flags, mask, info);
}
}

namespace {

const char* const kFolder = "/var/tmp/kavo/bench-engine";

struct Setup
{
    Setup() : adapter(QStringLiteral("/opt/kavo/bin"), false, true), tovi(adapter, false)
    {
        CClock::setScale(0.0001);
        QDir().mkpath(kFolder);
        QDir().mkpath(QStringLiteral("/var/log/mirel"));
        QByteArray report = "<?xml version=\"1.0\"?><combinedreport><inventoryreport>";
        QByteArray needs;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray n = QByteArray::number(i);
            report += "<component><filename>c" + n + ".zip</filename><typeofcomponent>"
                + (i % 3 ? "Firmware" : "Driver") + "</typeofcomponent></component>";
            needs += "<component><filename>c" + n + ".zip</filename><name>Component " + n
                + "</name><version>1." + n + "</version><installedversion>1.0</installedversion>"
                  "<reboot_required>No</reboot_required><typeofcomponent>x</typeofcomponent></component>";
        }
        report += "</inventoryreport><updatetobeappliedreport><system><has_failed_dependencies>false"
                  "</has_failed_dependencies><needs_install>"
            + needs + "</needs_install></system></updatetobeappliedreport></combinedreport>";
        QFile file(QString(kFolder) + "/ZORBMIREL_Combined_Report.xml");
        file.open(QIODevice::WriteOnly);
        file.write(report);
    }

    CToviAdapter adapter;   // never asked: the readers use no REST call
    CToviInterface tovi;
};

Setup* g_setup = nullptr;

bool adapterRead()
{
    CZorbMirelAdapter engine(kFolder, kFolder, g_setup->tovi, g_setup->adapter, false, false);
    HIntentList components;
    bool selfUpdate = false, nothing = false;
    QString file;
    CZorbToolsSystemInventoryNS inventory;
    return engine.readComponentsfromXML(components, selfUpdate, file, nothing, false) == 0
        && engine.getInventoryResults(inventory) == 0 && components.size() == 1000;
}

bool bareRead()
{
    QFile file(QString(kFolder) + "/ZORBMIREL_Combined_Report.xml");
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    long texts = 0;
    QString text;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::Characters && !reader.isWhitespace()) {
            text = reader.text().toString();
            ++texts;
        }
    return !reader.hasError() && texts == 8001;
}

void combined_report_vs_stream(benchmark::State& state)
{
    kavobench::alternate(state, bareRead, adapterRead);
}

// How many polls the watcher has begun.
int polls()
{
    int n = 0;
    for (int64_t wait : CClock::askedWaits())
        n += wait == CMirelGranularUpdate::kPollMs ? 1 : 0;
    return n;
}

void waitPolls(int count)
{
    const int target = polls() + count;
    while (polls() < target)
        QThread::msleep(1);
}

void idle_watcher_calls(benchmark::State& state)
{
    const bool following = state.range(0) == 1;
    QDir logs(QStringLiteral("/var/log/mirel"));
    for (const QString& name : logs.entryList(QDir::Files))
        logs.remove(name);
    QStringList earlier;
    for (int i = 0; i < 20; ++i) {
        earlier << QString("MIREL_Execution_Details_earlier%1.xml").arg(i);
        QFile file(logs.absoluteFilePath(earlier.last()));
        file.open(QIODevice::WriteOnly);
        file.write("<d/>");
    }
    long listings = 0, statusCalls = 0, cycles = 0;
    for (auto _ : state) {
        CClock::clearAskedWaits();
        CMirelGranularUpdate watcher(earlier, g_setup->tovi);
        watcher.start();
        if (following) {
            waitPolls(1);
            QFile file(logs.absoluteFilePath(QStringLiteral("MIREL_Execution_Details_run.xml")));
            file.open(QIODevice::WriteOnly);
            file.write("<d><x/></d>");   // no status: nothing is ever written
            file.close();
            waitPolls(3);   // chosen, then read once
        }
        waitPolls(1);
        g_listings = 0;
        g_statusCalls = 0;
        const int start = polls();
        waitPolls(200);
        const int measured = polls() - start;
        listings += g_listings;
        statusCalls += g_statusCalls;
        cycles += measured;
        watcher.StopFileWatcher();
        watcher.join();
        QFile::remove(logs.absoluteFilePath(QStringLiteral("MIREL_Execution_Details_run.xml")));
    }
    state.counters["listings_per_poll"] = double(listings) / double(cycles);
    state.counters["status_calls_per_poll"] = double(statusCalls) / double(cycles);
}

BENCHMARK(combined_report_vs_stream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(idle_watcher_calls)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kavobench::runWithSetup(argc, argv, g_setup);
}
