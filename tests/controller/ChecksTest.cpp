// The checks of the namespace documents: every rule at its edges, one log
// message per fault (all faults of a document, in order), the set command's
// own console line for its shared rules, the document never changed, and a
// baseline URI's login never shown.
#include "ControllerTest.h"

#include "CHalyardTaskSettingsNS.h"
#include "CTaskSettingsNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"

#include <functional>

using kavotest::LogEntry;
using kavotest::squeezed;
using kavotest::text;

namespace {

using Mutation = std::function<void(Json::Value&)>;
using Logged = std::vector<std::pair<QString, QString>>;   // (type, message)
using Shown = std::vector<std::pair<std::string, std::string>>;   // the same, printable

// One row of a check table. The logged list and the console text must both match exactly, so a row
// that leaves them empty also asserts that the check stays silent.
struct CheckCase
{
    // Goes into the trace of the shared loop, where it is what tells a failing row from its
    // neighbours.
    const char* name;
    // Changes the parsed base before the document is read from it. A row with nullptr holds an
    // empty function, which runCases tests for, and so checks the base as it stands.
    Mutation mutate;
    bool valid;
    Logged logged;     // every entry the check adds, in order
    QString console;   // what the shared rules print ("" for nothing)
};

// Adds the member or replaces it. The lambda runs after this function has returned, so it holds
// its own copy of the value, but of the name it copies just the pointer; pass string literals. A
// null value leaves the member present as null, which the checks treat differently from a member
// taken out by drop.
Mutation set(const char* member, Json::Value value)
{
    return [member, value](Json::Value& d) { d[member] = value; };
}

// The child must be an object, or absent, in which case indexing creates it. On a child that is a
// text, JsonCpp refuses the access.
Mutation setIn(const char* child, const char* member, Json::Value value)
{
    return [child, member, value](Json::Value& d) { d[child][member] = value; };
}

// Takes the member out altogether, which leads to the "Unable to find" messages. Setting
// PollingIntervalInMinutes to null leads to "value null is invalid" instead.
Mutation drop(const char* member)
{
    return [member](Json::Value& d) { d.removeMember(member); };
}

// Leaves the child itself in place, so the check gets past the child and reports the one member
// gone from it.
Mutation dropIn(const char* child, const char* member)
{
    return [child, member](Json::Value& d) { d[child].removeMember(member); };
}

// Joins several changes into one, applied in order, so a later step sees what the earlier ones
// did. Unlike the mutation of a row, a step must not be nullptr, since it is called without a test
// and an empty std::function throws.
Mutation all(std::vector<Mutation> steps)
{
    return [steps](Json::Value& d) {
        for (const Mutation& m : steps)
            m(d);
    };
}

// Gives each test a logger of its own and releases it afterwards. Within one test the log keeps
// growing from row to row, so code that looks for the entries of one row must remember where the
// log stood before.
class DocumentChecks : public testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CGlobal::setAppSettings(QStringLiteral("checktest"));
        // A fatal failure here makes GoogleTest skip the test body, so no row runs without a
        // logger, while TearDown still cleans up.
        ASSERT_NE(CGlobal::gp_logger, nullptr);
    }
    void TearDown() override { CGlobal::cleanUp(); }

    // Runs the check of a Document read from `base` changed by each case.
    template <class Document>
    void runCases(const char* base, const std::vector<CheckCase>& cases)
    {
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Parsed anew for each row, so that one row's mutation does not carry over into the
            // next.
            Json::Value value = kavotest::json(base);
            if (c.mutate)
                c.mutate(value);
            // Stays as constructed when the text cannot be read, and the check then runs on that
            // instead of on a null pointer.
            Document document;
            const HSharedPtr read = CHIntent::toHIntentFromJson(QString::fromStdString(text(value)));
            if (read)
                document = *read;
            // Taken before the check, and compared with the same serialisation afterwards, to
            // catch a check that writes a default or a normalised value back.
            const QString before = document.toJsonFromHIntent();
            // The number of entries left by earlier rows. Those from this index on belong to this
            // row, so it has to be read just before the check.
            const size_t logged = kavotest::logEntries().size();
            // GoogleTest allows one capture of stdout at a time, and it has to be ended before the
            // next row begins one. It spans the check alone, so the output of failing expectations
            // is not swallowed.
            testing::internal::CaptureStdout();
            const bool valid = document.isValid();
            const QString console = QString::fromStdString(testing::internal::GetCapturedStdout());
            EXPECT_EQ(valid, c.valid);
            EXPECT_EQ(document.toJsonFromHIntent(), before) << "the check changed the document";
            EXPECT_EQ(console.toStdString(), c.console.toStdString());
            const std::vector<LogEntry> entries = kavotest::logEntries();
            Shown added;
            // Starts at the remembered index. Both sides go through squeezed, so a difference that
            // it removes does not fail a row.
            for (size_t i = logged; i < entries.size(); ++i)
                added.emplace_back(entries[i].type.toStdString(), squeezed(entries[i].message).toStdString());
            Shown expected;
            for (const auto& e : c.logged)
                expected.emplace_back(e.first.toStdString(), squeezed(e.second).toStdString());
            // Comparing whole lists covers type, text, order and number at once: a missing entry,
            // an extra one or two swapped ones fail the row and are printed.
            EXPECT_EQ(added, expected);
        }
    }
};

// Valid in each member, so a row that changes one of them fails for that reason alone. The
// spelling is the one used when nothing is changed; the rows try other cases of letters.
const char* const kTool = R"({"PollingIntervalInMinutes":60,"StagingDirectory":"/var/tmp/kavo/stagingdirectory",
    "Mode":"OnDemand","OperationRequestor":"ZorbHalyard"})";

// The rule texts have no line end, since the same text is expected in the log as it stands and on
// the console with a line break added by the row.
const QString kModeRule = "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot";
const QString kStagingRule = "Invalid options: Staging directory path cannot be empty";
const QString kMessageRule = "Invalid options: Maximum allowed length for rebootmessage is 256 characters";
// Shared by UriBaseline and AdditionalBaseline, so the rule alone does not tell which one is
// wrong; the entry logged after it does. The value None passes too, as the base document and the
// lower-case row show.
const QString kBaselineRule = "Invalid options: Baselineuri value must start with http/https and end with .iso";

} // namespace

// The interval may run from 2 to 1440, and the rows sit on both limits and one step outside them.
// A wrong staging directory or mode gives two entries, the shared rule and then the member's own
// message, and the rule is also printed. A missing one gives a single entry and prints nothing.
// Interval and requestor faults print nothing either way.
TEST_F(DocumentChecks, ToolNamespace)
{
    // What counts as missing depends on the type: a list for the interval is reported as not
    // found, while a text is converted first. So "60" passes, "5000" fails above the upper limit,
    // and "often" fails as 0, below the lower one. A line break in a value must appear as %0D%0A,
    // or the value could start a log line of its own. The row with four wrong members shows that
    // the check goes on after a fault.
    runCases<CZorbToolsNS>(kTool, {
        {"valid", nullptr, true, {}, ""},
        {"polling 1", set("PollingIntervalInMinutes", 1), false,
         {{"INFO", "PollingIntervalInMinutes value 1 is invalid"}}, ""},
        {"polling 2", set("PollingIntervalInMinutes", 2), true, {}, ""},
        {"polling 1440", set("PollingIntervalInMinutes", 1440), true, {}, ""},
        {"polling 1441", set("PollingIntervalInMinutes", 1441), false,
         {{"INFO", "PollingIntervalInMinutes value 1441 is invalid"}}, ""},
        {"polling missing", drop("PollingIntervalInMinutes"), false,
         {{"INFO", "Unable to find polling interval in kavo settings namespace"}}, ""},
        {"polling as a list", set("PollingIntervalInMinutes", Json::Value(Json::arrayValue)), false,
         {{"INFO", "Unable to find polling interval in kavo settings namespace"}}, ""},
        // A text or null reads as 0 by the store's rules; the message names
        // what came, as a log line may show it.
        {"polling as a text", set("PollingIntervalInMinutes", "often"), false,
         {{"INFO", "PollingIntervalInMinutes value often is invalid"}}, ""},
        {"polling as null", set("PollingIntervalInMinutes", Json::Value()), false,
         {{"INFO", "PollingIntervalInMinutes value null is invalid"}}, ""},
        {"polling as a text of a number", set("PollingIntervalInMinutes", "5000"), false,
         {{"INFO", "PollingIntervalInMinutes value 5000 is invalid"}}, ""},
        {"polling as a text of a valid number", set("PollingIntervalInMinutes", "60"), true, {}, ""},
        {"polling as a text with a line break", set("PollingIntervalInMinutes", "x\r\n[ERROR] :: forged"), false,
         {{"INFO", "PollingIntervalInMinutes value x%0D%0A[ERROR] :: forged is invalid"}}, ""},
        {"staging empty", set("StagingDirectory", ""), false,
         {{"INFO", kStagingRule}, {"INFO", "Staging directory value  is invalid"}}, kStagingRule + "\n"},
        {"staging missing", drop("StagingDirectory"), false,
         {{"INFO", "Unable to find Staging directory in kavo settings namespace"}}, ""},
        {"mode in any case", set("Mode", "autodeployREBOOT"), true, {}, ""},
        {"mode unknown", set("Mode", "Manual"), false, {{"INFO", kModeRule}, {"INFO", "Mode value Manual is invalid"}},
         kModeRule + "\n"},
        {"mode with a line break", set("Mode", "x\r\n[ERROR] :: forged"), false,
         {{"INFO", kModeRule}, {"INFO", "Mode value x%0D%0A[ERROR] :: forged is invalid"}}, kModeRule + "\n"},
        {"mode missing", drop("Mode"), false, {{"INFO", "Unable to find mode in kavo namespace"}}, ""},
        {"requestor in lower case", set("OperationRequestor", "os administrator"), true, {}, ""},
        {"requestor Vantor Tessary", set("OperationRequestor", "Vantor Tessary"), true, {}, ""},
        {"requestor Administrator", set("OperationRequestor", "Administrator"), false,
         {{"ERROR", "OperationRequestor value Administrator is invalid"}}, ""},
        {"requestor missing", drop("OperationRequestor"), false,
         {{"ERROR", "Unable to find OperationRequestor in zorbkavo namespace"}}, ""},
        {"every wrong member",
         all({set("PollingIntervalInMinutes", 0), set("StagingDirectory", ""), set("Mode", "x"),
              drop("OperationRequestor")}),
         false,
         {{"INFO", "PollingIntervalInMinutes value 0 is invalid"},
          {"INFO", kStagingRule},
          {"INFO", "Staging directory value  is invalid"},
          {"INFO", kModeRule},
          {"INFO", "Mode value x is invalid"},
          {"ERROR", "Unable to find OperationRequestor in zorbkavo namespace"}},
         kStagingRule + "\n" + kModeRule + "\n"},
        {"no members at all", [](Json::Value& d) { d = Json::Value(Json::objectValue); }, false,
         {{"INFO", "Unable to find polling interval in kavo settings namespace"},
          {"INFO", "Unable to find Staging directory in kavo settings namespace"},
          {"INFO", "Unable to find mode in kavo namespace"},
          {"ERROR", "Unable to find OperationRequestor in zorbkavo namespace"}},
         ""},
    });
}

namespace {

// Holds both accepted kinds of baseline, None in one member and an https address ending in .iso in
// the other. RebootOptions is an object so that setIn and dropIn can reach the members inside it.
const char* const kSettings = R"({"UriBaseline":"None","AdditionalBaseline":"https://depot/b.iso",
    "RequestStatus":"Idle","OperationMode":"Online",
    "RebootOptions":{"DelaySeconds":300,"RebootMessage":"Rebooting","Action":"IfNeeded"},"RebootAllowed":true})";

} // namespace

// The delay may run from 60 to 3600 seconds, tried at 59, 60, 3600 and 3601. RebootOptions that
// are absent or not an object give one entry, not a further one for each member inside. Wrong
// baselines and an overlong message bring a shared rule, logged first and printed; wrong status,
// operation mode, delay and action bring their own message alone.
TEST_F(DocumentChecks, SettingsNamespace)
{
    // One text at the limit and one a single character past it. The letters are ASCII, so the pair
    // does not tell a limit in characters from one in bytes.
    const std::string message256(256, 'm');
    const std::string message257(257, 'm');
    // The row with four faults fixes the order of reports as status, delay, action, then the
    // reboot flag. Its mutations touch different members, so each fault shows up once and none
    // hides another.
    runCases<CZorbToolsSettingsNS>(kSettings, {
        {"valid", nullptr, true, {}, ""},
        {"baseline none in lower case", set("UriBaseline", "none"), true, {}, ""},
        {"baseline https in upper case", set("UriBaseline", "HTTPS://depot/bundle.ISO"), true, {}, ""},
        {"baseline empty", set("UriBaseline", ""), false,
         {{"INFO", kBaselineRule}, {"INFO", "Baseline uri value  is invalid"}}, kBaselineRule + "\n"},
        {"baseline of another scheme", set("UriBaseline", "ftp://depot/b.iso"), false,
         {{"INFO", kBaselineRule}, {"INFO", "Baseline uri value ftp://depot/b.iso is invalid"}}, kBaselineRule + "\n"},
        {"baseline missing", drop("UriBaseline"), false,
         {{"INFO", "Unable to find Baseline uri in kavo settings namespace"}}, ""},
        {"additional baseline not an iso", set("AdditionalBaseline", "http://depot/b.zip"), false,
         {{"INFO", kBaselineRule}, {"INFO", "Additional Baseline uri value http://depot/b.zip is invalid"}},
         kBaselineRule + "\n"},
        {"additional baseline missing", drop("AdditionalBaseline"), false,
         {{"INFO", "Unable to find Additional Baseline uri in kavo settings namespace"}}, ""},
        {"status in any case", set("RequestStatus", "installedPENDINGreboot"), true, {}, ""},
        {"status unknown", set("RequestStatus", "Done"), false, {{"INFO", "Request Status value Done is invalid"}}, ""},
        {"status missing", drop("RequestStatus"), false,
         {{"INFO", "Unable to find request status in kavo settings namespace"}}, ""},
        {"mode offline", set("OperationMode", "OFFLINE"), true, {}, ""},
        {"mode unknown", set("OperationMode", "Remote"), false, {{"INFO", "Operation Mode value Remote is invalid"}}, ""},
        {"mode missing", drop("OperationMode"), false,
         {{"INFO", "Unable to find Operation Mode in kavo settings namespace"}}, ""},
        {"no reboot options", drop("RebootOptions"), false,
         {{"INFO", "Unable to find reboot options in kavo settings namespace"}}, ""},
        {"reboot options not an object", set("RebootOptions", "Always"), false,
         {{"INFO", "Unable to find reboot options in kavo settings namespace"}}, ""},
        {"delay 59", setIn("RebootOptions", "DelaySeconds", 59), false, {{"INFO", "Reboot delay value 59 is invalid"}},
         ""},
        {"delay 60", setIn("RebootOptions", "DelaySeconds", 60), true, {}, ""},
        {"delay 3600", setIn("RebootOptions", "DelaySeconds", 3600), true, {}, ""},
        {"delay 3601", setIn("RebootOptions", "DelaySeconds", 3601), false,
         {{"INFO", "Reboot delay value 3601 is invalid"}}, ""},
        {"delay missing", dropIn("RebootOptions", "DelaySeconds"), false,
         {{"INFO", "Unable to find reboot delay in kavo settings namespace"}}, ""},
        {"delay as a text", setIn("RebootOptions", "DelaySeconds", "soon"), false,
         {{"INFO", "Reboot delay value soon is invalid"}}, ""},
        {"delay as null", setIn("RebootOptions", "DelaySeconds", Json::Value()), false,
         {{"INFO", "Reboot delay value null is invalid"}}, ""},
        {"message of 256", setIn("RebootOptions", "RebootMessage", message256), true, {}, ""},
        {"message of 257", setIn("RebootOptions", "RebootMessage", message257), false,
         {{"INFO", kMessageRule},
          {"INFO", "Reboot message value " + QString::fromStdString(message257) + " is invalid"}},
         kMessageRule + "\n"},
        {"message missing", dropIn("RebootOptions", "RebootMessage"), false,
         {{"INFO", "Unable to find reboot message in kavo settings namespace"}}, ""},
        {"action yes", setIn("RebootOptions", "Action", "yes"), true, {}, ""},
        {"action never in upper case", setIn("RebootOptions", "Action", "NEVER"), true, {}, ""},
        {"action unknown", setIn("RebootOptions", "Action", "Sometimes"), false,
         {{"INFO", "Reboot action value Sometimes is invalid"}}, ""},
        {"action missing", dropIn("RebootOptions", "Action"), false,
         {{"INFO", "Unable to find reboot action in kavo settings namespace"}}, ""},
        {"reboot allowed missing", drop("RebootAllowed"), false,
         {{"INFO", "Unable to find reboot allowed flag in kavo settings namespace"}}, ""},
        {"every wrong member",
         all({set("RequestStatus", "Done"), setIn("RebootOptions", "DelaySeconds", 1),
              setIn("RebootOptions", "Action", "Later"), drop("RebootAllowed")}),
         false,
         {{"INFO", "Request Status value Done is invalid"},
          {"INFO", "Reboot delay value 1 is invalid"},
          {"INFO", "Reboot action value Later is invalid"},
          {"INFO", "Unable to find reboot allowed flag in kavo settings namespace"}},
         ""},
    });
}

TEST_F(DocumentChecks, ABaselineLoginNeverShows)
{
    // Pieces of the logins, some of them overlapping. The first two logins contain a slash, a
    // second colon and an @ of their own, so masking that stopped at the first of these would
    // leave a tail behind, and one of the pieces would find it.
    const char* const secrets[] = {"admin:", "p@ss", "w:rd=x", "rd=x", "token"};
    // The shown form is written out for each row because it is not uniform: with a name and
    // password the @ goes with the login, with a name alone it stays. The shown texts must also
    // differ between rows, since the log is not emptied from one to the next.
    const struct
    {
        const char* uri;
        const char* shown;   // the URI as the message shows it
    } cases[] = {
        {"https://admin:p@ss/w:rd=x@depot/bundle.zip", "https://<********>depot/bundle.zip"},
        {"ftp://admin:p@ss/w:rd=x@depot/bundle.iso", "ftp://<********>depot/bundle.iso"},
        {"http://token@depot/bundle.zip", "http://<********>@depot/bundle.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        Json::Value value = kavotest::json(kSettings);
        value["UriBaseline"] = c.uri;
        value["AdditionalBaseline"] = c.uri;
        CZorbToolsSettingsNS document;
        document = *CHIntent::toHIntentFromJson(QString::fromStdString(text(value)));
        // The shared rule is printed as well as logged, so the console is a second place where the
        // login could appear.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(document.isValid());
        const std::string console = testing::internal::GetCapturedStdout();
        // This text is also the tail of the additional baseline's message, so a count of 1 here
        // holds just while logCount compares whole messages.
        EXPECT_EQ(kavotest::logCount("INFO", QString("Baseline uri value %1 is invalid").arg(c.shown)), 1);
        EXPECT_EQ(kavotest::logCount("INFO", QString("Additional Baseline uri value %1 is invalid").arg(c.shown)), 1);
        for (const char* secret : secrets) {
            // Searches the whole log, with the rules and the entries of earlier rows, not merely
            // the two messages counted above.
            EXPECT_FALSE(kavotest::logText().contains(secret)) << secret;
            EXPECT_EQ(console.find(secret), std::string::npos) << secret;
        }
    }
}

// The base has a task with empty Properties, which the manager's check below rejects for want of
// BaselineSettings. This document type must pass it, and even an empty object, without a log entry
// or console output.
TEST_F(DocumentChecks, ToolTaskSettingsAcceptEverything)
{
    runCases<CTaskSettingsNS>("{\"TaskSettings\":[{\"Properties\":{}}]}", {
        {"a broken task", nullptr, true, {}, ""},
        {"no members", [](Json::Value& d) { d = Json::Value(Json::objectValue); }, true, {}, ""},
    });
}

namespace {

// A single task, not a document; tasks() wraps it in the list. Its type is bios, for which the
// check demands ProgramName and Order, so rows can break either one. The empty MessageID is no
// fault.
const char* const kTask = R"({"Properties":{"BaselineSettings":{"Type":"bios","ProgramName":"biosconf","Order":1,
    "SourceUri":"http://depot/bios.img"},"TaskResults":{"TaskState":"Pending","MessageID":""}}})";

// A task list of entries, each the valid task changed by its mutation.
Mutation tasks(std::vector<Mutation> entries)
{
    return [entries](Json::Value& d) {
        // Replaces whatever was there by an empty array, so the list holds just the given entries,
        // in their order.
        d["TaskSettings"] = Json::Value(Json::arrayValue);
        for (const Mutation& m : entries) {
            // Parsed anew for each entry, so a change to one task does not reach the next. An
            // entry given as nullptr stays the valid task.
            Json::Value task = kavotest::json(kTask);
            if (m)
                m(task);
            d["TaskSettings"].append(task);
        }
    };
}

// Works on one task, so it belongs inside tasks(), not directly in a row. Null stands for removal
// here, which means this helper cannot produce a member that is present but null.
Mutation inBaseline(const char* member, Json::Value value)
{
    return [member, value](Json::Value& t) {
        if (value.isNull())
            t["Properties"]["BaselineSettings"].removeMember(member);
        else
            t["Properties"]["BaselineSettings"][member] = value;
    };
}

// Removes a whole part of the task, BaselineSettings or TaskResults, while Properties itself
// stays.
Mutation inProperties(const char* member)
{
    return [member](Json::Value& t) { t["Properties"].removeMember(member); };
}

// Follows the same convention as inBaseline: null removes TaskState, another value replaces it,
// and TaskResults remains.
Mutation taskState(Json::Value value)
{
    return [value](Json::Value& t) {
        if (value.isNull())
            t["Properties"]["TaskResults"].removeMember("TaskState");
        else
            t["Properties"]["TaskResults"]["TaskState"] = value;
    };
}

// The common end of the messages about wrong values; those about unreadable parts end differently.
// It is a plain character pointer, so the text before it has to be a QString for the + to join
// them.
const char* const kWhere = " read from zorbserversettings/tasksettings namespace is invalid";

} // namespace

// Within a task the check ends at the first fault, yet it goes on to the next task. In the last
// row the first task has a bad ProgramName and a bad state but logs just the former, the second
// lacks TaskResults, and the third is right: two entries in all.
TEST_F(DocumentChecks, ManagersTaskSettings)
{
    // An absent list and one of the wrong type give the same warning, but an empty list is valid.
    // Type may be in upper case, while the state "running" is refused. A missing Order is reported
    // as a wrong value, with -3276890 in its place, and a missing Type fails without a log entry.
    // With the type firmware, neither ProgramName nor Order is needed.
    runCases<CHalyardTaskSettingsNS>("{\"Other\":1}", {
        {"no task list", nullptr, false,
         {{"WARN", "Unable to read TaskSettings from zorbserversettings/tasksettings namespace"}}, ""},
        {"an empty list", set("TaskSettings", Json::Value(Json::arrayValue)), true, {}, ""},
        {"a task list that is a text", set("TaskSettings", "none"), false,
         {{"WARN", "Unable to read TaskSettings from zorbserversettings/tasksettings namespace"}}, ""},
        {"valid tasks", tasks({nullptr, inBaseline("Type", "STORAGE")}), true, {}, ""},
        {"first state in lower case, second right", tasks({taskState("running"), nullptr}), false,
         {{"ERROR", QString("TaskSate value running") + kWhere}}, ""},
        {"another type needs no program or order",
         tasks({all({inBaseline("Type", "firmware"), inBaseline("ProgramName", Json::Value()),
                     inBaseline("Order", Json::Value())})}),
         true, {}, ""},
        {"empty program name", tasks({inBaseline("ProgramName", "")}), false,
         {{"ERROR", QString("Error in ProgramName value ") + kWhere}}, ""},
        {"no order", tasks({inBaseline("Order", Json::Value())}), false,
         {{"ERROR", QString("Error in Order value -3276890") + kWhere}}, ""},
        {"no type", tasks({inBaseline("Type", Json::Value())}), false, {}, ""},
        {"no properties", tasks({[](Json::Value& t) { t.removeMember("Properties"); }}), false,
         {{"WARN", "Unable to read Properties from zorbserversettings/tasksettings namespace"}}, ""},
        {"no baseline settings", tasks({inProperties("BaselineSettings")}), false,
         {{"WARN", "Unable to read BaselineSettings from zorbserversettings/tasksettings namespace"}}, ""},
        {"no task results", tasks({inProperties("TaskResults")}), false,
         {{"WARN", "Unable to read TaskResults from zorbserversettings/tasksettings namespace"}}, ""},
        {"no task state", tasks({taskState(Json::Value())}), false,
         {{"WARN", "Unable to read TaskSate from zorbserversettings/tasksettings namespace"}}, ""},
        {"each entry stops at its first fault, every entry is checked",
         tasks({all({inBaseline("ProgramName", ""), taskState("Bogus")}), inProperties("TaskResults"),
                taskState("Idle")}),
         false,
         {{"ERROR", QString("Error in ProgramName value ") + kWhere},
          {"WARN", "Unable to read TaskResults from zorbserversettings/tasksettings namespace"}},
         ""},
    });
}
