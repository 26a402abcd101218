#pragma once
// The services of the application shell that the deploy road calls: the
// installation's settings backup (the factory's export executor for
// "../config/backup_cfg_installing.dat") and its restore after the engine
// (CZORBTOOLSApplication::restoreProvider); for the deploy-finish command
// the import of a settings file (CZORBTOOLSApplication::importSettingsFromBackup)
// and the queued road's finish (CZORBTOOLSApplication::deployFinishForPendle).
//
// The shell stands above this library, so it hands its services down: the
// factory passes its DeployShell to every deploy and deploy-finish executor
// it builds, which hold it by reference; the shell's lives as long as the
// process. This base is the road without the shell, for executors built
// outside the factory: it backs up, restores and imports nothing, and logs
// so.
#include <QSharedPointer>
#include <QString>

class CCommandExecutor;
class CToviAdapter;
class CToviInterface;

class DeployShell
{
public:
    virtual ~DeployShell() = default;

    // The backup executor; null when there is none to run.
    virtual QSharedPointer<CCommandExecutor> backup(bool autoMode, CToviInterface& toviInterface) const;
    // The restore's result; 1 when nothing was imported.
    virtual int restore(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                        bool offlineEnvironment) const;
    // The import's result (0 success).
    virtual int importSettings(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                               bool offlineEnvironment, const QString& fileName, bool importEverything) const;
    // The queued road's result.
    virtual int finishQueued(CToviInterface& toviInterface, CToviAdapter& toviAdapter, bool offlineEnvironment,
                             const QString& returnCode) const;
};
