// The staging folder held open, in the host sandbox: what kavo empties or
// deletes it reaches through the descriptors opened when the folder was
// judged, so that a link inside is removed as a link and a folder on the way
// exchanged afterwards for a link to a victim folder leads nowhere but into
// the folder that was judged.
#include "HostTest.h"
#include "TreeSnapshot.h"

#include "StagingFolder.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using kavotest::kStagingMarker;
using kavotest::snapshot;
using kavotest::treeOf;
using kavotest::writeFile;

namespace {

const QString kStage = QStringLiteral("/var/tmp/a/stage");
const QString kVictim = QStringLiteral("/var/tmp/victim");

class StagingFolderHeld : public kavotest::HostTest
{
protected:
    void SetUp() override
    {
        kavotest::HostTest::SetUp();
        writeFile(kVictim + "/stage/kept.zip", "the victim's");
        writeFile(kVictim + "/kept.dat", "the victim's");
    }

    // The folder taken, with files, a folder tree and links to the victim
    // inside it.
    void take(StagingFolder& folder)
    {
        QString error;
        ASSERT_TRUE(folder.take(kStage, StagingFolder::MakeMissing, error)) << error.toStdString();
        writeFile(kStage + "/comp.zip", "staged");
        writeFile(kStage + "/comp_conf/etc/comp.conf", "staged");
        ASSERT_TRUE(QFile::link(kVictim, kStage + "/victim"));
        ASSERT_TRUE(QFile::link(kVictim + "/kept.dat", kStage + "/comp_conf/kept.dat"));
    }

    // The way to the folder changed after the judgment: its parent moved
    // aside and a link to the victim in its place, which holds a folder of
    // the same name.
    static void exchangeTheWay()
    {
        ASSERT_EQ(::rename("/var/tmp/a", "/var/tmp/a.moved"), 0);
        ASSERT_TRUE(QFile::link(kVictim, "/var/tmp/a"));
    }
};

} // namespace

// A clear leaves the marker alone, removes links as links and never follows
// one; a second take of the folder finds it kavo's.
TEST_F(StagingFolderHeld, ClearKeepsTheMarkerAndRemovesLinksAsLinks)
{
    const QStringList victim = snapshot({kVictim});
    StagingFolder folder;
    take(folder);
    EXPECT_TRUE(folder.clear());
    EXPECT_EQ(treeOf(kStage), QStringList{kStagingMarker});
    EXPECT_EQ(snapshot({kVictim}), victim);
    QString error;
    writeFile(kStage + "/comp.zip", "staged again");
    EXPECT_TRUE(StagingFolder().take(kStage, StagingFolder::ExistingOnly, error)) << error.toStdString();
}

// A folder kavo took inside the staging folder (CONFIGURE's, under the
// default) is kavo's: a clear of the staging folder removes it whole, its
// marker with it, while a sub-folder holding a hidden file of another's
// stays with that file, and the clear says it failed.
TEST_F(StagingFolderHeld, AFolderKavoTookInsideGoesWithItsMarker)
{
    StagingFolder folder;
    take(folder);
    QString error;
    ASSERT_TRUE(StagingFolder().take(kStage + "/configure", StagingFolder::MakeMissing, error)) << error.toStdString();
    writeFile(kStage + "/configure/actuator.zip", "staged");
    EXPECT_TRUE(folder.clear());
    EXPECT_EQ(treeOf(kStage), QStringList{kStagingMarker});

    writeFile(kStage + "/other/.keep", "another's");
    EXPECT_FALSE(folder.clear());
    EXPECT_EQ(treeOf(kStage), (QStringList{kStagingMarker, "other", "other/.keep"}));
}

// Whatever the way leads to after the judgment, each destructive step works
// in the folder judged, and the victim keeps all it holds.
TEST_F(StagingFolderHeld, AWayExchangedAfterTheJudgmentChangesNothing)
{
    const struct {
        const char* step;
        std::function<bool(StagingFolder&)> run;
        QStringList left;   // what the folder judged holds afterwards
    } steps[] = {
        {"clear", [](StagingFolder& f) { return f.clear(); }, {kStagingMarker}},
        {"remove a file",
         [](StagingFolder& f) {
             QString error;
             return f.removeFile("comp.zip", error);
         },
         {kStagingMarker, "comp_conf", "comp_conf/etc", "comp_conf/etc/comp.conf", "comp_conf/kept.dat", "victim"}},
        {"remove the folder", [](StagingFolder& f) { return f.remove(); }, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        QDir("/var/tmp/a.moved").removeRecursively();
        QFile::remove("/var/tmp/a");
        const QStringList victim = snapshot({kVictim});
        StagingFolder folder;
        take(folder);
        exchangeTheWay();
        EXPECT_TRUE(s.run(folder));
        EXPECT_EQ(snapshot({kVictim}), victim);
        const QString judged = "/var/tmp/a.moved/stage";
        EXPECT_EQ(QFileInfo::exists(judged), s.step != std::string("remove the folder"));
        EXPECT_EQ(treeOf(judged), s.left);
    }
}

// Only a regular file is removed by name; a folder or a link of the name
// stays, with what it leads to; a name with a folder is no name of the
// folder's; a missing one is no failure.
TEST_F(StagingFolderHeld, RemoveFileTakesOnlyARegularFileOfItsOwn)
{
    const QStringList victim = snapshot({kVictim});
    StagingFolder folder;
    take(folder);
    for (const char* name : {"comp_conf", "victim", "comp_conf/kept.dat", "..", ""}) {
        QString error;
        EXPECT_FALSE(folder.removeFile(name, error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    QString error;
    EXPECT_TRUE(folder.removeFile("missing.zip", error)) << error.toStdString();
    EXPECT_TRUE(folder.removeFile("comp.zip", error)) << error.toStdString();
    EXPECT_EQ(treeOf(kStage), (QStringList{kStagingMarker, "comp_conf", "comp_conf/etc", "comp_conf/etc/comp.conf",
                                           "comp_conf/kept.dat", "victim"}));
    EXPECT_EQ(snapshot({kVictim}), victim);
}
