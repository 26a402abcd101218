// The service run of "/svc": keeps the pid file "/var/run/kavod.pid" while it
// ticks, and stops once SIGUSR1 has set the stop flag: the wait between ticks
// ends as soon as it sees the flag, a running tick is finished first.
//
//   (start) --handler installed, pid file written--> running
//   (start) --pid file cannot be written---------> ended, status 1
//   running --stop flag seen in the wait---------> stopped, pid file deleted
//   running --exception out of a tick------------> ended, pid file deleted
#include "CGlobal.h"
#include "CLogger.h"
#include "CZORBTOOLSApplication.h"

#include <exception>

#define LOG(type, message) CLogger::postGlobal(CLogger::type, "src/zorbtools", __LINE__, (message))

namespace {
// The running application object, for the service function.
CZORBTOOLSApplication* pZorbToolsApplication = nullptr;
}

bool startOnLinuxAsService()
{
    LOG(INFO, "KAVO: startOnLinuxAsService\n");
    pZorbToolsApplication = static_cast<CZORBTOOLSApplication*>(QCoreApplication::instance());
    CGlobal::closeStandardFds();
    pZorbToolsApplication->registerSignalhandler();

    bool pidFileWritten = false;
    try {
        LOG(INFO, "Service started\n");
        if (!CGlobal::writeLinuxServicePidToFile()) {
            LOG(ERROR, "writeLinuxServicePidToFile:not able to create a pid file\n");
            return false;
        }
        pidFileWritten = true;
        LOG(INFO, "Starting polling loop\n");
        while (!pZorbToolsApplication->serviceTerminated())
            pZorbToolsApplication->waitForPollingInterval();
        LOG(INFO, "In killSignalHandler(); received kill signal\n");
        LOG(INFO, "Service stopped\n");
        CGlobal::deleteLinuxServicePidFile();
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postLogsToCindle();
        return true;
    } catch (const std::exception& error) {
        LOG(ERROR, QString("Application error: %1\n").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        LOG(INFO, "Unknown application error\n");
    }
    // A stale pid file would make the stop command signal whatever process
    // gets this id next.
    if (pidFileWritten)
        CGlobal::deleteLinuxServicePidFile();
    return true;
}
