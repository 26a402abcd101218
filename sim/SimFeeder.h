#pragma once
// The simulated controller's active-health log service (packets of service
// 17): classes, feeders with their codes and descriptors, and the records
// they log, all kept for tests to read. The controller can be made to forget
// its feeders, as after a restart of its log service: their handles are then
// answered "invalid handle" (5).
//
// Thread safety: one mutex guards the whole service.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class FeederService
{
public:
    static constexpr int32_t InvalidHandle = 5;   // result for a handle the controller does not know

    struct Feeder
    {
        std::string name;
        uint32_t classNumber = 0;
        uint32_t flags = 0;
        uint32_t recordSize = 0;
        uint32_t code = 0;                        // the code type set last
        std::vector<std::string> codeDescriptors;  // 96-byte descriptors, in arrival order
        std::vector<std::string> fieldDescriptors;
    };

    struct Record
    {
        uint32_t handle = 0;
        uint32_t function = 0;                    // 6 data, 7 array, 8 field, 9 instance, 11 static
        uint32_t code = 0;                        // the feeder's code type when it arrived
        uint32_t instance = 0;
        uint32_t field = 0;
        std::string data;
    };

    // Handles one active-health request packet and writes the response
    // (header echoed, result at 8); returns its length.
    size_t handle(const uint8_t* request, size_t length, uint8_t* response, size_t room);

    // ---- For tests ---------------------------------------------------------
    std::map<std::string, uint32_t> classes() const;     // name -> number
    std::map<uint32_t, Feeder> feeders() const;          // handle -> feeder
    std::map<uint32_t, Feeder> unregistered() const;     // handle -> feeder its host unregistered
    std::vector<Record> records() const;
    unsigned registrations() const;                     // successful registrations so far
    // Drops every feeder, as a controller restart would.
    void forgetFeeders();

private:
    int32_t registerFeeder(const uint8_t* request, uint32_t& handleOut);
    int32_t describe(const uint8_t* request, size_t length);
    int32_t log(const uint8_t* request, size_t length, uint32_t function);

    mutable std::mutex mutex;                   // guards every field below
    std::map<std::string, uint32_t> classNumbers;
    std::map<uint32_t, Feeder> liveFeeders;
    std::map<uint32_t, Feeder> retiredFeeders;  // unregistered by their host
    std::vector<Record> logged;
    uint32_t nextClass = 1;
    uint32_t nextHandle = 0x1001;
    unsigned registered = 0;
};

} // namespace sim
