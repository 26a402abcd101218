// A whole BLOB read (Vantor::BLOB::Read of 16 MiB, 3820 data bytes per
// packet) through the channel library, against the limits of this stand-in
// device:
//
//   raw limit           3820 bytes per raw round trip of a read chunk's
//                       packets (4016-byte request, 3836-byte answer) on a
//                       SOCK_SEQPACKET pair to an echo thread
//   crypto-bound limit  3820 bytes per raw round trip of the sealed packets
//                       (4064, 3852) plus one seal of the request and one
//                       open of the answer by the library
//
// The machine is shared, so its speed drifts: every iteration of a read case
// measures its limit right before the read (a few hundred round trips, seals
// and opens), and the ratio is taken over the iterations. The reported time
// is the read's. Cases:
//
//   RawRoundTrip/q/a, Seal/4016, Open/3852   the limits' parts on their own
//   SealedRead16MiB        generation-5 simulator: every packet sealed
//   UnsealedRead16MiB      generation-4 simulator: nothing sealed
//   UnsealedRead16MiBBare  the bare controller (no simulator): the library's
//                          own cost
//   RedfishSmallGet        CRedfishLib "rawget" of a small document
//
// The ratios print at the end, from the medians when the run is repeated
// (--benchmark_repetitions=5). Host and controller take turns, so on a
// virtual machine the time a sleeping thread takes to wake on another CPU
// weighs on every round trip, the more the longer it slept: run under
// "taskset -c N" (one CPU) to see the work itself.
#include "BareController.h"
#include "BlobStore.h"
#include "CRedfishLib.h"
#include "OmbraCi.h"
#include "SimController.h"
#include "SimServices.h"
#include "Vesk.h"
#include "VeskChannel.h"
#include "VeskSecurity.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBlobSize = 16u << 20;
constexpr double kChunks = double(kBlobSize) / BLOB_MAX_CHUNK;
constexpr size_t kPlainRequest = BLOB_REQ_SIZE;                              // 4016
constexpr size_t kPlainAnswer = BLOB_READ_RSP_OFF_DATA + BLOB_MAX_CHUNK;     // 3836
constexpr size_t kSealedRequest = BLOB_REQ_SIZE + VESK_SEAL_OVERHEAD;        // 4064
constexpr size_t kSealedAnswer = kPlainAnswer + VESK_GCM_TAG_SIZE;           // 3852
constexpr int kLimitSamples = 300; // of each part of a limit, per iteration

double microseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

// The raw baseline: a socket pair and an echo thread that answers every
// packet with as many bytes as its first two bytes ask for.
class Echo
{
public:
    Echo()
    {
        socketpair(AF_UNIX, SOCK_SEQPACKET, 0, m_pair);
        m_thread = std::thread([fd = m_pair[1]] {
            std::vector<uint8_t> buffer(VESK_MAX_PACKET);
            while (recv(fd, buffer.data(), buffer.size(), 0) >= 2)
                send(fd, buffer.data(), vesk_get16(buffer.data()), MSG_NOSIGNAL);
        });
    }
    ~Echo()
    {
        shutdown(m_pair[0], SHUT_RDWR);
        m_thread.join();
        close(m_pair[0]);
        close(m_pair[1]);
    }
    void roundTrip(std::vector<uint8_t>& out, std::vector<uint8_t>& in)
    {
        send(m_pair[0], out.data(), out.size(), MSG_NOSIGNAL);
        benchmark::DoNotOptimize(recv(m_pair[0], in.data(), in.size(), 0));
    }
    // Mean µs of one round trip over n.
    double measure(size_t request, size_t answer, int n)
    {
        std::vector<uint8_t> out(request, 1), in(VESK_MAX_PACKET);
        vesk_put16(out.data(), uint16_t(answer));
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            roundTrip(out, in);
        return microseconds(start) / n;
    }

private:
    int m_pair[2] = {-1, -1};
    std::thread m_thread;
};

// A channel record holding a session key, as a negotiation leaves it, with
// a read request to seal and a sealed read answer to open.
class Session
{
public:
    Session() : m_request(kPlainRequest, 0x5A), m_answer(kSealedAnswer, 0x5A), m_out(VESK_MAX_PACKET)
    {
        VeskSec_Random(m_context, sizeof m_context);
        m_record.securityEnabled = true;
        m_record.secContext = m_context;
        m_record.spare = m_spare;
        header(m_request.data(), kPlainRequest, 0);
        header(m_answer.data(), kSealedAnswer, VESK_FLAG_SEALED);
        // Sealed by the controller's side with the receive nonce.
        vantorsim::gcmSeal(m_context + VESK_CTX_KEY, m_context + VESK_CTX_RECV_NONCE,
                           m_answer.data() + VESK_HEADER_SIZE, kPlainAnswer - VESK_HEADER_SIZE,
                           m_answer.data() + kPlainAnswer);
        m_counter = vesk_get32(m_context + VESK_CTX_RECV_COUNTER);
    }
    bool seal()
    {
        uint32_t length = 0;
        return VeskSec_PrepareSendPacket(&m_record, reinterpret_cast<const VESKHDR*>(m_request.data()),
                                         int(m_request.size()), m_out.data(), &length)
               == 0;
    }
    bool open()
    {
        vesk_put32(m_context + VESK_CTX_RECV_COUNTER, m_counter); // the same answer opens every time
        uint32_t length = uint32_t(m_out.size());
        return VeskSec_ProcessRecvPacket(&m_record, m_answer.data(), uint32_t(m_answer.size()), m_out.data(), &length)
               == 0;
    }
    // Mean µs of one seal, and of one open, over n each; 0 when one failed.
    double measureSeal(int n) { return measure(n, &Session::seal); }
    double measureOpen(int n) { return measure(n, &Session::open); }

private:
    static void header(uint8_t* packet, size_t length, uint8_t flags)
    {
        VESKHDR* h = reinterpret_cast<VESKHDR*>(packet);
        h->PktLen = uint16_t(length);
        h->Command = VESK_CMD_BLOB;
        h->Service = VESK_SERVICE_CONTROLLER;
        h->Flags = flags;
    }
    double measure(int n, bool (Session::*step)())
    {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            if (!(this->*step)())
                return 0;
        return microseconds(start) / n;
    }

    _VESK_CHANNEL m_record{};
    uint8_t m_context[VESK_SEC_CONTEXT_SIZE] = {};
    uint8_t m_spare[VESK_MAX_PACKET] = {};
    std::vector<uint8_t> m_request;
    std::vector<uint8_t> m_answer;
    std::vector<uint8_t> m_out;
    uint32_t m_counter = 0;
};

void RawRoundTrip(benchmark::State& state)
{
    Echo echo;
    std::vector<uint8_t> out(size_t(state.range(0)), 1), in(VESK_MAX_PACKET);
    vesk_put16(out.data(), uint16_t(state.range(1)));
    for (auto _ : state)
        echo.roundTrip(out, in);
}

// Seals the read request, or opens the sealed answer, once per iteration.
void sessionStep(benchmark::State& state, bool (Session::*step)())
{
    VeskInitialize(nullptr); // seeds the DRBG
    {
        Session s;
        for (auto _ : state)
            if (!(s.*step)()) {
                state.SkipWithError("the session step failed");
                break;
            }
    }
    VeskTerminate();
}

void Seal(benchmark::State& state) { sessionStep(state, &Session::seal); }
void Open(benchmark::State& state) { sessionStep(state, &Session::open); }

// An in-process controller with its services, the channel library pointed
// at its devices.
struct Simulator
{
    explicit Simulator(int generation)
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
    ~Simulator()
    {
        VeskTerminate();
        services.reset();
        sim->stop();
        OmbraCiSetDevicePattern(nullptr);
        std::string command = "rm -rf '" + folder + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
    // True when the last BLOB request travelled sealed exactly when asked.
    bool lastBlobRequestSealed(bool sealed) const
    {
        const auto entries = sim->journal().entries();
        for (auto e = entries.rbegin(); e != entries.rend(); ++e)
            if (e->kind == vantorsim::JournalEntry::Request && e->command == VESK_CMD_BLOB)
                return e->sealed == sealed;
        return false;
    }
    std::string folder;
    std::unique_ptr<vantorsim::Controller> sim;
    std::unique_ptr<vantorsim::Services> services;
};

// Reads the 16 MiB BLOB on the channel once per iteration, each after
// measuring its limit (µs per chunk) with `limit`; reports the read's time
// and the ratio of the read's rate to the limit's.
void readAgainstLimit(benchmark::State& state, VESK::Channel& channel, const std::function<double()>& limit)
{
    ustl::vector<unsigned char> data;
    double limitUs = 0, readUs = 0;
    for (auto _ : state) {
        const double perChunk = limit();
        const auto start = Clock::now();
        if (Vantor::BLOB::Read(&channel, "bench", "big", data, nullptr, nullptr) != 0 || data.size() != kBlobSize) {
            state.SkipWithError("read failed");
            return;
        }
        const double us = microseconds(start);
        state.SetIterationTime(us / 1e6);
        limitUs += perChunk * kChunks;
        readUs += us;
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBlobSize));
    state.counters["limit_MiB_per_s"] = kBlobSize * double(state.iterations()) / limitUs * 1e6 / (1 << 20);
    state.counters["ratio_to_limit"] = limitUs / readUs;
}

// A read from the simulator of that generation: 5 seals every packet (the
// crypto-bound limit), 4 none (the raw limit).
void simulatorRead(benchmark::State& state, int generation)
{
    const bool sealed = generation >= 5;
    Simulator s(generation);
    s.services->blobs.put("bench", "big", std::string(kBlobSize, 'x'));
    Echo echo;
    Session session;
    VESK::Channel channel(CHANNEL_PURPOSE_DEFAULT);
    ustl::vector<unsigned char> data;
    // A first read, recorded: the packets travel as the generation says.
    if (Vantor::BLOB::Read(&channel, "bench", "big", data, nullptr, nullptr) != 0 || !s.lastBlobRequestSealed(sealed)) {
        state.SkipWithError("the first read was not as the case needs");
        return;
    }
    s.sim->journal().clear();
    s.sim->journal().setRecording(false);
    s.services->blobs.journal().setRecording(false);
    readAgainstLimit(state, channel, [&] {
        if (!sealed)
            return echo.measure(kPlainRequest, kPlainAnswer, kLimitSamples);
        return echo.measure(kSealedRequest, kSealedAnswer, kLimitSamples) + session.measureSeal(kLimitSamples)
               + session.measureOpen(kLimitSamples);
    });
}

void SealedRead16MiB(benchmark::State& state) { simulatorRead(state, 5); }
void UnsealedRead16MiB(benchmark::State& state) { simulatorRead(state, 4); }

// The unsealed read from the bare controller: the library's own cost
// without the simulator's. It answers the BLOB's size and each read chunk
// from one buffer.
void UnsealedRead16MiBBare(benchmark::State& state)
{
    const std::vector<uint8_t> blob(kBlobSize, 'x');
    BareController controller([&blob](uint8_t* packet, size_t) -> size_t {
        const uint8_t operation = packet[BLOB_OFF_OPERATION];
        memset(packet + VESK_OFF_STATUS, 0, 8);
        if (operation == BLOB_OP_GETINFO) {
            vesk_put32(packet + BLOB_INFO_RSP_OFF_LENGTH, uint32_t(blob.size()));
            return BLOB_INFO_RSP_OFF_HEADER + BLOB_HEADER_SIZE;
        }
        const uint32_t offset = vesk_get32(packet + BLOB_READ_OFF_OFFSET);
        const uint32_t length = vesk_get32(packet + BLOB_READ_OFF_LENGTH);
        const uint32_t count = offset < blob.size() ? std::min<uint32_t>(length, uint32_t(blob.size() - offset)) : 0;
        vesk_put32(packet + BLOB_READ_RSP_OFF_COUNT, count);
        memcpy(packet + BLOB_READ_RSP_OFF_DATA, blob.data() + offset, count);
        return BLOB_READ_RSP_OFF_DATA + count;
    });
    VeskInitialize(nullptr);
    {
        Echo echo;
        VESK::Channel channel(CHANNEL_PURPOSE_DEFAULT);
        readAgainstLimit(state, channel, [&] { return echo.measure(kPlainRequest, kPlainAnswer, kLimitSamples); });
    }
    VeskTerminate();
}

void RedfishSmallGet(benchmark::State& state)
{
    Simulator s(5);
    Json::Value doc;
    doc["Id"] = "1";
    s.services->redfish.tree().set("/redfish/v1/Systems/1", doc);
    s.sim->setUser("admin", "pw");
    s.services->redfish.addUser("admin", "pw");
    CRedfishLib lib("admin", "pw", true);
    QByteArray out;
    const size_t before = s.sim->journal().count(vantorsim::JournalEntry::Request);
    for (auto _ : state) {
        if (lib.executeRedfishCall("rawget", "/redfish/v1/Systems/1", "", out, 0) != 0) {
            state.SkipWithError("GET failed");
            return;
        }
    }
    const size_t after = s.sim->journal().count(vantorsim::JournalEntry::Request);
    state.counters["exchanges_per_request"] = double(after - before) / double(state.iterations());
}

BENCHMARK(RawRoundTrip)->Args({kPlainRequest, kPlainAnswer})->Args({kSealedRequest, kSealedAnswer})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Seal)->Arg(kPlainRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(Open)->Arg(kSealedAnswer)->Unit(benchmark::kMicrosecond);
// The library learns the controller's generation once, and a known
// generation 4 is never asked again: the cases with generation 5 come first.
BENCHMARK(SealedRead16MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RedfishSmallGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnsealedRead16MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(UnsealedRead16MiBBare)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Keeps each case's time per iteration (µs) and counters, so that the
// summary comes from one run: the median when the run is repeated, else the
// run itself.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    struct Figures
    {
        double us = 0;
        std::map<std::string, double> counters;
    };
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(median || (r.run_type == Run::RT_Iteration && !figures.count(name))))
                continue;
            Figures f;
            f.us = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1000.0 : 1.0);
            for (const auto& c : r.counters)
                f.counters[c.first] = c.second.value;
            figures[name] = f;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Figures of(const std::string& name) const
    {
        auto it = figures.find(name);
        return it == figures.end() ? Figures() : it->second;
    }
    std::map<std::string, Figures> figures;
};

void printRead(const SummaryReporter& reporter, const char* name, const char* limit, const char* target)
{
    const auto f = reporter.of(name);
    if (f.us <= 0) {
        printf("%-22s did not run\n", name);
        return;
    }
    printf("%-22s %7.1f MiB/s   %-18s %7.1f MiB/s   ratio %.2f%s\n", name, kBlobSize / f.us * 1e6 / (1 << 20), limit,
           f.counters.at("limit_MiB_per_s"), f.counters.at("ratio_to_limit"), target);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto part = [&reporter](const std::string& name) { return reporter.of(name).us; };
    const std::string plain = "/" + std::to_string(kPlainRequest) + "/" + std::to_string(kPlainAnswer);
    const std::string sealed = "/" + std::to_string(kSealedRequest) + "/" + std::to_string(kSealedAnswer);
    printf("\nper chunk of 3820 bytes: raw round trip %.2f us (plain sizes), %.2f us (sealed sizes); "
           "seal %.2f us, open %.2f us\n",
           part("RawRoundTrip" + plain), part("RawRoundTrip" + sealed), part("Seal/" + std::to_string(kPlainRequest)),
           part("Open/" + std::to_string(kSealedAnswer)));
    printRead(reporter, "SealedRead16MiB", "crypto-bound limit", " (target at least 0.90)");
    printRead(reporter, "UnsealedRead16MiB", "raw limit", " (target at least 0.85)");
    printRead(reporter, "UnsealedRead16MiBBare", "raw limit", " (the library alone)");
    return 0;
}
