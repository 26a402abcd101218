#pragma once
// The controller simulator run as a program of its own, for the cases that
// start it beside kavo or judge its options. A loaded machine may take many
// seconds to start it, so it is ready when it says so, not when a first
// short read happens to see output.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavotest {

// How long a case waits for the simulator program to start, answer or end.
constexpr int kSimulatorProgramWaitMs = 120000;

// Starts `program` (the installed simulator unless named) with `arguments`
// and waits, kSimulatorProgramWaitMs at most, for its "vantorsim ready" line. False when
// it did not start, ended first or stayed silent that long.
inline bool startSimulatorProgram(QProcess& process, const QStringList& arguments,
                                  const QString& program = QStringLiteral("/opt/kavo/bin/vantorsim"))
{
    const QDeadlineTimer deadline(kSimulatorProgramWaitMs);
    process.start(program, arguments);
    if (!process.waitForStarted(int(deadline.remainingTime())))
        return false;
    QByteArray said;
    while (!said.contains("vantorsim ready")) {
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        said += process.readAllStandardOutput();
    }
    return true;
}

} // namespace kavotest
