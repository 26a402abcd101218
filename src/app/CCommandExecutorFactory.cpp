/*
 * Turns a numeric command id and its parameter records into a wired executor, which the caller
 * then runs. The switch in create picks the command, and private helpers build the parts that
 * several commands share: a service manager goes into start and stop, those into register and
 * deregister, and these into set, verify and install. The pendle flag sends deploy, deploy with
 * reboot and deploy finish either to one queued update executor or to the install executors.
 * Building has effects of its own: the deploy commands write the Verify setting, the schedule
 * reads Mode, and install graphs register callbacks with DeployShell.
 */
#include "CCommandExecutorFactory.h"

#include "CClearStagingDirectoryCommandExecutor.h"
#include "CClearVantorCredsCommandExecutor.h"
#include "CConfigureCommandExecutor.h"
#include "CDeregisterCommandExecutor.h"
#include "CExportConfigCommandExecutor.h"
#include "CGlobal.h"
#include "CHelpCommandExecutor.h"
#include "CHighSecurityOfflineDeployCommandExecutor.h"
#include "CImportConfigCommandExecutor.h"
#include "CImportConfigFromFennicCommandExecutor.h"
#include "CImportKeysCommandExecutor.h"
#include "CInstallCommandExecutor.h"
#include "CInstallFinishCommandExecutor.h"
#include "CIsSelfUpdateCommandExecutor.h"
#include "CLogger.h"
#include "CPendleStatusCommandExecutor.h"
#include "CRebootCommandExecutor.h"
#include "CRecoverCommandExecutor.h"
#include "CRegisterCommandExecutor.h"
#include "CRegisterProviderCommandExecutor.h"
#include "CScheduleCommandExecutor.h"
#include "CSecurityUtilityLinux.h"
#include "CSetCommandExecutor.h"
#include "CStageCommandExecutor.h"
#include "CStartCommandExecutor.h"
#include "CStatusCommandExecutor.h"
#include "CStopCommandExecutor.h"
#include "CToviInterface.h"
#include "CVantorQueuedUpdateExecutor.h"
#include "CVerifyCommandExecutor.h"
#include "CVersionCommandExecutor.h"
#include "DeployShell.h"
#include "CZORBTOOLSApplication.h"
#include "CZorbToolsLinuxServiceManager.h"
#include "GlobalConstants.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

// The first record's "parameter_name" equals the option, ignoring case.
bool firstRecordIs(const HIntentList& parameters, const QString& option)
{
    // The list may be empty or hold a null record; both count as no match, so callers can pass the
    // records on unchecked.
    if (parameters.isEmpty() || !parameters.first())
        return false;
    bool ok = false;
    const QString name = parameters.first()->gs("parameter_name", ok);
    // A failed read never matches, whatever text gs handed back.
    return ok && name.compare(option, Qt::CaseInsensitive) == 0;
}

// Some record's "parameter_name" equals the option, ignoring case.
bool hasOption(const HIntentList& parameters, const QString& option)
{
    // Position does not matter here, unlike in firstRecordIs; null records are skipped.
    for (const HSharedPtr& record : parameters) {
        bool ok = false;
        if (record && record->gs(QStringLiteral("parameter_name"), ok).compare(option, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The trimmed "parameter_value" of a first record named "kavoreturncode";
// `fallback` otherwise.
QString returnCodeText(const HIntentList& parameters, const QString& fallback)
{
    // Only the first record is looked at. With a first record kavoreturncode = " 0 " the result is
    // "0"; with an empty list it is the fallback, such as "1" for id 16. The fallback does not
    // replace a blank value: that comes back as an empty text.
    if (!firstRecordIs(parameters, QStringLiteral("kavoreturncode")))
        return fallback;
    bool ok = false;
    return parameters.first()->gs(QStringLiteral("parameter_value"), ok).trimmed();
}

// The backup an installation takes, named as the restore reads it.
const char* const kInstallingBackup = "../config/backup_cfg_installing.dat";

// Wraps a path in the record form in which the export executor takes its target file, so that
// internal backups use the same constructor as the export command.
QSharedPointer<CHIntent> fileNameRecord(const QString& path)
{
    auto record = QSharedPointer<CHIntent>::create();
    record->amm("parameter_name", QStringLiteral("FILENAME"));
    record->amm("parameter_value", path);
    return record;
}

// Where a backup of that name lies: the installation's beside the program
// (its folder private), every other in the canonical temporary folder.
QString backupPath(const QString& fileName)
{
    // The constant works as a selector here, compared exactly; its text never becomes the returned
    // path, which installationBackupPath supplies.
    if (fileName != QLatin1String(kInstallingBackup)) {
        // Qt's canonicalPath is empty for a folder that does not exist. Without the switch to the
        // absolute path, "backup_cfg.dat" would then become "/backup_cfg.dat", in the root folder.
        const QString folder = CGlobal::g_engineTmpDir.canonicalPath();
        return (folder.isEmpty() ? CGlobal::g_engineTmpDir.absolutePath() : folder) + "/" + fileName;
    }
    // Runs while the graph is being built, so before the export executor made from this path can
    // write its backup.
    CZORBTOOLSApplication::protectInstallationBackupFolder();
    return CZORBTOOLSApplication::installationBackupPath();
}

// The backup a deployment takes before the engine runs, full form, kept
// beside the program where the restore reads it.
QSharedPointer<CCommandExecutor> installationBackup(bool autoMode, CToviInterface& toviInterface)
{
    // Only builds the executor; the backup is written when that is executed. The first true marks
    // it as a backup, the last one asks for the full form. Passing kInstallingBackup is what makes
    // backupPath choose the place beside the program.
    return CCommandExecutorFactory::formExportConfigCommandExecutorObject(autoMode, true, kInstallingBackup,
                                                                          toviInterface, true);
}

// The attribute lets the default case of create end without a return value.
[[noreturn]] void unsupported()
{
    throw std::runtime_error("Failed to initialize command execution object; unsupported command");
}

} // namespace

// Stores references and flags only. Nothing here changes them later, so each graph built by one
// factory sees the same modes, except where a command passes a fixed value instead.
CCommandExecutorFactory::CCommandExecutorFactory(CToviAdapter& toviAdapter, CToviInterface& toviInterface,
                                                 bool autoMode, bool offlineEnvironment, bool quiet, bool pendleMode)
    : m_toviAdapter(toviAdapter),
      m_toviInterface(toviInterface),
      m_autoMode(autoMode),
      m_offlineEnvironment(offlineEnvironment),
      m_quiet(quiet),
      m_pendleMode(pendleMode)
{
}

// Each call makes a new manager. A caller whose start, stop and register executors should work on
// the same one must call this once and hand the result to all of them.
QSharedPointer<CZorbToolsServiceManager> CCommandExecutorFactory::createServiceManager() const
{
    return QSharedPointer<CZorbToolsLinuxServiceManager>::create(m_toviInterface);
}

// Takes the manager from outside so that a register executor can share it with the start executor
// it holds.
QSharedPointer<CCommandExecutor>
CCommandExecutorFactory::createStart(const QSharedPointer<CZorbToolsServiceManager>& manager) const
{
    return QSharedPointer<CStartCommandExecutor>::create(m_autoMode, m_quiet, manager, m_toviAdapter, m_toviInterface,
                                                         m_pendleMode);
}

// The counterpart for deregistering; it takes no pendle flag, unlike the start executor.
QSharedPointer<CCommandExecutor>
CCommandExecutorFactory::createStop(const QSharedPointer<CZorbToolsServiceManager>& manager) const
{
    return QSharedPointer<CStopCommandExecutor>::create(m_autoMode, m_quiet, manager, m_toviAdapter, m_toviInterface);
}

// Flags are only ever raised, never cleared, so the caller must set both to false first. The whole
// list is scanned and one call can raise both. A null record yields an empty name, which matches
// neither option.
void CCommandExecutorFactory::getOptions(HIntentList& records, bool& noAutoVerify, bool& offlineHighSecurity)
{
    for (const HSharedPtr& record : records) {
        bool ok = false;
        const QString name = record ? record->gs(QStringLiteral("parameter_name"), ok) : QString();
        if (name.compare(QLatin1String("noautoverify"), Qt::CaseInsensitive) == 0)
            noAutoVerify = true;
        else if (name.compare(QLatin1String("offlinehighsecurity"), Qt::CaseInsensitive) == 0)
            offlineHighSecurity = true;
    }
}

// The stored value and the logged text are separate because id 5 stores "autoVerify" but logs
// "autoverify". The log line appears only when the write returned RC_OK; callers get no result and
// build their graph either way.
void CCommandExecutorFactory::writeVerify(const QString& value, const QString& logged)
{
    if (m_toviInterface.setString(ZORBTOOLS_NS, QStringLiteral("Verify"), value) == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("successfully set verify field to %1\n").arg(logged));
}

// Serves ids 4, 5, 16 and 25, and only in pendle mode. Only id 5 allows the reboot, and only id 4
// passes on the offline environment. The return code text is empty for ids 4 and 5.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createQueuedUpdateGraph(bool rebootAllowed, bool offline,
                                                                                  const QString& returnCodeText)
{
    const QSharedPointer<CSecurityUtility> verifier = QSharedPointer<CSecurityUtilityLinux>::create();
    const auto clearStaging = QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(
        m_autoMode, m_quiet, m_toviInterface, true, m_pendleMode);
    // The false stands where createReboot puts its negated flag, so this reboot does not ask on
    // the console. The last argument is the one id 12 fills with the pendle flag; it is fixed to
    // true because this graph is built only in that mode.
    const auto reboot = QSharedPointer<CRebootCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, false, true);
    return QSharedPointer<CVantorQueuedUpdateExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                               clearStaging, reboot, verifier, rebootAllowed, offline,
                                                               returnCodeText);
}

// A plain deploy never looks for a return code among its records, hence the empty text.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createDeployCommandExecutorPendle()
{
    return createQueuedUpdateGraph(false, m_offlineEnvironment, QString());
}

// The verifier and the offline flag come from the caller: an installation shares its verifier with
// the stage, and id 5 forces offline to false whatever the environment. The queued flag must reach
// both the clearing and the stage executor, so that they agree on the mode.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createStage(bool queued, bool offline,
                                                                     const QSharedPointer<CSecurityUtility>& verifier) const
{
    const auto clearStaging = QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(
        m_autoMode, m_quiet, m_toviInterface, true, queued);
    return QSharedPointer<CStageCommandExecutor>::create(m_autoMode, m_quiet, m_toviAdapter, m_toviInterface,
                                                         clearStaging, verifier, offline, queued);
}

// Staging outside an installation, for ids 3 and 21: it gets a verifier of its own and follows the
// factory's environment flag.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createStage(bool queued) const
{
    return createStage(queued, m_offlineEnvironment, QSharedPointer<CSecurityUtilityLinux>::create());
}

// The verify executor is given a deregister executor too, and both work on the same manager.
// postDeploy is true inside deployment graphs and false for the verify command, the only one that
// can set force.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createVerify(bool postDeploy, bool force) const
{
    const auto manager = createServiceManager();
    const auto deregister = QSharedPointer<CDeregisterCommandExecutor>::create(
        m_autoMode, m_quiet, manager, createStop(manager), m_toviAdapter, m_toviInterface, false);
    return QSharedPointer<CVerifyCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                          deregister, manager, postDeploy, force);
}

// The engine road of ids 4, 5 and 21. Reboot, register and verify executors are made fresh for
// this graph; createDeployFinish calls createInstall directly instead, because it has to share
// them.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createDeployCommandExecutorLegacy(bool rebootAfterDeploy,
                                                                                           bool offline)
{
    return createInstall(rebootAfterDeploy, offline, createReboot(rebootAfterDeploy), createRegisterService(),
                         createVerify(true, false));
}

// The flag is negated because the executor takes whether to ask: true from id 5 becomes false, no
// question, while false from id 4 becomes true.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createReboot(bool rebootAfterDeploy) const
{
    // DEPLOYREBOOT reboots without asking on the console.
    return QSharedPointer<CRebootCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, !rebootAfterDeploy,
                                                          false);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createRegisterService() const
{
    // The service waits for the reboot also in on-demand mode, to run VERIFY.
    const auto manager = createServiceManager();
    // The first of the two closing flags is true only here; the plain register command and the set
    // executor pass false. The start executor shares the manager, and the running program's own
    // path is what gets registered.
    return QSharedPointer<CRegisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStart(manager),
                                                            QCoreApplication::applicationFilePath(), m_toviAdapter,
                                                            m_toviInterface, true, false);
}

// Takes the three follow-up executors ready-made so that createDeployFinish can hand the same
// objects to its finish executor. The reboot and offline flags are arguments, not members, because
// id 5 fixes offline to false and id 21 derives the reboot from a setting.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createInstall(bool rebootAfterDeploy, bool offline,
                                                                       const QSharedPointer<CCommandExecutor>& reboot,
                                                                       const QSharedPointer<CCommandExecutor>& registerService,
                                                                       const QSharedPointer<CCommandExecutor>& verify)
{
    // DeployShell keeps plain function pointers, so it must be filled before the install executor
    // runs. Each call passes the same two functions, so building several graphs changes nothing.
    DeployShell::set(&installationBackup, &CZORBTOOLSApplication::restoreProvider);
    // One verifier for the stage and the self-update's package check.
    const QSharedPointer<CSecurityUtility> verifier = QSharedPointer<CSecurityUtilityLinux>::create();
    // The stage is never a queued one on this road, hence the fixed false.
    return QSharedPointer<CInstallCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                           createStage(false, offline, verifier), reboot,
                                                           registerService, verify, verifier,
                                                           rebootAfterDeploy, offline);
}

// Builds the finish executor together with a complete deployment it can go on with. Id 16 passes
// initialise as true, the recovery of id 18 as false.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createDeployFinish(const QString& returnCode, bool initialise)
{
    // Adds the two callbacks of the finishing step; createInstall below sets the backup and
    // restore ones, so all four are in place when this returns.
    DeployShell::setFinish(&CZORBTOOLSApplication::importSettingsFromBackup,
                           &CZORBTOOLSApplication::deployFinishForPendle);
    // The deployment it continues reboots without asking, through the same
    // sub-executors as the post-processing of a detached engine.
    const auto reboot = createReboot(true);
    const auto registerService = createRegisterService();
    const auto verify = createVerify(true, false);
    // Gets the very objects held by the finish executor, not equal copies. Offline is fixed to
    // false here, whatever the environment flag says.
    const auto deploy = createInstall(true, false, reboot, registerService, verify);
    const auto registerProvider =
        QSharedPointer<CRegisterProviderCommandExecutor>::create(m_autoMode, m_quiet, m_toviAdapter, m_toviInterface);
    return QSharedPointer<CInstallFinishCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                                 reboot, registerService, verify, registerProvider,
                                                                 deploy, returnCode, initialise, false, false);
}

// Shared by set (id 6) and the two imports (ids 7 and 23), which pass import as true. quiet is a
// parameter because id 23 forces it; it reaches only the set executor itself, while the register
// and deregister executors keep the factory's flag.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createSet(const HIntentList& parameters, bool import,
                                                                   bool quiet) const
{
    // One manager for all four service executors below, so that registering and deregistering act
    // on the same object.
    const auto manager = createServiceManager();
    const auto start = createStart(manager);
    const auto stop = createStop(manager);
    const auto registerService = QSharedPointer<CRegisterCommandExecutor>::create(
        m_autoMode, m_quiet, manager, start, QCoreApplication::applicationFilePath(), m_toviAdapter, m_toviInterface,
        false, false);
    const auto deregisterService = QSharedPointer<CDeregisterCommandExecutor>::create(
        m_autoMode, m_quiet, manager, stop, m_toviAdapter, m_toviInterface, false);
    // This name differs from the installation's backup, so backupPath puts the file in the
    // temporary folder and the two backups cannot overwrite each other. The form is not the full
    // one.
    const auto backup = formExportConfigCommandExecutorObject(m_autoMode, true, "backup_cfg.dat", m_toviInterface, false);
    return QSharedPointer<CSetCommandExecutor>::create(m_autoMode, quiet, m_toviInterface, parameters,
                                                       registerService, deregisterService, backup,
                                                       QCoreApplication::applicationFilePath(), import);
}

// Options are matched by name, ignoring case, but some commands accept them only in the first
// record and others anywhere in the list. The result is false in one case alone: id 25 outside
// pendle mode, where out stays unchanged as well.
bool CCommandExecutorFactory::create(int commandId, HIntentList parameters, QSharedPointer<CCommandExecutor>& out)
{
    switch (commandId) {
    case 1:
        out = QSharedPointer<CHelpCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface);
        return true;
    case 2:
        // The mode is asked of the interface at this moment, not taken from m_pendleMode. Both
        // status executors accept serversettings at any position.
        if (!m_toviInterface.isPendleMode()) {
            out = QSharedPointer<CStatusCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                                 m_offlineEnvironment,
                                                                 hasOption(parameters, QStringLiteral("serversettings")));
            return true;
        }
        out = QSharedPointer<CPendleStatusCommandExecutor>::create(
            m_autoMode, m_quiet, m_toviInterface, m_offlineEnvironment,
            hasOption(parameters, QStringLiteral("serversettings")), m_toviAdapter);
        return true;
    case 3:
        // In the task-queue mode the stage executor only clears and says
        // that nothing needs staging.
        out = createStage(m_pendleMode);
        return true;
    case 4: {
        bool noAutoVerify = false;
        bool offlineHighSecurity = false;
        getOptions(parameters, noAutoVerify, offlineHighSecurity);
        // Returns before the Verify setting is written, so noautoverify has no effect when both
        // options are given.
        if (offlineHighSecurity) {
            out = QSharedPointer<CHighSecurityOfflineDeployCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                                                   m_offlineEnvironment);
            return true;
        }
        // Without the option autoVerify is written, so a noAutoVerify from an earlier deployment
        // does not carry over.
        const QString verify = noAutoVerify ? QStringLiteral("noAutoVerify") : QStringLiteral("autoVerify");
        writeVerify(verify, verify);
        out = m_pendleMode ? createDeployCommandExecutorPendle()
                           : createDeployCommandExecutorLegacy(false, m_offlineEnvironment);
        return true;
    }
    case 5:
        // Three outcomes: no records store autoVerify, a first record noautoverify stores
        // noAutoVerify, and anything else leaves the setting as it was. A noautoverify in second
        // place therefore changes nothing, unlike for id 4, which scans the whole list.
        if (parameters.isEmpty())
            writeVerify(QStringLiteral("autoVerify"), QStringLiteral("autoverify"));
        else if (firstRecordIs(parameters, QStringLiteral("noautoverify")))
            writeVerify(QStringLiteral("noAutoVerify"), QStringLiteral("noautoverify"));
        // Both roads allow the reboot and pass offline as false, whatever the environment flag
        // says.
        out = m_pendleMode ? createQueuedUpdateGraph(true, false, QString())
                           : createDeployCommandExecutorLegacy(true, false);
        return true;
    case 6:
        out = createSet(parameters, false, m_quiet);
        return true;
    case 7:
        // The import executor and the set executor inside it receive the same records.
        out = QSharedPointer<CImportConfigCommandExecutor>::create(
            m_autoMode, m_quiet, m_toviInterface, parameters, createSet(parameters, true, m_quiet),
            hasOption(parameters, QStringLiteral("importeverything")), m_offlineEnvironment);
        return true;
    case 8:
        // The user's own export: it follows the quiet flag, is not marked as a backup and takes
        // its records as given, where the internal backups are always quiet and build their own
        // file record.
        out = QSharedPointer<CExportConfigCommandExecutor>::create(m_autoMode, m_quiet, false, m_toviInterface,
                                                                   parameters, false);
        return true;
    case 9: {
        const auto manager = createServiceManager();
        out = QSharedPointer<CRegisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStart(manager),
                                                               QCoreApplication::applicationFilePath(), m_toviAdapter,
                                                               m_toviInterface, false, false);
        return true;
    }
    case 10: {
        const auto manager = createServiceManager();
        // The closing true sets the command apart from the deregister executors inside set and
        // verify, which get false.
        out = QSharedPointer<CDeregisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStop(manager),
                                                                 m_toviAdapter, m_toviInterface, true);
        return true;
    }
    case 11:
        out = QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, false,
                                                                            false);
        return true;
    case 12:
        // Here force counts only as the first record; it turns the question off, as the negated
        // argument is the one that asks.
        out = QSharedPointer<CRebootCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                             !firstRecordIs(parameters, QStringLiteral("force")),
                                                             m_pendleMode);
        return true;
    case 13:
        out = createStop(createServiceManager());
        return true;
    case 14:
        out = createStart(createServiceManager());
        return true;
    case 15:
        out = QSharedPointer<CVersionCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                              firstRecordIs(parameters, "short"));
        return true;
    case 16:
        // Both roads use "1" when the first record carries no return code.
        out = m_pendleMode ? createQueuedUpdateGraph(false, false, returnCodeText(parameters, QStringLiteral("1")))
                           : createDeployFinish(returnCodeText(parameters, QStringLiteral("1")), true);
        return true;
    case 17:
        out = createVerify(false, hasOption(parameters, QStringLiteral("force")));
        return true;
    // The finish graph gets "1", the code id 16 falls back to, since no record can supply one
    // here.
    case 18:
        // No keyword reaches it: the recovery of an interrupted staging or
        // installation.
        out = QSharedPointer<CRecoverCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                              createDeployFinish(QStringLiteral("1"), false),
                                                              m_offlineEnvironment);
        return true;
    case 19:
        out = QSharedPointer<CIsSelfUpdateCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface);
        return true;
    case 20:
        out = QSharedPointer<CConfigureCommandExecutor>::create(m_autoMode, m_quiet, parameters, m_toviInterface,
                                                                m_toviAdapter, m_offlineEnvironment,
                                                                hasOption(parameters, QStringLiteral("serversettings")));
        return true;
    case 21: {
        // The schedule runs on the engine road; its deploy reboots when the
        // tool's mode asks for it.
        const bool reboot = m_toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("Mode"))
                                .compare(QLatin1String("autodeployreboot"), Qt::CaseInsensitive)
                            == 0;
        // Mode is read once, while building: "AutoDeployReboot" in any case gives a rebooting
        // deployment, and a later change needs a new graph. Stage and deployment are both built up
        // front, each with its own verifier.
        out = QSharedPointer<CScheduleCommandExecutor>::create(
            m_autoMode, m_quiet, m_toviInterface, createStage(false),
            createDeployCommandExecutorLegacy(reboot, m_offlineEnvironment), m_offlineEnvironment);
        return true;
    }
    case 22:
        // A verifier of its own, held as the import needs it.
        out = QSharedPointer<CImportKeysCommandExecutor>::create(
            m_autoMode, m_quiet, m_toviInterface, QSharedPointer<CSecurityUtilityLinux>::create(), parameters);
        return true;
    case 23:
        // Quiet throughout: it runs inside a self-update's deployment.
        out = QSharedPointer<CImportConfigFromFennicCommandExecutor>::create(
            m_autoMode, true, m_toviAdapter, m_toviInterface, parameters, createSet(parameters, true, true));
        return true;
    case 25:
        // A known id in the wrong mode is answered with false, while an unknown id raises an
        // exception.
        if (!m_pendleMode)
            return false;
        // The fallback is empty rather than "1", so the executor can tell a missing return code
        // from a given one.
        out = createQueuedUpdateGraph(false, false, returnCodeText(parameters, QString()));
        return true;
    case 26:
        out = QSharedPointer<CClearVantorCredsCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                                       m_toviAdapter);
        return true;
    // Reached by every id without a case, 24 among them; out has not been touched at that point.
    default:
        unsupported();
    }
}

// Needs no factory object, which lets installationBackup call it from a plain function. The result
// is always quiet, whatever the caller's mode. fileName is a bare name that backupPath turns into
// the full path, and that path becomes the only parameter record.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::formExportConfigCommandExecutorObject(
    bool autoMode, bool backup, QString fileName, CToviInterface& toviInterface, bool fullForm)
{
    return QSharedPointer<CExportConfigCommandExecutor>::create(autoMode, true, backup, toviInterface,
                                                                HIntentList{fileNameRecord(backupPath(fileName))},
                                                                fullForm);
}
