// The application's waits and its stop flag, apart from the application
// object: every subsystem's executors wait through them, and they link the
// executor library, never the shell.
#include "CZORBTOOLSApplication.h"

#include "CClockTimer.h"

std::atomic<bool> CZORBTOOLSApplication::killSignalReceived{false};

void CZORBTOOLSApplication::timeToWait(int ms)
{
    CClockTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(CClock::realMs(ms)));
        CClock::sleepMs(ms);
    } while (clock.elapsed() < ms);
}

bool CZORBTOOLSApplication::sleepUnlessStopped(int64_t ms)
{
    CClock::sleepMsUnless(ms, killSignalReceived);
    return !killSignalReceived.load();
}
