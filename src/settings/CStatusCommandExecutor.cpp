/*
 * Turns the security state and the manager's settings into status lines on the console and an exit
 * code. execute() is the entry: without the server-settings flag it hands over to the report,
 * otherwise the adapter's security state chooses between the two offline displays. The production
 * display gathers deploy, storage and BIOS states from separate documents, prints them, and then
 * derives the exit code from the same three values. The high-security display only looks for a
 * file and has no result of its own, so execute() returns success for it.
 */
#include "CStatusCommandExecutor.h"

#include "CGlobal.h"
#include "CISOMounter.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "CZorbToolsReport.h"
#include "ConfigureRules.h"

namespace {

// Serves both as the state execute() compares with and as the text printed for the security mode,
// so changing it changes the branch taken as well as the output.
const char* const kProduction = "Production";

// A text member of the record; empty when absent or of another type.
QString textOf(const CHIntent& record, const QString& name)
{
    bool ok = false;
    const QString value = record.gs(name, ok);
    return ok ? value : QString();
}

// Decides the exit code of the production form. An empty state, meaning nothing was read, does not
// count as pending.
bool isPending(const QString& state)
{
    return state.compare(QLatin1String("Pending"), Qt::CaseInsensitive) == 0;
}

// The BIOS and storage states of the manager's task list; a later task of a
// type replaces an earlier one, a task without a "TaskState" gives "".
void readTaskStates(const HIntentList& tasks, QString& bios, QString& storage)
{
    // Both outputs keep the caller's value when no task of their type is found, so the caller
    // passes them in empty.
    for (const HSharedPtr& task : tasks) {
        const HSharedPtr baseline = ConfigureRules::baselineSettings(task);
        if (!baseline)
            continue;
        bool ok = false;
        const QString type = baseline->gs(QStringLiteral("Type"), ok);
        if (!ok)
            continue;
        // The chained call relies on baselineSettings() having returned an object: that proves
        // "Properties" is present, so the first gh() has something to return. Only "TaskResults"
        // can still be missing here, which leaves the state empty.
        const HSharedPtr results = task->gh(QStringLiteral("Properties"), ok)->gh(QStringLiteral("TaskResults"), ok);
        const QString state = ok && results ? textOf(*results, QStringLiteral("TaskState")) : QString();
        if (type.compare(QLatin1String("BIOS"), Qt::CaseInsensitive) == 0)
            bios = state;
        else if (type.compare(QLatin1String("STORAGE"), Qt::CaseInsensitive) == 0)
            storage = state;
    }
}

// For display only. The exit code and the error log work on the raw states, where a missing one
// stays empty.
QString stateOrNa(const QString& state) { return state.isEmpty() ? QStringLiteral("N/A") : state; }

} // namespace

// The adapter is kept by reference and must outlive this object.
CStatusCommandExecutor::CStatusCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                               CToviAdapter& toviAdapter, bool offlineEnvironment,
                                               bool serverSettings)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_toviAdapter(toviAdapter),
      m_offlineEnvironment(offlineEnvironment),
      m_serverSettings(serverSettings)
{
}

QString CStatusCommandExecutor::statusLine(const QString& label, const QString& value)
{
    // Both texts go into one arg() call, which fills the places in a single pass: a "%1" inside a
    // value, such as a percent-encoded URI, is printed as it stands. "Task Status" has 11
    // characters and so gets 29 dots.
    return QStringLiteral("%1: %2").arg(label.leftJustified(40, QLatin1Char('.')),
                                        value.leftJustified(40, QLatin1Char(' ')));
}

int CStatusCommandExecutor::execute()
{
    // The report's outcome does not reach the exit code; this form returns success once printing
    // is done.
    if (!m_serverSettings) {
        CZorbToolsReport report(toviInterface(), m_toviAdapter, QString(), false);
        report.printResults(m_offlineEnvironment);
        return RC_OK;
    }
    // A high-security server taken for a production one would be told its
    // request is pending or not from documents it does not use.
    QString state;
    // An empty state is refused like a failed call. It would otherwise differ from "Production"
    // and fall through to the high-security form, which returns success.
    if (m_toviAdapter.getSecurityStatus(state) != RC_OK || state.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read the Vantor security state; no offline status shown"));
        return RC_FAILURE;
    }
    if (state.compare(QLatin1String(kProduction), Qt::CaseInsensitive) == 0)
        return displayServerSettingsOnlyStatus();
    displayHighSecurityOfflineStatus();
    return RC_OK;
}

int CStatusCommandExecutor::displayServerSettingsOnlyStatus()
{
    const COperatingSystemSettingsNS server = toviInterface().getOperatingSystemSettingsNS();
    bool ok = false;
    const HSharedPtr installState = server.gh(QStringLiteral("InstallState"), ok);
    // This test comes before the first status line, so a failure here does not leave a partly
    // printed status on the console.
    if (!ok || !installState) {
        // Nothing is known to be pending.
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to read InstallState from zorbserversettings namespace"));
        return RC_FAILURE;
    }
    QString deployState = textOf(*installState, QStringLiteral("State"));
    QString baselineUri = textOf(server, QStringLiteral("BaselineUri"));
    // The value is read first and ok tested after it, so a missing or unreadable flag counts as
    // not forced.
    const bool force = server.gb(QStringLiteral("ForceInstall"), ok) && ok;

    CGlobal::printOnConsole(statusLine(QStringLiteral("Update Manager URL"),
                                       textOf(server, QStringLiteral("ApplianceUri"))));
    CGlobal::printOnConsole(statusLine(QStringLiteral("Deploy Type"), textOf(server, QStringLiteral("InstallType"))));

    QString bios, storage;
    readTaskStates(toviInterface().getHIntentList(QStringLiteral("halyardtasksettings"),
                                                  QStringLiteral("TaskSettings")),
                   bios, storage);
    // From this release on, a staged or installing deploy counts as pending, both in the printed
    // line and in the exit code. With "Staged" and no tasks the line reads "Bios:N/A;
    // LocalStorage:N/A; Deploy:Pending" and the result is 0; on an earlier release the same input
    // prints "Deploy:Staged" and gives 1.
    if (m_toviAdapter.isVrel10OrHigher()
        && (deployState.compare(QLatin1String("Staged"), Qt::CaseInsensitive) == 0
            || deployState.compare(QLatin1String("Installing"), Qt::CaseInsensitive) == 0))
        deployState = QStringLiteral("Pending");
    const QString taskStatus = QStringLiteral("Bios:%1; LocalStorage:%2; Deploy:%3")
                                   .arg(stateOrNa(bios), stateOrNa(storage), deployState);
    CGlobal::printOnConsole(statusLine(QStringLiteral("Task Status"), taskStatus));
    // Masks the local copy in place, so it has to run before the URI is printed.
    CGlobal::maskUsernameAndPassword(baselineUri);
    CGlobal::printOnConsole(statusLine(QStringLiteral("Baseline URI"), baselineUri));
    CGlobal::printOnConsole(statusLine(QStringLiteral("Force Deploy"), force ? QStringLiteral("Yes")
                                                                             : QStringLiteral("No")));
    CGlobal::printOnConsole(statusLine(QStringLiteral("Vantor Security Mode"), QLatin1String(kProduction)));

    // One pending part is enough. The lines above are already printed by now, so a failing result
    // still comes with the full status.
    if (isPending(deployState) || isPending(storage) || isPending(bios))
        return RC_OK;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Cannot proceed offline update wit Deploy: %1, LocalStorage: %2, Bios: %3")
                                 .arg(deployState, storage, bios));
    return RC_FAILURE;
}

void CStatusCommandExecutor::displayHighSecurityOfflineStatus()
{
    QString path;
    // An empty path counts as not found even when the search reports success.
    const bool found = CISOMounter::findFloppyMountedPath(path, {QStringLiteral("installset.json")}) && !path.isEmpty();
    CGlobal::printOnConsole(statusLine(QStringLiteral("Task Status"),
                                       QStringLiteral("Bios:NA; LocalStorage:NA; Deploy:")
                                           + (found ? QStringLiteral("Pending") : QStringLiteral("Uninitialized"))));
    CGlobal::printOnConsole(statusLine(QStringLiteral("Vantor Security Mode"), QStringLiteral("High Security")));
}
