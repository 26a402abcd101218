// Child processes and shell commands: the one way every subsystem runs a host
// program. Programs start directly with an argument list; only the members
// that are given a whole command line run a shell. Every wait goes through
// the process clock, so tests that scale it shrink the time-outs too, down
// to the floor the clock keeps for peers.
#include "CGlobal.h"
#include "CLogger.h"
#include "HostToolOutput.h"
#include "ProcessTree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

// How long a directly started child may take to start, and a shell command
// of execCmdWithOutput to run (its start included), in asked milliseconds.
const int kStartTimeoutMs = 30000;
const int kShellCommandTimeoutMs = 30000;
// How long a look at the process table (ps) may take.
const int kPsTimeoutMs = 30000;

// What a run hands back to its member of the family.
struct ChildRun
{
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = 0;
};

// How one member of the family starts its child.
struct ChildSetup
{
    QProcessEnvironment environment;  // empty: inherit the program's environment
    bool writeInput = false;          // write `input` and a line feed to standard input
    QByteArray input;
    bool mergeChannels = false;       // standard error into standard output
    bool startWithinTimeout = false;  // the time-out covers the start as well
};

enum class RunOutcome { NotStarted, TimedOut, Ended };

// Ends a child that outlived its time-out, with everything it started, and
// reaps it, so that no process of the run is left behind.
void endChild(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ProcessTree::killTree(process.processId());
    process.kill();
    process.waitForFinished(-1);
}

RunOutcome runChild(const QString& workingDir, const QString& program, const QStringList& arguments,
                    const ChildSetup& setup, int timeoutMs, ChildRun& run)
{
    QProcess process;
    if (!setup.environment.isEmpty())
        process.setProcessEnvironment(setup.environment);
    if (setup.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDir);
    // The child runs in real time: its budgets are measured in real time too.
    QElapsedTimer started;
    started.start();
    process.start(program, arguments, QIODevice::ReadWrite);
    const int startTimeoutMs = setup.startWithinTimeout ? timeoutMs : kStartTimeoutMs;
    if (!process.waitForStarted(static_cast<int>(CClock::peerRealMs(startTimeoutMs)))) {
        endChild(process);
        return RunOutcome::NotStarted;
    }
    int64_t finishRealMs = CClock::peerRealMs(timeoutMs);
    if (setup.startWithinTimeout) {
        finishRealMs -= started.elapsed();
        if (finishRealMs <= 0) {
            endChild(process);
            return RunOutcome::TimedOut;
        }
    }
    if (setup.writeInput) {
        // Standard input stays open: the child reads the one line it needs.
        process.write(setup.input);
        process.write("\n", 1);
    }
    if (!process.waitForFinished(static_cast<int>(finishRealMs))) {
        endChild(process);
        return RunOutcome::TimedOut;
    }
    run.standardOutput = process.readAllStandardOutput().trimmed();
    run.standardError = process.readAllStandardError().trimmed();
    // A child ended by a signal has no exit code; Qt would hand back the
    // signal's number, which callers would read as an exit code (SIGHUP as 1,
    // SIGQUIT as 3).
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return RunOutcome::Ended;
}

// Runs the child and hands back both channels and the exit code; a time-out
// is logged. False when the child did not start or did not end in time.
bool runCollecting(const QString& workingDir, const QString& program, const QStringList& arguments,
                   const ChildSetup& setup, int timeoutMs, QByteArray& standardOutput, QByteArray& standardError,
                   int& exitCode)
{
    ChildRun run;
    switch (runChild(workingDir, program, arguments, setup, timeoutMs, run)) {
    case RunOutcome::NotStarted:
        return false;
    case RunOutcome::TimedOut:
        KAVO_LOG(CLogger::INFO, QStringLiteral("Timeout occurred = %1 \n").arg(timeoutMs));
        return false;
    case RunOutcome::Ended:
        break;
    }
    standardOutput = run.standardOutput;
    standardError = run.standardError;
    exitCode = run.exitCode;
    return true;
}

// The decoded status of a raw system() value: the exit status, the number of
// the terminating signal, or 0 for any other value. A shell that could not be
// started at all (-1) is a failure, 1.
int decodeSystemStatus(int raw)
{
    if (raw == -1)
        return 1;
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return WTERMSIG(raw);
    return 0;
}

// One word for /bin/sh, whatever it holds.
QString shellWord(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The standard output of "ps" with these arguments; false when it did not run.
bool readProcessTable(const QStringList& arguments, QByteArray& output)
{
    return CGlobal::runProcess(QString(), QStringLiteral("ps"), arguments, output, kPsTimeoutMs);
}

} // namespace

bool CGlobal::runProcess(const QString& workingDir, const QString& program, const QStringList& arguments,
                         const QByteArray& input, QByteArray& standardOutput, QByteArray& standardError,
                         int& exitCode, int timeoutMs, const QString& engineRootDir, bool unbrandedEngine)
{
    ChildSetup setup;
    if (!engineRootDir.isEmpty()) {
        setup.environment = QProcessEnvironment::systemEnvironment();
        setup.environment.insert(unbrandedEngine ? QStringLiteral("MIREL_ROOT")
                                                 : QStringLiteral("ZORBMIREL_ROOT"),
                                 engineRootDir);
    }
    setup.writeInput = true;
    setup.input = input;
    return runCollecting(workingDir, program, arguments, setup, timeoutMs, standardOutput, standardError,
                         exitCode);
}

bool CGlobal::runProcess(const QString& workingDir, const QString& program, const QStringList& arguments,
                         QByteArray& standardOutput, QByteArray& standardError, int& exitCode,
                         int timeoutMs)
{
    return runCollecting(workingDir, program, arguments, ChildSetup(), timeoutMs, standardOutput, standardError,
                         exitCode);
}

bool CGlobal::runProcess(const QString& workingDir, const QString& program, const QStringList& arguments,
                         QByteArray& output, QByteArray& error, int timeoutMs)
{
    int exitCode = 0;
    if (runChildProcess(workingDir, program, arguments, output, exitCode, timeoutMs) != ChildEnded)
        return false;
    error.clear();
    return true;
}

bool CGlobal::runProcess(const QString& workingDir, const QString& program, const QStringList& arguments,
                         QByteArray& standardOutput, int timeoutMs)
{
    ChildRun run;
    if (runChild(workingDir, program, arguments, ChildSetup(), timeoutMs, run) != RunOutcome::Ended)
        return false;
    standardOutput = run.standardOutput;
    return true;
}

bool CGlobal::runProcess(const QString& workingDir, const QString& program, const QStringList& arguments,
                         int timeoutMs)
{
    ChildSetup setup;
    setup.environment = QProcessEnvironment::systemEnvironment();
    setup.environment.insert(QStringLiteral("TERM"), QStringLiteral("vt100"));
    ChildRun run;
    return runChild(workingDir, program, arguments, setup, timeoutMs, run) == RunOutcome::Ended;
}

CGlobal::ChildOutcome CGlobal::runChildProcess(const QString& workingDir, const QString& program,
                                               const QStringList& arguments, QByteArray& output, int& exitCode,
                                               int timeoutMs)
{
    ChildSetup setup;
    setup.mergeChannels = true;
    ChildRun run;
    switch (runChild(workingDir, program, arguments, setup, timeoutMs, run)) {
    case RunOutcome::NotStarted:
        return ChildNotStarted;
    case RunOutcome::TimedOut:
        return ChildTimedOut;
    case RunOutcome::Ended:
        break;
    }
    output = run.standardOutput;
    exitCode = run.exitCode;
    return ChildEnded;
}

bool CGlobal::runProcessDetached(const QString& workingDir, const QString& program,
                                 const QStringList& arguments, qint64& pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached(&pid);
}

int CGlobal::executeSystemCommand(const QString& commandLine, bool log)
{
    const int raw = ::system(commandLine.toUtf8().constData());
    if (log)
        KAVO_LOG(CLogger::INFO, QStringLiteral("System command completed with return code (%1)").arg(raw));
    const int status = decodeSystemStatus(raw);
    if (log)
        KAVO_LOG(CLogger::INFO, QStringLiteral("The operation return code is : (%1)").arg(status));
    return status;
}

bool CGlobal::execute(const QString& commandLine, QByteArray& output, const QString& outputFile, bool remove)
{
    const bool removable = remove && !outputFile.endsWith(QLatin1String("/dev/null"));
    if (removable && QFile::exists(outputFile))
        QFile::remove(outputFile);
    const QString line = commandLine + QStringLiteral(" > %1").arg(shellWord(outputFile));
    (void)::system(line.toUtf8().constData());
    QFile file(outputFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Could not open the file : ") + outputFile);
        return false;
    }
    output = file.readAll();
    file.close();
    if (removable)
        QFile::remove(outputFile);
    return true;
}

bool CGlobal::execCmdWithOutput(const QString& commandLine, QByteArray& output)
{
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("exec command: %1").arg(commandLine));
    ChildSetup setup;
    setup.startWithinTimeout = true;
    ChildRun run;
    if (runChild(QString(), QStringLiteral("sh"), {QStringLiteral("-c"), commandLine}, setup,
                 kShellCommandTimeoutMs, run)
        != RunOutcome::Ended) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to exec %1.").arg(commandLine));
        return false;
    }
    output = run.standardOutput;
    if (run.exitCode == 0 && !output.isEmpty())
        return true;
    KAVO_LOG(CLogger::ERROR,
             QStringLiteral("The command %1 failed with return code (%2)").arg(commandLine).arg(run.exitCode));
    return false;
}

int CGlobal::readLinuxFile(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to open file [%1] in read only mode").arg(path));
        return RC_FAILURE;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().simplified();
        if (!line.isEmpty())
            lines.append(line);
    }
    file.close();
    if (lines.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to read file [%1] or file is empty").arg(path));
        return RC_FAILURE;
    }
    return RC_OK;
}

bool CGlobal::isProcessRunning(qint64 pid)
{
    // kill() reads 0 and negative ids as process groups: they name no process;
    // nor does an id that pid_t cannot hold, which would wrap to another.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

bool CGlobal::isChildProcessId(qint64 pid)
{
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    bool read = false;
    // pid_max is one above the largest pid the kernel hands out.
    const qint64 limit = file.open(QIODevice::ReadOnly) ? file.readLine(32).trimmed().toLongLong(&read) : 0;
    const qint64 largest = read && limit > 1 ? limit - 1 : std::numeric_limits<pid_t>::max();
    return pid >= 2 && pid <= largest;
}

bool CGlobal::checkInstanceisRunninginLinux(const QString& processName)
{
    QByteArray table;
    if (!readProcessTable({}, table))
        return false;
    return HostToolOutput::psShowsProcess(table, processName);
}

bool CGlobal::checkForRunningZorbMirelInstance()
{
    const QStringList services = {
        QStringLiteral("zorbmirel_service_x86"), QStringLiteral("mirel_service_x86"),
        QStringLiteral("zorbmirel_service_x64"), QStringLiteral("mirel_service_x64")};
    for (const QString& service : services) {
        if (checkInstanceisRunninginLinux(service))
            return true;
    }
    return false;
}

bool CGlobal::checkZorbKavoInstanceisRunninginLinux(int& serviceCount, int& onDemandCount)
{
    QByteArray table;
    const bool read = readProcessTable({QStringLiteral("-fC"), QStringLiteral("kavo")}, table);
    serviceCount = 0;
    onDemandCount = 0;
    if (!read)
        return false;
    HostToolOutput::countKavoProcesses(table, serviceCount, onDemandCount);
    return true;
}

bool CGlobal::isZorbKavoServiceRunning()
{
    int serviceCount = 0;
    int onDemandCount = 0;
    checkZorbKavoInstanceisRunninginLinux(serviceCount, onDemandCount);
    return checkForRunningZorbToolsInstance(Service);
}
