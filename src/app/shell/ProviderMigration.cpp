// The tool's provider registration across program versions: the settings
// backup an installation leaves is restored once the tool's namespace has
// gone, and a provider registered by an earlier version is replaced by this
// version's (its settings carried over through a backup).
#include "CZORBTOOLSApplication.h"

#include "CCommandExecutorFactory.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The version whose provider is current, in both forms a provider type uses.
const char* const kProviderVersion = "2.4.0";
const char* const kProviderVersionUnderscored = "2_4_0";

// A backup file in the canonical temporary folder ("/var/tmp/kavo"); empty
// while that folder is not known or not there.
QString temporaryBackup(const char* fileName)
{
    if (QDir::isRelativePath(CGlobal::g_engineTmpDir.path()))
        return QString();
    const QString folder = CGlobal::g_engineTmpDir.canonicalPath();
    return folder.isEmpty() ? QString() : folder + "/" + fileName;
}

// The installation's backup whose import failed, beside it: the next
// restore imports it whatever the tool's page then holds, and removes it
// only once an import of it succeeded. Empty without a backup path.
QString unfinishedRestorePath(const QString& backup)
{
    return backup.isEmpty() ? QString() : QFileInfo(backup).absolutePath() + "/backup_cfg_restoring.dat";
}

// A backup whose import failed stays, where a restore still owed is kept:
// the import's own reads made the tool's page again, with defaults, and the
// next run would find it present and drop the backup. A newer backup takes
// the place of an older one still owed.
void keepForTheNextRun(const QString& file, const QString& unfinished, int result)
{
    if (file != unfinished && QFile::exists(unfinished))
        CGlobal::deleteFile(unfinished);
    const QString kept = file == unfinished || !QFile::rename(file, unfinished) ? file : unfinished;
    KAVO_LOG(CLogger::ERROR,
             QString("The installation's settings backup %1 could not be imported (%2); it is kept for the next run")
                 .arg(kept)
                 .arg(result));
}

} // namespace

int CZORBTOOLSApplication::restoreProvider(bool autoMode, CToviInterface& toviInterface, CToviAdapter& adapter,
                                           bool offlineEnvironment)
{
    const QString backup = installationBackupPath();
    const QString unfinished = unfinishedRestorePath(backup);
    const bool owed = !unfinished.isEmpty() && QFile::exists(unfinished);
    const bool fresh = !backup.isEmpty() && QFile::exists(backup);
    if (!owed && !fresh)
        return RC_FAILURE;
    // One read of the tool's page that registers nothing: the adapter's own
    // read registers a lost provider again and would find it present.
    QSharedPointer<CHIntent> page;
    const int read = adapter.executeRawGetCommand(adapter.namespaceUri(QString(), QString(), true), page);
    if (read == RC_OK && !owed) {
        KAVO_LOG(CLogger::INFO, "KAVO name space is present; the installation's settings backup is not imported");
        CGlobal::deleteFile(backup);
        return RC_FAILURE;
    }
    if (read != RC_OK && read != RC_HTTP_404 && read != RC_HTTP_204) {
        KAVO_LOG(CLogger::INFO,
                 QString("KAVO name space could not be read (%1); the installation's settings backup is kept")
                     .arg(read));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO,
             owed && !fresh ? "The last import of the installation's settings backup failed; importing it again"
                  : "KAVO name space was lost; importing the installation's settings backup");
    // The import writes into the tool's pages: a provider the controller
    // lost is registered again, with fresh pages, first. Without that every
    // write of the import failed and the next read registered default
    // pages, so nothing of the backup was restored.
    if (read == RC_HTTP_404)
        adapter.initializeZorbKavoNS(true);
    // An installation since the failed import left a newer backup: that one
    // is owed now.
    const QString file = fresh ? backup : unfinished;
    const int result = importSettingsFromBackup(autoMode, toviInterface, adapter, offlineEnvironment, file, true);
    if (result != RC_OK) {
        keepForTheNextRun(file, unfinished, result);
        return result;
    }
    CGlobal::deleteFile(file);
    if (owed && file != unfinished)
        CGlobal::deleteFile(unfinished);
    return result;
}

int CZORBTOOLSApplication::migrateProvider(bool autoMode)
{
    const QString type = m_toviInterface.getZorbKavoProviderType();
    if (type.isEmpty()) {
        KAVO_LOG(CLogger::INFO, "Could not read provider type from VANTOR");
        return RC_FAILURE;
    }
    const QString generalBackup = temporaryBackup("backup_cfg.dat");
    if (type.contains(kProviderVersion) || type.contains(kProviderVersionUnderscored)) {
        // The current provider: only an offline operation mode of an online
        // environment is taken back to online, with the settings backup.
        const QString operationMode = m_toviInterface.getString(ZORBTOOLS_SETTINGS_NS, "OperationMode");
        if (m_offlineEnvironment || operationMode.compare("Offline", Qt::CaseInsensitive) != 0)
            return RC_FAILURE;
        if (!generalBackup.isEmpty() && QFile::exists(generalBackup)) {
            KAVO_LOG(CLogger::INFO, "Importing settings from backup");
            CCommandExecutor::writeRequestStatus(m_toviInterface, "Idle");
            const int imported = importSettingsFromBackup(autoMode, m_toviInterface, m_toviAdapter,
                                                          m_offlineEnvironment, generalBackup, false);
            if (imported != RC_OK)
                return imported;
            m_toviInterface.setString(ZORBTOOLS_SETTINGS_NS, "OperationMode", "Online");
            return RC_OK;
        }
        CZorbToolsNS tool;
        if (m_toviAdapter.initZorbToolsNS(tool) != RC_OK) {
            KAVO_LOG(CLogger::INFO, "Failed to initiate ZorbToolsNS");
        } else {
            CZorbToolsSettingsNS settings;
            if (m_toviAdapter.initZorbToolsSettingsNS(settings) != RC_OK)
                KAVO_LOG(CLogger::INFO, "Failed to initiate ZorbToolsSettingsNS");
        }
        return RC_FAILURE;
    }

    const bool selfUpdate = m_toviInterface.getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    KAVO_LOG(CLogger::INFO, QString("Self Update flag on TOVI is %1").arg(selfUpdate ? 1 : 0));
    if (selfUpdate) {
        QDir().mkpath(CGlobal::g_engineTmpDir.path());
        CCommandExecutorFactory::formExportConfigCommandExecutorObject(autoMode, true, "backup_cfg_selfupdate.dat",
                                                                       m_toviInterface, true)
            ->execute();
    }
    KAVO_LOG(CLogger::INFO, "Provider Migration: Removing KAVO external provider");
    const int removed = m_toviAdapter.deregisterZorbToolsNS();
    if (removed != RC_OK) {
        KAVO_LOG(CLogger::ERROR, "Failed to remove the KAVO external Provider");
        return removed;
    }
    KAVO_LOG(CLogger::INFO, "Successfully removed KAVO external Provider");
    for (const QString& ns : {ZORBTOOLS_NS, ZORBTOOLS_SETTINGS_NS, ZORBTOOLS_SYSTEM_INVENTORY_NS})
        m_toviInterface.unInitialize(ns);
    KAVO_LOG(CLogger::INFO, "Importing settings from backup");
    const QString selfUpdateBackup = temporaryBackup("backup_cfg_selfupdate.dat");
    if (selfUpdateBackup.isEmpty() || !QFile::exists(selfUpdateBackup))
        return importSettingsFromBackup(autoMode, m_toviInterface, m_toviAdapter, m_offlineEnvironment, generalBackup,
                                        false);
    const int imported =
        importSettingsFromBackup(autoMode, m_toviInterface, m_toviAdapter, m_offlineEnvironment, selfUpdateBackup, false);
    m_toviInterface.setBool(ZORBTOOLS_NS, "IsSelfUpdate", false);
    return imported;
}
