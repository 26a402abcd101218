// The sandbox launcher on a kept state: its programs follow the build. The
// launcher runs here with a stage folder of the test's own (the configured
// script with only its stage folder changed), so the test can rebuild a
// program between two starts.
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Launcher : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(stage("bin")));
        QFile configured(QStringLiteral(KAVO_SANDBOX));
        ASSERT_TRUE(configured.open(QIODevice::ReadOnly));
        QString script = QString::fromUtf8(configured.readAll());
        const QRegularExpression stageLine(QStringLiteral("^stage_dir=\"[^\"]*\"$"),
                                           QRegularExpression::MultilineOption);
        ASSERT_TRUE(script.contains(stageLine));
        script.replace(stageLine, QStringLiteral("stage_dir=\"%1\"").arg(stage(QString())));
        write(m_dir.filePath("kavo-sandbox"), script.toUtf8(), true);
    }

    QString stage(const QString& relative) const { return m_dir.filePath("stage/" + relative); }
    QString state(const QString& relative) const { return m_dir.filePath("state/" + relative); }

    static void write(const QString& path, const QByteArray& content, bool program)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        if (program)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    // A build of the program "tool": a script that prints `text`.
    void build(const QByteArray& text) { write(stage("bin/tool"), "#!/bin/sh\necho " + text + "\n", true); }

    // Runs the staged program in a sandbox on the kept state; its output.
    QByteArray start()
    {
        QProcess launcher;
        launcher.start(m_dir.filePath("kavo-sandbox"), {"--state", state(QString()), "--", "/opt/kavo/bin/tool"});
        EXPECT_TRUE(launcher.waitForFinished(60000));
        EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
        return launcher.readAllStandardOutput();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Launcher, AKeptStateRunsTheProgramLastBuilt)
{
    write(stage("notes.txt"), "as installed\n", false);
    build("first");
    EXPECT_EQ(start(), "first\n");
    build("again");  // the same size: the build is told by its time
    EXPECT_EQ(start(), "again\n");
    build("the third build");
    EXPECT_EQ(start(), "the third build\n");

    // The rest of the installed tree is the state's own: what a run or a test
    // changed there stays changed.
    ASSERT_TRUE(QFile::remove(state("opt-kavo/notes.txt")));
    EXPECT_EQ(start(), "the third build\n");
    EXPECT_FALSE(QFile::exists(state("opt-kavo/notes.txt")));
    EXPECT_EQ(QDir(state("opt-kavo/bin")).entryList(QDir::Files | QDir::Hidden), QStringList{"tool"})
        << "no copy is left beside the program";
}
