#pragma once
// What the fake deployment engine (tests/host/FakeMirel.cpp) does in a pass:
// the steps of its scenario, one a line as it reads them, and the answer
// files they name, all under /fakehost/answers/mirel/:
//
//   MirelScenario().combined(mirelAnswer("dry.xml", report)).exit(0).write(1);
//
// A case that lays the sandbox out from outside writes text() into the
// state folder's answers instead.
#include "Files.h"

#include <QByteArray>
#include <QString>

namespace kavotest {

// The folder the fake engine reads its answers from.
constexpr const char* kMirelAnswers = "/fakehost/answers/mirel";

// Writes an answer file of the fake engine (a report a step names,
// "version", "version.hang"); its path.
inline QString mirelAnswer(const QString& name, const QByteArray& content)
{
    const QString path = QString::fromLatin1(kMirelAnswers) + QLatin1Char('/') + name;
    writeFile(path, content);
    return path;
}

class MirelScenario
{
public:
    // Until the engine's log folder is listed (the watcher polls it).
    MirelScenario& waitListing() { return step("wait-listing"); }
    // `file` becomes the execution details report, then is waited on until
    // read; execLast does not wait.
    MirelScenario& exec(const QString& file) { return step("exec " + file); }
    MirelScenario& execLast(const QString& file) { return step("exec-last " + file); }
    // `file` copied into the report folder, as `name` or as the build's
    // combined report.
    MirelScenario& combined(const QString& file, const QString& name = QString())
    {
        return step("combined " + file + (name.isEmpty() ? QString() : " " + name));
    }
    // `file` copied to the build's install details report.
    MirelScenario& install(const QString& file) { return step("install " + file); }
    MirelScenario& exists(const QString& path) { return step("exists " + path); }
    MirelScenario& sleep(int ms) { return step("sleep " + QString::number(ms)); }
    MirelScenario& hang() { return step("hang"); }
    MirelScenario& signal(int number) { return step("signal " + QString::number(number)); }
    MirelScenario& exit(int code) { return step("exit " + QString::number(code)); }
    const QByteArray& text() const { return m_text; }
    // The scenario of every pass that has none of its own ("pass"), or of
    // the sandbox's n-th pass ("pass.<n>").
    void write(int pass = 0) const
    {
        writeFile(QString::fromLatin1(kMirelAnswers) + (pass > 0 ? "/pass." + QString::number(pass) : "/pass"),
                  m_text);
    }

private:
    MirelScenario& step(const QString& line)
    {
        m_text += line.toUtf8() + '\n';
        return *this;
    }

    QByteArray m_text;
};

} // namespace kavotest
