// Packets from the controller into the packet channel and its opening step:
// random lengths, headers and ciphertexts must never crash or read past
// what arrived.
//
// The first input byte picks the road: even, the opening step on a channel
// with a known session key (with bit 1 set, the rest is sealed with that key
// first, so that the opened packet goes on to the exchange's checks); odd, a
// whole exchange over a device socket whose controller answers with the rest
// of the input.
#include "CClock.h"
#include "OmbraCi.h"
#include "Vesk.h"
#include "VeskChannel.h"
#include "VeskSecurity.h"

#include <mbedtls/gcm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const uint8_t kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// A channel record with a security context, as the packet channel lays it out.
struct SealedChannel
{
    SealedChannel()
    {
        block.assign(sizeof(_VESK_CHANNEL) + 3 * VESK_MAX_PACKET + VESK_SEC_CONTEXT_SIZE, 0);
        ch = reinterpret_cast<HCHANNEL>(block.data());
        uint8_t* b = block.data() + sizeof(_VESK_CHANNEL);
        ch->rawRecv = b;
        ch->sealedSend = b + VESK_MAX_PACKET;
        ch->spare = b + 2 * VESK_MAX_PACKET;
        ch->secContext = b + 3 * VESK_MAX_PACKET;
        ch->securityEnabled = true;
    }
    void rekey()
    {
        memset(ch->secContext, 0, VESK_SEC_CONTEXT_SIZE);
        memcpy(ch->secContext + VESK_CTX_KEY, kKey, sizeof kKey);
    }
    std::vector<uint8_t> block;
    HCHANNEL ch;
};

void openingStep(const uint8_t* data, size_t size)
{
    static SealedChannel sc;
    sc.rekey();
    if (size < 2)
        return;
    uint8_t mode = data[0];
    uint32_t room = 8 + uint32_t(data[1]) * 16; // 8 to 4088
    std::vector<uint8_t> raw(data + 2, data + size);
    if ((mode & 2) && raw.size() >= VESK_HEADER_SIZE + VESK_GCM_TAG_SIZE && raw.size() <= VESK_MAX_PACKET) {
        // Seal the body with the channel's key so that opening succeeds.
        size_t body = raw.size() - VESK_HEADER_SIZE - VESK_GCM_TAG_SIZE;
        mbedtls_gcm_context gcm;
        mbedtls_gcm_init(&gcm);
        mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, kKey, 256);
        uint8_t iv[12] = {};
        mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, body, iv, sizeof iv, nullptr, 0, raw.data() + 8,
                                  raw.data() + 8, 16, raw.data() + 8 + body);
        mbedtls_gcm_free(&gcm);
        vesk_put16(raw.data(), uint16_t(raw.size()));
    }
    if (raw.size() > VESK_MAX_PACKET)
        raw.resize(VESK_MAX_PACKET);
    // The out buffer is exactly the room, so that asan sees any overrun.
    std::vector<uint8_t> out(room);
    uint32_t length = room;
    VeskSec_ProcessRecvPacket(sc.ch, raw.data(), uint32_t(raw.size()), out.data(), &length);
    if (length > room)
        abort();
}

// A controller that answers every request on one device socket with the
// current input; status queries get a generation-4 answer so that the
// channel is not sealed.
class FuzzController
{
public:
    FuzzController()
    {
        char dir[] = "/tmp/fuzz-vesk-XXXXXX";
        folder = mkdtemp(dir);
        path = folder + "/dev0";
        listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener, 8);
        thread = std::thread([this] { serve(); });
        OmbraCiSetDevicePattern((folder + "/dev%d").c_str());
    }
    void setAnswer(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer.assign(data, data + size);
    }

private:
    void serve()
    {
        for (;;) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0)
                std::thread([this, fd] { client(fd); }).detach();
        }
    }
    // One connection: a re-created channel opens its new device before it
    // closes the old one, so connections overlap.
    void client(int fd)
    {
        uint8_t grant = 0;
        send(fd, &grant, 1, MSG_NOSIGNAL);
        uint8_t request[8192];
        ssize_t n;
        while ((n = recv(fd, request, sizeof request, 0)) > 0) {
            std::vector<uint8_t> reply;
            if (n >= 8 && vesk_get16(request + 4) == VESK_CMD_GET_STATUS) {
                reply.assign(100, 0);
                reply[68] = 7;
                reply[71] = 4;
                vesk_put16(reply.data(), 100);
            } else {
                std::lock_guard<std::mutex> lock(mutex);
                reply = answer;
            }
            if (n >= 8 && reply.size() >= 4)
                memcpy(reply.data() + 2, request + 2, 2); // usually the right sequence
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        close(fd);
    }
    std::string folder, path;
    int listener = -1;
    std::thread thread;
    std::mutex mutex;
    std::vector<uint8_t> answer;
};

void exchange(const uint8_t* data, size_t size)
{
    static FuzzController* controller = [] {
        CClock::setScale(0.0001);
        auto* c = new FuzzController();
        VeskInitialize(nullptr);
        return c;
    }();
    static HCHANNEL ch = [] {
        HCHANNEL h = nullptr;
        VeskCreate(&h);
        return h;
    }();
    if (size < 1)
        return;
    int responseLength = 8 + data[0] * 16;
    std::vector<uint8_t> answer(data + 1, data + size);
    if (answer.size() > 2 && (data[0] & 1)) // a plausible length more often than not
        vesk_put16(answer.data(), uint16_t(answer.size()));
    controller->setAnswer(answer.data(), answer.size());
    if (VeskNeedsReset(ch) == 1)
        VeskReset(ch);
    uint8_t request[16] = {};
    VESKHDR* h = reinterpret_cast<VESKHDR*>(request);
    h->PktLen = 16;
    h->Sequence = 77;
    h->Command = 0x0300;
    std::vector<uint8_t> response(static_cast<size_t>(responseLength));
    VeskPacketExchangeSpecifyTimeout(ch, h, response.data(), responseLength, 1000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        exchange(data + 1, size - 1);
    else
        openingStep(data, size);
    return 0;
}
