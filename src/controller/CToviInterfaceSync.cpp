// The namespace interface and the infrastructure manager: the refresh of the
// cached documents, who owns the request, the copy of the manager's request
// into the program's settings, the reset of the settings to an idle request,
// and the check of the manager's document.
#include "CToviInterface.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "HalyardSettingsCheck.h"
#include "HalyardWords.h"
#include "RetCode.h"

#include <functional>
#include <vector>

using namespace HalyardWords;

namespace {

// Flushes the active-health buffers when it goes out of scope, so that every
// way out of the copy (an exception of a strict read too) sends them.
struct ActiveHealthFlush
{
    ~ActiveHealthFlush()
    {
        // The global logger may be null, and a destructor that runs during an exception must not
        // add a crash of its own.
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postLogsToCindle();
    }
};

// A fetch whose codes 0 and 19 (an absent namespace) let the refresh go on.
bool carriesOn(int result)
{
    return result == RC_OK || result == RC_HTTP_204;
}

} // namespace

// Refreshes the chosen documents in a fixed order and settles the requestor last, because that
// step reads the documents just cached. The code returned is that of the last read that set it;
// trouble with the requestor is only logged.
int CToviInterface::syncFromTovi(bool toolAndSettings, bool serverSettings, bool taskQueue, bool requestor)
{
    Lock lock(m_mutex);
    int result = RC_OK;
    const auto reload = [this](const QString& ns) {
        unInitialize(ns);
        return initialize(ns);
    };
    // The offline environment reads a task-settings namespace too: its code
    // becomes the result, and only 0 and 19 let the refresh go on.
    const auto offlineRead = [this, &result](const std::function<int()>& read) {
        if (m_offline)
            result = read();
        // Online the read is skipped and the result is still 0 here, so the refresh goes on.
        return carriesOn(result);
    };
    if (toolAndSettings) {
        for (const QString& ns : {ZORBTOOLS_NS, ZORBTOOLS_SETTINGS_NS}) {
            // Any code but 0 ends the refresh here, 19 too, unlike the offline reads below. If the
            // first namespace fails, the second is not reloaded.
            if (const int loaded = reload(ns))
                return loaded;
        }
        if (!offlineRead([this] { return m_adapter.getTaskSettingsNS(m_taskSettings); }))
            return result;
    }
    if (serverSettings) {
        if (const int loaded = reload(OS_SETTINGS_NS))
            return loaded;
        if (!offlineRead([this] { return m_adapter.getHalyardTaskSettingsNS(m_halyardTaskSettings); }))
            return result;
    }
    // Overwrites a 19 left by an offline read. A failure here does not stop the requestor step; it
    // is returned after it.
    if (taskQueue)
        result = m_adapter.getVantorTaskQueueNS(m_taskQueue);
    if (!requestor)
        return result;
    if (setOperationRequestor() != RC_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to set the operation requestor"));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully set the Operation Requestor to %1")
                                    .arg(getString(ZORBTOOLS_NS, kRequestor)));
    // Set even when the requestor could not be written, but not when the refresh ended early or no
    // requestor was asked for.
    setLastOperationTime();
    return result;
}

// Picks the owner of the request from the cached manager document, so the caller refreshes it
// first. Where no rule applies, the requestor stays as it is and the result is 0.
int CToviInterface::setOperationRequestor()
{
    Lock lock(m_mutex);
    const QString current = getString(ZORBTOOLS_NS, kRequestor);
    const bool managerOwns = same(current, kHalyard);
    // The existence check runs only while the manager is the owner. If its settings are gone,
    // ownership falls back to the administrator, as no install state is left to decide it.
    if (managerOwns && !checkOSSettingsExists())
        return setString(ZORBTOOLS_NS, kRequestor, kAdministrator);
    bool ok = false;
    const HSharedPtr installState = m_serverSettings.gh(kInstallState, ok);
    if (!installState) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Unable to read from zorbserversettings"));
        return RC_OK;
    }
    const bool queued = m_serverSettings.gb(kQueuedUpdates, ok);
    const QString state = installState->gs(kState, ok);
    KAVO_LOG(CLogger::INFO, QStringLiteral("state is  %1").arg(state));
    // A pending request goes to the manager whatever the queued-update switch says.
    if (same(state, "Pending"))
        return setString(ZORBTOOLS_NS, kRequestor, kHalyard);
    if (same(state, "Uninitialized")) {
        // Only ownership held by the manager is taken back; a requestor of another name keeps both
        // its place and the settings of its request.
        if (!managerOwns)
            return RC_OK;
        // The code is kept before the clearing, so the caller learns whether the requestor was
        // written; the code of the clearing is dropped.
        const int result = setString(ZORBTOOLS_NS, kRequestor, kAdministrator);
        clearNonPendleMode();
        return result;
    }
    // For the remaining states the switch decides: "Installing" with the switch on gives the
    // request to the manager, with it off nothing changes.
    if (!queued)
        return RC_OK;
    KAVO_LOG(CLogger::INFO, QStringLiteral("In l_bVantorQueuedUpdatesEnabled condition"));
    return setString(ZORBTOOLS_NS, kRequestor, kHalyard);
}

// Copies the manager's request when it is due, then rebuilds the schedule in either case. The code
// returned is that of the schedule's write; failed writes of the copy are only logged.
int CToviInterface::syncOStoZorbTools(bool queueRoad)
{
    Lock lock(m_mutex);
    // Declared before the first return so that the early failures flush too. Being declared after
    // the lock, it is destroyed first and sends while the lock is still held.
    const ActiveHealthFlush flush;
    if (!m_serverSettingsPresent)
        return RC_FAILURE;
    bool ok = false;
    const HSharedPtr installState = m_serverSettings.gh(kInstallState, ok);
    if (!installState) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Could not get Install state from HALYARD namespace"));
        return RC_FAILURE;
    }
    const QString managerState = installState->gs(kState, ok);
    // Read before the copy, which overwrites this very member with the manager's state.
    const QString requestStatus = getString(ZORBTOOLS_SETTINGS_NS, kRequestStatus);
    if (copyDue(queueRoad, managerState, requestStatus))
        copyManagerRequest(*installState, managerState, queueRoad);
    // A new object, so that nothing of an earlier schedule is carried along in it.
    HSharedPtr schedule(new CHIntent());
    setScheduleInfo(managerState, m_serverSettings, schedule);
    return setHIntent(ZORBTOOLS_SETTINGS_NS, QStringLiteral("Schedule"), schedule);
}

// Whether the manager's request is to be copied; on the way the manager's
// queued-update switch is taken over where the copy reads it.
bool CToviInterface::copyDue(bool queueRoad, const QString& managerState, const QString& requestStatus)
{
    if (same(managerState, "Uninitialized"))
        return false;
    bool typeRead = false;
    const QString installType = m_serverSettings.gs(kInstallType, typeRead);
    // Worked out and logged ahead of the comparison of states, so the refusal is told even when
    // that comparison ends the check.
    const bool offlineRefused = same(installType, "FirmwareOnlyOffline") && !m_offline;
    if (offlineRefused)
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Not syncing the values from HALYARD, as Environment is Online but the request is Offline"));
    // Equal texts mean this state was copied before, since the copy stores the manager's state as
    // the request status. Off the queue road there is no such stop, and a "Pending" request is
    // copied at each call.
    if (queueRoad && same(requestStatus, managerState)) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral(
                     "Not syncing the values from HALYARD, as the State in KAVO Settings and HALYARD namespace "
                     "are same."));
        return false;
    }
    if (offlineRefused)
        return false;
    if (queueRoad || m_adapter.isVrel10OrHigher()) {
        bool present = false;
        const bool queued = m_serverSettings.gb(kQueuedUpdates, present);
        // Without the switch in the manager's document there is no copy at all, while a failed
        // write of it below is logged and the check goes on.
        if (!present)
            return false;
        const int result = setBool(ZORBTOOLS_SETTINGS_NS, kQueuedUpdates, queued);
        if (result != RC_OK)
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Setting EnableVantorQueuedUpdates in KAVO settings failed and retCode = %1").arg(result));
    } else if (!typeRead) {
        return false;
    }
    // The queue road follows the request through its later states, the other road only picks up a
    // new one: "Installing" is copied with queueRoad set and not without it.
    return same(managerState, "Pending") || (queueRoad && !same(managerState, "Idle"));
}

// Every row runs whatever the earlier ones gave; a failure is logged with
// its code where the row has a text for it.
void CToviInterface::copyManagerRequest(const CHIntent& installState, const QString& managerState, bool queueRoad)
{
    // One write with its log texts. The rows are collected first and run together at the end, so
    // their order in the list is the order of the writes.
    struct Row
    {
        std::function<int()> write;
        QString failure;        // with %1 for the code; "" for none
        QString success = {};   // logged on 0 (active-health severity 7)
        QString after = {};     // logged whatever the write gave (severity 7)
    };
    const QString settings = ZORBTOOLS_SETTINGS_NS;
    bool ok = false;
    const QString installType = m_serverSettings.gs(kInstallType, ok);
    const bool offlineRequest = same(installType, "FirmwareOnlyOffline");
    const QString stateMessageId = installState.gs(kMessageId, ok);
    const HIntentList stateMessageIds = installState.ghl(kAdditionalMessageIds, ok);
    QString baseline = m_serverSettings.gs(QStringLiteral("BaselineUri"), ok);
    // The word "null" counts as no baseline, like an empty text. "None" is the mark that
    // checkUpdateMode reads as an empty baseline.
    if (baseline.isEmpty() || same(baseline, "null"))
        baseline = QStringLiteral("None");
    // Follows the install type of the request, not the environment the program runs in.
    const QString mode = offlineRequest ? QStringLiteral("Offline") : QStringLiteral("Online");
    const auto text = [&](const QString& member, const QString& value) {
        // Captured by value because the write runs in the loop at the end, when the temporary
        // strings passed for member and value no longer exist.
        return [this, settings, member, value] { return setString(settings, member, value); };
    };
    const auto messageIds = [this, settings, stateMessageIds] {
        return setHIntentList(settings, kAdditionalMessageIds, stateMessageIds);
    };

    std::vector<Row> rows;
    rows.push_back({text(kRequestStatus, managerState), "Setting requestStatus in KAVO settings failed and retCode = %1",
                    QStringLiteral("Successfully set the requestStatus in KAVO settings to %1").arg(managerState)});
    rows.push_back({[this, settings] { return setBool(settings, QStringLiteral("IgnoreWarnings"), true); },
                    "Setting ignoreWarnings in KAVO settings failed and retCode = %1"});
    // The queue road clears the baseline and takes over the manager's message ID. The other road
    // takes the baseline and clears the message ID and the via mode. The additional message IDs
    // are copied on both.
    if (queueRoad) {
        rows.push_back({text("UriBaseline", "None"), "Clearing UriBaseline in KAVO settings failed and retCode = %1"});
        rows.push_back({text("UriBaselineVersion", ""),
                        "Clearing UriBaselineVersion in KAVO settings failed and retCode = %1"});
        rows.push_back({text(kMessageId, stateMessageId), "Syncing MessageID to KAVO settings failed and retCode = %1"});
        rows.push_back({messageIds, "Syncing Additional MessageIDs to KAVO settings failed and retCode = %1"});
    } else {
        rows.push_back({text("UriBaseline", baseline), "Setting UriBaseline in zorbkavo settings failed and retCode = %1"});
        rows.push_back({text("UriBaselineVersion", ""),
                        "Resetting UriBaselineVersion in KAVO settings failed and retCode = %1"});
        rows.push_back({text(kMessageId, ""), "Resetting MessageID in KAVO settings failed and retCode = %1"});
        rows.push_back({messageIds, ""});
        rows.push_back({text(kViaMode, ""), ""});
    }
    rows.push_back({[this, settings] {
                        // A fresh object, so the options hold just the four members that
                        // setInstallForceType puts in.
                        HSharedPtr options(new CHIntent());
                        setInstallForceType(m_serverSettings, options);
                        return setHIntent(settings, QStringLiteral("InstallationOptions"), options);
                    },
                    "Setting InstallationOptions in KAVO settings failed and retCode = %1"});
    if (m_offline) {
        const int wait = m_serverSettings.gi(QStringLiteral("WaitTimeInSeconds"), ok);
        // A failure is only told when a wait time of the manager's was lost.
        rows.push_back({[this, settings, wait, ok] {
                            // A wait time the manager does not give is written as 0, so that one
                            // from an earlier request does not stay in force.
                            return setInteger(settings, QStringLiteral("WaitTimeInSeconds"), ok ? wait : 0);
                        },
                        ok && wait != 0 ? QStringLiteral("Failed to set WAITTIMEINSECONDS in KAVO settings") : QString()});
    }
    // The text is filled in two rounds: here %1 becomes the mode and %2 becomes a new "%1", which
    // the loop replaces with the code. For "Offline" and a code of 1 the log ends up with "to
    // offline" and "retCode = 1".
    rows.push_back({text("OperationMode", mode),
                    QStringLiteral("Setting OperationMode to %1 in KAVO settings failed and retCode = %2")
                        .arg(mode.toLower(), QStringLiteral("%1")),
                    QString(), QStringLiteral("Vantor Interface : Set the Operation mode to %1").arg(mode)});

    for (const Row& row : rows) {
        const int result = row.write();
        // The text for the wait time has no place for a code, and calling arg on it would make Qt
        // print a warning.
        if (result != RC_OK && !row.failure.isEmpty())
            KAVO_LOG(CLogger::ERROR, row.failure.contains(QLatin1String("%1")) ? row.failure.arg(result) : row.failure);
        if (result == RC_OK && !row.success.isEmpty())
            KAVO_LOG(CLogger::INFO, row.success, 7);
        if (!row.after.isEmpty())
            KAVO_LOG(CLogger::INFO, row.after, 7);
    }
}

// Turns the install type and the force switch into four flags. A null options pointer gets a new
// object, and an install type not known here leaves all four false even with force on.
int CToviInterface::setInstallForceType(COperatingSystemSettingsNS& serverSettings, QSharedPointer<CHIntent>& options)
{
    Lock lock(m_mutex);
    bool ok = false;
    const QString installType = serverSettings.gs(kInstallType, ok);
    const bool force = serverSettings.gb(QStringLiteral("ForceInstall"), ok);
    const bool firmwareOnly = same(installType, "FirmwareOnly") || same(installType, "FirmwareOnlyOffline");
    const bool withDrivers = same(installType, "FirmwareAndOSDrivers");
    if (!options)
        options.reset(new CHIntent());
    // "FirmwareOnly" without force sets just FirmwareOnly; force adds Rewrite and Downgrade.
    // "FirmwareAndOSDrivers" sets nothing without force and all four with it.
    const struct
    {
        const char* member;
        bool value;
    } members[] = {
        {"Rewrite", force && (firmwareOnly || withDrivers)},
        {"Downgrade", force && (firmwareOnly || withDrivers)},
        {"FirmwareOnly", firmwareOnly || (force && withDrivers)},
        {"SoftwareOnly", force && withDrivers},
    };
    // False values are written as well, so a reader finds each flag present.
    for (const auto& m : members)
        options->amm(QString::fromLatin1(m.member), m.value);
    return RC_OK;
}

// Puts the request members back to their idle values. The writes do not depend on each other, and
// only the code of the last one is returned.
int CToviInterface::clearNonPendleMode()
{
    Lock lock(m_mutex);
    const QString settings = ZORBTOOLS_SETTINGS_NS;
    // Also lets a later request through: copyDue compares this text with the manager's state on
    // the queue road, and a leftover equal one would hold the copy back.
    setString(settings, kRequestStatus, QStringLiteral("Idle"));
    setString(settings, kMessageId, QString());
    setHIntentList(settings, kAdditionalMessageIds, HIntentList());
    setString(settings, QStringLiteral("UriBaseline"), QStringLiteral("None"));
    return setString(settings, QStringLiteral("UriBaselineVersion"), QString());
}

// Checks the document as it is cached, without reading it again, so a caller who needs the present
// state refreshes it first.
int CToviInterface::validateHalyardNameSpace()
{
    Lock lock(m_mutex);
    return HalyardSettingsCheck::validate(m_serverSettings);
}
