// The two decisions SET takes before it applies a parameter, as tables over
// every request state: the admission of the parameters whose rule depends on
// the state, the requestor or the task queue, and the mode-change rule.
#include "SettingsFixture.h"

using kavotest::SettingsFixture;
using kavotest::json;
using kavotest::kRequestStates;
using kavotest::raised;

namespace {

class SetRules : public SettingsFixture
{
protected:
    // A set executor of the command line over the laid-out pages.
    QSharedPointer<CSetCommandExecutor> executor()
    {
        return setCommand({}).dynamicCast<CSetCommandExecutor>();
    }
};

// What SET's admission table expects: empty when allowed, the refusal's
// console text otherwise ("-" for a refusal without one).
std::string expectedAdmission(int id, const QString& state, const QString& requestor, bool queued)
{
    const bool staging = state == "Staging";
    switch (id) {
    case 3:
        return state == "Pending" || !state.endsWith("ing")
                   ? ""
                   : "Failed to set StagingDirectory: Current deploy status is " + state.toStdString()
                         + ". Staging directory cannot be changed in this state.\n";
    case 4:
        return staging ? "Failed to set ForceOptions: ForceOptions cannot be set in the Staging state\n" : "";
    case 6:
        return staging ? "Failed to set OptionalComponents: OptionalComponents cannot be set in the Staging state\n"
                       : "";
    case 10:
        if (queued)
            return "Set baselineuri can be set only when Vantor task queue is empty\n";
        if (staging)
            return "Failed to set Baseline URI: Baseline URI cannot be set in the Staging state\n";
        if (requestor == "OS Administrator" || requestor == "Vantor Tessary")
            return "";
        return "Failed to set Baseline URI: Server is under Halyard control, Baseline URI cannot be changed. Contact "
               "your Halyard administrator to change baseline\n";
    case 12:
    case 21:
        return staging || (id == 21 && state == "Installing") ? "-" : "";
    case 24:
        if (requestor == "OS Administrator" && state != "Pending" && !staging && state != "Installing")
            return "";
        if (requestor.contains("Halyard"))
            return "Setting enable Vantor queued update flag is not allowed when system is under "
                   + requestor.toStdString() + " control. Contact your Halyard administrator to change the flag\n";
        return "Setting enable Vantor queued update flag is not allowed in state " + state.toStdString() + "\n";
    }
    return "?";
}

} // namespace

// Ids 3, 4, 6, 10, 12, 21 and 24 in every state, for every requestor, with
// the task queue empty and holding an item. The value of id 10 is a URI; a
// "None" is let through a non-empty queue.
TEST_F(SetRules, AdmissionByStateRequestorAndQueue)
{
    // "ZORBE Halyard" never reaches the rule: the tool's document check
    // refuses it on reading (see UnknownStoredValues).
    const QStringList requestors = {"OS Administrator", "Vantor Tessary", "ZorbHalyard"};
    const struct { int id; const char* value; } parameters[] = {
        {3, "/var/tmp/kavo/other"}, {4, "ALL"}, {6, "SNMP"}, {10, "http://h/b.iso"},
        {12, "3"}, {21, "StagedInAutoMode"}, {24, "true"}};
    for (const bool queued : {false, true}) {
        m_sim.redfish().setTaskQueue(json(queued ? R"([{"State":"Pending"}])" : "[]"), -1);
        for (const QString& requestor : requestors) {
            for (const QString& state : kRequestStates) {
                lay("OnDemand", R"({"OperationRequestor":")" + requestor.toStdString() + "\"}",
                    R"({"RequestStatus":")" + state.toStdString() + "\"}");
                m_session.tovi().checkUpdateMode();
                ASSERT_EQ(m_session.tovi().isVantorTaskQueueNonEmpty(), queued);
                const auto set = executor();
                for (const auto& p : parameters) {
                    const std::string label = requestor.toStdString() + " " + state.toStdString() + " id "
                                              + std::to_string(p.id) + (queued ? " queued" : "");
                    const std::string expected = expectedAdmission(p.id, state, requestor, queued);
                    std::string out;
                    const bool allowed = printed([&] { return set->isCommandAllowed(p.id, p.value); }, out);
                    EXPECT_EQ(allowed, expected.empty()) << label;
                    EXPECT_EQ(out, expected == "-" ? "" : expected) << label;
                }
                if (queued) {
                    std::string out;
                    EXPECT_EQ(printed([&] { return set->isCommandAllowed(10, "None"); }, out),
                              state != "Staging" && !requestor.contains("Halyard"))
                        << state.toStdString();
                }
            }
        }
    }
}

// The internal ids only behind a self-update; ids outside the tables never.
TEST_F(SetRules, InternalAndUnknownIds)
{
    const auto set = executor();
    std::string out;
    for (int id : {14, 15, 16, 17, 18, 19, 20, 22, 0, 28, -1})
        EXPECT_FALSE(printed([&] { return set->isCommandAllowed(id, "x"); }, out)) << id;
    for (int id : {1, 5, 7, 8, 9, 11, 13, 23, 25, 26, 27})
        EXPECT_TRUE(printed([&] { return set->isCommandAllowed(id, "x"); }, out)) << id;
    EXPECT_EQ(out, "");
}

// Current mode × new mode × state, the refusal as a warning naming the
// stored mode, the given one and the state.
TEST_F(SetRules, ModeChangeMatrix)
{
    const QStringList modes = {"OnDemand", "AutoStage", "AutoDeploy", "AutoDeployReboot"};
    const QStringList leaveAutoDeploy = {"Pending", "StageFailed", "InstallFailed", "InstalledPendingReboot",
                                         "Activated", "ActivateFailed", "Scheduled", "ScheduleFailed"};
    QStringList leaveAutoDeployReboot = leaveAutoDeploy;
    leaveAutoDeployReboot.removeAll("InstalledPendingReboot");
    const auto allowedByTable = [&](const QString& from, const QString& to, const QString& state) {
        if (from.compare(to, Qt::CaseInsensitive) == 0 || from == "OnDemand" || state == "Idle")
            return true;
        if (from == "AutoStage")
            return to != "OnDemand" || state != "Staging";
        if (from == "AutoDeploy")
            return leaveAutoDeploy.contains(state);
        if (from == "AutoDeployReboot")
            return leaveAutoDeployReboot.contains(state);
        return false;
    };
    struct Stored { QString mode; bool selfUpdate; };
    QList<Stored> stored;
    for (const QString& mode : modes)
        stored << Stored{mode, false};
    stored << Stored{"AutoDeployReboot", true};
    for (const Stored& from : stored) {
        for (const QString& state : kRequestStates + QStringList{"idle"}) {
            lay(from.mode.toStdString(), from.selfUpdate ? R"({"IsSelfUpdate":true})" : "{}",
                R"({"RequestStatus":")" + state.toStdString() + "\"}");
            const auto set = executor();
            for (const QString& to : modes) {
                const bool expected = allowedByTable(from.mode, to, state == "idle" ? "Idle" : state)
                                      || (from.selfUpdate && state == "Installing");
                std::string out;
                const std::string label = (from.mode + " -> " + to + " in " + state).toStdString();
                EXPECT_EQ(printed([&] { return set->isModeChangeAllowed(to.toLower()); }, out), expected) << label;
                EXPECT_EQ(out, expected ? std::string()
                                        : ("Mode cannot be set from " + from.mode + " to " + to.toLower() + " in the "
                                           + state + " state\n")
                                              .toStdString())
                    << label;
            }
        }
    }
}

// The baseline's value check: "None", http(s)://….iso, and a masked URI only
// when it is the stored one masked.
TEST_F(SetRules, BaselineValueCheck)
{
    lay("OnDemand", "{}", R"({"UriBaseline":"https://u:p@h/b.iso"})");
    const auto set = executor();
    const struct { const char* value; bool valid; } cases[] = {
        {"None", true}, {"nOnE", true}, {"http://h/b.iso", true}, {"HTTPS://h/B.ISO", true},
        {"ftp://h/b.iso", false}, {"http://h/b.img", false}, {"", false},
        {"https://<********>h/b.iso", true}, {"https://<********>other/b.iso", false}};
    for (const auto& c : cases)
        EXPECT_EQ(set->isArgumentsValueValid(10, c.value), c.valid) << c.value;
    EXPECT_TRUE(set->isArgumentsValueValid(8, "<********>"));
}

// A stored mode or requestor outside the document check's words makes the
// namespace unreadable: the rule is never reached, the read raises.
TEST_F(SetRules, UnknownStoredValues)
{
    for (const char* tool : {R"({"Mode":"Manual"})", R"({"OperationRequestor":"ZORBE Halyard"})"}) {
        m_service.setTool("OnDemand", tool);
        m_session.freshTovi();
        const auto set = executor();
        EXPECT_NE(raised([&] { set->isModeChangeAllowed("AutoStage"); }), "") << tool;
        EXPECT_NE(raised([&] { set->isCommandAllowed(24, "true"); }), "") << tool;
    }
}
