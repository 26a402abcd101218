// The system-inventory document filled from the engine's reports, compared
// as the JSON the caller PUTs: the staged components and their counts, the
// deploy's results on both roads, the activation, and the presence check of
// the staged packages.
#include "EngineFixture.h"

using kavotest::EngineFixture;
using kavotest::writeFile;
using kavotest::json;
using kavotest::logCount;

namespace {

// The two members that document() puts before the expected ones, so an expectation spells out only
// what the engine's reports add.
const char* const kOdata = R"("@odata.id":"/redfish/v1/Systems/1/zorbkavo/systeminventory/",
    "@odata.context":"/redfish/v1/$metadata#kavo.kavo/")";

// Builds one entry of the combined report's needs_install list. The version is fixed at 9.9 and
// comes back as VersionInBaseline. An empty `installed` still writes its element, and the
// inventory then says NotInstalled. The arguments go into the XML unescaped, so they must not hold
// markup characters.
QByteArray stagedComponent(const char* fileName, const char* name, const char* type, const char* installed,
                           const char* reboot)
{
    return QByteArray("<component><filename>") + fileName + "</filename><name>" + name + "</name><version>9.9</version>"
        + "<typeofcomponent>" + type + "</typeofcomponent><installedversion>" + installed + "</installedversion>"
        + "<reboot_required>" + reboot + "</reboot_required></component>";
}

// Builds one result of the install details report. ComponentName carries the file name, which is
// the key for merging, while the readable name goes into the description: a.zip becomes
// ComponentFileName "a.zip" and, on the direct road, ComponentName "D a.zip". The empty
// PreviousVersion is expected back as NotInstalled. On the direct road a resultCode of 1 gives
// RebootRequired "Yes" and the default 0 gives "No".
QByteArray installed(const char* fileName, const char* success, const char* result, const char* resultCode = "0")
{
    return QByteArray("<Component><ComponentName>") + fileName + "</ComponentName><ComponentDescription>D " + fileName
        + "</ComponentDescription><InstalledVersion>2.0</InstalledVersion><PreviousVersion></PreviousVersion>"
        + "<ResultCode>" + resultCode + "</ResultCode><IsComponentSuccess>" + success
        + "</IsComponentSuccess><ComponentReturnCode>" + result + "</ComponentReturnCode></Component>";
}

// Wraps the results in the section the adapter looks for; leaving this wrapper out altogether is a
// case of its own, which keeps the report's own count.
QByteArray results(const QByteArray& components)
{
    return "<ComponentResults>" + components + "</ComponentResults>";
}

// An install details report; `rest` holds its ComponentResults when it has them.
QByteArray installDetails(const char* nodeReturnCode, const QByteArray& rest, const char* count = "2")
{
    // The fixed flags differ on purpose: no omitted components but one failed dependency, so an
    // expectation shows whether the report's flags were taken over. A null nodeReturnCode drops
    // the whole element, which is not the same case as a code that is no number. `count` is
    // independent of the results passed in `rest`, so a test can tell which of the two ends up in
    // ComponentCount.
    return QByteArray("<InstallDetails><IsInstallerSuccess>true</IsInstallerSuccess>"
                      "<HasOmittedComponents>0</HasOmittedComponents><HasFailedDependencies>1</HasFailedDependencies>")
        + (nodeReturnCode ? QByteArray("<NodeReturnCode>") + nodeReturnCode + "</NodeReturnCode>" : QByteArray())
        + "<ComponentCount>" + count + "</ComponentCount>" + rest + "</InstallDetails>";
}

// Lays the engine's reports where the adapter looks for them and compares the resulting document
// as JSON. What a stage read stays in the adapter that read it, so a test must go on with the
// reference it got from staged().
class Inventory : public EngineFixture
{
protected:
    // The adapter's state after a stage pass read this combined report.
    CZorbMirelAdapter& staged(const QByteArray& needsInstall, const QByteArray& system = "",
                              const QByteArray& rest = "")
    {
        // `system` lands beside needs_install inside the system element, whereas `rest` follows
        // the whole updatetobeappliedreport, which is where a faileddependencyreport belongs.
        writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml",
                  "<r><updatetobeappliedreport><system>" + system + "<needs_install>" + needsInstall
                      + "</needs_install></system></updatetobeappliedreport>" + rest + "</r>");
        CZorbMirelAdapter& reader = readerOn(kStaging);
        HIntentList components;
        bool selfUpdate = false, nothing = false;
        QString file;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not compile
        // in a function that returns a reference. The last argument is false for a stage; the
        // activation test passes true for a verify pass.
        EXPECT_EQ(reader.readComponentsfromXML(components, selfUpdate, file, nothing, false), 0);
        return reader;
    }

    static void layInstallDetails(const QByteArray& xml)
    {
        // Replaces the report of the branded build; the test that runs both builds asks the
        // adapter for the path instead.
        writeFile("/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml", xml);
    }

    static Json::Value document(const std::string& members)
    {
        // The comma is added only when members follow, since a trailing one would break the JSON.
        // Objects compare by member, so the order of members in an expectation is free, but the
        // order of records in an array counts.
        return json("{" + std::string(kOdata) + (members.empty() ? "" : "," + members) + "}");
    }
};

} // namespace

// The three types show how the counts are made: Firmware goes to one, driver to the other, and
// Application to neither, so 1 + 1 stays below the ComponentCount of 3. One component that needs a
// reboot is enough to set the flag for the document.
TEST_F(Inventory, AStageFillsTheComponentsAndTheirCounts)
{
    CZorbMirelAdapter& e = staged(stagedComponent("fw.zip", "BIOS", "Firmware", "1.0", "No")
                                  + stagedComponent("drv.zip", "NIC driver", "driver", "", "required")
                                  + stagedComponent("tool.zip", "Tool", "Application", "3.1", "Yes"),
                                  "<has_failed_dependencies>false</has_failed_dependencies>");
    CZorbToolsSystemInventoryNS inventory;
    EXPECT_EQ(e.getInventoryResults(inventory), 0);
    EXPECT_EQ(asJson(inventory), document(R"("HasFailedDependencies":false,"HasOmittedComponents":false,
        "NodeStatus":"ReadyToDeploy","RebootRequiredAfterDeploy":true,"ComponentCount":3,
        "SoftwareAndDriverComponentCount":1,"FirmwareComponentCount":1,
        "ComponentInventory":[
          {"ComponentFileName":"fw.zip","ComponentName":"BIOS","ComponentType":"Firmware","VersionInBaseline":"9.9",
           "InstalledVersion":"1.0","RebootRequired":"No"},
          {"ComponentFileName":"drv.zip","ComponentName":"NIC driver","ComponentType":"driver","VersionInBaseline":"9.9",
           "InstalledVersion":"NotInstalled","RebootRequired":"required"},
          {"ComponentFileName":"tool.zip","ComponentName":"Tool","ComponentType":"Application","VersionInBaseline":"9.9",
           "InstalledVersion":"3.1","RebootRequired":"Yes"}])"));
}

// The report names a failed dependency, yet with an empty needs_install neither the flag nor a
// NodeStatus is expected in the document.
TEST_F(Inventory, AStageWithNothingToInstallWritesOnlyTheCount)
{
    CZorbMirelAdapter& e = staged("", "<has_failed_dependencies>true</has_failed_dependencies>",
                                  "<faileddependencyreport><system><component><filename>f.zip</filename></component>"
                                  "</system></faileddependencyreport>");
    CZorbToolsSystemInventoryNS inventory;
    EXPECT_EQ(e.getInventoryResults(inventory), 0);
    EXPECT_EQ(asJson(inventory), document(R"("ComponentCount":0)"));

    // A converted record never reads a member that is not there.
    HIntentList engineComponents{HSharedPtr(new CHIntent())}, converted;
    // The starting values are chosen to show what the call does with them: both 7s must be
    // replaced by 0 and not added to, while the true flag must survive a list in which nothing
    // asks for a reboot.
    int software = 7, firmware = 7;
    bool reboot = true;
    EXPECT_TRUE(e.modifyListToInventoryToviFormat(engineComponents, converted, software, firmware, reboot));
    EXPECT_EQ(software + firmware, 0);
    EXPECT_TRUE(reboot) << "the flag is only ever set";
    // ASSERT, because the next check indexes the first record and would read past an empty list.
    ASSERT_EQ(converted.size(), 1);
    EXPECT_EQ(asJson(*converted[0]), json(R"({"ComponentFileName":"","ComponentName":"","ComponentType":"",
        "VersionInBaseline":"","InstalledVersion":"NotInstalled","RebootRequired":""})"));
}

// After a stage the install details are merged by file name into the staged
// records; what the deploy did not touch is marked, the program's own
// package excepted.
TEST_F(Inventory, ADeployAfterAStageMergesTheResultsIntoTheStagedRecords)
{
    // Upper case here against lower case in the staged file name: the program's own package is
    // recognised whatever the case, so its record gets no DeploymentResult.
    setToolMember("KavoCompName", "KAVO-2.5.0.ZIP");
    CZorbMirelAdapter& e = staged(stagedComponent("a.zip", "A", "Firmware", "1.0", "No")
                                  + stagedComponent("b.zip", "B", "Software", "1.0", "No")
                                  + stagedComponent("kavo-2.5.0.zip", "Kavo Tools", "Software", "2.4.0", "No"));
    CZorbToolsSystemInventoryNS inventory;
    // Must come before the deploy's update, which merges into the records this call writes and
    // does not create them on this road.
    e.getInventoryResults(inventory);
    // The report says 5 components and one failed dependency, but the staged ComponentCount of 3
    // and HasFailedDependencies false stand. For a.zip the installed version moves from 1.0 to
    // 2.0, and RebootRequired stays at the staged "No" despite result code 1. It is listed under
    // FailedComponents because its success flag is false, although its return code reads
    // SuccessRebootRequired.
    layInstallDetails(installDetails("1", results(installed("a.zip", "false", "SuccessRebootRequired", "1")), "5"));
    EXPECT_EQ(e.updateDeployResults(inventory), RC_ENGINE_SUCCESS_REBOOT_REQUIRED);
    EXPECT_EQ(asJson(inventory), document(R"("HasFailedDependencies":false,"HasOmittedComponents":false,
        "NodeStatus":"SuccessRebootRequired","RebootRequiredAfterDeploy":true,"ComponentCount":3,
        "SoftwareAndDriverComponentCount":2,"FirmwareComponentCount":1,"IsInstallerSuccess":true,
        "FailedComponents":["a.zip"],
        "ComponentInventory":[
          {"ComponentFileName":"a.zip","ComponentName":"A","ComponentType":"Firmware","VersionInBaseline":"9.9",
           "InstalledVersion":"2.0","RebootRequired":"No","PreviousInstalledVersion":"NotInstalled",
           "DeploymentResult":"SuccessRebootRequired"},
          {"ComponentFileName":"b.zip","ComponentName":"B","ComponentType":"Software","VersionInBaseline":"9.9",
           "InstalledVersion":"1.0","RebootRequired":"No","DeploymentResult":"ComponentNotSelectedForDeploy"},
          {"ComponentFileName":"kavo-2.5.0.zip","ComponentName":"Kavo Tools","ComponentType":"Software",
           "VersionInBaseline":"9.9","InstalledVersion":"2.4.0","RebootRequired":"No"}])"));
    EXPECT_EQ(logCount("INFO", "Component a.zip IsComponentSuccess flag is 0"), 1);
}

// The direct road builds the inventory from the install details alone; the
// count is that of the components deployed, the per-type counts 0.
TEST_F(Inventory, ADirectDeployBuildsTheInventoryFromTheInstallDetails)
{
    // The setting or the requestor alone is enough for the direct road. The setting is cleared at
    // the end of the round, so the second round rests on the requestor only.
    for (const char* road : {"DirectDeploy", "requestor"}) {
        if (std::string(road) == "DirectDeploy")
            setSettings(json(R"({"DirectDeploy":true})"));
        else
            setToolMember("OperationRequestor", "vantor tessary");
        // The adapter and the session's data are dropped after the settings change, so that
        // neither road runs on what the other one left behind.
        m_engine.reset();
        m_session.freshTovi();
        // The reboot flag of a record and that of the document have different sources: result code
        // 1 gives a.zip "Yes", while node return code 0 keeps RebootRequiredAfterDeploy false.
        layInstallDetails(installDetails("0", results(installed("a.zip", "true", "Success", "1")
                                                          + installed("b.zip", "false", "Failed"))));
        CZorbToolsSystemInventoryNS inventory;
        // An old list with one blank record. Two records are expected afterwards, so the direct
        // road replaces the list and does not append to it.
        inventory.amm("ComponentInventory", HIntentList{HSharedPtr(new CHIntent())});
        EXPECT_EQ(readerOn(kStaging).updateDeployResults(inventory), RC_ENGINE_SUCCESS) << road;
        EXPECT_EQ(asJson(inventory), document(R"("IsInstallerSuccess":true,"HasOmittedComponents":false,
            "RebootRequiredAfterDeploy":false,"NodeStatus":"Success","ComponentCount":2,
            "ComponentInventory":[
              {"ComponentFileName":"a.zip","ComponentName":"D a.zip","InstalledVersion":"2.0",
               "PreviousInstalledVersion":"NotInstalled","RebootRequired":"Yes","DeploymentResult":"Success",
               "ComponentType":"","VersionInBaseline":""},
              {"ComponentFileName":"b.zip","ComponentName":"D b.zip","InstalledVersion":"2.0",
               "PreviousInstalledVersion":"NotInstalled","RebootRequired":"No","DeploymentResult":"Failed",
               "ComponentType":"","VersionInBaseline":""}],
            "FailedComponents":["b.zip"],"HasFailedDependencies":true,"FirmwareComponentCount":0,
            "SoftwareAndDriverComponentCount":0)")) << road;
        setSettings(Json::Value(Json::objectValue));
    }
}

// One return code decides three things at once. Only 1 asks for a reboot, and different statuses
// can share a result: 252 is CommandFailed and 2 is Unknown, yet both return 1. Text that is no
// number counts as 0 and so as Success, whereas a missing element is Unknown.
TEST_F(Inventory, TheNodeReturnCodeGivesStatusRebootFlagAndResult)
{
    struct Case
    {
        const char* code;   // null: no NodeReturnCode element
        const char* status;
        bool reboot;
        // Written as plain numbers, which also pins the values of the RetCode names: 2 is what
        // other tests here call RC_ENGINE_SUCCESS, and 3 is RC_ENGINE_SUCCESS_REBOOT_REQUIRED.
        int result;
    } cases[] = {
        {"0", "Success", false, 2},       {"1", "SuccessRebootRequired", true, 3},
        {"3", "UptoDate", false, 4},      {"255", "GeneralFailure", false, 5},
        {"-2", "BadParameter", false, 6}, {"253", "FailedToRunComponent", false, 7},
        {"252", "CommandFailed", false, 1}, {"2", "Unknown", false, 1},
        {"abc", "Success", false, 2},     // not a number: 0
        {nullptr, "Unknown", false, 1},
    };
    for (const Case& c : cases) {
        layInstallDetails(installDetails(c.code, ""));
        // A new document for every code, so that no status or flag of the previous case can
        // satisfy the checks.
        CZorbToolsSystemInventoryNS inventory;
        EXPECT_EQ(readerOn(kStaging).updateDeployResults(inventory), c.result) << (c.code ? c.code : "none");
        const Json::Value stored = asJson(inventory);
        EXPECT_EQ(stored["NodeStatus"], c.status) << (c.code ? c.code : "none");
        EXPECT_EQ(stored["RebootRequiredAfterDeploy"], c.reboot) << (c.code ? c.code : "none");
        EXPECT_EQ(stored["ComponentCount"], 2) << "no ComponentResults: the report's count stays";
    }
    // One line for each of the ten cases above; a case added to the table changes this number.
    EXPECT_EQ(logCount("INFO", "ComponentResults section is empty in file "
                               "/var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml"), 10);
}

TEST_F(Inventory, AMissingOrBrokenInstallDetailsReportLeavesTheDocument)
{
    // Each build has its own report path, so the log lines, which contain the path, are counted
    // from zero in both rounds.
    for (bool debranded : {false, true}) {
        CZorbToolsSystemInventoryNS inventory;
        inventory.amm("NodeStatus", QStringLiteral("ReadyToDeploy"));
        const Json::Value before = asJson(inventory);
        // Must run before the file is written below, as it covers the missing report; the second
        // call covers the broken one. Both return 1 and leave the document as it was.
        EXPECT_EQ(readerOn(kStaging, debranded).updateDeployResults(inventory), 1);
        const QString path = CZorbMirelAdapter::getPathToInstallDetailsXML(debranded);
        // The text breaks off after a return code of 0, so a reader that used what it had parsed
        // so far would report Success.
        writeFile(path, "<InstallDetails><NodeReturnCode>0");
        EXPECT_EQ(readerOn(kStaging, debranded).updateDeployResults(inventory), 1);
        EXPECT_EQ(asJson(inventory), before);
        EXPECT_EQ(logCount("INFO", "The " + path + " file does not exists.\n"), 1);
        EXPECT_EQ(logCount("INFO", "Error in reading the file " + path + "\n"), 1);
    }
}

// Without results to merge, the count is the sum of the staged per-type counts, 2 + 3 = 5, and not
// the number in the report.
TEST_F(Inventory, ADeployWithoutComponentsOrStagedInventoryCountsTheStagedTypes)
{
    CZorbToolsSystemInventoryNS inventory;
    inventory.amm("FirmwareComponentCount", 2);
    inventory.amm("SoftwareAndDriverComponentCount", 3);
    // The section is there but holds no component. That is a different case from a report without
    // the section, where the report's count is kept; here its 9 must not show up.
    layInstallDetails(installDetails("0", "<ComponentResults><x/></ComponentResults>", "9"));
    EXPECT_EQ(readerOn(kStaging).updateDeployResults(inventory), 2);
    EXPECT_EQ(asJson(inventory)["ComponentCount"], 5);
    EXPECT_EQ(logCount("INFO", "No components found in /var/zorb/log/localhost/ZORBMIREL_InstallDetails.xml\n"), 1);

    // Now there is a result but no staged list to merge it into. Outside the direct road no list
    // is created: the error is logged, the count stays 5, and the return value still follows the
    // node return code.
    layInstallDetails(installDetails("0", results(installed("a.zip", "1", "Success"))));
    EXPECT_EQ(readerOn(kStaging).updateDeployResults(inventory), 2);
    EXPECT_EQ(asJson(inventory)["ComponentCount"], 5);
    EXPECT_FALSE(inventory.hasMember("ComponentInventory"));
    EXPECT_EQ(logCount("ERROR", "Failed to read ComponentInventory from systeminventory"), 1);

    // After a stage that found nothing to install only its ComponentCount 0
    // stands: a missing per-type count adds nothing.
    CZorbToolsSystemInventoryNS nothingStaged;
    nothingStaged.amm("ComponentCount", 0);
    EXPECT_EQ(readerOn(kStaging).updateDeployResults(nothingStaged), 2);
    EXPECT_EQ(asJson(nothingStaged)["ComponentCount"], 0);
    // One per-type count is enough: 4 + 0 = 4.
    CZorbToolsSystemInventoryNS firmwareOnly;
    firmwareOnly.amm("FirmwareComponentCount", 4);
    EXPECT_EQ(readerOn(kStaging).updateDeployResults(firmwareOnly), 2);
    EXPECT_EQ(asJson(firmwareOnly)["ComponentCount"], 4);
}

TEST_F(Inventory, ActivationTurnsRebootResultsIntoSuccess)
{
    // Makes an inventory with one record per result, named c1.zip, c2.zip and so on in the order
    // given. The verify case below depends on these names.
    const auto withResults = [](std::initializer_list<const char*> results) {
        CZorbToolsSystemInventoryNS inventory;
        HIntentList records;
        int n = 0;
        for (const char* result : results) {
            HSharedPtr record(new CHIntent());
            record->amm("ComponentFileName", QString("c%1.zip").arg(++n));
            record->amm("DeploymentResult", QString(result));
            records << record;
        }
        inventory.amm("ComponentInventory", records);
        return inventory;
    };
    // Within this test `results` now means this lambda and hides the helper that builds XML.
    const auto results = [](const CZorbToolsSystemInventoryNS& inventory) {
        QStringList out;
        // Kept in a variable because the loop runs over a reference into it; a temporary would be
        // gone before the first record is read. Being const, it yields a null value for a missing
        // list, and the loop then does nothing.
        const Json::Value stored = asJson(inventory);
        for (const Json::Value& record : stored["ComponentInventory"])
            out << QString::fromStdString(record["DeploymentResult"].asString());
        return out;
    };
    // Both spellings of a pending reboot have to turn into Success, while a failure stays a
    // failure.
    const std::initializer_list<const char*> mixed = {"SuccessRebootRequired",
                                                      "success, reboot required to activate new version", "Failed"};
    CZorbToolsSystemInventoryNS inventory = withResults(mixed);
    EXPECT_EQ(readerOn(kStaging).updateActivationResults(inventory, true), 0);
    EXPECT_EQ(results(inventory), (QStringList{"Success", "Success", "Failed"}));
    EXPECT_EQ(asJson(inventory)["NodeStatus"], "Success");

    inventory = withResults({"Failed", "Success"});
    EXPECT_EQ(readerOn(kStaging).updateActivationResults(inventory, true), 1) << "nothing changed";
    inventory = withResults({"Failed", "Success"});
    EXPECT_EQ(readerOn(kStaging, false, true).updateActivationResults(inventory, false), 1) << "offline: the same";
    // With the flag false and an adapter that is not offline, the return value is 0 even though no
    // record changes.
    inventory = withResults({"Failed"});
    EXPECT_EQ(readerOn(kStaging).updateActivationResults(inventory, false), 0) << "otherwise 0";

    // After a verify pass that still finds c2.zip (with another component),
    // c2.zip has not been activated.
    writeFile(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml",
              "<r><updatetobeappliedreport><system><needs_install><component><filename>c2.zip</filename></component>"
              "<component><filename>c9.zip</filename></component></needs_install></system>"
              "</updatetobeappliedreport></r>");
    // The same adapter must read the verify report and update the results, since the list of
    // components still found is held in it.
    CZorbMirelAdapter& verified = readerOn(kStaging);
    HIntentList found;
    // Starts as true so that the check below proves the call clears it when components are found.
    bool self = false, nothing = true;
    QString file;
    ASSERT_EQ(verified.readComponentsfromXML(found, self, file, nothing, true), 0);
    EXPECT_FALSE(nothing);
    // c1.zip is absent from the verify report and becomes Success; c2.zip is still listed there
    // and keeps its result. c9.zip has no record here and changes nothing.
    inventory = withResults({"SuccessRebootRequired", "SuccessRebootRequired"});
    EXPECT_EQ(verified.updateActivationResults(inventory, false), 0);
    EXPECT_EQ(results(inventory), (QStringList{"Success", "SuccessRebootRequired"}));

    CZorbToolsSystemInventoryNS empty;
    // A return value of 1 does not mean an untouched document: NodeStatus is written even without
    // any records.
    EXPECT_EQ(readerOn(kStaging).updateActivationResults(empty, true), 1);
    EXPECT_EQ(asJson(empty), document(R"("NodeStatus":"Success")"));
}

// The result is true when something is missing. Names are looked up directly in the staging folder
// without regard to case, and a folder of that name counts as well as a file.
TEST_F(Inventory, ThePresenceCheckFindsEveryStagedPackageOrItsExclusion)
{
    writeFile(QString(kStaging) + "/FW-Package.ZIP", "x");
    // Puts a package one level down, which makes `sub` an entry of the staging folder but leaves
    // inner.zip unfound.
    writeFile(QString(kStaging) + "/sub/inner.zip", "x");
    CZorbMirelAdapter& e = readerOn(kStaging);
    const auto inventoryOf = [](QStringList names) {
        CZorbToolsSystemInventoryNS inventory;
        HIntentList records;
        for (const QString& name : names) {
            HSharedPtr record(new CHIntent());
            record->amm("ComponentFileName", name);
            records << record;
        }
        // With no names the member is left out altogether, so that case tests a document without a
        // list and not one with an empty list. It is expected to count as missing.
        if (!names.isEmpty())
            inventory.amm("ComponentInventory", records);
        return inventory;
    };
    struct Case
    {
        const char* name;
        QStringList components;
        QStringList exclusions;
        bool missing;
    } cases[] = {
        {"present in other case", {"fw-package.zip"}, {}, false},
        {"a folder counts", {"sub"}, {}, false},
        {"only below a folder", {"inner.zip"}, {}, true},
        {"missing", {"fw-package.zip", "gone.zip"}, {}, true},
        {"missing but excluded", {"gone.zip", "fw-package.zip"}, {"GONE.zip"}, false},
        {"no inventory", {}, {}, true},
    };
    for (Case& c : cases) {
        CZorbToolsSystemInventoryNS inventory = inventoryOf(c.components);
        // In the excluded case gone.zip comes first and matches GONE.zip in the exclusions, so the
        // check has to pass over it and go on to fw-package.zip, which is present; the answer is
        // false.
        EXPECT_EQ(e.compareComponents(inventory, c.exclusions), c.missing) << c.name;
    }
}
