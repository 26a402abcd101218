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
    // True once start() has run.
    bool isValid() const { return m_startMs >= 0; }
    // Asked milliseconds since start(); 0 before it.
    int64_t elapsed() const { return isValid() ? CClock::nowMs() - m_startMs : 0; }

private:
    int64_t m_startMs = -1;  // CClock::nowMs() at start(); -1 while never started
};
