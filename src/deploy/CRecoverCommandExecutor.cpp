/*
 * Settles a request still marked "Staging" or "Installing" after the run that worked on it was
 * interrupted. execute reads the state, gives way to a running instance of the program, and then
 * follows one of two branches. The staging branch writes a failed or rescheduled state; the
 * installing branch hands over to the deploy-finish executor, leaves a live engine alone, or
 * writes "InstallFailed". A recovery code is returned only once the new state has been written;
 * otherwise the code of the failed write is returned.
 */
#include "CRecoverCommandExecutor.h"

#include "CGlobal.h"
#include "CISOMounter.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbMirelAdapter.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "RetCode.h"

#include <QFileInfo>

using HalyardWords::same;

CRecoverCommandExecutor::CRecoverCommandExecutor(bool autoMode, bool quiet, CToviInterface& namespaces,
                                                 CToviAdapter& adapter, QSharedPointer<CCommandExecutor> deployFinish,
                                                 bool offline)
    : CCommandExecutor(autoMode, quiet, namespaces),
      m_namespaces(namespaces),
      m_adapter(adapter),
      m_deployFinish(deployFinish),
      m_offline(offline)
{
}

int CRecoverCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    const QString status = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    const bool selfUpdate = m_namespaces.getBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"));
    const QString stagingDirectory = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    const bool staging = same(status, "Staging");
    // Any other status leaves nothing to recover, so the running-instance tests are not made for
    // it.
    if (!staging && !same(status, "Installing"))
        return RC_NO_ACTION_TAKEN;
    // Another run of the program may be working on the request: only the
    // test of the own mode runs.
    if (isAutoMode() ? CGlobal::isZorbKavoOnDemandRunning() : CGlobal::isZorbKavoServiceRunning())
        return RC_NO_ACTION_TAKEN;
    return staging ? recoverStaging() : recoverInstalling(selfUpdate, stagingDirectory);
}

// The state starts as "StageFailed" and is replaced only for a scheduled request whose schedule is
// not "In Progress". "Waiting" with the retry option gives "Scheduled" and
// RC_RETRY_STAGE_AT_SCHEDULE_TIME; "Waiting" with another option gives "ScheduleFailed" and
// RC_SCHEDULE_MISSED.
int CRecoverCommandExecutor::recoverStaging()
{
    QString state = QStringLiteral("StageFailed");
    QList<RetCode> additional;
    const QString word = m_namespaces.getScheduleStatus();
    if (m_namespaces.isScheduleRequest() && !same(word, "In Progress")) {
        if (same(word, "Waiting") && same(m_namespaces.getScheduleOption(), "StageImmediatelyAndRetryAtDeployTime")) {
            state = QStringLiteral("Scheduled");
            additional << RC_RETRY_STAGE_AT_SCHEDULE_TIME;
            if (!m_offline) {
                // Only the bundle the interrupted stage inserted is ejected.
                CISOMounter mounter(m_adapter);
                const QString bundle = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("UriBaseline"));
                // A failed dismount is only logged; the request still becomes "Scheduled".
                if (mounter.disMount(QStringLiteral("DVD"), bundle) != RC_OK)
                    KAVO_LOG(CLogger::ERROR, QStringLiteral("Dismounting ISO failed\n"));
                else
                    KAVO_LOG(CLogger::INFO, QStringLiteral("Dismounting ISO Success\n"));
            }
        } else {
            state = QStringLiteral("ScheduleFailed");
            additional << RC_SCHEDULE_MISSED;
        }
    }
    // RC_RECOVERY_STAGE_FAILED is the main code for all three states; the additional list carries
    // what sets the scheduled cases apart.
    const int written = setStatusAndMessageID(state, RC_RECOVERY_STAGE_FAILED, additional, false, QStringList(),
                                              QList<QStringList>(), QString());
    if (written != RC_OK)
        return written;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully recovered from staging; state set to StageFailed"));
    return RC_RECOVERY_STAGE_FAILED;
}

int CRecoverCommandExecutor::recoverInstalling(bool selfUpdate, const QString& stagingDirectory)
{
    if (selfUpdate) {
        const bool unbranded = CZorbMirelAdapter::isMirelDebranded(stagingDirectory);
        // The details file decides whether deploy-finish can take over. Without it, a self-update
        // goes through the same engine test as any other installation.
        if (QFileInfo::exists(CZorbMirelAdapter::getPathToInstallDetailsXML(unbranded))) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("MIREL_InstallDetails.xml exists; running deploy finish as part of recovery\n"));
            if (m_deployFinish)
                m_deployFinish->execute();
            // The result of deploy-finish is not passed on: the caller learns only that recovery
            // itself wrote no state.
            return RC_NO_ACTION_TAKEN;
        }
    }
    // A live engine still owns the request, self-update or not.
    if (CGlobal::checkForRunningZorbMirelInstance()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL is running; no recovery needed\n"));
        return RC_NO_ACTION_TAKEN;
    }
    return closeInstallation(selfUpdate);
}

// The state is written first and the self-update flag cleared after it, so a failed write leaves
// the flag as it was for the next recovery.
int CRecoverCommandExecutor::closeInstallation(bool selfUpdate)
{
    const int written = setStatusAndMessageID(QStringLiteral("InstallFailed"), RC_RECOVERY_DEPLOY_FAILED, {}, false,
                                              QStringList(), QList<QStringList>(), QString());
    if (written != RC_OK)
        return written;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully recovered from installing; state set to InstallFailed"));
    if (selfUpdate)
        m_namespaces.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
    return RC_RECOVERY_DEPLOY_FAILED;
}
