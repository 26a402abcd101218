#pragma once
// The installed kavo program run to its end inside the host sandbox on the
// clock scaled a thousandfold (or as asked), its standard input given and
// closed, both output streams kept as its console; beside a simulator of the
// test's own process, with the window of the simulator's journal each run
// made.
#include "KavoPaths.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <functional>
#include <unistd.h>
#include <utility>

namespace kavotest {

struct KavoRun
{
    int status = -1;    // exit status; -1 when it crashed or did not end
    QString out;        // standard output and error, merged
    size_t from = 0;    // for callers that count requests: the journal's length when the run began
    size_t to = 0;      // and when it ended
};

// Runs kavo with `arguments`; 60 s of real time at most. A run that mounts
// media scales the clock less, so that its host tools' time-outs hold on a
// loaded machine. `variables` ("NAME=value") are added to its environment.
inline KavoRun runKavo(const QStringList& arguments, const QByteArray& input = QByteArray(),
                       const char* clockScale = "0.001", const QStringList& variables = {})
{
    KavoRun run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVO_CLOCK_SCALE"), QString::fromLatin1(clockScale));
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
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

// kavo run beside the simulator of the test's process: each run is given
// the journal's length when it began and when it ended, so that a case reads
// the requests of one run alone.
class KavoRunner
{
public:
    explicit KavoRunner(std::function<size_t()> journalLength) : m_journalLength(std::move(journalLength)) {}

    KavoRun operator()(const QStringList& arguments, const QByteArray& input = QByteArray(),
                       const char* clockScale = "0.001", const QStringList& variables = {}) const
    {
        const size_t from = m_journalLength();
        KavoRun run = runKavo(arguments, input, clockScale, variables);
        run.from = from;
        run.to = m_journalLength();
        return run;
    }

private:
    std::function<size_t()> m_journalLength;   // the simulator's journal, as long as it is now
};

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
