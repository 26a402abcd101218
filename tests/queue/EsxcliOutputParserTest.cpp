// The esxcli install output parser: outputs as esxcli prints them, the exit
// status and update-result name each gives, and the status-to-name table.
#include "CEsxcliOutputParser.h"

#include <gtest/gtest.h>

namespace {

// One output and what the parser makes of it. The text goes through process() as `type`, whose own
// result is `processed`; status and name are then fetched with getDeployResults().
struct OutputCase
{
    const char* name;
    const char* output;
    CEsxcliOutputParser::componentType type;
    // Tells whether the text was understood, not whether the update worked: 1 for an unknown
    // header, an empty text or an unknown type, 0 otherwise. An untrusted signer is understood, so
    // it gives 0 here with status 100.
    int processed;   // process's result
    int status;
    // Not always the name StatusTable gives for the status. An unchanged host has status 2 but
    // "Success", while an exit status line with 2 gives "AlreadyUpToDate".
    const char* messageId;
};

// For an install, the message is judged first and the reboot line can then raise the status: "Host
// is not changed." gives 2 alone and 1 with a reboot required. A missing reboot line counts as
// false. The header must match in case, the signer text need not, and the dependency text is found
// across a line break. Of an exit status only the first digit is read, so 64 gives 6.
const OutputCase kOutputs[] = {
    {"FinishedWithFullStop", "Installation Result\n   Message: Operation finished successfully.\n   Reboot Required: false\n"
                             "   VIBs Installed: Zorbe_bootbank_x_1.0\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 0, "Success"},
    {"FinishedRebootInCapitals", "Installation Result\n   Message: Operation finished successfully.\n   Reboot Required: TRUE\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 1, "SystemResetRequired"},
    {"HostNotChanged", "Installation Result\n   Message: Host is not changed.\n   Reboot Required: false\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 2, "Success"},
    {"HostNotChangedReboot", "Installation Result:\n   Message: Host is not changed.\n   Reboot Required: true\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 1, "SystemResetRequired"},
    {"UpdateCompleted", "Installation Result\n   Message: The update completed successfully, but the system needs to be "
                        "rebooted for the changes to be effective.\n   Reboot Required: true\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 1, "SystemResetRequired"},
    {"UnknownMessage", "Installation Result\n   Message: Something else happened.\n   Reboot Required: false\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 7, "UpdateFailed"},
    {"NoMessageLine", "Installation Result\n   Reboot Required: false\n", CEsxcliOutputParser::EsxcliInstall, 0, 7,
     "UpdateFailed"},
    {"BlanksAroundTheHeader", "   Installation    Result  \n   Message: Operation finished successfully.\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 0, "Success"},
    {"HeaderInOtherCase", "installation result\n   Message: Operation finished successfully.\n",
     CEsxcliOutputParser::EsxcliInstall, 1, 7, "UpdateFailed"},
    {"UnknownHeader", "[ValueError]\n The depot does not exist\n", CEsxcliOutputParser::EsxcliInstall, 1, 7,
     "UpdateFailed"},
    {"EmptyOutput", "", CEsxcliOutputParser::EsxcliInstall, 1, 7, "UpdateFailed"},
    {"UntrustedSigner", "[InstallationError]\n Could NOT find a TRUSTED signer: self signed certificate\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 100, "UpdateInvalidFile"},
    {"OtherInstallationError", "[InstallationError]\n The transaction is not supported\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 7, "UpdateFailed"},
    {"DependencySplitOverLines", "[DependencyError]\n VIB x violates extensibility rule checks; please change the\n"
                                 " host acceptance level to PartnerSupported\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 6, "UpdateDependencyFailure"},
    {"OtherDependencyError", "[DependencyError]\n VIB x requires y, but the requirement cannot be satisfied\n",
     CEsxcliOutputParser::EsxcliInstall, 0, 7, "UpdateFailed"},
    {"ExitStatusLine", "flashing done\nExit Status: 2\n", CEsxcliOutputParser::ExitStatusLine, 0, 2, "AlreadyUpToDate"},
    {"ExitStatusOneDigitOnly", "Exit Status: 64\n", CEsxcliOutputParser::ExitStatusLine, 0, 6,
     "UpdateDependencyFailure"},
    {"ExitStatusOtherCase", "exit status: 0\n", CEsxcliOutputParser::ExitStatusLine, 0, 7, "UpdateFailed"},
    {"NoExitStatus", "flashing done\n", CEsxcliOutputParser::ExitStatusLine, 0, 7, "UpdateFailed"},
    {"UnknownType", "Exit Status: 0\n", CEsxcliOutputParser::componentType(5), 1, 100, "UpdateFailed"},
};

class Outputs : public ::testing::TestWithParam<OutputCase>
{
};

INSTANTIATE_TEST_SUITE_P(Parser, Outputs, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(Outputs, StatusAndName)
{
    const OutputCase& c = GetParam();
    CEsxcliOutputParser parser;
    parser.clearResults();
    EXPECT_EQ(parser.process(QString::fromUtf8(c.output), c.type), c.processed);
    // No row expects -99, so it would show a status that was never filled in. The results can be
    // fetched even where process() returned 1.
    int status = -99;
    QString name;
    ASSERT_EQ(parser.getDeployResults(status, name), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(name.toStdString(), c.messageId);
}

TEST(Parser, StatusTable)
{
    // The plain table, without any output parsed before. Numbers it doesn't list by a name of
    // their own, such as -1, fall to "UpdateFailed"; 100 is "InternalError" here, though the
    // outputs above give other names with it.
    const struct {
        int status;
        const char* name;
    } table[] = {{0, "Success"},        {1, "SystemResetRequired"}, {2, "AlreadyUpToDate"}, {3, "AlreadyUpToDate"},
                 {4, "UpdateFailed"},   {5, "UpdateCancelled"},     {6, "UpdateDependencyFailure"},
                 {7, "UpdateFailed"},   {8, "UpdateFailed"},        {100, "InternalError"},     {-1, "UpdateFailed"}};
    CEsxcliOutputParser parser;
    for (const auto& row : table) {
        QString name;
        parser.calculateMessageId(row.status, name);
        EXPECT_EQ(name.toStdString(), row.name) << row.status;
    }
}

TEST(Parser, ResultsAreValidOnlyAfterProcess)
{
    CEsxcliOutputParser parser;
    // These values must survive both refused calls: without valid results, neither argument may be
    // written.
    int status = -5;
    QString name = "untouched";
    EXPECT_EQ(parser.getDeployResults(status, name), 1);
    ASSERT_EQ(parser.process("Installation Result\n Message: Host is not changed.\n", CEsxcliOutputParser::EsxcliInstall), 0);
    // Clearing takes back the results of a process() that had succeeded.
    parser.clearResults();
    EXPECT_EQ(parser.getDeployResults(status, name), 1);
    EXPECT_EQ(status, -5);
    EXPECT_EQ(name, "untouched");
}

// Attribute values keep their colons; lines without one are passed over;
// each use starts afresh.
TEST(Parser, AttributeLinesAndReuse)
{
    CEsxcliOutputParser parser;
    // The value is everything after the first colon, "Note: Operation finished successfully." The
    // known sentence is looked for inside it, so the text in front does no harm.
    ASSERT_EQ(parser.process("Installation Result\n no colon here\n   Message: Note: Operation finished "
                             "successfully.\n   Reboot Required: false\n",
                             CEsxcliOutputParser::EsxcliInstall),
              0);
    int status = -1;
    QString name;
    ASSERT_EQ(parser.getDeployResults(status, name), 0);
    EXPECT_EQ(status, 0);
    // The same parser goes from a success to an error. Anything kept from the first text, such as
    // its message, could hide the 100 expected below.
    parser.clearResults();
    ASSERT_EQ(parser.process("[InstallationError]\n Could not find a trusted signer\n", CEsxcliOutputParser::EsxcliInstall), 0);
    ASSERT_EQ(parser.getDeployResults(status, name), 0);
    EXPECT_EQ(status, 100);
    EXPECT_EQ(name, "UpdateInvalidFile");
}
