/*
 * Connects the controller's command numbers to the services that answer them. The BLOB and
 * active-health handlers lend their service a buffer and cut it to the length returned. Redfish
 * has no command here: its requests arrive through the BLOB store's handler.
 */
#include "SimServices.h"

#include "BlobWire.h"

namespace vantorsim {

namespace {
constexpr size_t kAnswerRoom = VESK_MAX_PACKET;
}

Services::Services(Controller& controller)
{
    blobs.setRedfishHandler([this](const std::string& request) { return redfish.handle(request); });
    controller.registerHandler(VESK_CMD_BLOB, [this](Session&, const Bytes& request) {
        Bytes answer(kAnswerRoom);
        // The size argument is evaluated before resize runs, so the store sees the full
        // kAnswerRoom.
        answer.resize(blobs.handleBlobCommand(request.data(), request.size(), answer.data(), answer.size()));
        return answer;
    });
    controller.registerHandler(VESK_CMD_LEGACY_BLOB, [this](Session&, const Bytes& request) {
        Bytes answer(kAnswerRoom);
        answer.resize(blobs.handleLegacyList(request.data(), request.size(), answer.data(), answer.size()));
        return answer;
    });
    // Active-health requests carry command 0 on service 17.
    controller.registerHandler(0, [this](Session&, const Bytes& request) {
        // The length is tested first, so that a short packet is answered empty before its service
        // byte is read.
        if (request.size() < VESK_HEADER_SIZE || request[6] != VESK_SERVICE_BLACKBOX)
            return Bytes();
        Bytes answer(kAnswerRoom);
        answer.resize(feeder.handle(request.data(), request.size(), answer.data(), answer.size()));
        return answer;
    });
}

} // namespace vantorsim
