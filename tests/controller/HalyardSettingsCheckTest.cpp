// The check of the manager's server-settings document: which members and
// values pass, the ERROR lines naming what is refused (never depending on
// which of several bad members comes first), and the document left as it was.
#include "ControllerTest.h"

#include "COperatingSystemSettingsNS.h"
#include "HalyardSettingsCheck.h"

#include <set>

using kavotest::LogEntry;
using kavotest::squeezed;

namespace {

// Works on documents built from text, with no simulated server; it needs just the application
// settings and the logger, because the tests read their results from the log as well as from the
// return value.
class HalyardSettingsChecks : public testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CGlobal::setAppSettings(QStringLiteral("halyardchecktest"));
        // A fatal failure here skips the test body, which could not find its log lines without a
        // logger; TearDown still runs.
        ASSERT_NE(CGlobal::gp_logger, nullptr);
    }
    void TearDown() override { CGlobal::cleanUp(); }
};

QString topError(const QString& member)
{
    // The expected text goes through the same squeezed() as the logged one, so the two are
    // compared in like form.
    return squeezed(QStringLiteral("KAVO cannot understand member %1 on zorbserversettings").arg(member));
}

// A fault inside InstallState gives two ERROR lines: this one for the inner member, then the
// top-level one naming InstallState.
QString innerError(const QString& member)
{
    return squeezed(QStringLiteral("KAVO cannot understand member %1 in InstallState on zorbserversettings").arg(member));
}

// Each member the check is expected to accept, at the top and inside InstallState. A newly
// accepted member belongs here too, so that the walk is seen to pass over it.
const char* const kFull = R"({"@odata.type":"#ZorbServerSettings.v1_0_0","Name":"Baseline","Type":"x",
    "Modified":"2024-01-01T00:00:00Z","ApplianceUri":"https://appliance/","BaselineUri":"https://a/b.iso",
    "BaselineUriTimestamp":"t","InstallType":"FirmwareOnly","ForceInstall":true,"EnableVantorQueuedUpdates":false,
    "InstallSchedule":{"DateTime":"2024-01-01T00:00:00Z","ScheduleOptions":"StageImmediately"},
    "InstallState":{"State":"Pending","MessageID":"m","AdditionalMessageIDs":[{"MessageID":"a"}],
                    "InstalledStateTimestamp":"t","InstallOrStageOccurredViaMode":"v"}})";

} // namespace

TEST_F(HalyardSettingsChecks, MembersAndValuesAcceptedOrRefused)
{
    // The rows fix these rules: member names, install types and states match in any case;
    // ForceInstall must be a real boolean, so "true" and 1 are refused; Name, Type and Modified
    // may hold anything. The state names are the manager's own: ActivationFailed passes, while
    // ActivateFailed and Idle are refused.
    struct Case
    {
        const char* name;
        const char* document;   // "" for a document never loaded
        int result;
        // A set, because the walk stops at the first bad member and the order of members is not
        // relied on. With Bogus, WaitTimeInSeconds and InstallType all bad, one of the three is
        // named, and never the valid Name.
        std::set<QString> topNamed;   // the top-level member named may be any of these
        QString innerNamed;           // the InstallState member named; "" for none
    } cases[] = {
        {"never loaded", "", 0, {}, ""},
        {"every accepted member", kFull, 0, {}, ""},
        {"install type in lower case", R"({"InstallType":"firmwareonly"})", 0, {}, ""},
        {"names in any case", R"({"forceinstall":false,"INSTALLSTATE":{"state":"staged","messageid":""},
                                  "installtype":"FIRMWAREANDOSDRIVERS"})", 0, {}, ""},
        {"Name and Type of any kind", R"({"Name":{"a":[1,2]},"Type":12,"Modified":null})", 0, {}, ""},
        {"offline install type", R"({"InstallType":"FirmwareOnlyOffline"})", 0, {}, ""},
        {"another install type", R"({"InstallType":"SoftwareOnly"})", 1, {"InstallType"}, ""},
        {"install type not a text", R"({"InstallType":{"Name":"FirmwareOnly"}})", 1, {"InstallType"}, ""},
        {"force install as a string", R"({"ForceInstall":"true"})", 1, {"ForceInstall"}, ""},
        {"force install as a number", R"({"ForceInstall":1})", 1, {"ForceInstall"}, ""},
        {"install state as a string", R"({"InstallState":"Pending"})", 1, {"InstallState"}, ""},
        {"wait time at the top", R"({"WaitTimeInSeconds":30})", 1, {"WaitTimeInSeconds"}, ""},
        {"message IDs at the top", R"({"AdditionalMessageIDs":[]})", 1, {"AdditionalMessageIDs"}, ""},
        {"a member inside the state", R"({"InstallState":{"State":"Activated","Progress":50}})", 1,
         {"InstallState"}, "Progress"},
        {"ActivationFailed", R"({"InstallState":{"State":"ActivationFailed"}})", 0, {}, ""},
        {"ActivateFailed", R"({"InstallState":{"State":"ActivateFailed"}})", 1, {"InstallState"}, "State"},
        {"an unknown state", R"({"InstallState":{"State":"Idle"}})", 1, {"InstallState"}, "State"},
        {"a state not a text", R"({"InstallState":{"State":{"Name":"Pending"}}})", 1, {"InstallState"}, "State"},
        {"several bad members", R"({"Bogus":1,"WaitTimeInSeconds":30,"InstallType":"x","Name":"n"})", 1,
         {"Bogus", "WaitTimeInSeconds", "InstallType"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COperatingSystemSettingsNS document;
        // An empty text leaves the document as constructed, which stands for one never loaded and
        // must pass.
        if (*c.document) {
            const HSharedPtr read = CHIntent::toHIntentFromJson(QString::fromUtf8(c.document));
            ASSERT_TRUE(read);
            document = *read;
        }
        const QString before = document.toJsonFromHIntent();
        // Entries of earlier rows stay in the log; only those from this index on belong to this
        // row.
        const size_t logged = kavotest::logEntries().size();
        EXPECT_EQ(HalyardSettingsCheck::validate(document), c.result);
        EXPECT_EQ(document.toJsonFromHIntent(), before) << "the check changed the document";

        std::vector<QString> errors;
        int infos = 0;
        const std::vector<LogEntry> entries = kavotest::logEntries();
        for (size_t i = logged; i < entries.size(); ++i) {
            // Inner members are logged as "installStateMember=", which does not start with
            // "member=", so the count covers the top level only.
            if (entries[i].type == "ERROR")
                errors.push_back(squeezed(entries[i].message));
            else if (entries[i].type == "INFO" && entries[i].message.startsWith("member="))
                ++infos;
        }
        // A refused Progress inside InstallState gives 1 + 1 = 2 lines, a refused InstallType 1 +
        // 0, an accepted document none.
        const size_t expected = (c.topNamed.empty() ? 0 : 1) + (c.innerNamed.isEmpty() ? 0 : 1);
        // Has to be fatal: front() and back() below need at least one entry whenever a member is
        // to be named.
        ASSERT_EQ(errors.size(), expected);
        if (!c.innerNamed.isEmpty()) {
            EXPECT_EQ(errors.front().toStdString(), innerError(c.innerNamed).toStdString());
        }
        // The walk looks at every member up to the refused one, none after it.
        const QStringList members = document.getMemberList();
        // An accepted document is walked to its end, so each member counts; one never loaded has
        // none and expects 0.
        int looked = members.size();
        if (!c.topNamed.empty()) {
            // Stays -1 if the error names none of the allowed members. A member missing from the
            // list gives indexOf -1, hence 0, so the check for more than 0 catches both. A lone
            // WaitTimeInSeconds is at index 0, so one member was looked at.
            looked = -1;
            for (const QString& member : c.topNamed) {
                if (errors.back() == topError(member))
                    looked = members.indexOf(member) + 1;
            }
            EXPECT_GT(looked, 0) << errors.back().toStdString();
        }
        EXPECT_EQ(infos, looked);
    }
}

// What the walk logs on the way: each member, the state and install type as
// read, with whether they read.
TEST_F(HalyardSettingsChecks, TheWalkLogsEveryMemberItLooksAt)
{
    const HSharedPtr read = CHIntent::toHIntentFromJson(
        QStringLiteral(R"({"InstallType":"FirmwareOnly","InstallState":{"State":"Staged"}})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(HalyardSettingsCheck::validate(*read), 0);
    // Each line is expected exactly once, so logging a member twice fails as much as leaving it
    // out.
    for (const char* line : {"member=InstallType", "installType=FirmwareOnly, ok=1", "member=InstallState",
                             "installStateMember=State", "osSettingsStateStr=Staged, ok=1"})
        EXPECT_EQ(kavotest::logCount("INFO", QString::fromUtf8(line)), 1) << line;
}
