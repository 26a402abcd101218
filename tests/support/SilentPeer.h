#pragma once
// For a test whose peer stays silent on purpose (a controller told not to
// answer): within the scope its time-outs run on the scaled clock alone,
// without the floor of real time that keeps a slow but live peer from being
// given up on a busy machine. Start it after the exchanges that must succeed.
#include "CClock.h"

namespace kavotest {

class SilentPeer
{
public:
    SilentPeer() { CClock::setPeerFloorMs(0); }
    ~SilentPeer() { CClock::setPeerFloorMs(CClock::kPeerFloorMs); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
};

} // namespace kavotest
