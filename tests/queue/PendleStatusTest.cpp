// STATUS in the task-queue mode: the inventory printed after the status
// fields, from one GET of the expanded queue and one of the expanded
// repository, as a table of queues and repositories against the simulator.
#include "QueueFixture.h"

#include "CPendleStatusCommandExecutor.h"
#include "CStatusCommandExecutor.h"
#include "CZorbToolsReport.h"

using namespace kavotest;

namespace {

// Both queries are whole call texts as m_sim.calls() gives them, compared exactly, so letter case
// and the closing $expand count. Where only the path is wanted, substr(4) drops the leading "GET
// ".
const char* const kQueueQuery = "GET /redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
const char* const kRepositoryQuery = "GET /redfish/v1/UpdateService/ComponentRepository/?$expand=.";

// A labelled line as the report prints it: the label filled with "." and the
// value with blanks, each to 40 characters, written out by hand.
std::string line(const std::string& label, const std::string& value)
{
    // "State" has 5 letters and gets 35 dots; an empty value becomes 40 blanks, so trailing blanks
    // belong to the expected text. Labels and values must stay within 40 characters: the
    // subtraction is unsigned and would wrap to a huge count, at which std::string throws.
    return label + std::string(40 - label.size(), '.') + ": " + value + std::string(40 - value.size(), ' ') + "\n";
}

// The last three counts are per applier and overlap, so they need not add up to the first: an item
// that names two appliers is counted under both.
std::string summary(int apply, int agent, int uefi, int controller, const char* reboot)
{
    return line("ComponentCountInVantorTaskQueue", std::to_string(apply)) +
           line("KAVOUpdateableComponents", std::to_string(agent)) +
           line("UEFIUpdateableComponents", std::to_string(uefi)) +
           line("VantorUpdateableComponents", std::to_string(controller)) + line("RebootRequiredAfterDeploy", reboot);
}

// Numbers start at 1 in queue order. A field the queue item or repository entry does not supply is
// passed as "" and still prints its label with a blank value.
std::string component(int n, const char* file, const char* name, const char* reboot, const char* version,
                      const char* state, const char* criticality, const char* appliers)
{
    return "\nComponent " + std::to_string(n) + ")\n\n" + line("ComponentFileName", file) +
           line("ComponentName", name) + line("RebootRequired", reboot) + line("VersionInVantorTaskQueue", version) +
           line("State", state) + line("Criticality", criticality) + line("UpdatableBy", appliers);
}

// Serves as the start of each expected text and as the marker by which inventory() finds the
// report. It has to stay above kCases, whose rows are built from it during static initialization
// in order of definition.
const std::string kHeader = "\n--------------------\n[ INVENTORY REPORT ]\n--------------------\n\n";

struct StatusCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* queue;
    const char* repository;
    std::string inventory;   // everything from the header on
};

// Commands match in any letter case, appliers only exactly: of "RuntimeAgent,Bmc" and
// "runtimeagent,bmc,Uefi" each applier counts once, giving summary(2, 1, 1, 1), while the text is
// printed as queued. A component without a repository entry has a blank reboot field and does not
// turn the summary to "yes"; an entry without "Activates" does. For a file queued twice the counts
// use both items, but both listings show the second item's values.
const StatusCase kCases[] = {
    {"AnEmptyQueue", "[]", "[]", kHeader + summary(0, 0, 0, 0, "no")},
    {"WaitAndResetItemsAreNotCounted",
     R"([{"Command":"Wait","UpdatableBy":["RuntimeAgent"]},{"Command":"ResetServer","UpdatableBy":["RuntimeAgent"]}])",
     "[]", kHeader + summary(0, 0, 0, 0, "no")},
    {"AppliersCountIndependentlyAndExactly",
     R"([{"Command":"applyupdate","Filename":"a.zip","Name":"A","State":"Pending","UpdatableBy":["RuntimeAgent","Bmc"]},
         {"Command":"ApplyUpdate","Filename":"b.zip","Name":"B","State":"Complete","UpdatableBy":["runtimeagent","bmc","Uefi"]}])",
     "[]",
     kHeader + summary(2, 1, 1, 1, "no") + component(1, "a.zip", "A", "", "", "Pending", "", "RuntimeAgent,Bmc") +
         component(2, "b.zip", "B", "", "", "Complete", "", "runtimeagent,bmc,Uefi")},
    {"ASingleApplierTextIsAList",
     R"([{"Command":"ApplyUpdate","Filename":"a.zip","UpdatableBy":"Uefi"}])", "[]",
     kHeader + summary(1, 0, 1, 0, "no") + component(1, "a.zip", "", "", "", "", "", "Uefi")},
    {"JoinedWithTheRepositoryByFileName",
     R"([{"Command":"ApplyUpdate","Filename":"a.zip","Name":"A","State":"Pending","UpdatableBy":["RuntimeAgent"]},
         {"Command":"ApplyUpdate","Filename":"b.zip","Name":"B","State":"Pending","UpdatableBy":["RuntimeAgent"]}])",
     R"([{"Filename":"b.zip","Version":"2.0","Criticality":"Critical","Activates":"IMMEDIATELY"},
         {"Filename":"other.zip","Version":"9","Activates":"AfterReboot"},
         {"Filename":"a.zip","Version":"1.0","Criticality":"Optional","Activates":"AfterReboot"}])",
     kHeader + summary(2, 2, 0, 0, "yes") + component(1, "a.zip", "A", "yes", "1.0", "Pending", "Optional", "RuntimeAgent") +
         component(2, "b.zip", "B", "no", "2.0", "Pending", "Critical", "RuntimeAgent")},
    {"OnlyImmediateComponentsNeedNoReboot",
     R"([{"Command":"ApplyUpdate","Filename":"a.zip","UpdatableBy":["Bmc"]}])",
     R"([{"Filename":"a.zip","Activates":"immediately"}])",
     kHeader + summary(1, 0, 0, 1, "no") + component(1, "a.zip", "", "no", "", "", "", "Bmc")},
    {"AMissingActivationNeedsAReboot",
     R"([{"Command":"ApplyUpdate","Filename":"a.zip","UpdatableBy":["Bmc"]}])", R"([{"Filename":"a.zip"}])",
     kHeader + summary(1, 0, 0, 1, "yes") + component(1, "a.zip", "", "yes", "", "", "", "Bmc")},
    {"AFileQueuedTwiceIsListedTwiceWithItsLastItem",
     R"([{"Command":"ApplyUpdate","Filename":"a.zip","Name":"first","State":"Complete","UpdatableBy":["Bmc"]},
         {"Command":"ApplyUpdate","Filename":"a.zip","Name":"second","State":"Pending","UpdatableBy":["Uefi"]}])",
     "[]",
     kHeader + summary(2, 0, 1, 1, "no") + component(1, "a.zip", "second", "", "", "Pending", "", "Uefi") +
         component(2, "a.zip", "second", "", "", "Pending", "", "Uefi")},
};

// The plain TEST_F cases share this fixture for run() and inventory() but have no parameter, so
// they must not call GetParam(), which aborts outside a TEST_P.
class Status : public QueueFixture, public ::testing::WithParamInterface<StatusCase>
{
public:
    std::string run(bool autoMode = true)
    {
        CPendleStatusCommandExecutor status(autoMode, true, m_session.tovi(), false, false, m_session.adapter());
        // Starts at a value the executor is not expected to return, so the check for 0 holds only
        // if execute() ran and succeeded. Each caller gets this check without asking for it.
        int result = -1;
        const std::string out = printed([&] { result = status.execute(); });
        EXPECT_EQ(result, 0);
        return out;
    }
    static std::string inventory(const std::string& out)
    {
        // Cuts off the status fields printed before the report. If the header is absent the whole
        // output is returned, so the comparison fails and shows what was printed instead.
        const size_t at = out.rfind(kHeader);
        return at == std::string::npos ? out : out.substr(at);
    }
};

INSTANTIATE_TEST_SUITE_P(Queue, Status, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

} // namespace

// Printed whatever the auto-mode and quiet flags; beyond the status fields
// only the two collection reads, and nothing written.
TEST_P(Status, Inventory)
{
    const StatusCase& c = GetParam();
    layQueue(c.queue);
    layRepository(c.repository);
    // Comes after the queue is laid, since the mode is derived from it, and before mark(), so that
    // its own requests are not taken for reads of the status command.
    m_session.tovi().checkUpdateMode();
    m_sim.mark();
    const std::string out = run();
    EXPECT_EQ(inventory(out), c.inventory) << out;
    std::vector<std::string> reads;
    for (const std::string& call : m_sim.calls()) {
        // rfind with position 0 is a starts-with test: a call of another method, such as a PATCH,
        // fails here. The status fields cause GETs of their own, so only the expanded reads are
        // collected for the exact comparison of number and order.
        EXPECT_EQ(call.rfind("GET ", 0), 0u) << call;
        if (call.find("?$expand=.") != std::string::npos)
            reads.push_back(call);
    }
    EXPECT_EQ(reads, (std::vector<std::string>{kQueueQuery, kRepositoryQuery}));
}

// Failed reads show zero counts, or components without their repository
// values; the result stays 0.
TEST_F(Status, FailedReadsAreNotReported)
{
    layQueue(R"([{"Command":"ApplyUpdate","Filename":"a.zip","Name":"A","UpdatableBy":["Bmc"]}])");
    layRepository(R"([{"Filename":"a.zip","Version":"1","Activates":"AfterReboot"}])");
    m_sim.script("GET", std::string(kRepositoryQuery).substr(4), 500, "{}", 3);
    // The queue was read, so its item is counted and listed, but version and reboot fields are
    // blank and the summary says "no", although the entry that could not be read says AfterReboot.
    EXPECT_EQ(inventory(run(false)), kHeader + summary(1, 0, 0, 1, "no") + component(1, "a.zip", "A", "", "", "", "", "Bmc"));
    // Lifts the repository failure so that the second half tests the queue failure alone. With a
    // readable repository but no queue nothing is listed, because components come from the queue.
    m_sim.redfish().clearScripts();
    m_sim.script("GET", std::string(kQueueQuery).substr(4), 404, "{}", 3);
    EXPECT_EQ(inventory(run(false)), kHeader + summary(0, 0, 0, 0, "no"));
}

// The factory's choice follows the interface's update mode, not its own
// task-queue flag.
TEST_F(Status, TheFactoryBuildsItInTheTaskQueueModesOnly)
{
    // A single Wait item is enough to bring the interface into the task-queue mode; no component
    // has to be queued.
    layQueue(R"([{"Command":"Wait","State":"Pending","UpdatableBy":["RuntimeAgent"]}])");
    m_session.tovi().checkUpdateMode();
    ASSERT_TRUE(m_session.tovi().isPendleMode());
    CCommandExecutorFactory factory(m_session.adapter(), m_session.tovi(), false, false, false, false);
    QSharedPointer<CCommandExecutor> out;
    ASSERT_TRUE(factory.create(2, {parameter("serversettings")}, out));
    EXPECT_TRUE(out.dynamicCast<CPendleStatusCommandExecutor>());
    // The same factory and interface are used again with an emptied queue. The new choice takes
    // effect only because checkUpdateMode() is repeated before create().
    layQueue("[]");
    m_session.tovi().checkUpdateMode();
    ASSERT_FALSE(m_session.tovi().isPendleMode());
    // Outside them the settings commands' status.
    ASSERT_TRUE(factory.create(2, {}, out));
    EXPECT_TRUE(out.dynamicCast<CStatusCommandExecutor>());
}
