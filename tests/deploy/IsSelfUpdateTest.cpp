// ISSELFUPDATE: the one word "yes" or "no" on the console for the tool's
// IsSelfUpdate, exit status 1 either way since callers read the word; a
// member the controller does not give as a bool, or a tool page it does not
// give at all, raises instead, so that a failure never reads as "no".
#include "FinishFixture.h"

using kavotest::FinishFixture;
using kavotest::kTool;
using kavotest::logCount;
using kavotest::text;
using kavotest::writeFile;


namespace {

class IsSelfUpdate : public FinishFixture
{
protected:
    struct Answer
    {
        int result = -1;
        std::string out;
        std::string raised;
    };
    // The command's graph as the factory builds it, on a fresh interface.
    Answer ask(bool autoMode = false, bool quiet = false)
    {
        m_session.freshTovi();
        CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), autoMode, false, quiet, false);
        QSharedPointer<CCommandExecutor> executor;
        EXPECT_TRUE(factory.create(19, {}, executor));
        Answer answer;
        testing::internal::CaptureStdout();
        try {
            answer.result = executor->execute();
        } catch (const std::runtime_error& e) {
            answer.raised = e.what();
        }
        std::fflush(stdout);
        answer.out = testing::internal::GetCapturedStdout();
        return answer;
    }
};

const char* const kMessaging = "Communication to Vantor failed. If Vantor is configured in any of the higher "
                               "security modes, then use kavo -set vantorusername=<username> "
                               "vantorpassword=<password> to set the Vantor credentials.";

struct Row
{
    const char* label;
    const char* member;     // IsSelfUpdate as the page holds it (nullptr: absent)
    bool unloadable;        // the controller refuses the tool's page
    bool autoMode, quiet;
    int result;
    const char* out;
    const char* raised;     // a part of the raised text ("" nothing raised)
    const char* logged;     // an INFO line ("" none)
};

const Row kRows[] = {
    {"true", "true", false, false, false, 1, "yes\n", "", "yes"},
    {"false", "false", false, false, false, 1, "no\n", "", "no"},
    {"auto mode: logged only", "true", false, true, false, 1, "", "", "yes"},
    {"quiet: logged only", "false", false, false, true, 1, "", "", "no"},
    {"missing", nullptr, false, false, false, -1, "", "IsSelfUpdate", ""},
    {"not a bool", "\"yes\"", false, false, false, -1, "",
     "Type mismatch when reading field IsSelfUpdate from Vantor", ""},
    {"the tool's page unloadable", "true", true, false, false, -1, "", kMessaging, ""},
};

} // namespace

TEST_F(IsSelfUpdate, PrintsTheWordOrRaises)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        m_service.setTool("OnDemand");
        Json::Value page = m_sim.page(kTool);
        if (row.member)
            page["IsSelfUpdate"] = kavotest::json(row.member);
        else
            page.removeMember("IsSelfUpdate");
        m_sim.setPage(kTool, text(page));
        if (row.unloadable)
            m_sim.script("GET", kTool, 500, "{}", -1);
        const int logged = *row.logged ? logCount("INFO", row.logged) : 0;
        const Answer answer = ask(row.autoMode, row.quiet);
        EXPECT_EQ(answer.result, row.result);
        EXPECT_EQ(answer.out, row.out);
        if (*row.raised) {
            EXPECT_NE(answer.raised.find(row.raised), std::string::npos) << answer.raised;
        } else {
            EXPECT_EQ(answer.raised, "");
        }
        if (*row.logged) {
            EXPECT_EQ(logCount("INFO", row.logged) - logged, 1);
        }
        m_sim.redfish().clearScripts();
    }
}

// After the package installation: "yes" while the self-update is in
// progress, "no" once DEPLOYFINISH has recorded it.
TEST_F(IsSelfUpdate, AnswersNoAfterTheDeployFinish)
{
    m_service.setTool("AutoDeploy", R"({"IsSelfUpdate":true})");
    EXPECT_EQ(ask().out, "yes\n");
    layRecovery();
    writeFile(QString(kStaging) + "/kavo.zip", "own package");
    leaveMembers(R"({"IsSelfUpdate":true,"SelfUpdateStatus":"InProgress","KavoCompName":"kavo.zip","Mode":"AutoDeploy"})",
                 R"({"RequestStatus":"Staged"})");
    std::string out;
    EXPECT_EQ(finish(out, "1"), 1) << out;
    EXPECT_FALSE(QFile::exists(kRecovery));
    EXPECT_EQ(ask().out, "no\n");
}
