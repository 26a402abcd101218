// The staging-directory rule, in the host sandbox: what is refused by its
// name as given and as resolved, what is created and marked as kavo's,
// which owners and permissions of the folder and of the folders and links on
// the way are accepted, which folders holding files are taken, and that a
// refused folder is left as it was.
#include "HostTest.h"

#include <QDirIterator>

#include <climits>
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
    bool judgedSound = false; // refused only when it is to be made: the judgment accepts it
};

class StagingDirectory : public kavotest::HostTest, public ::testing::WithParamInterface<Case>
{
};

// A datastore as ESXi mounts it: a folder named by its id under
// /vmfs/volumes, and its name a link to it.
const char* const kDatastore = "/vmfs/volumes/5f1e-77aa";
void layDatastore()
{
    QDir().mkpath(kDatastore);
    QFile::link(kDatastore, "/vmfs/volumes/ds1");
}

// /scratch as on every host: a link to a folder on a datastore.
void layScratch()
{
    layDatastore();
    QDir().mkpath(QString(kDatastore) + "/scratch");
    QFile::link(QString(kDatastore) + "/scratch", "/scratch");
}

QString linked(const char* target, const char* link, const char* path)
{
    QFile::link(target, link);
    return QString::fromLatin1(path);
}

const char* const kDefault = "/var/tmp/kavo/stagingdirectory";

// The default staging folder a link to `target`, and `path` named.
QString defaultLinkedTo(const QString& target, const char* path)
{
    QDir().mkpath("/var/tmp/kavo");
    QFile::link(target, kDefault);
    return QString::fromLatin1(path);
}

// A folder of someone else's: files, none of them kavo's marker.
QString holdingFiles(const char* folder, const char* file)
{
    kavotest::writeFile(QString(folder) + "/" + file, "kept");
    return QString::fromLatin1(folder);
}

// A path of `length` bytes under /var/tmp, in parts of ten bytes.
QString pathOfLength(int length)
{
    QString path = QStringLiteral("/var/tmp");
    while (path.size() + 10 <= length)
        path += QStringLiteral("/d12345678");
    return path + QString(length - path.size(), QLatin1Char('x'));
}

const Case kCases[] = {
    {"Empty", [] { return QString(); }, false, "is not set"},
    {"Relative", [] { return QStringLiteral("var/tmp/stage"); }, false, "is not an absolute path"},
    {"DotRelative", [] { return QStringLiteral("./stage"); }, false, "is not an absolute path"},
    {"Root", [] { return QStringLiteral("/"); }, false, "is the root folder"},
    {"RootTwice", [] { return QStringLiteral("//"); }, false, "is the root folder"},
    {"DotDot", [] { return QStringLiteral("/var/tmp/kavo/../../../etc/x"); }, false, "\"..\""},
    {"DotDotAtTheEnd", [] { return QStringLiteral("/var/tmp/kavo/.."); }, false, "\"..\""},
    // The host's system folders, at any depth, and what holds one.
    {"Etc", [] { return QStringLiteral("/etc"); }, false, "/etc is the system folder /etc"},
    {"InitScripts", [] { return QStringLiteral("/etc/init.d"); }, false, "lies inside the system folder /etc"},
    {"UsrLocal", [] { return QStringLiteral("/usr/local"); }, false, "lies inside the system folder /usr"},
    {"Logs", [] { return QStringLiteral("/var/log"); }, false, "is the system folder /var/log"},
    {"VarWithSlash", [] { return QStringLiteral("/var/"); }, false, "holds the system folder /var/log"},
    {"OptOtherCase", [] { return QStringLiteral("//OPT"); }, false, "is the system folder /opt"},
    {"Bootbank", [] { return QStringLiteral("/bootbank/x"); }, false, "lies inside the system folder /bootbank"},
    // kavo's own folders; only the two defaults inside them may serve.
    {"OwnTemporaryFolder", [] { return QStringLiteral("/var/tmp/kavo"); }, false, "is kavo's own folder /var/tmp/kavo"},
    {"InsideOwnTemporaryFolder", [] { return QStringLiteral("/var/tmp/kavo/a/b/stagingdirectory"); }, false,
     "lies inside kavo's own folder /var/tmp/kavo"},
    {"InstallFolder", [] { return QStringLiteral("/opt/kavo/bin"); }, false, "lies inside the system folder /opt"},
    {"HandOverFolder", [] { return QStringLiteral("/usr/local/kavo"); }, false, "lies inside the system folder /usr"},
    {"OldInstallFolder", [] { return QStringLiteral("/opt/zorb/zorbkavo"); }, false, "lies inside the system folder /opt"},
    {"InsideTheDefault", [] { return QStringLiteral("/var/tmp/kavo/stagingdirectory/configure"); }, true, ""},
    {"TheOldDefault", [] { return QStringLiteral("/opt/zorb/zorbkavo/stagingdirectory"); }, true, ""},
    // A default that is a link is judged by where it leads.
    {"TheDefaultALink", [] { return defaultLinkedTo("/etc", kDefault); }, false,
     "The staging directory /var/tmp/kavo/stagingdirectory is a symbolic link"},
    {"WhereTheDefaultLinkLeads", [] { return defaultLinkedTo("/etc", "/etc/init.d"); }, false,
     "The staging directory /etc/init.d lies inside the system folder /etc"},
    {"ThroughTheDefaultLink", [] { return defaultLinkedTo("/etc", "/var/tmp/kavo/stagingdirectory/init.d"); }, false,
     "(resolved: /etc/init.d) lies inside the system folder /etc"},
    {"ThroughTheDefaultLinkToTheProgram",
     [] { return defaultLinkedTo("/opt/kavo", "/var/tmp/kavo/stagingdirectory/bin"); }, false,
     "(resolved: /opt/kavo/bin) lies inside the system folder /opt"},
    {"ThroughTheDefaultLinkToADatastore",
     [] {
         layDatastore();
         holdingFiles("/vmfs/volumes/5f1e-77aa/vm1", "vm1.vmx");
         return defaultLinkedTo(kDatastore, "/var/tmp/kavo/stagingdirectory/vm1");
     },
     false,
     "The staging directory /var/tmp/kavo/stagingdirectory/vm1 holds files that kavo did not put there: empty it or "
     "choose another folder"},
    // The exception names the defaults exactly: any other spelling lies
    // inside kavo's own folder.
    {"TheDefaultInOtherLetters", [] { return QStringLiteral("/var/tmp/kavo/StagingDirectory"); }, false,
     "The staging directory /var/tmp/kavo/StagingDirectory lies inside kavo's own folder /var/tmp/kavo"},
    {"TheDefaultInCapitals", [] { return QStringLiteral("/VAR/TMP/KAVO/STAGINGDIRECTORY"); }, false,
     "lies inside kavo's own folder /var/tmp/kavo"},
    // The datastores: their mount folder and each root, by name or link;
    // a folder on one may serve.
    {"Vmfs", [] { return QStringLiteral("/vmfs"); }, false, "holds the system folder /vmfs/devices"},
    {"Volumes", [] { return QStringLiteral("/vmfs/volumes"); }, false, "is a datastore's root or a folder above one"},
    {"DatastoreByLink", [] { layDatastore(); return QStringLiteral("/vmfs/volumes/ds1"); }, false,
     "is a symbolic link"},
    {"DatastoreById", [] { layDatastore(); return QString::fromLatin1(kDatastore); }, false,
     "is a datastore's root or a folder above one"},
    {"DatastoreNotMounted", [] { return QStringLiteral("/vmfs/volumes/datastore2"); }, false,
     "is a datastore's root or a folder above one"},
    {"OnADatastoreThroughItsLink", [] { layDatastore(); return QStringLiteral("/vmfs/volumes/ds1/kavo-stage"); }, true,
     ""},
    {"DatastoreRootThroughAnotherLink",
     [] {
         QDir().mkpath("/vmfs/volumes");
         return linked("/vmfs/volumes", "/var/tmp/volumes", "/var/tmp/volumes/datastore1");
     },
     false,
     "(resolved: /vmfs/volumes/datastore1) is a datastore's root"},
    // The shared folders themselves, as named or as resolved.
    {"Tmp", [] { return QStringLiteral("/tmp"); }, false, "is the shared folder /tmp itself"},
    {"VarTmp", [] { return QStringLiteral("/var/tmp"); }, false, "holds kavo's own folder /var/tmp/kavo"},
    {"ScratchFolder", [] { QDir().mkpath("/scratch"); return QStringLiteral("/scratch"); }, false,
     "is the shared folder /scratch itself"},
    {"WhereScratchLeads",
     [] {
         QDir().mkpath("/var/tmp/disk/scratch");
         QFile::link("/var/tmp/disk/scratch", "/scratch");
         return QStringLiteral("/var/tmp/disk/scratch");
     },
     false, "is the shared folder /scratch itself"},
    {"OnScratchThroughItsLink", [] { layScratch(); return QStringLiteral("/scratch/stage"); }, true, ""},
    {"UnderStickyTmp", [] { return QStringLiteral("/tmp/stage"); }, true, ""},
    // Links: at the folder itself, or on the way to a protected folder.
    {"Link",
     [] {
         QDir().mkpath("/var/tmp/real");
         QFile::link("/var/tmp/real", "/var/tmp/link");
         return QStringLiteral("/var/tmp/link");
     },
     false, "is a symbolic link"},
    {"LinkToEtc", [] { return linked("/etc", "/var/tmp/etc", "/var/tmp/etc"); }, false, "is a symbolic link"},
    {"ThroughALinkToEtc", [] { return linked("/etc", "/var/tmp/etc", "/var/tmp/etc/stage"); }, false,
     "/var/tmp/etc/stage (resolved: /etc/stage) lies inside the system folder /etc"},
    {"ThroughALinkToTheOwnFolder",
     [] {
         QDir().mkpath("/var/tmp/kavo");
         return linked("/var/tmp/kavo", "/var/tmp/k", "/var/tmp/k/logs");
     },
     false,
     "lies inside kavo's own folder /var/tmp/kavo"},
    {"ThroughALinkLeadingNowhere", [] { return linked("/var/tmp/nowhere", "/var/tmp/dangling", "/var/tmp/dangling/x"); },
     false, "cannot be resolved"},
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
     false, "is not a folder", false, true},
    {"AFileAbove",
     [] {
         kavotest::writeFile("/var/tmp/plain", "x");
         return QStringLiteral("/var/tmp/plain/stage");
     },
     false, "is not a folder", false, true},
    // Owners and rights.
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
    {"NewWithParents", [] { return QStringLiteral("/var/tmp/a/b/stagingdirectory"); }, true, ""},
    {"ExistingOwn", [] {
         chmodPath("/var/tmp/own", 0755);
         return QStringLiteral("/var/tmp/own");
     },
     true, ""},
    {"TrailingSlashAndDot", [] { return QStringLiteral("/var/tmp/./kavo//stagingdirectory/"); }, true, ""},
    {"TopLevelButNoSystemFolder", [] { return QStringLiteral("/stagingdirectory"); }, true, ""},
    // Folders holding what kavo did not put there, which no list of names
    // can foresee; kavo's own folders hold its marker.
    {"HostData", [] { return holdingFiles("/var/lib", "dpkg/status"); }, false,
     "The staging directory /var/lib holds files that kavo did not put there: empty it or choose another folder"},
    {"AVirtualMachine", [] { layDatastore(); return holdingFiles("/vmfs/volumes/ds1/vm1", "vm1.vmx"); }, false,
     "/vmfs/volumes/ds1/vm1 holds files that kavo did not put there"},
    {"OnlyHiddenFiles", [] { return holdingFiles("/var/tmp/home", ".profile"); }, false,
     "/var/tmp/home holds files that kavo did not put there"},
    {"AMarkerOfAnotherForm",
     [] {
         holdingFiles("/var/tmp/other", "comp.zip");
         kavotest::writeFile(QString("/var/tmp/other/") + kavotest::kStagingMarker, "");
         ::chmod(QFile::encodeName(QString("/var/tmp/other/") + kavotest::kStagingMarker).constData(), 0644);
         return QStringLiteral("/var/tmp/other");
     },
     false, "/var/tmp/other holds files that kavo did not put there"},
    {"KavosOwnHoldingFiles",
     [] {
         QString error;
         EXPECT_TRUE(CGlobal::prepareStagingDirectory("/var/tmp/own", error)) << error.toStdString();
         return holdingFiles("/var/tmp/own", "comp.zip");
     },
     true, ""},
    {"TheDefaultHoldingFiles", [] { return holdingFiles(kDefault, "comp.zip"); }, true, ""},
    {"TheOldDefaultHoldingFiles", [] { return holdingFiles("/opt/zorb/zorbkavo/stagingdirectory", "comp.zip"); },
     true, ""},
    // Who may change the way.
    {"BelowAFolderOfAnotherUser", [] { return foreignFolder("/var/tmp/foreign") + "/stage"; }, false,
     "The folder /var/tmp/foreign above the staging directory belongs to another user", true},
    {"BelowALinkOfAnotherUser",
     [] {
         QDir().mkpath("/var/tmp/real");
         QFile::link("/var/tmp/real", "/var/tmp/flink");
         EXPECT_EQ(::lchown("/var/tmp/flink", kOtherUser, kOtherUser), 0);
         return QStringLiteral("/var/tmp/flink/stage");
     },
     false, "The link /var/tmp/flink on the way to the staging directory belongs to another user", true},
    // Names that cannot stand on one line of the engine's input file, or in
    // a path: refused before anything is made.
    {"ALineEnd", [] { return QStringLiteral("/var/tmp/s\nDOWNGRADE=YES"); }, false,
     "The staging directory \"/var/tmp/s\\x0aDOWNGRADE=YES\" holds a control character"},
    {"ACarriageReturn", [] { return QStringLiteral("/var/tmp/s\rx"); }, false, "\\x0dx\" holds a control character"},
    {"ATab", [] { return QStringLiteral("/var/tmp/s\tx"); }, false, "\\x09x\" holds a control character"},
    {"ControlA", [] { return QStringLiteral("/var/tmp/s\x01x"); }, false, "\\x01x\" holds a control character"},
    {"Delete", [] { return QStringLiteral("/var/tmp/s\x7fx"); }, false, "\\x7fx\" holds a control character"},
    {"LongerThanAPath", [] { return pathOfLength(PATH_MAX); }, false, "is longer than the 4095 bytes a path may have"},
    {"APartLongerThanAName", [] { return "/var/tmp/" + QString(NAME_MAX + 1, QLatin1Char('n')); }, false,
     "has a part longer than the 255 bytes a name may have"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StagingDirectory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

// A tree's entries as "name type mode size", the folder itself included.
QStringList entriesOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            entries << QStringLiteral("%1 %2 %3").arg(path).arg(info.st_mode, 0, 8).arg(info.st_size);
    }
    entries.sort();
    return entries;
}

TEST_P(StagingDirectory, Rule)
{
    const Case& c = GetParam();
    if (c.otherUser && ::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const QString path = c.setUp();
    QString error;
    // The judgment alone answers as the whole rule does, and changes nothing.
    const QStringList before = entriesOf("/var/tmp") + entriesOf("/vmfs") + QDir("/").entryList();
    EXPECT_EQ(CGlobal::checkStagingDirectory(path, error), c.accepted || c.judgedSound) << error.toStdString();
    EXPECT_EQ(entriesOf("/var/tmp") + entriesOf("/vmfs") + QDir("/").entryList(), before);
    error.clear();
    const bool accepted = CGlobal::prepareStagingDirectory(path, error);
    ASSERT_EQ(accepted, c.accepted) << error.toStdString();
    if (!accepted) {
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_EQ(entriesOf("/var/tmp") + entriesOf("/vmfs") + QDir("/").entryList(), before)
            << "a refused folder is left as it was";
        return;
    }
    EXPECT_TRUE(error.isEmpty());
    const QString folder = QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
    EXPECT_EQ(modeOf(folder), 0700u);
    // Marked as kavo's, whatever it held.
    struct stat marker {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder + "/" + kavotest::kStagingMarker).constData(), &marker), 0);
    EXPECT_TRUE(S_ISREG(marker.st_mode));
    EXPECT_EQ(marker.st_mode & 07777, 0600u);
    EXPECT_EQ(marker.st_uid, ::geteuid());
}

// Missing parents are made private too; parents that exist keep their rights.
TEST_F(StagingDirectory, MissingParentsAreMadePrivate)
{
    chmodPath("/var/tmp/t", 0755);
    QString error;
    ASSERT_TRUE(CGlobal::prepareStagingDirectory("/var/tmp/t/a/b/stage", error)) << error.toStdString();
    EXPECT_EQ(modeOf("/var/tmp/t"), 0755u);
    for (const char* folder : {"/var/tmp/t/a", "/var/tmp/t/a/b", "/var/tmp/t/a/b/stage"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
}

// Only preparing makes a folder private; the judgment leaves an accepted
// folder's rights, and a refused folder keeps its rights whatever the rule
// would otherwise do to it.
TEST_F(StagingDirectory, RightsChangeOnlyWhenPrepared)
{
    chmodPath("/var/tmp/own", 0755);
    QString error;
    EXPECT_TRUE(CGlobal::checkStagingDirectory("/var/tmp/own", error)) << error.toStdString();
    EXPECT_EQ(modeOf("/var/tmp/own"), 0755u);
    EXPECT_FALSE(CGlobal::prepareStagingDirectory("/var/log", error));
    EXPECT_EQ(modeOf("/var/log"), 0755u);
    EXPECT_TRUE(CGlobal::prepareStagingDirectory("/var/tmp/own", error)) << error.toStdString();
    EXPECT_EQ(modeOf("/var/tmp/own"), 0700u);
}
