// Key generation reads /dev/urandom: in a sandbox with /dev/null bound over
// it the read yields nothing, which fails the generation and keeps the key.
#include "ProbeLog.h"
#include "SandboxPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProbeRun
{
    QString output;
    QString log;
};

ProbeRun runProbe(const QStringList& options)
{
    QTemporaryDir state;
    const kavotest::SandboxRun run = kavotest::runInSandbox({KEY_SOURCE_PROBE}, state.path(), options);
    return {QString::fromUtf8(run.out), kavotest::probeLog(state.path())};
}

TEST(KeySource, EmptyRandomSourceFailsAndKeepsTheKeys)
{
    const ProbeRun probe = runProbe({"--dev-bind", "/dev/null", "/dev/urandom"});
    EXPECT_EQ(probe.output, "master=1 unchanged\nsession=1 unchanged\n");
    EXPECT_EQ(probe.log.count("Unable to read /dev/urandom"), 2) << probe.log.toStdString();
    EXPECT_EQ(probe.log.count("Failed to generate key"), 2);
    EXPECT_FALSE(probe.log.contains("Unable to open /dev/urandom"));
}

TEST(KeySource, RandomSourceGivesNewKeys)
{
    const ProbeRun probe = runProbe({});
    EXPECT_EQ(probe.output, "master=0 changed\nsession=0 changed\n");
    EXPECT_FALSE(probe.log.contains("Failed to generate key"));
}

} // namespace
