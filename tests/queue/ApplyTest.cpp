// The application of one "ApplyUpdate" item inside the pass, one table: the
// repository entry and its file laid out per case, the deploy run as the
// factory builds it, and the item's write-backs, the pass's result, the
// console, and what the host ran or was given.
#include "QueueTables.h"

#include "SimController.h"
#include "VeskWire.h"

#include <unistd.h>

using namespace kavotest;

namespace {

// The cases read this file back to learn whether a package's program ran and with which arguments.
// The long-log case has its script append to it, and the deploy-finish test lays it by hand.
const char* const kComponentLog = "/var/ombra/Component.log";

// A repository entry for `file` with further members (JSON text without the
// braces' comma).
std::string entryOf(const char* file, const char* members = "", const char* appliers = R"(["RuntimeAgent"])")
{
    // entryOf("comp1.zip") gives [{"Filename":"comp1.zip","UpdatableBy":["RuntimeAgent"]}].
    // `members` has to start with its own comma and `appliers` has to be a whole JSON array.
    // Nothing is escaped here, so a file name must not need it.
    return std::string(R"([{"Filename":")") + file + R"(","UpdatableBy":)" + appliers + members + "}]";
}

// One pending item for `file`, whose entry is the repository's first.
void layOne(QueueFixture& f, const char* file, const std::string& entry)
{
    // Only the entry and the item are laid, not the package: a case that wants the download to
    // succeed puts the file into the repository itself. The failed-download case relies on this
    // and lays none.
    f.layRepository(entry);
    f.layQueue(queue({apply(1, file)}));
}

// The program's own package at `version`, named with runs of blanks.
void ownPackage(QueueFixture& f, const char* version, int exitCode = 0)
{
    f.program("comp1", exitCode);
    // The version goes in exactly as given, outer blanks included, which the case with " 2019.3.0
    // " needs. The c_str() points into a temporary string that lives until the whole call is done,
    // so entryOf can still read it.
    layOne(f, "comp1.zip",
           entryOf("comp1.zip",
                   (std::string(R"(,"Name":"Integrated  Kavo   Tools","Version":")") + version + "\"").c_str()));
}

// A program whose entry carries the configuration document `json`.
void configured(QueueFixture& f, const char* json)
{
    f.program("comp1", 0);
    // Base64 keeps the quotes and backslashes of `json` out of the entry's own JSON text, so the
    // document can be pasted in as a plain string value.
    const QByteArray member = R"(,"Configuration":")" + QByteArray(json).toBase64() + "\"";
    layOne(f, "comp1.zip", entryOf("comp1.zip", member.constData()));
}

// A program exiting with `exitCode` and its plain entry.
void plainProgram(QueueFixture& f, int exitCode)
{
    f.program("comp1", exitCode);
    layOne(f, "comp1.zip", entryOf("comp1.zip"));
}

// The same sentence is expected twice in a row of the table: on the console and as the ResultLog
// written back to the item.
const char* const kUpToDate = "Component (comp1.zip) is already up to date. skipping the update";

// An entry whose file name `name` is no plain base name; the repository
// holds a program at that name's place all the same.
void nameNotPlain(QueueFixture& f, const char* name)
{
    // cleanPath resolves the name as a file system would: "../comp1.zip" lands beside the
    // repository folder, "sub/comp1.zip" in a folder below it, which the next line creates. With a
    // real package at that place, a refusal can't be put down to a missing file.
    const QString place = QDir::cleanPath(QString(QueueFixture::kRepository) + "/" + name);
    QDir().mkpath(QFileInfo(place).absolutePath());
    QueueFixture::zipFiles(place, {{"comp1.vmexe", QueueFixture::programScript("comp1", 0)}});
    layOne(f, name, entryOf(name));
}

// No download was asked of the controller.
void nothingDownloaded(QueueFixture& f)
{
    // The write-backs alone can't show when a name was refused. A count of zero for the download
    // command proves that it happened before the first chunk was requested.
    EXPECT_EQ(f.simulator().journal().count(vantorsim::JournalEntry::Request, VESK_CMD_GET_OEM), 0u);
}

// One row of the table. Outcome runs setUp on the fixture, executes the pass, and then compares
// the result, the write-backs and the console in that order; `check` comes last and looks at what
// the row can't express as plain values, such as files, log lines or the tool page.
struct ApplyCase
{
    const char* name;
    std::function<void(QueueFixture&)> setUp;
    int result;
    // Compared with item 1's PATCH bodies. Each row starts with taken() and ends with the final
    // state. A "*" as the log in outcome() stands for a text that isn't compared here; the
    // long-log row uses it and then examines the text in its own check.
    std::vector<std::string> patches;   // item 1's PATCH bodies
    const char* printed;                // a text the console shows ("" for any)
    std::function<void(QueueFixture&)> check = nullptr;
};

// The blank after "comp1" belongs to the line the program writes, as in "comp1 -s -f in ...", so
// the answer is true only once the program itself has started.
bool installed() { return readAll(kComponentLog).contains("comp1 "); }

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores. Rows that are meant to get as far as starting the package's program wrap their
// set-up in QueueFixture::running; the others stop earlier, at a refusal, a failed download, a
// package without a bundle or a version that is up to date.
const ApplyCase kCases[] = {
    {"AnItemWithoutAComponentIsABadParameter",
     [](QueueFixture& f) {
         // The file name stands on the item itself here, and that alone does not make it a
         // component.
         f.layQueue(queue({command("ApplyUpdate", "Pending", R"(["RuntimeAgent"])", R"(,"Filename":"comp1.zip")")}));
     },
     93, {taken(), outcome("Exception", "UpdateBadParameter")}, ""},
    {"AComponentTheAgentMayNotApplyIsABadParameter",
     [](QueueFixture& f) {
         // The package is really there, so the entry's UpdatableBy, which lists only "Bmc", is
         // left as the reason for the refusal. The check then makes sure nothing was staged.
         f.program("comp1", 0);
         layOne(f, "comp1.zip", entryOf("comp1.zip", "", R"(["Bmc"])"));
     },
     93, {taken(), outcome("Exception", "UpdateBadParameter")}, "",
     [](QueueFixture&) { EXPECT_FALSE(QFile::exists(QString(QueueFixture::kStaging) + "/comp1.zip")); }},
    // A file name that is not a plain base name is refused before any
    // download, though the repository would serve the file.
    {"AFileNameWithAWayUpIsABadParameter", [](QueueFixture& f) { nameNotPlain(f, "../comp1.zip"); }, 93,
     {taken(), outcome("Exception", "UpdateBadParameter")}, "The component file name (../comp1.zip) is not a plain file name",
     [](QueueFixture& f) { nothingDownloaded(f); }},
    {"AFileNameWithAFolderIsABadParameter", [](QueueFixture& f) { nameNotPlain(f, "sub/comp1.zip"); }, 93,
     {taken(), outcome("Exception", "UpdateBadParameter")}, "The component file name (sub/comp1.zip) is not a plain file name",
     [](QueueFixture& f) { nothingDownloaded(f); }},
    {"AFileNameThatIsOnlyTheExtensionIsABadParameter", [](QueueFixture& f) { nameNotPlain(f, ".zip"); }, 93,
     {taken(), outcome("Exception", "UpdateBadParameter")}, "The component file name (.zip) is not a plain file name",
     [](QueueFixture& f) { nothingDownloaded(f); }},
    {"AFailedDownloadIsRepositoryUnavailable", [](QueueFixture& f) { layOne(f, "comp1.zip", entryOf("comp1.zip")); },
     93, {taken(), outcome("Exception", "UpdateRepositoryUnavailable")},
     "Downloading component comp1.zip to staging directory failed",
     [](QueueFixture&) { EXPECT_FALSE(QFile::exists(QString(QueueFixture::kStaging) + "/comp1.zip")); }},
    // The controller fails every chunk after the first: nothing of the
    // download stays.
    {"ADownloadThatBreaksOffIsRepositoryUnavailable",
     [](QueueFixture& f) {
         // The download needs more than one chunk, or the fault below would never strike. Zeros
         // would shrink to almost nothing in the zip, so they are overwritten with bytes that
         // hardly compress.
         QByteArray noise(8000, '\0');
         quint32 seed = 1;
         // A linear congruential generator with a fixed seed gives the same package on every run.
         // The product wraps at 32 bits, which is well defined for an unsigned type, and the top
         // byte is taken because the low bits repeat after short periods. From seed 1 the first
         // value is 1103527590, whose top byte is 65.
         for (char& byte : noise)
             byte = char((seed = seed * 1103515245u + 12345u) >> 24);
         QueueFixture::zipFiles(QString(QueueFixture::kRepository) + "/comp1.zip",
                                {{"comp1.vmexe", QueueFixture::programScript("comp1", 0)}, {"noise.bin", noise}});
         layOne(f, "comp1.zip", entryOf("comp1.zip"));
         // The 1 lets the first request through, and the -1 leaves the fault in force for all
         // later ones, so a repeated request fails as well.
         vantorsim::Fault broken(vantorsim::FaultKind::ErrorPacket, VESK_CMD_GET_OEM, 1, -1);
         broken.code = 1;
         f.simulator().faults().add(broken);
     },
     93, {taken(), outcome("Exception", "UpdateRepositoryUnavailable")},
     "Downloading component comp1.zip to staging directory failed",
     [](QueueFixture& f) {
         // Two requests or more show that the transfer had begun and broke off on the way; with
         // only one, this would be no different from a download that fails at once.
         EXPECT_GE(f.simulator().journal().count(vantorsim::JournalEntry::Request, VESK_CMD_GET_OEM), 2u);
         EXPECT_TRUE(stagedTree(QueueFixture::kStaging).isEmpty());
         EXPECT_FALSE(installed());
     }},
    {"ANameEndingInCapitalsIsNoVmwareComponent",
     [](QueueFixture& f) {
         // File and entry agree on the capitals, so the package can be found; what fails is the
         // test of the extension, which tells ".ZIP" from ".zip".
         QueueFixture::zipFiles(QString(QueueFixture::kRepository) + "/comp1.ZIP",
                                {{"comp1.vmexe", QueueFixture::programScript("comp1", 0)}});
         layOne(f, "comp1.ZIP", entryOf("comp1.ZIP"));
     },
     93, {taken(), outcome("Exception", "UpdateInvalidOS")}, "The component is not a VMWARE component : comp1.ZIP",
     [](QueueFixture&) { EXPECT_FALSE(installed()); }},
    {"AFurtherExtensionAfterTheZipPassesTheNameTest",
     [](QueueFixture& f) {
         // The name contains ".zip" without ending in it. The item therefore gets past the name
         // test and fails only at the installation, with an empty log and an empty MessageId
         // instead of a named error.
         QueueFixture::zipFiles(QString(QueueFixture::kRepository) + "/comp1.zip.1",
                                {{"comp1.vmexe", QueueFixture::programScript("comp1", 0)}});
         layOne(f, "comp1.zip.1", entryOf("comp1.zip.1"));
     },
     // The installation finds no bundle in it: no log, no result name.
     93, {taken(), R"({"State":"Exception","ResultLog":"","Result":{"MessageId":""}})"},
     "Component (comp1.zip.1) deployment completed with ()"},
    {"AProgramRunsWithTheDefaultSwitchesAndItsWholeShortLog",
     QueueFixture::running([](QueueFixture& f) { plainProgram(f, 0); }),
     0,
     {taken(), outcome("Complete", "Success",
                       "\n=============== Kavo Tool Installation Log ===============\n"
                       "comp1 -s -f in /var/tmp/kavo/stagingdirectory/comp1\n")},
     "Deploying component (comp1.zip) with parameters ()"},
    {"TwoParametersSplitAtTwoBlanks",
     QueueFixture::running([](QueueFixture& f) {
         f.program("comp1", 0);
         layOne(f, "comp1.zip", entryOf("comp1.zip", R"(,"ExecutionParameters":"-a  b")"));
     }),
     0, {taken(), outcome("Complete", "Success", "*")}, "Deploying component (comp1.zip) with parameters (-a b)",
     [](QueueFixture&) {
         // Parameters from the entry take the place of the default "-s -f" rather than being added
         // to them, and the two blanks between "-a" and "b" leave no empty argument behind.
         EXPECT_TRUE(readAll(kComponentLog).contains("comp1 -a b in")) << readAll(kComponentLog).data();
     }},
    {"ALongLogKeepsItsLast2048Bytes",
     QueueFixture::running([](QueueFixture& f) {
         // The script writes 3000 times "a" and then "end" with a line break, 3004 bytes with no
         // break in between, which is more than the write-back carries.
         const QByteArray script = "#!/bin/sh\nhead -c 3000 /dev/zero | tr '\\0' a >>" + QByteArray(kComponentLog) +
                                   "\necho end >>" + kComponentLog + "\n";
         QueueFixture::zipFiles(QString(QueueFixture::kRepository) + "/comp1.zip", {{"comp1.vmexe", script}});
         layOne(f, "comp1.zip", entryOf("comp1.zip"));
     }),
     0, {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture& f) {
         // The last PATCH is the one with the outcome. Of its 2048 bytes, "end" and the line break
         // take 4, which leaves 2044 for the letter "a"; a tail cut one byte off would fail here.
         const std::string log = f.patches(1).back()["ResultLog"].asString();
         EXPECT_EQ(log, std::string(2044, 'a') + "end\n");
     }},
    {"AFailingProgramIsAnException",
     QueueFixture::running([](QueueFixture& f) { plainProgram(f, 7); }),
     93, {taken(), outcome("Exception", "UpdateFailed", "*")},
     "Component (comp1.zip) deployment completed with (UpdateFailed)"},
    // The program's own package against the installed 2019.03.00.
    {"OwnPackageHigherInTheThirdPartIsInstalled",
     QueueFixture::running([](QueueFixture& f) { ownPackage(f, "2019.03.01"); }), 0,
     {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture& f) {
         EXPECT_TRUE(installed());
         // The mark outlives a successful run on purpose of the flow: the deploy finish, tested
         // further down, looks for it and clears it. A failed run has to clear it at once, as the
         // "2019.04.00" row with exit code 7 expects.
         EXPECT_TRUE(f.m_sim.page(kTool)["IsSelfUpdate"].asBool());
     }},
    {"OwnPackageWithAHigherFirstPartIsInstalled",
     QueueFixture::running([](QueueFixture& f) { ownPackage(f, "2020.01.00"); }), 0,
     {taken(), outcome("Complete", "Success", "*")}, "", [](QueueFixture&) { EXPECT_TRUE(installed()); }},
    {"OwnPackageWithoutLeadingZerosIsUpToDate", [](QueueFixture& f) { ownPackage(f, " 2019.3.0 "); }, 0,
     {taken(), outcome("Complete", "AlreadyUpToDate", kUpToDate)}, kUpToDate,
     [](QueueFixture& f) {
         // The parts are compared as numbers and outer blanks don't count, so " 2019.3.0 " equals
         // 2019.03.00. A comparison as text would see a difference and install.
         EXPECT_FALSE(installed());
         EXPECT_FALSE(f.m_sim.page(kTool)["IsSelfUpdate"].asBool());
     }},
    {"OwnPackageAtTheInstalledVersionIsUpToDate", [](QueueFixture& f) { ownPackage(f, "2019.03.00"); }, 0,
     {taken(), outcome("Complete", "AlreadyUpToDate", kUpToDate)}, kUpToDate,
     [](QueueFixture&) { EXPECT_FALSE(installed()); }},
    // Missing version parts read as 0.
    {"OwnPackageWithoutItsThirdPartIsUpToDate", [](QueueFixture& f) { ownPackage(f, "2019.3"); }, 0,
     {taken(), outcome("Complete", "AlreadyUpToDate", kUpToDate)}, kUpToDate,
     [](QueueFixture&) { EXPECT_FALSE(installed()); }},
    {"OwnPackageOfAHigherFirstPartAloneIsInstalled",
     QueueFixture::running([](QueueFixture& f) { ownPackage(f, "2020"); }), 0,
     {taken(), outcome("Complete", "Success", "*")}, "", [](QueueFixture&) { EXPECT_TRUE(installed()); }},
    {"OwnPackageThatFailsClearsTheSelfUpdate",
     QueueFixture::running([](QueueFixture& f) { ownPackage(f, "2019.04.00", 7); }), 93,
     {taken(), outcome("Exception", "UpdateFailed", "*")}, "",
     [](QueueFixture& f) { EXPECT_FALSE(f.m_sim.page(kTool)["IsSelfUpdate"].asBool()); }},
    // The configuration file goes where the controller names it, as a plain
    // absolute path; its content reaches no log.
    {"TheConfigurationFileIsWritten",
     QueueFixture::running([](QueueFixture& f) {
         // The type is in small letters here and "File" in the rows below; both are accepted. The
         // \n stays two characters in the raw string and becomes a line break only when the JSON
         // is parsed.
         configured(f, R"({"Type":"file","FileName":"/opt/zorb/conf/comp1.cfg","Content":"key=s3cret\n"})");
     }),
     0, {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture&) {
         EXPECT_EQ(readAll("/opt/zorb/conf/comp1.cfg"), "key=s3cret\n");
         // The content may hold a password, so neither the text nor its Base64 form may turn up in
         // the log.
         EXPECT_FALSE(logText().contains("s3cret"));
         EXPECT_FALSE(logText().contains(QString::fromLatin1(QByteArray("key=s3cret\n").toBase64())));
     }},
    {"AConfigurationPathWithDotsIsNotWrittenButTheComponentIs",
     QueueFixture::running([](QueueFixture& f) {
         configured(f, R"({"Type":"File","FileName":"/opt/zorb/../etc/comp1.cfg","Content":"x"})");
     }),
     0, {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture&) {
         EXPECT_FALSE(QFile::exists("/etc/comp1.cfg"));
         // A refused configuration file costs one error line and no more: the component is still
         // installed and the item still ends as Complete with result 0.
         EXPECT_EQ(logCount("ERROR", "Component Configuration file generation failed."), 1);
         EXPECT_TRUE(installed());
     }},
    {"ARelativeConfigurationPathIsNotWrittenButTheComponentIs",
     QueueFixture::running([](QueueFixture& f) {
         configured(f, R"({"Type":"File","FileName":"conf/comp1.cfg","Content":"x"})");
     }),
     0,
     {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture&) {
         EXPECT_EQ(logCount("ERROR", "Component Configuration file generation failed."), 1);
         EXPECT_TRUE(installed());
     }},
    {"AConfigurationFileIsNotWrittenThroughALink",
     QueueFixture::running([](QueueFixture& f) {
         // The link's target holds a known text, so a write that followed the link would show as a
         // change to "keep". The folder has to exist before symlink can put the link into it.
         writeFile("/var/tmp/elsewhere.cfg", "keep");
         QDir().mkpath("/opt/zorb/conf");
         ASSERT_EQ(::symlink("/var/tmp/elsewhere.cfg", "/opt/zorb/conf/comp1.cfg"), 0);
         configured(f, R"({"Type":"File","FileName":"/opt/zorb/conf/comp1.cfg","Content":"x"})");
     }),
     0, {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture&) {
         EXPECT_EQ(readAll("/var/tmp/elsewhere.cfg"), "keep");
         EXPECT_EQ(logCount("ERROR", "Component Configuration file generation failed."), 1);
     }},
    {"AConfigurationOfAnotherTypeIsNotWritten",
     QueueFixture::running([](QueueFixture& f) {
         configured(f, R"({"Type":"Registry","FileName":"/opt/zorb/conf/comp1.cfg","Content":"x"})");
     }),
     0, {taken(), outcome("Complete", "Success", "*")}, "",
     [](QueueFixture&) {
         EXPECT_FALSE(QFile::exists("/opt/zorb/conf/comp1.cfg"));
         // The type is judged apart from the path: the path is the valid one from the first
         // configuration row, and the message differs from that of a refused path.
         EXPECT_EQ(logCount("ERROR", "Only file variable type is supported for component configuration"), 1);
     }},
};

// Deriving from the fixture lets Outcome hand *this to a row's setUp and check, which take a
// QueueFixture.
class Apply : public QueueFixture, public ::testing::WithParamInterface<ApplyCase>
{
};

INSTANTIATE_TEST_SUITE_P(Queue, Apply, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Apply, Outcome)
{
    const ApplyCase& c = GetParam();
    c.setUp(*this);
    // A script is opened for reading by its interpreter, and one with execute permission only can
    // be read by root alone. Cases that start no program go on without root.
    if (firmwareProgramRuns())
        KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    const auto executor = queued(4);
    ASSERT_TRUE(executor);
    m_sim.mark();
    // No row expects -1, so a value that execute() never set can't pass for a result.
    int result = -1;
    const std::string console = printed([&] { result = executor->execute(); });
    EXPECT_EQ(result, c.result) << console;
    EXPECT_TRUE(patchesAre(*this, 1, c.patches));
    // An empty `printed` is found at position 0 of any text, so such rows pass here whatever the
    // console shows.
    EXPECT_NE(console.find(c.printed), std::string::npos) << console;
    if (c.check)
        c.check(*this);
}

// The deploy finish after the program updated itself: the item it left in
// progress is written back with the return code's state, the installation
// log's tail and "Success"; the self-update mark is cleared.
TEST_F(QueueFixture, TheDeployFinishSettlesTheSelfUpdate)
{
    // " 93 " is read as 93 despite its blanks and gives Exception. "x" is no number and ends like
    // "0", as Complete. The MessageId is "Success" in all three.
    const struct {
        const char* returnCode;
        const char* state;
    } cases[] = {{" 93 ", "Exception"}, {"0", "Complete"}, {"x", "Complete"}};
    for (const auto& c : cases) {
        // Log, tool page and queue are laid anew in each round, because the finish clears the mark
        // and settles the item that the next round needs.
        writeFile(kComponentLog, "\n=============== Kavo Tool Installation Log ===============\nupdated\n");
        setTool(R"({"IsSelfUpdate":true,"ZORBMIRELPID":77})");
        layQueue(queue({apply(1, "kavo.zip", "InProgress", R"(["RuntimeAgent"])", R"(,"ResultLog":"!KAVO!")")}));
        m_session.freshTovi();
        const auto executor = queued(25, false, {parameter("kavoreturncode", c.returnCode)});
        ASSERT_TRUE(executor);
        m_sim.mark();
        // The pass itself returns 0 even for code 93: the program's failure shows in the item's
        // state only.
        printed([&] { EXPECT_EQ(executor->execute(), 0) << c.returnCode; });
        EXPECT_TRUE(patchesAre(*this, 1,
                               {outcome(c.state, "Success",
                                        "\n=============== Kavo Tool Installation Log ===============\nupdated\n")}))
            << c.returnCode;
        EXPECT_FALSE(m_sim.page(kTool)["IsSelfUpdate"].asBool());
        // The 77 laid above has to go together with the mark.
        EXPECT_EQ(m_sim.page(kTool)["ZORBMIRELPID"].asInt(), 0);
    }
}

// The deploy finish goes on with the pass under the reboot permission its
// deploy recorded: a reset after the program's own update reboots the host
// only when a DEPLOYREBOOT began it.
TEST_F(QueueFixture, TheDeployFinishKeepsTheDeploysRebootPermission)
{
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        // The allowed round comes first and leaves a reboot in the host's log; kept, it would be
        // counted again in the round that expects none.
        QFile::remove("/fakehost/log/esxcli.log");
        setTool(R"({"IsSelfUpdate":true,"ZORBMIRELPID":77})");
        setSettings(allowed ? R"({"RebootAllowed":true})" : R"({"RebootAllowed":false})");
        // The reset waits behind the item left in progress, so it is reached only if the pass goes
        // on after settling that one.
        layQueue(queue({apply(1, "kavo.zip", "InProgress", R"(["RuntimeAgent"])", R"(,"ResultLog":"!KAVO!")"),
                        command("ResetServer")}));
        m_session.freshTovi();
        const auto executor = queued(25, false, {parameter("kavoreturncode", "0")});
        ASSERT_TRUE(executor);
        const std::string console = printed([&] { executor->execute(); });
        EXPECT_EQ(rebootCalls().size(), allowed ? 1 : 0) << console;
        // The message has to appear exactly when the reboot is not allowed, hence the comparison
        // with !allowed: its absence is checked in the other round.
        EXPECT_EQ(console.find("Set the kavo service mode to autodeployreboot") != std::string::npos, !allowed)
            << console;
    }
}
