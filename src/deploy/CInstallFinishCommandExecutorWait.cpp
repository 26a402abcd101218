// The deploy-finish command's wait for a deployment engine that an earlier
// instance of the program left running detached.
//
//   pid below 2 or above the host's largest ──► "Invalid MIREL pid found", 1
//   pid beyond int: the read raises the type mismatch, nothing is waited on
//   poll every 10 s while the engine lives and the limit is not reached
//   ended (tested once more after the loop) ─► lock lifted, post-processing
//   still alive at the limit ─► "InstallFailed" (the engine left alone)
//   every road: "IsSelfUpdate" false, "ZORBMIRELPID" 0, logs of a self-update
#include "CInstallFinishCommandExecutor.h"

#include "ApplicationWait.h"
#include "CClockTimer.h"
#include "CGlobal.h"
#include "CInstallCommandExecutor.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbMirelAdapter.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <QDir>

namespace {

// chattr ends within a minute on any staging directory.
constexpr int kChattrTimeoutMs = 60000;

} // namespace

int CInstallFinishCommandExecutor::waitForMirelAndFinalize()
{
    const bool selfUpdate = m_namespaces.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
    const qint64 pid = m_namespaces.getInteger(ZORBTOOLS_NS, QStringLiteral("ZORBMIRELPID"));
    const bool unbranded =
        CZorbMirelAdapter::isMirelDebranded(m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory")));
    const int limitMs = m_offline ? kOfflineWaitLimitMs : kWaitLimitMs;

    int result = RC_FAILURE;
    // The pid comes from the controller: process 1 or one the host never
    // hands out names no engine, and waiting on it would last the whole limit.
    if (!CGlobal::isChildProcessId(pid)) {
        say(QStringLiteral("Invalid MIREL pid found"), Error);
    } else {
        CClockTimer timer;
        timer.start();
        KAVO_LOG(CLogger::INFO, QStringLiteral("Check for MIREL PID %1").arg(pid));
        if (CGlobal::isProcessRunning(pid))
            printUserMessage(QStringLiteral("Deployment in progress..."), false, false, Information, 0);
        while (CGlobal::isProcessRunning(pid) && timer.elapsed() < limitMs) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Waiting for MIREL to exit"));
            ApplicationWait::timeToWait(kPollIntervalMs);
            printUserMessage(QStringLiteral("."), false, false, Information, 0);
        }
        // Only an engine still alive has timed out: one that ended during
        // the last poll left its results like any other.
        if (CGlobal::isProcessRunning(pid)) {
            result = CInstallCommandExecutor::updateMirelTimeOut(this, unbranded, limitMs);
        } else {
            KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL process finished"));
            removeStagingDirectoryLock();
            result = CInstallCommandExecutor::postMirelExecute(this, m_namespaces, m_adapter, m_shell, m_offline,
                                                               isAutoMode(), m_rebootAfterDeploy, m_registerService,
                                                               m_reboot, m_verify);
        }
    }

    m_namespaces.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
    m_namespaces.setInteger(ZORBTOOLS_NS, QStringLiteral("ZORBMIRELPID"), 0);
    const bool saveLogs = m_namespaces.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("SaveLogs"));
    const QString stagingDirectory = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    // A deployment without a self-update had its logs gathered by the deploy
    // command itself.
    if (saveLogs && selfUpdate) {
        QString archive;
        CZorbMirelAdapter::gatherLogs(QStringLiteral("Deploy"), true, true, stagingDirectory, archive, false,
                                      unbranded);
    }
    return result;
}

void CInstallFinishCommandExecutor::removeStagingDirectoryLock()
{
    const QString directory = QString::fromLatin1(kOldStagingDirectory);
    if (!QDir(directory).exists()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Old staging directory is not present"));
        return;
    }
    const QString commandLine = QStringLiteral("%1 %2").arg(QStringLiteral("chattr -R -i "), directory);
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Removing the lock created on zorbkavo staging directory using %1").arg(commandLine));
    // With its arguments, no shell.
    QByteArray output, error;
    int exitCode = -1;
    const bool ran = CGlobal::runProcess(QString(), QStringLiteral("chattr"),
                                         {QStringLiteral("-R"), QStringLiteral("-i"), directory}, output, error,
                                         exitCode, kChattrTimeoutMs);
    if (ran && exitCode == 0)
        KAVO_LOG(CLogger::INFO, QStringLiteral("zorbkavo staging directory lock successfully removed"));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Could not remove zorbkavo staging directory lock"));
}
