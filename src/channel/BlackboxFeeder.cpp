// The active-health feeder functions: one process-wide channel shared by
// every feeder under one recursive mutex, one fixed-size request packet per
// call. Logged data is never traced.
#include "BlackboxFeeder.h"

#include "DebugPrint.h"
#include "FeederWire.h"
#include "Vesk.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// It changes only under libraryMutex, so counting a caller and opening or closing the channel
// happen as one step.
std::atomic<int> initCount{0};            // callers of InitializeBlackboxLibrary
std::recursive_mutex libraryMutex;        // one request at a time on the channel
HCHANNEL feederChannel = nullptr;         // null when it could not be created
// Atomic because a request is built before execute takes the mutex, so two threads may draw
// numbers at once. The first request carries 1, and the 16-bit field returns to 0 after 65535.
std::atomic<uint16_t> sequenceCounter{0}; // this service's own sequence numbers

// A request packet, zero-filled, with its header, group and function code.
struct Request
{
    uint8_t bytes[FEEDER_REQ_SIZE];
    // The zero fill comes first because later steps rely on it: name writes no terminator for a
    // long text, and bytes a function does not use go out as 0. The length field states the full
    // packet size, however little of it is filled.
    explicit Request(uint32_t function)
    {
        memset(bytes, 0, sizeof bytes);
        vesk_put16(bytes, FEEDER_REQ_SIZE);
        vesk_put16(bytes + 2, static_cast<uint16_t>(sequenceCounter.fetch_add(1) + 1));
        vesk_put16(bytes + 4, 0);
        bytes[6] = VESK_SERVICE_BLACKBOX;
        bytes[7] = 0;
        vesk_put32(bytes + FEEDER_OFF_GROUP, FEEDER_GROUP);
        vesk_put32(bytes + FEEDER_OFF_FUNCTION, function);
    }
    void name(unsigned offset, const char* text)
    {
        // A name that fills the limit gets no NUL from strncpy; the field's last byte is still 0
        // from the constructor.
        strncpy(reinterpret_cast<char*>(bytes + offset), text, FEEDER_NAME_FIELD - 1);
    }
};

// One exchange; a failed one on a channel that needs a reset is reset and
// repeated once. True when an exchange succeeded.
bool execute(const Request& request, uint8_t* response)
{
    // Held across the exchange, the reset and the repeat, so that no other request uses the
    // channel between them. The repeat sends the same packet with the same sequence number.
    std::lock_guard<std::recursive_mutex> lock(libraryMutex);
    const auto* header = reinterpret_cast<const VESKHDR*>(request.bytes);
    int rc = VeskPacketExchange(feederChannel, header, response, FEEDER_RSP_SIZE);
    if (rc == 0)
        return true;
    // When the channel needs no reset, a second try is not made and the failure goes straight to
    // the caller.
    if (VeskNeedsReset(feederChannel) == 0) {
        VESK_TRACE(2, "ExecuteBlackboxRequest: VeskPacketExchange failed (%d)\n", rc);
        return false;
    }
    VESK_TRACE(10, "ExecuteBlackboxRequest: Attempting to reset channel\n");
    const int reset = VeskReset(feederChannel);
    if (reset != 0) {
        VESK_TRACE(2, "ExecuteBlackboxRequest: VeskReset failed (%d)\n", reset);
        return false;
    }
    rc = VeskPacketExchange(feederChannel, header, response, FEEDER_RSP_SIZE);
    if (rc == 0)
        VESK_TRACE(10, "ExecuteBlackboxRequest: VeskPacketExchange worked after reset\n");
    else
        VESK_TRACE(2, "ExecuteBlackboxRequest: VeskPacketExchange failed again (%d)\n", rc);
    return rc == 0;
}

// Sends the request; the controller's result word, or -1.
int resultOf(const Request& request, uint8_t* response)
{
    if (!execute(request, response))
        return -1;
    // Read as signed, so a result word of 0xFFFFFFFF becomes -1 and looks to the caller like a
    // failed exchange.
    return static_cast<int32_t>(vesk_get32(response + FEEDER_RSP_OFF_RESULT));
}

// Serves both descriptor functions, which differ only in the kind word and the name shown in the
// trace.
int describe(const char* who, unsigned handle, uint32_t kind, unsigned size, const void* descriptors)
{
    VESK_TRACE(6, "%s: Handle = %08X, Size = %d, pDescList = %p\n", who, handle, size, descriptors);
    // The lower limit is needed beside the remainder test, because 0 is a multiple of 96 too; a
    // size of 100 fails the remainder test. The upper limit bounds the copy into the fixed packet
    // below.
    if (handle == 0 || !descriptors || size < FEEDER_DESCRIPTOR_SIZE || size > FEEDER_MAX_DESCRIPTORS ||
        size % FEEDER_DESCRIPTOR_SIZE != 0) {
        VESK_TRACE(2, "%s: Invalid parameter\n", who);
        return -1;
    }
    Request request(FEEDER_FN_DESCRIBE);
    vesk_put32(request.bytes + FEEDER_OFF_HANDLE, handle);
    vesk_put32(request.bytes + FEEDER_DESC_OFF_KIND, kind);
    vesk_put32(request.bytes + FEEDER_DESC_OFF_SIZE, size);
    memcpy(request.bytes + FEEDER_DESC_OFF_DATA, descriptors, size);
    uint8_t response[FEEDER_RSP_SIZE];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "%s: Result = %d\n", who, result);
    return result;
}

} // namespace

extern "C" {

int InitializeBlackboxLibrary(void)
{
    std::lock_guard<std::recursive_mutex> lock(libraryMutex);
    // Only the step from 0 to 1 opens the channel. A failed opening is counted as well, so later
    // callers also get 0 until the count has gone back to 0, and each call needs its
    // TerminateBlackboxLibrary even when it returned 0.
    if (initCount.fetch_add(1) + 1 == 1) {
        // The feeder holds its own start of the channel library for as long
        // as its channel lives: the last VeskTerminate of another user (the
        // Redfish client ends its start at every re-login) closes every
        // channel still open and would leave this one dangling.
        VeskInitialize(nullptr);
        const int rc = VeskCreate(&feederChannel);
        if (rc != 0) {
            VESK_TRACE(2, "InitBlackboxLibrary: VeskCreate failed (%d)\n", rc);
            // Null is the one mark of a missing channel, which both the return value here and
            // TerminateBlackboxLibrary test.
            feederChannel = nullptr;
        }
    }
    return feederChannel != nullptr;
}

void TerminateBlackboxLibrary(void)
{
    std::lock_guard<std::recursive_mutex> lock(libraryMutex);
    const int count = initCount.fetch_sub(1) - 1;
    if (count < 0) {
        // Puts the count back from -1 to 0, so that the next InitializeBlackboxLibrary is again
        // the first caller and opens the channel.
        initCount.fetch_add(1);
        VESK_TRACE(2, "TerminateBlackboxLibrary: Negative init count!\n");
        return;
    }
    if (count == 0) {
        if (feederChannel) {
            // Closed before VeskTerminate, which may close every open channel itself and would
            // leave this handle dangling.
            VeskClose(feederChannel);
            feederChannel = nullptr;
            VESK_TRACE(6, "TerminateBlackboxLibrary: Channel closed\n");
        }
        // Called even without a channel, because VeskInitialize ran before the channel was created
        // and its start must be given back.
        VeskTerminate();
    }
}

int AllocateBlackboxClass(const char* className)
{
    if (!className) {
        VESK_TRACE(2, "AllocateBlackboxClass: Invalid parameter\n");
        return -1;
    }
    Request request(FEEDER_FN_ALLOCATE_CLASS);
    request.name(FEEDER_CLASS_OFF_NAME, className);
    uint8_t response[FEEDER_RSP_SIZE];
    // Here the result word is the class number itself, not a status; RegisterBlackboxFeeder takes
    // it if it lies between 1 and 255.
    const int result = resultOf(request, response);
    VESK_TRACE(6, "AllocateBlackboxClass: Class = %d\n", result);
    return result;
}

int RegisterBlackboxFeeder(const char* feederName, int classNumber, unsigned flags, unsigned recordSize,
                           unsigned* handle)
{
    VESK_TRACE(6, "RegisterBlackboxFeeder: Name = \"%s\", Class = %d, Flags = 0x%X, Size = %d\n",
               feederName ? feederName : "", classNumber, flags, static_cast<int>(recordSize));
    // The signed test also refuses sizes from 0x80000000 up, which would be negative as an int.
    // The handle pointer is checked before sending, so that no feeder is registered whose handle
    // could not be passed back.
    if (!feederName || !handle || classNumber < 1 || classNumber > 255 || recordSize == 0 ||
        static_cast<int>(recordSize) <= 0 || (flags & FEEDER_ARRAY_FLAG)) {
        VESK_TRACE(2, "RegisterBlackboxFeeder: Invalid parameter\n");
        return -1;
    }
    Request request(FEEDER_FN_REGISTER);
    request.name(FEEDER_REG_OFF_NAME, feederName);
    vesk_put32(request.bytes + FEEDER_REG_OFF_CLASS, static_cast<uint32_t>(classNumber));
    vesk_put32(request.bytes + FEEDER_REG_OFF_FLAGS, flags);
    vesk_put32(request.bytes + FEEDER_REG_OFF_RECORD_SIZE, recordSize);
    vesk_put32(request.bytes + FEEDER_REG_OFF_RESERVED, 0);
    uint8_t response[FEEDER_RSP_SIZE];
    const int result = resultOf(request, response);
    // Any result but -1 brings the reply's handle word to the caller, even beside a non-zero
    // result, so success must be judged by the result. On -1 the caller's variable is left as it
    // was, and the trace prints 0 instead of reading it.
    if (result != -1)
        *handle = vesk_get32(response + FEEDER_RSP_OFF_HANDLE);
    VESK_TRACE(6, "RegisterBlackboxFeeder: Result = %d, Handle = %08X\n", result, result != -1 ? *handle : 0);
    return result;
}

int UnregisterBlackboxFeeder(unsigned handle)
{
    if (handle == 0) {
        VESK_TRACE(2, "UnregisterBlackboxFeeder: Invalid parameter\n");
        return -1;
    }
    Request request(FEEDER_FN_UNREGISTER);
    vesk_put32(request.bytes + FEEDER_OFF_HANDLE, handle);
    uint8_t response[FEEDER_RSP_SIZE];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "UnregisterBlackboxFeeder: Result = %d\n", result);
    return result;
}

int SetBlackboxFeederCode(unsigned handle, int codeType)
{
    if (handle == 0 || codeType < 0 || codeType > 255) {
        VESK_TRACE(2, "SetBlackboxFeederCode: Invalid parameter\n");
        return -1;
    }
    // LogBlackboxData sends no code type with its record, so this call has to come before the
    // records it is meant for.
    Request request(FEEDER_FN_SET_CODE);
    vesk_put32(request.bytes + FEEDER_OFF_HANDLE, handle);
    vesk_put32(request.bytes + FEEDER_CODE_OFF_SELECTOR, FEEDER_CODE_SELECTOR);
    vesk_put32(request.bytes + FEEDER_CODE_OFF_CODE, static_cast<uint32_t>(codeType));
    uint8_t response[FEEDER_RSP_SIZE];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "SetBlackboxFeederCode: Result = %d\n", result);
    return result;
}

int DescribeBlackboxCode(unsigned handle, unsigned size, const void* descriptors)
{
    return describe("DescribeBlackboxCode", handle, FEEDER_KIND_CODE, size, descriptors);
}

int DescribeBlackboxField(unsigned handle, unsigned size, const void* descriptors)
{
    return describe("DescribeBlackboxField", handle, FEEDER_KIND_FIELD, size, descriptors);
}

int LogBlackboxData(unsigned handle, const void* data, unsigned size)
{
    VESK_TRACE(6, "%s: Handle = %08X, Instance = %d, Field = %d, Size = %d, pData = %p\n", "LogBlackboxData",
               handle, 0, 0, size, data);
    // An empty record may come with null data; any other size needs a pointer. The size limit
    // keeps the copy inside the packet: 976 bytes pass, 977 are refused.
    if (handle == 0 || size > FEEDER_MAX_RECORD || (size > 0 && !data)) {
        VESK_TRACE(2, "%s: Invalid parameter\n", "LogBlackboxData");
        return -1;
    }
    Request request(FEEDER_FN_LOG_DATA);
    vesk_put32(request.bytes + FEEDER_OFF_HANDLE, handle);
    vesk_put32(request.bytes + FEEDER_LOG_OFF_SIZE, size);
    // Skipped for an empty record, since memcpy must not be given a null pointer even for 0 bytes.
    if (size)
        memcpy(request.bytes + FEEDER_LOG_OFF_DATA, data, size);
    uint8_t response[FEEDER_RSP_SIZE];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "%s: Result = %d\n", "LogBlackboxData", result);
    return result;
}

} // extern "C"
