#pragma once
// CToviInterface: the program's one way to its settings and state, which live
// as namespace documents in the management controller. It caches one
// document per namespace, fetches each on first use and writes every change
// through to the controller at once, by way of the REST adapter.
//
// Namespaces, named exactly (case included):
//
//   name                 first access                        when it fails
//   "ZORBKAVO"           GET; on 19 created from defaults     raises (*)
//   "Settings"           GET; on 19 created from defaults     raises (*)
//   "SystemInventory"    GET; on 19 the empty document PUT    raises (*)
//   "tasksettings"       manager's list copied in, then GET   raises (*)
//   "ZorbServerSettings" GET                                  "loaded" set all the same,
//                                                             "present" false, code returned
//   "halyardtasksettings" GET                                 code returned, fetched again next time
//   "updatetaskqueue"    GET at every access (Vrel10 and later; none before)
//   any other name       nothing: reads see an empty document, writes send nothing
//
//   (*) std::runtime_error with the text explaining why the controller does
//       not answer; the loaded flag stays false.
//
// Reads: the strict ones (bool, integer, number, string) raise
// std::runtime_error on an empty member name ("Field %1 is missing while
// reading from Vantor"), and on a member that is absent, of another kind or
// of a value the reader cannot hold, such as an integer beyond int ("Type
// mismatch when reading field %1 from Vantor"); a namespace that cannot be
// loaded gives false, 0, 0.0 or "". The lenient ones (string list, child,
// child list, hasMember) give an empty result instead, and hand out
// children detached from the cache.
//
// Writes: a scalar is skipped (0, no request) when the cache holds the member
// with the same kind and an equal value; otherwise the cache takes it
// (replacing a member of another kind) and the controller gets it: a PATCH
// of that one member with its MemberType, a PUT of the whole system
// inventory, a PATCH of the whole manager task settings. Children and child
// lists are always sent. A failed write returns the adapter's code and the
// cached member goes back to what it was, so that the same write a moment
// later is sent again rather than taken as done.
//
// The same object carries the update mode and task-queue count, the schedule
// state and its derivation from the manager's request, the mirror of the
// configuration tasks between the manager and the program, the refresh of
// the namespaces with the take-over of the manager's request and the mirror
// of the program's state back to it, and the additional message IDs.
//
// Threads: every public operation holds one recursive mutex for its whole
// duration (operations call one another), so the engine's progress watcher
// may write message IDs while the main thread works. A copy has its own
// documents, flags, states and mutex and the same adapter: its writes reach
// the controller but not the original's cache.
#include "CHalyardTaskSettingsNS.h"
#include "COperatingSystemSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CVantorTaskQueueNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "MemberType.h"
#include "RetCode.h"
#include "ScheduleState.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

class CToviAdapter;

class CToviInterface
{
public:
    // Nothing is fetched. The adapter is not owned and outlives the interface.
    CToviInterface(CToviAdapter& adapter, bool offline);
    CToviInterface(const CToviInterface& other);
    CToviInterface& operator=(const CToviInterface&) = delete;

    // The adapter the interface writes through (its controller generation).
    CToviAdapter& toviAdapter() const { return m_adapter; }

    // ---- Loading -------------------------------------------------------------
    // Loads the namespace when it is not loaded yet (see the table above):
    // 0, or the adapter's code for the server settings, the manager's task
    // settings and the task queue.
    int initialize(const QString& ns);
    // The next access fetches "ZORBKAVO", "Settings", "SystemInventory" or
    // "ZorbServerSettings" again; other names change nothing.
    void unInitialize(const QString& ns);
    // Whether the last fetch of the server settings succeeded (fetching them
    // first when they were never fetched).
    bool checkOSSettingsExists();

    // ---- Whole documents -----------------------------------------------------
    // The cache takes the document, then it is written; the adapter's code.
    // A document failing its check is not sent (1).
    int setZorbToolsSettingsNS(CZorbToolsSettingsNS document);
    int setZorbToolsNS(CZorbToolsNS document);
    int setZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS document);
    int setTaskSettingsNS(CTaskSettingsNS document);
    int setHalyardTaskSettingsNS(CHalyardTaskSettingsNS document);
    // A new, empty inventory in the cache and the controller.
    int clearZorbToolsSystemInventoryNS();
    // Copies of the cached documents, loading them first.
    CZorbToolsNS getZorbToolsNS();
    CZorbToolsSettingsNS getZorbToolsSettingsNS();
    COperatingSystemSettingsNS getOperatingSystemSettingsNS();
    CTaskSettingsNS getTaskSettingsNS();
    CHalyardTaskSettingsNS getHalyardTaskSettingsNS();
    // The inventory copied into `out`, logged, the active-health buffers
    // flushed; 0.
    int getZorbToolsSystemInventoryNS(CZorbToolsSystemInventoryNS& out);

    // ---- One member ------------------------------------------------------------
    bool getBool(const QString& ns, const QString& member);
    int getInteger(const QString& ns, const QString& member);   // a 64-bit value beyond int raises
    double getNumber(const QString& ns, const QString& member);
    QString getString(const QString& ns, const QString& member);
    QStringList getStringList(const QString& ns, const QString& member);
    HSharedPtr getHIntent(const QString& ns, const QString& member);
    HIntentList getHIntentList(const QString& ns, const QString& member);
    bool hasMember(const QString& ns, const QString& member);

    int setBool(const QString& ns, const QString& member, bool value);
    int setInteger(const QString& ns, const QString& member, int value);   // stored as a 64-bit integer
    int setNumber(const QString& ns, const QString& member, double value);
    int setString(const QString& ns, const QString& member, const QString& value);
    int setHIntent(const QString& ns, const QString& member, const HSharedPtr& child);
    int setHIntentList(const QString& ns, const QString& member, const HIntentList& list);

    // The tool namespace's provider type: "@odata.type" on Vrel10 and later,
    // "Type" before; empty when not readable as a string.
    QString getZorbKavoProviderType();
    // The non-empty "MessageID" texts of the records, in order.
    static QStringList getAddMsgIDStrList(HIntentList records);

    // ---- Configuration tasks (CToviInterfaceTaskSettings.cpp) ------------------
    // The manager's task list replaces the program's: the write's code, or 1
    // (WARN) when the manager's document fails its check or has no list.
    int syncTaskSettingsFromHalyard();
    // The program's whole list into the manager's document once the task at
    // taskIndex (from 0) exists: the write's code, or 1 ("Nothing to sync").
    int syncTaskSettingsToHalyard(int taskIndex);

    // ---- Offline log transfer (COfflineLogTransfer.h) ---------------------------
    // The engine's and the program's logs into the controller's BLOB store,
    // through the adapter alone: 0, 1, 60, 61 or 62.
    int gatherOfflineLogs(QString stagingDirectory, QString prefix);
    // The chunks of the archive: 0, or 1 with the count withdrawn.
    int writeGatherlogsToBlob(int chunkCount, QString stagingDirectory, QString archivePath,
                              QStringList& existingKeys);
    // Stores the count "0".
    void revertBlobWrite();

    // ---- Update mode (CToviInterfaceUpdateMode.cpp) ----------------------------
    // Update modes (RetCode values):
    //   1  the expanded read of a non-empty task queue failed
    //   81 queued updates on, queue empty      82 queued updates not in use
    //   83 an item pending   84 all done, host reboot required
    //   85 an item in progress   86 all done
    // Derives the mode from the queued-update switch and the task queue,
    // keeps it and returns it. A missing switch, baseline or message ID
    // raises the strict read's text and keeps the previous mode.
    int checkUpdateMode();
    // Reads the task queue and keeps its item count: 0 (empty), 1, 83, 85 or 86.
    int processVantorTaskQueue();
    int getUpdateMode();
    bool isPendleMode();                 // 83 to 86
    bool isVantorTaskQueueNonEmpty();    // the last count read > 0

    // ---- Schedule state (CToviInterfaceSchedule.cpp) -----------------------------
    int getScheduleState();
    // Keeps the state and publishes its word in the settings' "Schedule".
    void setScheduleState(int state);
    bool isScheduleRequest();
    static QString getScheduleStateString(int state);
    QString getScheduleStatus();
    // "Schedule"/"DateTime" and "Schedule"/"ScheduleOptions" of the cached
    // settings (nothing is fetched); the option defaults to
    // "StageImmediatelyAndRetryAtDeployTime".
    QString getScheduleTime();
    QString getScheduleOption();
    // The controller's clock, up to three tries 10 s apart; "" when it never
    // answers.
    QString getVantorCurrentTime();

    // ---- Schedule derivation (CToviInterfaceScheduleInfo.cpp) -------------------
    // The schedule state from the manager's state, install schedule and
    // message IDs; `schedule` (made when null) receives the six members of
    // the settings' "Schedule" child.
    void setScheduleInfo(QString managerState, COperatingSystemSettingsNS& serverSettings,
                         QSharedPointer<CHIntent>& schedule);

    // ---- The infrastructure manager (CToviInterfaceSync.cpp) -------------------
    // The manager ("ZorbHalyard") asks for a baseline in its server settings;
    // the program keeps its request in "Settings" and names the owner of the
    // request in the tool's "OperationRequestor". States, install types,
    // requestors and "None" compare without regard to case.
    //
    // Refresh: the chosen namespaces read again, in this order, the first
    // failed load ending it with its code:
    //   toolAndSettings  "ZORBKAVO", "Settings"; offline also the task
    //                    settings (0 and 19 carry on and become the result)
    //   serverSettings   "ZorbServerSettings" (19: the manager never wrote
    //                    it); offline also the manager's task settings (0, 19)
    //   taskQueue        the controller's task queue (its code becomes the
    //                    result, the refresh goes on)
    //   requestor        setOperationRequestor, then setLastOperationTime;
    //                    their codes are only logged
    int syncFromTovi(bool toolAndSettings, bool serverSettings, bool taskQueue, bool requestor);
    // Who owns the request, first rule that applies:
    //   "ZorbHalyard" and the manager's page failed its last load -> "OS Administrator"
    //   no InstallState in the cached server settings           -> unchanged
    //   State "Pending"                                          -> "ZorbHalyard"
    //   State "Uninitialized" after "ZorbHalyard"                -> "OS Administrator", clearNonPendleMode
    //   State "Uninitialized" otherwise                          -> unchanged
    //   EnableVantorQueuedUpdates true                           -> "ZorbHalyard"
    //   otherwise                                                -> unchanged
    // The write's code, 0 when nothing was written. Raises the strict read's
    // text when "OperationRequestor" is missing or no text.
    int setOperationRequestor();
    // Copies the manager's request into "Settings" (queueRoad: the program
    // goes the controller-queue road) and always ends with the settings'
    // "Schedule" derived from it; every write is tried whatever the earlier
    // ones gave. The schedule write's code, or 1 (nothing written) when the
    // server settings are not present or hold no InstallState. Flushes the
    // active-health buffers on every return.
    int syncOStoZorbTools(bool queueRoad);
    // The four installation options from InstallType and ForceInstall
    // (`options` made when null); 0.
    int setInstallForceType(COperatingSystemSettingsNS& serverSettings, QSharedPointer<CHIntent>& options);
    // Resets the request in "Settings": RequestStatus "Idle", MessageID "",
    // AdditionalMessageIDs empty, UriBaseline "None", UriBaselineVersion "",
    // in that order; the last write's code.
    int clearNonPendleMode();

    // ---- The mirror to the manager (CToviInterfaceMirror.cpp) -----------------
    // While the manager owns the request, the program's state goes into the
    // manager's InstallState. A fresh copy of the manager's page is read
    // first: when its state is the one the cache holds, the state (or with
    // messageOnly only the message ID) is written; when the manager changed
    // it behind the program, the program's request fails ("StageFailed",
    // "InstallFailed" or "ActivateFailed"), the state is written where the
    // guard allows, and the result is 16. 0 when the program does not own
    // the request or no mismatch was found, 1 when the fresh read failed, the
    // code of a failed status write.
    int syncZorbToolstoOS(bool messageOnly, bool viaPut);
    // A new InstallState (State, MessageID, the two optional members the
    // cached InstallState has, InstalledStateTimestamp from the controller's
    // clock): one PATCH of it, or with viaPut a fresh GET of the whole page
    // and a PUT of it with only InstallState changed. 1 (nothing sent) when
    // the guard refuses (controllerCopy, and with viaPut the page just read
    // as well, the one the PUT would write over) or the settings hold no
    // MessageID; a failed GET sends nothing and gives its code.
    int setHalyardState(COperatingSystemSettingsNS& controllerCopy, bool force, bool viaPut);
    // The guard: a manager's state may be overwritten unless it is
    // "Uninitialized" or a "Pending" the program has not seen yet (the cached
    // state is not "Pending" too); never when it cannot be read.
    bool isOverWriteOSSettingsNSState(COperatingSystemSettingsNS& controllerCopy, COperatingSystemSettingsNS& cached);
    // The two InstallState states compared without regard to case (0 when
    // equal); -1 when either is missing.
    int compareOSSettingsNSState(COperatingSystemSettingsNS& controllerCopy, COperatingSystemSettingsNS& cached);

    // ---- The manager's document check (HalyardSettingsCheck.h) ----------------
    // The cached server settings checked as they are (nothing is fetched; a
    // document never loaded is empty and passes): 0, or 1 with the refused
    // member logged.
    int validateHalyardNameSpace();

    // ---- Additional message IDs (CToviInterfaceMessageIds.cpp) ----------------
    // "AdditionalMessageIDs" of "Settings" becomes ten records: {MessageID,
    // MessageArgs} for messageId (no MessageArgs for empty args; with split
    // one argument per comma-separated part, empty parts kept), then nine
    // with an empty MessageID; then the settings are mirrored to the manager.
    // The list write's code, or the mirror's.
    int SetAdditionalMessageID(QString messageId, QString args, bool split);
    // Fetches "Settings" and PUTs it without "AdditionalMessageIDs"; with
    // alsoManager, while "ZorbHalyard" or "ZORBE Halyard" owns the request,
    // also the manager's page without InstallState/AdditionalMessageIDs. A
    // failed fetch sends nothing and gives its code; otherwise the settings
    // PUT's code, or the manager PUT's where one was sent.
    int clearAdditionalMessageIDNS(bool alsoManager);
    // The settings' MessageID and the controller's time as the manager's
    // InstallState (one PATCH) where the guard allows; 1 with nothing sent
    // when it does not or there is no MessageID.
    int syncMessageIDtoHalyard(COperatingSystemSettingsNS& controllerCopy);
    // The tool's "LastOperationTime": now, in UTC, ISO 8601 ending in "Z".
    void setLastOperationTime();

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // The namespaces by name.
    enum class Namespace {
        Tool,
        Settings,
        SystemInventory,
        TaskSettings,
        ServerSettings,
        HalyardTaskSettings,
        TaskQueue,
        None,
    };
    static Namespace namespaceOf(const QString& ns);

    // initialize without the lock.
    int load(Namespace ns);
    // The first access of a namespace that must load: fetched, created on
    // 19 when `create` is given, raising when it still fails.
    int loadOwn(bool& loaded, const std::function<int()>& fetch, const std::function<int()>& create);
    // Raises why the document could not be loaded: what its check refused
    // in it, or the adapter's explanation of why the controller does not
    // answer.
    [[noreturn]] void raiseUnloadable();
    // The cached document of a name, an empty one for any other name.
    const CHIntent& selectNSObject(Namespace ns) const;
    // The cached document that writes of a name go to; null for the task
    // queue and unknown names, which are never written.
    CHIntent* writableDocument(Namespace ns);
    // The document to read from after loading, or null when loading gave a
    // code.
    const CHIntent* loaded(const QString& ns);
    // Raises the type-mismatch text unless the member holds that kind (and
    // the missing-field text for an empty name).
    static void verifyType(const CHIntent& document, const QString& member, int kind);

    template <class T>
    T strictRead(const QString& ns, const QString& member, int kind, T (CHIntent::*read)(const QString&, bool&) const);
    // Whole documents: the cache replaced, then written; a copy after loading.
    template <class Document>
    int replaceAndWrite(Document& cached, const Document& document, int (CToviAdapter::*write)(Document&));
    template <class Document>
    Document loadedCopy(const Document& cached, Namespace ns);
    // The write of one member: loaded, compared when `read` is given,
    // stored, sent.
    template <class T>
    int writeMember(const QString& ns, const QString& member, const T& value, int kind, MemberType type,
                    T (CHIntent::*read)(const QString&, bool&) const);
    // The write of one stored member to the controller.
    int sendMember(Namespace ns, const QString& member, MemberType type);

    // The schedule state to move to for the manager's state; none to keep it.
    std::optional<ScheduleState> derivedScheduleState(const QString& managerState, const QString& option,
                                                      const QString& via, const QStringList& messageIds,
                                                      const QString& scheduledTime);
    // The scheduled time lies at least a minute behind the controller's clock.
    bool scheduledTimeHasPassed(const QString& scheduledTime);

    // Whether the manager's request is to be copied (the queued-update switch
    // is taken over on the way).
    bool copyDue(bool queueRoad, const QString& managerState, const QString& requestStatus);
    // The rows of the manager's request copied into "Settings".
    void copyManagerRequest(const CHIntent& installState, const QString& managerState, bool queueRoad);

    bool m_offline;                                     // "QUELLAN": the offline environment
    COperatingSystemSettingsNS m_serverSettings;        // cache of "ZorbServerSettings"
    CZorbToolsSettingsNS m_settings;                    // cache of "Settings"
    CZorbToolsSystemInventoryNS m_systemInventory;      // cache of "SystemInventory"
    CZorbToolsNS m_tool;                                // cache of "ZORBKAVO"
    CHalyardTaskSettingsNS m_halyardTaskSettings;       // cache of "halyardtasksettings"
    CTaskSettingsNS m_taskSettings;                     // cache of "tasksettings"
    CVantorTaskQueueNS m_taskQueue;                     // the last task queue read
    CToviAdapter& m_adapter;                            // not owned
    int m_taskQueueCount = 0;                           // item count of the last queue read
    // Loaded flags. A namespace is fetched while its flag is false; only
    // successful loads set them, except that the server settings count as
    // loaded after any first fetch, with "present" telling whether it worked.
    bool m_toolLoaded = false;
    bool m_settingsLoaded = false;
    bool m_systemInventoryLoaded = false;
    bool m_serverSettingsLoaded = false;
    bool m_serverSettingsPresent = false;
    bool m_halyardTaskSettingsLoaded = false;
    bool m_taskSettingsLoaded = false;
    int m_scheduleState = int(ScheduleState::Idle);    // any int; unknown values read as Idle
    int m_updateMode = RC_VANTOR_QUEUED_MODE_NOT_IN_USE; // a RetCode of the update-mode table
    mutable std::recursive_mutex m_mutex;               // held by every public operation
};
