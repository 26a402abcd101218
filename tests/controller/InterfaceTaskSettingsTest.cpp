// The configuration tasks mirrored between the infrastructure manager's task
// settings and the program's copy, both ways, through the simulator.
#include "ControllerTest.h"

using namespace kavotest;

namespace {

// One task entry as JSON text. The two arguments are pasted in without escaping, so they must not
// hold quotes or backslashes. The program name tells entries apart and the state is what the
// checks look at; the rest is the same in each entry.
std::string task(const char* program, const char* state)
{
    return std::string(R"({"Properties":{"BaselineSettings":{"Type":"bios","ProgramName":")") + program
           + R"(","Order":1,"SourceUri":"http://h/f.img"},"TaskResults":{"TaskState":")" + state
           + R"(","MessageID":""}}})";
}

// Joins entries into a task document. The comma is left out while the list is still empty, so two
// entries give "a,b" and no entries give an empty array.
std::string tasks(const std::vector<std::string>& entries)
{
    std::string list;
    for (const std::string& entry : entries)
        list += (list.empty() ? "" : ",") + entry;
    return R"({"TaskSettings":[)" + list + "]}";
}

// Sets no pages of its own: the first load already copies from one document to the other, so each
// test must place both sides as it needs them before it touches the interface.
class InterfaceTaskSettings : public ControllerTest
{
protected:
    InterfaceTaskSettings() : ControllerTest(Layout::Providers) {}

};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(InterfaceTaskSettings, TheManagersListReplacesTheProgramsAtTheFirstLoad)
{
    m_sim.setPage(kManagerTasks, tasks({task("one", "Pending"), task("two", "Idle")}));
    m_sim.setPage(kTaskSettings, tasks({task("own", "Activated")}));
    m_sim.mark();
    const HIntentList list = m_session.tovi().getHIntentList("tasksettings", "TaskSettings");
    // The order matters: the manager's list is read, written over the program's page, and only
    // then is that page loaded. The list returned is therefore the manager's two tasks, and the
    // program's "own" task is lost.
    EXPECT_EQ(m_sim.calls(), (Strings{"GET " + std::string(kManagerTasks), "PUT " + std::string(kTaskSettings),
                                      "GET " + std::string(kTaskSettings)}));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(m_sim.page(kTaskSettings), json(tasks({task("one", "Pending"), task("two", "Idle")})));
    // Later syncs write again; the load is not repeated.
    m_sim.mark();
    // The manager's document is now cached, so this sync writes from the cache without a GET. It
    // writes even though the program's page already holds the same list.
    EXPECT_EQ(m_session.tovi().syncTaskSettingsFromHalyard(), RC_OK);
    EXPECT_EQ(m_sim.calls(), Strings{"PUT " + std::string(kTaskSettings)});
}

TEST_F(InterfaceTaskSettings, AManagerDocumentThatIsNotUsableIsNotCopied)
{
    // In the first row only the second task is wrong, "pending" for "Pending", yet the whole list
    // is turned down; no part of it is copied.
    struct Case
    {
        const char* name;
        std::string manager;   // "" : no page
        const char* warning;
    } cases[] = {
        {"a task state not accepted", tasks({task("one", "Pending"), task("two", "pending")}),
         "Invalid data found in zorbserversetting/tasksettings"},
        {"no list", R"({"Other":1})", "Invalid data found in zorbserversetting/tasksettings"},
        {"no page", "", "Invalid data found in zorbserversetting/tasksettings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the page first makes the row without a page a real absence instead of the
        // previous row's document.
        m_sim.redfish().namespaces().removePage(kManagerTasks);
        if (!c.manager.empty())
            m_sim.setPage(kManagerTasks, c.manager);
        m_sim.setPage(kTaskSettings, tasks({task("own", "Idle")}));
        // A fresh interface has nothing cached, so each row reads its own manager page.
        CToviInterface& i = m_session.freshTovi();
        // The log grows over the rows and they share one warning text, so the check is for one
        // more than before.
        const int warnings = logCount("WARN", c.warning);
        m_sim.mark();
        EXPECT_EQ(i.syncTaskSettingsFromHalyard(), RC_FAILURE);
        EXPECT_EQ(m_sim.calls(), Strings{"GET " + std::string(kManagerTasks)});
        EXPECT_EQ(logCount("WARN", c.warning), warnings + 1);
        EXPECT_EQ(m_sim.page(kTaskSettings), json(tasks({task("own", "Idle")})));
    }
}

TEST_F(InterfaceTaskSettings, AnEmptyManagerListEmptiesTheProgramsList)
{
    // An empty list is a valid document and is copied, unlike a document with no list at all,
    // which is refused. Taking the two for the same would leave the program with tasks the manager
    // no longer has.
    m_sim.setPage(kManagerTasks, R"({"TaskSettings":[]})");
    m_sim.setPage(kTaskSettings, tasks({task("own", "Idle")}));
    EXPECT_EQ(m_session.tovi().syncTaskSettingsFromHalyard(), RC_OK);
    EXPECT_EQ(m_sim.page(kTaskSettings), json(R"({"TaskSettings":[]})"));
    EXPECT_EQ(logCount("WARN", "Unable to read TaskSettings from zorbserversetting/tasksettings"), 0);
}

TEST_F(InterfaceTaskSettings, TheProgramsListGoesBackWholeOnlyForATaskItHolds)
{
    // The program's page starts with one task and the manager's with two. Index 1 used below
    // exists only because the load brings the manager's list over.
    m_sim.setPage(kManagerTasks, tasks({task("one", "Pending"), task("two", "Pending")}));
    m_sim.setPage(kTaskSettings, tasks({task("one", "Pending")}));
    CToviInterface& i = m_session.tovi();
    i.initialize("tasksettings");   // takes the manager's two
    HIntentList list = i.getHIntentList("tasksettings", "TaskSettings");
    ASSERT_EQ(list.size(), 2);
    bool ok = false;
    // The list is a detached copy, but the children reached through it are its own, so this change
    // is part of the list that is written back on the next line.
    list[1]->gh("Properties", ok)->gh("TaskResults", ok)->amm("TaskState", "Activated");
    ASSERT_EQ(i.setHIntentList("tasksettings", "TaskSettings", list), RC_OK);

    // With two tasks the valid indexes are 0 and 1, so 2 is the first past the end and -1 lies
    // below the start. Both are refused before any request is made.
    for (int index : {2, -1}) {
        SCOPED_TRACE(index);
        const int before = logCount("ERROR", "Nothing to sync");
        m_sim.mark();
        EXPECT_EQ(i.syncTaskSettingsToHalyard(index), RC_FAILURE);
        EXPECT_TRUE(m_sim.calls().empty());
        EXPECT_EQ(logCount("ERROR", "Nothing to sync"), before + 1);
    }
    m_sim.mark();
    EXPECT_EQ(i.syncTaskSettingsToHalyard(1), RC_OK);
    const auto got = m_sim.sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].call, "PATCH " + std::string(kManagerTasks));
    // The index only decides whether to sync. Task "one" is sent too, because an array in a PATCH
    // body stands for the whole list and leaving it out would drop it.
    EXPECT_EQ(got[0].body, json(tasks({task("one", "Pending"), task("two", "Activated")}))) << "the whole document";
    EXPECT_EQ(m_sim.page(kManagerTasks), got[0].body);
}

TEST_F(InterfaceTaskSettings, AProgramDocumentWithoutAListHasNothingToSync)
{
    m_sim.setPage(kTaskSettings, R"({"Other":true})");
    m_sim.mark();
    EXPECT_EQ(m_session.tovi().syncTaskSettingsToHalyard(0), RC_FAILURE);
    // The first load asks for the manager's document, copies nothing from it and then reads the
    // program's page. As that has no list, even index 0 names no task and no PATCH follows.
    EXPECT_EQ(m_sim.calls(), (Strings{"GET " + std::string(kManagerTasks), "GET " + std::string(kTaskSettings)}))
        << "only the first load of the program's namespace";
    EXPECT_EQ(logCount("ERROR", "Nothing to sync"), 1);
}
