// Folder copy, clean-up, sizes and free space, in the host sandbox.
#include "HostTest.h"
#include "LogFile.h"

#include <sys/stat.h>
#include <unistd.h>

using kavotest::HostTest;
using kavotest::treeOf;

namespace {

class Folders : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        CClock::setScale(1.0);
        source = scratch("source");
        target = scratch("target");
    }
    // A file with content named after it.
    void file(const QString& path) { kavotest::writeFile(path, QFileInfo(path).fileName().toUtf8()); }

    QString source, target;
};

} // namespace

TEST_F(Folders, CopyFollowsTheNameFiltersThroughTheTree)
{
    for (const char* name : {"a.txt", "b.TXT", "c.bin", ".hidden.txt", "sub/d.txt", "sub/e.bin", "sub/deeper/f.txt",
                             "other.bin/g.txt"})
        file(source + "/" + name);
    ASSERT_TRUE(CGlobal::copyFolder(source, target, {"*.txt"}, true, false, false, {}, 0));
    EXPECT_EQ(treeOf(target), (QStringList{"a.txt", "b.TXT", "other.bin", "other.bin/g.txt", "sub", "sub/d.txt",
                                           "sub/deeper", "sub/deeper/f.txt"}));
    EXPECT_EQ(kavotest::readAll(target + "/sub/deeper/f.txt"), "f.txt");

    const QString flat = scratch("flat");
    ASSERT_TRUE(CGlobal::copyFolder(source, flat, {"*"}, false, false, false, {}, 0));
    EXPECT_EQ(treeOf(flat), (QStringList{"a.txt", "b.TXT", "c.bin"}));
}

TEST_F(Folders, CopyRefusals)
{
    EXPECT_FALSE(CGlobal::copyFolder(scratch("missing"), target, {"*"}, true, false, false, {}, 0));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(CGlobal::copyFolder(source + "/../source", scratch("no/parent"), {"*"}, true, false, false, {}, 0));

    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        file(source + "/" + name);
    kavotest::writeFile(target + "/2.txt", "already there");
    EXPECT_FALSE(CGlobal::copyFolder(source, target, {"*"}, true, false, false, {}, 0));
    EXPECT_EQ(kavotest::readAll(target + "/2.txt"), "already there");
    EXPECT_FALSE(QFileInfo::exists(target + "/3.txt"));
    EXPECT_EQ(log().count(QStringLiteral("copy failed. Retrying the operation")), 3);
}

TEST_F(Folders, CopyExcludesMovesAndMakesExecutable)
{
    for (const char* name : {"A.TXT", "keep.sh", "sub/a.txt"})
        file(source + "/" + name);
    ASSERT_TRUE(QFile::setPermissions(source + "/keep.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(CGlobal::copyFolder(source, target, {"*"}, true, true, true, {"a.txt"}, 0));
    EXPECT_TRUE(logHas("File A.TXT present in exclusion List. Not copying it"));
    EXPECT_EQ(treeOf(target), (QStringList{"keep.sh", "sub", "sub/a.txt"}));
    struct stat copied;
    ASSERT_EQ(::stat(QFile::encodeName(target + "/keep.sh").constData(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0744u);
    // Moved files are gone from the source, the excluded one and the folders stay.
    EXPECT_EQ(treeOf(source), (QStringList{"A.TXT", "sub"}));
}

// Each line logged inside the copy names the line that wrote it: the lines
// of one copy name as many places as they have texts.
TEST_F(Folders, CopyLogLinesNameTheLineThatWroteThem)
{
    for (const char* name : {"a.txt", "b.txt"})
        file(source + "/" + name);
    ASSERT_TRUE(CGlobal::copyFolder(source, target, {"*"}, false, false, false, {"b.txt"}, 0));
    const QString code = kavotest::sourceDir() + "/src/common/CGlobalFolders.cpp";
    const struct {
        QString line;
        const char* written;
    } cases[] = {
        {"File b.txt present in exclusion List. Not copying it", "\"File %1 present in exclusion List. Not copying it\""},
        {"copying file: " + source + "/a.txt", "\"copying file: %1\""},
        {"file succesfully copied", "\"file succesfully copied\""},
    };
    for (const auto& c : cases) {
        const int written = kavotest::statementLineOf(code, c.written);
        ASSERT_NE(written, 0) << c.written;
        EXPECT_EQ(kavotest::placeOfIn(CGlobal::g_gLogFilepath, c.line),
                  QStringLiteral("CGlobalFolders.cpp:%1").arg(written));
    }
}

// The budget is counted on the process clock: a clock started 7,200,001 asked
// milliseconds ago has overrun the stage command's 120-minute budget at the
// first check, after ten files; a fresh one has not. A copy stopped with
// entries left is a failure, so that its caller never stages half a folder
// as if it were whole; one that ran out on its last entry is whole.
TEST_F(Folders, CopyStopsWhenTheTimeBudgetIsSpent)
{
    CClock::setScale(0.00001);
    for (int i = 0; i < 20; ++i)
        file(QStringLiteral("%1/file%2.txt").arg(source).arg(i, 2, 10, QLatin1Char('0')));
    file(source + "/sub/late.txt");
    struct Case { const char* name; int64_t startedBefore; const char* filter; bool recursive; bool result; int copied;
                  int budgetLines; };
    const Case cases[] = {{"overrun, files left", 7200001, "*.txt", true, false, 10, 1},
                          {"overrun, a folder left", 7200001, "file0*.txt", true, false, 10, 1},
                          {"within budget", 0, "*.txt", true, true, 21, 2},
                          {"overrun at the last file", 7200001, "file0*.txt", false, true, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target).removeRecursively();
        const int linesBefore = log().count(QStringLiteral("Time elapsed ="));
        CGlobal::g_timer.start();
        CClock::sleepMs(c.startedBefore);
        EXPECT_EQ(CGlobal::copyFolder(source, target, {c.filter}, c.recursive, false, false, {}, 7200000), c.result);
        QStringList files = treeOf(target);
        files.removeAll(QStringLiteral("sub"));
        EXPECT_EQ(files.size(), c.copied);
        EXPECT_EQ(log().count(QStringLiteral("Time elapsed =")) - linesBefore, c.budgetLines);
    }
    EXPECT_TRUE(logHas("Count  =10 Time elapsed ="));
    EXPECT_TRUE(logHas("TimeOut = 7200000"));
}

TEST_F(Folders, RemovalNeverFollowsSymbolicLinksOutOfTheTree)
{
    const QString outside = scratch("outside");
    file(outside + "/precious.txt");
    file(source + "/plain.txt");
    file(source + "/sub/inner.txt");
    ASSERT_TRUE(QFile::link(outside, source + "/sub/folder-link"));
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", source + "/file-link"));
    ASSERT_TRUE(QFile::link(scratch("nowhere"), source + "/dangling"));
    // A read-only file with a second name outside keeps its mode.
    file(source + "/readonly.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(source + "/readonly.txt").constData(), 0444), 0);
    ASSERT_EQ(::link(QFile::encodeName(source + "/readonly.txt").constData(),
                     QFile::encodeName(outside + "/readonly-twin.txt").constData()),
              0);

    EXPECT_TRUE(CGlobal::removeFolder(source));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(treeOf(outside), (QStringList{"precious.txt", "readonly-twin.txt"}));
    struct stat twin;
    ASSERT_EQ(::stat(QFile::encodeName(outside + "/readonly-twin.txt").constData(), &twin), 0);
    EXPECT_EQ(twin.st_mode & 07777, 0444u);

    // A link in the folder's own place goes; what it points at stays.
    ASSERT_TRUE(QFile::link(outside, scratch("top-link")));
    EXPECT_FALSE(CGlobal::clearFolder(scratch("top-link")));
    EXPECT_TRUE(CGlobal::removeFolder(scratch("top-link")));
    EXPECT_FALSE(QFileInfo(scratch("top-link")).isSymLink());
    EXPECT_EQ(treeOf(outside).size(), 2);
}

TEST_F(Folders, HiddenEntriesAndEmptyFolders)
{
    file(source + "/.hidden");
    file(source + "/shown.txt");
    file(source + "/sub/x.txt");
    EXPECT_FALSE(CGlobal::removeFolder(source));
    EXPECT_EQ(treeOf(source), QStringList{".hidden"});

    const QString empty = scratch("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_TRUE(CGlobal::clearFolder(empty));
    EXPECT_TRUE(QFileInfo(empty).isDir());
    file(empty + "/a/b.txt");
    EXPECT_TRUE(CGlobal::clearFolder(empty));
    EXPECT_TRUE(treeOf(empty).isEmpty());
    EXPECT_FALSE(CGlobal::clearFolder(scratch("missing")));
    EXPECT_FALSE(CGlobal::removeFolder(scratch("missing")));
}

TEST_F(Folders, EngineWorkingFolderInTmp)
{
    EXPECT_TRUE(CGlobal::removeZorbmirelDir(true));
    file("/tmp/ZORBMIREL/localhost/report.xml");
    EXPECT_TRUE(CGlobal::removeZorbmirelDir(false));
    EXPECT_FALSE(QFileInfo::exists("/tmp/ZORBMIREL"));

    // Anyone may write /tmp: a link planted there is removed, never followed.
    const QString outside = scratch("outside");
    file(outside + "/precious.txt");
    ASSERT_TRUE(QFile::link(outside, "/tmp/ZORBMIREL"));
    EXPECT_TRUE(CGlobal::removeZorbmirelDir(true));
    EXPECT_FALSE(QFileInfo("/tmp/ZORBMIREL").isSymLink());
    EXPECT_EQ(treeOf(outside), QStringList{"precious.txt"});
}

TEST_F(Folders, SizesAddUp)
{
    kavotest::writeFile(source + "/a.txt", QByteArray(100, 'a'));
    kavotest::writeFile(source + "/b.bin", QByteArray(1000, 'b'));
    kavotest::writeFile(source + "/sub/c.txt", QByteArray(10, 'c'));
    ASSERT_TRUE(QFile::link(source, source + "/sub/loop"));  // never walked
    quint64 total = 0;
    CGlobal::getZorbMirelFilesSize(source, {"*.txt"}, total);
    EXPECT_EQ(total, 110u);
    CGlobal::getZorbMirelFilesSize(source, {"*.txt"}, total);
    EXPECT_EQ(total, 220u);
    CGlobal::getZorbMirelFilesSize(scratch("missing"), {"*"}, total);
    EXPECT_EQ(total, 220u);
}

TEST_F(Folders, FreeSpaceFromDf)
{
    const QString path = scratch("volume");
    ASSERT_TRUE(QDir().mkpath(path));
    const QByteArray header = "Filesystem 1024-blocks Used Available Capacity Mounted on\n";
    struct Case { const char* name; QByteArray line; int rc; bool ok; quint64 bytes; };
    const Case cases[] = {
        {"2048 blocks", "datastore1 8192 6144 2048 75% /vmfs/volumes/datastore1\n", 0, true, 2097152ull},
        {"right above 4 TiB", "datastore1 9999999999 1 4294967297 1% /vmfs/volumes/big\n", 0, true,
         4294967297ull * 1024ull},
        {"not a number", "datastore1 1 1 lots 1% /\n", 0, true, 0},
        {"df failed", "", 1, false, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavotest::scriptAnswer("df", "-P", c.rc == 0 ? header + c.line : QByteArray(), c.rc, "df: failed\n");
        quint64 bytes = 12345;
        EXPECT_EQ(CGlobal::getFreeDiskSpace(path, bytes), c.ok);
        EXPECT_EQ(bytes, c.bytes);
    }
    EXPECT_TRUE(logHas("space available in bytes  is 4398046512128"));
    EXPECT_EQ(kavotest::toolCalls("df").first(), QStringLiteral("-P ") + path);

    // Without a scripted answer, 100 GiB; a path with blanks and quotes is
    // one argument of df's own.
    QDir("/fakehost/answers/df").removeRecursively();
    const QString odd = scratch("my 'volume'; $(id)");
    ASSERT_TRUE(QDir().mkpath(odd));
    quint64 bytes = 0;
    EXPECT_TRUE(CGlobal::getFreeDiskSpace(odd, bytes));
    EXPECT_EQ(bytes, 104857600ull * 1024ull);
    EXPECT_EQ(kavotest::toolCalls("df").last(), QStringLiteral("-P '%1'").arg(QString(odd).replace("'", "'\\''")));
}
