#include "DeployShell.h"

#include "CCommandExecutor.h"
#include "CLogger.h"

QSharedPointer<CCommandExecutor> DeployShell::backup(bool, CToviInterface&) const
{
    KAVO_LOG(CLogger::ERROR, QStringLiteral("No settings backup can be taken before the deployment"));
    // A null pointer, so the caller has to test it before running it.
    return {};
}

int DeployShell::restore(bool, CToviInterface&, CToviAdapter&, bool) const
{
    KAVO_LOG(CLogger::ERROR, QStringLiteral("No settings backup can be restored after the deployment"));
    return RC_FAILURE;
}

int DeployShell::importSettings(bool, CToviInterface&, CToviAdapter&, bool, const QString& fileName, bool) const
{
    KAVO_LOG(CLogger::ERROR, QStringLiteral("No settings file can be imported: %1").arg(fileName));
    return RC_FAILURE;
}

int DeployShell::finishQueued(CToviInterface&, CToviAdapter&, bool, const QString&) const
{
    KAVO_LOG(CLogger::ERROR, QStringLiteral("The queued deployment cannot be finished here"));
    return RC_FAILURE;
}
