// One packet exchange of the channel (VeskPacketExchange) against a raw
// socket round trip of the same sizes to an echo thread: a 4096-byte request
// and answer to a bare controller and to the simulator, unsealed (a
// generation-4 controller) and sealed (4048 plain bytes, 4096 on the wire;
// the first exchange is checked to travel sealed). The ratios print at the
// end, from the medians when the run is repeated (--benchmark_repetitions=5).
#include "BareController.h"
#include "CClock.h"
#include "OmbraCi.h"
#include "SimController.h"
#include "Vesk.h"
#include "VeskSecurity.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const uint16_t kEcho = 0x0300;

std::string tempFolder()
{
    char dir[] = "/tmp/bench-vesk-XXXXXX";
    return mkdtemp(dir);
}

void rawRoundTrip(benchmark::State& state)
{
    int fds[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
    std::thread echo([fd = fds[1]] {
        std::vector<uint8_t> buf(8192);
        ssize_t n;
        while ((n = recv(fd, buf.data(), buf.size(), 0)) > 0)
            send(fd, buf.data(), size_t(n), MSG_NOSIGNAL);
    });
    std::vector<uint8_t> request(4096, 0x5A), response(4096);
    for (auto _ : state) {
        send(fds[0], request.data(), request.size(), MSG_NOSIGNAL);
        benchmark::DoNotOptimize(recv(fds[0], response.data(), response.size(), 0));
    }
    shutdown(fds[0], SHUT_RDWR);
    echo.join();
    close(fds[0]);
    close(fds[1]);
}

// Starts the library on the device pattern set, then echoes requests of
// `size` bytes for every iteration; stops the library again. `checkFirst`
// looks at the first exchange before the timed ones (false: skip the case).
void echoThroughLibrary(benchmark::State& state, uint16_t size, size_t responseRoom,
                        const std::function<bool()>& checkFirst)
{
    VeskInitialize(nullptr);
    // The library learns the controller's generation once; a known
    // generation 5 is asked again, a known generation 4 never (see the order
    // of the cases below).
    VeskIsSecurityRequired();
    HCHANNEL ch = nullptr;
    VeskCreate(&ch);
    std::vector<uint8_t> request(size, 0x5A), response(responseRoom);
    VESKHDR* h = reinterpret_cast<VESKHDR*>(request.data());
    h->PktLen = size;
    h->Command = kEcho;
    h->Service = VESK_SERVICE_CONTROLLER; // a controller command: sealed when the channel seals
    h->Flags = 0;
    uint16_t sequence = 1;
    h->Sequence = sequence++;
    if (VeskPacketExchange(ch, h, response.data(), int(response.size())) != 0 || !checkFirst()) {
        state.SkipWithError("the first exchange was not as the case needs");
        VeskClose(ch);
        VeskTerminate();
        return;
    }
    for (auto _ : state) {
        h->Sequence = sequence++;
        if (VeskPacketExchange(ch, h, response.data(), int(response.size())) != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    VeskClose(ch);
    VeskTerminate();
}

void channelExchange(benchmark::State& state, bool sealed)
{
    CClock::setScale(0.01);
    vantorsim::Options o;
    o.folder = tempFolder();
    o.generation = sealed ? 5 : 4;
    vantorsim::Controller sim(o);
    sim.registerHandler(kEcho, [](vantorsim::Session&, const vantorsim::Bytes& q) { return q; });
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    OmbraCiSetDevicePattern((o.folder + "/zorbvantor-d0ccb%d").c_str());
    // The first echo travels as the case says (4096 bytes on the wire either
    // way); then the journal stops recording, as it would fill memory.
    auto travelledAsAsked = [&sim, sealed] {
        const auto entries = sim.journal().entries();
        sim.journal().setRecording(false);
        for (auto e = entries.rbegin(); e != entries.rend(); ++e)
            if (e->kind == vantorsim::JournalEntry::Request && e->command == kEcho)
                return e->sealed == sealed && e->wireLength == VESK_MAX_PACKET;
        return false;
    };
    echoThroughLibrary(state, sealed ? uint16_t(VESK_MAX_SEALABLE) : uint16_t(VESK_MAX_PACKET), 4096,
                       travelledAsAsked);
    sim.stop();
    rmdir(o.folder.c_str());
}

// The library's own cost, without the simulator's: the bare controller
// echoes every request, as the raw baseline's echo thread does.
void bareExchange(benchmark::State& state)
{
    BareController controller([](uint8_t*, size_t length) { return length; });
    echoThroughLibrary(state, VESK_MAX_PACKET, VESK_MAX_PACKET, [] { return true; });
}

void unsealedExchange(benchmark::State& state) { channelExchange(state, false); }
void sealedExchange(benchmark::State& state) { channelExchange(state, true); }

BENCHMARK(rawRoundTrip)->Name("RawSocketRoundTrip4096");
// First: once the library knows a generation-4 controller it never seals.
BENCHMARK(sealedExchange)->Name("ChannelExchange4096Sealed");
BENCHMARK(bareExchange)->Name("ChannelExchange4096UnsealedBareController");
BENCHMARK(unsealedExchange)->Name("ChannelExchange4096Unsealed");

// Keeps each run's time per iteration so that the ratios come from one run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The median when the run is repeated, else the single run.
        for (const Run& r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !times.count(r.run_name.function_name)))
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double raw = reporter.times["RawSocketRoundTrip4096"];
    if (raw > 0) {
        printf("ratio unsealed/raw, bare controller: %.2f (target at most 1.5)\n",
               reporter.times["ChannelExchange4096UnsealedBareController"] / raw);
        printf("ratio unsealed/raw, simulator:       %.2f\n", reporter.times["ChannelExchange4096Unsealed"] / raw);
        // A sealed exchange also seals and opens about 4 KB with mbed TLS on
        // the host (some 50 us here): bench_channel_blob holds it against its
        // crypto-bound limit.
        printf("ratio sealed/raw, simulator:         %.2f\n", reporter.times["ChannelExchange4096Sealed"] / raw);
    }
    return 0;
}
