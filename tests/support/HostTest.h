#pragma once
// Fixture of the host-interaction tests: runs inside the host sandbox with the
// process-wide logger on a log file of its own, and speaks to the fake host
// tools (tests/host/tools/fakehost-lib.sh has their conventions).
#include "CGlobal.h"
#include "CLogger.h"
#include "Files.h"
#include "LogText.h"
#include "KavoPaths.h"
#include "SandboxPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kavotest {

// Every path below `folder`, relative to it, sorted; hidden ones too.
inline QStringList treeOf(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// What a staging folder holds but the marker kavo leaves at the top of each
// one it takes: what was staged or left there.
inline QStringList stagedTree(const QString& folder)
{
    QStringList tree = treeOf(folder);
    tree.removeOne(QString::fromLatin1(kStagingMarker));
    return tree;
}

// Scripts the fake tool's answer to the call with answer key `key`.
inline void scriptAnswer(const QString& tool, const QString& key, const QByteArray& out, int rc = 0,
                         const QByteArray& err = QByteArray())
{
    const QString base = QStringLiteral("/fakehost/answers/%1/%2").arg(tool, key);
    writeFile(base + ".out", out);
    writeFile(base + ".rc", QByteArray::number(rc));
    if (!err.isEmpty())
        writeFile(base + ".err", err);
}

// The calls the fake tool received, one argument line each.
inline QStringList toolCalls(const QString& tool)
{
    const QString text = QString::fromUtf8(readAll(QStringLiteral("/fakehost/log/%1.log").arg(tool)));
    QStringList calls = text.split(QLatin1Char('\n'));
    if (!calls.isEmpty() && calls.last().isEmpty())
        calls.removeLast();
    return calls;
}

// Who made each call of the fake tool (the caller's process name), one line
// per call; a shell among them means a call went through one.
inline QStringList toolCallers(const QString& tool)
{
    return QString::fromUtf8(readAll(QStringLiteral("/fakehost/log/%1.callers").arg(tool)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
inline bool calledThroughAShell(const QString& tool)
{
    for (const QString& caller : toolCallers(tool))
        if (caller == QLatin1String("sh") || caller == QLatin1String("bash") || caller == QLatin1String("dash"))
            return true;
    return false;
}

// True once the process is gone or a zombie (waited for 2 s at most): /proc
// shows its state letter.
inline bool processEnded(qint64 pid)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const char state = text.mid(text.lastIndexOf(')') + 2, 1).at(0);
        if (state == 'Z' || state == 'X')
            return true;
        ::usleep(10000);  // real time, whatever the clock's scale
    }
    return false;
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        ASSERT_TRUE(m_dir.isValid());
        m_logPath = m_dir.filePath(QStringLiteral("host.log"));
        m_logger = new CLogger(QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3);
        ASSERT_TRUE(m_logger->initialize());
        ASSERT_TRUE(m_logger->registerLogFile(m_logPath, QStringLiteral("Host Log")));
        CGlobal::gp_logger = m_logger;
        CGlobal::g_gLogFilepath = m_logPath;
    }
    void TearDown() override
    {
        CGlobal::gp_logger = nullptr;
        delete m_logger;
    }

    // Everything logged so far (header box included).
    QString log() const { return QString::fromUtf8(readAll(m_logPath)); }
    // True when the log holds `text`. The logger cuts long messages into
    // lines of 100 columns and drops white space at a cut, so white space
    // is left out of the comparison.
    bool logHas(const QString& text) const
    {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        return log().remove(space).contains(QString(text).remove(space));
    }
    // A path in the test's own scratch folder.
    QString scratch(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_logPath;
    CLogger* m_logger = nullptr;
};

} // namespace kavotest
