#pragma once
// The application object of kavo: one per process, created by the program
// entry, living until its tail. It runs the on-demand command and, through
// startOnLinuxAsService, the service's polling loop, and it owns the
// process-wide wait (timeToWait) that every subsystem uses.
//
// The program never runs an event loop of its own: queued events are
// delivered only inside the waits.
#include "CHIntent.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>

class CZORBTOOLSApplication : public QCoreApplication
{
    Q_OBJECT

public:
    CZORBTOOLSApplication(int& argc, char** argv, bool offlineEnvironment, bool vrel10OrHigher);
    ~CZORBTOOLSApplication() override;

    // The service's stop flag: set only by the SIGUSR1 handler, never cleared.
    static std::atomic<bool> killSignalReceived;
    static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

    // The SIGUSR1 handler: sets the stop flag and nothing else.
    static void killSignalHandler(int);
    // Installs the handler with an empty mask and no flags; answers true.
    static bool registerSignalhandler();
    static bool serviceTerminated() { return killSignalReceived.load(); }

    // The wait between two service ticks.
    void waitForPollingInterval();
    // Whole cycles of up to one second of queued events and a five-second
    // sleep, until `limit` milliseconds have passed or the stop flag is set;
    // the flag also ends the sleep it finds running.
    static void waitForTimeElapsedOrKillSignal(int limit);

    // Waits at least ms (asked milliseconds of the process clock) while
    // queued events run; ms <= 0 returns after one cycle without sleeping.
    static void timeToWait(int ms);

    // One on-demand command; returns its RetCode (33 or 0 is success).
    int executeOnDemandMode();
    // Every process argument, the program path first.
    void getArgumentsOnLinux(QStringList& list) const;

    // True exactly when "QUELLAN" is set to the decimal integer 1 (an offline
    // environment): "1" and "01" are, "true", "2" and "" are not.
    static bool readOfflineEnvironment();

    bool isOfflineEnvironment() const { return m_offlineEnvironment; }
    bool isVrel10OrHigher() const { return m_vrel10OrHigher; }

private:
    // The recovery guard, then the command's executor graph; its RetCode.
    int runCommand(int commandId, const QStringList& arguments, const HIntentList& parameters);
    // Drops the controller login options from the parameter records, so that
    // no executor ever sees them.
    static void removeVantorCredentials(HIntentList& parameters);

    // The REST adapter and the namespace interface on it, handed by
    // reference to the factory and every executor of the run. Nothing
    // reaches the controller until a command asks.
    CToviAdapter m_toviAdapter;
    CToviInterface m_toviInterface;
    bool m_offlineEnvironment;  // "QUELLAN" equal to 1
    bool m_vrel10OrHigher;      // controller of generation Vrel10 or later
    int m_argc;                 // copy of the process's argument count
    char** m_argv;              // the process's argument vector, not copied
};

// The service run of "/svc". False when it could not start (no pid file);
// it then ends the process with status 1.
bool startOnLinuxAsService();
