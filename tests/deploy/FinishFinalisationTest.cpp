// The self-update's record after the program's own package was installed
// outside the program: its component record moved on or marked failed by the
// installation's return code, the self-update marked completed on every road
// and the package file removed from the staging directory, which only a
// bare name of a regular file there may reach.
#include "FinishFixture.h"

#include <QFile>

using kavotest::FinishFixture;
using kavotest::json;
using kavotest::kInventory;
using kavotest::kTool;
using kavotest::logCount;
using kavotest::raised;
using kavotest::writeFile;


namespace {

const char* const kOwn = "kavo-2.5.zip";
const char* const kOutside = "/var/tmp/kavo/x.rpm";

class Finalisation : public FinishFixture
{
protected:
    // The program's package, a file beside the staging directory, one in
    // a folder of it, and a link in it to a file outside.
    static void layFiles()
    {
        writeFile(QString(kStaging) + "/" + kOwn, "own package");
        writeFile(kOutside, "outside");
        writeFile(QString(kStaging) + "/a/b.rpm", "in a folder");
        writeFile("/var/tmp/kavo/target.zip", "link target");
        QFile::remove(QString(kStaging) + "/link.zip");
        ASSERT_TRUE(QFile::link("/var/tmp/kavo/target.zip", QString(kStaging) + "/link.zip"));
    }
    // Which of those files are still there, as "own outside folder link target".
    static std::string filesLeft()
    {
        std::string left;
        const std::pair<const char*, QString> files[] = {
            {"own", QString(kStaging) + "/" + kOwn},
            {"outside", kOutside},
            {"folder", QString(kStaging) + "/a/b.rpm"},
            {"link", QString(kStaging) + "/link.zip"},
            {"target", "/var/tmp/kavo/target.zip"},
        };
        for (const auto& file : files)
            if (QFileInfo(file.second).exists() || QFileInfo(file.second).isSymLink())
                left += (left.empty() ? "" : " ") + std::string(file.first);
        return left;
    }
    // Each record of the inventory the controller holds as
    // "file:installed/previous/result".
    std::vector<std::string> records()
    {
        std::vector<std::string> out;
        const Json::Value inventory = m_sim.page(kInventory);
        for (const Json::Value& r : inventory["ComponentInventory"])
            out.push_back(r["ComponentFileName"].asString() + ":" + r["InstalledVersion"].asString() + "/"
                          + r["PreviousInstalledVersion"].asString() + "/" + r["DeploymentResult"].asString());
        return out;
    }
    // Log lines of this text, INFO or ERROR.
    static int lines(const char* text) { return logCount("INFO", text) + logCount("ERROR", text); }
};

// The inventory the installation left: the own record (installed 2.4,
// baseline 2.5, previous 2.3) and another component.
std::string inventoryWith(const char* ownFile, const char* ownInstalled = "2.4")
{
    return std::string(R"({"HasFailedDependencies":false,"ComponentInventory":[{"ComponentFileName":")") + ownFile
        + R"(","InstalledVersion":")" + ownInstalled + R"(","VersionInBaseline":"2.5",
           "PreviousInstalledVersion":"2.3","DeploymentResult":""},
          {"ComponentFileName":"a.zip","InstalledVersion":"1.0","VersionInBaseline":"2.0",
           "PreviousInstalledVersion":"","DeploymentResult":""}]})";
}

const char* const kOther = "a.zip:1.0//";
const std::string kStandard = inventoryWith(kOwn);

enum Inventory { Readable, Unreadable };

struct Row
{
    const char* label;
    const char* returnCode;
    std::string inventory;
    Inventory read;
    const char* name;                   // KavoCompName
    bool queued;                        // update mode 85
    std::vector<std::string> after;     // the records as the controller holds them afterwards
    int puts;                           // PUTs of the inventory
    bool selfUpdateAfter;               // IsSelfUpdate afterwards
    const char* left;                   // files left
    const char* logged;                 // a line of the road ("" none)
    const char* staging = kavotest::kStagingDirectory;   // StagingDirectory
};

const Row kRows[] = {
    {"installed: versions moved on, the other record unchanged", "1", kStandard, Readable, kOwn, false,
     {"kavo-2.5.zip:2.5/2.4/Success", kOther}, 1, false, "outside folder link target", ""},
    {"\"01\" counts as 1", "01", kStandard, Readable, kOwn, false, {"kavo-2.5.zip:2.5/2.4/Success", kOther}, 1,
     false, "outside folder link target", ""},
    {"nothing installed before: \"NotInstalled\"", "1", inventoryWith(kOwn, ""), Readable, kOwn, false,
     {"kavo-2.5.zip:2.5/NotInstalled/Success", kOther}, 1, false, "outside folder link target", ""},
    {"not installed: failed, the previous version untouched", "0", kStandard, Readable, kOwn, false,
     {"kavo-2.5.zip:/2.3/Failed", kOther}, 1, false, "outside folder link target", "KAVO installation failed"},
    {"\"yes\" is no number: not installed", "yes", kStandard, Readable, kOwn, false,
     {"kavo-2.5.zip:/2.3/Failed", kOther}, 1, false, "outside folder link target", "KAVO installation failed"},
    {"a record whose file name contains the name is the own one", "1", inventoryWith("kavo-2.5.zip.1"), Readable,
     kOwn, false, {"kavo-2.5.zip.1:2.5/2.4/Success", kOther}, 1, false, "outside folder link target", ""},
    {"an empty component inventory is still PUT", "1",
     R"({"HasFailedDependencies":false,"ComponentInventory":[]})", Readable, kOwn, false, {}, 1, false,
     "outside folder link target", "Component inventory is empty"},
    {"inventory unreadable: no PUT, still completed", "1", kStandard, Unreadable, kOwn, false,
     {"kavo-2.5.zip:2.4/2.3/", kOther}, 0, false, "outside folder link target",
     "Failed to read the System Inventory name space"},
    {"update mode 85: the inventory and IsSelfUpdate are the queue's", "1", kStandard, Readable, kOwn, true,
     {"kavo-2.5.zip:2.4/2.3/", kOther}, 0, true, "outside folder link target",
     "KAVO is in pendle mode, not setting self-update flag to false"},
    {"an empty name: no record marked, nothing deleted", "1", kStandard, Readable, "", false,
     {"kavo-2.5.zip:2.4/2.3/", kOther}, 1, false, "own outside folder link target",
     "KavoCompName is empty; no component is taken for KAVO's own"},
    {"a name leaving the staging directory: nothing deleted", "1", kStandard, Readable, "../x.rpm", false,
     {"kavo-2.5.zip:2.4/2.3/", kOther}, 1, false, "own outside folder link target",
     "The program's own package name \"../x.rpm\" is no file name of the staging directory; nothing is deleted"},
    {"a name with a folder: nothing deleted", "1", kStandard, Readable, "a/b.rpm", false,
     {"kavo-2.5.zip:2.4/2.3/", kOther}, 1, false, "own outside folder link target",
     "The program's own package name \"a/b.rpm\" is no file name of the staging directory; nothing is deleted"},
    {"a link is not followed", "1", kStandard, Readable, "link.zip", false, {"kavo-2.5.zip:2.4/2.3/", kOther}, 1,
     false, "own outside folder link target",
     "The program's own package /var/tmp/kavo/stagingdirectory/link.zip is no regular file; nothing is deleted"},
    // The folder comes from the controller too: only one the staging-folder
    // rule accepts is deleted in.
    {"a staging directory the rule refuses: nothing deleted", "1", kStandard, Readable, kOwn, false,
     {"kavo-2.5.zip:2.5/2.4/Success", kOther}, 1, false, "own outside folder link target",
     "The staging directory /var/log is the system folder /var/log; nothing is deleted", "/var/log"},
};

} // namespace

TEST_F(Finalisation, RecordsTheOwnPackage)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        layFiles();
        writeFile(QString("/var/log/") + kOwn, "a file of the host's");
        m_service.setTool("OnDemand",
                          std::string(R"({"IsSelfUpdate":true,"SelfUpdateStatus":"InProgress","KavoCompName":")")
                              + row.name + R"(","StagingDirectory":")" + row.staging + "\"}");
        setSettings(row.queued ? R"({"EnableVantorQueuedUpdates":true})" : R"({"EnableVantorQueuedUpdates":false})");
        m_sim.setPage(kInventory, row.inventory);
        m_sim.redfish().setTaskQueue(json(row.queued ? R"([{"@odata.id":"/redfish/v1/UpdateService/UpdateTaskQueue/1",
            "Id":"1","Command":"ApplyUpdate","State":"InProgress","UpdatableBy":["RuntimeAgent"],
            "Filename":"kavo-2.5.zip","Component":"/redfish/v1/UpdateService/ComponentRepository/1"}])"
                                               : "[]"),
                               row.queued ? 1 : 0);
        if (row.read == Unreadable)
            m_sim.script("GET", kInventory, 500, "{}", 3);
        const int logged = lines(row.logged);
        m_session.freshTovi();
        const auto executor = bareFinish(row.returnCode);
        m_sim.mark();
        EXPECT_EQ(raised([&] { executor->finalizeSelfUpdate(); }), "");
        EXPECT_EQ(records(), row.after);
        EXPECT_EQ(count("PUT " + std::string(kInventory)), row.puts);
        EXPECT_EQ(toolMember("SelfUpdateStatus"), "Completed");
        EXPECT_EQ(m_sim.page(kTool)["IsSelfUpdate"].asBool(), row.selfUpdateAfter);
        EXPECT_EQ(filesLeft(), row.left);
        EXPECT_TRUE(QFile::exists(QString("/var/log/") + kOwn));
        if (*row.logged) {
            EXPECT_EQ(lines(row.logged) - logged, 1) << row.logged;
        }
        m_sim.redfish().clearScripts();
    }
}

// DEPLOYFINISH hands the trimmed return code on: " 1 " counts as installed.
// The inventory is PUT twice: by the provider registration and once by the
// finalisation.
TEST_F(Finalisation, TheFactoryTrimsTheReturnCode)
{
    layRecovery();
    layFiles();
    leaveMembers(std::string(R"({"IsSelfUpdate":true,"SelfUpdateStatus":"InProgress","Mode":"AutoDeploy","KavoCompName":")")
                     + kOwn + "\"}",
                 R"({"RequestStatus":"Staged"})");
    leaveInventory(kStandard);
    m_sim.mark();
    std::string out;
    EXPECT_EQ(finish(out, " 1 "), 1) << out;
    EXPECT_EQ(records(), (std::vector<std::string>{"kavo-2.5.zip:2.5/2.4/Success", kOther}));
    EXPECT_EQ(count("PUT " + std::string(kInventory)), 2);
    EXPECT_EQ(toolMember("SelfUpdateStatus"), "Completed");
    EXPECT_EQ(filesLeft(), "outside folder link target");
}
