// The staging-directory rule, in the host sandbox: what is refused by its
// name, what is created, and which owners and permissions of the folder and
// of the folders above it are accepted.
#include "HostTest.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const uid_t kOtherUser = 4321;

// Hands a folder to another user (the rows that need it run only as root:
// an unprivileged user namespace cannot hand files away).
QString foreignFolder(const QString& path)
{
    QDir().mkpath(path);
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0);
    return path;
}

void chmodPath(const QString& path, mode_t mode)
{
    QDir().mkpath(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct Case
{
    const char* name;
    // Lays out the host and answers the path to prepare.
    std::function<QString()> setUp;
    bool accepted;
    const char* error;   // a part of the error text when refused
    bool otherUser = false;   // the row hands a folder to another user
};

class StagingDirectory : public kavotest::HostTest, public ::testing::WithParamInterface<Case>
{
};

const Case kCases[] = {
    {"Empty", [] { return QString(); }, false, "is not set"},
    {"Relative", [] { return QStringLiteral("var/tmp/stage"); }, false, "is not an absolute path"},
    {"DotRelative", [] { return QStringLiteral("./stage"); }, false, "is not an absolute path"},
    {"Root", [] { return QStringLiteral("/"); }, false, "is the root folder"},
    {"RootTwice", [] { return QStringLiteral("//"); }, false, "is the root folder"},
    {"DotDot", [] { return QStringLiteral("/var/tmp/kavo/../../../etc/x"); }, false, "\"..\""},
    {"DotDotAtTheEnd", [] { return QStringLiteral("/var/tmp/kavo/.."); }, false, "\"..\""},
    {"Tmp", [] { return QStringLiteral("/tmp"); }, false, "is a system folder"},
    {"VarWithSlash", [] { return QStringLiteral("/var/"); }, false, "is a system folder"},
    {"OptOtherCase", [] { return QStringLiteral("//OPT"); }, false, "is a system folder"},
    {"Etc", [] { return QStringLiteral("/etc"); }, false, "is a system folder"},
    {"Link",
     [] {
         QDir().mkpath("/var/tmp/real");
         QFile::link("/var/tmp/real", "/var/tmp/link");
         return QStringLiteral("/var/tmp/link");
     },
     false, "is a symbolic link"},
    {"DanglingLink",
     [] {
         QFile::link("/var/tmp/nowhere", "/var/tmp/dangling");
         return QStringLiteral("/var/tmp/dangling");
     },
     false, "is a symbolic link"},
    {"AFileStandsThere",
     [] {
         kavotest::writeFile("/var/tmp/plain", "x");
         return QStringLiteral("/var/tmp/plain");
     },
     false, "is not a folder"},
    {"AFileAbove",
     [] {
         kavotest::writeFile("/var/tmp/plain", "x");
         return QStringLiteral("/var/tmp/plain/stage");
     },
     false, "is not a folder"},
    {"AnotherOwner", [] { return foreignFolder("/var/tmp/foreign"); }, false,
     "/var/tmp/foreign belongs to another user", true},
    {"WorldWritable",
     [] {
         chmodPath("/var/tmp/open", 0777);
         return QStringLiteral("/var/tmp/open");
     },
     false, "The staging directory /var/tmp/open is writable by others"},
    {"GroupWritable",
     [] {
         chmodPath("/var/tmp/group", 0770);
         return QStringLiteral("/var/tmp/group");
     },
     false, "is writable by others"},
    {"WritableFolderAbove",
     [] {
         chmodPath("/var/tmp/open", 0777);
         return QStringLiteral("/var/tmp/open/stage");
     },
     false, "/var/tmp/open above the staging directory is writable by others"},
    {"WritableFolderAboveALink",
     [] {
         chmodPath("/var/tmp/open", 0777);
         QDir().mkpath("/var/tmp/open/real");
         QFile::link("/var/tmp/open/real", "/var/tmp/named");
         return QStringLiteral("/var/tmp/named/stage");
     },
     false, "/var/tmp/open above the staging directory is writable by others"},
    {"StickyFolderOfAnotherUserAbove",
     [] {
         const QString shared = foreignFolder("/var/tmp/shared");
         ::chmod(QFile::encodeName(shared).constData(), 01777);
         return shared + QStringLiteral("/stage");
     },
     false, "/var/tmp/shared above the staging directory is writable by others", true},
    {"UnderStickyTmp", [] { return QStringLiteral("/tmp/stage"); }, true, ""},
    {"NewWithParents", [] { return QStringLiteral("/var/tmp/kavo/a/b/stagingdirectory"); }, true, ""},
    {"ExistingOwn", [] {
         chmodPath("/var/tmp/own", 0755);
         return QStringLiteral("/var/tmp/own");
     },
     true, ""},
    {"TrailingSlashAndDot", [] { return QStringLiteral("/var/tmp/./kavo//stagingdirectory/"); }, true, ""},
    {"TopLevelButNoSystemFolder", [] { return QStringLiteral("/stagingdirectory"); }, true, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StagingDirectory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

TEST_P(StagingDirectory, Rule)
{
    const Case& c = GetParam();
    if (c.otherUser && ::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const QString path = c.setUp();
    QString error;
    const bool accepted = CGlobal::prepareStagingDirectory(path, error);
    ASSERT_EQ(accepted, c.accepted) << error.toStdString();
    if (!accepted) {
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        return;
    }
    EXPECT_TRUE(error.isEmpty());
    const QString clean = QDir::cleanPath(path);
    EXPECT_EQ(modeOf(clean), 0700u);
    // The name check alone accepts what the whole rule accepts.
    EXPECT_TRUE(CGlobal::checkStagingDirectoryPath(path, error));
}

// Missing parents are made private too; parents that exist keep their rights.
TEST_F(StagingDirectory, MissingParentsAreMadePrivate)
{
    chmodPath("/var/tmp/kavo", 0755);
    QString error;
    ASSERT_TRUE(CGlobal::prepareStagingDirectory("/var/tmp/kavo/a/b/stage", error)) << error.toStdString();
    EXPECT_EQ(modeOf("/var/tmp/kavo"), 0755u);
    for (const char* folder : {"/var/tmp/kavo/a", "/var/tmp/kavo/a/b", "/var/tmp/kavo/a/b/stage"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
}

// The name check touches nothing: a missing folder stays missing.
TEST_F(StagingDirectory, TheNameCheckCreatesNothing)
{
    QString error;
    EXPECT_TRUE(CGlobal::checkStagingDirectoryPath("/var/tmp/kavo/stage", error));
    EXPECT_FALSE(QFileInfo::exists("/var/tmp/kavo/stage"));
    EXPECT_FALSE(CGlobal::checkStagingDirectoryPath("/var/../var/tmp", error));
    EXPECT_TRUE(error.contains("\"..\""));
}
