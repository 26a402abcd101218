#pragma once
// The application object of kavo: one per process, created by the program
// entry, living until its tail. It holds the REST adapter and the namespace
// interface that every command of the run uses, runs the on-demand command
// (OnDemandRun.cpp) and, through startOnLinuxAsService (ServiceRun.cpp),
// the service's polling loop (ServicePolling.cpp) with its automatic passes
// (AutoMode.cpp, ProviderMigration.cpp). The process-wide wait that every
// subsystem uses, and the stop flag, are the executor library's
// (ApplicationWait.h); the object answers to them under its own names.
//
// The program never runs an event loop of its own: queued events are
// delivered only inside the waits.
#include "ApplicationWait.h"
#include "CClockTimer.h"
#include "CHIntent.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <cstdint>

class CZORBTOOLSApplication : public QCoreApplication
{
    Q_OBJECT

public:
    CZORBTOOLSApplication(int& argc, char** argv, bool offlineEnvironment, bool vrel10OrHigher);
    // The namespace interface goes first, then the REST adapter.
    ~CZORBTOOLSApplication() override;

    // ---- Stop signal and waits ---------------------------------------------
    // The service's stop flag: set only by the stop handler, never cleared.
    // It is the executor library's (ApplicationWait.h), which the lower
    // subsystems' waits read.
    static inline std::atomic<bool>& killSignalReceived = ApplicationWait::stopFlag;

    // The handler of SIGUSR1, SIGTERM, SIGINT and SIGHUP: sets the stop
    // flag and nothing else.
    static void killSignalHandler(int);
    // Installs the handler for the four with an empty mask and no flags;
    // answers true.
    static bool registerSignalhandler();
    static bool serviceTerminated() { return killSignalReceived.load(); }

    // The wait between two service ticks: the tool's polling interval in
    // minutes times 60 as the limit in milliseconds (5 when the interval
    // cannot be read).
    void waitForPollingInterval();
    // Whole cycles of up to one second of queued events and a five-second
    // sleep, until `limit` milliseconds have passed or the stop flag is set;
    // the flag also ends the sleep it finds running.
    static void waitForTimeElapsedOrKillSignal(int limit);

    // The process-wide wait (ApplicationWait::timeToWait), under the
    // application's name.
    static void timeToWait(int ms) { ApplicationWait::timeToWait(ms); }

    // ---- The service (ServicePolling.cpp) -----------------------------------
    // Writes the tool's "ServiceState" unless it holds the state already
    // (letter case ignored): 0, or the write's RetCode. Getter exceptions pass.
    int setServiceState(QString state);
    // One polling step: the self-update watch, then an automatic pass on the
    // first tick and whenever the polling interval has passed since the end
    // of the previous pass.
    void doPolling();
    // A self-update of the program is under way (the tool's
    // "SelfUpdateStatus", or "IsSelfUpdate" with the deployment engine still
    // running). Getter exceptions pass.
    bool isSelfUpdateInProgress();

    // ---- The on-demand run (OnDemandRun.cpp) ------------------------------
    // One on-demand command; returns its RetCode (33 or 0 is success).
    int executeOnDemandMode();
    // Every process argument, the program path first.
    void getArgumentsOnLinux(QStringList& list) const;
    // What became of the command's controller login.
    enum class Login {
        Usable,     // none given, or given and (for SET) stored or not needed
        Refused,    // longer than the channel's login carries: nothing used or stored
        NotStored,  // SET was to store it and did not (not taken, or not kept)
    };
    // Takes the controller login options out of the parameter records (no
    // executor ever sees them) and makes them the login of this run,
    // prompting for a missing password; for SET also tries and stores it.
    // Without a user name the stored login is loaded. A refused login
    // keeps the command from running; one not stored ends it with 1.
    Login handleVantorCredentials(int commandId, QSharedPointer<CHIntent> command, HIntentList& parameters);
    // The controller's and the host's facts as one framed table in the log;
    // nothing when neither is known.
    void logOSDetailsAndVantorDetails();
    // Ends the controller session the adapter holds (result not used).
    void callDeleteSession();

    // ---- Automatic mode (AutoMode.cpp, ProviderMigration.cpp) -------------
    // One automatic pass of the service, in a fresh numbered log file.
    void executeAutoMode();
    // The queued mode's automatic deployment by the tool's "Mode": a RetCode.
    int executePendleAutoMode();
    // The deploy-finish executor recovers an interrupted initialisation: its
    // result, 1 when it cannot be built.
    int recoverInitialisation();
    // The queued-update executor finishes a queued deployment after the
    // deploy-finish command: its result, 1 when it cannot be built.
    static int deployFinishForPendle(bool queuedMode, CToviInterface& toviInterface, CToviAdapter& adapter,
                                     bool offlineEnvironment, QString returnCode);
    // The importconfig executor reads a settings backup: 0, its result, or 1
    // when it cannot be built.
    static int importSettingsFromBackup(bool autoMode, CToviInterface& toviInterface, CToviAdapter& adapter,
                                        bool offlineEnvironment, QString fileName, bool importEverything);
    // Imports the settings backup an installation left, with everything,
    // when one GET of the tool's page (registering nothing) finds it lost
    // (404, or 204: never written), and deletes it once the import
    // succeeded; a page present deletes it unimported; any other answer
    // keeps it for the next command. A backup whose import failed is kept
    // beside it ("backup_cfg_restoring.dat") and imported by the next
    // restore whatever the page then holds. 1 when there is none or it was
    // not imported, else the import's result.
    static int restoreProvider(bool autoMode, CToviInterface& toviInterface, CToviAdapter& adapter,
                               bool offlineEnvironment);
    // Replaces a provider registered by an earlier program version (its
    // settings exported and imported again); for the current one, finishes
    // an offline operation mode. 0 or a RetCode; callers ignore it.
    int migrateProvider(bool autoMode);

    // The settings backup an installation takes and restoreProvider reads:
    // "backup_cfg_installing.dat" in "config" beside the canonical folder of
    // the program ("/opt/kavo/config"); empty when the program's folder
    // cannot be resolved.
    static QString installationBackupPath();
    // Its folder holds the settings, the request state and the inventory a
    // deployment restores: made 0700 when missing, and narrowed to 0700
    // whenever others may read it (the installed layout has it 0755). A
    // link or another user's folder there is left as it is (logged).
    static void protectInstallationBackupFolder();

    // ---- Environment --------------------------------------------------------
    // True exactly when "QUELLAN" is set to the decimal integer 1 (an offline
    // environment): "1" and "01" are, "true", "2" and "" are not.
    static bool readOfflineEnvironment();

    bool isOfflineEnvironment() const { return m_offlineEnvironment; }
    bool isVrel10OrHigher() const { return m_vrel10OrHigher; }
    CToviAdapter& toviAdapter() { return m_toviAdapter; }
    CToviInterface& toviInterface() { return m_toviInterface; }

private:
    // The update-mode gate of the on-demand run: sets the factory's queued
    // flag and answers whether the command must be skipped.
    bool skipForUpdateMode(int updateMode, int commandId, bool& queued);
    // The recovery guard: false (and the message) when the command must wait.
    bool passesRecoveryGuard();
    // The recovery file ends the pass unless its recovery works.
    bool recoveryEndsPass();
    // The Mode 86 rule: the reboot options of a finished queue.
    void keepRebootOptionsAfterQueue();
    // The pass of the polling step, an exception logged rather than ending
    // the service.
    void runAutoModeGuarded();

    // The polling step's clocks and flag, which live as long as the service
    // (one application object per process). A clock started again simply
    // restarts.
    struct PollingState
    {
        CClockTimer time;                 // polling clock: restarted after each pass
        int64_t timeElapsed = 0;          // its reading at the end of the previous tick, plus one; 0 before
        CClockTimer selfUpdateTimer;      // time since the self-update watch began
        bool isselfUpdateTimerRunning = false;  // the self-update watch is active
        bool selfUpdateGivenUp = false;   // the watch ended after six hours; not again while it is reported
    };

    CToviAdapter m_toviAdapter;         // the process's REST adapter
    CToviInterface m_toviInterface;     // the process's namespace interface, on the adapter
    bool m_offlineEnvironment;          // "QUELLAN" equal to 1
    bool m_vrel10OrHigher;              // controller of generation Vrel10 or later
    int m_argc;                         // copy of the process's argument count
    char** m_argv;                      // the process's argument vector, not copied
    PollingState m_polling;             // state of doPolling
};

// The service run of "/svc". False when it ended abnormally (no pid file,
// an exception); the entry then ends with status 1.
bool startOnLinuxAsService();
