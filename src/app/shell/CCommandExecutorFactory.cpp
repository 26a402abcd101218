/*
 * Turns a command id and its parameter records into an executor with its sub-executors already
 * wired in. The entry point looks the id up in the command table and calls the builder found there
 * through a member pointer; the builder reads its options from the records and leaves the wiring
 * to shared helpers. The helpers pass one service manager or verifier around, so the parts of a
 * graph work on the same object. For deployments, the task-queue flag chooses between the
 * queued-update graph and the engine road. Building can have effects of its own: some builders
 * store the verify setting or prepare the backup folder.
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
#include "CommandTable.h"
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
    // An empty list has no first element to read and a null record cannot be asked for its name,
    // so both count as "not this option" before anything is dereferenced.
    if (parameters.isEmpty() || !parameters.first())
        return false;
    bool ok = false;
    // The lookup reports through ok whether the name was read; without that, the comparison is
    // skipped and the answer is false.
    const QString name = parameters.first()->gs("parameter_name", ok);
    return ok && name.compare(option, Qt::CaseInsensitive) == 0;
}

// Some record's "parameter_name" equals the option, ignoring case.
bool hasOption(const HIntentList& parameters, const QString& option)
{
    for (const HSharedPtr& record : parameters) {
        bool ok = false;
        // The null test comes first so that an empty entry is skipped and the search goes on.
        // Unlike firstRecordIs, the position of the option in the list does not matter.
        if (record && record->gs(QStringLiteral("parameter_name"), ok).compare(option, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The trimmed "parameter_value" of a first record named "kavoreturncode";
// `fallback` otherwise.
QString returnCodeText(const HIntentList& parameters, const QString& fallback)
{
    // Only the first record counts: with "kavoreturncode" in second place the fallback is
    // returned, even though the list contains the option.
    if (!firstRecordIs(parameters, QStringLiteral("kavoreturncode")))
        return fallback;
    bool ok = false;
    // A value of " 0 " comes back as "0". A value of blanks comes back empty and not as the
    // fallback, which stands in only when the record itself is not first.
    return parameters.first()->gs(QStringLiteral("parameter_value"), ok).trimmed();
}

// The backup an installation takes, named as the restore reads it.
const char* const kInstallingBackup = "../config/backup_cfg_installing.dat";

// Packs a path into the same name and value pair that command parameters use, so an internally
// built export takes its file name just as one given by the user.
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
    // The constant serves as a key here and is matched exactly. Any other spelling of the same
    // file would be treated as an ordinary name and placed under the temporary folder.
    if (fileName != QLatin1String(kInstallingBackup)) {
        // Qt returns an empty canonical path for a folder that does not exist. Without the
        // fallback to the absolute path, "backup_cfg.dat" would then become "/backup_cfg.dat" in
        // the root folder.
        const QString folder = CGlobal::g_engineTmpDir.canonicalPath();
        return (folder.isEmpty() ? CGlobal::g_engineTmpDir.absolutePath() : folder) + "/" + fileName;
    }
    // The folder is protected before its path is handed out, so the export that receives the path
    // cannot write there first.
    CZORBTOOLSApplication::protectInstallationBackupFolder();
    return CZORBTOOLSApplication::installationBackupPath();
}

// The application's services to the deploy road. Stateless: one instance
// serves every graph, and outlives them all.
class ApplicationDeployShell : public DeployShell
{
public:
    // The backup a deployment takes before the engine runs, full form, kept
    // beside the program where the restore reads it.
    QSharedPointer<CCommandExecutor> backup(bool autoMode, CToviInterface& toviInterface) const override
    {
        // Needs no factory object, as the forming function is called through the class alone. The
        // first true marks the export as a backup, the last one asks for the full form.
        return CCommandExecutorFactory::formExportConfigCommandExecutorObject(autoMode, true, kInstallingBackup,
                                                                              toviInterface, true);
    }
    int restore(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                bool offlineEnvironment) const override
    {
        return CZORBTOOLSApplication::restoreProvider(autoMode, toviInterface, toviAdapter, offlineEnvironment);
    }
    int importSettings(bool autoMode, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                       bool offlineEnvironment, const QString& fileName, bool importEverything) const override
    {
        return CZORBTOOLSApplication::importSettingsFromBackup(autoMode, toviInterface, toviAdapter,
                                                               offlineEnvironment, fileName, importEverything);
    }
    int finishQueued(CToviInterface& toviInterface, CToviAdapter& toviAdapter, bool offlineEnvironment,
                     const QString& returnCode) const override
    {
        // Auto mode is fixed to true here, since this call, unlike the others of the class,
        // receives no such flag from its caller.
        return CZORBTOOLSApplication::deployFinishForPendle(true, toviInterface, toviAdapter, offlineEnvironment,
                                                            returnCode);
    }
};

const DeployShell& applicationDeployShell()
{
    // Created on the first call and kept until the process ends, so the reference handed to
    // install and finish executors stays valid however long they live.
    static const ApplicationDeployShell shell;
    return shell;
}

[[noreturn]] void unsupported()
{
    // Reached when the command table has no entry for the id. The exception separates an unknown
    // command from one that a builder declines, which create() reports as false.
    throw std::runtime_error("Failed to initialize command execution object; unsupported command");
}

} // namespace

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

// Each call makes a new manager. A caller whose executors must work on the same one creates it
// once and passes it to each of them, as createSet does.
QSharedPointer<CZorbToolsServiceManager> CCommandExecutorFactory::createServiceManager() const
{
    return QSharedPointer<CZorbToolsLinuxServiceManager>::create(m_toviInterface);
}

QSharedPointer<CCommandExecutor>
CCommandExecutorFactory::createStart(const QSharedPointer<CZorbToolsServiceManager>& manager) const
{
    return QSharedPointer<CStartCommandExecutor>::create(m_autoMode, m_quiet, manager, m_toviAdapter, m_toviInterface,
                                                         m_pendleMode);
}

QSharedPointer<CCommandExecutor>
CCommandExecutorFactory::createStop(const QSharedPointer<CZorbToolsServiceManager>& manager) const
{
    return QSharedPointer<CStopCommandExecutor>::create(m_autoMode, m_quiet, manager, m_toviAdapter, m_toviInterface);
}

// The flags are only ever raised, never cleared, so the caller must set them to false first.
// Records may come in any order, and unknown names are passed over.
void CCommandExecutorFactory::getOptions(HIntentList& records, bool& noAutoVerify, bool& offlineHighSecurity)
{
    for (const HSharedPtr& record : records) {
        bool ok = false;
        // A null record gives an empty name, which matches neither option, so no separate branch
        // is needed for it.
        const QString name = record ? record->gs(QStringLiteral("parameter_name"), ok) : QString();
        if (name.compare(QLatin1String("noautoverify"), Qt::CaseInsensitive) == 0)
            noAutoVerify = true;
        else if (name.compare(QLatin1String("offlinehighsecurity"), Qt::CaseInsensitive) == 0)
            offlineHighSecurity = true;
    }
}

// The stored spelling and the logged one are separate because DEPLOYREBOOT logs the value in lower
// case. The log line appears only after a successful write; a failed write does not stop the
// executor from being built.
void CCommandExecutorFactory::writeVerify(const QString& value, const QString& logged)
{
    if (m_toviInterface.setString(ZORBTOOLS_NS, QStringLiteral("Verify"), value) == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("successfully set verify field to %1\n").arg(logged));
}

// The common graph of the task-queue mode. Its callers differ in three things: whether a reboot is
// allowed, whether the environment counts as offline, and the engine's return code, which is empty
// when there is none to report.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createQueuedUpdateGraph(bool rebootAllowed, bool offline,
                                                                                  const QString& returnCodeText)
{
    const QSharedPointer<CSecurityUtility> verifier = QSharedPointer<CSecurityUtilityLinux>::create();
    const auto clearStaging = QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(
        m_autoMode, m_quiet, m_toviInterface, true, m_pendleMode);
    // The reboot executor is built even when rebootAllowed is false; the flag goes to the
    // queued-update executor along with it. The false here means no question on the console, as in
    // createReboot.
    const auto reboot = QSharedPointer<CRebootCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, false, true);
    return QSharedPointer<CVantorQueuedUpdateExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                               clearStaging, reboot, verifier, rebootAllowed, offline,
                                                               returnCodeText);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createDeployCommandExecutorPendle()
{
    // A plain deploy in the task-queue mode may not reboot and has no return code yet, hence the
    // false and the empty string.
    return createQueuedUpdateGraph(false, m_offlineEnvironment, QString());
}

// The verifier comes from the caller so that an installation can use the same one for its own
// package check. The queued flag goes to both the clearing executor and the stage executor, which
// must agree on the mode.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createStage(bool queued, bool offline,
                                                                     const QSharedPointer<CSecurityUtility>& verifier) const
{
    const auto clearStaging = QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(
        m_autoMode, m_quiet, m_toviInterface, true, queued);
    return QSharedPointer<CStageCommandExecutor>::create(m_autoMode, m_quiet, m_toviAdapter, m_toviInterface,
                                                         clearStaging, verifier, offline, queued);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createStage(bool queued) const
{
    // For a stage with no installation around it: the offline setting is the factory's, and the
    // verifier is made for this stage alone.
    return createStage(queued, m_offlineEnvironment, QSharedPointer<CSecurityUtilityLinux>::create());
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createVerify(bool postDeploy, bool force) const
{
    // The deregister executor, the stop executor inside it and the verify executor are all given
    // this one manager.
    const auto manager = createServiceManager();
    const auto deregister = QSharedPointer<CDeregisterCommandExecutor>::create(
        m_autoMode, m_quiet, manager, createStop(manager), m_toviAdapter, m_toviInterface, false);
    return QSharedPointer<CVerifyCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                          deregister, manager, postDeploy, force);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createDeployCommandExecutorLegacy(bool rebootAfterDeploy,
                                                                                           bool offline)
{
    // The reboot flag is passed twice: once to decide whether the reboot executor asks, once to
    // tell the install executor that a reboot belongs to the deployment.
    return createInstall(rebootAfterDeploy, offline, createReboot(rebootAfterDeploy), createRegisterService(),
                         createVerify(true, false));
}

// The flag is inverted on its way in, because the executor's fourth argument means "ask first":
// DEPLOYREBOOT passes true and gets false, while a plain deploy passes false and the question
// stays.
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
    // Differs from the REGISTER command's graph in the next to last argument, true here and false
    // there. The path registered is that of the running program.
    return QSharedPointer<CRegisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStart(manager),
                                                            QCoreApplication::applicationFilePath(), m_toviAdapter,
                                                            m_toviInterface, true, false);
}

// Reboot, registration and verification come from outside, so that createDeployFinish can give the
// same instances to the installation and to the executor that finishes it.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createInstall(bool rebootAfterDeploy, bool offline,
                                                                       const QSharedPointer<CCommandExecutor>& reboot,
                                                                       const QSharedPointer<CCommandExecutor>& registerService,
                                                                       const QSharedPointer<CCommandExecutor>& verify)
{
    // One verifier for the stage and the self-update's package check.
    const QSharedPointer<CSecurityUtility> verifier = QSharedPointer<CSecurityUtilityLinux>::create();
    // The offline value goes to the stage and to the installation alike. It is the caller's and
    // not the factory's own, since DEPLOYREBOOT and the finish pass false whatever the factory was
    // built with.
    return QSharedPointer<CInstallCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                           applicationDeployShell(),
                                                           createStage(false, offline, verifier), reboot,
                                                           registerService, verify, verifier,
                                                           rebootAfterDeploy, offline);
}

// Serves DEPLOYFINISH, which passes initialise as true, and the recovery, which passes false; the
// flag goes on to the finish executor unchanged.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createDeployFinish(const QString& returnCode, bool initialise)
{
    // The deployment it continues reboots without asking, through the same
    // sub-executors as the post-processing of a detached engine.
    const auto reboot = createReboot(true);
    const auto registerService = createRegisterService();
    const auto verify = createVerify(true, false);
    // These three sub-executors are passed in here and again to the finish executor below.
    // Building them anew for either would leave the two with separate instances.
    const auto deploy = createInstall(true, false, reboot, registerService, verify);
    const auto registerProvider =
        QSharedPointer<CRegisterProviderCommandExecutor>::create(m_autoMode, m_quiet, m_toviAdapter, m_toviInterface);
    return QSharedPointer<CInstallFinishCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                                 applicationDeployShell(), reboot, registerService,
                                                                 verify, registerProvider, deploy, returnCode,
                                                                 initialise, false, false);
}

// The quiet argument reaches only the set executor, while the service executors keep the factory's
// own setting. This lets the import from Fennic silence the set without changing anything else.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::createSet(const HIntentList& parameters, bool import,
                                                                   bool quiet) const
{
    const auto manager = createServiceManager();
    const auto start = createStart(manager);
    const auto stop = createStop(manager);
    const auto registerService = QSharedPointer<CRegisterCommandExecutor>::create(
        m_autoMode, m_quiet, manager, start, QCoreApplication::applicationFilePath(), m_toviAdapter, m_toviInterface,
        false, false);
    const auto deregisterService = QSharedPointer<CDeregisterCommandExecutor>::create(
        m_autoMode, m_quiet, manager, stop, m_toviAdapter, m_toviInterface, false);
    // This backup goes to the temporary folder, because its name is not the installation's, and it
    // is not in full form. It therefore cannot overwrite the one a restore reads.
    const auto backup = formExportConfigCommandExecutorObject(m_autoMode, true, "backup_cfg.dat", m_toviInterface, false);
    return QSharedPointer<CSetCommandExecutor>::create(m_autoMode, quiet, m_toviInterface, parameters,
                                                       registerService, deregisterService, backup,
                                                       QCoreApplication::applicationFilePath(), import);
}

// Three outcomes: an unknown id throws, a builder that declines gives false and leaves out as it
// was, and otherwise out receives the executor and the result is true. Callers must handle the
// exception as well as the false.
bool CCommandExecutorFactory::create(int commandId, HIntentList parameters, QSharedPointer<CCommandExecutor>& out)
{
    const CommandEntry* command = CommandTable::find(commandId);
    if (!command)
        unsupported();
    // The list is this call's own copy, so a builder that takes it by reference cannot change the
    // caller's list.
    QSharedPointer<CCommandExecutor> built = (this->*command->build)(parameters);
    if (!built)
        return false;
    out = built;
    return true;
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildHelp(HIntentList&)
{
    return QSharedPointer<CHelpCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildStatus(HIntentList& parameters)
{
    const bool serverSettings = hasOption(parameters, QStringLiteral("serversettings"));
    // The mode is asked of the interface at this moment, whereas the other builders use the flag
    // given at construction.
    if (!m_toviInterface.isPendleMode())
        return QSharedPointer<CStatusCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                              m_offlineEnvironment, serverSettings);
    return QSharedPointer<CPendleStatusCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                                m_offlineEnvironment, serverSettings, m_toviAdapter);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildStage(HIntentList&)
{
    // In the task-queue mode the stage executor only clears and says that
    // nothing needs staging.
    return createStage(m_pendleMode);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildDeploy(HIntentList& parameters)
{
    bool noAutoVerify = false;
    bool offlineHighSecurity = false;
    getOptions(parameters, noAutoVerify, offlineHighSecurity);
    // This return comes before the verify setting is written, so a high-security offline deploy
    // leaves the stored value as it is. It also takes precedence over the task-queue mode.
    if (offlineHighSecurity)
        return QSharedPointer<CHighSecurityOfflineDeployCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                                                m_offlineEnvironment);
    // Without the option the value is written as "autoVerify" and not left alone, so a
    // "noAutoVerify" stored by an earlier deploy does not carry over.
    const QString verify = noAutoVerify ? QStringLiteral("noAutoVerify") : QStringLiteral("autoVerify");
    writeVerify(verify, verify);
    return m_pendleMode ? createDeployCommandExecutorPendle()
                        : createDeployCommandExecutorLegacy(false, m_offlineEnvironment);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildDeployReboot(HIntentList& parameters)
{
    // Here the setting is written in two cases only: no parameters, or "noautoverify" in first
    // place. With any other first parameter the stored value stays, unlike in buildDeploy, which
    // searches the whole list and writes either way.
    if (parameters.isEmpty())
        writeVerify(QStringLiteral("autoVerify"), QStringLiteral("autoverify"));
    else if (firstRecordIs(parameters, QStringLiteral("noautoverify")))
        writeVerify(QStringLiteral("noAutoVerify"), QStringLiteral("noautoverify"));
    // Both roads get true for the reboot and a fixed false for offline, so the factory's offline
    // setting plays no part in this command.
    return m_pendleMode ? createQueuedUpdateGraph(true, false, QString()) : createDeployCommandExecutorLegacy(true, false);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildSet(HIntentList& parameters)
{
    return createSet(parameters, false, m_quiet);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildImportConfig(HIntentList& parameters)
{
    // The same records go to the import and to the set executor it contains, which is built in
    // import mode. "importeverything" is found at any position.
    return QSharedPointer<CImportConfigCommandExecutor>::create(
        m_autoMode, m_quiet, m_toviInterface, parameters, createSet(parameters, true, m_quiet),
        hasOption(parameters, QStringLiteral("importeverything")), m_offlineEnvironment);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildExportConfig(HIntentList& parameters)
{
    // In contrast to formExportConfigCommandExecutorObject, the user's records are passed on
    // untouched, the export is not marked as a backup, and the quiet setting is the factory's.
    return QSharedPointer<CExportConfigCommandExecutor>::create(m_autoMode, m_quiet, false, m_toviInterface,
                                                                parameters, false);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildRegister(HIntentList&)
{
    const auto manager = createServiceManager();
    return QSharedPointer<CRegisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStart(manager),
                                                            QCoreApplication::applicationFilePath(), m_toviAdapter,
                                                            m_toviInterface, false, false);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildDeregister(HIntentList&)
{
    const auto manager = createServiceManager();
    // The closing true sets the command itself apart from the deregistrations inside verify and
    // set, which pass false.
    return QSharedPointer<CDeregisterCommandExecutor>::create(m_autoMode, m_quiet, manager, createStop(manager),
                                                              m_toviAdapter, m_toviInterface, true);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildClearStaging(HIntentList&)
{
    return QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, false,
                                                                         false);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildActivate(HIntentList& parameters)
{
    // "force" suppresses the console question, but only as the first parameter; as the second it
    // has no effect and the question stays.
    return QSharedPointer<CRebootCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                          !firstRecordIs(parameters, QStringLiteral("force")),
                                                          m_pendleMode);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildStop(HIntentList&)
{
    return createStop(createServiceManager());
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildStart(HIntentList&)
{
    return createStart(createServiceManager());
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildVersion(HIntentList& parameters)
{
    // "short" is likewise recognised in first place only, in any case of letters.
    return QSharedPointer<CVersionCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                           firstRecordIs(parameters, "short"));
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildDeployFinish(HIntentList& parameters)
{
    // Without a leading "kavoreturncode" record the code is "1". With the value "0" the finish
    // receives "0", and with a blank value it receives an empty string.
    const QString returnCode = returnCodeText(parameters, QStringLiteral("1"));
    return m_pendleMode ? createQueuedUpdateGraph(false, false, returnCode) : createDeployFinish(returnCode, true);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildVerify(HIntentList& parameters)
{
    // The false marks a verification outside a deployment; the graphs of deploy and finish pass
    // true there and never force it.
    return createVerify(false, hasOption(parameters, QStringLiteral("force")));
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildRecover(HIntentList&)
{
    // The recovery of an interrupted staging or installation.
    return QSharedPointer<CRecoverCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, m_toviAdapter,
                                                           createDeployFinish(QStringLiteral("1"), false),
                                                           m_offlineEnvironment);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildIsSelfUpdate(HIntentList&)
{
    return QSharedPointer<CIsSelfUpdateCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildConfigure(HIntentList& parameters)
{
    return QSharedPointer<CConfigureCommandExecutor>::create(m_autoMode, m_quiet, parameters, m_toviInterface,
                                                             m_toviAdapter, m_offlineEnvironment,
                                                             hasOption(parameters, QStringLiteral("serversettings")));
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildSchedule(HIntentList&)
{
    // The schedule runs on the engine road; its deploy reboots when the
    // tool's mode asks for it.
    const bool reboot = m_toviInterface.getString(ZORBTOOLS_NS, QStringLiteral("Mode"))
                            .compare(QLatin1String("autodeployreboot"), Qt::CaseInsensitive)
                        == 0;
    // The schedule gets a stage executor of its own besides the one inside the deploy. Both are
    // built with queued as false, whatever the factory's task-queue flag says.
    return QSharedPointer<CScheduleCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface, createStage(false),
                                                            createDeployCommandExecutorLegacy(reboot,
                                                                                              m_offlineEnvironment),
                                                            m_offlineEnvironment);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildImportKeys(HIntentList& parameters)
{
    // A verifier of its own, held as the import needs it.
    return QSharedPointer<CImportKeysCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                              QSharedPointer<CSecurityUtilityLinux>::create(),
                                                              parameters);
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildImportConfigFromFennic(HIntentList& parameters)
{
    // Quiet throughout: it runs inside a self-update's deployment.
    return QSharedPointer<CImportConfigFromFennicCommandExecutor>::create(
        m_autoMode, true, m_toviAdapter, m_toviInterface, parameters, createSet(parameters, true, true));
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildQueuedUpdate(HIntentList& parameters)
{
    // Only the task-queue mode has the pass.
    if (!m_pendleMode)
        return {};
    // The empty fallback lets the pass tell "no return code given" from a real one, where
    // DEPLOYFINISH would assume "1". Outside this mode the empty pointer above makes create()
    // return false.
    return createQueuedUpdateGraph(false, false, returnCodeText(parameters, QString()));
}

QSharedPointer<CCommandExecutor> CCommandExecutorFactory::buildClearVantorCreds(HIntentList&)
{
    return QSharedPointer<CClearVantorCredsCommandExecutor>::create(m_autoMode, m_quiet, m_toviInterface,
                                                                    m_toviAdapter);
}

// Output is quiet whatever the caller's setting. The path is worked out here and not when the
// export runs, so forming the installation's backup already protects its folder.
QSharedPointer<CCommandExecutor> CCommandExecutorFactory::formExportConfigCommandExecutorObject(
    bool autoMode, bool backup, QString fileName, CToviInterface& toviInterface, bool fullForm)
{
    return QSharedPointer<CExportConfigCommandExecutor>::create(autoMode, true, backup, toviInterface,
                                                                HIntentList{fileNameRecord(backupPath(fileName))},
                                                                fullForm);
}
