// Child processes and shell commands, in the host sandbox.
#include "HostTest.h"

#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using kavotest::HostTest;

namespace {

// A child that prints each argument it got in brackets.
const QString kEchoArgs = QStringLiteral("for a; do printf '[%s]' \"$a\"; done");

// One row of the table: what to run, and what the caller must get back.
struct ChildCase
{
    const char* name;
    QString script;            // run as: sh -c script sh args...
    QStringList args;
    // Reaches the child as a line with a line feed at its end, even when the text is empty.
    QByteArray input;
    // When empty, the child inherits both engine variables as they are.
    QString engineRoot;
    // Chooses the variable that receives the engine root: MIREL_ROOT when true, ZORBMIREL_ROOT
    // when false. The other one keeps its inherited value.
    bool unbranded;
    QByteArray out, err;       // expected, trimmed
    // Is -1 when a signal ended the child.
    int exitCode;
};

// Text that is not a number gives 0, so the tests assert a positive value, or compare with a known
// one, before relying on it.
qint64 pidFrom(const QString& path)
{
    return kavotest::readAll(path).trimmed().toLongLong();
}

class Process : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Some tests below shrink the clock to 0.01. Starting each test at real speed keeps that
        // from carrying over when several run in one process.
        CClock::setScale(1.0);
    }
};

} // namespace

TEST_F(Process, FullFormRunsEachChildAsTheTableSays)
{
    // Both variables get a recognisable outer value, so a row shows which one was replaced and
    // which one was merely inherited.
    qputenv("MIREL_ROOT", "outer-mirel");
    qputenv("ZORBMIREL_ROOT", "outer-zorb");
    const QString roots = QStringLiteral("printf '%s|%s' \"$ZORBMIREL_ROOT\" \"$MIREL_ROOT\"");
    // The shell's read fails if input ends without a line feed, so "got-a-line" proves that one
    // was sent. In the arguments row the closing [] is the empty last argument, which must not be
    // dropped. Outputs are trimmed at both ends, so " bad \n" is expected as "bad".
    const ChildCase cases[] = {
        {"exit code and trimmed outputs", "printf '  ok\\n'; printf ' bad \\n' >&2; exit 3", {}, {}, {}, false,
         "ok", "bad", 3},
        {"one line of input", "read line; printf '%s|' \"$line\"", {}, "hello world", {}, false, "hello world|", "", 0},
        {"empty input still ends with a line feed", "read line && echo got-a-line", {}, "", {}, false, "got-a-line", "", 0},
        {"no engine root: environment unchanged", roots, {}, {}, {}, false, "outer-zorb|outer-mirel", "", 0},
        {"branded engine root", roots, {}, {}, "/opt/engine", false, "/opt/engine|outer-mirel", "", 0},
        {"unbranded engine root", roots, {}, {}, "/opt/engine", true, "outer-zorb|/opt/engine", "", 0},
        {"arguments reach the child unchanged", kEchoArgs,
         {"two words", "it's \"quoted\"", "$(touch /tmp/injected)", "`id`", "a;b|c&d", ""}, {}, {}, false,
         "[two words][it's \"quoted\"][$(touch /tmp/injected)][`id`][a;b|c&d][]", "", 0},
        // A signal's number is no exit code: SIGHUP and SIGQUIT would read
        // as the exit codes 1 and 3.
        {"ended by SIGHUP", "kill -HUP $$", {}, {}, {}, false, "", "", -1},
        {"ended by SIGQUIT", "kill -QUIT $$", {}, {}, {}, false, "", "", -1},
        {"ended by SIGSEGV after output", "echo before; kill -SEGV $$", {}, {}, {}, false, "before", "", -1},
    };
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The preset values show that each result is really set, even where the expected output is
        // empty.
        QByteArray out = "untouched", err = "untouched";
        int exitCode = -99;
        // The "sh" after the script becomes $0, so the row's own arguments start at $1, where the
        // script's loop begins.
        ASSERT_TRUE(CGlobal::runProcess(QStringLiteral("/"), QStringLiteral("sh"),
                                        QStringList{"-c", c.script, "sh"} + c.args, c.input, out, err, exitCode,
                                        10000, c.engineRoot, c.unbranded));
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(exitCode, c.exitCode);
    }
    // This file would exist if the argument holding the touch command had been expanded by a shell
    // on its way to the child.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/injected")));
}

TEST_F(Process, WorkingDirectoryIsTheChildsCurrentFolder)
{
    QByteArray out, err;
    int exitCode = -1;
    ASSERT_TRUE(CGlobal::runProcess(QStringLiteral("/opt"), QStringLiteral("pwd"), {}, out, err, exitCode, 10000));
    EXPECT_EQ(out, "/opt");
}

TEST_F(Process, OtherMembersHandBackWhatTheyPromise)
{
    QByteArray out = "untouched", err = "untouched";
    // This member has no exit code and merges both streams into the first output in the order
    // written, leaving the second one empty. The shorter member below returns standard output
    // alone and drops the error text.
    ASSERT_TRUE(CGlobal::runProcess(QString(), QStringLiteral("sh"), {"-c", "echo out; echo err >&2"}, out, err, 10000));
    EXPECT_EQ(out, "out\nerr");
    EXPECT_EQ(err, "");

    out = "untouched";
    ASSERT_TRUE(CGlobal::runProcess(QString(), QStringLiteral("sh"), {"-c", "echo ' only out '; echo e >&2"}, out, 10000));
    EXPECT_EQ(out, "only out");

    const QString termFile = scratch("term.txt");
    // The file path is passed as $0, and printf adds no line feed, so the file holds exactly the
    // TERM value the child saw.
    ASSERT_TRUE(CGlobal::runProcess(QString(), QStringLiteral("sh"), {"-c", "printf %s \"$TERM\" > \"$0\"", termFile}, 10000));
    EXPECT_EQ(kavotest::readAll(termFile), "vt100");
}

TEST_F(Process, MissingProgramFailsQuietlyAndTouchesNothing)
{
    // The log is compared as a whole at the end, so a failed start may not add a single line.
    const QString before = log();
    QByteArray out = "untouched", err = "untouched";
    int exitCode = -99;
    EXPECT_FALSE(CGlobal::runProcess(QString(), QStringLiteral("/no/such/program"), {}, "x", out, err, exitCode,
                                     10000, QString(), false));
    // The first program is given by path, this one by bare name, so a failed search of PATH is
    // covered as well.
    EXPECT_FALSE(CGlobal::runProcess(QString(), QStringLiteral("no-such-program"), {}, out, err, exitCode, 10000));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(err, "untouched");
    EXPECT_EQ(exitCode, -99);
    EXPECT_EQ(log(), before);
}

// The time-out runs on the scaled clock: 100 s asked are 1 s here.
TEST_F(Process, TimeOutEndsTheChildAndEverythingItStarted)
{
    CClock::setScale(0.01);
    const QString childPid = scratch("child.pid"), grandchildPid = scratch("grandchild.pid");
    // The shell writes its own id to the first file and that of its background sleep to the
    // second, then waits. Ending only the shell would leave the sleep running as an orphan, which
    // the grandchild check would catch.
    const QString script = QStringLiteral("echo $$ > \"$0\"; sleep 1000 & echo $! > \"$1\"; wait");
    QByteArray out = "untouched", err = "untouched";
    int exitCode = -99;
    EXPECT_FALSE(CGlobal::runProcess(QString(), QStringLiteral("sh"), {"-c", script, childPid, grandchildPid}, "",
                                     out, err, exitCode, 100000, QString(), false));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(exitCode, -99);
    // The message gives the time as asked, 100000 ms, not the 1000 ms that really passed.
    EXPECT_TRUE(logHas("Timeout occurred = 100000")) << log().toStdString();
    const qint64 child = pidFrom(childPid), grandchild = pidFrom(grandchildPid);
    // Without an id there would be nothing to check, so both files must have been written before
    // the time ran out.
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(kavotest::processEnded(child));
    EXPECT_TRUE(kavotest::processEnded(grandchild));

    // The merged-output member times out without a log line.
    const QString before = log();
    EXPECT_FALSE(CGlobal::runProcess(QString(), QStringLiteral("sleep"), {"1000"}, out, err, 100000));
    EXPECT_EQ(log(), before);
}

// runChildProcess tells the three ends of a run apart; outputs are set only
// when the child ended.
TEST_F(Process, ChildOutcomesAreToldApart)
{
    // Every row gets 100000 ms, which is one second here. Only the last row uses it up.
    CClock::setScale(0.01);
    const QString childPid = scratch("child.pid");
    // In the last row exec turns the shell into the sleep under the same process id, so the id
    // written beforehand names the very process that must be gone afterwards. A program that
    // cannot start and one that runs too long both leave output and exit code at their preset
    // values.
    const struct
    {
        const char* label;
        QString program;
        QStringList args;
        CGlobal::ChildOutcome outcome;
        QByteArray output;
        int exitCode;
    } cases[] = {
        {"ends", "sh", {"-c", "echo out; echo err >&2; exit 3"}, CGlobal::ChildEnded, "out\nerr", 3},
        {"no such program", "/no/such/program", {}, CGlobal::ChildNotStarted, "untouched", -99},
        {"outlives its time", "sh", {"-c", "echo $$ > \"$0\"; exec sleep 1000", childPid}, CGlobal::ChildTimedOut,
         "untouched", -99},
    };
    for (const auto& c : cases) {
        QByteArray output = "untouched";
        int exitCode = -99;
        EXPECT_EQ(CGlobal::runChildProcess(QString(), c.program, c.args, output, exitCode, 100000), c.outcome)
            << c.label;
        EXPECT_EQ(output, c.output) << c.label;
        EXPECT_EQ(exitCode, c.exitCode) << c.label;
    }
    const qint64 child = pidFrom(childPid);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(kavotest::processEnded(child));
}

TEST_F(Process, DetachedChildRunsOnItsOwn)
{
    const QString pidFile = scratch("detached.pid");
    qint64 pid = 0;
    // The id is written under a temporary name and then renamed, so the polling loop never finds
    // the file before its content is complete.
    ASSERT_TRUE(CGlobal::runProcessDetached(QStringLiteral("/"), QStringLiteral("sh"),
                                            {"-c", "echo noise; echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"", pidFile}, pid));
    EXPECT_GT(pid, 0);
    // Waits at most 500 times 10 ms, about five seconds at real speed.
    for (int attempt = 0; attempt < 500 && !QFile::exists(pidFile); ++attempt)
        CClock::sleepMs(10);
    // The id handed back must be that of the shell itself, not of some process that helped to
    // start it.
    EXPECT_EQ(pidFrom(pidFile), pid);
    qint64 ignored = 0;
    EXPECT_FALSE(CGlobal::runProcessDetached(QString(), QStringLiteral("/no/such/program"), {}, ignored));
}

TEST_F(Process, SystemCommandStatusIsDecoded)
{
    struct Case { const char* line; int status; };
    // An exit code is returned as it is, and death by a signal gives the signal's number, 9 rather
    // than the 137 a shell would report. 127 is the shell's own code for a command it cannot find.
    const Case cases[] = {{"true", 0}, {"exit 7", 7}, {"kill -9 $$", 9}, {"/no/such/program", 127}};
    for (const Case& c : cases)
        EXPECT_EQ(CGlobal::executeSystemCommand(QString::fromLatin1(c.line), false), c.status) << c.line;
    EXPECT_EQ(CGlobal::executeSystemCommand(QStringLiteral("exit 7"), true), 7);
    // A command line outside Latin-1 reaches the shell as written.
    QDir().mkpath(scratch(QStringLiteral("папка")));
    EXPECT_EQ(CGlobal::executeSystemCommand(
                  QStringLiteral("test -d '%1'").arg(scratch(QStringLiteral("папка"))), false),
              0);
    // The log holds the raw wait status, where the exit code sits in the second byte: 7 * 256 =
    // 1792. The decoded 7 is logged separately.
    EXPECT_TRUE(logHas("System command completed with return code (1792)"));
    EXPECT_TRUE(logHas("The operation return code is : (7)"));
}

TEST_F(Process, ExecuteReadsTheOutputFile)
{
    QByteArray out = "untouched";
    // With /dev/null as the output file there is nothing to read back, yet the call succeeds. The
    // device must survive, although an ordinary output file is deleted after reading.
    EXPECT_TRUE(CGlobal::execute(QStringLiteral("echo hidden"), out, QStringLiteral("/dev/null"), true));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/null")));

    // The output file is one word for the shell, whatever its name holds.
    const QString file = scratch("out put;$(touch x).txt");
    // The old content is longer than the new, so any of it left behind would show in the result.
    kavotest::writeFile(file, "stale content that must go");
    EXPECT_TRUE(CGlobal::execute(QStringLiteral("echo fresh"), out, file, true));
    EXPECT_EQ(out, "fresh\n");
    EXPECT_FALSE(QFile::exists(file));

    EXPECT_FALSE(CGlobal::execute(QStringLiteral("true"), out, QStringLiteral("/no/such/folder/out.txt"), false));
    EXPECT_TRUE(logHas("Could not open the file : /no/such/folder/out.txt"));
}

TEST_F(Process, ShellCommandWithCapturedOutput)
{
    QByteArray out;
    EXPECT_TRUE(CGlobal::execCmdWithOutput(QStringLiteral("echo '  hi  '"), out));
    EXPECT_EQ(out, "hi");
    // Empty output counts as failure even though the command ended with 0, and the log line then
    // reports code 0.
    EXPECT_FALSE(CGlobal::execCmdWithOutput(QStringLiteral("printf ''"), out));
    EXPECT_TRUE(logHas("The command printf '' failed with return code (0)"));
    // A non-zero exit code also gives false, but the output collected so far is still handed over.
    EXPECT_FALSE(CGlobal::execCmdWithOutput(QStringLiteral("echo partial; exit 4"), out));
    EXPECT_EQ(out, "partial");
    EXPECT_TRUE(logHas("failed with return code (4)"));

    CClock::setScale(0.01);  // its 30 s budget is 300 ms here
    EXPECT_FALSE(CGlobal::execCmdWithOutput(QStringLiteral("sleep 1000"), out));
    EXPECT_TRUE(logHas("Failed to exec sleep 1000."));
}

TEST_F(Process, HostTextFilesAreReadAsSimplifiedLines)
{
    const QString blank = scratch("blank.txt"), text = scratch("text.txt");
    kavotest::writeFile(blank, "\n   \n\t\n");
    kavotest::writeFile(text, "  a   b  \n\n second\tline \n");
    QStringList lines{"kept"};
    // The result depends on whether the list holds anything after the read, not on what this file
    // added. With "kept" in it a blank file gives 0, and with the list cleared the same file gives
    // 1.
    EXPECT_EQ(CGlobal::readLinuxFile(blank, lines), 0);  // the list already held a line
    lines.clear();
    EXPECT_EQ(CGlobal::readLinuxFile(blank, lines), 1);
    EXPECT_TRUE(logHas(QStringLiteral("Failed to read file [%1] or file is empty").arg(blank)));
    EXPECT_EQ(CGlobal::readLinuxFile(text, lines), 0);
    EXPECT_EQ(lines, (QStringList{"a b", "second line"}));
    // A file that cannot be opened gives 1 although the list still holds two lines.
    EXPECT_EQ(CGlobal::readLinuxFile(scratch("missing"), lines), 1);
    EXPECT_TRUE(logHas("in read only mode"));
}

TEST_F(Process, ProcessIdTest)
{
    // To kill(2), 0 means the caller's own group, -1 every process it may signal, and other
    // negative values a group. Passed on unchecked, such ids could be reported as running, so they
    // must be refused first.
    EXPECT_FALSE(CGlobal::isProcessRunning(0));
    EXPECT_FALSE(CGlobal::isProcessRunning(-1));
    EXPECT_FALSE(CGlobal::isProcessRunning(-getpgrp()));
    EXPECT_TRUE(CGlobal::isProcessRunning(getpid()));
    const pid_t child = fork();
    // The child leaves through _exit so that it neither runs the test program's exit handlers nor
    // flushes its copied output buffers a second time.
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child stays a zombie whose id still exists, so the check
    // below would be meaningless.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(CGlobal::isProcessRunning(child));
}

TEST_F(Process, NamedProcessesFromPs)
{
    kavotest::scriptAnswer("ps", "default",
                           "  PID TTY          TIME CMD\n"
                           "  300 ?        00:00:00 /opt/engine/zorbmirel_service_x64\n"
                           "  301 ?        00:00:00 mirel_service_x86d --daemon\n");
    // The listed name is "zorbmirel_service_x64" behind a path, so the name asked for may be the
    // tail of a longer one. It may not be just the beginning: x86 does not match "x86d" in the
    // next check.
    EXPECT_TRUE(CGlobal::checkInstanceisRunninginLinux(QStringLiteral("mirel_service_x64")));
    EXPECT_FALSE(CGlobal::checkInstanceisRunninginLinux(QStringLiteral("mirel_service_x86")));
    EXPECT_TRUE(CGlobal::checkForRunningZorbMirelInstance());
    // Checks ask ps afresh each time: x86 branded, x86 unbranded, then the hit.
    EXPECT_EQ(kavotest::toolCalls("ps"), (QStringList{"", "", "", "", ""}));
}

TEST_F(Process, NoEngineServiceOnAQuietHost)
{
    EXPECT_FALSE(CGlobal::checkForRunningZorbMirelInstance());
    // With no hit to stop the search, all four names are asked for: x86 and x64, each branded and
    // unbranded.
    EXPECT_EQ(kavotest::toolCalls("ps").size(), 4);
}

TEST_F(Process, CensusOfTheProgramsOwnProcesses)
{
    // The answer's name is the argument list with the space written as an underscore. Four
    // processes are listed but only one is counted of each kind, so having the program's name is
    // not enough to be counted.
    kavotest::scriptAnswer("ps", "-fC_kavo",
                           "UID          PID    PPID  C STIME TTY          TIME CMD\n"
                           "root        10       1  0 10:00 ?        00:00:00 /opt/kavo/bin/kavo /svc\n"
                           "root        11       1  0 10:00 pts/0    00:00:00 /opt/kavo/bin/kavo -stage\n"
                           "root        12       1  0 10:00 pts/0    00:00:00 kavo -stage /tmp/x\n"
                           "root        13       1  0 10:00 pts/0    00:00:00 kavo\n");
    int service = -1, onDemand = -1;
    ASSERT_TRUE(CGlobal::checkZorbKavoInstanceisRunninginLinux(service, onDemand));
    EXPECT_EQ(service, 1);
    EXPECT_EQ(onDemand, 1);
    // Looked at before the service check below, so that it covers the census alone: a single ps
    // run yields both counts.
    EXPECT_EQ(kavotest::toolCalls("ps"), QStringList{"-fC kavo"});
    EXPECT_TRUE(CGlobal::isZorbKavoServiceRunning());
}
