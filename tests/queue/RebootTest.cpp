// ACTIVATE and the reboot sub-executor: the permission by request status,
// requestor and boot times, the reboot action, the console's answer, the
// command the host receives and what a failed reboot records; one table in
// the host sandbox against the simulator, the fake esxcli recording the
// reboot.
#include "QueueTables.h"

#include "CRebootCommandExecutor.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace kavotest;

namespace {

// What feed() puts on standard input: NotAsked leaves it alone, Typed gives the row's text, and
// EndOfInput gives an empty file, so the first read already meets the end.
enum Answer { NotAsked, Typed, EndOfInput };

// One row of the table: the state laid before the run, then everything checked after it. The last
// two members have defaults, so a row that needs no extra set-up and records no maintenance
// message leaves them out.
struct RebootCase
{
    const char* name;
    std::string settings;        // members of the settings page
    std::string tool;            // members of the tool page
    int bootAfterRecord;         // seconds the host booted after "LastBootUptime" (-1: that member empty)
    bool confirm;
    bool queued;
    Answer answer;
    const char* typed;           // the line on standard input
    // In the rows, 33 goes with a reboot that was issued, 1 with a refusal or an abort before any
    // reboot call, and 55 with a reboot call that failed.
    int result;
    const char* rebootCall;      // the fake esxcli's reboot call; nullptr: none
    const char* printed;         // a text the console shows
    // A reboot outside the queue moves the state to "Activating", or to "ActivateFailed" when the
    // call fails. Queued rows keep the status they began with.
    const char* statusAfter;     // "RequestStatus" afterwards
    std::function<void()> setUp = nullptr;
    bool maintenanceRecorded = false;   // "SystemNotInMaintenanceMode" was written to "MessageID"
};

// A bare member without braces, so that settings() can join it with others into one object.
const char* const kPending = R"("RequestStatus":"InstalledPendingReboot")";
// Delay and message are pasted in as raw JSON, so a message must bring its own quotes; the default
// is an empty JSON string. options("Yes", "90") gives
// "RebootOptions":{"Action":"Yes","DelaySeconds":90,"RebootMessage":""}.
std::string options(const char* action, const char* delay = "60", const char* message = "\"\"")
{
    return std::string(R"("RebootOptions":{"Action":")") + action + R"(","DelaySeconds":)" + delay +
           R"(,"RebootMessage":)" + message + "}";
}
std::string settings(std::initializer_list<std::string> members)
{
    std::string text = "{";
    // The text starts as "{" with length 1, so the first member gets no comma and each later one
    // does.
    for (const std::string& m : members)
        text += (text.size() > 1 ? "," : "") + m;
    return text + "}";
}

// Makes the fake esxcli refuse the reboot. Outcome later looks for this same text in the reboot's
// output file, so the two must change together.
void rebootFails() { scriptAnswer("esxcli", "system_shutdown_reboot", "reboot refused", 1); }

// A link where the reboot's output file goes, to someone else's file.
const char* const kPlanted = "/var/tmp/planted.txt";
// Returns void because ASSERT_EQ can only be used in a function without a return value.
void linkAtTheOutputFile()
{
    writeFile(kPlanted, "keep");
    QDir().mkpath(QueueFixture::kStaging);
    // symlink() fails when the name is already taken, so this has to run before the executor
    // creates its output file.
    ASSERT_EQ(::symlink(kPlanted, (std::string(QueueFixture::kStaging) + "/kavosystemreboot.log").c_str()), 0);
}

// The boot rows fix the limit between the recorded and the real boot time: 4 and 5 seconds still
// count as the same boot and the reboot goes ahead, while 6 seconds or an empty record is a
// detected reboot. The queued administrator's row uses 6 seconds and the status "Activated"
// together, which shows that both checks are skipped there.
const RebootCase kCases[] = {
    {"APendingRebootReboots", settings({kPending, options("IfNeeded")}), "{}", 5, false, false, NotAsked, "", 33,
     "system shutdown reboot -d 60 -r ''", "System is going to be rebooted in 60 seconds", "Activating"},
    {"AnotherStatusIsRefused", settings({R"("RequestStatus":"Activated")", options("Yes")}), "{}", 5, false, false,
     NotAsked, "", 1, nullptr, "Current deploy status is Activated. Activation cannot be performed.", "Activated"},
    {"FiveSecondsBeforeTheBootIsNoRebootYet", settings({kPending, options("Yes")}), "{}", 5, false, false, NotAsked,
     "", 33, "system shutdown reboot -d 60 -r ''", "rebooted in 60 seconds", "Activating"},
    {"SixSecondsBeforeTheBootIsADetectedReboot", settings({kPending, options("Yes")}), "{}", 6, false, false, NotAsked,
     "", 1, nullptr, "Reboot detected. Use -verify command to move the state to activated", "InstalledPendingReboot"},
    {"FourSecondsBeforeIsNoReboot", settings({kPending, options("Yes")}), "{}", 4, false, false, NotAsked, "", 33,
     "system shutdown reboot -d 60 -r ''", "rebooted in 60 seconds", "Activating"},
    {"AnEmptyBootRecordIsADetectedReboot", settings({kPending, options("Yes")}), "{}", -1, false, false, NotAsked, "",
     1, nullptr, "Reboot detected.", "InstalledPendingReboot"},
    {"TheAdministratorOfTheQueueIsNotChecked",
     settings({R"("RequestStatus":"Activated")", options("Always")}), R"({"OperationRequestor":"os ADMINISTRATOR"})", 6,
     false, true, NotAsked, "", 33, "system shutdown reboot -d 60 -r ''", "rebooted in 60 seconds", "Activated"},
    {"TheAdministratorOutsideTheQueueIsChecked",
     settings({R"("RequestStatus":"Activated")", options("Always")}), R"({"OperationRequestor":"OS Administrator"})", 5,
     false, false, NotAsked, "", 1, nullptr, "Current deploy status is Activated.", "Activated"},
    {"AlwaysInSmallLettersAsksForAManualReboot", settings({kPending, options("always")}), "{}", 5, false, false,
     NotAsked, "", 1, nullptr, "Manual reboot is required as Operation requestor requested a manual reboot",
     "InstalledPendingReboot"},
    {"NoReboots", settings({kPending, options("No")}), "{}", 5, false, false, NotAsked, "", 33,
     "system shutdown reboot -d 60 -r ''", "rebooted in 60 seconds", "Activating"},
    {"AYesInCapitalsWithMoreWordsGoesOn", settings({kPending, options("Yes")}), "{}", 5, true, false, Typed,
     "YES please\n", 33, "system shutdown reboot -d 60 -r ''",
     "Ready to activate\nneed to reboot the server\nproceed with reboot?[yes/no]:", "Activating"},
    {"AnEmptyLineAborts", settings({kPending, options("Yes")}), "{}", 5, true, false, Typed, "\n", 1, nullptr,
     "Activate aborted", "InstalledPendingReboot"},
    {"TheEndOfInputAborts", settings({kPending, options("Yes")}), "{}", 5, true, false, EndOfInput, "", 1, nullptr,
     "Activate aborted", "InstalledPendingReboot"},
    {"TheQueuedRoadRebootsWithoutAStateWrite", settings({kPending, options("Yes")}), "{}", 5, true, true, Typed,
     "yes\n", 33, "system shutdown reboot -d 60 -r ''", "rebooted in 60 seconds", "InstalledPendingReboot"},
    {"TheDelayAndOneWordOfReason",
     settings({kPending, options("Yes", "90", R"("two \"words\"; $(id) `id` 'x'")")}), "{}", 5, false, false, NotAsked,
     "", 33, R"(system shutdown reboot -d 90 -r 'two "words"; $(id) `id` '\''x'\''')",
     "System is going to be rebooted in 90 seconds", "Activating"},
    {"AFailedRebootOutOfMaintenanceModeIsRecorded", settings({kPending, options("Yes")}), "{}", 5, false, false,
     NotAsked, "", 55, "system shutdown reboot -d 60 -r ''", "Reboot Failed", "ActivateFailed", rebootFails, true},
    {"TheRebootsOutputReplacesALinkAtItsName", settings({kPending, options("Yes")}), "{}", 5, false, false, NotAsked,
     "", 55, "system shutdown reboot -d 60 -r ''", "Reboot Failed", "ActivateFailed",
     [] {
         rebootFails();
         linkAtTheOutputFile();
     },
     true},
    {"AFailedRebootInMaintenanceModeLeavesTheMessage", settings({kPending, options("Yes")}), "{}", 5, false, false,
     NotAsked, "", 55, "system shutdown reboot -d 60 -r ''", "Reboot Failed", "ActivateFailed",
     [] {
         // The reboot fails as in the rows above, but here the host reports maintenance mode as
         // enabled, so no "SystemNotInMaintenanceMode" is expected.
         rebootFails();
         scriptAnswer("esxcli", "system_maintenanceMode_get", "Enabled\n");
     },
     false},
    {"AFailedQueuedRebootWritesNoState", settings({kPending, options("Yes")}), "{}", 5, false, true, NotAsked, "", 55,
     "system shutdown reboot -d 60 -r ''", "Reboot Failed", "InstalledPendingReboot", rebootFails, true},
};

// Serves the table through TEST_P and also a plain TEST_F further down. GetParam() has a value
// only in the former, so the helpers take what they need as arguments.
class Reboot : public QueueFixture, public ::testing::WithParamInterface<RebootCase>
{
public:
    // The host booted `seconds` after the recorded boot time.
    void bootAfterRecord(int seconds, const std::string& toolMembers)
    {
        // Ten minutes ago, so that the boot and the slightly earlier record both lie in the past.
        const qint64 boot = QDateTime::currentSecsSinceEpoch() - 600;
        writeFile("/fakehost/state/boottime", QByteArray::number(boot));
        // The record is set back from the boot: with 6 seconds and a boot at 12:00:06, it ends in
        // 120000. A negative count gives an empty member instead of a time.
        const std::string recorded =
            seconds < 0 ? std::string()
                        : QDateTime::fromSecsSinceEpoch(boot - seconds).toString("yyyyMMddhhmmss").toStdString();
        // The row's own members are parsed first and the boot time is added to them, so an
        // "OperationRequestor" given by the row survives.
        Json::Value page = json(toolMembers);
        page["LastBootUptime"] = recorded;
        setTool(text(page));
    }
    static void feed(Answer answer, const char* typed)
    {
        if (answer == NotAsked)
            return;
        const char* path = "/var/tmp/answer.txt";
        // The file must exist before freopen() opens it for reading. An empty file is the end of
        // input, which differs from the row that types "\n", an empty line.
        writeFile(path, answer == Typed ? QByteArray(typed) : QByteArray());
        ASSERT_TRUE(std::freopen(path, "r", stdin));
    }
};

// The row names become test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Queue, Reboot, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RebootCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Reboot, Outcome)
{
    const RebootCase& c = GetParam();
    setSettings(c.settings);
    // The page is read, changed in one member and put back, so the rest of the simulator's
    // inventory stays as it was.
    Json::Value inventory = m_sim.page(kInventory);
    inventory["HasFailedDependencies"] = false;
    m_sim.setPage(kInventory, text(inventory));
    QDir().mkpath(kStaging);
    bootAfterRecord(c.bootAfterRecord, c.tool);
    // Runs after the staging directory and the boot time are in place, so a row's set-up can build
    // on them or override them.
    if (c.setUp)
        c.setUp();
    feed(c.answer, c.typed);
    CRebootCommandExecutor reboot(false, false, m_session.tovi(), c.confirm, c.queued);
    m_sim.mark();
    // A value that no row expects, so a run that never assigns the result cannot pass.
    int result = -1;
    const std::string console = printed([&] { result = reboot.execute(); });
    EXPECT_EQ(result, c.result);
    EXPECT_NE(console.find(c.printed), std::string::npos) << console;
    // The whole list is compared: a second reboot call fails the row just as a missing one does.
    EXPECT_EQ(rebootCalls(), c.rebootCall ? QStringList{c.rebootCall} : QStringList()) << console;
    EXPECT_EQ(settingsNow("RequestStatus"), c.statusAfter);
    const std::vector<std::string> ids = settingsValues("MessageID");
    // Every value written to "MessageID" is counted, not just the last, so recording the message
    // twice fails too.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "SystemNotInMaintenanceMode"), c.maintenanceRecorded ? 1 : 0);
    if (c.result == 55) {
        // A new file of its own, never written through a link at its name.
        const QString output = QString(kStaging) + "/kavosystemreboot.log";
        EXPECT_FALSE(QFileInfo(output).isSymLink());
        EXPECT_EQ(readAll(output), "reboot refused");
    }
    // Only the row that plants the link creates this file; its target must still hold the text it
    // was given.
    if (QFile::exists(kPlanted)) {
        EXPECT_EQ(readAll(kPlanted), "keep");
    }
}

// The reboot's delay is never read from outside its range: a settings
// document whose delay is missing, below zero or under the minute fails its
// check before anything is rebooted.
TEST_F(Reboot, ADelayOutsideItsRangeReachesNoReboot)
{
    // The member to put in the settings, and the reason the log must give: one without a delay,
    // one below zero and one under a minute.
    const std::pair<std::string, const char*> cases[] = {
        {R"("RebootOptions":{"Action":"Yes","RebootMessage":""})", "Unable to find reboot delay in kavo settings namespace"},
        {options("Yes", "-5"), "Reboot delay value -5 is invalid"},
        {options("Yes", "30"), "Reboot delay value 30 is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        setSettings("{" + std::string(kPending) + "," + c.first + "}");
        QDir().mkpath(kStaging);
        // Five seconds is still the same boot, so with the pending status nothing but the delay
        // can stop the reboot.
        bootAfterRecord(5, "{}");
        CRebootCommandExecutor reboot(false, false, m_session.tovi(), false, false);
        // A bad delay leaves execute() as an exception, not as one of the result codes of the
        // table.
        EXPECT_THROW(printed([&] { reboot.execute(); }), std::runtime_error);
        EXPECT_TRUE(rebootCalls().isEmpty());
        EXPECT_GE(logCount("", c.second), 1) << logText().toStdString();
    }
}
