#include "CZorbToolsLinuxServiceManager.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csignal>

#include <unistd.h>

const char* const CZorbToolsLinuxServiceManager::kSourceScript = "/opt/kavo/scripts/kavod";
const char* const CZorbToolsLinuxServiceManager::kInstalledScript = "/etc/init.d/kavod";
const char* const CZorbToolsLinuxServiceManager::kServiceProgram = "/opt/kavo/bin/kavo";

namespace {

const char* const kScriptFolder = "/opt/kavo/scripts/";
const char* const kInitFolder = "/etc/init.d/";
const char* const kProgramFolder = "/opt/kavo/bin/";
const char* const kServiceArgument = "/svc";
const char* const kPidFile = "/var/run/kavod.pid";
// Run-level links of the script, removed with it (never made here).
const char* const kRunLevelLinks[] = {"/etc/rc.d/rc3.d/S99kavod", "/etc/rc.d/rc5.d/S99kavod",
                                      "/etc/rc.d/rc6.d/K15kavod"};
// The copy and the removals are small; a tool that hangs is given up.
constexpr int kToolTimeoutMs = 60000;

// cp and rm with argument lists: no shell reads the paths.
void runTool(const QString& program, const QStringList& arguments)
{
    QByteArray output;
    CGlobal::runProcess(QStringLiteral("/"), program, arguments, output, kToolTimeoutMs);
}

// The program file a process runs, as the kernel names it ("self" for this
// one); a file replaced since the process started (a self-update) still
// names its path. Empty when it cannot be read (no such process).
QByteArray programOf(const QByteArray& process)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + process + "/exe").constData(), target, sizeof target);
    if (length <= 0 || size_t(length) == sizeof target)
        return QByteArray();
    QByteArray program(target, int(length));
    const QByteArray replaced = " (deleted)";
    if (program.endsWith(replaced))
        program.chop(replaced.size());
    return program;
}

// True when the process runs kavo: the service program the manager starts,
// or this very program.
bool runsKavo(int pid)
{
    const QByteArray program = programOf(QByteArray::number(pid));
    const QString service = QFileInfo(CZorbToolsLinuxServiceManager::kServiceProgram).canonicalFilePath();
    return !program.isEmpty() && (program == programOf("self") || program == QFile::encodeName(service));
}

} // namespace

CZorbToolsLinuxServiceManager::CZorbToolsLinuxServiceManager(CToviInterface& toviInterface)
    : m_toviInterface(toviInterface)
{
}

bool CZorbToolsLinuxServiceManager::pidFilePresent()
{
    if (!QFile::exists(kPidFile))
        return false;
    if (CGlobal::isLinuxServicePidFileHeld())
        return true;
    if (CGlobal::removeUnheldLinuxServicePidFile())
        KAVO_LOG(CLogger::WARN, QString("%1 is held by no running service; it is removed").arg(kPidFile));
    return false;
}

int CZorbToolsLinuxServiceManager::getServiceStatus()
{
    // Read for its getter's check only: the value does not enter the result.
    m_toviInterface.getString(ZORBTOOLS_NS, "ServiceState");
    if (!QFile::exists(kInstalledScript))
        return NotInstalled;
    if (!pidFilePresent()) {
        if (!m_startRequested)
            return NotRunning;
        KAVO_LOG(CLogger::INFO, "KAVO Start service request pending");
        return StartPending;
    }
    if (!m_stopRequested)
        return Running;
    KAVO_LOG(CLogger::INFO, "KAVO Stop service request pending");
    return StopPending;
}

int CZorbToolsLinuxServiceManager::startService()
{
    KAVO_LOG(CLogger::INFO, QString("Start KAVO service using command = [%1 %2]\n").arg("kavo", kServiceArgument));
    qint64 pid = 0;
    if (!CGlobal::runProcessDetached(kProgramFolder, kServiceProgram, {kServiceArgument}, pid)) {
        KAVO_LOG(CLogger::INFO, "Starting KAVO service failed");
        return RC_FAILURE;
    }
    m_startRequested = true;
    KAVO_LOG(CLogger::INFO, "Starting KAVO service Succeeded");
    return RC_OK;
}

int CZorbToolsLinuxServiceManager::servicePid(qint64& holder)
{
    holder = CGlobal::linuxServicePidFileHolder();
    int pid = 0;
    if (!CGlobal::readLinuxServicePidFile(pid))
        return 0;
    // 0, -1 and other negative ids address process groups (-1 every
    // process), and 1 is init: none of them is the service.
    if (pid <= 1) {
        KAVO_LOG(CLogger::INFO, QString("%1 names no service process (%2); no signal is sent").arg(kPidFile).arg(pid));
        return 0;
    }
    // Whoever may open the file may hold it and write it: only a holder
    // and a named process that run kavo's own program are the service.
    if (!runsKavo(pid)) {
        KAVO_LOG(CLogger::WARN,
                 QString("%1 names process %2, which does not run kavo; no signal is sent").arg(kPidFile).arg(pid));
        return 0;
    }
    // A host that lists no locks leaves the holder unknown: the file only
    // its user may open, and the process it names, have to do.
    if (holder == 0 || (holder > 0 && !runsKavo(int(holder)))) {
        KAVO_LOG(CLogger::WARN, QString("%1 is held by process %2, which does not run kavo").arg(kPidFile).arg(holder));
        return 0;
    }
    return pid;
}

qint64 CZorbToolsLinuxServiceManager::foreignPidFileHolder()
{
    if (!pidFilePresent())
        return 0;
    qint64 holder = 0;
    if (servicePid(holder) != 0)
        return 0;
    return holder > 0 ? holder : -1;
}

int CZorbToolsLinuxServiceManager::stopService()
{
    if (!pidFilePresent())
        return RC_FAILURE;
    qint64 holder = 0;
    const int pid = servicePid(holder);
    if (pid == 0)
        return RC_FAILURE;
    if (::kill(pid_t(pid), SIGUSR1) == -1) {
        KAVO_LOG(CLogger::INFO, QString("Stopping KAVO service failed with status = %1\n").arg(-1));
        return RC_FAILURE;
    }
    m_stopRequested = true;
    return RC_OK;
}

QString CZorbToolsLinuxServiceManager::installObstacle()
{
    if (QFile::exists(kSourceScript))
        return QString();
    return QString("KAVO init script is not present in %1").arg(kScriptFolder);
}

int CZorbToolsLinuxServiceManager::installService(QString /*programPath*/)
{
    m_lastFailure = installObstacle();
    if (!m_lastFailure.isEmpty()) {
        KAVO_LOG(CLogger::INFO, m_lastFailure);
        return RC_FAILURE;
    }
    runTool("cp", {"-f", kSourceScript, kInitFolder});
    if (!QFile::exists(kInstalledScript)) {
        m_lastFailure = "KAVO init script name kavod copy to /etc/init.d directory failed";
        KAVO_LOG(CLogger::INFO, m_lastFailure + "\n");
        return RC_FAILURE;
    }
    return RC_OK;
}

int CZorbToolsLinuxServiceManager::unInstallService()
{
    m_lastFailure.clear();
    if (!QFile::exists(kInstalledScript))
        return RC_OK;
    for (const char* link : kRunLevelLinks)
        runTool("rm", {"-f", link});
    runTool("rm", {"-f", kInstalledScript});
    if (QFile::exists(kInstalledScript)) {
        m_lastFailure = "KAVO Failed to delete kavod";
        KAVO_LOG(CLogger::INFO, m_lastFailure + "\n");
        return RC_FAILURE;
    }
    return RC_OK;
}
