// The deploy pass's six hours: a hung engine is given up then, on a clock
// run 2000 times faster (about eleven seconds).
#include "EngineFixture.h"

#include "CClock.h"

using kavotest::EngineFixture;
using kavotest::logCount;
using kavotest::mirelAnswer;
using kavotest::MirelScenario;

TEST_F(EngineFixture, AHungDeployIsGivenUpAfterSixHours)
{
    CClock::setScale(0.0005);
    mirelAnswer("version", "Mirel Manager 8.0.2");
    MirelScenario().hang().write();
    ASSERT_EQ(engine().checkZorbMirelVersion(), RC_OK);
    const int64_t start = CClock::nowMs();
    EXPECT_EQ(engine().install(), RC_FAILURE);
    EXPECT_GE(CClock::nowMs() - start, CZorbMirelAdapter::kDeployTimeoutMs);
    EXPECT_EQ(logCount("INFO", "Timeout occurred = 21600000 \n"), 1);
    EXPECT_EQ(CZorbMirelAdapter::kDeployTimeoutMs, 21600000);
}
