#pragma once
// The controller's services above the channel, wired into a simulated
// controller: the BLOB store (0x11C and the legacy listing 0x108), the
// Redfish service reached through the store, and the active-health feeder
// (packets of service 17). All are controller-wide: every channel sees the
// same store, resources, sessions and feeders.
#include "SimBlobStore.h"
#include "SimController.h"
#include "SimFeeder.h"
#include "SimRedfishService.h"

namespace vantorsim {

class Services
{
public:
    // Registers the handlers on controller, which must outlive this object's
    // use (the handlers refer to it).
    explicit Services(Controller& controller);
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    sim::BlobStore blobs;
    sim::RedfishService redfish;
    sim::FeederService feeder;
};

} // namespace vantorsim
