// The report's message texts: the lookup in the tool's registry (beside the
// program) and the engine's (in the staging directory), with and without
// the message, resolutions "None" in any case, each failure one ERROR and an
// empty text; every message ID of the program has texts whose placeholders
// its arguments fill; arguments are filled in one pass.
#include "ReportFixture.h"

#include "RegistryMessage.h"
#include "RetCode.h"

using kavotest::logCount;
using kavotest::ReportFixture;

namespace {

class ReportRegistry : public ReportFixture
{
protected:
    // Each call lays the files out and builds a new report on the session's current interface. A
    // caller that changes a registry between lookups calls freshTovi() first, so that nothing read
    // earlier answers for the new content.
    QString lookup(const QString& id, bool withMessage, bool engine)
    {
        layOut();
        CZorbToolsReport report(m_session.tovi(), m_session.adapter(), kResults, true);
        return report.getResolutionForMessageID(id, withMessage, engine);
    }
    // ASSERT_TRUE needs a void function and leaves only this helper, not the test that called it.
    // The QFile closes when the helper returns, so the content is on disk before the next lookup.
    static void writeEngineRegistry(const QByteArray& content)
    {
        QFile file(QString(kStaging) + "/MIRELRegistryEN.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
};

TEST_F(ReportRegistry, EntriesWithAndWithoutTheirMessage)
{
    layEngineRegistry();
    // Message and resolution are joined with nothing between them, hence "failed.Check". A
    // resolution "None" is dropped when the message is asked for, so "Success" gives its message
    // alone, but is returned as spelt when asked for by itself. An entry without a resolution
    // gives an empty text. Placeholders such as %1 stay in place here; filling them is left to
    // fillMessageArguments.
    const struct
    {
        const char* id;
        bool engine, withMessage;
        const char* text;
    } cases[] = {
        {"ClearStagingFailed", false, false, "Check the staging directory's permissions and free space, then retry."},
        {"ClearStagingFailed", false, true,
         "Clearing the staging directory failed.Check the staging directory's permissions and free space, then "
         "retry."},
        {"Success", false, true, "The operation completed successfully."},
        {"Success", false, false, "None"},
        {"InventoryInProgress", true, true, "Taking the inventory of the node."},
        {"InventoryInProgress", true, false, "none"},
        {"NoResolution", true, false, ""},
        {"NoResolution", true, true, "A message without a resolution."},
        {"ComponentInstallFailed", true, true,
         "The component %1 failed to install with the status %2. Review the engine's log of %1 and deploy again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << c.engine << c.withMessage);
        EXPECT_EQ(lookup(c.id, c.withMessage, c.engine), c.text);
        // No two rows share a text, so an exact count of one holds even over a log that keeps the
        // earlier rows' entries. A repeated text in a new row could break that.
        EXPECT_EQ(logCount("INFO", QString("Resolution message is%1").arg(c.text)), 1);
        m_session.freshTovi();
    }
    // This covers the whole table: even the empty text of "NoResolution" must come without an
    // error, which sets it apart from a failed lookup.
    for (const kavotest::LogEntry& e : kavotest::logEntries())
        EXPECT_NE(e.type, "ERROR") << e.message.toStdString();
}

TEST_F(ReportRegistry, EachProblemIsOneErrorAndAnEmptyText)
{
    const QString file = QString(kStaging) + "/MIRELRegistryEN.json";
    // The rows follow the stages of a lookup: read the file, parse it, find "Messages" as an
    // object, find the ID. Each stage names itself in its error, so the text tells how far the
    // lookup got. The last row shows that IDs are matched with their case: "x" does not answer for
    // "X".
    const struct
    {
        const char* name;
        const char* content;   // nullptr: no file
        const char* id;
        QString error;
    } cases[] = {
        {"no file", nullptr, "X", "Reading Contents from file " + file + " failed"},
        {"not JSON", "{\"Messages\": ", "X", "Could not convert JSON content from " + file + " to HIntent"},
        {"no Messages", R"({"Id": "MIREL"})", "X", "File " + file + " does not contain 'Messages' section"},
        {"Messages no object", R"({"Messages": ["X"]})", "X", "File " + file + " does not contain 'Messages' section"},
        {"no such ID", R"({"Messages": {"Y": {"Message": "m", "Resolution": "r"}}})", "X",
         "File " + file + " does not contain X code"},
        {"the ID in another case", R"({"Messages": {"x": {"Message": "m", "Resolution": "r"}}})", "X",
         "File " + file + " does not contain X code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps the "no file" row from finding a registry that is already
        // there; the other rows write their own.
        QFile::remove(file);
        if (c.content)
            writeEngineRegistry(c.content);
        // Two pairs of rows expect the same error text, so the count is compared with the one
        // taken just before the lookup and not with a fixed 1.
        const int errors = logCount("ERROR", c.error);
        EXPECT_EQ(lookup(c.id, true, true), "");
        EXPECT_EQ(logCount("ERROR", c.error), errors + 1);
        m_session.freshTovi();
    }
}

// Every message ID of the program: its message and resolution are there,
// and as many arguments as the entry names fill every placeholder.
TEST_F(ReportRegistry, EveryMessageIdHasTextsItsArgumentsFill)
{
    // The registry is also read directly, because the lookup returns only texts, while this test
    // needs each entry's "NumberOfArgs" and the number of entries.
    const QByteArray text = kavotest::readFile(kavotest::binaryDir() + "/opt-kavo/schemas/KAVORegistryEN_Redfish.json");
    const Json::Value registry = kavotest::json(text.toStdString());
    int walked = 0;
    // Codes are probed from 0 to 200, and those without a message ID are skipped. A code above 200
    // would go unchecked, so the bound has to grow with the codes.
    for (int code = 0; code <= 200; ++code) {
        const QString id = convertRetCodeToMessageID(RetCode(code));
        if (id.isEmpty())
            continue;
        SCOPED_TRACE(id.toStdString());
        ++walked;
        const QString both = lookup(id, true, false);
        ASSERT_FALSE(both.isEmpty());
        // JsonCpp reads an absent member as 0 here, so an entry without "NumberOfArgs" is taken to
        // have no arguments, and a placeholder in its text then fails the check below.
        const int count = registry["Messages"][id.toStdString()]["NumberOfArgs"].asInt();
        QStringList arguments;
        // The fill texts hold no percent sign, so a "%" with a digit after filling can only be a
        // placeholder that no argument reached.
        for (int i = 1; i <= count; ++i)
            arguments << QString("<argument %1>").arg(i);
        const QString filled = fillMessageArguments(both, arguments);
        EXPECT_FALSE(filled.contains(QRegularExpression("%[0-9]"))) << filled.toStdString();
        // This is the opposite check: every argument must turn up in the text, so "NumberOfArgs"
        // can be neither too small nor too large.
        for (const QString& a : arguments)
            EXPECT_TRUE(filled.contains(a)) << a.toStdString();
        EXPECT_FALSE(lookup(id, false, false).isEmpty());
        m_session.freshTovi();
    }
    // The walk must meet as many IDs as the registry has entries. An entry that no code leads to
    // makes the two differ, and so do two codes that share one ID.
    EXPECT_EQ(walked, int(registry["Messages"].size()));
}

TEST(RegistryMessage, ArgumentsFilledInOnePass)
{
    // Filling one argument after another would turn "%1 takes %2" with "%2" and "y" into "y takes
    // y"; one pass keeps the inserted "%2". Arguments go to the distinct placeholder numbers in
    // rising order, not by the number itself: in "%1 then %3" the second argument fills %3, and in
    // "%10 and %2" the first fills %2. Placeholders without an argument stay, spare arguments are
    // ignored, and a "%" without a digit is plain text.
    const struct
    {
        const char* text;
        QStringList arguments;
        const char* filled;
    } cases[] = {
        {"%1 of %2", {"a", "b"}, "a of b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1 and %1", {"x"}, "x and x"},
        {"%1 takes %2", {"%2", "y"}, "%2 takes y"},
        {"%1 stays %1", {"%1"}, "%1 stays %1"},
        {"%1 %2 %3", {"a"}, "a %2 %3"},
        {"none", {"a", "b"}, "none"},
        {"%1 then %3", {"a", "b"}, "a then b"},
        {"%10 and %2", {"two", "ten"}, "ten and two"},
        {"100% of %1", {"it"}, "100% of it"},
        {"%", {"a"}, "%"},
        {"", {"a"}, ""},
        {"%1", {}, "%1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fillMessageArguments(QString::fromUtf8(c.text), c.arguments), QString::fromUtf8(c.filled));
    }
}

TEST(RegistryMessage, QualifiedAndBareIds)
{
    // The bare ID is what follows the last dot, or the whole text when there is no dot, so "KAVO."
    // gives an empty one. The prefixes KAVO and ZORBKAVO mark the tool's own registry in any case.
    // An ID without a prefix, such as "Success", is not marked as own.
    const struct
    {
        const char* id;
        const char* bare;
        bool own;
    } cases[] = {
        {"KAVO.2.4.0.StageComponent", "StageComponent", true},
        {"zorbkavo.2.3.0.Success", "Success", true},
        {"MIREL.8.0.ComponentDeploymentInProgress", "ComponentDeploymentInProgress", false},
        {"Success", "Success", false},
        {"KAVO", "KAVO", true},
        {"KAVO.", "", true},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const RegistryMessageId id = splitMessageId(c.id);
        EXPECT_EQ(id.bareId, c.bare);
        EXPECT_EQ(id.ownRegistry, c.own);
    }
}

} // namespace
