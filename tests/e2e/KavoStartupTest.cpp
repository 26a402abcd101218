// The real kavo program in the host sandbox: every exit status of its
// start-up, the version and help texts, refused command lines, and the
// service's end without a controller.
#include "Files.h"
#include "RootOnly.h"
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

const char* const kKavo = "/opt/kavo/bin/kavo";
const char* const kVersionLine = "Integrated Kavo Tools version 2.4.0.0 \"55\"\n";
const char* const kInvalid =
    "Command or parameter(s) is invalid or out-of-range. Use kavo /help to get available commands and syntax.\n";

class Kavo : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_state.isValid()); }

    kavotest::SandboxRun run(const QStringList& arguments, const QStringList& options = {})
    {
        return kavotest::runInSandbox(QStringList{kKavo} + arguments, m_state.path(), options);
    }

    QString path(const QString& relative) const { return m_state.filePath(relative); }

    void writeFile(const QString& relative, const QByteArray& content) { kavotest::writeFile(path(relative), content); }

    // Every log file of that base name in /var/tmp/kavo, joined.
    QString log(const QString& baseName) const
    {
        const QDir dir(path("var-tmp/kavo"));
        QString text;
        for (const QString& name : dir.entryList({baseName + "_*.log"}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // The fake lspci lists no controller of generation Vrel10.
    void olderServer()
    {
        writeFile("fakehost/answers/lspci/-p.out",
                  "Segment:Bus:Dev.Func Vend:Dev  Sub:Sub   ISA/irq/Vec P M Module       Name\n"
                  "0000:00:00.0         8086:09a2 8086:0000               V\n");
    }

    QTemporaryDir m_state;
};

TEST_F(Kavo, VersionInEverySpelling)
{
    for (const char* spelling : {"-version", "/VERSION", "-Version"}) {
        const auto r = run({spelling});
        EXPECT_EQ(r.exitCode, 0) << spelling << r.err.toStdString();
        EXPECT_EQ(r.out, kVersionLine) << spelling;
    }
    const auto shortForm = run({"-version", "Short"});
    EXPECT_EQ(shortForm.exitCode, 0);
    EXPECT_EQ(shortForm.out, "2.4.0.0 \"55\"\n");
    EXPECT_TRUE(log("kavo").contains("Arguments=-version"));
}

// "--silent" is taken off the command line once, and only as written.
// The installation's backup folder holds the settings a deployment
// restores: every start makes it private, as the installed layout leaves it
// open to every reader, and makes it when it is missing.
TEST_F(Kavo, TheBackupFolderIsMadePrivateAtEveryStart)
{
    const QString config = path("opt-kavo/config");
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    ASSERT_EQ(run({"-version"}).exitCode, 0);   // the installed layout, 0755
    EXPECT_EQ(QFileInfo(config).permissions(), ownerOnly);
    ASSERT_TRUE(QFile::setPermissions(config, QFile::Permissions(0x7777)));
    ASSERT_EQ(run({"-version"}).exitCode, 0);
    EXPECT_EQ(QFileInfo(config).permissions(), ownerOnly);
    ASSERT_TRUE(QDir(config).removeRecursively());
    ASSERT_EQ(run({"-version"}).exitCode, 0);
    EXPECT_EQ(QFileInfo(config).permissions(), ownerOnly);
}

TEST_F(Kavo, SilentSwitchIsRemovedOnceAndExactly)
{
    const auto once = run({"--silent", "-version"});
    EXPECT_EQ(once.exitCode, 0);
    EXPECT_EQ(once.out, kVersionLine);
    const auto twice = run({"-version", "--silent", "--silent"});
    EXPECT_EQ(twice.exitCode, 1) << "the second --silent reaches the parser as an option";
    EXPECT_EQ(twice.out, kInvalid);
    const auto capitals = run({"--SILENT", "-version"});
    EXPECT_EQ(capitals.exitCode, 1);
    EXPECT_EQ(capitals.out, kInvalid);
}

TEST_F(Kavo, HelpInEverySpellingPrintsTheHelpFile)
{
    QFile helpFile(kavotest::sourceDir() + "/resources/doc/OnDemandHelp.txt");
    ASSERT_TRUE(helpFile.open(QIODevice::ReadOnly));
    const QByteArray help = helpFile.readAll();
    for (const char* spelling : {"-help", "/HELP", "-?", "/?"}) {
        const auto r = run({spelling});
        EXPECT_EQ(r.exitCode, 0) << spelling;
        EXPECT_EQ(r.out, help + "\n") << spelling;
    }
    EXPECT_FALSE(log("kavo").contains("Integrated Kavo Tools - on-demand commands"))
        << "the help text goes to the console only";
}

TEST_F(Kavo, HelpWithoutItsFile)
{
    run({"-version"});  // lays out /opt/kavo in the state folder
    ASSERT_TRUE(QFile::remove(path("opt-kavo/doc/OnDemandHelp.txt")));
    const auto r = run({"-help"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Failed to read the ../doc/OnDemandHelp.txt content\n");
}

TEST_F(Kavo, RefusedCommandLines)
{
    const struct {
        QStringList arguments;
        const char* printed;
    } cases[] = {
        {{}, kInvalid},                              // no command at all
        {{"-nosuchcommand"}, kInvalid},
        {{"version"}, kInvalid},                     // no prefix
        {{"-help", "extra"}, kInvalid},
        {{"-set", "pollingintervalinminutes=1"},
         "Invalid options: Value given is out of range (2-1440)\n"
         "Command or parameter(s) is invalid or out-of-range. Use kavo /help to get available commands and syntax.\n"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.out, c.printed) << c.arguments.join(' ').toStdString();
    }
}

// Every keyword reaches its executor. DEPLOYFINISH without a controller:
// the provider registration fails, the run goes on without it and ends 1
// with nothing on the console.
TEST_F(Kavo, DeployFinishWithoutAControllerEndsOne)
{
    const auto r = run({"-deployfinish"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const QString text = log("kavo");
    EXPECT_FALSE(text.contains("unsupported command"));
    EXPECT_TRUE(text.contains("Performing the initialization related to installation"));
    EXPECT_TRUE(text.contains("Provider registration failed: Communication to Vantor failed"));
}

// While an interrupted initialisation awaits recovery, only help, version,
// deploy-finish, the credential removal and the offline requests pass.
TEST_F(Kavo, RecoveryFileHoldsBackOtherCommands)
{
    writeFile("usr-local/kavo/kavo_recovery.dat", "");
    const QByteArray held = "KAVO initialization is in progress, please retry the command later.\n";
    const struct
    {
        QStringList arguments;
        bool passes;
    } cases[] = {
        {{"-version"}, true},   {{"-help"}, true},     {{"-clearvantorcreds"}, true},
        {{"-deployfinish"}, true}, {{"-status", "serversettings"}, true},
        {{"-status"}, false},   {{"-register"}, false}, {{"-deregister"}, false},
        {{"-isselfupdate"}, false},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        const auto r = run(c.arguments);
        EXPECT_EQ(r.out.contains(held), !c.passes) << name << "\n" << r.out.toStdString();
        if (!c.passes) {
            EXPECT_EQ(r.exitCode, 1) << name;
            EXPECT_EQ(r.out, held) << name;
        }
    }
    EXPECT_EQ(run({"-version"}).out, kVersionLine);
}

// DEPLOY offlinehighsecurity from the command line, with no controller at
// all: the install set on a USB floppy, a firmware program on the boot media
// installed with the entry's parameters, status 0; outside the offline
// environment nothing runs and the status is 1.
TEST_F(Kavo, TheHighSecurityOfflineDeployRunsFromTheMedia)
{
    KAVO_SKIP_UNLESS_ROOT(kavotest::kRunsAnExecuteOnlyScript);
    writeFile("fakehost/state/mounts",
              "/dev/sda1 on / type ext4 (rw)\n/dev/disks/usb-vmedia on /media/floppy type vfat (rw)\n");
    writeFile("media/floppy/installset.json", R"({"Sequence":[{"UpdatableBy":["RuntimeAgent"],
        "Command":"ApplyUpdate","Filename":"p1.zip","ExecutionParameters":"-a b"}]})");
    writeFile("zip-work/p1.vmexe", "#!/bin/sh\necho \"p1 $*\" >>/var/ombra/Component.log\n");
    QDir().mkpath(path("mnt/boot/packages"));
    QProcess zip;
    zip.setWorkingDirectory(path("zip-work"));
    zip.start("zip", {"-q", path("mnt/boot/packages/p1.zip"), "p1.vmexe"});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);

    EXPECT_EQ(run({"-deploy", "offlinehighsecurity"}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("var-ombra/Component.log"))) << "nothing runs online";
    const auto r = run({"-deploy", "offlinehighsecurity"}, {"--env", "QUELLAN=1"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(r.out, "");
    QFile log(path("var-ombra/Component.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith("\np1 -a b\n"));
}

TEST_F(Kavo, PasswordNeverReachesTheLog)
{
    run({"-installer", "-stage", "VANTORUSERNAME=admin", "VANTORPASSWORD=Top=Secret9"});
    run({"VANTORPASSWORD=Top=Secret9"});
    const QString text = log("kavo");
    EXPECT_FALSE(text.contains("Secret9")) << text.toStdString();
    EXPECT_TRUE(text.contains("Detected Installer parameter, truncating it to -stage VANTORUSERNAME=admin "
                              "VANTORPASSWORD=<********>"));
    EXPECT_TRUE(text.contains("Arguments=VANTORPASSWORD=<********>"));
}

// One start asks the host once for the controller's generation and runs no
// other host tool on the way to the version line.
TEST_F(Kavo, OneStartRunsTheGenerationCheckOnce)
{
    const auto r = run({"-version"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile calls(path("fakehost/log/lspci.log"));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(calls.readAll(), "-p\n");
    const QStringList tools = QDir(path("fakehost/log")).entryList({"*.log"}, QDir::Files);
    EXPECT_EQ(tools, QStringList{"lspci.log"});
}

TEST_F(Kavo, OlderServerIsRefusedBeforeAnythingElse)
{
    olderServer();
    const auto r = run({"-version"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "KAVO is not supported on pre-Vrel10(Vrel9/Vrel8) systems.\n");
    EXPECT_FALSE(QDir(path("var-tmp/kavo")).exists()) << "no log, no temporary folder";
}

TEST_F(Kavo, NoCryptographicLibrary)
{
    const auto r = run({"-version"}, {"--no-libcrypto"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Error While loading OpenSSL library\n");
    const QString text = log("kavo");
    EXPECT_TRUE(text.contains("Failed to locate libcrypto.so or libcrypto.so.* files on the system"));
    EXPECT_TRUE(text.contains("Error While loading OpenSSL library"));
    EXPECT_FALSE(text.contains("Arguments=")) << "the run stops before the switches";
}

TEST_F(Kavo, WaitForUpgradeEndsRightAfterTheBinding)
{
    for (const char* first : {"/waitforupgrade", "/WaitForUpgrade-migratedb", "/svc/waitforupgrade"}) {
        const auto r = run({first});
        EXPECT_EQ(r.exitCode, 1) << first;
        EXPECT_EQ(r.out, "") << first;
    }
    EXPECT_TRUE(log("kavo").contains("OpenSSL library libcrypto.so.3 on the system is going to be used"));
    EXPECT_TRUE(log("kavoservice").contains("OpenSSL library libcrypto.so.3 on the system is going to be used"));
    EXPECT_FALSE(log("kavo").contains("Arguments="));
    EXPECT_FALSE(QFile::exists(path("run/kavod.pid")));
}

TEST_F(Kavo, InstallerLockAndItsBypassSwitches)
{
    writeFile("tmp/installer.lock", "");  // a regular file of this user
    const auto refused = run({"-version"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "KAVO installation is in progress, please retry the command later.\n");
    EXPECT_TRUE(log("kavo").contains("KAVO installation is in progress, please retry the command later\n"));

    // The bypass counts only in the first argument, in any case.
    const auto bypassed = run({"-INSTALLER", "-version"});
    EXPECT_EQ(bypassed.exitCode, 1) << "-INSTALLER is not removed by the exact match, so -version gets an option";
    EXPECT_EQ(bypassed.out, kInvalid);
    const auto exact = run({"-installer", "-version"});
    EXPECT_EQ(exact.exitCode, 0);
    EXPECT_EQ(exact.out, kVersionLine);
    const auto late = run({"-version", "-installer"});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_EQ(late.out, "KAVO installation is in progress, please retry the command later.\n");
    const auto migrate = run({"-migratedb"});
    EXPECT_EQ(migrate.exitCode, 1);
    EXPECT_EQ(migrate.out, "");
    EXPECT_TRUE(log("kavo").contains("Arguments=-migratedb"));
}

// /tmp is open to every user: only a regular file of the user kavo runs as
// holds back the runs; anything else in its place is ignored with a warning.
TEST_F(Kavo, InstallerLockOfAnotherKindOrOwnerIsIgnored)
{
    const QString lock = path("tmp/installer.lock");
    const struct {
        const char* label;
        bool rootOnly;  // only root can give a file to another user
        std::function<void()> plant;
    } cases[] = {
        {"a folder", false, [&] { QDir().mkpath(lock); }},
        {"a link to a file of this user", false, [&] {
             writeFile("tmp/lock-target", "");
             QFile::link("/tmp/lock-target", lock);
         }},
        {"a file of another user", true, [&] {
             writeFile("tmp/installer.lock", "");
             EXPECT_EQ(::chown(QFile::encodeName(lock).constData(), 4242, 4242), 0);
         }},
    };
    const QRegularExpression warning(
        "\\[WARN\\] :: [^\n]*\\] :: /tmp/installer\\.lock is not a regular file of this user; it is ignored\n");
    for (const auto& c : cases) {
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(c.label);
        QDir(path("tmp")).removeRecursively();
        QDir(path("var-tmp")).removeRecursively();
        c.plant();
        ASSERT_TRUE(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
        const auto r = run({"-version"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, kVersionLine);
        EXPECT_TRUE(log("kavo").contains(warning)) << log("kavo").toStdString();
    }
}

TEST_F(Kavo, MigrateDbEndsWithStatusOne)
{
    for (const char* first : {"-migratedb", "-MigrateDB", "/svc-migratedb"}) {
        const auto r = run({first});
        EXPECT_EQ(r.exitCode, 1) << first;
        EXPECT_EQ(r.out, "") << first;
    }
    EXPECT_TRUE(log("kavo").contains("Arguments=-MigrateDB"));
    EXPECT_TRUE(log("kavoservice").contains("Arguments=/svc-migratedb"));
    EXPECT_FALSE(QFile::exists(path("run/kavod.pid"))) << "the service did not start";
}

// A switch in a later argument has no effect on the start-up.
TEST_F(Kavo, SwitchesInLaterArgumentsAreIgnored)
{
    const auto r = run({"-version", "/waitforupgrade"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kInvalid) << "the on-demand run got the switch as an option";
    EXPECT_TRUE(log("kavo").contains("Arguments=-version"));
    EXPECT_TRUE(log("kavoservice").isEmpty());
    const auto svc = run({"-version", "/svc"});
    EXPECT_EQ(svc.exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("run/kavod.pid")));
}

TEST_F(Kavo, OfflineEnvironmentValuesLeaveTheStartUpAlone)
{
    for (const char* value : {"1", "01", "true", "2", ""}) {
        const auto r = run({"-version"}, {"--env", QString("QUELLAN=%1").arg(value)});
        EXPECT_EQ(r.exitCode, 0) << value;
        EXPECT_EQ(r.out, kVersionLine) << value;
    }
}

// Without a controller the service cannot report itself running: it ends
// with status 1 before its pid file, and nothing is left that could be
// signalled.
TEST_F(Kavo, ServiceWithoutTheControllerEndsAtOnce)
{
    const auto r = run({"/svc"}, {"--env", "KAVO_CLOCK_SCALE=0.001"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("run/kavod.pid")));
    const QString text = log("kavoservice");
    EXPECT_TRUE(text.contains("Application error: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("Starting polling loop"));
}

} // namespace
