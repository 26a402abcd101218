#pragma once
// The installed kavo program run to its end inside the host sandbox on the
// clock scaled a thousandfold (or as asked), its standard input given and
// closed, both output streams kept as its console.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace kavotest {

constexpr const char* kKavoProgram = "/opt/kavo/bin/kavo";
constexpr const char* kKavoPidFile = "/var/run/kavod.pid";

struct KavoRun
{
    int status = -1;    // exit status; -1 when it crashed or did not end
    QString out;        // standard output and error, merged
    size_t from = 0;    // for callers that count requests: the journal's length when the run began
    size_t to = 0;      // and when it ended
};

// Runs kavo with `arguments`; 60 s of real time at most. A run that mounts
// media scales the clock less, so that its host tools' time-outs hold on a
// loaded machine.
inline KavoRun runKavo(const QStringList& arguments, const QByteArray& input = QByteArray(),
                       const char* clockScale = "0.001")
{
    KavoRun run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_CLOCK_SCALE"), QString::fromLatin1(clockScale));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromLatin1(kKavoProgram), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "kavo did not start";
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAll());
    return run;
}

// Waits up to 30 s of real time for `done`.
template <class Done>
bool waitFor(Done done)
{
    for (int i = 0; i < 3000; ++i) {
        if (done())
            return true;
        ::usleep(10000);
    }
    return false;
}

// Kills the service a case left running (its pid file names it), so that
// it cannot outlive the case's simulator.
inline void killLeftService()
{
    QFile file(QString::fromLatin1(kKavoPidFile));
    const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    if (pid > 1)
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace kavotest
