// The schedule window of an item, the wait for an item that someone else
// applies, the reading of an item's result, and the server reset.
#include "CVantorQueuedUpdateExecutor.h"

#include "ApplicationWait.h"
#include "CClockTimer.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CVantorUpdateTask.h"
#include "GlobalConstants.h"
#include "LoggableText.h"
#include "RebootTimes.h"
#include "RecordMask.h"
#include "ToviLinks.h"

namespace {

// With one poll every 30 s, the one-hour limit leaves room for about 3600000 / 30000 = 120 polls;
// time spent in the GETs counts too, so there may be fewer.
const int kPollMs = 30000;
const int64_t kWaitLimitMs = 3600000;
const int kManagerWaitMs = 30000;

// Compares whole strings, so "NONE" matches "none" but "none yet" does not; isSuccessfulResult, by
// contrast, looks for a word anywhere in the text.
bool isOneOf(const QString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A null record reads as an empty text, so callers need to test for emptiness alone.
QString member(const QSharedPointer<CHIntent>& record, const char* name)
{
    bool ok = false;
    return record ? record->gs(QLatin1String(name), ok) : QString();
}

// The item's result message; "" without a "result".
QString resultMessage(const QSharedPointer<CHIntent>& item)
{
    bool ok = false;
    const QSharedPointer<CHIntent> result = item ? item->gh(QStringLiteral("result"), ok) : QSharedPointer<CHIntent>();
    return result ? result->gs(QStringLiteral("MessageId"), ok) : QString();
}

// Needed beside resultMessage, whose "" does not tell a missing result from a result with an empty
// MessageId. Only the returned pointer counts here; the ok flag is not looked at.
bool hasResult(const QSharedPointer<CHIntent>& item)
{
    bool ok = false;
    return item && item->gh(QStringLiteral("result"), ok);
}

QString contentsText(const QSharedPointer<CHIntent>& item)
{
    return QStringLiteral("Task Queue Item Contents : [%1]").arg(item ? RecordMask::loggable(*item) : QString());
}

} // namespace

// Searches for each known word inside the message, so text before or after it does not matter. The
// reboot and reset words belong to the list: an update that still needs a restart has succeeded,
// and isComponentUpdateRequiresReboot picks out the reboot case afterwards.
bool CVantorQueuedUpdateExecutor::isSuccessfulResult(const QString& messageId)
{
    for (const QString& success : {UpdateSuccessOnly, UpdateSuccess, UpdateRebootRequired, UpdateDeviceResetRequired,
                                   UpToDate, UpdateResetRequired, FWFlashTPMOverrideEnabled})
        if (messageId.contains(success, Qt::CaseInsensitive))
            return true;
    return false;
}

// Compares the item's window with the controller's clock, not the host's. An empty StartAfter or
// Expire leaves that side of the window unbounded. With StartAfter 10:00 and Expire 12:00, 09:00
// gives not started, 11:00 open and 13:00 expired.
int CVantorQueuedUpdateExecutor::withinSchedule(QSharedPointer<CHIntent> item)
{
    const QDateTime now = RebootTimes::iso(toviInterface().getVantorCurrentTime());
    const QString startAfter = member(item, "StartAfter");
    const QString expire = member(item, "Expire");
    const bool over = !expire.isEmpty() && RebootTimes::earlier(RebootTimes::iso(expire), now);
    // Expiry wins over a start still to come: with StartAfter 14:00, Expire 12:00 and a clock at
    // 13:00 the answer is expired, so nobody waits for a window that can no longer open.
    if (!startAfter.isEmpty() && RebootTimes::earlier(now, RebootTimes::iso(startAfter)))
        return over ? RC_SCHEDULE_WINDOW_EXPIRED : RC_SCHEDULE_WINDOW_NOT_STARTED;
    return over ? RC_SCHEDULE_WINDOW_EXPIRED : RC_SCHEDULE_WINDOW_OPEN;
}

// Polls until the item reaches a final state, then folds its result into cumulativeFailure and
// cumulativeReboot. RC_OK means only that the item ended: Expired and Exception end it too, and a
// failed update shows in cumulativeFailure, not in the return code. A service stop or a timeout
// returns RC_FAILURE and leaves both flags as they were.
int CVantorQueuedUpdateExecutor::waitForTaskQueueCompletion(const QString& uri)
{
    CClockTimer timer;
    timer.start();
    QSharedPointer<CHIntent> item;
    for (int polls = 1;;) {
        const int code = updateTask->getUpdateTaskQueueItem(uri, item);
        bool ok = false;
        // No null test is needed, since getUpdateTaskQueueItem puts a new record into item before
        // anything can fail.
        const int state = item->gi(QStringLiteral("state"), ok);
        // The state alone is not enough: when the component entry cannot be read, the item carries
        // its state but the code is not RC_OK, and polling goes on. An unrecognised state text
        // reads as 0 (Unknown) and also keeps the loop going.
        if (code == RC_OK && ok
            && (state == CVantorUpdateTask::Complete || state == CVantorUpdateTask::Expired
                || state == CVantorUpdateTask::Exception))
            break;
        if (!ApplicationWait::sleepUnlessStopped(kPollMs)) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("The service stops: the wait for %1 ends").arg(ToviLinks::loggable(uri)));
            return RC_FAILURE;
        }
        // A poll stands for half a minute, hence polls / 2: the message at count 20 says 10
        // minutes, the one at 40 says 20.
        if (++polls % 20 == 0)
            printUserMessage(QStringLiteral("Waited for the Vantor task queue for %1 minutes").arg(polls / 2), true,
                             true, Information, 0);
        if (timer.elapsed() >= kWaitLimitMs) {
            // After a failed GET of the item its record is empty and has no Filename to show, so
            // this message names the URI instead.
            if (code == RC_HTTP_404)
                printUserMessage(QStringLiteral("GET command for %1 failed with return code 404, Task queue URI might "
                                                "have deleted. Please retry the operation to update other pending task "
                                                "queue items.")
                                     .arg(ToviLinks::loggable(uri)),
                                 true, true, Error, 0);
            else
                printUserMessage(QStringLiteral("Component %1 not completed within one hour timeout period")
                                     .arg(LoggableText::of(member(item, "Filename"))),
                                 true, true, Error, 0);
            return RC_FAILURE;
        }
    }
    printUserMessage(
        QStringLiteral("Component [%1] deployment completed").arg(LoggableText::of(member(item, "Filename"))), true,
        true, Error, 0);
    // Both flags cover all items waited for so far. The first failure is final and clears the
    // reboot flag: if item 1 needs a reboot and item 2 fails, cumulativeReboot goes back to false
    // and item 3 is no longer examined.
    if (!cumulativeFailure) {
        cumulativeFailure = isComponentUpdateFailed(item);
        if (cumulativeFailure)
            cumulativeReboot = false;
        else if (!cumulativeReboot)
            cumulativeReboot = isComponentUpdateRequiresReboot(item);
    }
    return RC_OK;
}

bool CVantorQueuedUpdateExecutor::isComponentUpdateFailed(QSharedPointer<CHIntent> item)
{
    KAVO_LOG(CLogger::INFO, contentsText(item));
    // An item without a result is not counted as failed; a result counts as failed unless its
    // message holds one of the success words.
    return hasResult(item) && !isSuccessfulResult(resultMessage(item));
}

bool CVantorQueuedUpdateExecutor::isComponentUpdateRequiresReboot(QSharedPointer<CHIntent> item)
{
    KAVO_LOG(CLogger::INFO, contentsText(item));
    return hasResult(item) && resultMessage(item).contains(UpdateRebootRequired, Qt::CaseInsensitive);
}

// Tells whether the host has restarted since resetServer stored its boot time in LastBootUptime,
// by comparing that text with the present boot time.
bool CVantorQueuedUpdateExecutor::requiredRebootDetected()
{
    QDateTime hostBoot;
    CGlobal::getLastBootTime(hostBoot);
    const QString recorded = toviInterface().getString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"));
    if (recorded.isEmpty() || isOneOf(recorded, {"none"})) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Last reboot time is not set, reboot is not yet performed"));
        return false;
    }
    if (!RebootTimes::bootedSince(recorded, hostBoot))
        return false;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Requested reboot is already performed"));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Recorded last boot time : %1").arg(recorded));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Actual last boot time   : %1").arg(RebootTimes::text(hostBoot)));
    return true;
}

// Passes the request through several gates: a readable boot time, permission to reboot, and, for
// the requestors listed below, the state InstalledPendingReboot. Only when they are passed does
// rebootExecutor run; otherwise the user is told why not.
void CVantorQueuedUpdateExecutor::resetServer()
{
    CToviInterface& tovi = toviInterface();
    QDateTime hostBoot;
    const bool known = CGlobal::getLastBootTime(hostBoot);
    // Stored before any reboot can start, because requiredRebootDetected needs the old boot time
    // for its comparison. An unknown time overwrites an earlier value with an empty text, which
    // that method reads as no reboot requested.
    tovi.setString(ZORBTOOLS_NS, QStringLiteral("LastBootUptime"), known ? RebootTimes::text(hostBoot) : QString());
    if (!known) {
        printUserMessage(QStringLiteral("Reset server request is not processed by KAVO as server uptime is empty or "
                                        "cannot be read"),
                         true, true, Information, 0);
        return;
    }
    // Without permission to reboot, the return code still reports that one is required, and the
    // messages tell the user how to start it.
    if (!rebootWhenRequired) {
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
        setMessageId(finalRetCode);
        printUserMessage(QStringLiteral("Reset server request is not processed by KAVO"), true, true, Information, 0);
        printUserMessage(QStringLiteral("Set the kavo service mode to autodeployreboot using command kavo -set "
                                        "mode=autodeployreboot or issue kavo -deployreboot ondemand command"),
                         true, true, Information, 0);
        return;
    }
    const QString requestor = tovi.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor"));
    // Any other requestor has no state to wait for, so the reboot starts at once, with the return
    // code and message ID set beforehand.
    if (!isOneOf(requestor, {"ZORBE Halyard", "ZorbHalyard", "Vantor Tessary"})) {
        printUserMessage(QStringLiteral("Processing reset server request"), true, true, Information, 0);
        finalRetCode = RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED;
        setMessageId(finalRetCode);
        rebootExecutor->execute();
        return;
    }
    QString status = tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    if (!isOneOf(status, {"InstalledPendingReboot"})) {
        printUserMessage(QStringLiteral("Current state is %1, KAVO will Wait for 30 seconds for the state to be moved "
                                        "to InstalledPendingReboot by Halyard.")
                             .arg(status),
                         true, true, Error, 0);
        // A stop ends the wait early; the state is then read as it stands.
        ApplicationWait::sleepUnlessStopped(kManagerWaitMs);
        // The syncs must come between the wait and the second read, so that a state changed
        // meanwhile can be seen. There is just one such retry; a state still different falls
        // through to the refusal at the end.
        tovi.syncFromTovi(true, true, true, true);
        tovi.syncOStoZorbTools(true);
        status = tovi.getString(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RequestStatus"));
    }
    if (isOneOf(status, {"InstalledPendingReboot"})) {
        printUserMessage(QStringLiteral("Operation requestor is %1 and state is %2 continue processing reset server "
                                        "request")
                             .arg(requestor, status),
                         true, true, Information, 0);
        rebootExecutor->execute();
        return;
    }
    printUserMessage(QStringLiteral("Operation requestor is %1 and state is %2, could not honor the reset server request")
                         .arg(requestor, status),
                     true, true, Information, 0);
    printUserMessage(QStringLiteral("Manually reboot the server or set the kavo service mode to autodeployreboot using "
                                    "command kavo -set mode=autodeployreboot or issue kavo -deployreboot ondemand "
                                    "command once the state is changed to InstalledPendingReboot by Halyard"),
                     true, true, Information, 0);
    setStatusAndMessageID(status, RC_REBOOT_COULD_NOT_BE_HONORED, {}, false, {}, {}, QString());
}
