/*
 * Empties the configured staging directory after a chain of checks, each of which can end the
 * command. The request status is judged first, then the configured folder is read and, if it names
 * the old default, replaced and written back. The staging-directory rule is applied to the
 * resulting name before anything asks whether the folder exists. Only then is the folder taken and
 * cleared. Status and setting both come from the executor's own copy of the interface.
 */
#include "CClearStagingDirectoryCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "StagingFolder.h"

namespace {

bool isOneOf(const QString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

CClearStagingDirectoryCommandExecutor::CClearStagingDirectoryCommandExecutor(bool autoMode, bool quiet,
                                                                             CToviInterface& toviInterface,
                                                                             bool allowWhenStaged,
                                                                             bool allowInAnyState)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      interfaceCopy(toviInterface),
      allowWhenStaged(allowWhenStaged),
      allowInAnyState(allowInAnyState)
{
}

// Starts from "allowed" and looks for a reason to refuse, so an unknown or empty status lets the
// command run.
bool CClearStagingDirectoryCommandExecutor::isCommandAllowed()
{
    const QString status = interfaceCopy.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    bool allowed = true;
    // With allowWhenStaged set, "Staged" matches neither branch and stays allowed even when
    // allowInAnyState is false. "Installing" is not covered by allowWhenStaged and depends on
    // allowInAnyState alone.
    if (isOneOf(status, {"Staging", "Installing", "InstalledPendingReboot"}))
        allowed = allowInAnyState;
    else if (!allowWhenStaged && isOneOf(status, {"Staged"}))
        allowed = allowInAnyState;
    if (!allowed)
        printUserMessage(
            QStringLiteral("Current deploy status is %1. Staging directory cannot be cleared in this state").arg(status),
            true, true, Information, 0);
    return allowed;
}

QString CClearStagingDirectoryCommandExecutor::debrandedStagingDirectory(const QString& configured)
{
    // The setting is compared as text, without resolving it: another spelling of the old folder,
    // such as one with a trailing slash, is returned unchanged.
    if (configured.compare(CGlobal::g_oldZorbKavoDir.absoluteFilePath(STAGING_DIRECTORY_NAME), Qt::CaseInsensitive) == 0)
        return CGlobal::g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME);
    return configured;
}

int CClearStagingDirectoryCommandExecutor::execute()
{
    // This comes before the setting is rewritten, so a refused command changes neither the folder
    // nor the configuration.
    if (!isCommandAllowed())
        return RC_FAILURE;
    QString folder = interfaceCopy.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Clearing staging directory %1").arg(folder));
    if (const QString debranded = debrandedStagingDirectory(folder); debranded != folder) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Updating branded staging directory to debranded one"));
        folder = debranded;
        KAVO_LOG(CLogger::INFO, QStringLiteral("The new staging directory is: %1").arg(folder));
        // A failed write is only logged: this run goes on with the new folder, and the
        // controller's setting stays as it was.
        if (interfaceCopy.setString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"), folder) != RC_OK)
            KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to update the new staging directory in TOVI"));
    }
    // Root empties what the setting names: a name the staging-directory rule
    // refuses is refused whether the folder exists or not, and is left as it
    // is. The folder is emptied through the descriptor opened when it was
    // judged, so no folder exchanged on the way since leads the deletion
    // elsewhere.
    QString refusal;
    if (!CGlobal::checkStagingDirectory(folder, refusal)) {
        printUserMessage(refusal, true, true, Error, 0);
        return RC_FAILURE;
    }
    // A missing folder has nothing to empty, so it counts as success although the message is
    // printed as an error; a caller that goes by the return code can carry on.
    if (!QDir(folder).exists()) {
        printUserMessage(QStringLiteral("Clear staging: Staging directory %1 does not exist").arg(folder), true, true,
                         Error, 0);
        return RC_OK;
    }
    StagingFolder staging;
    if (!staging.take(folder, StagingFolder::ExistingOnly, refusal)) {
        printUserMessage(refusal, true, true, Error, 0);
        return RC_FAILURE;
    }
    if (!staging.clear()) {
        printUserMessage(QStringLiteral("Failed to clear staging directory"), true, true, Error, 0);
        return RC_FAILURE;
    }
    printUserMessage(QStringLiteral("Cleared Staging directory"), true, true, Information, 0);
    return RC_OK;
}
