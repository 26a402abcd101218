/*
 * Decides whether an activation may go ahead and carries it out through esxcli. A run passes the
 * admission check, takes the stored options, may ask at the console, records the new state and
 * then issues the shutdown command, so a refusal early on leaves the state as it was. The status
 * is written before the command because the host goes down once the command is accepted. The
 * admission check reads a flag that execute() changes only after calling it, so the order of those
 * two matters.
 */
#include "CRebootCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "HostCommand.h"
#include "RebootTimes.h"

#include <QDir>

#include <cstdio>

namespace {

const int kDefaultDelaySeconds = 60;

// An empty action matches no word, so missing options and a missing action both end in the
// manual-reboot branch of execute().
bool isRebootAction(const QString& action)
{
    for (const char* word : {"Always", "IfNeeded", "Yes", "No"})
        if (action == QLatin1String(word))
            return true;
    return false;
}

// One line of standard input; empty at its end.
QString readLine()
{
    // Output still buffered, such as a question without a line end, must appear before the read
    // blocks.
    std::fflush(stdout);
    char buffer[4096];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return QString();
    return QString::fromUtf8(buffer);
}

} // namespace

CRebootCommandExecutor::CRebootCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                               bool confirmOnConsole, bool queuedMode)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      confirmOnConsole(confirmOnConsole),
      queuedMode(queuedMode),
      statusWrites(true)
{
}

bool CRebootCommandExecutor::isCommandAllowed()
{
    CToviInterface& tovi = toviInterface();
    // Both conditions must hold: an administrator's request outside the queued mode still goes
    // through the status and boot checks.
    if (queuedMode
        && tovi.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor"))
                   .compare(QLatin1String("OS Administrator"), Qt::CaseInsensitive) == 0)
        return true;
    // The constructor sets this flag and execute() clears it only after its own call to this
    // check, so a first queued run is examined in full and a later one passes here.
    if (!statusWrites)
        return true;
    const QString status = tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    const QString recorded = tovi.getString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"));
    if (status.compare(QLatin1String("InstalledPendingReboot"), Qt::CaseInsensitive) != 0) {
        printUserMessage(QStringLiteral("Current deploy status is %1. Activation cannot be performed.").arg(status),
                         true, true, Information, 0);
        return false;
    }
    QDateTime hostBoot;
    CGlobal::getLastBootTime(hostBoot);
    // A reboot since the deployment has already activated the update, so another one is refused.
    // With the 5 s limit, a recorded 10:00:00 against a host boot at 10:00:04 goes on, and one at
    // 10:00:06 is refused.
    if (RebootTimes::bootedSince(recorded, hostBoot)) {
        printUserMessage(QStringLiteral("Reboot detected. Use -verify command to move the state to activated"), true,
                         true, Information, 7);
        return false;
    }
    return true;
}

int CRebootCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    CToviInterface& tovi = toviInterface();
    tovi.syncFromTovi(true, false, false, true);
    const HSharedPtr options = tovi.getHIntent(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RebootOptions"));
    bool ok = false;
    const QString action = options ? options->gs(QStringLiteral("Action"), ok) : QString();
    // From here on a queued run writes neither "Activating" nor "ActivateFailed".
    statusWrites = !queuedMode;
    // This test also guards the pointer: without options the action is empty and the method
    // returns here, so the later reads can use options unchecked.
    if (!isRebootAction(action)) {
        printUserMessage(QStringLiteral("Manual reboot is required as Operation requestor requested a manual reboot"),
                         true, true, Error, 0);
        return RC_FAILURE;
    }
    // Asked before "Activating" is written, so declining leaves the request pending and the
    // command can be given again.
    if (confirmOnConsole && !isAutoMode() && !confirmed()) {
        printUserMessage(QStringLiteral("Activate aborted"), true, true, Error, 0);
        return RC_FAILURE;
    }
    // When this write fails, no reboot is issued.
    if (statusWrites) {
        const int written = setStatusAndMessageID(QStringLiteral("Activating"), RC_SUCCESS, {}, false, {}, {}, QString());
        if (written != RC_OK)
            return written;
    }
    // Zero is a valid delay and is kept: a stored 0 gives 0, 300 gives 300, and -5 gives the
    // default 60.
    const int stored = options->gi(QStringLiteral("DelaySeconds"), ok);
    const unsigned delay = ok && stored >= 0 ? unsigned(stored) : unsigned(kDefaultDelaySeconds);
    // The event is posted before the command, while the host is still up to deliver it.
    if (CGlobal::gp_logger) {
        CGlobal::gp_logger->postEventLog(QStringLiteral("KAVO is requesting system reboot"), 0, QString(), false, 3, 1);
        CGlobal::gp_logger->postLogsToCindle();
    }
    const QString reason = options->gs(QStringLiteral("RebootMessage"), ok);
    if (rebootServer(reason, delay)) {
        printUserMessage(QStringLiteral("System is going to be rebooted in %1 seconds").arg(delay), true, true,
                         Information, 0);
        return RC_SUCCESS;
    }
    // Replaces the "Activating" written above, which would otherwise stay after a failed command.
    // If this write fails too, its code is returned in place of the reboot error.
    if (statusWrites) {
        const int written =
            setStatusAndMessageID(QStringLiteral("ActivateFailed"), RC_REBOOT_ERROR, {}, false, {}, {}, QString());
        if (written != RC_OK)
            return written;
    }
    printUserMessage(QStringLiteral("Reboot Failed"), true, true, Error, 0);
    return RC_REBOOT_ERROR;
}

bool CRebootCommandExecutor::confirmed()
{
    printUserMessage(QStringLiteral("Ready to activate\nneed to reboot the server\nproceed with reboot?[yes/no]:"),
                     false, false, Information, 0);
    // End of input gives an empty line, which counts as a refusal.
    return readLine().contains(QLatin1String("yes"), Qt::CaseInsensitive);
}

bool CRebootCommandExecutor::rebootServer(const QString& reason, unsigned delaySeconds)
{
    setGranularMessage(RC_REBOOTING_SYSTEM, QString(), true);
    return rebootEsxiServer(reason, delaySeconds);
}

QString CRebootCommandExecutor::outputFile(const QString& name)
{
    const QString folder = toviInterface().getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory"));
    QString refusal;
    // The refusal text is not reported: only the output file is given up, and the command runs all
    // the same.
    if (!CGlobal::checkStagingDirectory(folder, refusal))
        return QString();
    return QDir(folder).absoluteFilePath(name);
}

bool CRebootCommandExecutor::rebootEsxiServer(const QString& reason, unsigned delaySeconds)
{
    const QString program = QStringLiteral("esxcli");
    const QStringList arguments = {QStringLiteral("system"), QStringLiteral("shutdown"), QStringLiteral("reboot"),
                                   QStringLiteral("-d"),     QString::number(delaySeconds), QStringLiteral("-r"),
                                   reason};
    // This joined text serves the log; the command itself is run from the program and the argument
    // list.
    const QString command = HostCommand::text(program, arguments);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Rebooting the system using command (%1)").arg(command));
    QByteArray output;
    // Starts at -1 so that an exit code that was never filled in cannot pass for success.
    int exitCode = -1;
    if (HostCommand::run(QString(), program, arguments, outputFile(QStringLiteral("kavosystemreboot.log")), output,
                         exitCode)
        && exitCode == 0)
        return true;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Rebooting the system using command (%1) failed").arg(command));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Console log content for the command is : [%1]").arg(QString::fromUtf8(output)));
    // ESXi refuses this shutdown command outside maintenance mode, so that is the first cause to
    // look for.
    checkMaintenanceMode();
    return false;
}

void CRebootCommandExecutor::checkMaintenanceMode()
{
    const QString program = QStringLiteral("esxcli");
    const QStringList arguments = {QStringLiteral("system"), QStringLiteral("maintenanceMode"), QStringLiteral("get")};
    QByteArray output;
    int exitCode = -1;
    if (!HostCommand::run(QString(), program, arguments, outputFile(QStringLiteral("kavomaintenancemode.log")), output,
                          exitCode))
        return;
    const QString content = QString::fromUtf8(output);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Console log content for the command (%1) is : %2")
                                .arg(HostCommand::text(program, arguments), content));
    // Any answer without "Disabled" leaves the stored message ID as it is.
    if (!content.contains(QLatin1String("Disabled"), Qt::CaseInsensitive))
        return;
    CToviInterface& tovi = toviInterface();
    tovi.setString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("MessageID"),
                   convertRetCodeToMessageID(RC_SYSTEM_NOT_IN_MAINTENANCE_MODE));
    // The message ID must be set before this call passes it on. A failure is only logged, since
    // the caller reports the failed reboot anyway.
    if (tovi.syncZorbToolstoOS(true, false) != RC_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to patch Maintenance mode information to Halyard"));
}
