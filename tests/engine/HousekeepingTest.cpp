// The engine adapter's file housekeeping: the engine's data folder, its
// database cache files (deleted without widening rights or following a
// link), the completeness of the staged engine, and the bundle description
// with its version.
#include "EngineFixture.h"

#include <unistd.h>

using kavotest::EngineFixture;
using kavotest::writeFile;
using kavotest::logCount;

namespace {

// These tests take their adapter from readerOn(), which stages no engine. Each call destroys the
// previous adapter, so a reference kept from an earlier call must not be used after the next one.
class Housekeeping : public EngineFixture
{
protected:
    static void touch(const QString& path) { writeFile(path, "x"); }
};

const char* const kNoBundle = "Bundle XML file is not found in this ISO; ISO is not a valid FENNIC";

} // namespace

TEST_F(Housekeeping, TheEnginesDataFolderIsFixed)
{
    CZorbMirelAdapter& e = readerOn(kStaging);
    for (bool flag : {false, true}) {
        // The preset shows that the call overwrites its out parameter, whichever flag is passed.
        QString folder = "unchanged";
        EXPECT_TRUE(e.getZorbmirelDirPath(flag, folder));
        EXPECT_EQ(folder, "/tmp/ZORBMIREL/");
    }
}

TEST_F(Housekeeping, DatabaseCacheFilesGoWithoutWideningRightsOrFollowingLinks)
{
    CZorbMirelAdapter& e = readerOn(kStaging);
    const QString root = "/tmp/ZORBMIREL/cache";
    touch(root + "/a.pdb");
    touch(root + "/notes.pdb-wal.txt");
    // The result tells whether something was deleted. Neither name counts as a cache file: a.pdb
    // lacks the -wal or -shm ending, and the other goes on after it.
    EXPECT_FALSE(e.removeDbCacheFiles(root)) << "nothing to delete";
    EXPECT_FALSE(e.removeDbCacheFiles(root + "/missing"));

    touch(root + "/deep/er/b.pdb-wal");
    EXPECT_TRUE(e.removeDbCacheFiles(root)) << "a cache file only in a sub-folder";
    EXPECT_FALSE(QFile::exists(root + "/deep/er/b.pdb-wal"));

    // A second name of a cache file keeps its rights, and a linked folder
    // or file outside is left alone.
    touch("/tmp/outside/c.pdb-shm");
    touch("/tmp/outside/kept.pdb-wal");
    ASSERT_TRUE(QFile::setPermissions("/tmp/outside/kept.pdb-wal", QFile::ReadOwner | QFile::WriteOwner));
    // A hard link shares one inode with kept.pdb-wal, so a chmod through hard.pdb-wal before its
    // deletion would show in the rights of the outside name.
    ASSERT_EQ(::link("/tmp/outside/kept.pdb-wal", QFile::encodeName(root + "/hard.pdb-wal").constData()), 0);
    ASSERT_TRUE(QFile::link("/tmp/outside", root + "/linked"));
    ASSERT_TRUE(QFile::link("/tmp/outside/c.pdb-shm", root + "/link.pdb-shm"));
    // True here can come only from hard.pdb-wal, since b.pdb-wal went in the pass before and the
    // other matches are reached through symbolic links.
    EXPECT_TRUE(e.removeDbCacheFiles(root));
    EXPECT_FALSE(QFile::exists(root + "/hard.pdb-wal"));
    EXPECT_EQ(mode("/tmp/outside/kept.pdb-wal"), 0600) << "never made writable by others";
    EXPECT_TRUE(QFile::exists("/tmp/outside/c.pdb-shm"));
    // isSymLink() looks at the link itself, whereas exists() would follow it to c.pdb-shm.
    EXPECT_TRUE(QFileInfo(root + "/link.pdb-shm").isSymLink()) << "a link is no cache file";
    EXPECT_TRUE(QFile::exists(root + "/a.pdb"));
    EXPECT_TRUE(QFile::exists(root + "/notes.pdb-wal.txt"));
}

TEST_F(Housekeeping, TheStagedEngineIsCompleteWhenEveryRequiredFileIsThere)
{
    const QString x64 = QString(kStaging) + "/x64";
    // The unbranded set: these six in x64, the script in the staging directory itself and
    // redfish.conf in x64/rest.
    for (const char* name : {"brisel", "mirel_bin_x64", "LIBBRISEL64.so", "mirel_service_x64", "vantorrest",
                             "vantorrest_vesk.so"})
        touch(x64 + "/" + name);
    touch(QString(kStaging) + "/gatherlogs.sh");
    touch(x64 + "/rest/redfish.conf");
    // The result is inverted: false means complete, true means that a required file is missing.
    EXPECT_FALSE(readerOn(kStaging, true).compareZorbMirelFiles()) << "redfish.conf in rest, one name in capitals";
    EXPECT_TRUE(readerOn(kStaging, false).compareZorbMirelFiles()) << "the branded engine's files are not there";
    ASSERT_TRUE(QFile::remove(x64 + "/rest/redfish.conf"));
    touch(x64 + "/rest/deeper/redfish.conf");
    EXPECT_TRUE(readerOn(kStaging, true).compareZorbMirelFiles()) << "deeper than rest does not count";
    // Three checks have run by now, but redfish.conf lay directly in rest only for the first two.
    EXPECT_EQ(logCount("INFO", "MIREL Files : redfish.conf\n"), 2);

    for (const char* name : {"zorbmirel_bin_x64", "zorbmirel_service_x64"})
        touch(x64 + "/" + name);
    // The two branded programs were all that was missing. redfish.conf still lies only in
    // rest/deeper, so the branded set is complete without it in rest.
    EXPECT_FALSE(readerOn(kStaging, false).compareZorbMirelFiles());
}

TEST_F(Housekeeping, TheBundleDescriptionGivesTheBundleVersion)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        int result;
        // On failure the out parameter must keep its preset "unchanged". On success a revision
        // that isn't empty follows the value after a space, so "2024.03.0" and "B" give "2024.03.0
        // B".
        const char* version;
    } cases[] = {
        {"value and revision", R"(<bundle><version value="2024.03.0" revision="B"/></bundle>)", 0, "2024.03.0 B"},
        {"an empty revision", R"(<bundle><version value="2024.03.0" revision=""/></bundle>)", 0, "2024.03.0"},
        {"no revision", R"(<bundle><version value="7"><x/></version></bundle>)", 0, "7"},
        {"no version", R"(<bundle><name>x</name></bundle>)", 1, "unchanged"},
        {"a version without attributes", R"(<bundle><version>1.0</version></bundle>)", 1, "unchanged"},
        {"not XML", "<bundle><version", 1, "unchanged"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so the folder holds one description and the log
        // counts below add up over all six cases.
        writeFile(QString(kSource) + "/bp001234.xml", c.xml);
        QString version = "unchanged";
        EXPECT_EQ(readerOn(kStaging).readFennicVersion(version), c.result) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
    }
    // The two cases are the missing version element and the one without attributes; text inside
    // the element is not taken as the version.
    EXPECT_EQ(logCount("INFO", "version field is empty in xml file /var/tmp/kavo/bundle/bp001234.xml"), 2);
    EXPECT_EQ(logCount("ERROR", "Failed to read the contents of file /var/tmp/kavo/bundle/bp001234.xml"), 1);
    EXPECT_EQ(logCount("INFO", "Bundle XML file is : /var/tmp/kavo/bundle/bp001234.xml and FENNIC version is : 7"), 1);

    // The first in name order, letter case ignored.
    writeFile(QString(kSource) + "/BP000001.XML", R"(<b><version value="first"/></b>)");
    // bp001234.xml is still there, so three descriptions compete. A match that minded letter case
    // would pass over BP000001.XML and give bp000002.xml.
    writeFile(QString(kSource) + "/bp000002.xml", R"(<b><version value="second"/></b>)");
    QString path;
    EXPECT_TRUE(readerOn(kStaging).getBPXMLFile(kSource, path));
    EXPECT_EQ(path, "/var/tmp/kavo/bundle/BP000001.XML");
    // Zero means valid here, unlike the bool of getBPXMLFile().
    EXPECT_EQ(readerOn(kStaging).isFennicValid(kSource), 0);
}

TEST_F(Housekeeping, AFolderWithoutBundleDescriptionIsNoBundle)
{
    writeFile(QString(kSource) + "/readme.xml", "<x/>");
    // Two near misses: readme.xml lacks the bp prefix, and bpfolder.xml has a fitting name but is
    // a directory.
    ASSERT_TRUE(QDir().mkpath(QString(kSource) + "/bpfolder.xml"));
    QString path = "unchanged", version = "unchanged";
    EXPECT_FALSE(readerOn(kStaging).getBPXMLFile(kSource, path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(readerOn(kStaging).isFennicValid(kSource), 1);
    EXPECT_EQ(readerOn(kStaging).readFennicVersion(version), 1);
    EXPECT_EQ(version, "unchanged");
    EXPECT_EQ(logCount("ERROR", kNoBundle), 2);
}
