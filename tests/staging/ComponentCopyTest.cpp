// Component packages from a bundle tree into the staging directory: the
// pre-copy's install sets and its failures with the status each writes
// (judged by the settings PATCHes), the stage budget's edge on a pinned
// timer, and the copy after the dry run with its skips, its granular
// message, the 10 s pause and the bundle description.
#include "StagingFixture.h"

#include "StagingPackageLists.h"

#include <set>

using kavotest::Sent;
using kavotest::StagingFixture;
using kavotest::component;
using kavotest::components;
using kavotest::kSettings;
using kavotest::kTool;
using kavotest::kValidSettings;
using kavotest::kValidTool;
using kavotest::logCount;
using kavotest::printed;
using kavotest::stagedTree;
using kavotest::treeOf;
using kavotest::writeFile;

namespace {

const QString kDefaultPackage = QString::fromLatin1(StagingPackageLists::kDefaultPackages[0]);
const QString kOtherSystemPackage = QString::fromLatin1(StagingPackageLists::kOtherSystemPackages[3]);

class ComponentCopy : public StagingFixture
{
protected:
    // The branded bundle's packages folder, with a package of the default
    // list and a self-extracting package that is on no list.
    QString engine()
    {
        const QString folder = bundleCopy() + QStringLiteral("/packages");
        writeFile(folder + QLatin1Char('/') + kDefaultPackage, "default package");
        writeFile(folder + QStringLiteral("/unlisted.kzexe"), "unlisted");
        return folder;
    }

    // A request that has not failed yet, with a self-update asked for and
    // an InstallSet naming these packages.
    void freshRequest(const std::vector<std::string>& installSet = {})
    {
        Json::Value tool = kavotest::json(kValidTool);
        tool["IsSelfUpdate"] = true;
        m_sim.redfish().namespaces().setPage(kTool, tool);
        Json::Value settings = kavotest::json(kValidSettings);
        settings["InstallSet"] = Json::Value(Json::arrayValue);
        for (const std::string& name : installSet)
            settings["InstallSet"].append(kavotest::json("{\"InstallComponent\":\"" + name + "\"}"));
        m_sim.redfish().namespaces().setPage(kSettings, settings);
        m_session.freshTovi().syncFromTovi(true, true, false, false);
    }

    using Arrangement = std::function<void(const QString& from, const QString& staging)>;
    // A case of its own: the host's df as built, the case's arrangement of
    // the two folders, a request that has not failed yet.
    void arrange(const Arrangement& arrangement, const QString& from, const QString& staging)
    {
        QDir(QStringLiteral("/fakehost/answers/df")).removeRecursively();
        arrangement(from, staging);
        freshRequest();
    }

    struct PreCopy
    {
        int result = -1;
        bool activated = false;
        QList<QSharedPointer<CHIntent>> records;
    };
    PreCopy preCopy(const QString& from, const QString& to, QStringList selfDiscovery, bool directDeploy,
                    bool debranded)
    {
        PreCopy out;
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
        printed([&] {
            out.result = executor->downloadComponents(from, to, out.records, selfDiscovery, directDeploy, debranded,
                                                      out.activated);
        });
        return out;
    }

    // The one value of `member` written to the settings since the mark;
    // "" when none was.
    std::string writtenSetting(const char* member)
    {
        const std::vector<Json::Value> values = patchedSettings(member);
        return values.empty() ? std::string() : values.back().asString();
    }

    // Whether IsSelfUpdate was written false to the tool namespace.
    bool selfUpdateCleared()
    {
        for (const Sent& s : m_sim.sent())
            if (s.call == std::string("PATCH ") + kTool && s.body.isMember("IsSelfUpdate"))
                return !s.body["IsSelfUpdate"].asBool();
        return false;
    }
};

const QStringList kConfFolders = {"p1_conf", "p1_conf/etc", "p1_conf/etc/p1.conf", "p2.kzexe_conf",
                                  "p2.kzexe_conf/p2.conf"};

QStringList with(QStringList list, const QStringList& more)
{
    list << more;
    list.sort();
    return list;
}

// The install sets of the pre-copy: the default set (every ".rpm" and, for
// the branded engine, the packages of the default list), the self-discovery
// list, and a direct deployment's InstallSet; the program's own older
// packages left out (clearing IsSelfUpdate), bundle descriptions and every
// configuration folder brought along.
TEST_F(ComponentCopy, ThePreCopyStagesItsInstallSet)
{
    struct Case
    {
        const char* name;
        QStringList selfDiscovery;
        bool directDeploy, debranded;
        std::vector<std::string> installSet;
        QStringList staged;
        QStringList records;   // appended for a direct deployment
        bool selfUpdateCleared;
    };
    const Case cases[] = {
        {"default set, branded", {}, false, false, {},
         with(kConfFolders, {"bp046.xml", "kavo-2.4.1-7.linux.x86_64.rpm", "p1.rpm", "p10.rpm", kDefaultPackage}),
         {}, true},
        {"default set, unbranded", {}, false, true, {},
         with(kConfFolders, {"bp046.xml", "kavo-2.4.1-7.linux.x86_64.rpm", "p1.rpm", "p10.rpm"}), {}, true},
        {"self-discovery list", {"p2.kzexe", "unlisted.kzexe"}, false, false, {},
         with(kConfFolders, {"bp046.xml", "p2.kzexe", "unlisted.kzexe"}), {}, false},
        // Names once each (case ignored), missing ones left out, names that
        // are not plain skipped; the signature files of an unbranded engine.
        {"direct deployment", {}, true, true,
         {"p1.rpm", "P1.RPM", "missing.rpm", "p2.kzexe", "../p10.rpm", "kavo-2.3.2-1.linux.x86_64.rpm"},
         with(kConfFolders, {"bp046.xml", "p1.rpm", "p1.rpm.compsig", "p2.kzexe"}),
         {"p1.rpm", "missing.rpm", "p2.kzexe", "kavo-2.3.2-1.linux.x86_64.rpm"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = engine();
        freshRequest(c.installSet);
        const QString staging = scratch(QStringLiteral("staging"));
        QDir(staging).removeRecursively();
        m_sim.mark();
        const PreCopy out = preCopy(from, staging, c.selfDiscovery, c.directDeploy, c.debranded);
        EXPECT_EQ(out.result, 33);
        EXPECT_FALSE(out.activated);
        EXPECT_EQ(stagedTree(staging), c.staged);
        QStringList records;
        for (const QSharedPointer<CHIntent>& record : out.records) {
            bool ok = false;
            records << record->gs(QStringLiteral("filename"), ok);
            EXPECT_EQ(record->gs(QStringLiteral("name"), ok), QString());
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(selfUpdateCleared(), c.selfUpdateCleared);
        EXPECT_EQ(writtenSetting("RequestStatus"), "");
        // A missing staging directory is made as the staging directory rule
        // has it.
        const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFileInfo(staging).permissions() & ~user, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(logCount("INFO", "contents of exclusion list are :kavo-2.3.2-1.linux.x86_64.rpm"), 3);
    EXPECT_EQ(logCount("INFO", "swpackages directory successfully created"), 4);
    EXPECT_EQ(logCount("ERROR", "compsig files copying failed"), 1) << "p2.kzexe was there already";
    EXPECT_EQ(logCount("WARN", "Skipping ../p10.rpm: not a plain file name"), 1);
}

// The pre-copy's failures and the empty install set, each with the status
// it writes, its message IDs, and whether "Elapsed time" is logged; the
// stage budget's edge decides between 44 and 54 on a pinned timer, and a
// copy that the budget stops with packages left fails.
TEST_F(ComponentCopy, ThePreCopysFailuresWriteTheirStatus)
{
    struct Case
    {
        const char* name;
        Arrangement arrange;
        QStringList selfDiscovery;
        int64_t timer;            // the stage timer's reading
        int result;
        bool activated;
        const char* status, *messageId;
        std::vector<std::string> detail;   // arguments of InsufficientDiskSpaceDetail
        bool elapsedLogged;
    };
    const auto alreadyStaged = [](const QString&, const QString& staging) {
        writeFile(staging + QStringLiteral("/p1.rpm"), "staged before");
    };
    const auto twelvePackages = [](const QString& from, const QString&) {
        for (int i = 0; i < 12; ++i)
            writeFile(from + QStringLiteral("/many%1.rpm").arg(i, 2, 10, QLatin1Char('0')), "many");
    };
    const Case cases[] = {
        {"only older own packages", [](const QString&, const QString&) {}, {"kavo-2.3.2-1.linux.x86_64.rpm"}, 0, 33,
         true, "Activated", "Success", {}, false},
        {"no room", [](const QString&, const QString&) { freeSpaceIs(0); }, {"p1.rpm"}, 0, 37, false, "StageFailed",
         "InsufficientDiskSpace", {"STAGING", "22"}, true},
        {"a package already staged, within the budget", alreadyStaged, {"p1.rpm"}, 7200000, 44, false,
         "StageFailed", "FileCopyError", {}, true},
        {"a package already staged, after the budget", alreadyStaged, {"p1.rpm"}, 7200001, 54, false, "StageFailed",
         "StagingTimeOutOccurred", {}, true},
        {"the budget ends with packages left", twelvePackages, {}, 7200001, 54, false, "StageFailed",
         "StagingTimeOutOccurred", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = engine();
        const QString staging = stagingDirectory();
        arrange(c.arrange, from, staging);
        pinStageTimer(c.timer);
        const int elapsedBefore = logCount("INFO", QStringLiteral("Elapsed time = %1").arg(c.timer));
        m_sim.mark();
        const PreCopy out = preCopy(from, staging, c.selfDiscovery, false, false);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.activated, c.activated);
        EXPECT_EQ(writtenSetting("RequestStatus"), c.status);
        EXPECT_EQ(writtenSetting("MessageID"), c.messageId);
        std::vector<std::string> detail;
        const std::vector<Json::Value> lists = patchedSettings("AdditionalMessageIDs");
        if (!lists.empty() && lists.back()[0]["MessageID"].asString() == "KAVO.2.4.0.InsufficientDiskSpaceDetail")
            for (const Json::Value& arg : lists.back()[0]["MessageArgs"])
                detail.push_back(arg.asString() == staging.toStdString() ? "STAGING" : arg.asString());
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(logCount("INFO", QStringLiteral("Elapsed time = %1").arg(c.timer)) - elapsedBefore,
                  c.elapsedLogged ? 1 : 0);
        if (c.arrange.target<decltype(twelvePackages)>()) {
            EXPECT_LT(treeOf(staging).filter(QStringLiteral("many")).size(), 12) << "the budget stopped the copy";
        }
        QDir(staging).removeRecursively();
        QDir(from).removeRecursively();
    }
    EXPECT_EQ(logCount("ERROR", "Copying failed"), 3);
}

// After the dry run: each applicable package with its signature files and
// configuration folder, the excluded ones and the program's own older ones
// skipped wherever they stand, the names reported as StageComponent, the
// 10 s pause, and the bundle description always overwritten.
TEST_F(ComponentCopy, TheCopyAfterTheDryRunStagesTheApplicableComponents)
{
    const QString from = engine();
    writeFile(from + QLatin1Char('/') + kOtherSystemPackage, "another system");
    const QString staging = stagingDirectory();
    writeFile(staging + QStringLiteral("/bp046.xml"), "older description");
    freshRequest();
    QList<QSharedPointer<CHIntent>> list = {
        component(QStringLiteral("kavo-2.3.2-1.linux.x86_64.rpm")),
        component(kOtherSystemPackage.toUpper()),   // two skipped in a row
        component(QStringLiteral("p1.rpm"), QStringLiteral("Package One")),
        component(QStringLiteral("p2.kzexe")),
        component(QStringLiteral("kavo-2.4.1-7.linux.x86_64.rpm"), QStringLiteral("KAVO")),
        component(kOtherSystemPackage),             // skipped at the end
    };
    QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
    m_sim.mark();
    CClock::clearAskedWaits();
    int result = -1;
    const std::string out = printed([&] {
        result = executor->copyApplicableComponents(list, staging, from, QStringLiteral(" kavo-2.4.1-7.linux.x86_64.rpm "));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Staging p1.rpm : Package One\nStaging p2.kzexe\nStaging kavo-2.4.1-7.linux.x86_64.rpm : KAVO\n");
    EXPECT_EQ(stagedTree(staging), with(kConfFolders, {"bp046.xml", "kavo-2.4.1-7.linux.x86_64.rpm", "p1.rpm",
                                                   "p1.rpm.compsig", "p2.kzexe"}));
    EXPECT_EQ(kavotest::readAll(staging + QStringLiteral("/bp046.xml")), "<bundle version=\"2024.03\"/>\n");
    EXPECT_EQ(askedWaitsOf({10000}), (std::vector<int64_t>{10000}));
    const std::vector<Json::Value> lists = patchedSettings("AdditionalMessageIDs");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back()[0]["MessageID"].asString(), "KAVO.2.4.0.StageComponent");
    EXPECT_EQ(lists.back()[0]["MessageArgs"][0].asString(), "p1.rpm,p2.kzexe,kavo-2.4.1-7.linux.x86_64.rpm");
    EXPECT_EQ(logCount("INFO", "\tSkipping KAVO component[kavo-2.3.2-1.linux.x86_64.rpm] to block rewrite/downgrade "), 1);
    EXPECT_EQ(logCount("INFO", QStringLiteral("\tSkipping KAVO component[%1] to block rewrite/downgrade ").arg(kOtherSystemPackage)), 1);
    EXPECT_EQ(writtenSetting("RequestStatus"), "");
}

// The copy after the dry run fails with 44 when a package could not be
// copied (the bundle description is still copied, the report is empty),
// when there is no bundle description, and gives 1 when there is no room.
TEST_F(ComponentCopy, TheCopyAfterTheDryRunFailsWhenAPackageIsMissing)
{
    struct Case
    {
        const char* name;
        Arrangement arrange;
        int result;
        const char* printedText;
        bool described;   // bp046.xml staged
        bool p10Staged;   // after the others
    };
    const Case cases[] = {
        {"a package already staged",
         [](const QString&, const QString& staging) { writeFile(staging + QStringLiteral("/p2.kzexe"), "before"); },
         44, "Staging p1.rpm : Package One\nStaging failed p2.kzexe\n", true, false},
        {"no bundle description",
         [](const QString& from, const QString&) { QFile::remove(from + QStringLiteral("/bp046.xml")); }, 44,
         "Staging p1.rpm : Package One\nStaging p2.kzexe\nStaging p10.rpm\n", false, true},
        {"no room", [](const QString&, const QString&) { freeSpaceIs(0); }, 1, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = engine();
        const QString staging = stagingDirectory();
        arrange(c.arrange, from, staging);
        QList<QSharedPointer<CHIntent>> list = {component(QStringLiteral("p1.rpm"), QStringLiteral("Package One")),
                                                component(QStringLiteral("p2.kzexe")),
                                                component(QStringLiteral("p10.rpm"))};
        QSharedPointer<kavotest::StageProbe> executor = stageExecutor();
        m_sim.mark();
        int result = -1;
        const std::string out =
            printed([&] { result = executor->copyApplicableComponents(list, staging, from, QString()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.printedText);
        EXPECT_EQ(QFileInfo::exists(staging + QStringLiteral("/bp046.xml")), c.described);
        EXPECT_EQ(QFileInfo::exists(staging + QStringLiteral("/p10.rpm")), c.p10Staged);
        QDir(staging).removeRecursively();
        QDir(from).removeRecursively();
    }
    // Shown as an error (and so logged), and logged once more.
    EXPECT_EQ(logCount("ERROR", "Staging failed p2.kzexe\n"), 2);
    EXPECT_EQ(logCount("ERROR", "Could not copy the bp*.xml file from swpackages to staging directory"), 1);
}

// The project's package lists: 102 default entries naming 40 distinct
// self-extracting packages, 12 packages of another system.
TEST_F(ComponentCopy, ThePackageListsHoldWhatTheBundleFamilyNeeds)
{
    std::set<std::string> distinct;
    for (const char* name : StagingPackageLists::kDefaultPackages) {
        EXPECT_TRUE(QString::fromLatin1(name).endsWith(QLatin1String(".kzexe"))) << name;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), 40u);
    std::set<QString> others;
    for (const char* name : StagingPackageLists::kOtherSystemPackages) {
        EXPECT_TRUE(QString::fromLatin1(name).endsWith(QLatin1String(".exe"))) << name;
        others.insert(QString::fromLatin1(name).toLower());
    }
    EXPECT_EQ(others.size(), 12u);
}

} // namespace
