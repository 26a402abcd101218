// Host installation of one component: zips made at test time by Debian's
// zip in the staging directory, a firmware program or an offline bundle at
// some nesting depth, installed with the fake esxcli; what comes back, what
// the host saw and that nothing of the download stays. One table, and the
// shared component log's reading.
#include "QueueFixture.h"

#include "CInstall.h"
#include "GlobalConstants.h"

#include <sys/stat.h>

using namespace kavotest;

namespace {

// The table's lambdas read this path only when a test runs them, and CInstall is handed the same
// folder, so laying out, installing and the check for leftovers all meet in one place.
const QString kFolder = QString::fromLatin1(QueueFixture::kStaging);

// The returned number and the exit status are separate results: a program ending with 7 returns 7
// but has exit status -1, and a bundle's dependency failure returns 0 with -1.
struct InstallCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::function<void()> lay;   // the component "comp1.zip" in the staging directory
    QStringList parameters;
    int result;
    // Compared only in bundle rows, through the "Return Code" line of the installation log.
    int exitStatus;              // commonExitStatus
    const char* updateResult;    // nullptr: left as it was
    // Its start also picks the checks: text beginning with "comp1" is looked for in the returned
    // log, other text in the calls of esxcli.
    const char* hostSaw;         // a line of Component.log, or of esxcli's call log; "" none
};

// Components laid out straight in the staging directory.
void program(const char* script, int wraps = 0)
{
    const QString zip = kFolder + "/comp1.zip";
    // The program's zip takes the final name only when nothing wraps it; otherwise it is built as
    // comp1.zip.inner and wrapped into comp1.zip, the one name the install is given.
    QueueFixture::zipFiles(wraps ? zip + ".inner" : zip, {{"comp1.vmexe", script}});
    if (wraps)
        QueueFixture::wrap(zip + ".inner", zip, wraps);
}
QByteArray exiting(int code)
{
    return QueueFixture::programScript("comp1", code);
}
void bundle(const QByteArray& output, int wraps, int status = 0)
{
    const QString zip = kFolder + "/comp1.zip";
    // The answer expected from esxcli, text and exit status, travels inside the bundle, so each
    // row sets its own outcome without further scripting.
    QueueFixture::zipFiles(zip + ".bundle", {{"index.xml", "<vendor-index/>"}, {"vib-comp1.vib", "vib"},
                                             {"esxcli-output.txt", output},
                                             {"esxcli-status.txt", QByteArray::number(status)}});
    // Three wraps are still installed, while four are refused with 93.
    QueueFixture::wrap(zip + ".bundle", zip, wraps);
}

// Rows that start a program wrap their layout in running(), which lets Outcome ask for root;
// bundle rows need no such wrapper. A return of 0 alone does not mean success, as the dependency
// rows show, so the update result is compared too.
const InstallCase kCases[] = {
    {"AProgramRunsWithTheDefaultSwitches", QueueFixture::running([] { program(exiting(0)); }), {}, 0, 0, "Success",
     "comp1 -s -f in /var/tmp/kavo/stagingdirectory/comp1"},
    {"AProgramGetsTheEntrysParameters", QueueFixture::running([] { program(exiting(0)); }), {"-a", "b c"}, 0, 0,
     "Success", "comp1 -a b c in /var/tmp/kavo/stagingdirectory/comp1"},
    {"AProgramAskingForAResetIsOne", QueueFixture::running([] { program(exiting(1)); }), {}, 1, 1,
     "SystemResetRequired", "comp1 -s -f"},
    {"AProgramFailingWithSevenIsMinusOne", QueueFixture::running([] { program(exiting(7)); }), {}, 7, -1,
     "UpdateFailed", "comp1 -s -f"},
    {"AProgramTwoZipsDeep", QueueFixture::running([] { program(exiting(0), 2); }), {}, 0, 0, "Success",
     "comp1 -s -f"},
    {"ABundleThreeLevelsDownIsInstalled",
     [] { bundle(QueueFixture::esxcliResult("Operation finished successfully.", true), 3); }, {}, 0, 1,
     "SystemResetRequired", "software vib install -d"},
    {"AHostNotChangedIsUpToDateAndASuccess",
     [] { bundle(QueueFixture::esxcliResult("Host is not changed.", false), 1); }, {}, 0, 2, "Success",
     "software vib install -d"},
    {"ABundleGetsTheParametersBeforeItsPath",
     [] { bundle(QueueFixture::esxcliResult("Operation finished successfully.", false), 1); }, {"--no-sig-check"},
     0, 0, "Success", "software vib install --no-sig-check -d"},
    {"AnUntrustedSignerIs93",
     [] { bundle("[InstallationError]\n Could not find a trusted signer: self signed certificate\n", 1, 1); }, {}, 93,
     -1, "UpdateInvalidFile", "software vib install -d"},
    {"ADependencyFailureIsReadAndZero",
     [] { bundle("[DependencyError]\n VIB comp1 violates extensibility rule checks; please change the host acceptance level\n", 1, 1); },
     {}, 0, -1, "UpdateDependencyFailure", "software vib install -d"},
    {"AnOutputWithoutItsLastLineEndIsReadAlike",
     [] { bundle("[DependencyError]\n VIB comp1 violates extensibility rule checks; please change the host acceptance level", 1, 1); }, {}, 0, -1,
     "UpdateDependencyFailure", "software vib install -d"},
    {"AnUnknownHeaderIs93", [] { bundle("Something else\n", 1); }, {}, 93, -1, "UpdateFailed",
     "software vib install -d"},
    {"OneLevelTooDeepIsRefused",
     [] { bundle(QueueFixture::esxcliResult("Operation finished successfully.", false), 4); }, {}, 93, 0, nullptr, ""},
    {"TwoBundlesBesideMetadataAreRefused",
     [] {
         // Even with metadata.zip set aside, a.zip and b.zip both remain, so there is no single
         // bundle to choose.
         QueueFixture::zipFiles(kFolder + "/comp1.zip",
                                {{"a.zip", "x"}, {"b.zip", "y"}, {"metadata.zip", "m"}});
     },
     {}, 93, 0, nullptr, ""},
    {"NothingInstallableIsRefused", [] { QueueFixture::zipFiles(kFolder + "/comp1.zip", {{"readme.txt", "x"}}); }, {},
     93, 0, nullptr, ""},
    {"ANoZipIsRefused", [] { writeFile(kFolder + "/comp1.zip", "not a zip"); }, {}, 93, 0, nullptr, ""},
};

// The TEST_F cases below share this class but run without a parameter, so they must not call
// GetParam().
class Install : public QueueFixture, public ::testing::WithParamInterface<InstallCase>
{
};

INSTANTIATE_TEST_SUITE_P(Queue, Install, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Install, Outcome)
{
    const InstallCase& c = GetParam();
    QDir().mkpath(kFolder);
    c.lay();
    // Asked after the layout has run, because that is where running() takes effect, and before the
    // install starts the program.
    if (firmwareProgramRuns())
        KAVO_SKIP_UNLESS_ROOT(kRunsAnExecuteOnlyScript);
    CInstall install;
    // Filled beforehand so that a refused install can be seen to leave both texts untouched; empty
    // strings could not show the difference.
    QString log = "before", result = "before";
    long long pid = 0;
    EXPECT_EQ(install.deployVMwareComponent(kFolder, "comp1.zip", c.parameters, false, log, result, pid), c.result);
    EXPECT_EQ(result, c.updateResult ? c.updateResult : "before");
    // Refused rows have to be sorted out first: their empty hostSaw would otherwise send them to
    // the esxcli checks.
    if (!c.updateResult) {
        EXPECT_EQ(log, "before");
    } else if (QString(c.hostSaw).startsWith("comp1")) {
        EXPECT_TRUE(log.startsWith(LOG_ENTRY_TAG)) << log.toStdString();
        EXPECT_TRUE(log.contains(c.hostSaw)) << log.toStdString();
    } else {
        // The line breaks on both sides require the name to stand on a line of its own.
        EXPECT_TRUE(log.contains(QStringLiteral("\nComponent name : comp1.zip\n"))) << log.toStdString();
        // On a line of its own, whether or not the output ended its last.
        EXPECT_TRUE(log.contains(QStringLiteral("\nReturn Code : %1").arg(c.exitStatus))) << log.toStdString();
        EXPECT_TRUE(toolCalls("esxcli").join('\n').contains(c.hostSaw)) << toolCalls("esxcli").join('\n').toStdString();
    }
    // Nothing of the download stays in the staging directory.
    const QStringList left = QDir(kFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// A program's folder entries end owner-execute only.
TEST_F(Install, TheProgramsFolderIsExecuteOnly)
{
    QDir().mkpath(kFolder);
    QueueFixture::zipFiles(kFolder + "/comp1.zip", {{"comp1.vmexe", exiting(0)}, {"data.bin", "d"}});
    CInstall install;
    // Both go in naming the zip and its folder and come back naming the program and the folder it
    // was unpacked into.
    QString name = "comp1.zip", location = kFolder;
    ASSERT_TRUE(install.getOfflineBundleZip(name, location));
    EXPECT_EQ(name, "comp1.vmexe");
    EXPECT_EQ(location, kFolder + "/comp1");
    for (const char* entry : {"comp1.vmexe", "data.bin"}) {
        struct stat st = {};
        ASSERT_EQ(::stat(QString(location + "/" + entry).toUtf8().constData(), &st), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so these must be
        // clear too. A script with mode 0100 cannot be read by its interpreter under an ordinary
        // user, hence the root condition where programs really run.
        EXPECT_EQ(st.st_mode & 07777, 0100u) << entry;
    }
}

TEST_F(Install, TheSharedLogsLastEntry)
{
    CInstall install;
    QFile::remove(OMBRA_LOG_FILE);
    EXPECT_EQ(install.getCompUpdateLog(), NO_LOG_TAG);
    // Without a tag the whole file counts as the entry: the form feed and the escape character are
    // dropped, the tab and line end stay, and the tag is put in front.
    writeFile(OMBRA_LOG_FILE, "no tag\f here\x1b\tkept\n");
    EXPECT_EQ(install.getCompUpdateLog(), QString(LOG_ENTRY_TAG) + "no tag here\tkept\n");
    // Starts a new entry in the same file, so the later reading returns "second" without the
    // untagged text before it.
    ASSERT_EQ(install.configureComponentLog("comp1.zip"), 0);
    QFile log(OMBRA_LOG_FILE);
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("second\r\n");
    // Closing flushes the buffered write, which the next reading needs to find the line.
    log.close();
    EXPECT_EQ(install.getCompUpdateLog(), QString(LOG_ENTRY_TAG) + "second\r\n");
    // Both ".zip" endings are cut from the name, giving comp1.log.
    EXPECT_EQ(install.generateComponentLogFile("comp1.zip.zip", "text"), 0);
    EXPECT_EQ(readAll("/var/tmp/kavo/localhost/comp1.log"), "text");
    // A name that leads out of the log folder returns 1.
    EXPECT_EQ(install.generateComponentLogFile("../up.zip", "text"), 1);
}

// esxcli starts with an argument list, never through a shell, so the
// entry's parameters stay words whatever they hold; its standard output
// and standard error both reach the installation log.
TEST_F(Install, ABundleInstallRunsWithoutAShellAndLogsBothStreams)
{
    QDir().mkpath(kFolder);
    const QByteArray output = QueueFixture::esxcliResult("Operation finished successfully.", false);
    ::bundle(output, 1);
    // Gives the install call the same output as the bundle, plus a line on standard error, so the
    // log can be checked for each stream.
    scriptAnswer("esxcli", "software_vib_install", output, 0, "warning on standard error\n");
    CInstall install;
    QString log, result;
    long long pid = 0;
    // A shell would split the first word at the semicolon and replace the second with the output
    // of id.
    EXPECT_EQ(install.deployVMwareComponent(kFolder, "comp1.zip", {"a;b", "$(id)"}, false, log, result, pid), 0);
    EXPECT_EQ(result, "Success");
    EXPECT_TRUE(log.contains("Operation finished successfully.")) << log.toStdString();
    EXPECT_TRUE(log.contains("warning on standard error")) << log.toStdString();
    const QStringList installs = toolCalls("esxcli").filter(QRegularExpression("^software vib install "));
    // Stops the test here if there was no install, since first() needs an element.
    ASSERT_EQ(installs.size(), 1);
    // The quotes are the call log's way of showing one argument; both words arrive unchanged and
    // before -d.
    EXPECT_TRUE(installs.first().startsWith("software vib install 'a;b' '$(id)' -d ")) << installs.first().toStdString();
    // Each call needs a recorded caller, or the shell check below would not cover it.
    EXPECT_EQ(toolCallers("esxcli").size(), toolCalls("esxcli").size());
    EXPECT_FALSE(calledThroughAShell("esxcli"));
}
