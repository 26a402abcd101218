// The service's pid file "/var/run/kavod.pid", in the host sandbox.
#include "HostTest.h"

#include <sys/file.h>
#include <unistd.h>

using kavotest::HostTest;

namespace {

const QString kPidFile = QStringLiteral("/var/run/kavod.pid");

class PidFile : public HostTest
{
};

} // namespace

TEST_F(PidFile, WrittenReplacedReadBackAndRemoved)
{
    const QByteArray pid = QByteArray::number(getpid());
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(kavotest::readAll(kPidFile), pid);

    // Left by a service that ended abnormally, holding a longer number.
    kavotest::writeFile(kPidFile, "98765432101234\n");
    ASSERT_TRUE(CGlobal::writeLinuxServicePidToFile());
    EXPECT_EQ(kavotest::readAll(kPidFile), pid);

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
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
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
