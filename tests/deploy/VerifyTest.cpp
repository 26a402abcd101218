// VERIFY after the reboot a deployment asked for: the reboot decision from
// the stored and the host's boot time, the activation check and its
// verdicts, the forced road, the admission and the verification service.
#include "DeployFixture.h"

#include <QDateTime>

#include <sys/stat.h>

using kavotest::DeployFixture;
using kavotest::installScript;
using kavotest::json;
using kavotest::kInventory;
using kavotest::kScript;
using kavotest::kSettings;
using kavotest::mirelAnswer;
using kavotest::MirelScenario;
using kavotest::text;
using kavotest::writeFile;


namespace {

// Starts each test from a host booted ten minutes ago, a branded engine in staging and a request
// waiting for its reboot. A test then calls prepare() to lay the tool page and verify() to run the
// command, and reads the verdict back from the simulated controller's pages.
class Verify : public DeployFixture
{
protected:
    void SetUp() override
    {
        DeployFixture::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        setBoot(m_boot);
        layEngine(false);
        setSettings(R"({"RequestStatus":"InstalledPendingReboot","MessageID":"KAVO.2.4.0.Success"})");
    }

    // The tool page with a stored boot time and "Verify".
    void prepare(const QString& stored, const char* verify = "autoVerify", const std::string& changes = "{}")
    {
        // The extra members go in first and the four fixed ones are written over them, so
        // `changes` can add members such as "SelfUpdateStatus" but cannot replace the boot time or
        // "Verify".
        Json::Value page = json(changes);
        page["LastBootUptime"] = stored.toStdString();
        page["Verify"] = verify;
        page["KavoCompName"] = "kavo.rpm";
        page["ServiceState"] = "Stopped";
        m_service.setTool("OnDemand", text(page));
        m_session.freshTovi();
        m_sim.mark();
    }

    // Returns the program's result code, with its printed text in `out`; `force` adds the option
    // that skips the need for a reboot.
    int verify(std::string& out, bool force = false)
    {
        return run(17, out, false, force ? option("force") : HIntentList());
    }

    // Compares the whole stamp as text, so a stored time even one second off the host's boot time
    // does not count.
    bool holdsBootTime(const std::string& stored) const { return stored == stamp(m_boot).toStdString(); }

    // A combined report of the engine's verify pass that finds these still
    // to install.
    static void verifyPassFinds(const QByteArrayList& pending)
    {
        // An empty list still yields a well-formed report with an empty needs_install, which means
        // "nothing pending". That differs from a pass that leaves no report at all, which counts
        // as a failed activation.
        QByteArray components;
        for (const QByteArray& name : pending)
            components += "<component><filename>" + name + "</filename><name>" + name
                + "</name><version>9.9</version><typeofcomponent>Firmware</typeofcomponent>"
                  "<installedversion>1.0</installedversion><reboot_required>No</reboot_required></component>";
        MirelScenario()
            .combined(mirelAnswer("verify.xml", "<r><updatetobeappliedreport><system><needs_install>" + components
                                                    + "</needs_install></system></updatetobeappliedreport></r>"))
            .exit(0)
            .write();
    }

    // Taken once per test object, before SetUp() hands it to setBoot(). Being fixed, it keeps the
    // offsets exact to the second however long a test runs, which the 5 s and 6 s rows depend on.
    const qint64 m_boot = QDateTime::currentSecsSinceEpoch() - 600;
};

} // namespace

// The verdict hangs on the host's boot time minus the stored one. More than 5 s is a reboot (33),
// from -5 to 5 s is none (10), and below -5 s the pair makes no sense (80). With m_boot - 6 stored
// the difference is 6 and the request is activated; with m_boot + 6 it is -6 and detection fails.
TEST_F(Verify, TheBootTimesDecide)
{
    const struct
    {
        const char* label;
        QString stored;
        bool uptimeFails;
        int result;
        const char* status;
        const char* messageId;
        const char* verifyAfter;
    } cases[] = {
        {"booted 6 s after the deployment", stamp(m_boot - 6), false, 33, "Activated", "Success", "noVerify"},
        {"5 s later: no reboot", stamp(m_boot - 5), false, 10, "InstalledPendingReboot", "Success", "autoVerify"},
        {"5 s earlier: no reboot", stamp(m_boot + 5), false, 10, "InstalledPendingReboot", "Success", "autoVerify"},
        {"6 s earlier", stamp(m_boot + 6), false, 80, "InstalledPendingReboot", "RebootDetectionFailed",
         "autoVerify"},
        {"nothing stored", "", false, 80, "InstalledPendingReboot", "RebootDetectionFailed", "autoVerify"},
        {"a month 13", "20261301000000", false, 80, "InstalledPendingReboot", "RebootDetectionFailed", "autoVerify"},
        {"the host gives no boot time", stamp(m_boot - 100), true, 80, "InstalledPendingReboot",
         "RebootDetectionFailed", "autoVerify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The first row leaves the request "Activated", so each row has to put the pending state
        // back before it runs.
        setSettings(R"({"RequestStatus":"InstalledPendingReboot","MessageID":"KAVO.2.4.0.Success"})");
        // The answers directory outlives a row; a leftover failure code would turn any later row
        // into a failed detection.
        QFile::remove("/fakehost/answers/esxcli/system_stats_uptime_get.rc");
        if (c.uptimeFails)
            writeFile("/fakehost/answers/esxcli/system_stats_uptime_get.rc", "1");
        prepare(c.stored);
        std::string out;
        EXPECT_EQ(verify(out), c.result) << out;
        EXPECT_EQ(settingsMember("RequestStatus"), c.status);
        EXPECT_EQ(messageId(), c.messageId);
        EXPECT_EQ(toolMember("Verify"), c.verifyAfter);
        // Only a verdict moves the stored time on to the host's boot time. After that the two are
        // equal, and the same boot no longer counts as a new one.
        if (c.result == 33) {
            EXPECT_TRUE(holdsBootTime(toolMember("LastBootUptime"))) << toolMember("LastBootUptime");
            EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;
        } else {
            EXPECT_EQ(toolMember("LastBootUptime"), c.stored.toStdString()) << "no verdict, nothing recorded";
            EXPECT_NE(out.find("Requires reboot to activate some of the components. Use -activate command to reboot"),
                      std::string::npos)
                << out;
        }
        EXPECT_EQ(toolMember("KavoCompName"), "") << "every road past the admission clears it";
    }
}

// Each row stores a boot time 100 s before the host's, so the reboot is always found and the
// result depends on the activation check alone: 33 when it passes, 73 when components are still
// pending or unreported, 75 when the staging directory cannot be used.
TEST_F(Verify, TheActivationRoads)
{
    const struct
    {
        const char* label;
        bool unbranded;
        QByteArrayList pending;       // what the engine's verify pass still finds
        // Starts with a slash, because it is appended to kStaging as it stands.
        const char* missing;          // a file removed from the staging directory
        const char* selfUpdate;       // "SelfUpdateStatus"
        int result;
        const char* status;
        const char* messageId;
        // Expected message ids, each with its arguments joined in brackets: a.zip and b.zip
        // pending give one entry, not two.
        std::vector<std::string> additional;
        bool noReport = false;        // the verify pass leaves no report
        bool open = false;            // others may write the staging directory: nothing runs from it
    } cases[] = {
        {"branded, complete", false, {}, nullptr, "", 33, "Activated", "Success", {}},
        {"unbranded, nothing pending", true, {}, nullptr, "", 33, "Activated", "Success", {}},
        {"unbranded, a and b pending", true, {"a.zip", "b.zip"}, nullptr, "", 73, "ActivateFailed", "ActivationFailed",
         {"ActivationFailedDetail[a.zip,b.zip]"}},
        {"an engine file missing", false, {}, "/x64/brisel", "", 75, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", {}},
        {"a staged component missing", false, {}, "/a.zip", "", 75, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", {}},
        {"the own package left out after a self-update", false, {}, nullptr, "Completed", 33, "Activated", "Success",
         {}},
        {"unbranded, the verify pass leaves no report", true, {}, nullptr, "", 73, "ActivateFailed", "ActivationFailed",
         {"ActivationFailedDetail"}, true},
        {"a staging directory others may write", true, {}, nullptr, "", 75, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Laid anew for each row, as is a.zip below, since an earlier row may have removed an
        // engine file or the component.
        layEngine(c.unbranded);
        writeFile(QString(kStaging) + "/a.zip", "component");
        if (c.missing)
            QFile::remove(QString(kStaging) + c.missing);
        // Written for the branded rows too, where it goes unread: the pass count below expects no
        // verify pass from them.
        verifyPassFinds(c.pending);
        // Replaces the scenario just written. The engine still exits with 0, so the failure this
        // row expects comes from the absent report and not from the exit code.
        if (c.noReport)
            MirelScenario().exit(0).write();
        setSettings(R"({"RequestStatus":"InstalledPendingReboot"})");
        // The inventory names the program's own package, which the staging
        // directory does not hold once a self-update replaced it.
        m_sim.setPage(kInventory, std::string(R"({"HasFailedDependencies":false,"ComponentInventory":[
            {"ComponentFileName":"a.zip","DeploymentResult":"SuccessRebootRequired"})")
                                + (*c.selfUpdate ? R"(,{"ComponentFileName":"kavo.rpm","DeploymentResult":""})" : "")
                                + "]}");
        // The member is present in every row, as an empty string where no self-update took place.
        // Only with "Completed" does the inventory above also list kavo.rpm, which must then not
        // count as a missing file.
        prepare(stamp(m_boot - 100), "autoVerify", std::string(R"({"SelfUpdateStatus":")") + c.selfUpdate + "\"}");
        // Sets the mode in both directions and without regard to the umask, so a row never depends
        // on the rights the directory was created with.
        ASSERT_EQ(::chmod(kStaging, c.open ? 0777 : 0700), 0);
        // The count runs on across the rows, so each one compares against its own starting value.
        const int before = passes();
        std::string out;
        EXPECT_EQ(verify(out), c.result) << out;
        // Checks both ways: the warning must appear in the open row and must be absent from the
        // others.
        EXPECT_EQ(out.find("The staging directory /var/tmp/kavo/stagingdirectory is writable by others") != std::string::npos,
                  c.open)
            << out;
        EXPECT_EQ(settingsMember("RequestStatus"), c.status);
        EXPECT_EQ(messageId(), c.messageId);
        EXPECT_EQ(additional(), c.additional);
        // Missing files or an open directory end the check before the engine is started. The last
        // row is unbranded and still expects no pass.
        const bool checked = c.missing == nullptr && !c.open;
        EXPECT_EQ(passes() - before, checked && c.unbranded ? 1 : 0) << "the verify pass runs for the unbranded engine";
        if (c.noReport) {
            EXPECT_EQ(m_sim.page(kSettings)["AdditionalMessageIDs"][0]["MessageArgs"], json(R"([""])"))
                << "one empty argument without records";
        }
        // Holds for the failed rows as well: 73 and 75 are verdicts, so they close the
        // verification and record the boot time, unlike a run that finds no reboot.
        EXPECT_EQ(toolMember("Verify"), "noVerify");
        EXPECT_TRUE(holdsBootTime(toolMember("LastBootUptime")));
        EXPECT_EQ(toolMember("KavoCompName"), "");
        if (c.result == 33) {
            EXPECT_EQ(m_sim.page(kInventory)["ComponentInventory"][0]["DeploymentResult"].asString(), "Success")
                << "the reboot-pending result is in effect now";
        }
    }
}

TEST_F(Verify, ForcedActivationNeedsNoReboot)
{
    // The stored time equals the host's boot time, which without the force option gives 10, so the
    // 33 below can only come from the forced road.
    prepare(stamp(m_boot));
    std::string out;
    EXPECT_EQ(verify(out, true), 33);
    EXPECT_NE(out.find("Force Verification successful"), std::string::npos) << out;
    EXPECT_EQ(settingsMember("RequestStatus"), "Activated");
    EXPECT_EQ(toolMember("Verify"), "verifying") << "kept until a new deployment";
    EXPECT_EQ(toolMember("LastBootUptime"), stamp(m_boot).toStdString());
    // A later VERIFY is refused while the member says so.
    m_session.freshTovi();
    // The request is "Activated" by now as well, yet the text expected is the one for a
    // verification in progress: "verifying" decides ahead of the status.
    EXPECT_EQ(verify(out), 14);
    EXPECT_NE(out.find("Verify command is not allowed when verification is in progress"), std::string::npos) << out;
}

// What the controller sees of an activation: one write of the request's
// state (the whole-page PUTs that follow carry it as it stands), on the
// checked road and on the forced one.
TEST_F(Verify, AnActivationWritesItsStateOnce)
{
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "checked");
        layEngine(false);
        writeFile(QString(kStaging) + "/a.zip", "component");
        setSettings(R"({"RequestStatus":"InstalledPendingReboot"})");
        // The forced pass gets a boot time that shows no reboot, the checked one a reboot 100 s
        // after the stored time, so each succeeds by its own road.
        prepare(stamp(force ? m_boot : m_boot - 100));
        std::string out;
        ASSERT_EQ(verify(out, force), 33) << out;
        size_t stateWrites = 0;
        // Counts only PATCHes of the settings page that set "Activated". The isObject() test comes
        // first because JsonCpp allows lookup by name only on an object or null.
        for (const auto& request : m_sim.sent())
            if (request.call == std::string("PATCH ") + kSettings && request.body.isObject()
                && request.body["RequestStatus"] == "Activated")
                ++stateWrites;
        EXPECT_EQ(stateWrites, 1u);
        EXPECT_EQ(settingsMember("RequestStatus"), "Activated");
    }
}

// The forced road's "Activated" write refused by the controller: no
// activation is reported.
TEST_F(Verify, AForcedActivationTheControllerRefusesFails)
{
    prepare(stamp(m_boot));
    // Refuses just the PATCH of the settings page; reads and the tool page are left alone, so the
    // run gets as far as its state write.
    m_sim.script("PATCH", kSettings, 500, "{}", -1);
    std::string out;
    EXPECT_EQ(verify(out, true), 73) << out;
    EXPECT_EQ(out.find("Force Verification successful"), std::string::npos) << out;
    // Still the state SetUp() laid, so the refused write left no trace.
    EXPECT_EQ(settingsMember("RequestStatus"), "InstalledPendingReboot");
}

TEST_F(Verify, RefusalsWriteNothing)
{
    const struct
    {
        const char* status;
        const char* verify;
        const char* printed;
    } cases[] = {
        {"Staged", "autoVerify", "Current deploy status is Staged. Verify command is not allowed"},
        {"Activated", "noVerify", "Verify command is not allowed as verification is already performed"},
        {"InstalledPendingReboot", "verifying", "Verify command is not allowed when verification is in progress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        setSettings(std::string(R"({"RequestStatus":")") + c.status + "\"}");
        // A reboot is there to be found in every row, so the 14 comes from the admission and not
        // from the boot times.
        prepare(stamp(m_boot - 100), c.verify);
        std::string out;
        EXPECT_EQ(verify(out), 14);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        // rfind() from position 0 matches only at the start, so this demands that each recorded
        // call is a read.
        for (const std::string& call : m_sim.calls())
            EXPECT_EQ(call.rfind("GET", 0), 0u) << call;
    }
}

// The first row has the equal boot times that give 10 without a service; here the deregistered
// service makes it 9. The "Activated" rows keep prepare()'s "autoVerify", which is what parts them
// from the refused "noVerify" request that ends with 14.
TEST_F(Verify, TheVerificationServiceIsDeregisteredInOnDemandMode)
{
    // Installed but not running (9): deregistered before the detection, also
    // when no reboot is then found; a request already "Activated" only
    // deregisters and hands back the service state or the deregistration's
    // result.
    const struct
    {
        const char* label;
        const char* status;
        QString stored;
        bool installed;
        int result;
        bool written;    // anything PATCHed beyond the deregistration
    } cases[] = {
        {"no reboot", "InstalledPendingReboot", stamp(m_boot), true, 9, true},
        {"already activated, service installed", "Activated", stamp(m_boot), true, 0, false},
        {"already activated, no service", "Activated", stamp(m_boot), false, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears a script that a failed row may have left, so that the row without a service
        // really starts without one.
        QFile::remove(kScript);
        if (c.installed)
            installScript();
        setSettings(std::string(R"({"RequestStatus":")") + c.status + "\"}");
        prepare(c.stored);
        std::string out;
        EXPECT_EQ(verify(out), c.result) << out;
        EXPECT_FALSE(QFile::exists(kScript));
        EXPECT_EQ(out.find("Stopping and deregistering the service used for autoverification") != std::string::npos,
                  c.installed)
            << out;
        // prepare() sets the member to "kavo.rpm" and a run past the admission empties it, so a
        // value still in place shows that the run stopped after deregistering.
        EXPECT_EQ(toolMember("KavoCompName") == "", c.written);
    }
}
