// Lays a read-only folder over /tmp in a fresh sandbox and runs the adapter
// test that expects no lock file and no controller call. The folder hides
// whatever lies under /tmp, a checkout and its build tree too: the test
// program runs from its installed place, bound outside /tmp.
#include "SandboxPaths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LockReadOnlyTmp, AnUnwritableTmpLeavesTheAdapterWithoutCalls)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(QDir(state.path()).mkpath("readonly-tmp"));
    const kavotest::SandboxRun run = kavotest::runInSandbox(
        {kavotest::binaryDir() + QStringLiteral("/tests/controller/test_controller_lock_readonly")}, state.path(),
        {"--env", "KAVO_READONLY_TMP=1", "--ro-bind", state.path() + "/readonly-tmp", "/tmp", "--as-installed"});
    EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
