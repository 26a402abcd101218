#pragma once
// A staging folder in a host sandbox of its own, and one run of the security
// probe (SECURITY_PROBE) on it: what the probe printed and logged.
#include "ProbeLog.h"
#include "KavoPaths.h"
#include "SandboxPaths.h"
#include "SignedFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavotest {

// The default staging directory inside the sandbox.
inline const QString& stagingInside()
{
    static const QString path = QString::fromLatin1(kStagingDirectory);
    return path;
}

// What one probe run left behind.
struct ProbeRun
{
    int exitCode = -1;
    int result = -1;
    QString cwd;
    QString log;

    // The log holds the text; white space is left out of the comparison,
    // since the logger cuts long messages into lines.
    bool has(const QString& text) const { return position(text) >= 0; }
    int position(const QString& text) const
    {
        static const QRegularExpression space("\\s+");
        return QString(log).remove(space).indexOf(QString(text).remove(space));
    }
};

class ProbeStage
{
public:
    // A folder below /var/tmp inside the sandbox.
    explicit ProbeStage(const QString& inside = stagingInside()) : m_inside(inside)
    {
        EXPECT_TRUE(m_state.isValid());
        EXPECT_TRUE(QDir().mkpath(path()));
    }

    // The path inside the sandbox.
    const QString& inside() const { return m_inside; }
    // The folder's path outside the sandbox, and of a file in it.
    QString path(const QString& file = QString()) const
    {
        const QString base = m_state.path() + "/var-tmp" + m_inside.mid(QStringLiteral("/var/tmp").size());
        return file.isEmpty() ? base : base + "/" + file;
    }
    // A path of the sandbox's state folder.
    QString state(const QString& relative) const { return m_state.path() + "/" + relative; }

    void write(const QString& file, const QByteArray& content) const
    {
        ASSERT_TRUE(writeBytes(path(file), content)) << file.toStdString();
    }

    // The probe with these words, in the sandbox on this state.
    ProbeRun run(const QStringList& words, const QStringList& options = {}) const
    {
        const SandboxRun sandbox =
            runInSandbox(QStringList{SECURITY_PROBE} + words, m_state.path(), options, 120000);
        ProbeRun run;
        run.exitCode = sandbox.exitCode;
        for (const QString& line : QString::fromUtf8(sandbox.out).split('\n')) {
            if (line.startsWith("result="))
                run.result = line.mid(7).toInt();
            else if (line.startsWith("cwd="))
                run.cwd = line.mid(4);
        }
        run.log = probeLog(m_state.path());
        EXPECT_EQ(run.exitCode, 0) << sandbox.err.toStdString();
        return run;
    }

private:
    QTemporaryDir m_state;
    QString m_inside;
};

} // namespace kavotest
