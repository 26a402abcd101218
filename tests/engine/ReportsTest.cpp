// The readers of the engine's reports on small XML files laid where the
// engine writes them: the host node's error code from the newest execution
// details report, the combined report's components to install with the
// program's own packages removed, the storage-driver rule of the verify
// pass, and the failed dependencies.
#include "EngineFixture.h"

#include "EnginePackageLists.h"

#include <utime.h>

using kavotest::EngineFixture;
using kavotest::writeFile;
using kavotest::json;
using kavotest::logCount;

namespace {

QByteArray component(const char* fileName, const char* name, const char* version = "1.0",
                     const char* extra = "")
{
    return QByteArray("<component><filename>") + fileName + "</filename><name>" + name + "</name><version>"
        + version + "</version>" + extra + "</component>";
}

// A combined report: its needs_install components, system flags and what
// else follows in the document.
QByteArray combinedReport(const QByteArray& needsInstall, const QByteArray& system = "",
                          const QByteArray& rest = "")
{
    // An empty needsInstall still produces the needs_install element, so a report without the
    // section has to be written out by hand. The system flags stand beside needs_install, while
    // rest goes outside updatetobeappliedreport.
    return "<?xml version=\"1.0\"?><combinedreport><updatetobeappliedreport><system>" + system + "<needs_install>"
        + needsInstall + "</needs_install></system></updatetobeappliedreport>" + rest + "</combinedreport>";
}

// The member can be chosen because the tests compare types as well as file names. Order and
// duplicates are kept.
QStringList fileNames(const HIntentList& records, const char* member = "filename")
{
    QStringList names;
    for (const HSharedPtr& record : records) {
        bool ok = false;
        names << record->gs(member, ok);
    }
    return names;
}

// Tests lay a report with combined() or executionDetails(), then let a reader from readerOn()
// parse it. No engine is run: the files stand in for its output.
class Reports : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The execution details are written straight into this folder and no engine run creates it
        // here. mkpath also succeeds when it exists already.
        ASSERT_TRUE(QDir().mkpath(kEngineLogs));
    }

    // Under the default name a call replaces the report before it, so a test can go from case to
    // case without cleaning up. A second name puts two reports side by side.
    static void combined(const QByteArray& xml, const QString& name = "ZORBMIREL_Combined_Report.xml")
    {
        writeFile(QString(kStaging) + "/" + name, xml);
    }

    // An execution details report, modified `age` seconds ago.
    static void executionDetails(const QString& name, const QByteArray& xml, int age)
    {
        const QString path = QString(kEngineLogs) + "/" + name;
        writeFile(path, xml);
        // The age is set explicitly because files written within the same moment could carry equal
        // times, and the choice of the newest would then be left to chance.
        const time_t when = time(nullptr) - age;
        utimbuf times{when, when};
        utime(QFile::encodeName(path).constData(), &times);
    }

    // The result starts at -1, which is neither the 0 nor the 1 the tests expect, so a value that
    // was not set cannot pass for an answer.
    struct Read
    {
        int result = -1;
        HIntentList components;
        bool selfUpdate = false;
        QString selfUpdateFile;
        bool nothingToInstall = false;
    };

    // Starts from an empty Read, so nothing carries over between reads. A test about values that
    // persist has to call readComponentsfromXML itself with the old Read.
    Read read(CZorbMirelAdapter& reader, bool verifyPass)
    {
        Read r;
        r.result = reader.readComponentsfromXML(r.components, r.selfUpdate, r.selfUpdateFile, r.nothingToInstall,
                                                verifyPass);
        return r;
    }
};

} // namespace

TEST_F(Reports, TheHostNodesErrorCodeComesFromTheNewestExecutionDetails)
{
    // The last localhost node that has an error element decides. A node without the element leaves
    // the earlier code alone, so E4 stays, but an empty error element resets it, so E5 is lost. A
    // startuperror of 1 or true sends the reader to errorreport, and the nodes are then not
    // consulted, even if no code is found there.
    struct Case
    {
        const char* name;
        QByteArray xml;
        const char* code;
    } cases[] = {
        {"two localhost nodes with errors: the second",
         "<r><noderesults><node><name>localhost</name><error><code>E1</code></error></node>"
         "<node><name>localhost</name><error><code>E2</code></error></node></noderesults></r>", "E2"},
        {"localhost in capitals",
         "<r><noderesults><node><name>LOCALHOST</name><error><code>E3</code></error></node></noderesults></r>", "E3"},
        {"a localhost node without error keeps the code before it",
         "<r><noderesults><node><name>localhost</name><error><code>E4</code></error></node>"
         "<node><name>localhost</name></node><node><name>other</name><error><code>X</code></error></node>"
         "</noderesults></r>", "E4"},
        {"other nodes only", "<r><noderesults><node><name>peer</name><error><code>X</code></error></node></noderesults></r>",
         ""},
        {"an error without its code after one with",
         "<r><noderesults><node><name>localhost</name><error><code>E5</code></error></node>"
         "<node><name>localhost</name><error/></node></noderesults></r>", ""},
        {"startuperror 1: the error report, not the nodes",
         "<r><startuperror>1</startuperror><errorreport><errorcode>S1</errorcode></errorreport>"
         "<noderesults><node><name>localhost</name><error><code>N</code></error></node></noderesults></r>", "S1"},
        {"startuperror true without errorcode", "<r><startuperror>true</startuperror><errorreport><x/></errorreport></r>", ""},
        {"startuperror 0: the nodes",
         "<r><startuperror>0</startuperror><errorreport><errorcode>S</errorcode></errorreport>"
         "<noderesults><node><name>localhost</name><error><code>N0</code></error></node></noderesults></r>", "N0"},
        {"startuperror FALSE: the nodes",
         "<r><startuperror>FALSE</startuperror>"
         "<noderesults><node><name>localhost</name><error><code>N1</code></error></node></noderesults></r>", "N1"},
        {"startuperror true without errorreport", "<r><startuperror>true</startuperror></r>", ""},
        {"no noderesults", "<r><baselineresults/></r>", ""},
        {"not XML", "<r><noderesults>", ""},
    };
    // One reader serves all the cases, so a code kept from an earlier call would show up in the
    // cases that expect an empty string.
    CZorbMirelAdapter& reader = readerOn(kStaging);
    EXPECT_EQ(reader.getMessageIDFromMirelExecutionDetailsXML(), "") << "no report at all";
    int n = 0;
    for (const Case& c : cases) {
        // An older report of another run stays beside the newest.
        executionDetails("MIREL_Execution_Details_old.xml",
                         "<r><noderesults><node><name>localhost</name><error><code>OLD</code></error></node>"
                         "</noderesults></r>", 100);
        // The names are numbered from 1 in table order, which ties the log lines checked at the
        // end to their cases: 3 is the localhost node without error, 12 the text that is not XML.
        const QString name = QString("MIREL_Execution_Details_%1.xml").arg(++n);
        // Ten seconds old against 100 for the other file makes this the newest. Where the expected
        // code is empty, the reader must not fall back on OLD.
        executionDetails(name, c.xml, 10);
        EXPECT_EQ(reader.getMessageIDFromMirelExecutionDetailsXML(), c.code) << c.name;
        // Every case's file has the same age, so one left behind would compete with the next as
        // the newest.
        QFile::remove(QString(kEngineLogs) + "/" + name);
    }
    const QString last = "/var/log/mirel/MIREL_Execution_Details_12.xml";
    EXPECT_EQ(logCount("WARN", "Error in reading the file or the file  " + last + " is not xml formatted file.\n"), 1);
    EXPECT_EQ(logCount("INFO", "<noderesults> element does not exist in file /var/log/mirel/MIREL_Execution_Details_11.xml"), 1);
    EXPECT_EQ(logCount("INFO", "<errorreport> element does not exist in file /var/log/mirel/MIREL_Execution_Details_10.xml"), 1);
    EXPECT_EQ(logCount("INFO", "<error> element does not exist in file /var/log/mirel/MIREL_Execution_Details_3.xml for localhost node."), 1);
}

TEST_F(Reports, ACombinedReportMustBeThereAloneAndReadable)
{
    for (bool offline : {false, true}) {
        // The same reader does four reads in a row, so an earlier failure or success must not
        // colour the next answer.
        CZorbMirelAdapter& reader = readerOn(kStaging, false, offline);
        combined(combinedReport(component("a.zip", "A")));
        combined(combinedReport(component("b.zip", "B")), "ZORBMIREL_Combined_Report_2.xml");
        // Two matching reports are refused, since there is no telling which belongs to the run.
        // Once the second is gone, the same reader accepts the first.
        EXPECT_EQ(read(reader, false).result, 1) << offline;
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report_2.xml");
        EXPECT_EQ(read(reader, false).result, 0) << offline;
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml");
        EXPECT_EQ(read(reader, false).result, 1) << offline << ": none";
        // Cut off after two opening tags: the file exists but does not parse, which gives 1 just
        // as a missing file does.
        combined("<combinedreport><updatetobeappliedreport>");
        EXPECT_EQ(read(reader, false).result, 1) << offline << ": unreadable";
        // Clears the folder for the next round, and for the checks below, where a leftover under
        // the branded name would spoil the result.
        QFile::remove(QString(kStaging) + "/ZORBMIREL_Combined_Report.xml");
    }
    // Each of these messages is expected twice, once for each value of offline.
    EXPECT_EQ(logCount("ERROR", "There are multiple reports found, Staging will fail."), 2);
    EXPECT_EQ(logCount("INFO", "The combined report xml file does not exists in /var/tmp/kavo/stagingdirectory\n"), 2);
    EXPECT_EQ(logCount("INFO", "Error in reading the mapping file /var/tmp/kavo/stagingdirectory/ZORBMIREL_Combined_Report.xml"), 2);

    // The build decides the name; a folder of the name is no report.
    combined(combinedReport(component("a.zip", "A")), "MIREL_Combined_Report.xml");
    // If this folder counted as a report, the unbranded reader would see two of them and return 1
    // instead of 0.
    ASSERT_TRUE(QDir().mkpath(QString(kStaging) + "/MIREL_Combined_Report_dir.xml"));
    EXPECT_EQ(read(readerOn(kStaging, false), false).result, 1) << "the branded build reads its own name only";
    const Read unbranded = read(readerOn(kStaging, true), false);
    EXPECT_EQ(unbranded.result, 0);
    EXPECT_EQ(fileNames(unbranded.components), QStringList{"a.zip"});
}

TEST_F(Reports, NothingToInstallWhenTheSectionIsEmptyOrOnlyTheProgramsOwnPackagesAreListed)
{
    // The storage driver rule needs two things at once: the verify pass, and no other component in
    // the list. The same SATA report gives false for stage, and adding nic.zip gives false for
    // verify.
    struct Case
    {
        const char* name;
        QByteArray xml;
        bool verifyPass;
        bool nothingToInstall;
    } cases[] = {
        {"needs_install empty", combinedReport(""), false, true},
        {"needs_install empty, verify", combinedReport(""), true, true},
        {"no system section", "<r><updatetobeappliedreport/></r>", true, true},
        // Removing the program's own package leaves nothing to install:
        // verify then finds the update done.
        {"only the own package of 2.4.0, verify", combinedReport(component("kavo-2.4.0.zip", "Kavo Tools", "2.4.0")), true,
         true},
        {"only earlier releases, stage",
         combinedReport(component("@EARLIER", "Kavo Tools", "2.1.0") + component("zorbkavo-1.5.0-1.linux.x86_64.rpm", "x")),
         false, true},
        {"one storage driver, verify", combinedReport(component("@DRIVER", "SATA")), true, true},
        {"one storage driver and another, verify",
         combinedReport(component("@DRIVER", "SATA") + component("nic.zip", "NIC")), true, false},
        {"one storage driver, stage", combinedReport(component("@DRIVER", "SATA")), false, false},
        {"a driver named in other case is none, verify",
         combinedReport(component("@driver", "SATA")), true, false},
    };
    // Not const, because the placeholders are filled in here with names from the program's own
    // lists. The table thus follows the lists when their entries change.
    for (Case& c : cases) {
        c.xml.replace("@EARLIER", kavo_engine::kEarlierToolPackages[3]);
        c.xml.replace("@DRIVER", kavo_engine::kStorageDriverPackages[5]);
        // Replacing is case-sensitive, so @driver and @DRIVER are separate placeholders. The
        // upper-case name must not be recognised, which shows that driver names are compared
        // exactly.
        c.xml.replace("@driver", QByteArray(kavo_engine::kStorageDriverPackages[5]).toUpper());
        combined(c.xml);
        const Read r = read(readerOn(kStaging), c.verifyPass);
        // The read succeeds in every case: having nothing to install is an answer, not an error.
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.nothingToInstall, c.nothingToInstall) << c.name;
    }
    // Six cases end with nothing to install, and the three counts add up to them: 3 + 2 + 1.
    EXPECT_EQ(logCount("INFO", "needs to install components is empty in the combined report"), 3);
    EXPECT_EQ(logCount("INFO", "There are no needs install components in the combined report"), 2);
    EXPECT_EQ(logCount("INFO", "SATA drivers are present "), 1);
}

// Every record is examined once: an earlier release anywhere in the list,
// also behind the program's own version, is removed; other packages, a
// package of the program of another version, and duplicates stay.
TEST_F(Reports, TheProgramsOwnPackagesAreRemovedWhereverTheyStand)
{
    const QByteArray earlier0 = kavo_engine::kEarlierToolPackages[0];
    // Upper case shows that earlier releases are recognised whatever the case, unlike the storage
    // drivers.
    const QByteArray earlier11 = QByteArray(kavo_engine::kEarlierToolPackages[11]).toUpper();
    // The program's current version is recognised by component name and version, not by file name.
    // "KAVO TOOLS for ESXi" with 2.4.0-12 goes, but kavo-2.4.0-1.linux.x86_64.rpm stays when it is
    // named x with version 1.0. Earlier releases go by file name alone: kavo-2.3.9-1 is removed
    // under the name x too.
    struct Case
    {
        const char* name;
        QByteArray components;
        QStringList kept;
    } cases[] = {
        {"two earlier releases before A", component(earlier0, "Tools") + component(earlier11, "x") + component("a.zip", "A"),
         {"a.zip"}},
        {"A between two earlier releases", component(earlier0, "x") + component("a.zip", "A") + component(earlier11, "x"),
         {"a.zip"}},
        {"A first", component("a.zip", "A") + component(earlier11, "x") + component(earlier0, "x"), {"a.zip"}},
        {"the own version first, an earlier release behind it",
         component("kavo-esxi8.0-2.4.0-1.zip", "KAVO TOOLS for ESXi", "2.4.0-12") + component(earlier0, "x")
             + component("a.zip", "A"),
         {"a.zip"}},
        {"release patterns",
         component("ZorbKavo-1.8.2-1.linux.x86_64.rpm", "x") + component("kavo-2.0.1-4.linux.x86_64.rpm", "x")
             + component("kavo-2.2.0-1.linux.x86_64.rpm", "x") + component("kavo-2.3.9-1.linux.x86_64.rpm", "x")
             + component("zorbkavo-1.9.0-1.linux.x86_64.rpm", "x") + component("kavo-2.4.0-1.linux.x86_64.rpm", "x"),
         {"zorbkavo-1.9.0-1.linux.x86_64.rpm", "kavo-2.4.0-1.linux.x86_64.rpm"}},
        {"another version of the program stays", component("kavo-2.5.0.zip", "Kavo Tools", "2.5.0"),
         {"kavo-2.5.0.zip"}},
        {"the same file twice", component("a.zip", "A") + component("a.zip", "A"), {"a.zip", "a.zip"}},
    };
    for (const Case& c : cases) {
        combined(combinedReport(c.components));
        const Read r = read(readerOn(kStaging), false);
        // The read's result needs no check of its own. Each case keeps at least one file, so a
        // failed read with an empty list would not match.
        EXPECT_EQ(fileNames(r.components), c.kept) << c.name;
    }
}

TEST_F(Reports, TheStagePassTakesTypesFromTheInventoryAndFindsTheSelfUpdate)
{
    // fw.zip stands here twice with different types, to show that the later entry wins.
    // untyped.zip is listed without a type, and kavo-2.6.0.zip is left out altogether; both must
    // end with an empty type.
    const QByteArray inventory =
        "<inventoryreport>"
        "<component><filename>fw.zip</filename><typeofcomponent>Driver</typeofcomponent></component>"
        "<component><filename>fw.zip</filename><typeofcomponent>Firmware</typeofcomponent></component>"
        "<component><filename>kavo-2.5.0.zip</filename><typeofcomponent>Software</typeofcomponent></component>"
        "<component><filename>untyped.zip</filename></component>"
        "</inventoryreport>";
    // fw.zip also carries a type of its own, Other, which must lose to the one from the inventory.
    combined(combinedReport(component("fw.zip", "BIOS", "2.0", "<typeofcomponent>Other</typeofcomponent>")
                                + component("kavo-2.5.0.zip", "Kavo Tools", "2.5.0")
                                + component("kavo-2.6.0.zip", "kavo tools", "2.6.0") + component("untyped.zip", "U"),
                            "", inventory));
    Read r = read(readerOn(kStaging), false);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.selfUpdate);
    EXPECT_EQ(r.selfUpdateFile, "kavo-2.5.0.zip") << "only the first tool package";
    // In list order: fw.zip has Firmware from its second entry, kavo-2.5.0.zip has Software, and
    // the last two have none.
    EXPECT_EQ(fileNames(r.components, "typeofcomponent"), (QStringList{"Firmware", "Software", "", ""}));

    // Found once, the self-update is never taken back or replaced.
    combined(combinedReport(component("a.zip", "A")));
    // Passes the same Read to a new reader. What persists is therefore held in the caller's
    // variables and not in the adapter, and a caller that wants a fresh answer must reset them
    // first.
    r.result = readerOn(kStaging).readComponentsfromXML(r.components, r.selfUpdate, r.selfUpdateFile,
                                                        r.nothingToInstall, false);
    EXPECT_TRUE(r.selfUpdate);
    EXPECT_EQ(r.selfUpdateFile, "kavo-2.5.0.zip");

    // Verify reads no inventory and looks for no self-update.
    combined(combinedReport(component("kavo-2.5.0.zip", "Kavo Tools", "2.5.0"), "", inventory));
    // The new Read drops the self-update found before, so the false below is the verify pass's own
    // answer.
    r = read(readerOn(kStaging), true);
    EXPECT_FALSE(r.selfUpdate);
    // The inventory does list this file as Software; the empty type shows that verify did not look
    // there.
    EXPECT_EQ(fileNames(r.components, "typeofcomponent"), QStringList{""});
    EXPECT_EQ(logCount("INFO", "There are no components in inventory report"), 1) << "the second stage read";
}

TEST_F(Reports, FailedDependenciesAreReadWhenTheSystemSaysSo)
{
    // Three shapes of component: one with a single reason, one with two reasons, and one with
    // neither reasons nor version.
    const QByteArray failed =
        "<faileddependencyreport><system>"
        "<component><filename>f1.zip</filename><name>F1</name><version>1.1</version>"
        "<failed_dependencies_list><failed_dependency>@SIG</failed_dependency></failed_dependencies_list></component>"
        "<component><filename>f2.zip</filename><name>F2</name><version>2.2</version>"
        "<failed_dependencies_list><failed_dependency>needs f1</failed_dependency>"
        "<failed_dependency>needs f0</failed_dependency></failed_dependencies_list></component>"
        "<component><filename>f3.zip</filename><name>F3</name></component>"
        "</system></faileddependencyreport>";
    // One flag is written as true and the other as 1, so both spellings have to be understood.
    QByteArray xml = combinedReport(component("a.zip", "A"),
                                    "<has_failed_dependencies>true</has_failed_dependencies>"
                                    "<has_omitted_components>1</has_omitted_components>",
                                    failed);
    // The signature text goes in as upper case, so it must be recognised without regard to case.
    xml.replace("@SIG", QByteArray(kavo_engine::kSignatureValidationFailed).toUpper());
    combined(xml);
    CZorbMirelAdapter& reader = readerOn(kStaging);
    ASSERT_EQ(read(reader, false).result, 0);
    EXPECT_TRUE(reader.getFailedDependencyCompFlag());
    // The list's length is checked with an ASSERT below, since indexing past its end would crash
    // the test.
    const HIntentList records = reader.getFailedDependencyCompList();
    ASSERT_EQ(records.size(), 3);
    // The reason is stored as it was written, in upper case; ignoring case is left to the
    // comparison.
    EXPECT_EQ(asJson(*records[0]), json(QString(R"({"ComponentFileName":"f1.zip","ComponentName":"F1",
        "VersionInBaseline":"1.1","ReasonForFailedDependency":"%1"})").arg(QString(kavo_engine::kSignatureValidationFailed).toUpper()).toStdString()));
    EXPECT_EQ(asJson(*records[1]), json(R"({"ComponentFileName":"f2.zip","ComponentName":"F2",
        "VersionInBaseline":"2.2","ReasonForFailedDependency":""})")) << "several reasons read as none";
    // A missing version or reason is stored as an empty string, so the members are there for every
    // component.
    EXPECT_EQ(asJson(*records[2]), json(R"({"ComponentFileName":"f3.zip","ComponentName":"F3",
        "VersionInBaseline":"","ReasonForFailedDependency":""})"));
    CZorbToolsSystemInventoryNS inventory;
    // One component that failed its signature check is enough to decide the overall result,
    // although the other two failed for different reasons or for none given.
    EXPECT_EQ(reader.getInventoryResults(inventory), RC_COMP_SECURITY_VERFICATION_FAILED);
    const Json::Value stored = asJson(inventory);
    // The general list holds all three, while the second list repeats just f1.zip, whose reason is
    // the signature text.
    EXPECT_EQ(stored["FailedDependencyComponents"].size(), 3u);
    ASSERT_EQ(stored["FailedDependencyVerificationFailedComponents"].size(), 1u);
    EXPECT_EQ(stored["FailedDependencyVerificationFailedComponents"][0]["ComponentFileName"], "f1.zip");
    EXPECT_EQ(stored["HasOmittedComponents"], true);
    EXPECT_EQ(logCount("INFO", "Reading 3 number of failed dependency components"), 1);

    // A report without a needs_install section reads nothing else: the
    // flags and lists keep what the earlier report set.
    combined("<r><updatetobeappliedreport><x/></updatetobeappliedreport></r>");
    // Returns 0, so a successful read does not prove that the failed dependencies come from this
    // report.
    EXPECT_EQ(read(reader, false).result, 0);
    EXPECT_TRUE(reader.getFailedDependencyCompFlag());
    EXPECT_EQ(reader.getFailedDependencyCompList().size(), 3);

    // The flag without the report's section: nothing more is read.
    combined(combinedReport(component("a.zip", "A"), "<has_failed_dependencies>1</has_failed_dependencies>"));
    // A new reader is needed, because the first one still holds the three records from before.
    CZorbMirelAdapter& second = readerOn(kStaging);
    EXPECT_EQ(read(second, false).result, 0);
    // The flag and the list can disagree: the flag follows the system section, and the list stays
    // empty when the report has no details. The flag alone does not promise a first record.
    EXPECT_TRUE(second.getFailedDependencyCompFlag());
    EXPECT_TRUE(second.getFailedDependencyCompList().isEmpty());
    EXPECT_EQ(logCount("INFO", "Failed to read failed dependency components from report xml file "
                               "/var/tmp/kavo/stagingdirectory/ZORBMIREL_Combined_Report.xml"), 1);

}
