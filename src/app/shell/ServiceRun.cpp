// The service run of "/svc": reports "Running" in the tool's "ServiceState",
// keeps the pid file "/var/run/kavod.pid" while it ticks, and stops once
// SIGUSR1 (or SIGTERM, SIGINT, SIGHUP) has set the stop flag: the wait
// between ticks ends as soon as it sees the flag, a running tick is
// finished first.
//
//   (start) --handler installed, "Running", pid file written--> running
//   (start) --pid file held by another service----------------> ended, status 1
//   (start) --pid file cannot be written----------------------> ended, status 1
//   running --stop flag seen after a tick---------------------> stopped, status 0
//   running --exception out of a tick-------------------------> ended, status 1
//
// One service at a time: a service that finds the pid file held by a live
// service ends at once and leaves "ServiceState" and the pid file to that
// one. Every other end after "Running" was asked for writes "Stopped" when
// the controller takes it and removes the pid file: a service that is gone
// is never shown running, and its number is never signalled.
#include "ApplicationErrorText.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CZORBTOOLSApplication.h"

#include <exception>

namespace {

// The running application object, for the service function.
CZORBTOOLSApplication* pZorbToolsApplication = nullptr;

// True when a live service holds the pid file: this one is not needed, and
// says so.
bool anotherServiceRuns()
{
    if (!CGlobal::isLinuxServicePidFileHeld())
        return false;
    KAVO_LOG(CLogger::ERROR, "Another KAVO service runs (it holds /var/run/kavod.pid); this one ends\n");
    return true;
}

// "Stopped" written if the controller takes it (nothing of it may end the
// run otherwise), the pid file removed, the active-health buffers flushed.
void endServiceRun()
{
    try {
        pZorbToolsApplication->setServiceState("Stopped");
    } catch (const std::exception& error) {
        KAVO_LOG(CLogger::ERROR, applicationErrorText(error));
    } catch (...) {
        KAVO_LOG(CLogger::INFO, "Unknown application error\n");
    }
    CGlobal::deleteLinuxServicePidFile();
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToCindle();
}

} // namespace

bool startOnLinuxAsService()
{
    KAVO_LOG(CLogger::INFO, "KAVO: startOnLinuxAsService\n");
    pZorbToolsApplication = static_cast<CZORBTOOLSApplication*>(QCoreApplication::instance());
    CGlobal::closeStandardFds();
    pZorbToolsApplication->registerSignalhandler();

    try {
        KAVO_LOG(CLogger::INFO, "Service started\n");
        if (anotherServiceRuns())
            return false;
        pZorbToolsApplication->setServiceState("Running");
        if (!CGlobal::writeLinuxServicePidToFile()) {
            // A service started beside this one took the file first; the
            // state is that one's.
            if (anotherServiceRuns())
                return false;
            KAVO_LOG(CLogger::ERROR, "writeLinuxServicePidToFile:not able to create a pid file\n");
            endServiceRun();
            return false;
        }
        KAVO_LOG(CLogger::INFO, "Starting polling loop\n");
        while (!pZorbToolsApplication->serviceTerminated()) {
            pZorbToolsApplication->doPolling();
            pZorbToolsApplication->waitForPollingInterval();
        }
        KAVO_LOG(CLogger::INFO, "In killSignalHandler(); received kill signal\n");
        KAVO_LOG(CLogger::INFO, "Service stopped\n");
        endServiceRun();
        return true;
    } catch (const std::exception& error) {
        KAVO_LOG(CLogger::ERROR, applicationErrorText(error));
    } catch (...) {
        KAVO_LOG(CLogger::INFO, "Unknown application error\n");
    }
    endServiceRun();
    return false;
}
