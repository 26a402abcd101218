/*
 * Resolves test paths from compile-time definitions and runs a command through the sandbox
 * launcher, blocking until it ends or its time is up.
 */
#include "SandboxPaths.h"

#include <QProcess>

namespace kavotest {

QString sourceDir() { return QStringLiteral(KAVO_SOURCE_DIR); }
QString binaryDir() { return QStringLiteral(KAVO_BINARY_DIR); }
QString fixture(const QString& relative) { return sourceDir() + "/tests/fixtures/" + relative; }
bool inSandbox() { return qgetenv("KAVO_IN_SANDBOX") == "1"; }

SandboxRun runInSandbox(const QStringList& command, const QString& stateDir,
                        const QStringList& options, int timeoutMs, const QByteArray& input)
{
    QStringList args = QStringList{"--state", stateDir} + options;
    // Separates the launcher's own options from the command and its arguments.
    args << "--" << command;
    QProcess process;
    process.start(QStringLiteral(KAVO_SANDBOX), args);
    SandboxRun run;
    if (!process.waitForStarted())
        return run;
    if (!input.isEmpty())
        process.write(input);
    // Gives the command end of file; one that reads its input to the end would otherwise wait
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Collects the killed process, so output written before the timeout is still returned,
        // with exitCode left at -1.
        process.waitForFinished();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace kavotest
