#include "DeployShell.h"

#include "CCommandExecutor.h"
#include "CLogger.h"

#include <atomic>

namespace {
// Set by the factory on the main thread before any deploy graph runs.
std::atomic<DeployShell::BackupBuilder> g_backup{nullptr};
std::atomic<DeployShell::Restorer> g_restore{nullptr};
std::atomic<DeployShell::Importer> g_import{nullptr};
std::atomic<DeployShell::QueuedFinisher> g_finishQueued{nullptr};
} // namespace

void DeployShell::set(BackupBuilder backup, Restorer restore)
{
    g_backup = backup;
    g_restore = restore;
}

void DeployShell::setFinish(Importer import, QueuedFinisher finishQueued)
{
    g_import = import;
    g_finishQueued = finishQueued;
}

QSharedPointer<CCommandExecutor> DeployShell::backup(bool autoMode, CToviInterface& toviInterface)
{
    const BackupBuilder builder = g_backup;
    if (builder)
        return builder(autoMode, toviInterface);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("No settings backup can be taken before the deployment"));
    return {};
}

int DeployShell::restore(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                         bool offlineEnvironment)
{
    const Restorer restorer = g_restore;
    if (restorer)
        return restorer(autoMode, toviInterface, toviAdapter, offlineEnvironment);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("No settings backup can be restored after the deployment"));
    return RC_FAILURE;
}

int DeployShell::importSettings(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                bool offlineEnvironment, const QString& fileName, bool importEverything)
{
    const Importer importer = g_import;
    if (importer)
        return importer(autoMode, toviInterface, toviAdapter, offlineEnvironment, fileName, importEverything);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("No settings file can be imported: %1").arg(fileName));
    return RC_FAILURE;
}

int DeployShell::finishQueued(CToviInterface& toviInterface, CToviAdapter& toviAdapter, bool offlineEnvironment,
                              const QString& returnCode)
{
    const QueuedFinisher finisher = g_finishQueued;
    if (finisher)
        return finisher(true, toviInterface, toviAdapter, offlineEnvironment, returnCode);
    KAVO_LOG(CLogger::ERROR, QStringLiteral("The queued deployment cannot be finished here"));
    return RC_FAILURE;
}
