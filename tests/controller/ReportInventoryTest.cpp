// The inventory report after the status lines, against the simulator: both
// forms of a whole report byte for byte, its heading, the counts that gate
// its lists, the direct deployment's one list, the failed dependencies'
// parts, and the sorting of components by type.
#include "ReportFixture.h"

using kavotest::json;
using kavotest::logCount;
using kavotest::ReportFixture;
using kavotest::reportLine;
using kavotest::reportLines;

namespace {

// One document covers the cases of most tests here. The types differ in letter case, and the last
// one fits neither list. The first component has each member, the others lack some, and the
// firmware has an empty "VersionInBaseline", which is treated like a missing one. The reason holds
// an empty part between its two commas.
const char* const kInventoryDocument = R"({
    "IsInstallerSuccess": false, "NodeStatus": "GeneralFailure", "HasFailedDependencies": true,
    "HasOmittedComponents": false, "RebootRequiredAfterDeploy": true, "ComponentCount": 4,
    "SoftwareAndDriverComponentCount": 2, "FirmwareComponentCount": 1,
    "ComponentInventory": [
        {"ComponentFileName": "nic.vib", "ComponentName": "NIC driver", "ComponentType": "Driver",
         "DeploymentResult": "Success", "InstalledVersion": "2.0", "PreviousInstalledVersion": "1.0",
         "VersionInBaseline": "2.0", "RebootRequired": true},
        {"ComponentFileName": "bios.vmexe", "ComponentName": "BIOS", "ComponentType": "FIRMWARE",
         "DeploymentResult": "Failed", "InstalledVersion": "1.1", "VersionInBaseline": ""},
        {"ComponentFileName": "tool.vib", "ComponentName": "Tool", "ComponentType": "software",
         "InstalledVersion": "3"},
        {"ComponentFileName": "odd.bin", "ComponentType": "Other"}],
    "FailedDependencyComponents": [
        {"ComponentFileName": "app.vib", "ComponentName": "App", "VersionInBaseline": "4",
         "ReasonForFailedDependency": "liba,,libb"}]
})";

const std::string kParts = "                              ";   // the label of a reason's part

// The entry of the first component, whole, in the deploy form.
std::string nicLines()
{
    // The first component has each member that can be shown, so the two-list form and the direct
    // deployment's list print it alike. Its reboot value appears as "true", while the flags of the
    // summary appear as "Yes" or "No".
    return reportLines({{"ComponentFileName", "nic.vib"},
                        {"ComponentName", "NIC driver"},
                        {"DeploymentResult", "Success"},
                        {"InstalledVersion", "2.0"},
                        {"PreviousInstalledVersion", "1.0"},
                        {"VersionInBaseline", "2.0"},
                        {"RebootRequired", "true"}});
}

// A test sets the inventory document and passes a request status, which selects the deploy or the
// staging form. The part of the report from the inventory heading on is then compared as text, so
// blank lines, order and numbering count as much as the values.
class ReportInventory : public ReportFixture
{
protected:
    // The report's inventory part: from its heading's empty line on.
    std::string inventory(const char* status)
    {
        m_settings["RequestStatus"] = status;
        // Some tests build several reports from different documents, so each report gets a fresh
        // object to start from.
        m_session.freshTovi();
        const std::string text = report();
        // The heading is an empty line followed by a rule of dashes, so the match begins at that
        // empty line. This relies on no status line above it starting with a dash. Without a
        // heading the result is an empty string, which the tests use to show that there is no
        // inventory part.
        const size_t heading = text.find("\n-");
        return heading == std::string::npos ? std::string() : text.substr(heading);
    }

    static std::string heading(bool deploy)
    {
        // The rule is as long as the title below it: "[ INVENTORY REPORT ]" has 20 characters, and
        // with the blank and the 50 characters of the staging remark it has 71. A change to the
        // title needs a change here.
        const std::string rule(deploy ? 20 : 71, '-');
        return "\n" + rule + "\n" +
               (deploy ? "[ INVENTORY REPORT ]" : "[ INVENTORY REPORT ] <The report is based on the staging results alone>") +
               "\n" + rule + "\n\n";
    }
};

TEST_F(ReportInventory, TheDeployForm)
{
    m_inventory = json(kInventoryDocument);
    // Components keep the document's order within their list, and numbering starts at 1 in each
    // list, so the third entry of the document becomes Component 2 of the software. Missing
    // members appear with an empty value, except "VersionInBaseline", whose line is left out when
    // it is missing or empty.
    EXPECT_EQ(inventory("InstallFailed"),
              heading(true)
                  + reportLines({{"ComponentCount", "4"},
                                 {"HasFailedDependencies", "Yes"},
                                 {"HasOmittedComponents", "No"},
                                 {"IsInstallerSuccess", "No"},
                                 {"NodeStatus", "GeneralFailure"},
                                 {"RebootRequiredAfterDeploy", "Yes"},
                                 {"SoftwareAndDriverComponentCount", "2"},
                                 {"FirmwareComponentCount", "1"}})
                  + "\nSOFTWARE AND DRIVER COMPONENTS\n" + "\nComponent 1)\n\n"
                  + nicLines()
                  + "\nComponent 2)\n\n"
                  + reportLines({{"ComponentFileName", "tool.vib"},
                                 {"ComponentName", "Tool"},
                                 {"DeploymentResult", ""},
                                 {"InstalledVersion", "3"},
                                 {"PreviousInstalledVersion", ""},
                                 {"RebootRequired", ""}})
                  + "\nFIRMWARE COMPONENTS\n" + "\nComponent 1)\n\n"
                  + reportLines({{"ComponentFileName", "bios.vmexe"},
                                 {"ComponentName", "BIOS"},
                                 {"DeploymentResult", "Failed"},
                                 {"InstalledVersion", "1.1"},
                                 {"PreviousInstalledVersion", ""},
                                 {"RebootRequired", ""}})
                  + "\nFAILED DEPENDENCY COMPONENTS\n\n" + "Component 1)\n\n"
                  + reportLines({{"ComponentFileName", "app.vib"},
                                 {"ComponentName", "App"},
                                 {"VersionInBaseline", "4"},
                                 {"ReasonForFailedDependency",
                                  "Following components or libraries are not installed on the system"},
                                 {kParts, "liba"},
                                 {kParts, ""},
                                 {kParts, "libb"}}));
    // The component of another type is in neither list, yet the printed count stays 4, because the
    // counts are taken from the document and not from the lists.
    EXPECT_EQ(logCount("INFO", "Component odd.bin is not Software or Driver or Firmware"), 1);
    // A part's label is thirty blanks and ten dots.
    EXPECT_EQ(reportLine(kParts, "x").substr(0, 42), kParts + ".........." + ": ");
}

// The staging form of the same document: its heading still by
// "IsInstallerSuccess", without the installer's lines and the components'
// deploy members.
TEST_F(ReportInventory, TheStagingForm)
{
    m_inventory = json(kInventoryDocument);
    const std::string text = inventory("Staged");
    // The longer staging remark is absent although this is the staging form, because the document
    // has "IsInstallerSuccess". The member decides the heading even though its own line is not
    // printed.
    EXPECT_EQ(text.substr(0, heading(true).size()), heading(true));
    EXPECT_EQ(text.find("IsInstallerSuccess"), std::string::npos);
    EXPECT_EQ(text.find("NodeStatus"), std::string::npos);
    EXPECT_EQ(text.find("DeploymentResult"), std::string::npos);
    EXPECT_EQ(text.find("PreviousInstalledVersion"), std::string::npos);
    EXPECT_NE(text.find(reportLine("InstalledVersion", "2.0")), std::string::npos);
    EXPECT_NE(text.find(reportLine("HasFailedDependencies", "Yes")), std::string::npos);
}

// The heading goes by "IsInstallerSuccess" in the document, whatever the
// form; without any summary member there is no inventory report at all.
TEST_F(ReportInventory, Headings)
{
    // The fourth and fifth cases show what does not count as a summary member. "NodeStatus" is not
    // shown in the staging form, so alone it brings no heading, and neither do a component list
    // and a sub-count without "ComponentCount".
    const struct
    {
        const char* document;
        const char* status;
        std::string expected;
    } cases[] = {
        {R"({"ComponentCount": 0})", "InstallFailed", heading(false) + reportLine("ComponentCount", "0")},
        {R"({"IsInstallerSuccess": true, "ComponentCount": 0})", "Staged",
         heading(true) + reportLine("ComponentCount", "0")},
        {R"({"NodeStatus": "Success"})", "Staged", ""},
        {R"({"ComponentInventory": [{"ComponentFileName": "a"}], "FirmwareComponentCount": 1})", "Activated", ""},
        {R"({"RebootRequiredAfterDeploy": false})", "Activated",
         heading(false) + reportLine("RebootRequiredAfterDeploy", "No")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        m_inventory = json(c.document);
        EXPECT_EQ(inventory(c.status), c.expected);
    }
}

// "ComponentCount" 0 stops after the summary, even with failed
// dependencies; the sub-counts gate their lists (by count, not length).
TEST_F(ReportInventory, CountsGateTheLists)
{
    Json::Value document = json(kInventoryDocument);
    // The component list itself stays filled, so what disappears below is due to the count alone.
    document["ComponentCount"] = 0;
    m_inventory = document;
    const std::string none = inventory("Activated");
    // The capitals match the titles of all three lists, the failed dependencies included, but not
    // the member names in the summary.
    EXPECT_EQ(none.find("COMPONENTS"), std::string::npos);
    EXPECT_EQ(none.find("SoftwareAndDriverComponentCount"), std::string::npos);
    EXPECT_NE(none.find(reportLine("RebootRequiredAfterDeploy", "Yes")), std::string::npos);

    document = json(kInventoryDocument);
    // Two ways to close a list: a count of 0 still prints its summary line, while a missing count
    // is tested only for the absence of the list. The failed dependencies depend on neither and
    // stay.
    document["SoftwareAndDriverComponentCount"] = 0;
    document.removeMember("FirmwareComponentCount");
    m_inventory = document;
    const std::string gated = inventory("Activated");
    EXPECT_NE(gated.find(reportLine("SoftwareAndDriverComponentCount", "0")), std::string::npos);
    EXPECT_EQ(gated.find("SOFTWARE AND DRIVER COMPONENTS"), std::string::npos);
    EXPECT_EQ(gated.find("FIRMWARE COMPONENTS"), std::string::npos);
    EXPECT_NE(gated.find("FAILED DEPENDENCY COMPONENTS"), std::string::npos);

    // Failed dependencies are read only when the document says there are.
    document = json(kInventoryDocument);
    // The records remain in the document, so the flag alone suppresses them.
    document["HasFailedDependencies"] = false;
    m_inventory = document;
    EXPECT_EQ(inventory("Activated").find("FAILED DEPENDENCY COMPONENTS"), std::string::npos);
}

// A direct deployment: one list of every component, each with only the
// members it has, and no sub-count lines.
TEST_F(ReportInventory, DirectDeploymentShowsOneList)
{
    // This setting replaces the two lists by type with a single one, although the document and its
    // sub-counts are the same as in the deploy form.
    m_settings["DirectDeploy"] = true;
    m_inventory = json(kInventoryDocument);
    const std::string text = inventory("Activated");
    EXPECT_EQ(text.find("SoftwareAndDriverComponentCount"), std::string::npos);
    EXPECT_EQ(text.find("SOFTWARE"), std::string::npos);
    const size_t list = text.find("\nComponents\n");
    ASSERT_NE(list, std::string::npos);
    const size_t failed = text.find("\nFAILED DEPENDENCY COMPONENTS");
    // The text is cut at the title of the failed dependencies, which follow the list here too.
    // Components are in document order, so the firmware is the second, and the one of unknown type
    // is listed as well. The empty "VersionInBaseline" of the firmware gives no line, just like a
    // missing member.
    EXPECT_EQ(text.substr(list, failed - list),
              "\nComponents\n" "\nComponent 1)\n\n"
                  + nicLines()
                  + "\nComponent 2)\n\n"
                  + reportLines({{"ComponentFileName", "bios.vmexe"},
                                 {"ComponentName", "BIOS"},
                                 {"DeploymentResult", "Failed"},
                                 {"InstalledVersion", "1.1"}})
                  + "\nComponent 3)\n\n"
                  + reportLines({{"ComponentFileName", "tool.vib"}, {"ComponentName", "Tool"}, {"InstalledVersion", "3"}})
                  + "\nComponent 4)\n\n" + reportLines({{"ComponentFileName", "odd.bin"}}));
}

TEST_F(ReportInventory, ReasonParts)
{
    // The reason is split at commas, empty parts are kept and blanks are not trimmed: "liba,,libb"
    // gives three lines and an empty reason gives one empty line. A record without the member has
    // no reason lines at all, not even the introducing one.
    const struct
    {
        const char* reason;   // nullptr: no reason member
        std::string lines;
    } cases[] = {
        {"liba,,libb", reportLine(kParts, "liba") + reportLine(kParts, "") + reportLine(kParts, "libb")},
        {"", reportLine(kParts, "")},
        {" lib c ", reportLine(kParts, " lib c ")},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason ? c.reason : "none");
        Json::Value document = json(kInventoryDocument);
        // This is a reference into the local document, so the changes must be made before the
        // document is copied into the fixture below.
        Json::Value& record = document["FailedDependencyComponents"][0];
        record.removeMember("ReasonForFailedDependency");
        // The name is removed as well, to show that a failed dependency prints no empty line for a
        // missing member.
        record.removeMember("ComponentName");
        if (c.reason)
            record["ReasonForFailedDependency"] = c.reason;
        m_inventory = document;
        const std::string text = inventory("Activated");
        const std::string reasonLine =
            c.reason ? reportLine("ReasonForFailedDependency",
                                  "Following components or libraries are not installed on the system")
                     : "";
        // "Component 1)" also occurs in the lists above, so the search starts at the title of the
        // failed dependencies. The comparison runs to the end of the text, which shows that
        // nothing follows them.
        EXPECT_EQ(text.substr(text.find("Component 1)\n\n", text.find("FAILED DEPENDENCY"))),
                  "Component 1)\n\n" + reportLines({{"ComponentFileName", "app.vib"}, {"VersionInBaseline", "4"}})
                      + reasonLine + c.lines);
    }
}

// Sorting by type, letter case ignored; other types left out and logged;
// each entry exactly the seven shown members, empty where missing.
TEST_F(ReportInventory, TypeLists)
{
    layOut();
    CZorbToolsReport report(m_session.tovi(), m_session.adapter(), kResults, true);
    HIntentList components;
    // The last type ends in a blank and must not match: letter case is ignored, but blanks are not
    // trimmed.
    for (const char* type : {"SOFTWARE", "firmware", "Driver", "BIOS", "", "software "}) {
        HSharedPtr c(new CHIntent());
        c->amm("ComponentType", type);
        c->amm("ComponentFileName", QString("f-%1").arg(type));
        // The value goes in as a boolean to show that the sorted entry holds it as text, "true",
        // which is the form the report prints.
        c->amm("RebootRequired", true);
        c->amm("Extra", "not copied");
        components.append(c);
    }
    HIntentList software, firmware;
    report.createTypeList(components, software, firmware);
    // These are fatal because the checks below index into the lists.
    ASSERT_EQ(software.size(), 2);
    ASSERT_EQ(firmware.size(), 1);
    bool ok = false;
    EXPECT_EQ(software[0]->gs("ComponentFileName", ok), "f-SOFTWARE");
    EXPECT_EQ(software[1]->gs("ComponentFileName", ok), "f-Driver");
    EXPECT_EQ(firmware[0]->gs("ComponentFileName", ok), "f-firmware");
    QStringList members = software[0]->getMemberList();
    // Sorting makes the comparison independent of the order in which the entry lists its members.
    members.sort();
    EXPECT_EQ(members, (QStringList{"ComponentFileName", "ComponentName", "DeploymentResult", "InstalledVersion",
                                    "PreviousInstalledVersion", "RebootRequired", "VersionInBaseline"}));
    // Both the type and the value are checked, since reading the member as a string alone might
    // not show that it is stored as one.
    EXPECT_EQ(software[0]->type("RebootRequired"), QMetaType::QString);
    EXPECT_EQ(software[0]->gs("RebootRequired", ok), "true");
    EXPECT_EQ(software[0]->gs("ComponentName", ok), "");
    // The names are built from the types, so the empty type gives "f-". For the type with the
    // blank at its end the message has two blanks before "is".
    for (const char* left : {"f-BIOS", "f-", "f-software "})
        EXPECT_EQ(logCount("INFO", QString("Component %1 is not Software or Driver or Firmware").arg(left)), 1)
            << left;
}

} // namespace
