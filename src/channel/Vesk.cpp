// The packet channel.
//
// Channel states:
//
//   created (no device) --exchange/reset--> preparing --ok--> prepared
//        ^                                     |fail             |
//        +------------ device closed ----------+                 | busy, EPIPE, I/O, lost device
//                                                                v
//   closed <--VeskClose-- (any state)            needs reset --exchange (auto reset)/VeskReset--> preparing
#include "Vesk.h"

#include "CClock.h"
#include "DebugPrint.h"
#include "VeskChannel.h"
#include "VeskSecurity.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Marks a live channel. VeskClose, and VeskCreateSpecial when it fails, write kDeadTag over it
// before freeing the record.
const uint32_t kChannelTag = 0x6E616843u; // "Chan"
const uint32_t kDeadTag = 0x44414544u;    // "DEAD"
// Five tries with 2 seconds between them make createDevice wait up to 8 seconds. Eleven sends with
// 50 ms between them make sendPacket wait up to half a second.
const int kCreateAttempts = 5;
const int kSendAttempts = 11;
const int kDrainReceives = 8;
const int kDevicePollMs = 6000;

std::atomic<int> g_initCount{0};
// Exists only between the first VeskInitialize and the last VeskTerminate, so g_initCount must be
// checked before it is locked.
pthread_mutex_t g_listMutex;
pthread_mutexattr_t g_listMutexAttr;
HCHANNEL g_channels = nullptr;          // head of the process-wide list
// In milliseconds. A channel copies it when created, so a later change reaches existing channels
// only through VeskSetRecvTimeout with 0.
std::atomic<uint32_t> g_defaultTimeout{15000};

// Indexed by the device library's status. VeskStatusToErrno clamps to index 41, so the table must
// keep 42 entries, the last serving all higher values.
const uint8_t kStatusErrno[42] = {
    0,      ENODEV, ENODEV, ENOMEM, EIO,    EINVAL, EINVAL, ENOMEM, ENOMEM, ENOMEM, ENOMEM,
    EINVAL, ENOENT, ENOENT, ENOMEM, ENOMEM, ENOMEM, ENOMEM, ENOMEM, EIO,    EBUSY,  EAGAIN,
    EIO,    EIO,    EACCES, EPIPE,  EIO,    EIO,    EIO,    EIO,    EIO,    EOPNOTSUPP,
    EIO,    EIO,    ETIMEDOUT, EIO, EPIPE,  EIO,    EPIPE,  EINVAL, EIO,    EIO,
};

bool isInitialized()
{
    return g_initCount.load() > 0;
}

// A recursive mutex lets the thread that holds it lock it again without deadlock.
void makeRecursive(pthread_mutex_t* m, pthread_mutexattr_t* a)
{
    pthread_mutexattr_init(a);
    pthread_mutexattr_settype(a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, a);
}

struct ListLock
{
    ListLock() { pthread_mutex_lock(&g_listMutex); }
    ~ListLock() { pthread_mutex_unlock(&g_listMutex); }
};

struct ChannelLock
{
    explicit ChannelLock(HCHANNEL c) : ch(c) { pthread_mutex_lock(&ch->mutex); }
    ~ChannelLock() { pthread_mutex_unlock(&ch->mutex); }
    HCHANNEL ch;
};

// A handle is valid only while it is in the channel list, so a closed one is
// refused without touching freed memory. The caller holds the list lock.
bool listed(HCHANNEL ch)
{
    for (HCHANNEL c = g_channels; c; c = c->next)
        if (c == ch)
            return ch->tag == kChannelTag;
    return false;
}

bool validChannel(HCHANNEL ch)
{
    if (!ch || !isInitialized())
        return false;
    ListLock lock;
    return listed(ch);
}

// Entry checks shared by every channel function: 84 before the start,
// EINVAL for a bad handle.
int checkEntry(const char* who, HCHANNEL ch)
{
    // This test comes first because validChannel takes the list mutex, which does not exist before
    // the start.
    if (!isInitialized()) {
        VESK_TRACE(2, "%s: Module not initialized", who);
        return VESK_NOT_STARTED;
    }
    if (!validChannel(ch)) {
        VESK_TRACE(2, "%s: Invalid HCHANNEL", who);
        return EINVAL;
    }
    return 0;
}

// True only for the thread now running the channel's security and callback steps. That thread
// already holds the channel lock, and its calls must skip the reset and prepare logic that led to
// them.
bool preparingHere(HCHANNEL ch)
{
    return ch->preparer.load() == pthread_self();
}

// Leaves needsReset alone; the null device alone makes the next exchange prepare the channel
// again.
void closeDevice(HCHANNEL ch)
{
    if (ch->device)
        OmbraCiClose(ch->device);
    ch->device = nullptr;
    ch->channelNumber = -1;
}

int statusToErrno(HCHANNEL ch, uint32_t status)
{
    if (ch) {
        // Status 20 maps to EBUSY and 25, 36 and 38 to EPIPE. After these the device stays open
        // but must be replaced before further use, while status 1, a lost device, closes it at
        // once.
        if (status == 20 || status == 25 || status == 36 || status == 38)
            ch->needsReset = true;
        if (status == 1) {
            closeDevice(ch);
            ch->needsReset = true;
        }
    }
    return VeskStatusToErrno(status);
}

int createDevice(HCHANNEL ch)
{
    uint32_t status = 0;
    OmbraCiHandle* handle = nullptr;
    for (int attempt = 1;; ++attempt) {
        status = OmbraCiCreate(nullptr, &handle, ch->sendCount, ch->sendSize, ch->recvCount, ch->recvSize,
                               ch->priority);
        // Success, status 1 (ENODEV) and status 24 (EACCES) are final, since waiting would not
        // change them. Other statuses are retried until the fifth attempt.
        if (status == 0 || status == 1 || status == 24 || attempt == kCreateAttempts)
            break;
        VESK_TRACE(4, "CreateChannel: Retrying OmbraCiCreate");
        CClock::sleepMs(2000);
    }
    if (status == 0) {
        ch->device = handle;
        ch->channelNumber = OmbraCiGetChannelNumber(handle, nullptr);
    } else {
        ch->channelNumber = -1;
        VESK_TRACE(2, "CreateChannel: OmbraCiCreate failed (CiStatus=%d)", int(status));
    }
    return statusToErrno(ch, status);
}

// Throws away packets already queued on a newly opened device, so they are not taken for answers
// to the first request. Each receive has a zero wait, and the first non-zero status ends the loop.
void drain(HCHANNEL ch)
{
    int drained = 0;
    for (int i = 0; i < kDrainReceives; ++i) {
        uint8_t junk[8];
        uint32_t status = 0, zero = 0;
        OmbraCiRecv(ch->device, junk, sizeof junk, &status, &zero);
        if (status != 0)
            break;
        ++drained;
    }
    if (drained)
        VESK_TRACE(4, "DrainRecvQueue: Drained %d packet(s)", drained);
}

// The preparation's security and callback steps; 0 or the failing step's error.
int prepareSteps(HCHANNEL ch)
{
    if (ch->securityEnabled) {
        int supported = VeskIsSecuritySupported();
        // Security is switched off for this channel for good when unsupported, whereas a negative
        // answer fails the preparation.
        if (supported == 0) {
            VESK_TRACE(10, "PrepareChannel: Encryption is not supported");
            ch->securityEnabled = false;
        } else if (supported < 0) {
            return VESK_NOT_STARTED;
        }
    }
    if (ch->securityEnabled) {
        // While this is set, keyed() is false and the negotiation's own packets travel unsealed.
        // It is cleared before authentication, whose packets can then be sealed.
        ch->negotiationPending = true;
        int rc = VeskSec_NegotiateEncryption(ch);
        // A peer without encryption is not an error: the channel goes on unsealed and the
        // authentication step is skipped.
        if (rc == EOPNOTSUPP) {
            ch->securityEnabled = false;
            ch->negotiationPending = false;
        } else if (rc) {
            VESK_TRACE(2, "PrepareChannel: NegotiateEncryption failed for CHANNEL %p (%d)", (void*)ch, rc);
            return rc;
        } else {
            ch->negotiationPending = false;
        }
    }
    if (ch->securityEnabled) {
        int rc = VeskSec_Authenticate(ch);
        if (rc == 0)
            VESK_TRACE(10, "Authentication successful");
        else if (rc == EOPNOTSUPP)
            VESK_TRACE(10, "Authentication not required");
        else {
            VESK_TRACE(2, "PrepareChannel: Authentication failed for CHANNEL %p (%d)", (void*)ch, rc);
            return rc;
        }
    }
    // Runs last, on a channel that can already exchange packets. A non-zero result fails the whole
    // preparation.
    if (ch->initCallback) {
        int rc = ch->initCallback(ch, ch->initContext);
        if (rc) {
            VESK_TRACE(2, "PrepareChannel: InitCallback failed for CHANNEL %p (%d)", (void*)ch, rc);
            return rc;
        }
    }
    return 0;
}

// Opens a device, or replaces the current one, and makes it ready for requests. The caller must
// hold the channel lock.
int createAndPrepare(HCHANNEL ch)
{
    int rc;
    if (ch->device) {
        OmbraCiHandle* old = ch->device;
        ch->device = nullptr;
        CClock::sleepMs(100);
        // The new device is opened while the old one is held, so the
        // exclusive open picks another device.
        rc = createDevice(ch);
        OmbraCiClose(old);
        // The second try comes after the old device was released, which helps when that was the
        // only one available.
        if (rc)
            rc = createDevice(ch);
    } else {
        rc = createDevice(ch);
    }
    if (rc)
        return rc;
    CClock::sleepMs(100);
    drain(ch);
    // Set around the steps only, and cleared however they end, so that their own exchanges are
    // recognised by preparingHere.
    ch->preparer = pthread_self();
    int step = prepareSteps(ch);
    ch->preparer = pthread_t(0);
    if (step == 0) {
        ch->needsReset = false;
        return 0;
    }
    // A half-prepared device is not kept; the next call starts afresh. The step's error is reduced
    // to EACCES or EPIPE, so a callback returning ETIMEDOUT shows up as EPIPE, while errors from
    // createDevice pass through unchanged.
    closeDevice(ch);
    return step == EACCES ? EACCES : EPIPE;
}

// True when the channel holds a session key, so that its packets are sealed
// and opened.
bool keyed(HCHANNEL ch)
{
    return ch->securityEnabled && !ch->negotiationPending;
}

// True when the packet travels sealed on this channel.
bool sealedOn(HCHANNEL ch, const VESKHDR* packet)
{
    return keyed(ch) && VeskSec_ShouldEncryptPacket(packet);
}

int sendPacket(HCHANNEL ch, const VESKHDR* packet)
{
    if (!ch->device)
        return EPIPE;
    // The mask strips the bits of PktLen that are not part of the length, and what remains must
    // cover at least the header.
    uint32_t length = packet->PktLen & VESK_PKTLEN_MASK;
    if (length < VESK_HEADER_SIZE || length > VESK_MAX_PACKET) {
        VESK_TRACE(2, "SendPacket: Invalid packet size");
        return EINVAL;
    }
    const void* out = packet;
    if (sealedOn(ch, packet)) {
        uint32_t sealed = 0;
        // The sealed copy goes into the channel's single send buffer, which is why sends on one
        // channel must not overlap.
        int rc = VeskSec_PrepareSendPacket(ch, packet, int(length), ch->sealedSend, &sealed);
        if (rc) {
            VESK_TRACE(2, "SendPacket: PrepareSendPacket failed");
            return rc;
        }
        out = ch->sealedSend;
        length = sealed;
    }
    uint32_t status = 0;
    for (int attempt = 1;; ++attempt) {
        OmbraCiSend(ch->device, out, long(length), &status);
        // Only a busy device is tried again. A status still busy after the last attempt goes
        // through statusToErrno like any other.
        if (status != OMBRACI_STATUS_BUSY || attempt == kSendAttempts)
            break;
        CClock::sleepMs(50);
    }
    return statusToErrno(ch, status);
}

// Receives one packet into buffer. On a keyed channel the packet arrives in
// the raw buffer and is opened into buffer; *opened tells whether it came
// sealed. A packet that came and could not be read leaves the two sides'
// sealing counters out of step: the channel is marked for reset.
int recvPacket(HCHANNEL ch, void* buffer, uint32_t length, int timeoutMs, uint32_t* received, bool* opened)
{
    *received = 0;
    *opened = false;
    bool opening = keyed(ch);
    // A sealed packet can be longer than the caller's buffer, so it lands in the channel's own
    // buffer of full packet size.
    uint8_t* target = opening ? ch->rawRecv : static_cast<uint8_t*>(buffer);
    uint32_t room = opening ? VESK_MAX_PACKET : length;
    // The budget is in whole seconds; each device poll waits at most what is
    // left of it, so a time-out is honoured and not overshot by a poll.
    int64_t budgetMs = int64_t((timeoutMs + 999) / 1000) * 1000;
    // The budget rounds up to whole seconds: a time-out of 1500 ms becomes 2000.
    int64_t start = CClock::nowMs();
    int rc = 0;
    long got = 0;
    for (;;) {
        if (!ch->device)
            return EPIPE;
        int64_t left = budgetMs - (CClock::nowMs() - start);
        // A 15000 ms budget is spent in polls of at most 6000, 6000 and 3000 ms. The lower bound
        // of 1 keeps a spent budget from turning into a huge unsigned wait, and a zero budget
        // polls once without waiting.
        uint32_t pollMs = budgetMs == 0 ? 0 : uint32_t(std::max<int64_t>(1, std::min<int64_t>(kDevicePollMs, left)));
        uint32_t status = 0;
        got = OmbraCiRecv(ch->device, target, room, &status, &pollMs);
        rc = statusToErrno(ch, status);
        if (rc == EAGAIN || rc == ETIMEDOUT) {
            if (budgetMs == 0)
                break;
            VESK_TRACE(10, "RecvPacket: Retry");
        } else if (rc == EBUSY) {
            VESK_TRACE(10, "RecvPacket: Retry (device busy)");
            // A busy device may answer at once, so the pause keeps this loop from spinning.
            CClock::sleepMs(1000);
        } else {
            break;
        }
        if (CClock::nowMs() - start >= budgetMs)
            break;
    }
    // Both time-out codes leave here as EAGAIN, so callers see a single one.
    if (rc)
        return rc == ETIMEDOUT ? EAGAIN : rc;
    if (got < long(VESK_HEADER_SIZE)) {
        VESK_TRACE(2, "RecvPacket: Runt packet (Size=%d)", int(got));
        // On a keyed channel even a runt may have used up a sealing counter, so the channel must
        // be prepared anew; an unkeyed one can go on.
        if (opening)
            ch->needsReset = true;
        return EPROTO;
    }
    if (!opening) {
        *received = uint32_t(got);
        return 0;
    }
    // Goes in as the room in the caller's buffer and comes back as the length of the opened
    // packet.
    uint32_t openedLength = length;
    rc = VeskSec_ProcessRecvPacket(ch, ch->rawRecv, uint32_t(got), static_cast<uint8_t*>(buffer), &openedLength);
    if (rc) {
        VESK_TRACE(2, "RecvPacket: ProcessRecvPacket failed");
        ch->needsReset = true;
        return rc;
    }
    *opened = VeskSec_ShouldEncryptPacket(reinterpret_cast<const VESKHDR*>(ch->rawRecv));
    *received = openedLength;
    return 0;
}

// The answer must be the request's own: sealed when the request was, and of
// the request's service and command (bit 15 aside; an error packet answers
// any command). Anything else may be forged or belong to another exchange:
// it is refused and the channel marked for reset, as for a garbled answer.
int checkAnswer(HCHANNEL ch, const VESKHDR* request, const VESKHDR* answer, bool opened)
{
    if (sealedOn(ch, request) && !opened) {
        VESK_TRACE(2, "VeskPacketExchange: Unsealed answer to a sealed request (Command=%04X, Service=%02X)",
                   answer->Command, answer->Service);
        ch->needsReset = true;
        return EACCES;
    }
    // A request 0x0012 accepts 0x0012 or 0x8012 but not 0x0013. An error packet passes this test
    // with any request, yet must still carry the request's service.
    bool sameCommand = answer->Command == VESK_CMD_ERROR
                       || (answer->Command & VESK_CMD_NUMBER_MASK) == (request->Command & VESK_CMD_NUMBER_MASK);
    if (!sameCommand || answer->Service != request->Service) {
        VESK_TRACE(2, "VeskPacketExchange: Answer of another command (Sent=%04X/%02X, Recv=%04X/%02X)",
                   request->Command, request->Service, answer->Command, answer->Service);
        ch->needsReset = true;
        return EPROTO;
    }
    return 0;
}

int examineResponse(const uint8_t* response, uint32_t received, uint32_t responseLength)
{
    const VESKHDR* hdr = reinterpret_cast<const VESKHDR*>(response);
    if (hdr->Command == VESK_CMD_ERROR) {
        // The code is read only if the whole error packet arrived. Access denied becomes EACCES,
        // which VeskResetAndVerify treats as final, and any other error becomes ENOEXEC.
        if (received >= VESK_ERR_PACKET_SIZE) {
            uint32_t code = vesk_get32(response + VESK_ERR_OFF_CODE);
            VESK_TRACE(2, "VeskPacketExchange: VESK error (%08X)", code);
            return code == VESK_ERR_ACCESS_DENIED ? EACCES : ENOEXEC;
        }
        VESK_TRACE(2, "VeskPacketExchange: VESK error");
        return ENOEXEC;
    }
    uint32_t pktLen = hdr->PktLen & VESK_PKTLEN_MASK;
    // The claimed length is compared with the buffer first and then with what arrived. With a
    // 64-byte buffer, a PktLen of 100 gives ERANGE, and a PktLen of 48 with 40 bytes received
    // gives EPROTO.
    if (pktLen > responseLength) {
        VESK_TRACE(2, "VeskPacketExchange: Buffer overflow (PktLen=%04X, BuffLen=%04X)", pktLen, responseLength);
        return ERANGE;
    }
    if (received < pktLen) {
        VESK_TRACE(2, "VeskPacketExchange: Incomplete packet (Recv=%04X, PktLen=%04X)", received, pktLen);
        return EPROTO;
    }
    return 0;
}

int packetExchange(HCHANNEL ch, const VESKHDR* request, void* response, uint32_t responseLength, int timeoutMs)
{
    int rc = sendPacket(ch, request);
    if (rc) {
        VESK_TRACE(2, "VeskPacketExchange: SendPacket failed (%d)", rc);
        return rc;
    }
    rc = EPROTO;
    // Late answers to earlier requests are skipped by their sequence number, up to three packets
    // in all. Each receive gets the full time-out, so an exchange can last about three times as
    // long as asked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint32_t received = 0;
        bool opened = false;
        rc = recvPacket(ch, response, responseLength, timeoutMs, &received, &opened);
        if (rc)
            break;
        const VESKHDR* hdr = static_cast<const VESKHDR*>(response);
        // Compared before checkAnswer, so a stale packet is merely dropped and does not mark the
        // channel for reset.
        if (hdr->Sequence != request->Sequence) {
            VESK_TRACE(4, "VeskPacketExchange: Sequence number mismatch (Sent=%04X, Recv=%04X)",
                       request->Sequence, hdr->Sequence);
            rc = EPROTO;
            continue;
        }
        rc = checkAnswer(ch, request, hdr, opened);
        if (rc == 0)
            rc = examineResponse(static_cast<const uint8_t*>(response), received, responseLength);
        break;
    }
    if (rc == EAGAIN || rc == ETIMEDOUT)
        VESK_TRACE(2, "VeskPacketExchange: Receive timeout");
    else if (rc)
        VESK_TRACE(2, "VeskPacketExchange: Exchange failed (%d)", rc);
    return rc;
}

// Chooses the queue counts and packet sizes that createDevice requests. Purpose 3 meets both
// conditions and gets 2 sends and 4 receives of 1024 bytes; purpose 5 keeps 4096 bytes but also
// gets 4 receives.
void purposeHints(HCHANNEL ch, uint32_t purpose)
{
    ch->sendCount = 2;
    ch->sendSize = 4096;
    ch->recvCount = 2;
    ch->recvSize = 4096;
    if (purpose == 2 || purpose == 6 || purpose == 7 || purpose == 3)
        ch->sendSize = ch->recvSize = 1024;
    if (purpose == 3 || purpose == 5)
        ch->recvCount = 4;
}

} // namespace

extern "C" int VeskStatusToErrno(uint32_t status)
{
    return kStatusErrno[status > 41 ? 41 : status];
}

extern "C" void VeskInitialize(void*)
{
    // Starts are counted: only the first sets anything up, and each needs its own VeskTerminate.
    if (++g_initCount != 1)
        return;
    OmbraCiInitialize(nullptr);
    makeRecursive(&g_listMutex, &g_listMutexAttr);
    g_channels = nullptr;
    VeskSec_Initialize();
    VESK_TRACE(8, "VeskInitialize: VESK module initialized");
}

extern "C" void VeskTerminate(void)
{
    int now = --g_initCount;
    // A surplus terminate is undone, so that the next VeskInitialize still counts from 0 to 1.
    if (now < 0) {
        ++g_initCount;
        VESK_TRACE(2, "VeskTerminate: Negative init count!");
        return;
    }
    if (now > 0)
        return;
    // The count is 0 now; close what is left with the library still usable
    // for the closes themselves.
    ++g_initCount;
    // VeskClose unlinks the head it is given, so the loop ends. The raised count is what lets
    // VeskClose accept the handles here.
    while (g_channels)
        VeskClose(g_channels);
    --g_initCount;
    // Destroyed only after the loop, because each VeskClose locks it.
    pthread_mutex_destroy(&g_listMutex);
    pthread_mutexattr_destroy(&g_listMutexAttr);
    VeskSec_Terminate();
    OmbraCiTerminate();
}

extern "C" int VeskCreate(HCHANNEL* out)
{
    return VeskCreateSpecial(out, CHANNEL_PURPOSE_DEFAULT);
}

// Builds the channel record but opens no device; the first exchange, send, receive or reset does
// that.
extern "C" int VeskCreateSpecial(HCHANNEL* out, CHANNELPURPOSE purpose)
{
    if (!isInitialized())
        return VESK_NOT_STARTED;
    if (!out)
        return EINVAL;
    *out = nullptr;
    // A negative support answer still reserves the security buffers, and prepareSteps asks again
    // later.
    bool wantSecurity = (purpose == 0 || purpose == 1 || purpose == 4 || purpose == 5) && VeskIsSecuritySupported() != 0;
    size_t size = sizeof(_VESK_CHANNEL) + (wantSecurity ? 3 * VESK_MAX_PACKET + VESK_SEC_CONTEXT_SIZE : 0);
    // The record, three packet buffers and the security context share one block, so a single free
    // releases them. The zero fill also means no device, no callback and automatic reset off.
    HCHANNEL ch = static_cast<HCHANNEL>(calloc(1, size));
    if (!ch) {
        VESK_TRACE(2, "VeskCreate: Can't allocate CHANNEL structure");
        return ENOMEM;
    }
    ch->tag = kChannelTag;
    ch->channelNumber = -1;
    ch->purpose = purpose;
    purposeHints(ch, purpose);
    ch->recvTimeout = g_defaultTimeout.load();
    if (wantSecurity) {
        uint8_t* block = reinterpret_cast<uint8_t*>(ch + 1);
        ch->securityEnabled = true;
        ch->rawRecv = block;
        ch->sealedSend = block + VESK_MAX_PACKET;
        ch->spare = block + 2 * VESK_MAX_PACKET;
        ch->secContext = block + 3 * VESK_MAX_PACKET;
        // On failure the channel is not yet listed and its mutex not yet made, so freeing the
        // block is enough.
        int rc = VeskSec_CreateChannel(ch);
        if (rc) {
            VESK_TRACE(2, "VeskCreate: Security initialization failed");
            ch->tag = kDeadTag;
            free(ch);
            return rc;
        }
    }
    makeRecursive(&ch->mutex, &ch->mutexAttr);
    {
        // The channel enters the list last, when complete, since being listed is what makes its
        // handle valid.
        ListLock lock;
        ch->next = g_channels;
        if (g_channels)
            g_channels->prev = ch;
        g_channels = ch;
    }
    *out = ch;
    VESK_TRACE(8, "VeskCreate: Created CHANNEL %p", (void*)ch);
    return 0;
}

// The channel lock is not taken here, and the mutex and record are destroyed, so no other call may
// be running on the handle.
extern "C" int VeskClose(HCHANNEL ch)
{
    if (!ch || !isInitialized())
        return EINVAL;
    {
        // Checked and unlinked under one lock: of two closes of one handle,
        // only the first finds it listed, so the record is freed once.
        ListLock lock;
        if (!listed(ch))
            return EINVAL;
        if (ch->prev)
            ch->prev->next = ch->next;
        else
            g_channels = ch->next;
        if (ch->next)
            ch->next->prev = ch->prev;
    }
    closeDevice(ch);
    pthread_mutex_destroy(&ch->mutex);
    pthread_mutexattr_destroy(&ch->mutexAttr);
    ch->tag = kDeadTag;
    // Must come before free, because the security context lies inside the same block.
    if (ch->secContext)
        VeskSec_CloseChannel(ch);
    VESK_TRACE(8, "VeskClose: Closed CHANNEL %p", (void*)ch);
    free(ch);
    return 0;
}

extern "C" int VeskPacketExchange(HCHANNEL ch, const VESKHDR* request, void* response, int responseLength)
{
    return VeskPacketExchangeSpecifyTimeout(ch, request, response, responseLength, 0);
}

extern "C" int VeskPacketExchangeSpecifyTimeout(HCHANNEL ch, const VESKHDR* request, void* response,
                                                int responseLength, int RecvTimeout)
{
    if (int rc = checkEntry("VeskPacketExchange", ch))
        return rc;
    if (!request || !response) {
        VESK_TRACE(2, "VeskPacketExchange: Invalid parameter: NULL packet");
        return EINVAL;
    }
    if (responseLength < int(VESK_HEADER_SIZE)) {
        VESK_TRACE(2, "Invalid parameter: ResponseBufferLength < sizeof(VESKHDR)");
        return EINVAL;
    }
    if (RecvTimeout < 0)
        return EINVAL;
    // 0 selects the channel's own time-out, which its setters keep above 0.
    if (RecvTimeout == 0)
        RecvTimeout = int(ch->recvTimeout);
    // An exchange made by a preparation step goes straight to the device. Taking the normal path
    // would start another preparation from inside the first.
    if (preparingHere(ch))
        return packetExchange(ch, request, response, uint32_t(responseLength), RecvTimeout);
    if (ch->needsReset && !ch->autoReset) {
        VESK_TRACE(4, "VeskPacketExchange: Channel needs to be reset");
        return EPIPE;
    }
    ChannelLock lock(ch);
    int rc = 0;
    // The second pass runs only when the first exchange failed, marked the channel for reset and
    // automatic reset is on. The same request is then sent again on a new device, so the
    // controller may receive it twice.
    for (int pass = 0; pass < 2; ++pass) {
        if (!ch->device || ch->needsReset) {
            rc = createAndPrepare(ch);
            if (rc) {
                VESK_TRACE(2, "VeskPacketExchange: CreateAndPrepareChannel failed (%d)", rc);
                break;
            }
        }
        if (ch->securityEnabled && ch->negotiationPending) {
            // With the preparer set, exchanges that the negotiation makes through this function
            // take the direct path above and do not come back here.
            ch->preparer = pthread_self();
            rc = VeskSec_NegotiateEncryption(ch);
            ch->preparer = pthread_t(0);
            if (rc) {
                VESK_TRACE(2, "VeskPacketExchange: NegotiateEncryption failed (%d)", rc);
                break;
            }
            ch->negotiationPending = false;
        }
        rc = packetExchange(ch, request, response, uint32_t(responseLength), RecvTimeout);
        if (!(rc && ch->needsReset && ch->autoReset && pass == 0))
            break;
    }
    return rc;
}

// Gives 1 when the next exchange must prepare the channel and 0 when it is ready. Error codes
// share the same return value, so test for 1 and not just for non-zero.
extern "C" int VeskNeedsReset(HCHANNEL ch)
{
    if (int rc = checkEntry("VeskNeedsReset", ch))
        return rc;
    return !ch->device ? 1 : (ch->needsReset ? 1 : 0);
}

extern "C" int VeskReset(HCHANNEL ch)
{
    return VeskResetSpecial(ch, 0);
}

extern "C" int VeskResetSpecial(HCHANNEL ch, int force)
{
    if (int rc = checkEntry("VeskReset", ch))
        return rc;
    // The init callback already runs inside createAndPrepare, and a reset from there would replace
    // the device under it.
    if (preparingHere(ch)) {
        VESK_TRACE(2, "VeskReset: Reset invalid during init callback");
        return EINVAL;
    }
    ChannelLock lock(ch);
    // Without force, a working channel is left as it is and keeps its session.
    if (ch->device && !force && !ch->needsReset)
        return 0;
    int rc = createAndPrepare(ch);
    if (rc == 0)
        VESK_TRACE(8, "VeskReset: CHANNEL %p is ready", (void*)ch);
    else
        VESK_TRACE(2, "VeskReset: CHANNEL %p is NOT ready", (void*)ch);
    return rc;
}

extern "C" int VeskResetAndVerify(HCHANNEL ch, int seconds)
{
    if (int rc = checkEntry("VeskResetAndVerify", ch))
        return rc;
    // 0 seconds means 60.
    int64_t budgetMs = int64_t(seconds ? seconds : 60) * 1000;
    int64_t start = CClock::nowMs();
    for (;;) {
        int rc = VeskResetSpecial(ch, 1);
        // A refused login or an absent device will not improve with repeats, so these end the loop
        // early.
        if (rc == EACCES || rc == ENODEV) {
            VESK_TRACE(2, "VeskResetAndVerify: Fatal error on CHANNEL %p", (void*)ch);
            return rc;
        }
        if (rc == 0 && VeskPing(ch) == 0)
            return 0;
        // Tested only after a full try, so at least one reset and ping happen, and the call can
        // overrun the budget by the length of a try.
        if (CClock::nowMs() - start > budgetMs)
            return ETIMEDOUT;
        CClock::sleepMs(1000);
    }
}

extern "C" int VeskPing(HCHANNEL ch)
{
    // The request is a bare 16-byte packet. A successful ping proves that the peer answers with
    // the same sequence, command and service.
    uint8_t request[16] = {};
    uint8_t response[16] = {};
    VESKHDR* hdr = reinterpret_cast<VESKHDR*>(request);
    hdr->PktLen = 16;
    hdr->Sequence = VESK_SEQ_PING;
    hdr->Command = VESK_CMD_PING;
    return VeskPacketExchangeSpecifyTimeout(ch, hdr, response, sizeof response, 10000);
}

extern "C" int VeskSend(HCHANNEL ch, const VESKHDR* packet)
{
    if (int rc = checkEntry("VeskSend", ch))
        return rc;
    if (!packet)
        return EINVAL;
    if (preparingHere(ch))
        return sendPacket(ch, packet);
    // Unlike an exchange, a plain send never resets a marked channel, even with automatic reset
    // on; the caller must call VeskReset. A channel that merely has no device is prepared below.
    if (ch->needsReset)
        return EPIPE;
    ChannelLock lock(ch);
    if (!ch->device)
        if (int rc = createAndPrepare(ch))
            return rc;
    return sendPacket(ch, packet);
}

extern "C" int VeskRecv(HCHANNEL ch, VESKHDR* buffer, int length)
{
    return VeskRecvSpecifyTimeout(ch, buffer, length, 0);
}

extern "C" int VeskRecvSpecifyTimeout(HCHANNEL ch, VESKHDR* buffer, int length, int RecvTimeout)
{
    if (int rc = checkEntry("VeskRecv", ch))
        return rc;
    if (!buffer || length < int(VESK_HEADER_SIZE) || RecvTimeout < 0)
        return EINVAL;
    if (RecvTimeout == 0)
        RecvTimeout = int(ch->recvTimeout);
    uint32_t received = 0;
    bool opened = false;
    // The preparing thread gets the packet without the length checks made below.
    if (preparingHere(ch))
        return ch->device ? recvPacket(ch, buffer, uint32_t(length), RecvTimeout, &received, &opened) : EPIPE;
    if (ch->needsReset)
        return EPIPE;
    ChannelLock lock(ch);
    if (!ch->device)
        if (int rc = createAndPrepare(ch))
            return rc;
    int rc = recvPacket(ch, buffer, uint32_t(length), RecvTimeout, &received, &opened);
    // An error packet counts as received: the result is 0, and the caller must look at Command.
    // Matching sequence and command to a request is also left to the caller.
    if (rc || buffer->Command == VESK_CMD_ERROR)
        return rc;
    uint32_t pktLen = buffer->PktLen & VESK_PKTLEN_MASK;
    if (pktLen > uint32_t(length))
        return ERANGE;
    if (received < pktLen)
        return EPROTO;
    return 0;
}

extern "C" int VeskGetDefaultRecvTimeout(uint32_t* out)
{
    if (!isInitialized())
        return VESK_NOT_STARTED;
    if (!out)
        return EINVAL;
    *out = g_defaultTimeout.load();
    return 0;
}

extern "C" int VeskSetDefaultRecvTimeout(int ms)
{
    if (!isInitialized())
        return VESK_NOT_STARTED;
    // Zero is refused because 0 stands for "use the default" elsewhere.
    if (ms <= 0)
        return EINVAL;
    g_defaultTimeout = uint32_t(ms);
    return 0;
}

extern "C" int VeskGetRecvTimeout(HCHANNEL ch, uint32_t* out)
{
    if (int rc = checkEntry("VeskGetRecvTimeout", ch))
        return rc;
    if (!out)
        return EINVAL;
    *out = ch->recvTimeout;
    return 0;
}

extern "C" int VeskSetRecvTimeout(HCHANNEL ch, int ms)
{
    if (int rc = checkEntry("VeskSetRecvTimeout", ch))
        return rc;
    if (ms < 0)
        return EINVAL;
    // 0 copies the default of this moment; later changes of the default do not follow.
    ch->recvTimeout = ms ? uint32_t(ms) : g_defaultTimeout.load();
    return 0;
}

extern "C" int VeskGetAutoReset(HCHANNEL ch, uint32_t* out)
{
    if (int rc = checkEntry("VeskGetAutoReset", ch))
        return rc;
    if (!out)
        return EINVAL;
    *out = ch->autoReset;
    return 0;
}

extern "C" int VeskSetAutoReset(HCHANNEL ch, uint32_t on)
{
    if (int rc = checkEntry("VeskSetAutoReset", ch))
        return rc;
    // Any non-zero value is stored as 1, which is what VeskGetAutoReset then reports.
    ch->autoReset = on != 0;
    return 0;
}

extern "C" void VeskSetAbortEvent(HCHANNEL ch, void* event)
{
    if (checkEntry("VeskSetAbortEvent", ch) == 0)
        ch->abortEvent = event;
}

extern "C" int VeskSetInitCallback(HCHANNEL ch, VESK_INIT_CALLBACK callback, void* context)
{
    if (int rc = checkEntry("VeskSetInitCallback", ch))
        return rc;
    // Only stored here: the callback first runs at the next preparation, so a channel already
    // prepared needs a forced reset to run it. A null callback removes the step.
    ch->initCallback = callback;
    ch->initContext = context;
    return 0;
}
