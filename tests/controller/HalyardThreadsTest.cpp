// The engine's progress watcher writes message IDs from its own thread while
// the main thread refreshes, copies and mirrors: every operation runs whole
// under the interface's lock, so its requests stand together in the
// controller's journal. Run under ThreadSanitizer too.
#include "ControllerTest.h"

#include <atomic>
#include <map>
#include <thread>

using namespace kavotest;

namespace {

class HalyardThreads : public ControllerTest
{
protected:
    HalyardThreads() : ControllerTest(Layout::Pages) {}

    struct Pattern
    {
        const char* name;
        std::vector<std::string> calls;   // "METHOD uri" in order
        std::string firstBodyMember;      // of the first request; "" for any
        size_t optionalTail;              // trailing calls that may be missing
    };

    // Splits the journal since the mark into whole operations; false at the
    // first request that starts none or breaks one.
    bool splitIntoOperations(std::map<std::string, int>& counts, std::string& where)
    {
        const std::string tool = kTool, settingsUri = kSettings, server = kServer, queue = kQueue;
        const std::string dateTime = kDateTime;
        const Pattern patterns[] = {
            {"message IDs",
             {"GET " + settingsUri, "PUT " + settingsUri, "PATCH " + settingsUri, "GET " + server, "GET " + dateTime,
              "GET " + server, "PUT " + server},
             "", 0},
            {"refresh", {"GET " + tool, "GET " + settingsUri, "GET " + server, "GET " + queue, "PATCH " + tool}, "", 1},
            {"copy", {"PATCH " + settingsUri}, "Schedule", 0},
            {"mirror", {"GET " + server, "GET " + dateTime, "PATCH " + server}, "", 0},
        };
        const std::vector<Sent> all = m_sim.sent();
        size_t at = 0;
        while (at < all.size()) {
            const Pattern* found = nullptr;
            size_t length = 0;
            for (const Pattern& p : patterns) {
                if (all[at].call != p.calls[0])
                    continue;
                if (!p.firstBodyMember.empty() && !all[at].body.isMember(p.firstBodyMember))
                    continue;
                size_t n = 0;
                while (n < p.calls.size() && at + n < all.size() && all[at + n].call == p.calls[n])
                    ++n;
                if (n + p.optionalTail >= p.calls.size()) {
                    found = &p;
                    length = n;
                    break;
                }
            }
            if (!found) {
                where = "request " + std::to_string(at) + ": " + all[at].call;
                return false;
            }
            ++counts[found->name];
            at += length;
        }
        return true;
    }
};

} // namespace

TEST_F(HalyardThreads, MessageIdsBesideRefreshCopyAndMirror)
{
    m_sim.setPage(kTool, tool("ZorbHalyard"));
    m_sim.setManager(R"({"InstallType":"FirmwareOnly","BaselineUri":"https://h/b.iso",
                   "InstallState":{"State":"Staged","MessageID":"m0","AdditionalMessageIDs":[]}})");
    m_sim.setPage(kSettings, settings(R"({"RequestStatus":"Staged","MessageID":"StagedInAutoMode"})"));
    CToviInterface& i = m_session.tovi();
    ASSERT_EQ(i.syncFromTovi(true, true, true, true), RC_OK);
    m_sim.mark();

    constexpr int kRounds = 100;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread watcher([&] {
        for (int round = 0; round < kRounds; ++round) {
            const QString args = QStringLiteral("%1,%2").arg(round).arg(kRounds);
            failures += i.SetAdditionalMessageID(QStringLiteral("ENG.1.0.Progress"), args, true) == RC_OK ? 0 : 1;
        }
        done = true;
    });
    int loops = 0;
    while (!done || loops < 3) {
        failures += i.syncFromTovi(true, true, true, true) == RC_OK ? 0 : 1;
        failures += i.syncOStoZorbTools(true) == RC_OK ? 0 : 1;
        failures += i.syncZorbToolstoOS(false, false) == RC_OK ? 0 : 1;
        ++loops;
    }
    watcher.join();
    EXPECT_EQ(failures, 0);

    std::map<std::string, int> counts;
    std::string where;
    EXPECT_TRUE(splitIntoOperations(counts, where)) << where;
    EXPECT_EQ(counts["message IDs"], kRounds);
    EXPECT_EQ(counts["refresh"], loops);
    EXPECT_EQ(counts["copy"], loops);
    EXPECT_EQ(counts["mirror"], loops);

    // The last list written is the one the controller and the manager hold.
    const Json::Value last = m_sim.page(kSettings)["AdditionalMessageIDs"];
    ASSERT_EQ(last.size(), 10u);
    EXPECT_EQ(last[0]["MessageArgs"], json(R"(["99","100"])"));
    EXPECT_EQ(m_sim.page(kServer)["InstallState"]["State"].asString(), "Staged");
    EXPECT_EQ(m_sim.page(kServer)["BaselineUri"].asString(), "https://h/b.iso");
}
