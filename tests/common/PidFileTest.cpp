// The service's pid file "/var/run/kavod.pid", in the host sandbox.
#include "HostTest.h"
#include "RootOnly.h"

#include <QProcess>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using kavotest::HostTest;

namespace {

const QString kPidFile = QStringLiteral("/var/run/kavod.pid");

// Each case lets go of the pid file it wrote, so that the next one (in the
// same process, run by hand) never meets this process's own lock.
class PidFile : public HostTest
{
protected:
    void TearDown() override { CGlobal::deleteLinuxServicePidFile(); }
};

mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Another program that holds the lock of the file at the path while it runs.
void holdWithAnotherProgram(QProcess& holder)
{
    holder.start(QStringLiteral("flock"), {QStringLiteral("--close"), kPidFile, QStringLiteral("sleep"),
                                           QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    for (int i = 0; i < 1000 && !CGlobal::isLinuxServicePidFileHeld(); ++i)
        ::usleep(10000);
    ASSERT_TRUE(CGlobal::isLinuxServicePidFileHeld());
}

} // namespace

TEST_F(PidFile, WrittenReplacedReadBackAndRemoved)
{
    const QByteArray pid = QByteArray::number(getpid());
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(kavotest::readAll(kPidFile), pid);
    EXPECT_EQ(modeOf(kPidFile), 0600u) << "nobody else may open it, nor hold its lock";

    // Left by a service that ended abnormally, holding a longer number.
    kavotest::writeFile(kPidFile, "98765432101234\n");
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(kavotest::readAll(kPidFile), pid);
    EXPECT_EQ(modeOf(kPidFile), 0600u);

    int read = -1;
    ASSERT_TRUE(CGlobal::readLinuxServicePidFile(read));
    EXPECT_EQ(read, getpid());

    CGlobal::deleteLinuxServicePidFile();
    EXPECT_FALSE(QFileInfo::exists(kPidFile));
    CGlobal::deleteLinuxServicePidFile();  // a missing file is no error
    EXPECT_FALSE(CGlobal::readLinuxServicePidFile(read));
    EXPECT_EQ(read, getpid());
    EXPECT_TRUE(logHas("ZORBTools: writeLinuxServicePidToFile"));
    EXPECT_TRUE(logHas("ZORBTools: deleteLinuxServicePidFile"));
}

// /var/run is open to others on some hosts: a link planted at the pid path
// is replaced by the pid file, and whatever it points at stays as it was.
TEST_F(PidFile, ALinkAtThePathIsReplacedNotWrittenThrough)
{
    const QByteArray pid = QByteArray::number(getpid());
    const struct {
        const char* label;
        QString target;
        bool exists;
    } cases[] = {
        {"link to a file", QStringLiteral("/tmp/precious"), true},
        {"dangling link", QStringLiteral("/tmp/made-through-the-link"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(kPidFile);
        if (c.exists)
            kavotest::writeFile(c.target, "precious\n");
        ASSERT_TRUE(QFile::link(c.target, kPidFile));
        ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
        const QFileInfo written(kPidFile);
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_EQ(kavotest::readAll(kPidFile), pid);
        if (c.exists)
            EXPECT_EQ(kavotest::readAll(c.target), "precious\n");
        else
            EXPECT_FALSE(QFileInfo::exists(c.target));
        EXPECT_EQ(kavotest::treeOf(QStringLiteral("/var/run")), QStringList{"kavod.pid"})
            << "no temporary file is left beside it";
    }
}

// One service at a time: a pid file another process holds (a live
// service's) is neither replaced by a start nor removed by this process's
// end; a file that took the place of this process's own stays too.
TEST_F(PidFile, AFileAnotherHoldsIsNeitherReplacedNorRemoved)
{
    const QByteArray other = "4242";
    kavotest::writeFile(kPidFile, other);
    QFile held(kPidFile);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(kavotest::readAll(kPidFile), other);
    EXPECT_EQ(kavotest::treeOf(QStringLiteral("/var/run")), QStringList{"kavod.pid"})
        << "no temporary file is left beside it";
    CGlobal::deleteLinuxServicePidFile();
    EXPECT_EQ(kavotest::readAll(kPidFile), other) << "this process wrote no pid file";
    held.close();

    // This process's file, then another put in its place.
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    kavotest::writeFile(QStringLiteral("/var/run/other.pid"), other);
    ASSERT_EQ(::rename("/var/run/other.pid", "/var/run/kavod.pid"), 0);
    CGlobal::deleteLinuxServicePidFile();
    EXPECT_EQ(kavotest::readAll(kPidFile), other);
}

// The holder of the pid file's lock as /proc/locks names it: nobody for a
// missing or unheld file, this process for its own, another program's
// process for the file it holds.
TEST_F(PidFile, TheHolderIsNamed)
{
    QFile::remove(kPidFile);
    EXPECT_EQ(CGlobal::linuxServicePidFileHolder(), 0) << "no file";
    kavotest::writeFile(kPidFile, "4242");
    EXPECT_EQ(CGlobal::linuxServicePidFileHolder(), 0) << "nobody holds it";
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(CGlobal::linuxServicePidFileHolder(), ::getpid());
    CGlobal::deleteLinuxServicePidFile();

    kavotest::writeFile(kPidFile, "4242");
    QProcess holder;
    holdWithAnotherProgram(holder);
    EXPECT_EQ(CGlobal::linuxServicePidFileHolder(), holder.processId());
    holder.kill();
    holder.waitForFinished(10000);
}

// A process of another user cannot open the pid file a service writes, so
// it can never hold its lock; a file an earlier version left readable it
// could. (flock ends with 66 when it cannot open the file, with 10 here when
// the lock is taken.)
TEST_F(PidFile, AnotherUserCannotTakeTheLock)
{
    KAVO_SKIP_UNLESS_ROOT("a process of another user is made with setpriv, which only root may do");
    const auto asNobody = [] {
        return QProcess::execute(QStringLiteral("setpriv"),
                                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("flock"), QStringLiteral("-n"),
                                  QStringLiteral("-E"), QStringLiteral("10"), kPidFile, QStringLiteral("true")});
    };
    kavotest::writeFile(kPidFile, "4242");
    ASSERT_TRUE(QFile::setPermissions(kPidFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther));
    EXPECT_EQ(asNobody(), 0) << "a readable file, and the way to it open to that user";
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(asNobody(), 66);
}

TEST_F(PidFile, ReadingTakesTheFirstLineTrimmed)
{
    kavotest::writeFile(kPidFile, "  4242 \nsecond line\n");
    int read = 0;
    ASSERT_TRUE(CGlobal::readLinuxServicePidFile(read));
    EXPECT_EQ(read, 4242);
    kavotest::writeFile(kPidFile, "not a pid\n");
    EXPECT_FALSE(CGlobal::readLinuxServicePidFile(read));
    EXPECT_EQ(read, 4242);
}

TEST_F(PidFile, UnwritablePlaceFails)
{
    ASSERT_TRUE(QFile::remove(kPidFile) || !QFileInfo::exists(kPidFile));
    ASSERT_TRUE(QDir().mkpath(kPidFile));  // a folder in the file's place
    EXPECT_FALSE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(kavotest::treeOf(QStringLiteral("/var/run")), QStringList{"kavod.pid"})
        << "the unfinished pid file is removed";
}
