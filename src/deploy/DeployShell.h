#pragma once
// The two services of the application shell that the deploy road calls: the
// installation's settings backup (the factory's export executor for
// "../config/backup_cfg_installing.dat") and its restore after the engine
// (CZORBTOOLSApplication::restoreProvider). The shell stands above this
// library, so the factory hands both over whenever it builds a graph that
// holds a deploy executor. Without them the road backs up and restores
// nothing, and logs so.
#include <QSharedPointer>

class CCommandExecutor;
class CToviAdapter;
class CToviInterface;

class DeployShell
{
public:
    using BackupBuilder = QSharedPointer<CCommandExecutor> (*)(bool autoMode, CToviInterface& toviInterface);
    using Restorer = int (*)(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                             bool offlineEnvironment);

    static void set(BackupBuilder backup, Restorer restore);
    // The backup executor; null when the shell gave none.
    static QSharedPointer<CCommandExecutor> backup(bool autoMode, CToviInterface& toviInterface);
    // The restore's result; 1 (nothing imported) when the shell gave none.
    static int restore(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                       bool offlineEnvironment);
};
