// The install set's reader: which entries are selected and what they carry;
// the literal base names a package may have.
#include "InstallSet.h"

#include <gtest/gtest.h>

namespace {

// What one selected entry must carry. The rows fill it by position, so {"a.zip", "-f x", 30}
// depends on the order of these fields.
struct Expected
{
    const char* filename;
    const char* parameters;
    // Zero stands both for an absent wait and for a text that is no integer: "30" gives 30, "x"
    // gives 0.
    int wait;
};

// Wraps comma-separated entry objects into a whole document, so a row spells out only its entries:
// {"Filename":"a"} becomes {"Sequence":[{"Filename":"a"}]}.
QString sequence(const QString& entries) { return QStringLiteral(R"({"Sequence":[%1]})").arg(entries); }

TEST(InstallSet, SelectionTable)
{
    const struct
    {
        const char* name;
        // The whole document, not just its entries: the rows on a broken or missing Sequence skip
        // sequence() and give their text raw.
        QString text;
        // In document order. Empty means the reader must return an empty list, as it must for text
        // that is not JSON.
        std::vector<Expected> selected;
    } cases[] = {
        {"selected, lower case agent and command",
         sequence(R"({"UpdatableBy":["runtimeagent"],"Command":"applyupdate","Filename":"a.zip",
                      "ExecutionParameters":"-f x","WaitTimeSeconds":30})"),
         {{"a.zip", "-f x", 30}}},
        {"wait as text, as a non-integer text, absent",
         sequence(R"({"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"a","ExecutionParameters":"",
                      "WaitTimeSeconds":"30"},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"b","ExecutionParameters":"",
                      "WaitTimeSeconds":"x"},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"c","ExecutionParameters":""})"),
         {{"a", "", 30}, {"b", "", 0}, {"c", "", 0}}},
        {"numbers taken as their text",
         sequence(R"({"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":7,"ExecutionParameters":12})"),
         {{"7", "12", 0}}},
        {"passed over: two agents, another command, missing fields",
         sequence(R"({"UpdatableBy":["RuntimeAgent","Halyard"],"Command":"ApplyUpdate","Filename":"a",
                      "ExecutionParameters":""},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"Stage","Filename":"b","ExecutionParameters":""},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","ExecutionParameters":""},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"d"},
                     {"UpdatableBy":[],"Command":"ApplyUpdate","Filename":"e","ExecutionParameters":""},
                     {"Command":"ApplyUpdate","Filename":"f","ExecutionParameters":""},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"g","ExecutionParameters":"p"})"),
         {{"g", "p", 0}}},
        {"the same file twice is two entries",
         sequence(R"({"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"a","ExecutionParameters":"1"},
                     {"UpdatableBy":["RuntimeAgent"],"Command":"ApplyUpdate","Filename":"a","ExecutionParameters":"2"})"),
         {{"a", "1", 0}, {"a", "2", 0}}},
        {"no Sequence", R"({"Other":[]})", {}},
        {"Sequence not a list", R"({"Sequence":"x"})", {}},
        {"not JSON", "Sequence", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<InstallSetEntry> entries = InstallSet::selectedEntries(c.text);
        // An assertion, not an expectation: the loop below indexes the expected entries by the
        // reader's count, and one entry too many would read past their end. A mismatch here ends
        // the test, so the later rows do not run.
        ASSERT_EQ(entries.size(), int(c.selected.size()));
        for (int i = 0; i < entries.size(); ++i) {
            // Compared by position, so a reordering fails too: the file listed twice must give
            // parameters "1" and then "2".
            EXPECT_EQ(entries[i].Filename, c.selected[i].filename);
            EXPECT_EQ(entries[i].ExecutionParameters, c.selected[i].parameters);
            EXPECT_EQ(entries[i].WaitTimeSeconds, c.selected[i].wait);
        }
    }
}

TEST(InstallSet, LiteralBaseNames)
{
    // Dots alone do not disqualify a name: "x..y.zip" holds two in a row and ".hidden" starts with
    // one, yet neither leads to another folder.
    for (const char* name : {"a.zip", "VMW-esx-8.0.zip", "x..y.zip", ".hidden"})
        EXPECT_TRUE(InstallSet::isLiteralBaseName(name)) << name;
    // Refused are the empty name, the two directory names, wildcard characters, which could match
    // other files, and a slash anywhere, which would make the name a path.
    for (const char* name : {"", ".", "..", "*.zip", "a?.zip", "[ab].zip", "../x.zip", "a/b.zip", "/abs.zip"})
        EXPECT_FALSE(InstallSet::isLiteralBaseName(name)) << name;
}

} // namespace
