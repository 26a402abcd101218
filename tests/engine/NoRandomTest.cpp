// Lays /dev/null over /dev/urandom in a fresh sandbox and runs the probe
// that expects no key, no input file and no engine run.
#include "SandboxPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(NoRandom, AnInputFileWithoutKeyIsNeitherWrittenNorHandedToTheEngine)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const kavotest::SandboxRun run = kavotest::runInSandbox(
        {kavotest::binaryDir() + QStringLiteral("/tests/engine/test_engine_no_random_probe")}, state.path(),
        {"--dev-bind", "/dev/null", "/dev/urandom"});
    EXPECT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test")) << run.out.constData();
}
