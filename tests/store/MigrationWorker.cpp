// The migrating process of StoreSetupTest: copied into an installation it
// lays out (base/bin/<copy>, so that base/ is the folder searched for version
// folders) and run only there, never listed as a test of its own.
#include "CGlobal.h"
#include "CMigrationSequence.h"
#include "SandboxPaths.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstdio>

TEST(MigrationWorker, Run)
{
    if (qEnvironmentVariableIsEmpty("KAVO_MIGRATION_WORKER"))
        GTEST_SKIP() << "run by the migration tests only";
    KAVO_REQUIRE_SANDBOX();
    QDir().mkpath(QStringLiteral("/var/tmp/kavo"));
    CGlobal::g_engineTmpDir = QDir(QStringLiteral("/var/tmp/kavo"));
    CMigrationSequence migration;
    const int result = migration.migrateDB();
    std::fprintf(stderr, "migrate=%d\n", result);
}
