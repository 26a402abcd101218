// The namespace interface shared by two threads, as while the engine runs:
// a watcher thread writes message-ID lists while the main thread reads and
// writes scalars of the same document. Run under ThreadSanitizer too.
#include "ControllerTest.h"

#include <atomic>
#include <thread>

using namespace kavotest;

namespace {

class InterfaceThreads : public ControllerTest
{
protected:
    InterfaceThreads() : ControllerTest(Layout::Providers) {}

};

HIntentList messages(int round)
{
    HIntentList list;
    for (int k = 0; k <= round % 3; ++k)
        list.append(CHIntent::toHIntentFromJson(
            QStringLiteral(R"({"MessageID":"ENG.Step%1.%2","MessageArgs":["%1"]})").arg(round).arg(k)));
    return list;
}

} // namespace

TEST_F(InterfaceThreads, ListWritesBesideScalarReadsAndWrites)
{
    m_sim.setPage(kSettings, kValidSettings);
    CToviInterface& i = m_session.tovi();
    constexpr int kRounds = 24;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread watcher([&] {
        for (int round = 0; round < kRounds; ++round)
            failures += i.setHIntentList("Settings", "AdditionalMessageIDs", messages(round)) == RC_OK ? 0 : 1;
        done = true;
    });
    int n = 0;
    while (!done || n < 8) {
        const QString status = n % 2 ? QStringLiteral("Staging") : QStringLiteral("Staged");
        failures += i.setString("Settings", "RequestStatus", status) == RC_OK ? 0 : 1;
        failures += i.getString("Settings", "RequestStatus") == status ? 0 : 1;
        const HIntentList seen = i.getHIntentList("Settings", "AdditionalMessageIDs");
        // A list seen is one the watcher wrote whole: its IDs share one round.
        if (!seen.isEmpty()) {
            bool ok = false;
            const QString first = seen.first()->gs("MessageID", ok).section('.', 1, 1);
            for (const HSharedPtr& record : seen)
                failures += record->gs("MessageID", ok).section('.', 1, 1) == first ? 0 : 1;
        }
        ++n;
    }
    watcher.join();
    EXPECT_EQ(failures, 0);

    // The cache and the controller agree on both members.
    const Json::Value stored = m_sim.page(kSettings);
    QStringList ids;
    for (const HSharedPtr& record : i.getHIntentList("Settings", "AdditionalMessageIDs")) {
        bool ok = false;
        ids << record->gs("MessageID", ok);
    }
    EXPECT_EQ(ids, CToviInterface::getAddMsgIDStrList(messages(kRounds - 1)));
    ASSERT_EQ(stored["AdditionalMessageIDs"].size(), unsigned(ids.size()));
    for (int k = 0; k < ids.size(); ++k)
        EXPECT_EQ(stored["AdditionalMessageIDs"][k]["MessageID"].asString(), ids[k].toStdString());
    EXPECT_EQ(stored["RequestStatus"].asString(), i.getString("Settings", "RequestStatus").toStdString());
}
