// What reaches the log file: the logged command texts never show a password,
// and user messages are logged by their type.
#include "CCommandExecutor.h"
#include "CCommandLineParser.h"
#include "CGlobal.h"
#include "CHelpCommandExecutor.h"
#include "NamespaceAccess.h"
#include "CLogger.h"
#include "SandboxPaths.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class LogFile : public testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CGlobal::setAppSettings("apptest");
        ASSERT_NE(CGlobal::gp_logger, nullptr);
        CGlobal::gp_logger->setDebugMode(true);
    }
    void TearDown() override { CGlobal::cleanUp(); }

    static QString logText()
    {
        QFile file(CGlobal::g_gLogFilepath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(LogFile, PasswordNeverReachesTheLog)
{
    kavotest::NamespaceAccess access;
    CCommandLineParser parser(access.tovi);
    const char* lines[] = {
        "-stage VANTORUSERNAME=admin VANTORPASSWORD=Se=cret1",   // accepted
        "-stage VANTORUSERNAME=admin VANTORPASSWORD=Se=cret1 x",  // refused by its options
        "VANTORPASSWORD=Se=cret1",                                // invalid prefix: logged whole
        "-deployfinish vantorpassword=Se=cret1",                  // rule logs the option text
        "-set VANTORPASSWORD=Se=cret1",
    };
    for (const char* line : lines)
        parser.parseCommandLine(line);
    const QString log = logText();
    EXPECT_FALSE(log.contains("Se=cret1")) << log.toStdString();
    EXPECT_FALSE(log.contains("cret1")) << log.toStdString();
    EXPECT_TRUE(log.contains("Command without EXE name: -stage VANTORUSERNAME=admin VANTORPASSWORD=<********>"));
    EXPECT_TRUE(log.contains("Command VANTORPASSWORD=<********> is invalid"));
    EXPECT_TRUE(log.contains("rest of the command vantorpassword=<********>"));
    EXPECT_TRUE(log.contains("at the end of the parseSingleCommand status is false"));
}

TEST_F(LogFile, RefusalsAreLogged)
{
    kavotest::NamespaceAccess access;
    CCommandLineParser parser(access.tovi);
    EXPECT_FALSE(parser.parseCommandLine(""));
    EXPECT_FALSE(parser.parseCommandLine("-nosuchcommand"));
    const QString log = logText();
    EXPECT_TRUE(log.contains("No command provided"));
    EXPECT_TRUE(log.contains("Command NOSUCHCOMMAND is invalid"));
}

class Probe : public CCommandExecutor
{
public:
    Probe(bool autoMode, bool quiet, CToviInterface& tovi) : CCommandExecutor(autoMode, quiet, tovi) {}
    int execute() override { return 33; }
};

TEST_F(LogFile, UserMessagesAreLoggedByType)
{
    kavotest::NamespaceAccess access;
    Probe quietProbe(true, true, access.tovi);
    quietProbe.printUserMessage("an information line", false, true, CCommandExecutor::Information, 0);
    quietProbe.printUserMessage("an error line", false, true, CCommandExecutor::Error, 0);
    quietProbe.printUserMessage("a warning line", false, true, CCommandExecutor::Warning, 0);
    quietProbe.printUserMessage("a console-only line", false, true, CHelpCommandExecutor::kConsoleOnly, 0);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\[INFO\][^\n]*\n?[^\n]*an information line)")));
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\[ERROR\][^\n]*\n?[^\n]*an error line)")));
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\[WARN\][^\n]*\n?[^\n]*a warning line)")));
    EXPECT_FALSE(log.contains("a console-only line"));
}

} // namespace
