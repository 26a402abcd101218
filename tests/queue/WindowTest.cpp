// The schedule window of a pending item by the controller's clock (standing
// at 2024-05-14T10:20:30Z, or unreadable), one table: 91 open, 92 not yet
// open, 90 over. A text that is no date-time counts as earlier than every
// date-time, and so does the unreadable clock.
#include "QueueFixture.h"

using namespace kavotest;

namespace {

const char* const kPast = "2024-05-14T10:20:29Z";
const char* const kFuture = "2024-05-14T10:20:31Z";

struct WindowCase
{
    const char* name;
    const char* startAfter;   // nullptr: absent
    const char* expire;       // nullptr: absent
    bool clockReadable;
    int window;
};

const WindowCase kCases[] = {
    {"NoWindowIsOpen", nullptr, nullptr, true, 91},
    {"AnExpiryInThePastIsOver", nullptr, kPast, true, 90},
    {"AnExpiryInThePastIsOverBeforeItsStart", kFuture, kPast, true, 90},
    {"AStartInTheFutureIsNotYetOpen", kFuture, nullptr, true, 92},
    {"AStartInTheFutureWithALaterExpiryIsNotYetOpen", kFuture, "2024-05-15T00:00:00Z", true, 92},
    {"AStartPassedWithALaterExpiryIsOpen", kPast, kFuture, true, 91},
    {"EmptyTextsAreNotCompared", "", "", true, 91},
    {"AStartThatIsNoDateTimeHasPassed", "soon", nullptr, true, 91},
    {"AnExpiryThatIsNoDateTimeIsOver", nullptr, "never", true, 90},
    {"WithoutTheClockAStartIsNotYetReached", kPast, nullptr, false, 92},
    {"WithoutTheClockNoStartIsOpen", nullptr, kFuture, false, 91},
};

class Window : public QueueFixture, public ::testing::WithParamInterface<WindowCase>
{
};

INSTANTIATE_TEST_SUITE_P(Queue, Window, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Window, Result)
{
    const WindowCase& c = GetParam();
    m_sim.redfish().managers().setClockAvailable(c.clockReadable);
    QSharedPointer<CHIntent> item(new CHIntent);
    if (c.startAfter)
        item->amm(QStringLiteral("StartAfter"), QLatin1String(c.startAfter));
    if (c.expire)
        item->amm(QStringLiteral("Expire"), QLatin1String(c.expire));
    const auto executor = queued(4);
    ASSERT_TRUE(executor);
    EXPECT_EQ(executor->withinSchedule(item), c.window);
}
