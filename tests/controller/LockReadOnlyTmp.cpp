// Run only by LockReadOnlyTmpTest, in a sandbox whose /tmp is read-only: no
// lock file can be made, and every call path answers 1 with nothing sent.
#include "ControllerTest.h"

#include "CHIntent.h"
#include "GlobalConstants.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

using kavotest::logCount;

class ReadOnlyTmp : public kavotest::ControllerTest
{
};

TEST_F(ReadOnlyTmp, NoLockFileMeansNoControllerCalls)
{
    if (qgetenv("KAVO_READONLY_TMP") != "1")
        GTEST_SKIP() << "runs only in the sandbox prepared by LockReadOnlyTmpTest";
    ASSERT_EQ(::open("/tmp/probe", O_CREAT | O_WRONLY, 0600), -1);
    ASSERT_EQ(errno, EROFS);
    m_sim.redfish().tree().set("/redfish/v1/Managers/1", kavotest::json("{}"));
    QByteArray response;
    EXPECT_EQ(m_session.adapter().performTovicalls(REST_GET, "/redfish/v1/Managers/1", response, CHIntent()),
              RC_FAILURE);
    EXPECT_EQ(m_session.adapter().lockZorbREST(), RC_FAILURE);
    EXPECT_EQ(logCount("ERROR", "Unable to create /tmp/vantorrest.lock file"), 1);
    EXPECT_EQ(logCount("ERROR", "Unable to lock vantorrest.lock"), 1);
    EXPECT_TRUE(m_sim.requests().empty());
}
