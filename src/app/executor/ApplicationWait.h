#pragma once
// The process-wide waits and the service's stop flag. The executors of every
// subsystem wait through them, so they stand below those libraries; the
// application object (CZORBTOOLSApplication.h) answers to them under its own
// names, timeToWait and killSignalReceived, for the shell and its callers.
//
// The program never runs an event loop of its own: queued events are
// delivered only inside timeToWait.
#include <atomic>
#include <cstdint>

namespace ApplicationWait {

// The service's stop flag: set only by the application's stop handler,
// never cleared.
extern std::atomic<bool> stopFlag;
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

// Waits at least ms (asked milliseconds of the process clock) while queued
// events run; ms <= 0 returns after one cycle without sleeping.
void timeToWait(int ms);

// Sleeps ms (asked milliseconds) unless the stop flag is set, which ends the
// sleep within 100 ms of real time: false when the flag ended it (or was set
// already), true when the whole time passed. The waits of the queued pass go
// through it, so that a service stop does not wait for them.
bool sleepUnlessStopped(int64_t ms);

} // namespace ApplicationWait
