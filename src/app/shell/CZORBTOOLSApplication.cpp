/*
 * Builds the process-wide application object and holds its helpers for the environment, the stop
 * signals, the backup folder and the service's wait. The signal handler and the wait meet only in
 * the stop flag: the handler sets it, and the wait looks at it during each sleep and after it. The
 * handlers must therefore be registered before a wait can be cut short by a signal.
 */
#include "CZORBTOOLSApplication.h"

#include "CGlobal.h"
#include "CLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The order matters: applicationDirPath needs the QCoreApplication base to exist, and the
// interface is built on the adapter. m_argc is copied after the base has run, so it leaves out any
// options Qt removed.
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
    // A handler can interrupt the program anywhere, so it does no logging or allocation, only this
    // atomic store.
    killSignalReceived.store(true);
}

bool CZORBTOOLSApplication::registerSignalhandler()
{
    struct sigaction action = {};
    action.sa_handler = &CZORBTOOLSApplication::killSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking wait returns on the signal
    // SIGUSR1 is kavo's own stop; the others are what kill, an init system
    // and a closed terminal send, and they end the service the same way.
    for (const int stop : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        sigaction(stop, &action, nullptr);
    return true;
}

QString CZORBTOOLSApplication::installationBackupPath()
{
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // "/opt/kavo/bin" gives "/opt/kavo/bin/../config", cleaned to "/opt/kavo/config". cleanPath
    // works on the text alone, so links must be resolved first or ".." could name the wrong
    // parent.
    return program.isEmpty() ? QString() : QDir::cleanPath(program + "/../config") + "/backup_cfg_installing.dat";
}

void CZORBTOOLSApplication::protectInstallationBackupFolder()
{
    const QString path = installationBackupPath();
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is accepted here whatever it is; the checks on the opened descriptor
    // decide whether it is used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        KAVO_LOG(CLogger::ERROR, QString("The backup folder %1 cannot be created").arg(folder));
        return;
    }
    // Owner check and mode change go through this one descriptor, so both concern the same folder
    // even if the path is replaced meanwhile. O_NOFOLLOW makes the open fail when the last part of
    // the path is a link.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    // The tests run left to right, so info is read only after fstat has filled it. For the mode,
    // 0755 & 077 leaves 055 and the folder is narrowed; 0700 leaves 0 and nothing is changed.
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
        KAVO_LOG(CLogger::ERROR, QString("The backup folder %1 is no folder of this user; it is left as it is").arg(folder));
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        KAVO_LOG(CLogger::ERROR, QString("The backup folder %1 cannot be made private").arg(folder));
    if (fd >= 0)
        ::close(fd);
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
        // The limit is tested only after a whole cycle, so even a limit of 1 takes one full sleep
        // unless the flag is set. A limit of 12000 ends after the third sleep, at 15000 or a
        // little more.
        if (clock.elapsed() >= limit || killSignalReceived.load())
            return;
    }
}

void CZORBTOOLSApplication::getArgumentsOnLinux(QStringList& list) const
{
    // Earlier content is dropped, and a null entry becomes an empty string so that positions still
    // match the argument vector.
    list.clear();
    for (int i = 0; i < m_argc; ++i)
        list.append(m_argv[i] ? QString::fromLocal8Bit(m_argv[i]) : QString());
}

