// The active-health feeder functions: one process-wide channel shared by
// every feeder under one recursive mutex, one fixed-size request packet per
// call. Logged data is never traced.
#include "BlackboxFeeder.h"

#include "DebugPrint.h"
#include "Vesk.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr uint16_t kRequestSize = 1008;
constexpr int kResponseSize = 592;
constexpr uint32_t kGroupFeeder = 2;
constexpr unsigned kNameField = 32;      // 31 characters and the terminator
constexpr unsigned kDescriptorSize = 96;
constexpr unsigned kMaxDescriptors = 960;
constexpr unsigned kMaxRecord = 976;
constexpr unsigned kArrayFeederFlag = 0x08000000u;

enum Function : uint32_t {
    FN_REGISTER = 1, FN_UNREGISTER = 2, FN_SET_CODE = 3, FN_DESCRIBE = 4, FN_LOG_DATA = 6,
    FN_ALLOCATE_CLASS = 13,
};
enum DescriptorKind : uint32_t { KIND_CODE = 2, KIND_FIELD = 3 };

std::atomic<int> initCount{0};            // callers of InitializeBlackboxLibrary
std::recursive_mutex libraryMutex;        // one request at a time on the channel
HCHANNEL feederChannel = nullptr;         // null when it could not be created
std::atomic<uint16_t> sequenceCounter{0}; // this service's own sequence numbers

// A request packet, zero-filled, with its header, group and function code.
struct Request
{
    uint8_t bytes[kRequestSize];
    explicit Request(uint32_t function)
    {
        memset(bytes, 0, sizeof bytes);
        vesk_put16(bytes, kRequestSize);
        vesk_put16(bytes + 2, static_cast<uint16_t>(sequenceCounter.fetch_add(1) + 1));
        vesk_put16(bytes + 4, 0);
        bytes[6] = VESK_SERVICE_BLACKBOX;
        bytes[7] = 0;
        vesk_put32(bytes + 8, kGroupFeeder);
        vesk_put32(bytes + 12, function);
    }
    void name(unsigned offset, const char* text)
    {
        strncpy(reinterpret_cast<char*>(bytes + offset), text, kNameField - 1);
    }
};

// One exchange; a failed one on a channel that needs a reset is reset and
// repeated once. True when an exchange succeeded.
bool execute(const Request& request, uint8_t* response)
{
    std::lock_guard<std::recursive_mutex> lock(libraryMutex);
    const auto* header = reinterpret_cast<const VESKHDR*>(request.bytes);
    int rc = VeskPacketExchange(feederChannel, header, response, kResponseSize);
    if (rc == 0)
        return true;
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
    rc = VeskPacketExchange(feederChannel, header, response, kResponseSize);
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
    return static_cast<int32_t>(vesk_get32(response + 8));
}

int describe(const char* who, unsigned handle, uint32_t kind, unsigned size, const void* descriptors)
{
    VESK_TRACE(6, "%s: Handle = %08X, Size = %d, pDescList = %p\n", who, handle, size, descriptors);
    if (handle == 0 || !descriptors || size < kDescriptorSize || size > kMaxDescriptors ||
        size % kDescriptorSize != 0) {
        VESK_TRACE(2, "%s: Invalid parameter\n", who);
        return -1;
    }
    Request request(FN_DESCRIBE);
    vesk_put32(request.bytes + 16, handle);
    vesk_put32(request.bytes + 20, kind);
    vesk_put32(request.bytes + 24, size);
    memcpy(request.bytes + 28, descriptors, size);
    uint8_t response[kResponseSize];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "%s: Result = %d\n", who, result);
    return result;
}

} // namespace

extern "C" {

int InitializeBlackboxLibrary(void)
{
    std::lock_guard<std::recursive_mutex> lock(libraryMutex);
    if (initCount.fetch_add(1) + 1 == 1) {
        // The feeder holds its own start of the channel library for as long
        // as its channel lives: the last VeskTerminate of another user (the
        // Redfish client ends its start at every re-login) closes every
        // channel still open and would leave this one dangling.
        VeskInitialize(nullptr);
        const int rc = VeskCreate(&feederChannel);
        if (rc != 0) {
            VESK_TRACE(2, "InitBlackboxLibrary: VeskCreate failed (%d)\n", rc);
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
        initCount.fetch_add(1);
        VESK_TRACE(2, "TerminateBlackboxLibrary: Negative init count!\n");
        return;
    }
    if (count == 0) {
        if (feederChannel) {
            VeskClose(feederChannel);
            feederChannel = nullptr;
            VESK_TRACE(6, "TerminateBlackboxLibrary: Channel closed\n");
        }
        VeskTerminate();
    }
}

int AllocateBlackboxClass(const char* className)
{
    if (!className) {
        VESK_TRACE(2, "AllocateBlackboxClass: Invalid parameter\n");
        return -1;
    }
    Request request(FN_ALLOCATE_CLASS);
    request.name(20, className);
    uint8_t response[kResponseSize];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "AllocateBlackboxClass: Class = %d\n", result);
    return result;
}

int RegisterBlackboxFeeder(const char* feederName, int classNumber, unsigned flags, unsigned recordSize,
                           unsigned* handle)
{
    VESK_TRACE(6, "RegisterBlackboxFeeder: Name = \"%s\", Class = %d, Flags = 0x%X, Size = %d\n",
               feederName ? feederName : "", classNumber, flags, static_cast<int>(recordSize));
    if (!feederName || !handle || classNumber < 1 || classNumber > 255 || recordSize == 0 ||
        static_cast<int>(recordSize) <= 0 || (flags & kArrayFeederFlag)) {
        VESK_TRACE(2, "RegisterBlackboxFeeder: Invalid parameter\n");
        return -1;
    }
    Request request(FN_REGISTER);
    request.name(16, feederName);
    vesk_put32(request.bytes + 48, static_cast<uint32_t>(classNumber));
    vesk_put32(request.bytes + 52, flags);
    vesk_put32(request.bytes + 56, recordSize);
    vesk_put32(request.bytes + 60, 0);
    uint8_t response[kResponseSize];
    const int result = resultOf(request, response);
    if (result != -1)
        *handle = vesk_get32(response + 12);
    VESK_TRACE(6, "RegisterBlackboxFeeder: Result = %d, Handle = %08X\n", result, result != -1 ? *handle : 0);
    return result;
}

int UnregisterBlackboxFeeder(unsigned handle)
{
    if (handle == 0) {
        VESK_TRACE(2, "UnregisterBlackboxFeeder: Invalid parameter\n");
        return -1;
    }
    Request request(FN_UNREGISTER);
    vesk_put32(request.bytes + 16, handle);
    uint8_t response[kResponseSize];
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
    Request request(FN_SET_CODE);
    vesk_put32(request.bytes + 16, handle);
    vesk_put32(request.bytes + 20, 2);
    vesk_put32(request.bytes + 28, static_cast<uint32_t>(codeType));
    uint8_t response[kResponseSize];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "SetBlackboxFeederCode: Result = %d\n", result);
    return result;
}

int DescribeBlackboxCode(unsigned handle, unsigned size, const void* descriptors)
{
    return describe("DescribeBlackboxCode", handle, KIND_CODE, size, descriptors);
}

int DescribeBlackboxField(unsigned handle, unsigned size, const void* descriptors)
{
    return describe("DescribeBlackboxField", handle, KIND_FIELD, size, descriptors);
}

int LogBlackboxData(unsigned handle, const void* data, unsigned size)
{
    VESK_TRACE(6, "%s: Handle = %08X, Instance = %d, Field = %d, Size = %d, pData = %p\n", "LogBlackboxData",
               handle, 0, 0, size, data);
    if (handle == 0 || size > kMaxRecord || (size > 0 && !data)) {
        VESK_TRACE(2, "%s: Invalid parameter\n", "LogBlackboxData");
        return -1;
    }
    Request request(FN_LOG_DATA);
    vesk_put32(request.bytes + 16, handle);
    vesk_put32(request.bytes + 20, size);
    if (size)
        memcpy(request.bytes + 32, data, size);
    uint8_t response[kResponseSize];
    const int result = resultOf(request, response);
    VESK_TRACE(6, "%s: Result = %d\n", "LogBlackboxData", result);
    return result;
}

} // extern "C"
