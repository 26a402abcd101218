// The default namespace documents installed beside the program: each passes
// its check, holds every member of its namespace with the member's type (no
// empty array where records belong), and reads back equal after the
// adapter has created its namespace from it.
#include "ControllerTest.h"

#include "CTaskSettingsNS.h"
#include "CZorbToolsNS.h"
#include "CZorbToolsSettingsNS.h"

#include <QStringList>

using namespace kavotest;

namespace {

// The kinds a member can be declared as. TextList and ChildList are kept apart because both are
// arrays in JSON but are stored as different types.
enum Kind { Bool, Integer, Text, TextList, Child, ChildList };

// Translates a kind into the number that type() gives for a stored value. Integer means the 64-bit
// type, so a member stored as a plain int would not match. The numbers for children come from
// CHIntent, not from Qt's built-in types.
int typeNumber(Kind kind)
{
    switch (kind) {
    case Bool: return QMetaType::Bool;
    case Integer: return QMetaType::LongLong;
    case Text: return QMetaType::QString;
    case TextList: return QMetaType::QStringList;
    case Child: return CHIntent::m_hsharedptr_id;
    case ChildList: return CHIntent::m_hintentlist_id;
    }
    // Reached just for a value outside the enum; 0 is Qt's number for an unknown type.
    return 0;
}

struct Member
{
    const char* path;   // "A/B": member B of child A; "L[]/B": member B of every record of list L
    Kind kind;
};

// Every record the path's parent part leads to.
HIntentList holders(const HSharedPtr& root, const QStringList& parents)
{
    // With no parents the loop does not run and the root itself is the answer, which is how
    // top-level members are handled.
    HIntentList level{root};
    // Each step swaps the current records for those one level down. For
    // "AdditionalMessageIDs[]/MessageID" the one root becomes its ten records, and the member is
    // then looked up in each.
    for (const QString& step : parents) {
        HIntentList next;
        for (const HSharedPtr& r : level) {
            bool ok = false;
            // The brackets mark a list and are cut off to get the member's name. A child that
            // comes back null is left out, so it cannot be followed further.
            if (step.endsWith("[]"))
                next += r->ghl(step.chopped(2), ok);
            else if (const HSharedPtr child = r->gh(step, ok))
                next.append(child);
        }
        level = next;
    }
    return level;
}

// Checks presence and type together, but says nothing about members of the document that are not
// in the table.
void expectMembers(const HSharedPtr& document, const std::vector<Member>& members)
{
    for (const Member& m : members) {
        QStringList steps = QString(m.path).split('/');
        // Also shortens steps to the parents alone, so it must come before the call to holders.
        const QString name = steps.takeLast();
        const HIntentList records = holders(document, steps);
        // Without this a path that leads to no record would pass, because the loop below would
        // have nothing to check.
        EXPECT_FALSE(records.isEmpty()) << m.path;
        for (const HSharedPtr& r : records)
            EXPECT_EQ(r->type(name), typeNumber(m.kind)) << m.path;
    }
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. After a failure
// the caller still gets an empty document, so it can dereference the result and the type checks
// report what is absent.
HSharedPtr readInstalled(const char* name)
{
    // An absolute path: the test reads the installed copy, so a change to a schema counts once it
    // has been installed.
    QFile file(QStringLiteral("/opt/kavo/schemas/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const HSharedPtr document = CHIntent::toHIntentFromJson(QString::fromUtf8(file.readAll()));
    EXPECT_TRUE(document) << name;
    return document ? document : HSharedPtr(new CHIntent);
}

// Adds nothing to ControllerTest, which supplies the simulator and the session; it gives these
// tests a suite name of their own.
class DefaultFiles : public ControllerTest
{
};

} // namespace

TEST_F(DefaultFiles, ToolNamespace)
{
    const HSharedPtr file = readInstalled("KAVO.json");
    expectMembers(file, {{"Mode", Text}, {"PollingIntervalInMinutes", Integer}, {"StagingDirectory", Text},
                         {"OperationRequestor", Text}, {"IsSelfUpdate", Bool}, {"SelfUpdateStatus", Text},
                         {"KavoCompName", Text}, {"ZORBMIRELPID", Integer}, {"LastBootUptime", Text},
                         {"LastOperationTime", Text}, {"ServiceState", Text}, {"ServiceVersion", Text},
                         {"Verify", Text}, {"@odata.type", Text}});
    CZorbToolsNS document;
    document = *file;
    EXPECT_TRUE(document.isValid());
    bool ok = false;
    EXPECT_EQ(document.gs("StagingDirectory", ok), "/var/tmp/kavo/stagingdirectory");

    m_sim.registerProviders();
    CZorbToolsNS created;
    // ASSERT, since comparing the documents afterwards would mean nothing if the namespace had not
    // been created.
    ASSERT_EQ(m_session.adapter().initZorbToolsNS(created), RC_OK);
    CZorbToolsNS read;
    ASSERT_EQ(m_session.adapter().getZorbToolsNS(read), RC_OK);
    EXPECT_EQ(read.toJsonFromHIntent(), created.toJsonFromHIntent());
    // Compares with the page the simulator holds, so an error that creating and reading share
    // cannot cancel itself out. Both sides are JSON values here, so spacing does not matter.
    EXPECT_EQ(kavotest::json(read.toJsonFromHIntent().toStdString()), m_sim.redfish().namespaces().page(kToolRoot));
}

TEST_F(DefaultFiles, SettingsNamespace)
{
    const HSharedPtr file = readInstalled("KAVOSettings_Vrel10.json");
    expectMembers(file, {{"RequestStatus", Text}, {"MessageID", Text}, {"AdditionalMessageIDs", ChildList},
                         {"AdditionalMessageIDs[]/MessageID", Text}, {"AdditionalMessageIDs[]/MessageArgs", TextList},
                         {"OperationMode", Text}, {"UriBaseline", Text}, {"AdditionalBaseline", Text},
                         {"UriBaselineVersion", Text}, {"RebootOptions", Child}, {"RebootOptions/Action", Text},
                         {"RebootOptions/DelaySeconds", Integer}, {"RebootOptions/RebootMessage", Text},
                         {"RebootAllowed", Bool}, {"InstallationOptions", Child}, {"InstallationOptions/Rewrite", Bool},
                         {"InstallationOptions/Downgrade", Bool}, {"InstallationOptions/FirmwareOnly", Bool},
                         {"InstallationOptions/SoftwareOnly", Bool}, {"OptionalComponents", Child},
                         {"OptionalComponents/SNMP", Bool}, {"OptionalComponents/WBEM", Bool},
                         {"OptionalComponents/Brume", Bool}, {"IgnoreWarnings", Bool}, {"DirectDeploy", Bool},
                         {"SaveLogs", Bool}, {"StageRetryCount", Integer}, {"StageRetryDelay", Integer},
                         {"TpmByPassFlag", Bool}, {"EnableVantorQueuedUpdates", Bool}, {"WaitTimeInSeconds", Integer},
                         {"Schedule", Child}, {"Schedule/DateTime", Text}, {"Schedule/ScheduleOptions", Text},
                         {"Schedule/ScheduleType", Text}, {"Schedule/Recurrence", Integer},
                         {"Schedule/ScheduledDelayedDateTime", Text}, {"Schedule/ScheduleStatus", Text},
                         {"InstallOrStageOccurredViaMode", Text}, {"InstallSet", ChildList},
                         {"InstallSet[]/InstallComponent", Text}});
    // The table above would be content with a single record, so the number is checked separately.
    EXPECT_EQ(file->lcount("AdditionalMessageIDs"), 10);
    CZorbToolsSettingsNS document;
    document = *file;
    EXPECT_TRUE(document.isValid());

    m_sim.registerProviders();
    CZorbToolsSettingsNS created;
    ASSERT_EQ(m_session.adapter().initZorbToolsSettingsNS(created), RC_OK);
    // Stricter than the tool namespace's test: the created document must also equal the file, so a
    // member added or changed on creation fails here.
    EXPECT_EQ(created.toJsonFromHIntent(), file->toJsonFromHIntent()) << "sent as the file holds it";
    CZorbToolsSettingsNS read;
    ASSERT_EQ(m_session.adapter().getZorbToolsSettingsNS(read), RC_OK);
    EXPECT_EQ(read.toJsonFromHIntent(), created.toJsonFromHIntent());
    EXPECT_EQ(read.lcount("AdditionalMessageIDs"), 10);
}

TEST_F(DefaultFiles, TaskSettingsNamespace)
{
    const HSharedPtr file = readInstalled("KAVOTasksettings.json");
    // The paths go three parents deep: the list, Properties, then BaselineSettings or TaskResults.
    // The table carries the weight in this test, because isValid of CTaskSettingsNS accepts even
    // an empty object.
    expectMembers(file, {{"TaskSettings", ChildList}, {"TaskSettings[]/Properties", Child},
                         {"TaskSettings[]/Properties/BaselineSettings", Child},
                         {"TaskSettings[]/Properties/BaselineSettings/Type", Text},
                         {"TaskSettings[]/Properties/BaselineSettings/ProgramName", Text},
                         {"TaskSettings[]/Properties/BaselineSettings/Order", Integer},
                         {"TaskSettings[]/Properties/BaselineSettings/SourceUri", Text},
                         {"TaskSettings[]/Properties/TaskResults", Child},
                         {"TaskSettings[]/Properties/TaskResults/TaskState", Text},
                         {"TaskSettings[]/Properties/TaskResults/MessageID", Text}});
    CTaskSettingsNS document;
    document = *file;
    EXPECT_TRUE(document.isValid());

    m_sim.registerProviders();
    CTaskSettingsNS created;
    ASSERT_EQ(m_session.adapter().initZorbToolsTasksettingsNS(created), RC_OK);
    CTaskSettingsNS read;
    ASSERT_EQ(m_session.adapter().getTaskSettingsNS(read), RC_OK);
    EXPECT_EQ(read.toJsonFromHIntent(), created.toJsonFromHIntent());
}

TEST_F(DefaultFiles, TheLegacySettingsFileIsNotInstalled)
{
    // A missing folder would satisfy this as well; the other tests, which read from the same
    // folder, are what show that it exists.
    EXPECT_FALSE(QFile::exists("/opt/kavo/schemas/KAVOSettings.json"));
}
