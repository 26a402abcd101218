// The service's polling step and its wait: once per tick the stored login
// is read again, the self-update watch looks at the tool's namespace, and an
// automatic pass runs on the first tick and then whenever the polling
// interval has passed since the end of the previous pass.
//
// Self-update watch:
//
//   inactive --self-update seen-------------------------------> active (timer started)
//   active   --no longer seen----------------------------------> inactive
//   active   --six hours since it began-------------------------> inactive, given up
//   active   --re-check (every 30 s) finds it finished----------> inactive, a pass in this tick
//   given up --still seen--------------------------------------> given up (not watched again)
//   given up --no longer seen----------------------------------> inactive
//
// While the watch is active no pass runs: the interval only restarts the
// polling clock. A self-update given up on is not watched again while it is
// still reported, so that the passes resume at the next interval instead of
// waiting another six hours each time.
#include "CZORBTOOLSApplication.h"

#include "CDBStatement.h"
#include "ApplicationErrorText.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"

#include <exception>

namespace {

// How long a self-update is waited for, and how often it is looked at again.
constexpr int64_t kSelfUpdateWatchMs = 21599999;
constexpr int64_t kSelfUpdateRecheckMs = 30000;
// The pass interval while a scheduled deployment is pending or running.
constexpr int kScheduleThresholdMs = 600000;

} // namespace

int CZORBTOOLSApplication::setServiceState(QString state)
{
    m_toviAdapter.readVantorCredentials();
    const QString current = m_toviInterface.getString(ZORBTOOLS_NS, "ServiceState");
    if (current.compare(state, Qt::CaseInsensitive) == 0)
        return RC_OK;
    return m_toviInterface.setString(ZORBTOOLS_NS, "ServiceState", state);
}

bool CZORBTOOLSApplication::isSelfUpdateInProgress()
{
    const QString status = m_toviInterface.getString(ZORBTOOLS_NS, "SelfUpdateStatus");
    if (status.compare("None", Qt::CaseInsensitive) != 0)
        return status.compare("InProgress", Qt::CaseInsensitive) == 0;
    if (!m_toviInterface.getBool(ZORBTOOLS_NS, "IsSelfUpdate"))
        return false;
    const QString requestor = m_toviInterface.getString(ZORBTOOLS_NS, "OperationRequestor");
    const bool queuedByAdministrator = m_toviAdapter.isVrel10OrHigher()
        && m_toviInterface.getInteger(VANTOR_TASK_QUEUE, MEMBERS_ODATA_COUNT) > 0
        && requestor.compare("OS Administrator", Qt::CaseInsensitive) == 0;
    if (!queuedByAdministrator
        && m_toviInterface.getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus").compare("Installing", Qt::CaseInsensitive)
            != 0)
        return false;
    // The deployment engine's process still runs the self-update.
    const int pid = m_toviInterface.getInteger(ZORBTOOLS_NS, "ZORBMIRELPID");
    return CGlobal::isChildProcessId(pid) && CGlobal::isProcessRunning(pid);
}

void CZORBTOOLSApplication::runAutoModeGuarded()
{
    try {
        executeAutoMode();
    } catch (const std::exception& error) {
        KAVO_LOG(CLogger::ERROR, applicationErrorText(error));
    } catch (...) {
        KAVO_LOG(CLogger::INFO, "Unknown application error\n");
    }
}

void CZORBTOOLSApplication::doPolling()
{
    PollingState& p = m_polling;
    // Each tick is a command of its own: a database that stayed busy in an
    // earlier one is waited for again.
    CDBStatement::newCommand();
    m_toviAdapter.readVantorCredentials();
    int interval = 2;  // when the tool's namespace cannot tell
    try {
        interval = m_toviInterface.getInteger(ZORBTOOLS_NS, "PollingIntervalInMinutes");
        const bool updating = isSelfUpdateInProgress();
        if (!updating)
            p.selfUpdateGivenUp = false;
        if (!p.isselfUpdateTimerRunning && updating) {
            if (!p.selfUpdateGivenUp) {
                p.selfUpdateTimer.start();
                p.isselfUpdateTimerRunning = true;
            }
        } else if (p.isselfUpdateTimerRunning && !updating) {
            p.isselfUpdateTimerRunning = false;
        } else if (p.isselfUpdateTimerRunning) {
            if (p.selfUpdateTimer.elapsed() > kSelfUpdateWatchMs) {
                p.isselfUpdateTimerRunning = false;
                p.selfUpdateGivenUp = true;
            } else if (p.timeElapsed >= kSelfUpdateRecheckMs) {
                m_toviInterface.syncFromTovi(true, false, false, false);
                if (isSelfUpdateInProgress()) {
                    KAVO_LOG(CLogger::INFO,
                             "Self update is in progress; waiting for completion before resuming normal auto mode "
                             "execution.\n");
                    p.time.start();
                } else {
                    KAVO_LOG(CLogger::INFO,
                             "Self update process is completed and KAVO Service is going to resume the normal mode "
                             "of operation");
                    p.isselfUpdateTimerRunning = false;
                    interval = 0;
                }
            }
        }
    } catch (const std::exception& error) {
        KAVO_LOG(CLogger::ERROR, applicationErrorText(error));
    } catch (...) {
        KAVO_LOG(CLogger::INFO, "Unknown application error\n");
    }

    if (p.timeElapsed == 0) {
        if (p.isselfUpdateTimerRunning) {
            KAVO_LOG(CLogger::INFO, "Self update is in progress; skipping automode execution\n");
        } else {
            KAVO_LOG(CLogger::INFO, "Running automode on service start\n");
            logOSDetailsAndVantorDetails();
            runAutoModeGuarded();
        }
        KAVO_LOG(CLogger::INFO, QString("PollingIntervalInMinutes=%1 minutes\n").arg(interval));
        p.time.start();
    }

    int threshold = interval * 60000;
    if (m_toviInterface.isScheduleRequest() && interval > 14) {
        KAVO_LOG(CLogger::INFO,
                 QString("Polling interval is %1 and there is a schedule deploy pending, sync will happen in every "
                         "10 minutes.")
                     .arg(interval));
        threshold = kScheduleThresholdMs;
    }
    if (p.timeElapsed >= threshold) {
        KAVO_LOG(CLogger::INFO, "Polling interval reached\n");
        if (!p.isselfUpdateTimerRunning) {
            KAVO_LOG(CLogger::INFO, "Running automode\n");
            runAutoModeGuarded();
        }
        p.time.start();
    }
    p.timeElapsed = p.time.elapsed() + 1;
}

void CZORBTOOLSApplication::waitForPollingInterval()
{
    int minutes = 0;
    try {
        minutes = m_toviInterface.getInteger(ZORBTOOLS_NS, "PollingIntervalInMinutes");
    } catch (const std::exception& error) {
        KAVO_LOG(CLogger::ERROR, applicationErrorText(error));
        minutes = 5;
    } catch (...) {
        KAVO_LOG(CLogger::INFO, "Unknown application error\n");
        minutes = 0;
    }
    waitForTimeElapsedOrKillSignal(minutes * 60);
}
