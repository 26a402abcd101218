// CLEARSTAGING and the clean-up sub-executor: who may clear in which request
// status, the rewrite of the old default, the missing folder, the snapshot
// taken at construction and the folders root must not empty; one table in
// the host sandbox against the simulator.
#include "QueueFixture.h"

#include "CClearStagingDirectoryCommandExecutor.h"

#include <unistd.h>

using namespace kavotest;

namespace {

const QString kStagingPath = QString::fromLatin1(QueueFixture::kStaging);
const QString kOldStaging = QStringLiteral("/opt/zorb/zorbkavo/stagingdirectory");

enum Builder { Command, SubExecutor, QueuedSubExecutor };

struct ClearCase
{
    const char* name;
    const char* requestStatus;
    const char* stagingDirectory;   // the tool page's setting
    Builder builder;
    int result;
    bool cleared;                   // the files laid into the staging directory are gone
    const char* printed;            // a line the console shows
    const char* settingAfter = nullptr;   // "StagingDirectory" in the controller afterwards, when it changes
};

const ClearCase kCases[] = {
    {"TheCommandIsRefusedWhenStaged", "sTaGeD", "/var/tmp/kavo/stagingdirectory", Command, 1, false,
     "Current deploy status is sTaGeD. Staging directory cannot be cleared in this state"},
    {"ASubExecutorClearsWhenStaged", "Staged", "/var/tmp/kavo/stagingdirectory", SubExecutor, 0, true,
     "Cleared Staging directory"},
    {"TheCommandIsRefusedWhileInstalling", "installing", "/var/tmp/kavo/stagingdirectory", Command, 1, false,
     "Current deploy status is installing."},
    {"ASubExecutorIsRefusedWhileInstalling", "installing", "/var/tmp/kavo/stagingdirectory", SubExecutor, 1, false,
     "cannot be cleared"},
    {"AQueuedSubExecutorClearsWhileStaging", "Staging", "/var/tmp/kavo/stagingdirectory", QueuedSubExecutor, 0, true,
     "Cleared Staging directory"},
    {"AQueuedSubExecutorClearsPendingReboot", "InstalledPendingReboot", "/var/tmp/kavo/stagingdirectory",
     QueuedSubExecutor, 0, true, "Cleared Staging directory"},
    {"AnotherStatusClears", "Activated", "/var/tmp/kavo/stagingdirectory", Command, 0, true, "Cleared Staging directory"},
    {"TheOldDefaultInAnotherCaseIsRewritten", "Activated", "/OPT/Zorb/zorbkavo/StagingDirectory", Command, 0, true,
     "Cleared Staging directory", "/var/tmp/kavo/stagingdirectory"},
    {"AMissingFolderIsAnErrorButNoFailure", "Activated", "/var/tmp/nothere", Command, 0, true,
     "Clear staging: Staging directory /var/tmp/nothere does not exist"},
    // Root empties the folder: one the staging-directory rule refuses is
    // refused, its name judged before the folder is looked for.
    {"ARelativeFolderIsRefused", "Activated", ".", Command, 1, false, "."},
    {"AMissingRelativeFolderIsRefused", "Activated", "relative/dir", Command, 1, false,
     "The staging directory relative/dir is not an absolute path"},
    {"AMissingFolderLeadingOutIsRefused", "Activated", "/var/tmp/kavo/../../usr", Command, 1, false,
     "The staging directory /var/tmp/kavo/../../usr leads out of its folder"},
    {"TheRootIsRefused", "Activated", "/", Command, 1, false, ""},
    {"ATopLevelSystemFolderIsRefused", "Activated", "/var", Command, 1, false, "/var"},
    {"ASystemFolderDeeperDownIsRefused", "Activated", "/etc/init.d", Command, 1, false,
     "The staging directory /etc/init.d lies inside the system folder /etc"},
    {"TheProgramsOwnFolderIsRefused", "Activated", "/var/tmp/kavo", Command, 1, false,
     "The staging directory /var/tmp/kavo is kavo's own folder /var/tmp/kavo"},
    {"ALinkIsRefused", "Activated", "/var/tmp/link", Command, 1, false, "/var/tmp/link"},
    {"AFolderOthersMayWriteIsRefused", "Activated", "/var/tmp/open/stagingdirectory", Command, 1, false,
     "/var/tmp/open"},
};

class ClearStaging : public QueueFixture, public ::testing::WithParamInterface<ClearCase>
{
public:
    QSharedPointer<CClearStagingDirectoryCommandExecutor> build(Builder builder)
    {
        return QSharedPointer<CClearStagingDirectoryCommandExecutor>::create(
            false, false, m_session.tovi(), builder != Command, builder == QueuedSubExecutor);
    }
    // Files in the default staging directory (also the link's target), in
    // the old one, in an open folder and in a system folder.
    void layFiles()
    {
        writeFile(kStagingPath + "/engine/bin/tool", "x");
        writeFile(kStagingPath + "/comp.zip", "x");
        writeFile(kOldStaging + "/old.zip", "x");
        writeFile("/etc/init.d/kavod", "x");
        QFile::remove("/var/tmp/link");
        ASSERT_EQ(::symlink(kStagingPath.toUtf8().constData(), "/var/tmp/link"), 0);
        writeFile("/var/tmp/open/stagingdirectory/comp.zip", "x");
        ASSERT_EQ(::chmod("/var/tmp/open", 0777), 0);
    }
    // The default holds nothing but kavo's marker, which a clear keeps.
    static bool stagingEmpty() { return stagedTree(kStagingPath).isEmpty(); }
};

INSTANTIATE_TEST_SUITE_P(Queue, ClearStaging, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(ClearStaging, Outcome)
{
    const ClearCase& c = GetParam();
    layFiles();
    setSettings(std::string(R"({"RequestStatus":")") + c.requestStatus + "\"}");
    setTool(std::string(R"({"StagingDirectory":")") + c.stagingDirectory + "\"}");
    const auto executor = build(c.builder);
    int result = -1;
    const std::string console = printed([&] { result = executor->execute(); });
    EXPECT_EQ(result, c.result);
    EXPECT_NE(console.find(c.printed), std::string::npos) << console;
    const bool defaultFolderUsed = QString(c.stagingDirectory) == kStagingPath || c.settingAfter;
    if (defaultFolderUsed)
        EXPECT_EQ(stagingEmpty(), c.cleared);
    else
        EXPECT_FALSE(stagingEmpty());
    // The default's files were laid there by hand: it is marked at its first
    // use all the same.
    if (defaultFolderUsed && c.cleared) {
        EXPECT_TRUE(QFileInfo(kStagingPath + "/" + kStagingMarker).isFile());
    }
    EXPECT_TRUE(QDir(kStagingPath).exists());
    EXPECT_TRUE(QFile::exists(kOldStaging + "/old.zip"));
    EXPECT_TRUE(QFile::exists("/var/tmp/open/stagingdirectory/comp.zip"));
    EXPECT_TRUE(QFile::exists("/etc/init.d/kavod"));
    EXPECT_EQ(toolNow("StagingDirectory"), c.settingAfter ? c.settingAfter : c.stagingDirectory);
}

// The request status is judged as it stood when the executor was built; the
// rewritten setting reaches the controller, not the cache it was copied from.
TEST_F(ClearStaging, TheSnapshotOfConstructionIsJudged)
{
    layFiles();
    setSettings(R"({"RequestStatus":"Activated"})");
    setTool(R"({"StagingDirectory":"/opt/zorb/zorbkavo/stagingdirectory"})");
    m_session.tovi().getString(ZORBTOOLS_NS, "StagingDirectory");
    m_session.tovi().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const auto executor = build(Command);
    m_session.tovi().setString(ZORBTOOLS_SETTINGS_NS, "RequestStatus", "Staged");
    EXPECT_EQ(executor->execute(), 0);
    EXPECT_TRUE(stagingEmpty());
    EXPECT_EQ(toolNow("StagingDirectory"), "/var/tmp/kavo/stagingdirectory");
    EXPECT_EQ(m_session.tovi().getString(ZORBTOOLS_NS, "StagingDirectory"), kOldStaging);

    layFiles();
    const auto refusing = build(Command);
    m_session.tovi().setString(ZORBTOOLS_SETTINGS_NS, "RequestStatus", "Activated");
    EXPECT_EQ(refusing->execute(), 1);
    EXPECT_FALSE(stagingEmpty());
}
