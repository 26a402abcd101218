// The application's wait, apart from the application object: every
// subsystem's executors wait through it, and they link the executor library,
// never the shell.
#include "CZORBTOOLSApplication.h"

#include "CClockTimer.h"

void CZORBTOOLSApplication::timeToWait(int ms)
{
    CClockTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(CClock::realMs(ms)));
        CClock::sleepMs(ms);
    } while (clock.elapsed() < ms);
}
