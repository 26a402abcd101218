/*
 * Builds the process-wide application object and provides the stop flag and the wait that watches
 * it. Once registerSignalhandler has run, SIGUSR1 sets killSignalReceived, and
 * waitForTimeElapsedOrKillSignal sees it during its sleep or at the end of a cycle. Before that
 * call the signal's default action would end the process.
 */
#include "CZORBTOOLSApplication.h"

#include "CGlobal.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

std::atomic<bool> CZORBTOOLSApplication::killSignalReceived{false};

// The base class must come first, as applicationDirPath needs a live QCoreApplication, and the
// adapter before the interface that refers to it.
CZORBTOOLSApplication::CZORBTOOLSApplication(int& argc, char** argv, bool offlineEnvironment,
                                             bool vrel10OrHigher)
    : QCoreApplication(argc, argv),
      m_toviAdapter(QCoreApplication::applicationDirPath(), offlineEnvironment, vrel10OrHigher),
      m_toviInterface(m_toviAdapter, offlineEnvironment),
      m_offlineEnvironment(offlineEnvironment),
      m_vrel10OrHigher(vrel10OrHigher),
      m_argc(argc),
      m_argv(argv)
{
    CGlobal::g_kavoBinDir = QDir(QCoreApplication::applicationDirPath());
}

CZORBTOOLSApplication::~CZORBTOOLSApplication() = default;

bool CZORBTOOLSApplication::readOfflineEnvironment()
{
    bool isNumber = false;
    const int value = qEnvironmentVariable("QUELLAN").toInt(&isNumber, 10);
    return isNumber && value == 1;
}

void CZORBTOOLSApplication::killSignalHandler(int)
{
    // A lock-free atomic store is allowed in a signal handler; logging or allocating here would
    // not be.
    killSignalReceived.store(true);
}

bool CZORBTOOLSApplication::registerSignalhandler()
{
    struct sigaction action = {};
    action.sa_handler = &CZORBTOOLSApplication::killSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking wait returns on the signal
    sigaction(SIGUSR1, &action, nullptr);
    return true;
}

QString CZORBTOOLSApplication::installationBackupPath()
{
    // Links are resolved first because cleanPath folds ".." purely as text. "/opt/kavo/bin" gives
    // "/opt/kavo/config/backup_cfg_installing.dat"; a directory that does not exist gives an empty
    // string.
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return program.isEmpty() ? QString() : QDir::cleanPath(program + "/../config") + "/backup_cfg_installing.dat";
}

void CZORBTOOLSApplication::waitForTimeElapsedOrKillSignal(int limit)
{
    CClockTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(CClock::realMs(1000)));
        // The stop flag ends the sleep at once, so the service stops within
        // a second of SIGUSR1 rather than at the end of the cycle.
        CClock::sleepMsUnless(5000, killSignalReceived);
        // The limit is tested after a whole cycle, so even 0 sleeps once, and 12000 ends after the
        // third sleep, at about 15000.
        if (clock.elapsed() >= limit || killSignalReceived.load())
            return;
    }
}

void CZORBTOOLSApplication::getArgumentsOnLinux(QStringList& list) const
{
    list.clear();
    // A null entry becomes an empty string, so list positions still match argument positions.
    for (int i = 0; i < m_argc; ++i)
        list.append(m_argv[i] ? QString::fromLocal8Bit(m_argv[i]) : QString());
}

