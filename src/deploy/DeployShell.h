#pragma once
// The services of the application shell that the deploy road calls: the
// installation's settings backup (the factory's export executor for
// "../config/backup_cfg_installing.dat") and its restore after the engine
// (CZORBTOOLSApplication::restoreProvider); for the deploy-finish command
// the import of a settings file (CZORBTOOLSApplication::importSettingsFromBackup)
// and the queued road's finish (CZORBTOOLSApplication::deployFinishForPendle).
// The shell stands above this library, so the factory hands them over
// whenever it builds a graph that holds a deploy or deploy-finish executor.
// Without them the road backs up, restores and imports nothing, and logs so.
#include <QSharedPointer>
#include <QString>

class CCommandExecutor;
class CToviAdapter;
class CToviInterface;

class DeployShell
{
public:
    using BackupBuilder = QSharedPointer<CCommandExecutor> (*)(bool autoMode, CToviInterface& toviInterface);
    using Restorer = int (*)(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                             bool offlineEnvironment);

    using Importer = int (*)(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                             bool offlineEnvironment, QString fileName, bool importEverything);
    using QueuedFinisher = int (*)(bool queuedMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                   bool offlineEnvironment, QString returnCode);

    static void set(BackupBuilder backup, Restorer restore);
    static void setFinish(Importer import, QueuedFinisher finishQueued);
    // The backup executor; null when the shell gave none.
    static QSharedPointer<CCommandExecutor> backup(bool autoMode, CToviInterface& toviInterface);
    // The restore's result; 1 (nothing imported) when the shell gave none.
    static int restore(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                       bool offlineEnvironment);
    // The import's result (0 success); 1 when the shell gave none.
    static int importSettings(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                              bool offlineEnvironment, const QString& fileName, bool importEverything);
    // The queued road's result; 1 when the shell gave none.
    static int finishQueued(CToviInterface& toviInterface, CToviAdapter& toviAdapter, bool offlineEnvironment,
                            const QString& returnCode);
};
