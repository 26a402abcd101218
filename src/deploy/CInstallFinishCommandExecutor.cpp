// The deploy-finish command: the install initialisation and the dispatch by
// update mode and request state.
#include "CInstallFinishCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "DeployShell.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "RetCode.h"

#include <QFile>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using HalyardWords::same;

CInstallFinishCommandExecutor::CInstallFinishCommandExecutor(
    bool autoMode, bool quiet, CToviInterface& namespaces, CToviAdapter& adapter, const DeployShell& shell,
    QSharedPointer<CCommandExecutor> reboot, QSharedPointer<CCommandExecutor> registerService,
    QSharedPointer<CCommandExecutor> verify, QSharedPointer<CCommandExecutor> registerProvider,
    QSharedPointer<CCommandExecutor> deploy, QString returnCode, bool initialise, bool rebootAfterDeploy, bool offline)
    : CCommandExecutor(autoMode, quiet, namespaces),
      m_namespaces(namespaces),
      m_adapter(adapter),
      m_shell(shell),
      m_reboot(reboot),
      m_registerService(registerService),
      m_verify(verify),
      m_registerProvider(registerProvider),
      m_deploy(deploy),
      m_returnCode(returnCode),
      m_initialise(initialise),
      m_rebootAfterDeploy(rebootAfterDeploy),
      m_offline(offline)
{
}

void CInstallFinishCommandExecutor::say(const QString& text, MsgType type)
{
    printUserMessage(text, true, true, type, 0);
}

// The steps run from the broadest question to the narrowest, and the first that settles the matter
// returns. For example, "Staged" with "SelfUpdateStatus" already "Completed" gives RC_FAILURE and
// changes nothing, while a status outside the three tested words gives RC_OK.
int CInstallFinishCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // Without the flag the initialisation is skipped and counts as no obstacle; with it, a false
    // result ends the command before any request state is read.
    if (m_initialise && !performInstallInitialization())
        return RC_FAILURE;
    const int mode = m_namespaces.checkUpdateMode();
    KAVO_LOG(CLogger::INFO, QStringLiteral("update mode is detected as : %1").arg(mode));
    // Tested before "RequestStatus", so a queued update takes its own road whatever that status
    // says.
    if (mode == RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS)
        return m_shell.finishQueued(m_namespaces, m_adapter, m_offline, m_returnCode);

    const QString status = m_namespaces.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    if (same(status, "Installing")) {
        // The sync comes before the wait because waitForMirelAndFinalize takes the engine's pid,
        // the self-update flag and the staging directory from the same namespace object.
        m_namespaces.syncFromTovi(true, true, true, true);
        return waitForMirelAndFinalize();
    }
    if (!same(status, "Staged") && !same(status, "Scheduled"))
        return RC_OK;
    const QString selfUpdate = m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("SelfUpdateStatus"));
    // finalizeSelfUpdate changes this word to "Completed", so a second deploy-finish for the same
    // self-update stops here.
    if (!same(selfUpdate, "InProgress"))
        return RC_FAILURE;
    m_namespaces.syncFromTovi(true, true, true, true);
    // Runs before the deploy executor, so the self-update is already marked completed when the
    // deployment goes on.
    finalizeSelfUpdate();
    if (same(m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("Mode")), "ondemand")) {
        // The deployment reports its own outcome through the request state.
        if (m_deploy)
            m_deploy->execute();
    } else {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Mode is not ondemand; so exiting"));
    }
    // Kept at 1: the package installation outside the program reads it.
    return RC_FAILURE;
}

// lstat examines the path itself, so a symbolic link fails the regular-file test even when its
// target would pass. A file of the effective user with mode 0644 is accepted; with 0664 the group
// write bit makes the result false.
bool CInstallFinishCommandExecutor::trustedSettingsFile(const char* path)
{
    struct stat status;
    return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && !(status.st_mode & (S_IWGRP | S_IWOTH));
}

int CInstallFinishCommandExecutor::importSettingsFile(const char* path, const char* logLine)
{
    struct stat status;
    // Both settings files are optional: a path that lstat cannot examine counts as nothing to
    // import and does not fail the initialisation.
    if (::lstat(path, &status) != 0)
        return RC_OK;
    // The file sets internal request members: only what the installation
    // itself leaves is read.
    if (!trustedSettingsFile(path)) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("The settings file %1 is not a regular file of this user protected "
                                               "from others; it is not imported")
                                    .arg(QString::fromLatin1(path)));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QString::fromLatin1(logLine));
    // The caller deletes the file only when this result is RC_OK.
    return m_shell.importSettings(isAutoMode(), m_namespaces, m_adapter, m_offline, QString::fromLatin1(path), false);
}

// A missing executor is a failure too, so the initialisation cannot succeed without a
// registration. Exceptions not derived from std::runtime_error pass through to the caller.
int CInstallFinishCommandExecutor::registerProvider()
{
    if (!m_registerProvider)
        return RC_FAILURE;
    // The adapter raises when the controller refuses the registration: a
    // failed step of the initialisation like any other, so that the imports
    // still run and the recovery file stays for the next attempt.
    try {
        return m_registerProvider->execute();
    } catch (const std::runtime_error& error) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Provider registration failed: %1").arg(QString::fromUtf8(error.what())));
        return RC_FAILURE;
    }
}

// All three results are collected before any is judged, so one failed step does not hold back the
// others. If registration gives 1 and both imports give 0, the settings files are deleted but the
// recovery file stays and the result is false; the next attempt then finds no settings files,
// takes both imports as RC_OK and depends on the registration alone.
bool CInstallFinishCommandExecutor::performInstallInitialization()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Performing the initialization related to installation"));
    const int registered = registerProvider();
    const int backupImport = importSettingsFile(kBackupSettingsFile, "Importing backup config");
    const int userImport = importSettingsFile(kUserSettingsFile, "Importing user config");
    // deleteFile never follows a link; a file whose import failed stays for
    // the next attempt.
    if (backupImport == RC_OK && CGlobal::deleteFile(QString::fromLatin1(kBackupSettingsFile)))
        KAVO_LOG(CLogger::INFO, QStringLiteral("Backup config file successfully deleted after import"));
    // The outcome of the deletion decides only the log line; the method's result rests on the
    // import codes.
    if (userImport == RC_OK && CGlobal::deleteFile(QString::fromLatin1(kUserSettingsFile)))
        KAVO_LOG(CLogger::INFO, QStringLiteral("User config file successfully deleted after import"));
    // The recovery file is touched only past this point, since removing it earlier would lose the
    // marker of an unfinished initialisation. When it is already absent the result is false as
    // well, and execute returns RC_FAILURE.
    if (registered != RC_OK || backupImport != RC_OK || userImport != RC_OK || !QFile::exists(kRecoveryFile))
        return false;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Recovery file exists, removing it"));
    if (!CGlobal::deleteFile(QString::fromLatin1(kRecoveryFile)))
        return false;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Recovery file successfully deleted after initialisation"));
    return true;
}
