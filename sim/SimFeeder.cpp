#include "SimFeeder.h"

#include "SimBlobStore.h"
#include "VeskWire.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
constexpr size_t kRequestSize = 1008;
constexpr size_t kResponseSize = 592;
constexpr uint32_t kGroupFeeder = 2;
constexpr uint32_t kDescriptorSize = 96;
constexpr uint32_t kMaxRecord = 976;
constexpr int32_t kBadRequest = 1;

enum Function : uint32_t {
    FN_REGISTER = 1, FN_UNREGISTER = 2, FN_SET_CODE = 3, FN_DESCRIBE = 4, FN_FILTER = 5,
    FN_LOG_DATA = 6, FN_LOG_ARRAY = 7, FN_LOG_FIELD = 8, FN_LOG_INSTANCE = 9, FN_LOG_STATIC = 11,
    FN_ALLOCATE_CLASS = 13,
};
} // namespace

size_t FeederService::handle(const uint8_t* request, size_t length, uint8_t* response, size_t room)
{
    const size_t used = std::min(room, kResponseSize);
    memset(response, 0, used);
    memcpy(response, request, VESK_HEADER_SIZE);
    vesk_put16(response, static_cast<uint16_t>(used));
    int32_t result = kBadRequest;
    if (length >= kRequestSize && vesk_get32(request + 8) == kGroupFeeder) {
        const uint32_t function = vesk_get32(request + 12);
        std::lock_guard<std::mutex> lock(mutex);
        switch (function) {
        case FN_ALLOCATE_CLASS: {
            const std::string name = fieldText(request + 20, 32);
            auto it = classNumbers.find(name);
            if (it == classNumbers.end())
                it = classNumbers.emplace(name, nextClass++).first;
            result = static_cast<int32_t>(it->second);
            break;
        }
        case FN_REGISTER: {
            uint32_t handleOut = 0;
            result = registerFeeder(request, handleOut);
            vesk_put32(response + 12, handleOut);
            break;
        }
        case FN_UNREGISTER: {
            auto it = liveFeeders.find(vesk_get32(request + 16));
            result = it == liveFeeders.end() ? InvalidHandle : 0;
            if (it != liveFeeders.end()) {
                retiredFeeders[it->first] = it->second;
                liveFeeders.erase(it);
            }
            break;
        }
        case FN_SET_CODE: {
            auto it = liveFeeders.find(vesk_get32(request + 16));
            result = it == liveFeeders.end() ? InvalidHandle : 0;
            if (it != liveFeeders.end())
                it->second.code = vesk_get32(request + 28);
            break;
        }
        case FN_DESCRIBE: result = describe(request, length); break;
        case FN_FILTER: result = liveFeeders.count(vesk_get32(request + 16)) ? 0 : InvalidHandle; break;
        case FN_LOG_DATA: case FN_LOG_ARRAY: case FN_LOG_FIELD: case FN_LOG_INSTANCE: case FN_LOG_STATIC:
            result = log(request, length, function);
            break;
        default: break;
        }
    }
    vesk_put32(response + 8, static_cast<uint32_t>(result));
    return used;
}

int32_t FeederService::registerFeeder(const uint8_t* request, uint32_t& handleOut)
{
    Feeder feeder;
    feeder.name = fieldText(request + 16, 32);
    feeder.classNumber = vesk_get32(request + 48);
    feeder.flags = vesk_get32(request + 52);
    feeder.recordSize = vesk_get32(request + 56);
    bool knownClass = false;
    for (const auto& c : classNumbers)
        knownClass = knownClass || c.second == feeder.classNumber;
    if (!knownClass || feeder.recordSize == 0 || feeder.recordSize > kMaxRecord)
        return kBadRequest;
    handleOut = nextHandle++;
    liveFeeders[handleOut] = feeder;
    ++registered;
    return 0;
}

int32_t FeederService::describe(const uint8_t* request, size_t length)
{
    auto it = liveFeeders.find(vesk_get32(request + 16));
    const uint32_t kind = vesk_get32(request + 20);
    const uint32_t size = vesk_get32(request + 24);
    if (size == 0 || size % kDescriptorSize != 0 || 28 + size > length)
        return kBadRequest;
    // Code descriptions belong to the class and are taken whatever the
    // handle; a field description names its feeder, which must be known.
    if (it == liveFeeders.end())
        return kind == 3 ? InvalidHandle : 0;
    for (uint32_t off = 0; off < size; off += kDescriptorSize) {
        const std::string descriptor(reinterpret_cast<const char*>(request + 28 + off), kDescriptorSize);
        if (kind == 2)
            it->second.codeDescriptors.push_back(descriptor);
        else if (kind == 3)
            it->second.fieldDescriptors.push_back(descriptor);
    }
    return 0;
}

int32_t FeederService::log(const uint8_t* request, size_t length, uint32_t function)
{
    Record record;
    record.handle = vesk_get32(request + 16);
    auto it = liveFeeders.find(record.handle);
    if (it == liveFeeders.end())
        return InvalidHandle;
    const uint32_t size = vesk_get32(request + 20);
    if (size > kMaxRecord || 32 + size > length)
        return kBadRequest;
    record.function = function;
    record.code = it->second.code;
    record.instance = vesk_get32(request + 24);
    record.field = vesk_get32(request + 28);
    record.data.assign(reinterpret_cast<const char*>(request + 32), size);
    logged.push_back(record);
    return 0;
}

std::map<std::string, uint32_t> FeederService::classes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return classNumbers;
}

std::map<uint32_t, FeederService::Feeder> FeederService::feeders() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return liveFeeders;
}

std::map<uint32_t, FeederService::Feeder> FeederService::unregistered() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return retiredFeeders;
}

std::vector<FeederService::Record> FeederService::records() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return logged;
}

unsigned FeederService::registrations() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return registered;
}

void FeederService::forgetFeeders()
{
    std::lock_guard<std::mutex> lock(mutex);
    liveFeeders.clear();
}

} // namespace sim
