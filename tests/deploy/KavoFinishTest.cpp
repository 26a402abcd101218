// The real kavo -deployfinish after an installation of its own package, in
// the host sandbox against the simulator in this process, on the clock
// scaled a thousandfold (the six hours of the wait would last 21.6 s): a
// ZORBMIRELPID that names no engine of the host is never waited on.
#include "FinishFixture.h"
#include "KavoProcess.h"

using kavotest::KavoRun;
using kavotest::kTool;
using kavotest::readAll;


namespace {

class KavoFinish : public kavotest::FinishFixture
{
};

} // namespace

TEST_F(KavoFinish, NoPidThatNamesNoEngineIsWaitedOn)
{
    // One above the largest pid the host hands out.
    const QByteArray beyond = readAll("/proc/sys/kernel/pid_max").trimmed();
    struct Case
    {
        std::string pid;      // ZORBMIRELPID as the controller holds it
        const char* printed;
        bool reset;           // ZORBMIRELPID 0 afterwards
    } cases[] = {
        // Cut to an int it was 1, the host's init: six hours of waiting.
        {"4294967297", "Type mismatch when reading field ZORBMIRELPID from Vantor", false},
        {"1", "Invalid MIREL pid found", true},
        {beyond.toStdString(), "Invalid MIREL pid found", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        layRecovery();
        leaveMembers(R"({"IsSelfUpdate":false,"ZORBMIRELPID":)" + c.pid + "}", R"({"RequestStatus":"Installing"})");
        const KavoRun run = kavotest::runKavo({"-deployfinish"});
        const std::string out = run.out.toStdString();
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_EQ(out.find("Deployment in progress"), std::string::npos) << "no wait: " << out;
        EXPECT_EQ(settingsMember("RequestStatus"), "Installing") << "never closed as timed out";
        EXPECT_EQ(m_sim.page(kTool)["ZORBMIRELPID"].asString(), c.reset ? "0" : c.pid);
        m_sim.redfish().edits().clear();
    }
}
