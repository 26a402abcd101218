#pragma once
// An elapsed-time budget measured on the process clock, so that tests that
// scale the clock also shrink every budget that is compared with it.
#include "CClock.h"

#include <cstdint>

class CClockTimer
{
public:
    // Starts (or restarts) the measurement now.
    void start() { m_startMs = CClock::nowMs(); }
    // True once start() has run (or a reading is pinned).
    bool isValid() const { return m_startMs >= 0 || m_pinnedMs >= 0; }
    // Asked milliseconds since start(); 0 before it; the pinned reading
    // while one is pinned.
    int64_t elapsed() const
    {
        if (m_pinnedMs >= 0)
            return m_pinnedMs;
        return m_startMs >= 0 ? CClock::nowMs() - m_startMs : 0;
    }

    // For tests: elapsed() reads exactly `ms`, across restarts, until a
    // negative value ends the pin, so that a budget's edge (7,200,000
    // against 7,200,001 ms) is met exactly whatever the clock's scale.
    void pinElapsedForTest(int64_t ms) { m_pinnedMs = ms < 0 ? -1 : ms; }

private:
    int64_t m_startMs = -1;   // CClock::nowMs() at start(); -1 while never started
    int64_t m_pinnedMs = -1;  // the reading a test pinned; -1 while none is
};
