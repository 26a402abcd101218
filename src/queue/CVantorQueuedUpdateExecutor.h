#pragma once
// The deployment of the controller task-queue mode (the queued mode): one
// run of execute is one pass over the controller's update task queue, in
// the queue's order, each item read afresh. "DEPLOY" and "DEPLOYREBOOT" in
// the queued mode, the service's automatic deployment and the deploy finish
// after a self-update (with the update's return code) run it.
//
// Per item, by its state, by whether the host agent may apply it
// ("RuntimeAgent" among its appliers) and by its schedule window:
//
//   Pending, agent, window open     taken: PATCH "InProgress" + "!KAVO!", then
//                                   ApplyUpdate installs, Wait sleeps its
//                                   "WaitTimeSeconds" (more than a day is
//                                   "Exception" with "UpdateBadParameter",
//                                   nothing waited), ResetServer resets (or
//                                   is "Canceled" after a failure), anything
//                                   else is "Exception"; PATCH of the outcome
//   Pending, agent, window over     PATCH "Expired"; the pass ends
//   Pending, window not yet open    the pass ends, the item untouched
//   Pending, not agent, open        a reset is the controller's (boot time
//                                   recorded, pass ends); an item only the
//                                   system firmware applies ends the pass with
//                                   a reset; others are waited for (1 hour)
//   InProgress, agent               left by an earlier run: a self-update is
//                                   completed, an install recovered as
//                                   "Exception", a reset completed once the
//                                   host has rebooted; PATCHed, the pass goes on
//   InProgress, not agent           waited for
//   Complete                        its result judged (failure, reboot)
//   Expired, Exception, unreadable  failure; the pass ends (an item that was
//                                   not found is waited for)
//
// The pass ends with the reboot decision (resetServer through the reboot
// sub-executor when a reboot is needed and allowed) and writes the bare
// message ID of the outcome (84 reboot required, 86 completed) into
// "Settings"/"MessageID". Its result: 0 done; 93 when an item failed
// (exit status 1, MessageID 86 all the same); 1 when an item could not be
// written back or a wait ran out; 14 (49) when refused; the clear-staging
// result when the staging directory could not be prepared.
//
// Every wait of the pass listens for the service's stop: the stop ends it
// within a second, and the pass then ends where it stands (1), with no
// further item, no outcome for a Wait it cut short (the item stays as
// taken) and no reboot decision.
//
// The write-back body is one record reused for the whole pass; every item's
// write starts from an empty body, so nothing of one item reaches another.
#include "CCommandExecutor.h"
#include "RetCode.h"

#include <QSharedPointer>
#include <QString>

class CInstall;
class CSecurityUtility;
class CToviAdapter;
class CVantorUpdateTask;

class CVantorQueuedUpdateExecutor : public CCommandExecutor
{
public:
    // The command of an item.
    enum command { ApplyUpdate = 0, ResetServer = 1, ResetBmc = 2, HardPowerCycle = 3, Wait = 4, Other = 5 };

    // `rebootWhenRequired`: the executor may reset the host after the queue
    // (DEPLOYREBOOT); recorded as "Settings"/"RebootAllowed" by a deploy,
    // read back when a self-update is completed. `offlineEnvironment`: the
    // operation mode must be "Offline". `returnCodeText`: the deploy
    // finish's return code ("" for a deploy).
    CVantorQueuedUpdateExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, CToviAdapter& toviAdapter,
                                QSharedPointer<CCommandExecutor> clearStagingExecutor,
                                QSharedPointer<CCommandExecutor> rebootExecutor,
                                QSharedPointer<CSecurityUtility> securityUtility, bool rebootWhenRequired,
                                bool offlineEnvironment, QString returnCodeText);
    ~CVantorQueuedUpdateExecutor() override;

    // The admission check: operation mode against the environment, no
    // deployment engine running, and an "OS Administrator" request or one
    // that is "Staged", "Installing", "InstalledPendingReboot" or
    // "Scheduled" (any case). A refusal is printed.
    bool isCommandAllowed() override;
    // The pass (CVantorQueuedUpdatePass.cpp).
    int execute() override;

    // "ApplyUpdate" ... "Wait" without regard to case; 5 for anything else.
    static command getCommandEnumFromString(const QString& text);
    // The same spellings, "unknown" for 5, "" beyond.
    static QString getCommandStringFromEnum(command value);
    // "ZORBKAVO"/"IsSelfUpdate"; the item is not read.
    bool isSelfUpdateSet(QSharedPointer<CHIntent> item);
    // The record's "updatableby" holds "RuntimeAgent" or "MIREL/KAVO" (any case).
    static bool updatableByAgent(QSharedPointer<CHIntent> record);
    // The record's "updatableby" is exactly ["Uefi"] (any case).
    static bool updatableByUefiOnly(QSharedPointer<CHIntent> record);

    // ---- One item (CVantorQueuedUpdateApply.cpp) ------------------------------
    // Downloads, checks and installs the item's component and fills the
    // write-back body: 0 or the installation's code when it ended
    // "Complete", 93 when the item ended "Exception" (also when the
    // installation reported a result that is no success).
    int applyUpdateQueueItem(QSharedPointer<CHIntent> item);
    // The self-update item after the program restarted: "Complete" (or
    // "Exception" for the return code 93) with "Success"; 0.
    int completeSelfUpdate(QSharedPointer<CHIntent> item);
    // An item this host took and never finished ("!KAVO!" leads its result
    // log, blanks and case aside): "Exception" with "UpdateFailed", 93;
    // else an empty body and 1.
    int recoverComponentState(QSharedPointer<CHIntent> item);
    // Writes the configuration file {"FileName", "Content"}: false for a null
    // document, a name that is not absolute, holds ".." or is a link, or a
    // file that cannot be written.
    bool generateComponentConfigFile(QSharedPointer<CHIntent> document);
    // The first three "."-parts as numbers (a missing or odd part reads 0);
    // equal versions ask for a rewrite (never on this host).
    bool checkForUpgrade(const QString& available, const QString& installed, const QString& packagePath);
    static void convertRetCodeState(int retCode, QString& state);
    // The last 2048 bytes of the text's Latin-1 form, up to a NUL.
    static QString getCompLogFor2048Bits(const QString& text);

    // ---- Waits, window and reset (CVantorQueuedUpdateWaits.cpp) ---------------
    // 91 open, 92 not yet open, 90 over, by the controller's clock ("StartAfter"
    // and "Expire"; a time that does not parse comes before every valid one).
    int withinSchedule(QSharedPointer<CHIntent> item);
    // Polls the item every 30,000 ms until it is Complete, Expired or
    // Exception (0, its result folded into the cumulative flags), for an
    // hour or until the service stops (1).
    int waitForTaskQueueCompletion(const QString& uri);
    bool isComponentUpdateFailed(QSharedPointer<CHIntent> item);
    bool isComponentUpdateRequiresReboot(QSharedPointer<CHIntent> item);
    // The host booted more than 5 s after the boot time recorded in
    // "LastBootUptime" (none recorded: false).
    bool requiredRebootDetected();
    // Records the boot time and resets the host through the reboot
    // sub-executor when allowed; otherwise says why.
    void resetServer();
    // An update-result name that holds one of the names of success
    // ("Success", "SystemResetRequired", "AlreadyUpToDate" ...; any case).
    // The high-security offline deploy judges its packages by it too.
    static bool isSuccessfulResult(const QString& messageId);

private:
    // How the handling of one queue member lets the pass go on.
    enum class Flow { Next, Stop };
    // The handlers of the pass (CVantorQueuedUpdatePass.cpp).
    Flow handleMember(const QString& uri);
    Flow handlePending(QSharedPointer<CHIntent> item, const QString& uri, bool agent);
    Flow takePendingItem(QSharedPointer<CHIntent> item, const QString& uri);
    Flow expireItem(QSharedPointer<CHIntent> item, const QString& uri);
    Flow handleAppliedElsewhere(QSharedPointer<CHIntent> item, const QString& uri);
    void handleInProgress(QSharedPointer<CHIntent> item, const QString& uri);
    void judgeCompleted(QSharedPointer<CHIntent> item);
    Flow waitFor(QSharedPointer<CHIntent> item, const QString& uri);
    Flow cumulative();
    void recordFirstPending();
    // How a Wait item's wait went: the whole time, refused as longer than
    // the longest a wait may take (nothing waited), or ended by the stop.
    enum class WaitOutcome { Waited, Refused, Stopped };
    WaitOutcome runWait(QSharedPointer<CHIntent> item);
    void finishPass();
    // Makes the staging directory ready for the pass: 0, or the clear-staging
    // result / 1 when it cannot be.
    int prepareStaging();
    // PATCHes the body to the item: true when the controller took it.
    bool writeBack(const QString& uri);
    // The body of an item's outcome, started empty when `fresh`.
    void setBody(const QString& state, const QString& resultLog, const QString& messageId, bool fresh);
    void setResult(const QString& messageId);
    void setMessageId(RetCode code);
    void failItem(const QString& messageId);

    CToviAdapter& toviAdapter;                        // the process's REST adapter
    QSharedPointer<CCommandExecutor> clearStagingExecutor;   // empties the staging directory
    QSharedPointer<CCommandExecutor> rebootExecutor;  // resets the host
    CVantorUpdateTask* updateTask;                    // owned; the queue's reader and writer
    QString stagingDirectory;                         // where components are downloaded; read by execute
    bool rebootWhenRequired;                          // the host may be reset after the queue
    bool cumulativeReboot = false;                    // a reboot is needed after the pass
    bool cumulativeFailure = false;                   // an item of the pass failed
    bool offlineEnvironment;                          // the operation mode must be "Offline"
    QString returnCodeText;                           // the deploy finish's return code; "" otherwise
    CInstall* installer;                              // owned; installs one component
    QSharedPointer<CHIntent> writeBackBody;           // the body of every write-back of the pass
    QSharedPointer<CSecurityUtility> securityUtility; // kept for the executor's life, not called
    RetCode finalRetCode = RC_FAILURE;                // the outcome written at the end: 85, 84 or 86

    // State of one pass, reset when it starts.
    struct Pass
    {
        int result = RC_OK;             // the last result an item's handling left
        bool firstPendingDone = false;  // the first taken item's settings are written
        bool firmwareOnly = false;      // the pass ended at an item only the system firmware applies
        bool writeBackFailed = false;   // an item could not be written back
        bool stagingReady = false;      // the staging directory passed its rule in this pass
    } pass;
};
