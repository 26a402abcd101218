#include "DeployShell.h"

#include "CCommandExecutor.h"
#include "CLogger.h"

#include <atomic>

namespace {
// Set by the factory on the main thread before any deploy graph runs.
std::atomic<DeployShell::BackupBuilder> g_backup{nullptr};
std::atomic<DeployShell::Restorer> g_restore{nullptr};
} // namespace

void DeployShell::set(BackupBuilder backup, Restorer restore)
{
    g_backup = backup;
    g_restore = restore;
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
    return 1;
}
