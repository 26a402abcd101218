// The queued-update pass, one table: a queue and its pages laid out in the
// simulator, the pass run as the factory builds it, and what the controller
// received (each item's PATCHes, the settings' MessageID), the result, the
// reboot the host was asked for and what the case checks besides.
#include "QueueTables.h"

#include "CClock.h"
#include "SimController.h"
#include "VeskWire.h"

#include <QDateTime>

using namespace kavotest;

namespace {

// Its file name is the link to items queued as apply(1, "comp1.zip"); the entry is laid wherever a
// case has such an item processed from Pending.
const char* const kComp1Entry = R"([{"Filename":"comp1.zip","Name":"Comp One","UpdatableBy":["RuntimeAgent"]}])";
// This text and the next are appended to the members of an item, hence the leading comma. The
// dates only have to lie on either side of the present: one window has yet to open, the other has
// closed.
const char* const kFuture = R"(,"StartAfter":"2030-01-01T00:00:00Z")";
const char* const kExpired = R"(,"Expire":"2020-01-01T00:00:00Z")";

// Expected after failed passes too, so this message ID says that the pass ended, not that it
// succeeded; the result tells the two apart.
const char* const kCompleted = "VantorQueuedUpdateCompleted";
// Expected when the host needs a reset, whether or not the pass may do it: a deploy ends with this
// value and no reboot, a deployreboot with this value and one.
const char* const kRebootRequired = "VantorQueuedUpdateRebootRequired";

// The boot time the fake esxcli reports, and "LastBootUptime" `before`
// seconds ahead of it.
void bootedAfterRecord(QueueFixture& f, int seconds)
{
    // The boot is put ten minutes back and the record the given seconds before it. With 6 the
    // record is 606 seconds old against a boot 600 seconds ago, which counts as a reboot since;
    // with 4 the difference is still taken as the same boot.
    const qint64 boot = QDateTime::currentSecsSinceEpoch() - 600;
    writeFile("/fakehost/state/boottime", QByteArray::number(boot));
    f.setTool(R"({"LastBootUptime":")" +
              QDateTime::fromSecsSinceEpoch(boot - seconds).toString("yyyyMMddhhmmss").toStdString() + "\"}");
}

struct PassCase
{
    const char* name;
    // Runs on the test's own fixture before the executor is built, so that the queue is in place
    // when the factory chooses.
    std::function<void(QueueFixture&)> setUp;
    int id;          // 4 deploy, 5 deployreboot
    bool autoMode;
    // In this table 93 goes with an item that failed or could not be read, 1 with a refused
    // write-back or an item in progress that lacks the mark. An item that merely expired or was
    // recovered during the pass leaves 0.
    int result;
    // Only items listed here are checked. {1, {}} demands that item 1 received nothing, whereas
    // leaving item 1 out says nothing about it. Item numbers start at 1.
    std::vector<std::pair<int, std::vector<std::string>>> patches;   // item -> its PATCH bodies
    const char* messageId;   // "Settings"/"MessageID" afterwards
    int reboots;             // reboots asked of the host
    // The default lets a row end after its reboot count; the test calls the function only when one
    // was given.
    std::function<void(QueueFixture&, const std::string& console)> check = nullptr;
};

// An item the pass carries out itself normally gets two bodies, taken() before the work and
// outcome() after it. A second item with an empty list is how a row shows that the pass stopped at
// the first, so the order of items in a queue is part of the case.
const PassCase kCases[] = {
    {"EmptyQueueWritesNothing", [](QueueFixture& f) { f.layQueue("[]"); }, 4, false, 0, {}, "", 0,
     [](QueueFixture& f, const std::string&) {
         // The member list alone settles an empty queue: no item, repository or settings page is
         // requested after it.
         EXPECT_EQ(f.queueCalls(), std::vector<std::string>{"GET /redfish/v1/updateService/updatetaskqueue/"});
     }},
    {"CompletedJudgedThenPendingMarkedBeforeTheDownload",
     QueueFixture::running([](QueueFixture& f) {
         f.program("comp1", 0);
         f.layRepository(kComp1Entry);
         f.layQueue(queue({command("ApplyUpdate", "Complete", R"(["Bmc"])", R"(,"Result":{"MessageId":"Success"})"),
                           apply(1, "comp1.zip")}));
     }),
     4, false, 0,
     {{1, {}}, {2, {taken(), outcome("Complete", "Success", "*")}}}, kCompleted, 0,
     [](QueueFixture&, const std::string&) {
         // Each index keeps the position of the first matching log entry, since later items may
         // log the same text. The mark has to precede the download, so that an interrupted
         // installation is found InProgress by the next pass.
         int judged = -1, marked = -1, downloaded = -1, i = 0;
         for (const LogEntry& e : logEntries()) {
             if (judged < 0 && e.message.startsWith("Task Queue Item Contents"))
                 judged = i;
             if (marked < 0 && e.message == "Component state set to InProgress")
                 marked = i;
             if (downloaded < 0 && e.message.startsWith("Performing component download"))
                 downloaded = i;
             ++i;
         }
         EXPECT_LT(judged, marked);
         EXPECT_LT(marked, downloaded);
     }},
    {"TwoPendingItemsOfAnAutomaticPassRecordTheModeOnce",
     [](QueueFixture& f) { f.layQueue(queue({wait("0"), wait("0")})); }, 4, true, 0,
     {{1, {taken(), outcome("Complete", "Success")}}, {2, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string&) {
         // settingsPatches() yields member names, so the count is the number of writes of that
         // member: one for two processed items, as the mode is recorded with the first item taken.
         const auto members = f.m_sim.settingsPatches();
         EXPECT_EQ(std::count(members.begin(), members.end(), "InstallOrStageOccurredViaMode"), 1);
         EXPECT_EQ(f.settingsNow("InstallOrStageOccurredViaMode"), "DeployedInAutoVantorQueuedMode");
     }},
    {"AWaitSleepsItsSecondsAndThePassGoesOn",
     [](QueueFixture& f) { f.layQueue(queue({wait("\"30\""), wait("5")})); }, 4, false, 0,
     {{1, {taken(), outcome("Complete", "Success")}}, {2, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string& console) {
         // The seconds may be a JSON text, "30", or a number, 5; both are turned into
         // milliseconds, 30000 and 5000. The waits are those asked of CClock.
         EXPECT_EQ(waitsOf(30000), 1);
         EXPECT_EQ(waitsOf(5000), 1);
         EXPECT_NE(console.find("Processing wait request, waiting for 30 number of seconds"), std::string::npos);
         EXPECT_EQ(f.settingsNow("InstallOrStageOccurredViaMode"), "DeployedInOnDemandVantorQueuedMode");
     }},
    // esxcli read a failure: the item is an exception and the pass ends.
    {"ABundleThatFailsOnADependencyEndsThePass",
     [](QueueFixture& f) {
         // The program's output decides the message ID: the dependency error in it leads to
         // UpdateDependencyFailure rather than the plain UpdateFailed. The Wait behind it shows
         // that the pass goes no further.
         f.bundle("comp1.zip", "[DependencyError]\n VIB comp1 requires a newer host; change the host acceptance level\n",
                  1, 1);
         f.layRepository(kComp1Entry);
         f.layQueue(queue({apply(1, "comp1.zip"), wait("0")}));
     },
     5, false, 93, {{1, {taken(), outcome("Exception", "UpdateDependencyFailure", "*")}}, {2, {}}}, kCompleted, 0},
    {"AResetBmcFailsAndEndsThePass", [](QueueFixture& f) { f.layQueue(queue({command("ResetBmc"), wait("0")})); }, 4,
     false, 93, {{1, {taken(), outcome("Exception", "UpdateNotApplicable")}}, {2, {}}}, kCompleted, 0},
    {"AResetAfterAFailedItemIsCanceled",
     [](QueueFixture& f) {
         // The failure was recorded before this pass, yet it still counts: the reset is marked,
         // then canceled, and no reboot is asked for even under deployreboot.
         f.layQueue(queue({command("ApplyUpdate", "Complete", R"(["Bmc"])", R"(,"Result":{"MessageId":"UpdateFailed"})"),
                           command("ResetServer")}));
     },
     5, false, 93, {{2, {taken(), outcome("Canceled", "UpdateCancelled")}}}, kCompleted, 0},
    {"AWindowNotYetOpenEndsThePassUntouched",
     [](QueueFixture& f) { f.layQueue(queue({wait("0", kFuture), wait("0")})); }, 4, false, 0, {{1, {}}, {2, {}}},
     kCompleted, 0},
    {"AnAgentItemWhoseWindowIsOverExpires",
     [](QueueFixture& f) { f.layQueue(queue({wait("0", kExpired), wait("0")})); }, 4, false, 0,
     {{1, {R"({"State":"Expired","ResultLog":"!KAVO!"})"}}, {2, {}}}, kCompleted, 0},
    {"AControllerItemWhoseWindowIsOverIsPassedOver",
     [](QueueFixture& f) { f.layQueue(queue({command("ApplyUpdate", "Pending", R"(["Bmc"])", kExpired), wait("0")})); },
     4, false, 0, {{1, {}}, {2, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0},
    {"AFirmwareOnlyItemAsksForAResetOfADeploy",
     [](QueueFixture& f) { f.layQueue(queue({command("ApplyUpdate", "Pending", R"(["Uefi"])"), wait("0")})); }, 4,
     false, 0, {{1, {}}, {2, {}}}, kRebootRequired, 0,
     [](QueueFixture& f, const std::string& console) {
         // A deploy may not reset the host, so the line announcing the UEFI deployment must be
         // absent and the refusal present. The boot time is recorded all the same, which lets a
         // later pass tell whether the host has restarted since.
         EXPECT_EQ(console.find("deployed by UEFI after a reboot"), std::string::npos);
         EXPECT_NE(console.find("Reset server request is not processed by KAVO"), std::string::npos);
         EXPECT_FALSE(f.toolNow("LastBootUptime").empty());
     }},
    {"AFirmwareOnlyItemResetsTheHostOfADeployReboot",
     [](QueueFixture& f) { f.layQueue(queue({command("ApplyUpdate", "Pending", R"(["uefi"])")})); }, 5, false, 0,
     {{1, {}}}, kRebootRequired, 1,
     [](QueueFixture&, const std::string& console) {
         // The same kind of item under deployreboot: the announcement is printed and one reboot
         // follows. The applier is written "uefi" here, so the pass ignores its letter case,
         // unlike the counts of the status report.
         EXPECT_NE(console.find("There is a Component exists in the Vantor Repository which will be deployed by UEFI "
                                "after a reboot."),
                   std::string::npos);
     }},
    {"AnAdministratorsAlwaysRebootsWithNothingToDo",
     [](QueueFixture& f) {
         // The only item is already complete, so the reboot comes from this option alone. The next
         // row differs only in the letter case of "always" and expects none: the value is compared
         // exactly.
         f.setSettings(R"({"RebootOptions":{"Action":"Always","DelaySeconds":60,"RebootMessage":""}})");
         f.layQueue(queue({command("ApplyUpdate", "Complete", R"(["Bmc"])", R"(,"Result":{"MessageId":"Success"})")}));
     },
     5, false, 0, {}, kRebootRequired, 1},
    {"AlwaysInSmallLettersDoesNot",
     [](QueueFixture& f) {
         f.setSettings(R"({"RebootOptions":{"Action":"always","DelaySeconds":60,"RebootMessage":""}})");
         f.layQueue(queue({command("ApplyUpdate", "Complete", R"(["Bmc"])", R"(,"Result":{"MessageId":"Success"})")}));
     },
     5, false, 0, {}, kCompleted, 0},
    {"TheStagingDirectoryStaysWhenNothingIsPending",
     [](QueueFixture& f) {
         f.setSettings(R"({"MessageID":"VantorQueuedUpdateCompleted"})");
         // A file planted to show whether the directory was emptied. The single item is already
         // complete, so nothing is pending and the file must survive.
         writeFile(QString(QueueFixture::kStaging) + "/left.txt", "left");
         f.layQueue(queue({command("ApplyUpdate", "Complete", R"(["Bmc"])", R"(,"Result":{"MessageId":"Success"})")}));
     },
     4, false, 0, {}, kCompleted, 0,
     [](QueueFixture&, const std::string&) { EXPECT_TRUE(QFile::exists(QString(QueueFixture::kStaging) + "/left.txt")); }},
    {"TheStagingDirectoryIsClearedWhenAnItemIsPending",
     [](QueueFixture& f) {
         writeFile(QString(QueueFixture::kStaging) + "/left.txt", "left");
         f.layQueue(queue({wait("0")}));
     },
     4, false, 0, {{1, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0,
     [](QueueFixture&, const std::string&) {
         // The contents go but the directory itself stays, ready for downloads.
         EXPECT_FALSE(QFile::exists(QString(QueueFixture::kStaging) + "/left.txt"));
         EXPECT_TRUE(QFileInfo(QueueFixture::kStaging).isDir());
     }},
    {"AWindowsProfileFolderIsReplacedForThePassOnly",
     QueueFixture::running([](QueueFixture& f) {
         // In this raw string the doubled backslashes are JSON escapes, so the stored path has
         // single ones. The download goes to the default directory instead, but the setting must
         // read as before afterwards: the replacement is not written back.
         f.setTool(R"({"StagingDirectory":"C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local\\kavo"})");
         f.program("comp1", 0);
         f.layRepository(kComp1Entry);
         f.layQueue(queue({apply(1, "comp1.zip")}));
     }),
     4, false, 0, {{1, {taken(), outcome("Complete", "Success", "*")}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string&) {
         EXPECT_TRUE(readAll("/var/ombra/Component.log")
                         .contains("comp1 -s -f in /var/tmp/kavo/stagingdirectory/comp1"));
         EXPECT_EQ(f.toolNow("StagingDirectory"), "C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local\\kavo");
     }},
    {"TheOldDefaultIsClearedAndDownloadedIntoAsItsRewrite",
     QueueFixture::running([](QueueFixture& f) {
         // Unlike the Windows folder, this path is rewritten in the settings for good. Clearing
         // then applies to the new directory: left.txt there is removed, while old.txt in the old
         // directory is not touched.
         f.setTool(R"({"StagingDirectory":"/opt/zorb/zorbkavo/stagingdirectory"})");
         writeFile("/opt/zorb/zorbkavo/stagingdirectory/old.txt", "old");
         writeFile(QString(QueueFixture::kStaging) + "/left.txt", "left");
         f.program("comp1", 0);
         f.layRepository(kComp1Entry);
         f.layQueue(queue({apply(1, "comp1.zip")}));
     }),
     4, false, 0, {{1, {taken(), outcome("Complete", "Success", "*")}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string&) {
         EXPECT_EQ(f.toolNow("StagingDirectory"), QueueFixture::kStaging);
         EXPECT_FALSE(QFile::exists(QString(QueueFixture::kStaging) + "/left.txt"));
         EXPECT_TRUE(QFile::exists("/opt/zorb/zorbkavo/stagingdirectory/old.txt"));
         EXPECT_TRUE(readAll("/var/ombra/Component.log").contains("in /var/tmp/kavo/stagingdirectory/comp1"));
     }},
    {"AnExpiredItemIsAFailure",
     [](QueueFixture& f) { f.layQueue(queue({command("ApplyUpdate", "Expired", R"(["Bmc"])"), wait("0")})); }, 4, false,
     93, {{1, {}}, {2, {}}}, kCompleted, 0},
    {"AnUnreadableItemIsAFailure",
     [](QueueFixture& f) {
         f.layQueue(queue({wait("0"), wait("0")}));
         // Item 1 cannot be read, so its state is unknown and it receives no write-back. The pass
         // ends there with a failure, and the valid item 2 is left alone.
         f.m_sim.script("GET", QueueFixture::item(1), 500, "{}", 3);
     },
     4, false, 93, {{1, {}}, {2, {}}}, kCompleted, 0},
    {"ARefusedMarkEndsThePassWithOne",
     [](QueueFixture& f) {
         f.layQueue(queue({wait("0"), wait("0")}));
         // The mark is tried three times, hence three equal bodies. Without an accepted mark the
         // wait is not carried out, so no outcome follows.
         f.m_sim.script("PATCH", QueueFixture::item(1), 400, "{}", 3);
     },
     4, false, 1, {{1, {taken(), taken(), taken()}}, {2, {}}}, kCompleted, 0},
    {"ARefusedOutcomeEndsThePassWithOne",
     [](QueueFixture& f) {
         f.layQueue(queue({wait("0"), wait("0")}));
         // Lets the first PATCH through and refuses the next three: one accepted mark plus three
         // attempts at the outcome make the four bodies expected for item 1.
         f.m_sim.scriptAfter("PATCH", QueueFixture::item(1), 1, 400, 3);
     },
     4, false, 1,
     {{1, {taken(), outcome("Complete", "Success"), outcome("Complete", "Success"), outcome("Complete", "Success")}},
      {2, {}}},
     kCompleted, 0},
    {"AWaitFoundInProgressSendsAnEmptyBody",
     [](QueueFixture& f) {
         // Item 2 is already InProgress with the mark, so it is not taken again; it gets "{}",
         // which changes no member. The simulator's step then completes it, and the pass can end
         // with 0.
         f.layQueue(queue({wait("0"), command("Wait", "InProgress", R"(["RuntimeAgent"])", R"(,"ResultLog":"!KAVO!")")}));
         f.m_sim.redfish().updates().addStep({QueueFixture::item(2), 1, "Complete", "Success", false});
     },
     4, false, 0, {{1, {taken(), outcome("Complete", "Success")}}, {2, {"{}"}}}, kCompleted, 0},
    {"AResetFoundInProgressBeforeTheRebootSendsAnEmptyBody",
     [](QueueFixture& f) {
         // Four seconds are within the tolerance, so the reset counts as not yet done: the item
         // gets an empty body and stays InProgress.
         bootedAfterRecord(f, 4);
         f.layQueue(queue({wait("0"), command("ResetServer", "InProgress", R"(["RuntimeAgent"])", R"(,"ResultLog":"!KAVO!")")}));
     },
     4, false, 0, {{1, {taken(), outcome("Complete", "Success")}}, {2, {"{}"}}}, kCompleted, 0},
    {"AResetFoundInProgressAfterTheRebootCompletes",
     [](QueueFixture& f) {
         // Six seconds are beyond the tolerance, so the host has restarted since the record. The
         // reset is completed with a single outcome; no new mark is sent, as the item had one from
         // before the reboot.
         bootedAfterRecord(f, 6);
         f.layQueue(queue({command("ResetServer", "InProgress", R"(["RuntimeAgent"])", R"(,"ResultLog":"!KAVO!")")}));
     },
     4, false, 0, {{1, {outcome("Complete", "Success")}}}, kCompleted, 0},
    {"AnInstallationLeftInProgressIsRecoveredAndThePassGoesOn",
     [](QueueFixture& f) {
         // The mark is recognized despite leading blanks, small letters and text after it. The
         // item becomes an exception without a new ResultLog, yet the result stays 0 and the
         // following Wait is still processed.
         f.layQueue(queue({apply(1, "comp1.zip", "InProgress", R"(["RuntimeAgent"])", R"(,"ResultLog":"  !kavo! partial")"),
                           wait("0")}));
     },
     4, false, 0,
     {{1, {R"({"State":"Exception","Result":{"MessageId":"UpdateFailed"}})"}}, {2, {taken(), outcome("Complete", "Success")}}},
     kCompleted, 0},
    {"AnItemInProgressWithoutTheMarkGetsAnEmptyBody",
     [](QueueFixture& f) { f.layQueue(queue({apply(1, "comp1.zip", "InProgress")})); }, 4, false, 1, {{1, {"{}"}}},
     kCompleted, 0},
    {"AControllerItemInProgressIsWaitedForAndItsResetDone",
     [](QueueFixture& f) {
         f.layQueue(queue({command("ApplyUpdate", "InProgress", R"(["Bmc"])")}));
         // The controller finishes its own item, so the pass only reads it and sends no PATCH. The
         // message ID is recognized with its "Vendor.1.0." prefix and brings about the one reboot
         // expected of a deployreboot.
         f.m_sim.redfish().updates().addStep(
             {QueueFixture::item(1), 1, "Complete", "Vendor.1.0.SystemResetRequired", false});
     },
     5, false, 0, {{1, {}}}, kRebootRequired, 1},
    {"APendingControllerItemIsWaitedForThenTheNext",
     [](QueueFixture& f) {
         f.layQueue(queue({command("ApplyUpdate", "Pending", R"(["Bmc"])"), wait("0")}));
         // The item completes only after a delay, so the pass has to sleep at least one interval
         // of 30000 ms and read it again before it may take item 2.
         f.m_sim.redfish().updates().addStep({QueueFixture::item(1), 40000, "Complete", "Success", false});
     },
     4, false, 0, {{1, {}}, {2, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0,
     [](QueueFixture&, const std::string&) { EXPECT_GE(waitsOf(30000), 1); }},
    // The reset's message ID stands until the pass's own decision replaces it.
    {"AResetTheHostAgentOwnsIsRefusedToADeploy",
     [](QueueFixture& f) { f.layQueue(queue({command("ResetServer")})); }, 4, false, 0, {{1, {taken(), taken()}}},
     kCompleted, 0,
     [](QueueFixture& f, const std::string& console) {
         EXPECT_EQ(f.settingsValues("MessageID"),
                   (std::vector<std::string>{"VantorQueuedUpdateInProgress", kRebootRequired, kCompleted}));
         // The item was marked twice and got no outcome, so it is left InProgress. The console
         // tells the administrator which mode would carry out the reset, and the recorded boot
         // time is what a later pass compares against.
         EXPECT_NE(console.find("Set the kavo service mode to autodeployreboot"), std::string::npos);
         EXPECT_FALSE(f.toolNow("LastBootUptime").empty());
     }},
    {"AResetTheControllerOwnsIsLeftToIt",
     [](QueueFixture& f) { f.layQueue(queue({command("ResetServer", "Pending", R"(["Bmc"])"), wait("0")})); }, 5, false,
     0, {{1, {}}, {2, {}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string& console) {
         // Even under deployreboot the pass neither marks this item nor reboots; it stops here, so
         // item 2 stays untouched. The boot time is recorded nevertheless.
         EXPECT_NE(console.find("There is a Reboot action to be performed but not owned by KAVO"), std::string::npos);
         EXPECT_FALSE(f.toolNow("LastBootUptime").empty());
     }},
    {"ADeployRebootRecordsThatItMayReset", [](QueueFixture& f) { f.layQueue(queue({wait("0")})); }, 5, false, 0,
     {{1, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string&) { EXPECT_TRUE(f.m_sim.page(kSettings)["RebootAllowed"].asBool()); }},
    {"ADeployRecordsThatItMayNot",
     [](QueueFixture& f) {
         // Starts from true, so that the false checked afterwards must have been written by the
         // pass and cannot be a value that was there before.
         f.setSettings(R"({"RebootAllowed":true})");
         f.layQueue(queue({wait("0")}));
     },
     4, false, 0, {{1, {taken(), outcome("Complete", "Success")}}}, kCompleted, 0,
     [](QueueFixture& f, const std::string&) { EXPECT_FALSE(f.m_sim.page(kSettings)["RebootAllowed"].asBool()); }},
    {"AnItemThatIsNotFoundIsWaitedForAnHour",
     [](QueueFixture& f) {
         f.layQueue(queue({wait("0")}));
         // The item disappears, and the pass keeps asking for it before giving up with 93.
         f.m_sim.redfish().updates().addStep({QueueFixture::item(1), 0, "", "", true});
     },
     4, false, 93, {}, kCompleted, 0,
     [](QueueFixture&, const std::string& console) {
         EXPECT_NE(console.find("failed with return code 404, Task queue URI might have deleted"), std::string::npos);
         const auto waits = CClock::askedWaits();
         // The number of sleeps is bounded, not fixed: 120 waits of 30 seconds make 3600 seconds,
         // the hour of the case's name.
         EXPECT_GE(waitsOf(30000), 1);
         EXPECT_LE(waitsOf(30000), 120);
     }},
};

class Pass : public QueueFixture, public ::testing::WithParamInterface<PassCase>
{
};

INSTANTIATE_TEST_SUITE_P(Queue, Pass, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Pass, Outcome)
{
    const PassCase& c = GetParam();
    c.setUp(*this);
    // Asked only after setUp, which is where a case lays out its program; cases without one run
    // for any user.
    if (firmwareProgramRuns())
        KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    const auto executor = queued(c.id, c.autoMode);
    ASSERT_TRUE(executor);
    // Building the executor may cause requests of its own. Marking and clearing the waits after it
    // leaves only what execute() does for the checks below.
    m_sim.mark();
    CClock::clearAskedWaits();
    int result = -1;
    const std::string console = printed([&] { result = executor->execute(); });
    EXPECT_EQ(result, c.result);
    // Each listed item is compared body by body and in order, with "*" accepting any non-empty
    // text; a mismatch prints the bodies received.
    for (const auto& expected : c.patches)
        EXPECT_TRUE(patchesAre(*this, expected.first, expected.second));
    EXPECT_EQ(settingsNow("MessageID"), c.messageId);
    EXPECT_EQ(rebootCalls().size(), c.reboots) << rebootCalls().join('\n').toStdString();
    if (c.check)
        c.check(*this, console);
}

// The requests of a pass over two components, after the update mode was
// derived: the queue's member list once; per item its GET, its entry's GET,
// the mark, the download (on the channel, not among these) and the outcome;
// the first taken item's settings writes once; one closing reload (the
// manager's page is absent here, so it ends there); the outcome's message ID.
TEST_F(QueueFixture, TheRequestsOfAPass)
{
    program("comp1", 0);
    program("comp2", 0);
    layRepository(R"([{"Filename":"comp1.zip","UpdatableBy":["RuntimeAgent"]},
                      {"Filename":"comp2.zip","UpdatableBy":["RuntimeAgent"]}])");
    layQueue(queue({apply(1, "comp1.zip"), apply(2, "comp2.zip")}));
    const auto executor = queued(4);
    ASSERT_TRUE(executor);
    m_sim.mark();
    int result = -1;
    printed([&] { result = executor->execute(); });
    EXPECT_EQ(result, 0);
    const std::string settings = "PATCH " + std::string(kSettings);
    // The list comes to 15 calls: the member list, six for the first item, four for the second,
    // three closing reads and the final settings write. The comparison is exact, so an added,
    // dropped or moved request fails.
    std::vector<std::string> expected = {"GET /redfish/v1/updateService/updatetaskqueue/"};
    for (int n : {1, 2}) {
        expected.push_back("GET " + item(n));
        expected.push_back("GET " + entry(n));
        // The two writes carry the deployment mode and the in-progress message ID. They come after
        // the item and its entry were read but before its mark, and are not repeated for the
        // second item.
        if (n == 1) {
            expected.push_back(settings);
            expected.push_back(settings);
        }
        expected.push_back("PATCH " + item(n));
        expected.push_back("PATCH " + item(n));
    }
    for (const char* page : {kTool, kSettings, "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/"})
        expected.push_back("GET " + std::string(page));
    // The message ID of the finished pass is written last, after the reload.
    expected.push_back(settings);
    EXPECT_EQ(queueCalls(), expected);
    // The administrator's request is marked in progress at the first item
    // (the reboot permission is unchanged, so not written).
    EXPECT_EQ(m_sim.settingsPatches(),
              (std::vector<std::string>{"InstallOrStageOccurredViaMode", "MessageID", "MessageID"}));
    EXPECT_EQ(settingsValues("MessageID"),
              (std::vector<std::string>{"VantorQueuedUpdateInProgress", "VantorQueuedUpdateCompleted"}));
    // Downloads do not appear in queueCalls(), so they are counted in the simulator's journal: two
    // requests for two components.
    EXPECT_EQ(simulator().journal().count(vantorsim::JournalEntry::Request, VESK_CMD_GET_OEM), 2u);
}
