// "kavo -stage" itself, each case in a host sandbox of its own with the
// controller simulator program beside it (tests/host/with-simulator) and the
// scaled clock: the road cases as one table, judged by the simulator's HTTP
// journal (request statuses with their message IDs, the additional message
// IDs, the DVD drive's inserts and ejects), the console and what the
// staging directory holds afterwards. The update-mode gate lets STAGE onto
// the road in its "any other" row: the controller's task queue holds an item
// but cannot be read expanded.
#include "MessageIds.h"
#include "ControllerPages.h"
#include "DriveStates.h"
#include "Files.h"
#include "KavoPaths.h"
#include "LogFile.h"
#include "MirelScenario.h"
#include "ProbeLog.h"
#include "SandboxPaths.h"
#include "SideBySide.h"
#include "StageBundle.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <json/json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// The URIs here are matched against the journal with case ignored, so their spelling need not
// follow the one the program sends.
const char* const kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
const char* const kManagerPage = "/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/";
// The same text serves as the baseline in the settings and as the key under which the simulated
// host finds the image file. The two must stay equal, or the insert has no image to show.
const char* const kUrl = "http://depot.example/bundles/B.iso";
// The name carries version 2.5.0, above the 2.4.0 of the tool page's type, so the run treats this
// package as a self-update.
const char* const kOwnPackage = "kavo-2.5.0.linux.x86_64.rpm";
// This is the path as the program sees it inside the sandbox; staged() reads the same directory
// from outside, under the state folder's "var-tmp".
const QString kStagingInside = QString::fromLatin1(kavotest::kStagingDirectory);

using kavotest::kInventory;
using kavotest::kMirelAnswers;
using kavotest::MirelScenario;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::readAll;

// The parse result is not looked at. Empty text leaves a null value, for which isMember() answers
// false and asString() gives an empty string, so callers need no check of their own.
Json::Value parsed(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// One kavo -stage: the state it starts from and what it left.
class StageRun
{
public:
    // Builds the state of a plain online request by the OS administrator with no retries and a
    // host that mounts the image by itself. Each case then changes only what it is about.
    StageRun()
    {
        // A non-fatal check, because gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(m_state.isValid() && m_trees.isValid());
        // A reference into m_rest, not a copy. The next statement replaces the whole page, so the
        // baseline can only be set after it.
        Json::Value& settings = m_rest["pages"][kSettings];
        settings = parsed(R"({"RequestStatus":"Pending","MessageID":"","AdditionalBaseline":"None",
            "OperationMode":"Online","RebootAllowed":false,"StageRetryCount":0,"StageRetryDelay":30,
            "EnableVantorQueuedUpdates":false,"DirectDeploy":false,"SaveLogs":false,"IgnoreWarnings":false,
            "TpmByPassFlag":false,"UriBaselineVersion":"",
            "RebootOptions":{"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":""}})");
        settings["UriBaseline"] = kUrl;
        // The tool page starts from the program's own schema resource, so a member added there
        // reaches these tests without a change here. The lines after it override just what a stage
        // run depends on.
        m_rest["pages"][kTool] =
            parsed(readAll(kavotest::sourceDir() + "/resources/schemas/KAVO.json").toStdString());
        m_rest["pages"][kTool]["StagingDirectory"] = kStagingInside.toStdString();
        m_rest["pages"][kTool]["OperationRequestor"] = "OS Administrator";
        // The settings page needs no entry here. The second provider slot stays free for
        // managerRequests().
        m_rest["providers"][0]["Resources"][0]["href"] = kTool;
        m_rest["providers"][0]["Resources"][0]["Type"] = "KAVO.v2_4_0";
        // The gate's "any other" row: an item in the queue that cannot be
        // read expanded.
        m_rest["taskQueue"]["items"][0]["State"] = "Pending";
        // The script answers the expanded read of the queue with status 500, and its count of 1000
        // is meant to outlast whatever number of times a run asks.
        Json::Value& unreadable = m_rest["scripts"][0];
        unreadable["method"] = "GET";
        unreadable["uri"] = "/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.";
        unreadable["status"] = 500;
        unreadable["times"] = 1000;
        m_rest["virtualMedia"]["host"]["view"] = "mount";
        // The path is the one inside the sandbox; run() writes the file from outside as
        // "tmp/bundle.iso" in the state folder.
        m_rest["virtualMedia"]["host"]["images"][kUrl] = "/tmp/bundle.iso";
    }

    // These three accessors hand out references into the start state. Changes count only before
    // run(), which writes the state to a file once.
    Json::Value& settings() { return m_rest["pages"][kSettings]; }
    Json::Value& tool() { return m_rest["pages"][kTool]; }
    Json::Value& rest() { return m_rest; }
    // Further switches of the simulator program.
    QStringList simulator;

    // Makes a new bundle tree and drops the one held before. The overload without an argument
    // dereferences what this one stored, so a case has to come through here first, usually by way
    // of unbranded() or brandedWithSelfDiscovery().
    kavotest::StageBundle& bundle(bool branded)
    {
        m_bundle.reset(new kavotest::StageBundle(m_trees.filePath(branded ? "branded" : "unbranded"), branded,
                                                 FAKE_MIREL));
        return *m_bundle;
    }
    kavotest::StageBundle& bundle() { return *m_bundle; }

    // A path of the sandbox's state folder.
    QString state(const QString& relative) const { return m_state.filePath(relative); }
    // Puts a file where the fake tools look for their answers, making the folders on the way. A
    // second call for the same path replaces the content, so a case can override an answer given
    // earlier.
    void answer(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(state("fakehost/answers/" + relative)).path());
        QFile file(state("fakehost/answers/" + relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    // The fake engine's dry run finds these packages and ends with exitCode.
    void dryRunFinds(const QStringList& packages, int exitCode = 0, bool signatureFailure = false) const
    {
        // The report is written by its path in the state folder, while the scenario on the next
        // line names it by kMirelAnswers, the folder as the fake engine sees it.
        answer("mirel/combined.xml", kavotest::combinedReport(packages, signatureFailure));
        answer("mirel/pass", MirelScenario().combined(QString(kMirelAnswers) + "/combined.xml").exit(exitCode).text());
    }

    // Runs kavo -stage, offline with QUELLAN=1.
    void run(bool offline = false)
    {
        // The image is made only now, so whatever a case removed from the tree or spoiled in it
        // after the helper built it is in the image too. makeIso needs the "tmp" folder to exist.
        if (m_bundle && !offline) {
            QString error;
            ASSERT_TRUE(QDir().mkpath(state("tmp")));
            ASSERT_TRUE(m_bundle->makeIso(state("tmp/bundle.iso"), &error)) << error.toStdString();
        }
        // Offline there is no image: the tree itself is laid where the booted medium would be
        // mounted.
        if (m_bundle && offline) {
            ASSERT_TRUE(copyTree(m_bundle->root(), state("mnt/boot")));
        }
        QFile restFile(state("tmp/rest-state.json"));
        QDir().mkpath(state("tmp"));
        // The file is closed before the sandbox starts, so that the simulator reads the complete
        // state and not what has left the buffer so far.
        ASSERT_TRUE(restFile.open(QIODevice::WriteOnly));
        restFile.write(QByteArray::fromStdString(Json::FastWriter().write(m_rest)));
        restFile.close();
        // At this scale a wait of 30 s, the retry delay in the settings, takes 30 * 0.05 = 1.5 s.
        QStringList options = {"--env", "KAVO_CLOCK_SCALE=0.05"};
        // Offline the log collector is bound read-only into the program's folder, which the case
        // with a failing offline run relies on to have logs to store.
        if (offline)
            options << "--env" << "QUELLAN=1" << "--ro-bind" << kavotest::sourceDir() + "/tests/host/tools/gatherlogs.sh"
                    << "/opt/kavo/bin/gatherlogs.sh";
        // Everything before "--" is read by the simulator wrapper and everything after it is the
        // command under test, so a case's extra switches have to be put in between. The journal
        // paths are inside the sandbox.
        const QStringList command = QStringList{kavotest::sourceDir() + "/tests/host/with-simulator", "--rest-state",
                                                "/tmp/rest-state.json", "--http-journal", "/tmp/http-journal.json",
                                                "--blob-journal", "/tmp/blob-journal.txt"}
                                    + simulator + QStringList{"--", "/opt/kavo/bin/kavo", "-stage"};
        const kavotest::SandboxRun sandbox = kavotest::runInSandbox(command, m_state.path(), options, 240000);
        // On status 125 the run is given up here: the ASSERT returns before the member exitCode is
        // set, which then keeps its -1, and no journal is read. The sandbox's error output is
        // shown instead.
        ASSERT_NE(sandbox.exitCode, 125) << sandbox.err.toStdString();
        exitCode = sandbox.exitCode;
        // Standard output comes first and the error output after it, so the text does not show how
        // the two interleaved. Checks on it look for content or count it, and do not compare
        // positions across the two.
        console = QString::fromUtf8(sandbox.out + sandbox.err);
        log = kavotest::probeLog(m_state.path(), "kavo_*.log");
        // The journal holds one JSON document per line. Skipping empty parts drops the piece after
        // the last line end, which would otherwise count as a request with a null value.
        for (const QString& line : QString::fromUtf8(readAll(state("tmp/http-journal.json"))).split('\n', Qt::SkipEmptyParts))
            m_journal.push_back(parsed(line.toStdString()));
    }

    // ---- What the run left ---------------------------------------------------
    int exitCode = -1;
    QString console;
    QString log;

    // The journal's requests of a method and URI (case ignored).
    std::vector<Json::Value> requests(const std::string& method, const char* uri) const
    {
        // The hits stay in the order they were sent. statuses(), additionalIds() and the checks
        // that pick the second PUT of the inventory all build on that.
        std::vector<Json::Value> found;
        for (const Json::Value& request : m_journal)
            if (request["method"].asString() == method
                && QString::fromStdString(request["uri"].asString()).compare(uri, Qt::CaseInsensitive) == 0)
                found.push_back(request);
        return found;
    }
    // The journal keeps a request's body as text inside its own JSON, hence the second parse.
    static Json::Value body(const Json::Value& request) { return parsed(request["body"].asString()); }

    // "Status MessageID" for every request status written, in order.
    std::vector<std::string> statuses() const
    {
        // The message ID is remembered across requests, because a PATCH may change the status
        // alone. After "Staging" with ID "Success", a PATCH holding only the status "Staged" is
        // listed as "Staged Success".
        std::vector<std::string> out;
        std::string messageId;
        for (const Json::Value& request : requests("PATCH", kSettings)) {
            const Json::Value patch = body(request);
            // The ID is taken before the status, so a PATCH that carries both is paired with its
            // own ID and not with the one before.
            if (patch.isMember("MessageID"))
                messageId = patch["MessageID"].asString();
            if (patch.isMember("RequestStatus"))
                out.push_back(patch["RequestStatus"].asString() + " " + messageId);
        }
        return out;
    }
    // Every list of additional message IDs written, as "Id[arg|arg] ..."
    // without the registry prefix and the empty fillers.
    std::vector<std::string> additionalIds() const
    {
        // Each PATCH that has the member gives one entry, even when its list holds nothing but
        // fillers; that entry is an empty string. A PATCH without the member gives none, so back()
        // is the last list really written.
        std::vector<std::string> out;
        for (const Json::Value& request : requests("PATCH", kSettings)) {
            const Json::Value patch = body(request);
            if (!patch.isMember("AdditionalMessageIDs"))
                continue;
            out.push_back(kavotest::joinedMessageIds(patch["AdditionalMessageIDs"]));
        }
        return out;
    }
    // PATCHes of the DVD drive that insert an image, and that eject one.
    int drive(bool inserting) const
    {
        // Each PATCH of the drive counts on exactly one side: a non-empty string as image is an
        // insert, and a null, empty or absent one is an eject. The refused attempts count as
        // inserts as well.
        int n = 0;
        for (const Json::Value& request : requests("PATCH", kDvd)) {
            const Json::Value image = body(request)["Image"];
            n += (image.isString() && !image.asString().empty()) == inserting ? 1 : 0;
        }
        return n;
    }
    // The staging directory's top level, less the marker kavo keeps there.
    QStringList staged() const
    {
        // Hidden entries are listed too, so a leftover dot file shows. A directory that does not
        // exist gives an empty list just as a cleared one does.
        QStringList names = QDir(state("var-tmp/kavo/stagingdirectory"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        // Without this a cleared directory would still hold one name, and the comparisons with an
        // empty list would fail.
        names.removeOne(kavotest::kStagingMarker);
        return names;
    }
    std::string journalText() const { return readAll(state("tmp/http-journal.json")).toStdString(); }

    // The GETs the road sent after the first fetches of the namespaces (the
    // road begins by clearing the system inventory), leaving out the fresh
    // copy of the settings that removing a member reads right before it
    // PUTs the page back.
    std::vector<std::string> laterGets() const
    {
        // URIs come out in lower case and repeated reads stay in, so a caller can compare the
        // whole sequence. A run without a PUT of the inventory never sets `started` and gives an
        // empty list.
        std::vector<std::string> out;
        bool started = false;
        for (size_t k = 0; k < m_journal.size(); ++k) {
            const Json::Value& request = m_journal[k];
            const std::string method = request["method"].asString();
            const QString uri = QString::fromStdString(request["uri"].asString());
            // Once set, the flag stays set, so the later PUT with the dry run's document changes
            // nothing. The PUT itself is not listed, as only GETs pass the next check.
            started |= method == "PUT" && uri.compare(kInventory, Qt::CaseInsensitive) == 0;
            if (!started || method != "GET")
                continue;
            // A GET of the settings is taken for the first half of a removal only when the very
            // next request in the journal PUTs the same page. The bound on k + 1 has to be tested
            // before the element is read.
            const bool removal = uri.compare(kSettings, Qt::CaseInsensitive) == 0 && k + 1 < m_journal.size()
                                 && m_journal[k + 1]["method"].asString() == "PUT"
                                 && QString::fromStdString(m_journal[k + 1]["uri"].asString())
                                            .compare(kSettings, Qt::CaseInsensitive) == 0;
            if (!removal)
                out.push_back(uri.toLower().toStdString());
        }
        return out;
    }

private:
    // Copies a tree depth first and stops at the first failure, leaving what was copied so far.
    // QFile::copy does not overwrite, so the target must not hold these files yet. Hidden entries
    // are not listed and so not copied.
    static bool copyTree(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString target = to + "/" + entry.fileName();
            // The conditional picks the way by kind: a folder recurses, a file is copied and then
            // given its source's permissions, so the engine and the scripts can still be executed
            // in the copy.
            if (entry.isDir() ? !copyTree(entry.filePath(), target)
                              : !(QFile::copy(entry.filePath(), target)
                                  && QFile::setPermissions(target, entry.permissions())))
                return false;
        }
        return true;
    }

    // Both folders are deleted with the object. The checks read files through state(), so a
    // StageRun has to live until its last check is done, which is why the tests keep the runs in a
    // vector.
    QTemporaryDir m_state;
    // The bundle trees lie apart from the state folder, the only one of the two handed to the
    // sandbox. The program therefore meets a bundle only as an image or as the offline copy.
    QTemporaryDir m_trees;
    Json::Value m_rest;
    // Declared after m_trees and so destroyed before it, while the folder holding its tree still
    // exists.
    std::unique_ptr<kavotest::StageBundle> m_bundle;
    std::vector<Json::Value> m_journal;
};

std::string joined(const QStringList& names)
{
    return names.join(' ').toStdString();
}

// The branded bundle with the program's own package, a signed RPM and a
// listed KZEXE, all named by its bundle database.
void brandedWithSelfDiscovery(StageRun& run)
{
    // A failed ASSERT leaves only this helper, not the case that called it. The tests notice it
    // afterwards through HasFatalFailure().
    kavotest::StageBundle& tree = run.bundle(true);
    ASSERT_TRUE(tree.addPackage("kavo-dev-known1.rpm", kOwnPackage));
    ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", "p1.rpm"));
    ASSERT_TRUE(tree.addPackage("a.kzexe"));
    // The list is written after the packages it names have been added, and uses their names in the
    // bundle, not those of the fixtures they were made from.
    ASSERT_TRUE(tree.writeSelfDiscovery({kOwnPackage, "p1.rpm", "a.kzexe"}));
    // Signing comes last here. A case that wants a bad engine spoils it after this helper has
    // returned, so that the signature no longer fits.
    ASSERT_TRUE(tree.signEngine());
}

void unbranded(StageRun& run)
{
    // Two packages go in, while the cases let the dry run find only "u1.rpm". What is staged then
    // shows whether the choice followed the dry run or took the whole bundle.
    kavotest::StageBundle& tree = run.bundle(false);
    ASSERT_TRUE(tree.addPackage("kavo-dev-known2.rpm", "u1.rpm"));
    ASSERT_TRUE(tree.addPackage("kavo-dev-known3.rpm", "u2.rpm"));
    ASSERT_TRUE(tree.signEngine());
}

// The infrastructure manager owns the request: its server settings hold
// `document`.
void managerRequests(StageRun& run, const char* document)
{
    // With this requestor the request is taken from the manager's page instead of the settings
    // page, so that page needs its own baseline.
    run.tool()["OperationRequestor"] = "ZorbHalyard";
    // The second provider entry points at the server settings collection; the page with the
    // request lies one level below it.
    run.rest()["providers"][1]["Resources"][0]["href"] = "/redfish/v1/systems/1/zorbserversettings/";
    run.rest()["pages"][kManagerPage] = parsed(document);
    // These two members are set after the assignment above, which replaces the page with the
    // case's document. The documents leave them out, and so test only install type and state.
    run.rest()["pages"][kManagerPage]["EnableVantorQueuedUpdates"] = false;
    run.rest()["pages"][kManagerPage]["BaselineUri"] = kUrl;
}

const QString kEngineFilesBranded = "MIRELRegistryEN.json brisel gatherlogs.sh libbrisel64.so";

} // namespace

// What the DVD drive holds when "kavo -stage" comes to insert the bundle.
// Another's image (through a remote console, or by its URI with a login)
// makes the drive busy: no PATCH of the drive at all, VirtualMediaBusy, no
// mount progress message, and the console and the log name the drive and
// the image, its login masked. The program's own image, an empty drive and
// one "Inserted" without an image stage, and the bundle is ejected.
TEST(StageCommand, WhatTheDriveHolds)
{
    // The helper is given this test's URL and ending, so that its state with the program's own
    // image holds exactly the image the settings name.
    const std::vector<kavotest::DriveState> states = kavotest::driveStates(kUrl, ".iso");
    const size_t count = states.size();
    // The vector has its full size before the runs start, so each run fills its own slot and no
    // slot moves while others are being filled.
    std::vector<std::unique_ptr<StageRun>> runs(count);
    kavotest::runSideBySide(count, [&](size_t i) {
        SCOPED_TRACE(states[i].name);
        runs[i].reset(new StageRun);
        StageRun& run = *runs[i];
        unbranded(run);
        run.dryRunFinds({"u1.rpm"});
        // The drive as it stands when empty; holding() then puts the state under test on top of
        // it. The document replaces the simulator's own page for the drive.
        Json::Value drive = parsed(R"({"Id": "2", "Name": "Virtual CD/DVD", "MediaTypes": ["CD", "DVD"],
                                       "Image": null, "Inserted": false, "WriteProtected": true})");
        drive["@odata.id"] = kDvd;
        run.rest()["documents"][kDvd] = kavotest::holding(drive, states[i]);
        run.run();
    });
    // After a fatal failure a slot may be unset or its journal unread, so nothing is judged.
    if (testing::Test::HasFatalFailure())
        return;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(states[i].name);
        const StageRun& run = *runs[i];
        bool mounted = false;
        // rfind with position 0 tests whether the text starts with the ID, whatever arguments
        // follow it. One such list among all those written is enough.
        for (const std::string& ids : run.additionalIds())
            mounted |= ids.rfind("VirtualMediaMountSuccesfull", 0) == 0;
        EXPECT_EQ(mounted, !states[i].busy());
        // Also when the drive already holds the program's own image, exactly one insert and one
        // eject are expected, the same as for an empty drive.
        if (!states[i].busy()) {
            EXPECT_EQ(run.exitCode, 0) << run.console.toStdString() << run.log.toStdString();
            EXPECT_EQ(run.statuses(), (std::vector<std::string>{"Staging Success", "Staged Success"}));
            EXPECT_EQ(run.drive(true), 1);
            EXPECT_EQ(run.drive(false), 1);
            continue;
        }
        // `shown` is the image as it may appear to a reader, with the login already masked. The
        // whole sentence is compared, so it fails both on a wrong drive and on an unmasked login.
        const QString refusal = QStringLiteral("Virtual media %1 is in use: it holds the image %2; nothing is inserted")
                                    .arg(kDvd, QString::fromStdString(states[i].shown));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.statuses(), (std::vector<std::string>{"Staging Success", "StageFailed VirtualMediaBusy"}));
        // Zero counts refused attempts too: the program has to find out by reading the drive,
        // before it sends anything to it.
        EXPECT_EQ(run.drive(true), 0);
        EXPECT_EQ(run.drive(false), 0);
        EXPECT_TRUE(run.console.contains("Vantor Virtual Media is busy")) << run.console.toStdString();
        EXPECT_TRUE(run.console.contains(refusal)) << run.console.toStdString();
        // Exactly one error record is expected, so a refusal repeated for each attempt would show
        // here.
        EXPECT_EQ(kavotest::logCountInFiles(run.state("var-tmp/kavo"), "kavo_*.log", "ERROR", refusal), 1)
            << run.log.toStdString();
        EXPECT_FALSE(run.console.contains(kavotest::kDriveImagePassword)
                     || run.log.contains(kavotest::kDriveImagePassword));
    }
}

// Every road case: the statuses written with their message IDs (the
// RetCode's name), the last additional message IDs with their arguments, the
// exit status, inserts and ejects, and the staging directory afterwards.
TEST(StageCommand, RoadCases)
{
    // One row holds the start state, the expected end and a further check, which may be left
    // empty. The rows share nothing but constants, so their order is free and a new one can go
    // anywhere.
    struct Case
    {
        const char* name;
        std::function<void(StageRun&)> setUp;
        bool offline;
        int exitStatus;          // 0 for 33, else 1; the RetCode shows as the status's message ID
        std::vector<std::string> statuses;
        std::string lastIds;     // the last additional message IDs written
        int attempts;            // mount attempts logged (the adapter repeats a refused insert on its own)
        int ejects;              // PATCHes of the DVD drive that eject
        std::function<void(const StageRun&)> check;   // what the staging directory holds, and more
    };
    // The two writes of a successful run. Cases that find nothing to stage end in "Activated"
    // instead, also with exit status 0.
    const std::vector<std::string> staged = {"Staging Success", "Staged Success"};
    const Case cases[] = {
        {"branded with the self-discovery list",
         [](StageRun& run) {
             brandedWithSelfDiscovery(run);
             run.dryRunFinds({kOwnPackage, "p1.rpm", "a.kzexe"});
         },
         false, 0, staged, "StageComponent[kavo-2.5.0.linux.x86_64.rpm,p1.rpm,a.kzexe]", 1, 1,
         [](const StageRun& run) {
             // The names cover what comes with a package, its signature and configuration files,
             // and what the engine needs, as well as the packages themselves.
             const QStringList names = run.staged();
             for (const char* name : {kOwnPackage, "p1.rpm", "a.kzexe", "p1.rpm.compsig", "p1_conf", "bp2026.xml",
                                      "MIRELRegistryEN.json", "x64", "gatherlogs.sh", "zorbmirel740_b1.txt"})
                 EXPECT_TRUE(names.contains(name)) << name << ": " << joined(names);
             EXPECT_FALSE(names.contains("db")) << "the bundle database goes once the list is read";
             const std::vector<Json::Value> versions = run.requests("PATCH", kSettings);
             // The version may come in any of the PATCHes, so the flag collects over them all
             // instead of fixing the request that carries it.
             bool versionWritten = false;
             for (const Json::Value& request : versions)
                 versionWritten |= StageRun::body(request)["UriBaselineVersion"].asString() == "2026.12.0 3";
             EXPECT_TRUE(versionWritten);
             EXPECT_TRUE(run.console.contains("Staged 3 components to [/var/tmp/kavo/stagingdirectory]"))
                 << run.console.toStdString();
             // Three separate flags, because the members need not arrive in one PATCH. Each must
             // have been written at some time during the run.
             bool selfUpdate = false, name = false, pending = false;
             for (const Json::Value& request : run.requests("PATCH", kTool)) {
                 const Json::Value patch = StageRun::body(request);
                 selfUpdate |= patch["IsSelfUpdate"].asBool();
                 name |= patch["KavoCompName"].asString() == kOwnPackage;
                 pending |= patch["SelfUpdateStatus"].asString() == "Pending";
             }
             EXPECT_TRUE(selfUpdate && name && pending);
             const std::vector<Json::Value> puts = run.requests("PUT", kInventory);
             // Fatal, because the next lines read the second element, which would be out of range
             // if there were fewer.
             ASSERT_EQ(puts.size(), 2u) << "cleared once, then the dry run's document";
             // The dry run's document whole: its counts and every component.
             const Json::Value inventory = StageRun::body(puts[1]);
             EXPECT_EQ(inventory["ComponentCount"].asInt(), 3);
             EXPECT_EQ(inventory["NodeStatus"].asString(), "ReadyToDeploy");
             std::vector<std::string> files;
             for (const Json::Value& component : inventory["ComponentInventory"])
                 files.push_back(component["ComponentFileName"].asString());
             // Sorted, so that the order in which the inventory lists its components does not
             // matter. "a.kzexe" comes before the "kavo-" name, and that before "p1.rpm".
             std::sort(files.begin(), files.end());
             EXPECT_EQ(files, (std::vector<std::string>{"a.kzexe", kOwnPackage, "p1.rpm"}));
             // The progress messages in their order.
             std::vector<std::string> heads;
             // Only the ID before the bracket is kept:
             // "StageComponent[kavo-2.5.0.linux.x86_64.rpm,p1.rpm,a.kzexe]" becomes
             // "StageComponent".
             for (const std::string& ids : run.additionalIds())
                 heads.push_back(ids.substr(0, ids.find('[')));
             const std::vector<std::string> progress = {"VirtualMediaMountSuccesfull", "CopyingRequiredFiles",
                                                        "LaunchMirelStaging", "StageComponent"};
             // Each search starts where the previous step was found, so a step written too early
             // is not found and the check fails. The count beside it rejects a step written twice.
             // Lists with other IDs may lie in between.
             auto at = heads.begin();
             for (const std::string& step : progress) {
                 EXPECT_EQ(std::count(heads.begin(), heads.end(), step), 1) << step;
                 at = std::find(at, heads.end(), step);
                 EXPECT_NE(at, heads.end()) << step;
             }
             // The requests of the road: the reboot options left alone, and
             // after the first fetches no GET but the insert's one lookup of
             // the drive and the reads of what it holds before the insert
             // and before the eject.
             for (const Json::Value& request : run.requests("PATCH", kSettings))
                 EXPECT_FALSE(StageRun::body(request).isMember("RebootOptions"));
             EXPECT_EQ(run.laterGets(),
                       (std::vector<std::string>{"/redfish/v1/managers/", "/redfish/v1/managers/1/",
                                                 "/redfish/v1/managers/1/virtualmedia/",
                                                 "/redfish/v1/managers/1/virtualmedia/1/",
                                                 "/redfish/v1/managers/1/virtualmedia/2/",
                                                 "/redfish/v1/managers/1/virtualmedia/2/",
                                                 "/redfish/v1/managers/1/virtualmedia/2/"}));
         }},
        {"a login in the baseline shows only masked",
         [](StageRun& run) {
             unbranded(run);
             // The password itself holds "/", "@" and ":". Masking has to reach the last "@"
             // before the host: a cut at the first one would leave "s:w" readable, and one at the
             // "/" would miss the rest altogether.
             const char* const url = "https://admin:p=a/s@s:w@depot.example/bundles/B.iso";
             run.settings()["UriBaseline"] = url;
             // The host looks the image up by the URL it is given at the insert, which includes
             // the login, so the full text is needed as key.
             run.rest()["virtualMedia"]["host"]["images"][url] = "/tmp/bundle.iso";
             run.dryRunFinds({"u1.rpm"});
         },
         false, 0, staged, "StageComponent[u1.rpm]", 1, 1,
         [](const StageRun& run) {
             const QString password = "p=a/s@s:w";
             EXPECT_FALSE(run.console.contains(password)) << run.console.toStdString();
             EXPECT_FALSE(run.log.contains(password));
             EXPECT_TRUE(run.console.contains("Mounting Baseline URI https://<********>depot.example/bundles/B.iso..."));
             // In clear only in "UriBaseline" and in the insert.
             for (const char* method : {"PATCH", "PUT", "POST"})
                 for (const char* uri : {kSettings, kTool, kInventory, kDvd})
                     for (const Json::Value& request : run.requests(method, uri)) {
                         Json::Value body = StageRun::body(request);
                         const bool insert = std::string(uri) == kDvd && body["Image"].isString();
                         // The member that may hold the login is taken out of the copy first; a
                         // hit in what remains is a leak into some other member. The insert is
                         // left out of the search as a whole.
                         body.removeMember("UriBaseline");
                         if (!insert) {
                             EXPECT_EQ(Json::FastWriter().write(body).find(password.toStdString()), std::string::npos)
                                 << method << " " << uri;
                         }
                     }
         }},
        {"unbranded: copied after the dry run",
         [](StageRun& run) {
             unbranded(run);
             run.dryRunFinds({"u1.rpm"});
         },
         false, 0, staged, "StageComponent[u1.rpm]", 1, 1,
         [](const StageRun& run) {
             const QStringList names = run.staged();
             EXPECT_TRUE(names.contains("u1.rpm") && names.contains("u1.rpm.compsig")) << joined(names);
             EXPECT_FALSE(names.contains("u2.rpm")) << "only the applicable package";
         }},
        {"nothing applicable",
         [](StageRun& run) {
             unbranded(run);
             // An empty report together with exit status 3 stands for a dry run without findings.
             // The road counts it as success, so no component message follows
             // "LaunchMirelStaging".
             run.dryRunFinds({}, 3);
         },
         false, 0, {"Staging Success", "Activated Success"}, "LaunchMirelStaging[]", 1, 1,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("No applicable components found"));
             const std::vector<Json::Value> puts = run.requests("PUT", kInventory);
             ASSERT_EQ(puts.size(), 2u) << "the inventory is still written";
             EXPECT_EQ(StageRun::body(puts[1])["ComponentCount"], 0);
         }},
        // The download finds nothing to stage and ends the road; the tidy
        // after the self-discovery list finds no bundle description left.
        {"a direct deployment whose install set the bundle lacks",
         [](StageRun& run) {
             brandedWithSelfDiscovery(run);
             run.settings()["DirectDeploy"] = true;
             // The set names a package the bundle does not have. No dry run is scripted, since the
             // run must end before the engine is asked; the last check looks for the missing
             // console line.
             run.settings()["InstallSet"][0]["InstallComponent"] = "absent.rpm";
         },
         false, 0, {"Staging Success", "Activated Success"}, "CopyingRequiredFiles[]", 1, 1,
         [](const StageRun& run) {
             EXPECT_FALSE(run.log.contains("Failed to delete")) << run.log.toStdString();
             EXPECT_FALSE(run.staged().contains("db")) << joined(run.staged());
             EXPECT_FALSE(run.console.contains("Analyzing applicable components..."));
         }},
        {"offline: no mount, no eject",
         [](StageRun& run) {
             unbranded(run);
             // Both switches are needed: the settings have to say "Offline" here, and the case's
             // `offline` flag makes run() lay out the tree and set the environment.
             run.settings()["OperationMode"] = "Offline";
             run.dryRunFinds({"u1.rpm"});
         },
         true, 0, staged, "StageComponent[u1.rpm]", 0, 0,
         [](const StageRun& run) { EXPECT_TRUE(run.staged().contains("u1.rpm")) << joined(run.staged()); }},
        {"capitals in scheme and ending are accepted",
         [](StageRun& run) {
             unbranded(run);
             run.settings()["UriBaseline"] = "HTTPS://depot.example/bundles/B.ISO";
             // The images are keyed by the URL as written, so the capitals have to be repeated
             // here.
             run.rest()["virtualMedia"]["host"]["images"]["HTTPS://depot.example/bundles/B.ISO"] = "/tmp/bundle.iso";
             run.dryRunFinds({"u1.rpm"});
         },
         false, 0, staged, "StageComponent[u1.rpm]", 1, 1, nullptr},
        {"the manager's settings are not understood",
         [](StageRun& run) {
             unbranded(run);
             // The unknown member makes the whole page unusable, although its other members are
             // valid. The failure comes before "Staging" is ever written.
             managerRequests(run, R"({"InstallType":"FirmwareOnly","Unknown":1,"InstallState":{"State":"Pending"}})");
         },
         false, 1, {"StageFailed UnknownDataInZorbServerSettings"}, "", 0, 0, nullptr},
        {"the manager changes its request while Staging is written",
         [](StageRun& run) {
             unbranded(run);
             managerRequests(run, R"({"InstallType":"FirmwareOnly","InstallState":{"State":"Pending"}})");
             // The edit is tied to the PUT that clears the inventory, the road's first step. The
             // manager's page then turns from "Pending" to "Idle" behind the program's back, after
             // it has read the request and before anything is mounted.
             Json::Value& edit = run.rest()["edits"][0];
             edit["method"] = "PUT";
             edit["uri"] = kInventory;
             edit["target"] = kManagerPage;
             edit["document"] = parsed(R"({"InstallState":{"State":"Idle"}})");
         },
         // The mirror records the manager's change as the request's failure.
         false, 1, {"Staging Success", "StageFailed Success"}, "Success[]", 0, 0,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("Operation request was changed unexpectedly while processing previous "
                                              "request. stage failed"))
                 << run.console.toStdString();
             EXPECT_FALSE(run.console.contains("Staging in progress..."));
         }},
        {"the staging directory cannot be cleared",
         [](StageRun& run) {
             unbranded(run);
             // The directory is made beforehand with read, write and execute allowed to everybody,
             // and the program declines to clear it. The run ends before "Staging" is written,
             // hence a single status and no mount attempt.
             QDir().mkpath(run.state("var-tmp/kavo/stagingdirectory"));
             QFile::setPermissions(run.state("var-tmp/kavo/stagingdirectory"), QFileDevice::Permissions(0x7777));
         },
         false, 1, {"StageFailed ClearStagingFailed"}, "", 0, 0, nullptr},
        // The settings' own check refuses such a baseline as the namespace
        // is read, before the road (its refusal: tests/staging/StageRoadTest).
        {"another scheme: refused by the settings check, its login masked",
         [](StageRun& run) {
             unbranded(run);
             // The check below looks for the fragment "p=ss" and not the whole password, so a
             // login masked only in part is caught too.
             run.settings()["UriBaseline"] = "ftp://user:p=ss/w@rd:x@depot.example/B.iso";
         },
         false, 1, {}, "", 0, 0,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("Baselineuri value must start with http/https and end with .iso"));
             EXPECT_FALSE(run.console.contains("p=ss")) << run.console.toStdString();
             EXPECT_FALSE(run.log.contains("p=ss"));
         }},
        {"another ending: refused by the settings check",
         [](StageRun& run) {
             unbranded(run);
             run.settings()["UriBaseline"] = "http://depot.example/B.img";
         },
         false, 1, {}, "", 0, 0,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("Baselineuri value must start with http/https and end with .iso"));
         }},
        // "None" is the one baseline the settings check lets through that
        // names no bundle image.
        {"no baseline named",
         [](StageRun& run) {
             unbranded(run);
             // Unlike the two refusals above, this one happens on the road itself: "Staging" has
             // been written by then, and the detail carries the baseline as its argument.
             run.settings()["UriBaseline"] = "None";
         },
         false, 1, {"Staging Success", "StageFailed InvalidBaselineUri"}, "InvalidBaselineUriDetail[None]", 0, 0,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("Invalid baselineuri provided. Staging failed")) << run.console.toStdString();
         }},
        {"no retries: one attempt, no retry message",
         [](StageRun& run) {
             unbranded(run);
             // The retry count is 0 from the constructor. One logged mount attempt is expected
             // even though the adapter may send several inserts for it.
             run.rest()["virtualMedia"]["connectionLimitReached"] = true;
         },
         // No mount progress message: the last additional IDs are the
         // ones "Staging" was written with.
         false, 1, {"Staging Success", "StageFailed VirtualMediaBusy"}, "Success[]", 1, 0,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("Vantor Virtual Media is busy"));
             EXPECT_FALSE(run.console.contains("Mount attempt failed"));
         }},
        {"busy throughout three retries",
         [](StageRun& run) {
             unbranded(run);
             // Three retries make four attempts in all, since the first is not a retry. Only the
             // waits in between are announced, so there are three messages.
             run.settings()["StageRetryCount"] = 3;
             run.rest()["virtualMedia"]["connectionLimitReached"] = true;
         },
         false, 1, {"Staging Success", "StageFailed VirtualMediaBusy"}, "VirtualMediaMountRetry[]", 4, 0,
         [](const StageRun& run) {
             for (int retry = 1; retry <= 3; ++retry)
                 EXPECT_TRUE(run.console.contains(QString("Mount attempt failed sleeping for 30 seconds before retry "
                                                          "%1 out of total 3 retries.").arg(retry)));
             // The logged retry count is what is left after the attempt: attempt 1 shows 3 and
             // attempt 4 shows 0.
             for (int attempt = 1; attempt <= 4; ++attempt)
                 EXPECT_TRUE(run.log.contains(QString("Baseline URI [B.iso] mount attempt %1 retry count %2")
                                                  .arg(attempt).arg(4 - attempt)));
             int retries = 0, mounted = 0;
             for (const std::string& ids : run.additionalIds()) {
                 retries += ids == "VirtualMediaMountRetry[]" ? 1 : 0;
                 mounted += ids == "VirtualMediaMountSuccesfull[]" ? 1 : 0;
             }
             EXPECT_EQ(retries, 3);
             EXPECT_EQ(mounted, 0) << "no mount succeeded";
         }},
        {"busy, then inserted",
         [](StageRun& run) {
             unbranded(run);
             // Of the two retries allowed only one is used. The three refused inserts make up
             // mount attempt 1, and the fourth insert goes through as attempt 2.
             run.settings()["StageRetryCount"] = 2;
             // Every insert the adapter sends for the first attempt.
             run.rest()["virtualMedia"]["refuseInserts"] = 3;
             run.dryRunFinds({"u1.rpm"});
         },
         false, 0, staged, "StageComponent[u1.rpm]", 2, 1,
         [](const StageRun& run) {
             EXPECT_EQ(run.console.count("Vantor Virtual Media is busy"), 1);
             EXPECT_EQ(run.console.count("Mount attempt failed"), 1);
         }},
        {"the host never sees the image",
         [](StageRun& run) {
             unbranded(run);
             // The insert succeeds but nothing appears on the host. No mount message is written,
             // so the IDs that came with "Staging" stay the last ones.
             run.rest()["virtualMedia"]["host"]["view"] = "none";
         },
         false, 1, {"Staging Success", "StageFailed VirtualMediaMountingFailed"}, "Success[]", 1, 1,
         [](const StageRun&) {}},   // the mounter's own eject of what the host never showed
        {"not a bundle",
         [](StageRun& run) {
             unbranded(run);
             // The bundle description is what marks a tree as a bundle. It can be removed here
             // because the image is made later, in run().
             run.bundle().remove("bp2026.xml");
         },
         false, 1, {"Staging Success", "StageFailed BaselineUriIsNotAnFennic"},
         "BaselineUriIsNotAnFennicDetail[http://depot.example/bundles/B.iso]", 1, 1, nullptr},
        {"no engine in the bundle",
         [](StageRun& run) {
             unbranded(run);
             run.bundle().remove("x64/mirel_bin_x64");
         },
         false, 1, {"Staging Success", "StageFailed ZorbMirelExecutionError"}, "", 1, 1, nullptr},
        {"the staging directory cannot be made",
         [](StageRun& run) {
             unbranded(run);
             QDir().mkpath(run.state("var-tmp"));
             // The staging path leads through this regular file, so the directory cannot be made
             // whatever rights the program has.
             QFile blocker(run.state("var-tmp/blocker"));
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             run.tool()["StagingDirectory"] = "/var/tmp/blocker/staging";
         },
         false, 1, {"Staging Success", "StageFailed StagingDirectoryCreationFailed"},
         "StagingDirectoryCreationFailedDetail[/var/tmp/blocker/staging]", 1, 1, nullptr},
        {"too little room for the engine",
         [](StageRun& run) {
             unbranded(run);
             // The fake df reports 1000 blocks of 1024 bytes available, 1,024,000 bytes in all.
             // The expected text stops after the "|" because the size needed depends on the
             // engine.
             run.answer("df/-P.out", "Filesystem 1024-blocks Used Available Capacity Mounted on\n"
                                     "datastore1 2000 1000 1000 50% /vmfs/volumes/datastore1\n");
             run.answer("df/-P.rc", "0");
         },
         false, 1, {"Staging Success", "StageFailed InsufficientDiskSpace"},
         "InsufficientDiskSpaceDetail[/var/tmp/kavo/stagingdirectory|", 1, 1, nullptr},
        {"the engine changed after signing",
         [](StageRun& run) {
             unbranded(run);
             // This has to come after unbranded(), which signs the engine: the signature was right
             // and the file has changed since.
             run.bundle().spoilEngine();
         },
         false, 1, {"Staging Success", "StageFailed MirelSecurityVerficationFailed"}, "CopyingRequiredFiles[]", 1, 1,
         [](const StageRun& run) { EXPECT_EQ(run.staged(), QStringList()) << "cleared after the failure"; }},
        {"an engine older than 7.4",
         [](StageRun& run) {
             unbranded(run);
             run.answer("mirel/version", "Mirel Manager 7.3.0");
         },
         false, 1, {"Staging Success", "StageFailed ZorbMirelVersionMismatch"}, "CopyingRequiredFiles[]", 1, 1,
         nullptr},
        {"an engine older than 8.1 in a higher security state",
         [](StageRun& run) {
             unbranded(run);
             // 7.5.0 is above the 7.4 that the case before tests, so only the security state, with
             // its demand for 8.1, can be the reason for the refusal.
             run.answer("mirel/version", "Mirel Manager 7.5.0");
             run.simulator << "--security-state" << "4";
         },
         false, 1, {"Staging Success", "StageFailed MirelVersionMismatchInHighSecurityMode"}, "CopyingRequiredFiles[]",
         1, 1, nullptr},
        {"the engine's version cannot be read",
         [](StageRun& run) {
             brandedWithSelfDiscovery(run);
             // The file is empty, so it is its presence that matters. An unbranded bundle in the
             // same state ends with another message ID, tested further down.
             run.answer("mirel/version.hang", "");
         },
         false, 1, {"Staging Success", "StageFailed ZorbMirelExecutionError"}, "CopyingRequiredFiles[]", 1, 1,
         nullptr},
        {"an unsigned package",
         [](StageRun& run) {
             brandedWithSelfDiscovery(run);
             ASSERT_TRUE(run.bundle().addPackage("kavo-dev-unsigned.rpm", "u9.rpm"));
             ASSERT_TRUE(run.bundle().addPackage("ba.kzexe"));
             // The list is written anew with "ba.kzexe" in place of "a.kzexe", because the
             // helper's list does not know the packages added here.
             ASSERT_TRUE(run.bundle().writeSelfDiscovery({kOwnPackage, "p1.rpm", "ba.kzexe"}));
         },
         false, 1, {"Staging Success", "StageFailed CompSecurityVerficationFailed"}, "CopyingRequiredFiles[]", 1, 1,
         [](const StageRun& run) { EXPECT_EQ(run.staged(), QStringList()) << "cleared after the failure"; }},
        {"the dry run fails: the engine's error code",
         [](StageRun& run) {
             unbranded(run);
             run.answer("mirel/exec.xml", "<executiondetails><startuperror>true</startuperror>"
                                          "<errorreport><errorcode>MIREL-E-0042</errorcode></errorreport>"
                                          "</executiondetails>");
             // The engine ends with 255 and its execution report carries the error code, which is
             // expected to come through as the additional message ID.
             run.answer("mirel/pass", MirelScenario().execLast(QString(kMirelAnswers) + "/exec.xml").exit(255).text());
         },
         false, 1, {"Staging Success", "StageFailed MirelInventoryFailed"}, "MIREL-E-0042[]", 1, 1, nullptr},
        {"the branded engine's dry run fails: its error code",
         [](StageRun& run) {
             brandedWithSelfDiscovery(run);
             run.answer("mirel/exec.xml", "<executiondetails><startuperror>true</startuperror>"
                                          "<errorreport><errorcode>MIREL-E-0043</errorcode></errorreport>"
                                          "</executiondetails>");
             // The same failure as in the case before but with a branded bundle, which ends in a
             // message ID of its own. The differing error code shows that the ID was read from
             // this run's report.
             run.answer("mirel/pass", MirelScenario().execLast(QString(kMirelAnswers) + "/exec.xml").exit(255).text());
         },
         false, 1, {"Staging Success", "StageFailed ZorbMirelInventoryFailed"}, "MIREL-E-0043[]", 1, 1, nullptr},
        {"the unbranded engine's version cannot be read",
         [](StageRun& run) {
             unbranded(run);
             run.answer("mirel/version.hang", "");
         },
         false, 1, {"Staging Success", "StageFailed MirelExecutionError"}, "CopyingRequiredFiles[]", 1, 1, nullptr},
        {"the inventory reports a signature failure",
         [](StageRun& run) {
             unbranded(run);
             // The engine itself ends with 0 and the failure stands only in its report. "Staged"
             // has been written by the time the report is judged, so a third status follows it.
             run.dryRunFinds({"u1.rpm"}, 0, true);
         },
         false, 1, {"Staging Success", "Staged Success", "StageFailed CompSecurityVerficationFailed"}, "", 1, 1,
         [](const StageRun& run) { EXPECT_EQ(run.staged(), QStringList()) << "cleared after the failure"; }},
        {"offline: a failure puts the logs into the BLOB store",
         [](StageRun& run) {
             unbranded(run);
             run.settings()["OperationMode"] = "Offline";
             // Any failure would do here; a missing bundle description is one that comes early.
             // Nothing was inserted, so nothing is ejected either.
             run.bundle().remove("bp2026.xml");
         },
         true, 1, {"Staging Success", "StageFailed BaselineUriIsNotAnFennic"},
         "BaselineUriIsNotAnFennicDetail[http://depot.example/bundles/B.iso]", 0, 0,
         [](const StageRun& run) {
             EXPECT_TRUE(run.console.contains("Successful collection of gatherlogs during offline mode"))
                 << run.console.toStdString();
             EXPECT_TRUE(readAll(run.state("tmp/blob-journal.txt")).contains("write"));
         }},
    };
    const size_t count = std::size(cases);
    std::vector<std::unique_ptr<StageRun>> runs(count);
    // The runs only gather results here; judging waits until all have ended, so failures are
    // reported in the order of the table.
    kavotest::runSideBySide(count, [&](size_t i) {
        SCOPED_TRACE(cases[i].name);
        runs[i].reset(new StageRun);
        cases[i].setUp(*runs[i]);
        runs[i]->run(cases[i].offline);
    });
    // A failed ASSERT in a helper or in run() leaves a run half done, and judging it would only
    // add misleading failures.
    if (testing::Test::HasFatalFailure())
        return;
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const StageRun& run = *runs[i];
        EXPECT_EQ(run.exitCode, c.exitStatus) << run.console.toStdString() << run.log.toStdString();
        EXPECT_EQ(run.statuses(), c.statuses) << run.console.toStdString();
        const std::vector<std::string> ids = run.additionalIds();
        // A detail whose argument the case cannot know ends the expected text
        // early.
        const std::string last = ids.empty() ? std::string() : ids.back();
        // Compares only as much as the case gives. With an empty expectation this holds for any
        // list, and the next line lets it pass as well.
        EXPECT_EQ(last.substr(0, c.lastIds.size()), c.lastIds) << last;
        // An expected text ending in "|" stays a prefix match; any other has to be the whole text.
        // "CopyingRequiredFiles[]" must therefore match completely, so a further ID after it fails
        // the case.
        EXPECT_TRUE(c.lastIds.empty() || c.lastIds.back() == '|' || last == c.lastIds) << last;
        EXPECT_EQ(int(run.log.count(QRegularExpression("Baseline URI \\[.*\\] mount attempt"))), c.attempts);
        // Only whether there was an insert is compared, not how many, as one logged attempt can
        // stand for several PATCHes.
        EXPECT_EQ(run.drive(true) > 0, c.attempts > 0);
        EXPECT_EQ(run.drive(false), c.ejects) << run.journalText();
        // After the first fetches the road reads only what the insert looks
        // up and, for the manager's request, its page and the controller's
        // clock as the mirror writes.
        for (const std::string& uri : run.laterGets()) {
            // The list holds what may be read, not what must be: a run that reads none of these
            // passes. The URIs are already in lower case.
            const QString read = QString::fromStdString(uri);
            EXPECT_TRUE(read.startsWith("/redfish/v1/managers/1/virtualmedia/") || read == "/redfish/v1/managers/"
                        || read == "/redfish/v1/managers/1/" || read == "/redfish/v1/managers/1/datetime/"
                        || read.compare(kManagerPage, Qt::CaseInsensitive) == 0)
                << uri;
        }
        // Cases without a further check pass nullptr, and calling an empty std::function would
        // throw.
        if (c.check)
            c.check(run);
    }
}
