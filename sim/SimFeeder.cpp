/*
 * Answers log service packets and keeps what they carry for tests to inspect. A host allocates a
 * class, registers a feeder under that class number, and then uses the returned handle to
 * describe, set codes and log. handle() takes the mutex and dispatches; registerFeeder, describe
 * and log rely on it being held and must not lock it again.
 */
#include "SimFeeder.h"

#include "FeederWire.h"
#include "SimBlobStore.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// Also the default result, so a short packet, a foreign group or an unknown function is answered
// with it.
constexpr int32_t kBadRequest = 1;
} // namespace

size_t FeederService::handle(const uint8_t* request, size_t length, uint8_t* response, size_t room)
{
    const size_t used = std::min<size_t>(room, FEEDER_RSP_SIZE);
    memset(response, 0, used);
    memcpy(response, request, VESK_HEADER_SIZE);
    // The echoed header still carries the request's length in its first two bytes; the response's
    // own replaces it.
    vesk_put16(response, static_cast<uint16_t>(used));
    int32_t result = kBadRequest;
    if (length >= FEEDER_REQ_SIZE && vesk_get32(request + FEEDER_OFF_GROUP) == FEEDER_GROUP) {
        const uint32_t function = vesk_get32(request + FEEDER_OFF_FUNCTION);
        std::lock_guard<std::mutex> lock(mutex);
        switch (function) {
        case FEEDER_FN_ALLOCATE_CLASS: {
            const std::string name = fieldText(request + FEEDER_CLASS_OFF_NAME, FEEDER_NAME_FIELD);
            // A name keeps its number: the first name gets 1, the second 2, and the first asked
            // again still 1. The result field carries the class number itself.
            auto it = classNumbers.find(name);
            if (it == classNumbers.end())
                it = classNumbers.emplace(name, nextClass++).first;
            result = static_cast<int32_t>(it->second);
            break;
        }
        case FEEDER_FN_REGISTER: {
            uint32_t handleOut = 0;
            result = registerFeeder(request, handleOut);
            // Written on failure too, where the handle is still 0.
            vesk_put32(response + FEEDER_RSP_OFF_HANDLE, handleOut);
            break;
        }
        case FEEDER_FN_UNREGISTER: {
            auto it = liveFeeders.find(vesk_get32(request + FEEDER_OFF_HANDLE));
            result = it == liveFeeders.end() ? InvalidHandle : 0;
            if (it != liveFeeders.end()) {
                // The feeder moves to the retired map so that tests can still read it, while its
                // handle now counts as unknown.
                retiredFeeders[it->first] = it->second;
                liveFeeders.erase(it);
            }
            break;
        }
        case FEEDER_FN_SET_CODE: {
            auto it = liveFeeders.find(vesk_get32(request + FEEDER_OFF_HANDLE));
            result = it == liveFeeders.end() ? InvalidHandle : 0;
            // Affects later records only, as log() copies the code into each record.
            if (it != liveFeeders.end())
                it->second.code = vesk_get32(request + FEEDER_CODE_OFF_CODE);
            break;
        }
        case FEEDER_FN_DESCRIBE: result = describe(request, length); break;
        // Only the handle is checked; the filter itself is not stored.
        case FEEDER_FN_FILTER: result = liveFeeders.count(vesk_get32(request + FEEDER_OFF_HANDLE)) ? 0 : InvalidHandle; break;
        case FEEDER_FN_LOG_DATA: case FEEDER_FN_LOG_ARRAY: case FEEDER_FN_LOG_FIELD: case FEEDER_FN_LOG_INSTANCE:
        case FEEDER_FN_LOG_STATIC:
            result = log(request, length, function);
            break;
        default: break;
        }
    }
    vesk_put32(response + FEEDER_RSP_OFF_RESULT, static_cast<uint32_t>(result));
    return used;
}

// Needs a class number handed out earlier and a record size from 1 to FEEDER_MAX_RECORD. Nothing
// is stored and no handle is used up when a check fails.
int32_t FeederService::registerFeeder(const uint8_t* request, uint32_t& handleOut)
{
    Feeder feeder;
    feeder.name = fieldText(request + FEEDER_REG_OFF_NAME, FEEDER_NAME_FIELD);
    feeder.classNumber = vesk_get32(request + FEEDER_REG_OFF_CLASS);
    feeder.flags = vesk_get32(request + FEEDER_REG_OFF_FLAGS);
    feeder.recordSize = vesk_get32(request + FEEDER_REG_OFF_RECORD_SIZE);
    bool knownClass = false;
    // The map is keyed by name, so the number has to be searched for among the values.
    for (const auto& c : classNumbers)
        knownClass = knownClass || c.second == feeder.classNumber;
    if (!knownClass || feeder.recordSize == 0 || feeder.recordSize > FEEDER_MAX_RECORD)
        return kBadRequest;
    // Handles count up from 0x1001 and forgetFeeders does not reset the counter, so a forgotten
    // handle is not given to the next feeder.
    handleOut = nextHandle++;
    liveFeeders[handleOut] = feeder;
    ++registered;
    return 0;
}

int32_t FeederService::describe(const uint8_t* request, size_t length)
{
    auto it = liveFeeders.find(vesk_get32(request + FEEDER_OFF_HANDLE));
    const uint32_t kind = vesk_get32(request + FEEDER_DESC_OFF_KIND);
    const uint32_t size = vesk_get32(request + FEEDER_DESC_OFF_SIZE);
    // The data must be whole descriptors that end within the packet: with 96-byte descriptors, a
    // size of 192 stores two and 100 is refused.
    if (size == 0 || size % FEEDER_DESCRIPTOR_SIZE != 0 || FEEDER_DESC_OFF_DATA + size > length)
        return kBadRequest;
    // Code descriptions belong to the class and are taken whatever the
    // handle; a field description names its feeder, which must be known.
    if (it == liveFeeders.end())
        return kind == FEEDER_KIND_FIELD ? InvalidHandle : 0;
    for (uint32_t off = 0; off < size; off += FEEDER_DESCRIPTOR_SIZE) {
        const std::string descriptor(reinterpret_cast<const char*>(request + FEEDER_DESC_OFF_DATA + off), FEEDER_DESCRIPTOR_SIZE);
        // A kind that is neither code nor field stores nothing, yet is answered 0.
        if (kind == FEEDER_KIND_CODE)
            it->second.codeDescriptors.push_back(descriptor);
        else if (kind == FEEDER_KIND_FIELD)
            it->second.fieldDescriptors.push_back(descriptor);
    }
    return 0;
}

int32_t FeederService::log(const uint8_t* request, size_t length, uint32_t function)
{
    Record record;
    record.handle = vesk_get32(request + FEEDER_OFF_HANDLE);
    // The handle is checked before the size, so a forgotten feeder gets InvalidHandle even for a
    // malformed record; that answer is how its host learns of the loss.
    auto it = liveFeeders.find(record.handle);
    if (it == liveFeeders.end())
        return InvalidHandle;
    const uint32_t size = vesk_get32(request + FEEDER_LOG_OFF_SIZE);
    if (size > FEEDER_MAX_RECORD || FEEDER_LOG_OFF_DATA + size > length)
        return kBadRequest;
    record.function = function;
    // A snapshot: a later change of the feeder's code leaves this record as it was.
    record.code = it->second.code;
    record.instance = vesk_get32(request + FEEDER_LOG_OFF_INSTANCE);
    record.field = vesk_get32(request + FEEDER_LOG_OFF_FIELD);
    // Built from pointer and size, so zero bytes in the data are kept; an empty record is
    // accepted.
    record.data.assign(reinterpret_cast<const char*>(request + FEEDER_LOG_OFF_DATA), size);
    logged.push_back(record);
    return 0;
}

// Like the other readers, returns a copy made under the lock, so a test can walk it while packets
// keep arriving.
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
    // Only the live feeders go. Classes, retired feeders, records and the registration count stay,
    // so tests can compare before and after.
    liveFeeders.clear();
}

} // namespace sim
