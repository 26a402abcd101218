// VERIFY's reboot decision: the host's boot time against the stored one, 5 s
// of slack either way, and no verdict without two valid times.
#include "RebootDecision.h"

#include <gtest/gtest.h>

// Formats one time to the stored text, feeds decide that text beside shifted boot times, then
// checks which times text turns into an empty string.
TEST(RebootDecision, BootTimesAgainstTheStoredOne)
{
    const QDateTime stored = QDateTime::fromString("20261222050000", "yyyyMMddhhmmss");
    const QString text = RebootDecision::text(stored);
    // Stops the test on a mismatch, since most rows below reuse this text as their stored value.
    ASSERT_EQ(text, "20261222050000");
    // The slack is inclusive and counts whole seconds: 5999 ms later counts as 5 and is no reboot,
    // 6 is one. Six seconds earlier gives DetectionFailed, not NotRebooted. The malformed texts
    // get a boot time 3600 s later, so a lenient parse would show up as Rebooted.
    const struct
    {
        const char* label;
        QString stored;
        QDateTime boot;
        RebootDecision::Outcome outcome;
    } cases[] = {
        {"6 s later", text, stored.addSecs(6), RebootDecision::Rebooted},
        {"5 s and 999 ms later: whole seconds", text, stored.addMSecs(5999), RebootDecision::NotRebooted},
        {"5 s later", text, stored.addSecs(5), RebootDecision::NotRebooted},
        {"the same second", text, stored, RebootDecision::NotRebooted},
        {"5 s earlier", text, stored.addSecs(-5), RebootDecision::NotRebooted},
        {"6 s earlier", text, stored.addSecs(-6), RebootDecision::DetectionFailed},
        {"nothing stored", "", stored, RebootDecision::DetectionFailed},
        {"a month 13", "20261301000000", stored.addSecs(3600), RebootDecision::DetectionFailed},
        {"another form", "2026-12-22T05:00:00", stored.addSecs(3600), RebootDecision::DetectionFailed},
        {"no host boot time", text, QDateTime(), RebootDecision::DetectionFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RebootDecision::decide(c.stored, c.boot), c.outcome) << c.label;
    EXPECT_EQ(RebootDecision::text(QDateTime()), "") << "an unreadable boot time is stored empty";
    EXPECT_EQ(RebootDecision::text(QDateTime(QDate(-4, 1, 1), QTime(0, 0))), "")
        << "nor one the format cannot carry";
}
