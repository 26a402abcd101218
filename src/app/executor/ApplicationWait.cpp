/*
 * Both waits count asked milliseconds of the process clock; timeToWait delivers queued events
 * before each sleep, while sleepUnlessStopped delivers none and watches the stop flag.
 */
#include "ApplicationWait.h"

#include "CClock.h"
#include "CClockTimer.h"

#include <QCoreApplication>

std::atomic<bool> ApplicationWait::stopFlag{false};

void ApplicationWait::timeToWait(int ms)
{
    CClockTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(CClock::realMs(ms)));
        CClock::sleepMs(ms);
    } while (clock.elapsed() < ms);
}

bool ApplicationWait::sleepUnlessStopped(int64_t ms)
{
    CClock::sleepMsUnless(ms, stopFlag);
    return !stopFlag.load();
}
