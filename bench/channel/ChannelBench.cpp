// Throughput of the channel's BLOB store and the cost of a small Redfish
// request, against the in-process controller simulator.
//
//   raw_socket_limit  4096-byte round trips on a SOCK_SEQPACKET pair, 3820
//                     payload bytes counted per trip: the most a BLOB read of
//                     3820-byte chunks could move over this stand-in device
//   blob_read_16MiB/5 Vantor::BLOB::Read of a 16 MiB BLOB over a sealed
//                     channel; counter ratio_to_raw = its rate / the raw limit
//   blob_read_16MiB/4 the same with a generation-4 controller (no sealing),
//                     which shows what the packet sealing costs
//   redfish_small_get CRedfishLib "rawget" of a small document; counter
//                     exchanges_per_request from the simulator's journal
#include "BlobStore.h"
#include "CRedfishLib.h"
#include "OmbraCi.h"
#include "SimController.h"
#include "SimServices.h"
#include "Vesk.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr size_t kBlobSize = 16u << 20;
constexpr size_t kTrips = (kBlobSize + BLOB_MAX_CHUNK - 1) / BLOB_MAX_CHUNK;
double g_rawBytesPerSecond = 0;   // measured first, the baseline of the run

// An in-process controller with its services, the channel library pointed
// at its devices.
struct Controller
{
    explicit Controller(int generation = 5)
    {
        char pattern[] = "/tmp/kavo-bench-XXXXXX";
        folder = mkdtemp(pattern);
        vantorsim::Options o;
        o.generation = generation;
        o.folder = folder + "/dev";
        o.repository = folder;
        sim.reset(new vantorsim::Controller(o));
        services.reset(new vantorsim::Services(*sim));
        sim->start();
        OmbraCiSetDevicePattern((o.folder + "/zorbvantor-d0ccb%d").c_str());
        VeskInitialize(nullptr);
    }
    ~Controller()
    {
        VeskTerminate();
        services.reset();
        sim->stop();
        OmbraCiSetDevicePattern(nullptr);
        std::string command = "rm -rf '" + folder + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
    std::string folder;
    std::unique_ptr<vantorsim::Controller> sim;
    std::unique_ptr<vantorsim::Services> services;
};

void raw_socket_limit(benchmark::State& state)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    std::thread echo([fd = pair[1]] {
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            send(fd, buffer, size_t(n), MSG_NOSIGNAL);
    });
    char out[4096] = {1}, in[4096];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (size_t i = 0; i < kTrips; ++i) {
            send(pair[0], out, sizeof out, MSG_NOSIGNAL);
            benchmark::DoNotOptimize(recv(pair[0], in, sizeof in, 0));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shutdown(pair[0], SHUT_RDWR);
    close(pair[0]);
    echo.join();
    close(pair[1]);
    state.SetBytesProcessed(int64_t(state.iterations() * kTrips * BLOB_MAX_CHUNK));
    g_rawBytesPerSecond = double(state.iterations() * kTrips * BLOB_MAX_CHUNK) / seconds;
    state.counters["MiB_per_s"] = g_rawBytesPerSecond / (1 << 20);
}

void blob_read_16MiB(benchmark::State& state)
{
    // Argument: the controller generation; 5 seals every packet, 4 does not.
    Controller c(int(state.range(0)));
    c.services->blobs.put("bench", "big", std::string(kBlobSize, 'x'));
    VESK::Channel channel(CHANNEL_PURPOSE_DEFAULT);
    ustl::vector<unsigned char> data;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (Vantor::BLOB::Read(&channel, "bench", "big", data, nullptr, nullptr) != 0 || data.size() != kBlobSize) {
            state.SkipWithError("read failed");
            return;
        }
        c.sim->journal().clear();   // the simulator's record of the packets, not the host's work
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(state.iterations() * kBlobSize) / seconds;
    state.SetBytesProcessed(int64_t(state.iterations() * kBlobSize));
    state.counters["MiB_per_s"] = rate / (1 << 20);
    if (g_rawBytesPerSecond > 0)
        state.counters["ratio_to_raw"] = rate / g_rawBytesPerSecond;
}

void redfish_small_get(benchmark::State& state)
{
    Controller c;
    Json::Value doc;
    doc["Id"] = "1";
    c.services->redfish.tree().set("/redfish/v1/Systems/1", doc);
    c.sim->setUser("admin", "pw");
    c.services->redfish.addUser("admin", "pw");
    CRedfishLib lib("admin", "pw", true);
    QByteArray out;
    const size_t before = c.sim->journal().count(vantorsim::JournalEntry::Request);
    for (auto _ : state) {
        if (lib.executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0) != 0) {
            state.SkipWithError("GET failed");
            return;
        }
    }
    const size_t after = c.sim->journal().count(vantorsim::JournalEntry::Request);
    state.counters["exchanges_per_request"] = double(after - before) / double(state.iterations());
}

} // namespace

BENCHMARK(raw_socket_limit)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(blob_read_16MiB)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(redfish_small_get)->Unit(benchmark::kMicrosecond);
// Last: the library keeps the generation it learnt for the rest of the process.
BENCHMARK(blob_read_16MiB)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
