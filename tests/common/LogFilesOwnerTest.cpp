// Lays another owner's folder over /var/tmp/kavo in a fresh sandbox and runs
// the log-file test that expects kavo to refuse it.
#include "SandboxPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(LogFilesOwner, AForeignKavoFolderIsRefused)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    QStringList options{QStringLiteral("--env"), QStringLiteral("KAVO_FOREIGN_KAVO_DIR=1")};
    // Without root rights the sandbox test cannot hand a folder to another
    // user; root's /usr/share/doc, which the sandbox maps to nobody of ours,
    // is laid there instead.
    if (::geteuid() != 0)
        options << QStringLiteral("--ro-bind") << QStringLiteral("/usr/share/doc")
                << QStringLiteral("/var/tmp/kavo");
    const kavotest::SandboxRun run = kavotest::runInSandbox(
        {kavotest::binaryDir() + QStringLiteral("/tests/common/test_common_logfiles_foreign")},
        state.path(), options);
    EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
    EXPECT_TRUE(run.out.contains("is not a folder of this user")) << run.out.constData();
}
