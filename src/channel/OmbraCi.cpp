/*
 * Finds the controller's devices by name, claims a free one and moves packets through it.
 * OmbraCiInitialize counts the devices, and OmbraCiCreate refuses to work until that count is
 * above zero; the last OmbraCiTerminate resets it. Each handle remembers whether its device is a
 * socket, which decides the system calls used to send and receive. For character devices, the
 * first successful open also settles, for the whole process, whether receiving can wait in poll()
 * or has to retry its reads.
 */
#include "OmbraCi.h"

#include "CClock.h"
#include "DebugPrint.h"
#include "VeskWire.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const uint32_t kHandleTag = 0x4943424Fu; // "OBCI"

// Process-wide device-layer state.
std::atomic<int> g_initCount{0};
int g_deviceCount = 0;          // 0 to 24: devices found at start
bool g_pollSettled = false;     // settled by the first successful open
bool g_driverHasPoll = false;   // poll() tells when a packet is waiting
char g_pattern[256] = VESK_DEVICE_PATTERN;

void deviceName(char* out, size_t size, int number)
{
    // The cap of 64 matches the buffers the callers pass; a longer name is cut off, still with its
    // terminator.
    snprintf(out, size < 64 ? size : 64, g_pattern, number);
}

// Picks the first device to try. Not a secret, but not rand() either: the
// process's own random state stays untouched.
int randomStart(int count)
{
    uint32_t r = 0;
    // With GRND_NONBLOCK the call fails instead of waiting when the random pool is not ready, and
    // the clock then supplies the number.
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != sizeof r)
        r = uint32_t(kavo_clock_now_ms());
    // Scales a 31-bit number down to 0 to count - 1. With 24 devices, r = 0x40000000 gives 12 and
    // the largest value, 0x7FFFFFFF, gives 23.
    return int((uint64_t(count) * (r & 0x7FFFFFFF)) >> 31);
}

// Opens device `name`: a socket stand-in is connected and answers with its
// grant byte; a character device is opened exclusively. -1 with errno set.
int openDevice(const char* name, bool* isSocket)
{
    struct stat st;
    *isSocket = stat(name, &st) == 0 && S_ISSOCK(st.st_mode);
    if (!*isSocket)
        return open(name, O_RDWR | O_EXCL | O_CLOEXEC);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A name exactly as long as sun_path is refused too, because strcpy needs room for the
    // terminator.
    if (strlen(name) >= sizeof addr.sun_path) {
        close(fd);
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(addr.sun_path, name);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close() may change errno, and the caller chooses its next step by the errno of the
        // connect.
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    struct pollfd p = {fd, POLLIN, 0};
    uint8_t grant = 0xFF;
    // The grant comes at once from a live controller; the wait only guards
    // against one that accepted and died, and keeps the peer floor.
    if (poll(&p, 1, int(CClock::peerRealMs(2000))) != 1 || recv(fd, &grant, 1, 0) != 1) {
        close(fd);
        errno = EIO;
        return -1;
    }
    if (grant != VESK_GRANT_OK) {
        close(fd);
        // The refusal byte is itself an errno number. OmbraCiCreate thus treats a socket answering
        // EBUSY like a busy device and moves on, while EACCES ends its search.
        errno = grant;
        return -1;
    }
    return fd;
}

} // namespace

// Allocated by OmbraCiCreate and freed by OmbraCiClose; in between it belongs to the caller.
struct _OMBRACI_HANDLE
{
    uint32_t tag;        // kHandleTag while the handle is live
    uint64_t sendCount;  // creator's hints, recorded only
    uint64_t sendSize;
    uint64_t recvCount;
    uint64_t recvSize;
    uint32_t priority;   // recorded only
    int fd;              // -1 while none is open
    int channelNumber;   // the device number that was opened
    bool isSocket;       // the device is a socket stand-in
    int64_t socketWaitMs; // receive time-out set on the socket; -1 none yet
};

// A socket stand-in waits in the receive itself (one system call per
// packet): the time-out, scaled as a peer's, is the socket's receive time-out;
// 0 does not wait. A read of 0 bytes means the controller side is gone.
static long socketRecv(OmbraCiHandle* h, void* buffer, unsigned long length, uint32_t* status, uint32_t ms)
{
    int flags = 0;
    if (ms == 0) {
        // No waiting has to be asked for by flag, since a zero SO_RCVTIMEO means waiting without
        // limit.
        flags = MSG_DONTWAIT;
    } else {
        int64_t real = CClock::peerRealMs(ms);
        // The socket option is set only when the wait changes, which saves a system call per
        // packet. A real wait of 2500 ms becomes 2 s and 500000 microseconds.
        if (real != h->socketWaitMs) {
            struct timeval tv = {time_t(real / 1000), suseconds_t((real % 1000) * 1000)};
            setsockopt(h->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            h->socketWaitMs = real;
        }
    }
    // An interrupted wait is reported as a time-out and not resumed here. End of stream and the
    // remaining errors become an I/O failure.
    ssize_t n = recv(h->fd, buffer, length, flags);
    if (n > 0) {
        *status = OMBRACI_STATUS_SUCCESS;
        return long(n);
    }
    *status = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? OMBRACI_STATUS_TIMEOUT
                                                                                   : OMBRACI_STATUS_IO_FAILED;
    return 0;
}

static bool validHandle(const OmbraCiHandle* h)
{
    return h && h->tag == kHandleTag;
}

extern "C" void OmbraCiSetDevicePattern(const char* pattern)
{
    snprintf(g_pattern, sizeof g_pattern, "%s", pattern ? pattern : VESK_DEVICE_PATTERN);
}

extern "C" uint32_t OmbraCiInitialize(void*)
{
    // Only the call that takes the count from 0 to 1 looks for devices; later ones reuse its
    // finding. The count rises even when none is found, so a failed call needs its
    // OmbraCiTerminate as well, or the next call will not search again.
    if (++g_initCount == 1) {
        g_deviceCount = 0;
        for (int i = 0; i < VESK_MAX_DEVICES; ++i) {
            char name[64];
            deviceName(name, sizeof name, i);
            struct stat st;
            // Numbers must run without a gap: with devices 0, 1 and 3 present, the count is 2.
            if (stat(name, &st) != 0)
                break;
            ++g_deviceCount;
        }
        if (g_deviceCount > 0)
            VESK_TRACE(8, "OmbraCiInitialize: zorbvantor supports %d channels", g_deviceCount);
    } else {
        VESK_TRACE(10, "OmbraCiInitialize: zorbvantor supports %d channels", g_deviceCount);
    }
    if (g_deviceCount > 0)
        return OMBRACI_STATUS_SUCCESS;
    VESK_TRACE(2, "OmbraCiInitialize: No zorbvantor devices found");
    return OMBRACI_STATUS_NO_DEVICE;
}

extern "C" void OmbraCiTerminate(void)
{
    int now = --g_initCount;
    if (now < 0) {
        // A surplus call is undone, so that the next OmbraCiInitialize still counts as the first.
        ++g_initCount;
        return;
    }
    if (now == 0) {
        // The poll() finding goes too, as the next start may meet a different driver.
        g_deviceCount = 0;
        g_pollSettled = false;
        g_driverHasPoll = false;
    }
}

extern "C" uint32_t OmbraCiCreate(void*, OmbraCiHandle** out, uint64_t sendCount, uint64_t sendSize,
                                  uint64_t recvCount, uint64_t recvSize, uint32_t priority)
{
    if (!out)
        return OMBRACI_STATUS_INVALID;
    *out = nullptr;
    if (g_deviceCount == 0) {
        VESK_TRACE(2, "OmbraCiCreate: No zorbvantor devices found");
        return OMBRACI_STATUS_NO_DEVICE;
    }
    OmbraCiHandle* h = static_cast<OmbraCiHandle*>(calloc(1, sizeof(OmbraCiHandle)));
    if (!h) {
        VESK_TRACE(2, "OmbraCiCreate: Out of memory");
        return OMBRACI_STATUS_NO_MEMORY;
    }
    h->sendCount = sendCount;
    h->sendSize = sendSize;
    h->recvCount = recvCount;
    h->recvSize = recvSize;
    h->priority = priority;
    // calloc leaves 0 here, which is a valid descriptor, so "none open" has to be set explicitly.
    h->fd = -1;
    h->socketWaitMs = -1;
    VESK_TRACE(10, "OmbraCiCreate: hints %llu/%llu %llu/%llu", (unsigned long long)sendCount,
               (unsigned long long)sendSize, (unsigned long long)recvCount, (unsigned long long)recvSize);
    int device = randomStart(g_deviceCount);
    // Tries each device once, wrapping at the end: with 4 devices and a start at 2 the order is 2,
    // 3, 0, 1.
    for (int attempt = 0; attempt < g_deviceCount; ++attempt, device = (device + 1) % g_deviceCount) {
        char name[64];
        deviceName(name, sizeof name, device);
        int fd = openDevice(name, &h->isSocket);
        if (fd >= 0) {
            h->fd = fd;
            h->channelNumber = device;
            break;
        }
        // Denied access ends the search at once with its own status, instead of being lost in a
        // general "no channel".
        if (errno == EACCES) {
            VESK_TRACE(2, "OmbraCiCreate: Access denied to %s", name);
            free(h);
            return OMBRACI_STATUS_ACCESS_DENIED;
        }
        // A busy device is simply held by someone else, so it is passed over without a trace.
        if (errno != EBUSY)
            VESK_TRACE(4, "OmbraCiCreate: Error %d while trying to open %s", errno, name);
    }
    if (h->fd < 0) {
        VESK_TRACE(2, "OmbraCiCreate: No channel available");
        free(h);
        return OMBRACI_STATUS_NO_CHANNEL;
    }
    if (!g_pollSettled) {
        struct pollfd p = {h->fd, POLLIN, 0};
        // Nothing can be waiting on a device just opened, so a result of 0 shows that poll()
        // reports the true state. Linux reports a device whose driver lacks poll support as ready
        // at once; then the receive path retries its reads instead.
        g_driverHasPoll = poll(&p, 1, 0) == 0;
        g_pollSettled = true;
        if (g_driverHasPoll)
            VESK_TRACE(10, "OmbraCiCreate: Will use poll() system call");
    }
    CClock::sleepMs(1);
    // The tag is set last, once the handle is complete, because the other calls accept a handle by
    // its tag.
    h->tag = kHandleTag;
    *out = h;
    return OMBRACI_STATUS_SUCCESS;
}

extern "C" uint32_t OmbraCiOpen(void*, OmbraCiHandle** out)
{
    if (out)
        *out = nullptr;
    VESK_TRACE(2, "OmbraCiOpen: Not implemented");
    return OMBRACI_STATUS_NOT_IMPLEMENTED;
}

extern "C" uint32_t OmbraCiClose(OmbraCiHandle* h)
{
    if (!validHandle(h))
        return OMBRACI_STATUS_INVALID;
    if (h->fd > 2) {
        close(h->fd);
        CClock::sleepMs(1);
    }
    h->tag = 0;
    free(h);
    return OMBRACI_STATUS_SUCCESS;
}

extern "C" long OmbraCiSend(OmbraCiHandle* h, const void* packet, long length, uint32_t* status)
{
    if (!validHandle(h)) {
        *status = OMBRACI_STATUS_INVALID;
        return 0;
    }
    // Both limits are themselves allowed; a packet outside them never reaches the device.
    if (length < long(VESK_HEADER_SIZE) || length > long(VESK_MAX_PACKET)) {
        VESK_TRACE(2, "OmbraCiSend: Invalid packet size");
        *status = OMBRACI_STATUS_INVALID;
        return 0;
    }
    // MSG_NOSIGNAL makes a vanished peer show up as an error here, where a plain write to the
    // socket would raise SIGPIPE.
    ssize_t n = h->isSocket ? send(h->fd, packet, size_t(length), MSG_NOSIGNAL)
                            : write(h->fd, packet, size_t(length));
    if (n < 0) {
        *status = errno == EBUSY ? OMBRACI_STATUS_BUSY : OMBRACI_STATUS_IO_FAILED;
        return 0;
    }
    *status = OMBRACI_STATUS_SUCCESS;
    return long(n);
}

extern "C" long OmbraCiRecv(OmbraCiHandle* h, void* buffer, unsigned long length, uint32_t* status,
                            const uint32_t* timeout)
{
    if (!validHandle(h)) {
        *status = OMBRACI_STATUS_INVALID;
        return 0;
    }
    // A null timeout is the same as 0: take what is there and do not wait.
    uint32_t ms = timeout ? *timeout : 0;
    if (h->isSocket)
        return socketRecv(h, buffer, length, status, ms);
    int tries = 1;
    if (g_driverHasPoll) {
        struct pollfd p = {h->fd, POLLIN, 0};
        int r = poll(&p, 1, int(CClock::peerRealMs(ms)));
        // Only a result of 0 is a time-out. If poll() itself fails, the read below still runs and
        // decides the status.
        if (r == 0) {
            *status = OMBRACI_STATUS_TIMEOUT;
            return 0;
        }
    } else {
        // Without poll() the time is spent in sleeps of 2000 ms between reads. A timeout of 5000
        // gives 3 tries with 2 sleeps, about 4 s in all; anything below 2000 gives a single try.
        tries = int(ms / 2000 + 1);
    }
    for (;;) {
        ssize_t n = read(h->fd, buffer, length);
        if (n >= 0) {
            *status = OMBRACI_STATUS_SUCCESS;
            return long(n);
        }
        if (errno != EAGAIN) {
            *status = OMBRACI_STATUS_IO_FAILED;
            return 0;
        }
        // After a poll() there is just one try, so a read that still finds nothing counts as a
        // time-out at once.
        if (--tries <= 0) {
            *status = OMBRACI_STATUS_TIMEOUT;
            return 0;
        }
        CClock::sleepMs(2000);
    }
}

// Unlike in the send and receive calls, status may be null here; -1 then still marks an invalid
// handle.
extern "C" int OmbraCiGetChannelNumber(OmbraCiHandle* h, uint32_t* status)
{
    if (!validHandle(h)) {
        if (status)
            *status = OMBRACI_STATUS_INVALID;
        return -1;
    }
    if (status)
        *status = OMBRACI_STATUS_SUCCESS;
    return h->channelNumber;
}
