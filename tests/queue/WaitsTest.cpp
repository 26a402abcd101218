// The waits of the queued road outside the pass's table: the reading of an
// item's result, the wait for an item someone else applies (by its polls on
// the scaled clock), and the reset that waits for the manager's state.
#include "QueueTables.h"

#include "CClock.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace kavotest;

namespace {

// An item record with the result message `messageId` (nullptr: no result).
QSharedPointer<CHIntent> itemWithResult(const char* messageId)
{
    QSharedPointer<CHIntent> item(new CHIntent);
    if (messageId) {
        HSharedPtr result(new CHIntent);
        result->amm(QStringLiteral("MessageId"), QLatin1String(messageId));
        item->amm(QStringLiteral("result"), result);
    }
    return item;
}

} // namespace

// A result names a success when it holds one of the names of success (any
// case, a registry prefix before it), and asks for a reboot when it holds
// "SystemResetRequired"; an item without a result is neither failed nor a
// reboot.
TEST_F(QueueFixture, TheResultOfAnItem)
{
    const struct {
        const char* messageId;
        bool failed;
        bool reboot;
    } cases[] = {
        {"Vendor.1.0.SystemResetRequired", false, true},
        {"systemresetrequired", false, true},
        {"UpdateFailed", true, false},
        {"Base.1.0.AlreadyUpToDate", false, false},
        {"SuccessFeedback", false, false},
        {"FWFlashTPMOverrideEnabled", false, false},
        {"", true, false},
        {nullptr, false, false},
    };
    const auto executor = queued(4);
    ASSERT_TRUE(executor);
    for (const auto& c : cases) {
        const std::string name = c.messageId ? c.messageId : "(no result)";
        EXPECT_EQ(executor->isComponentUpdateFailed(itemWithResult(c.messageId)), c.failed) << name;
        EXPECT_EQ(executor->isComponentUpdateRequiresReboot(itemWithResult(c.messageId)), c.reboot) << name;
    }
}

// An item that has already ended is read once, without a sleep.
TEST_F(QueueFixture, AWaitOnAnEndedItemReadsItOnce)
{
    layQueue(queue({command("ApplyUpdate", "Complete", R"(["Bmc"])", R"(,"Filename":"bmc.bin")")}));
    const auto executor = queued(4);
    ASSERT_TRUE(executor);
    m_sim.mark();
    CClock::clearAskedWaits();
    int result = -1;
    const std::string console = printed([&] { result = executor->waitForTaskQueueCompletion(QString::fromStdString(item(1))); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(queueCalls(), std::vector<std::string>{"GET " + item(1)});
    EXPECT_TRUE(CClock::askedWaits().empty());
    EXPECT_NE(console.find("Component [bmc.bin] deployment completed"), std::string::npos) << console;
}

// An item that never ends, or vanishes, is polled every 30,000 ms until the
// hour is over: the minutes line after the 19th, 39th ... sleep with 10, 20
// ... minutes, then the time-out's text once (the "404" text when the item
// was not found at the last read).
TEST_F(QueueFixture, AWaitGivesUpAfterAnHour)
{
    const struct {
        const char* name;
        bool vanishes;
        const char* text;
    } cases[] = {
        {"never ends", false, "Component bmc.bin not completed within one hour timeout period"},
        {"vanishes", true,
         "GET command for /redfish/v1/UpdateService/UpdateTaskQueue/1 failed with return code 404, Task queue URI might "
         "have deleted. Please retry the operation to update other pending task queue items."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layQueue(queue({command("ApplyUpdate", "InProgress", R"(["Bmc"])", R"(,"Filename":"bmc.bin")")}));
        if (c.vanishes)
            m_sim.redfish().updates().addStep({item(1), 0, "", "", true});
        const auto executor = queued(4);
        ASSERT_TRUE(executor);
        CClock::clearAskedWaits();
        int result = -1;
        const int64_t start = CClock::nowMs();
        const std::string console =
            printed([&] { result = executor->waitForTaskQueueCompletion(QString::fromStdString(item(1))); });
        const int64_t waited = CClock::nowMs() - start;
        EXPECT_EQ(result, 1);
        const int sleeps = waitsOf(30000);
        // The sleeps alone reach the hour by the 120th; the requests between
        // them count on the clock too.
        EXPECT_GE(waited, 3600000);
        EXPECT_LE(sleeps, 120);
        QStringList minutes;
        const QRegularExpression line(QStringLiteral("Waited for the Vantor task queue for (\\d+) minutes"));
        for (auto m = line.globalMatch(QString::fromStdString(console)); m.hasNext();)
            minutes << m.next().captured(1);
        QStringList expected;
        for (int poll = 20; poll <= sleeps + 1; poll += 20)
            expected << QString::number(poll / 2);
        EXPECT_EQ(minutes, expected) << sleeps << " sleeps";
        size_t at = console.find(c.text);
        EXPECT_NE(at, std::string::npos) << console;
        EXPECT_EQ(console.find(c.text, at + 1), std::string::npos) << "once";
    }
}

namespace {

// The reset of a request the manager owns: the host booted a while ago, the
// pass may reboot (DEPLOYREBOOT), the manager's request in `status`.
class ManagerReset : public QueueFixture
{
protected:
    void arrange(const char* status)
    {
        writeFile("/fakehost/state/boottime", QByteArray::number(QDateTime::currentSecsSinceEpoch() - 600));
        setTool(R"({"OperationRequestor":"ZorbHalyard"})");
        setSettings(std::string(R"({"RequestStatus":")") + status +
                    R"(","RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})");
        QDir().mkpath(kStaging);
    }
    std::string reset()
    {
        const auto executor = queued(5);
        EXPECT_TRUE(executor);
        m_sim.mark();
        CClock::clearAskedWaits();
        return printed([&] { executor->resetServer(); });
    }
};

} // namespace

// Not yet "InstalledPendingReboot": 30 s for the manager, the state read
// again, and with it unchanged the refusal once, the message ID of 110 and
// no reboot.
TEST_F(ManagerReset, AnUnchangedStateIsRefusedAfterThirtySeconds)
{
    arrange("Installing");
    const std::string console = reset();
    EXPECT_EQ(waitsOf(30000), 1);
    const std::string refusal = "Operation requestor is ZorbHalyard and state is Installing, could not honor the reset "
                                "server request";
    const size_t at = console.find(refusal);
    EXPECT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.find(refusal, at + 1), std::string::npos) << "once";
    EXPECT_EQ(settingsValues("MessageID"), std::vector<std::string>{"RebootCouldNotBeHonored"});
    EXPECT_EQ(settingsNow("RequestStatus"), "Installing");
    EXPECT_TRUE(rebootCalls().isEmpty());
    EXPECT_FALSE(toolNow("LastBootUptime").empty());
}

// Already "InstalledPendingReboot": no wait, the reboot sub-executor reboots.
TEST_F(ManagerReset, APendingRebootResetsAtOnce)
{
    arrange("InstalledPendingReboot");
    const std::string console = reset();
    EXPECT_EQ(waitsOf(30000), 0);
    EXPECT_NE(console.find("Operation requestor is ZorbHalyard and state is InstalledPendingReboot continue processing "
                           "reset server request"),
              std::string::npos)
        << console;
    EXPECT_EQ(rebootCalls(), QStringList{"system shutdown reboot -d 60 -r ''"});
}
