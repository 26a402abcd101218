// The one log-file case that needs a sandbox laid out from outside: run only
// by LogFilesOwnerTest, never listed as a test of its own.
#include "CGlobal.h"
#include "SandboxPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Run from outside (LogFilesOwnerTest) in a fresh sandbox, with
// KAVO_FOREIGN_KAVO_DIR set: /var/tmp/kavo is then a folder of another owner
// (bound there, or made and handed over when the sandbox runs as root), and
// kavo must refuse it.
TEST(LogFilesForeign, AFolderOfAnotherOwnerIsRefused)
{
    if (qgetenv("KAVO_FOREIGN_KAVO_DIR") != "1")
        GTEST_SKIP() << "runs only in the sandbox prepared by LogFilesOwnerTest";
    KAVO_REQUIRE_SANDBOX();
    struct stat info;
    if (::lstat("/var/tmp/kavo", &info) != 0) {
        ASSERT_EQ(::mkdir("/var/tmp/kavo", 0700), 0);
        ASSERT_EQ(::chown("/var/tmp/kavo", 4321, 4321), 0) << "only root can hand a folder over";
        ASSERT_EQ(::lstat("/var/tmp/kavo", &info), 0);
    }
    ASSERT_NE(info.st_uid, ::geteuid());
    EXPECT_FALSE(CGlobal::setTempDir(QString()));
    CGlobal::setAppSettings(QStringLiteral("kavo"));
    EXPECT_EQ(CGlobal::gp_logger, nullptr);
}
