// Numbered log files in /var/tmp/kavo and the set-up of the global logger,
// inside the host sandbox. Full files are sparse: only their size matters.
#include "CGlobal.h"
#include "CLogger.h"
#include "LogText.h"
#include "SandboxPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace {

// The tests write, delete and chmod this very path, and the code under test falls back to it when
// no base folder is given.
const QString kDir = QStringLiteral("/var/tmp/kavo");

// A failed ASSERT here leaves only this helper, so the calling test runs on and reports again when
// its own expectations miss the file.
void makeFile(const QString& name, qint64 size)
{
    QFile file(kDir + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    ASSERT_TRUE(file.resize(size));
}

// The order is by text, so kavo_10.log comes before kavo_9.log; expected lists must be written in
// that order.
QStringList filesInDir()
{
    QStringList names = QDir(kDir).entryList(QDir::Files, QDir::Name);
    return names;
}

// lstat looks at a symbolic link itself and does not follow it. The mask drops the file type and
// keeps the permission and special bits. A path that cannot be read gives 0, which never equals
// the 0700 the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class LogFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This stands first because everything after it changes the real /var/tmp/kavo path.
        KAVO_REQUIRE_SANDBOX();
        ASSERT_TRUE(QDir().mkpath(kDir));
    }
    // The logger, its file path and the temporary folder are static in CGlobal, so they would
    // carry over into the next test of the same process. The folder and its files are left in
    // place.
    void TearDown() override
    {
        CGlobal::cleanUp();
        CGlobal::g_gLogFilepath.clear();
        CGlobal::g_engineTmpDir.setPath(QString());
    }
};

struct SeriesCase
{
    const char* name;
    std::map<QString, qint64> files;  // name -> size
    const char* base;
    // Only a name is chosen, no file is made: a new number therefore does not show up in
    // `remaining`.
    const char* chosen;
    QStringList remaining;            // every file left, sorted
};

} // namespace

// The highest number in the series decides. Below the size limit it is used again and nothing is
// deleted, as with 9 and 10, which both stay. At the limit the next number is chosen and the older
// files go: with kavo_1 at 10 bytes and kavo_2 full, the result is kavo_3, kavo_1 is removed and
// the full kavo_2 is kept.
TEST_F(LogFiles, TheNumberIsChosenAtStartAndOldFilesGo)
{
    // The limit itself counts as full: 9,999,999 bytes are still reused, 10,000,000 are not.
    const qint64 full = 10000000;
    const SeriesCase cases[] = {
        {"empty folder", {}, "kavo", "kavo_1.log", {}},
        {"file 1 reused", {{"kavo_1.log", 5000000}}, "kavo", "kavo_1.log", {"kavo_1.log"}},
        {"9,999,999 bytes still reused", {{"kavo_1.log", 9999999}}, "kavo", "kavo_1.log",
         {"kavo_1.log"}},
        {"full file 1 starts file 2", {{"kavo_1.log", full}}, "kavo", "kavo_2.log", {"kavo_1.log"}},
        {"1 and a full 2 give 3, 1 goes", {{"kavo_1.log", 10}, {"kavo_2.log", full}}, "kavo",
         "kavo_3.log", {"kavo_2.log"}},
        {"1, 2 and a full 3 give 4", {{"kavo_1.log", 10}, {"kavo_2.log", 10}, {"kavo_3.log", full}},
         "kavo", "kavo_4.log", {"kavo_3.log"}},
        {"numbers compare as numbers", {{"kavo_9.log", full}, {"kavo_10.log", 10}}, "kavo",
         "kavo_10.log", {"kavo_10.log", "kavo_9.log"}},
        {"a name without a number plays no part", {{"kavo_x.log", full}}, "kavo", "kavo_1.log",
         {"kavo_x.log"}},
        {"and is never deleted", {{"kavo_x.log", 1}, {"kavo_1.log", 1}, {"kavo_2.log", full}},
         "kavo", "kavo_3.log", {"kavo_2.log", "kavo_x.log"}},
        {"the service's series is apart", {{"kavo_1.log", full}, {"kavoservice_4.log", 10}},
         "kavoservice", "kavoservice_4.log", {"kavo_1.log", "kavoservice_4.log"}},
        {"and the tool's too", {{"kavoservice_1.log", 1}, {"kavoservice_2.log", full}}, "kavo",
         "kavo_1.log", {"kavoservice_1.log", "kavoservice_2.log"}},
        {"the service's full file", {{"kavoservice_1.log", 1}, {"kavoservice_2.log", full}},
         "kavoservice", "kavoservice_3.log", {"kavoservice_2.log"}},
    };
    for (const SeriesCase& c : cases) {
        // All cases share one folder, so what the case before left must go first or it would take
        // part in the numbering.
        for (const QString& name : filesInDir())
            QFile::remove(kDir + QLatin1Char('/') + name);
        for (const auto& [name, size] : c.files)
            makeFile(name, size);
        const QString chosen =
            CGlobal::getLogFileNameAndDoCleanup(kDir, QString::fromLatin1(c.base));
        EXPECT_EQ(chosen, kDir + QLatin1Char('/') + QLatin1String(c.chosen)) << c.name;
        EXPECT_EQ(filesInDir(), c.remaining) << c.name;
    }
}

TEST_F(LogFiles, MissingFolderGivesFileOne)
{
    EXPECT_EQ(CGlobal::getLogFileNameAndDoCleanup(QStringLiteral("/var/tmp/none"),
                                                  QStringLiteral("kavo")),
              QStringLiteral("/var/tmp/none/kavo_1.log"));
}

TEST_F(LogFiles, SetUpLogsIntoTheChosenFileWithAHeaderBox)
{
    // File 1 and a full file 2 lead to number 3 and the removal of file 1, which the listing at
    // the end confirms.
    makeFile(QStringLiteral("kavoservice_1.log"), 10);
    makeFile(QStringLiteral("kavoservice_2.log"), 10000000);
    CGlobal::setAppSettings(QStringLiteral("kavoservice"));
    ASSERT_NE(CGlobal::gp_logger, nullptr);
    EXPECT_EQ(CGlobal::g_gLogFilepath, kDir + QStringLiteral("/kavoservice_3.log"));
    EXPECT_EQ(CGlobal::g_engineTmpDir.path(), kDir);
    QString tmp;
    EXPECT_TRUE(CGlobal::getTempDir(tmp));
    EXPECT_EQ(tmp, kDir);
    KAVO_LOG(CLogger::INFO, QStringLiteral("first pass"));
    // This must stay directly below the KAVO_LOG line, because the entry carries the line number
    // of that call.
    const int firstLine = __LINE__ - 1;

    // A service pass closes the file, chooses again and marks the new start.
    CGlobal::unInitializeKavoLogger();
    EXPECT_EQ(CGlobal::gp_logger, nullptr);
    KAVO_LOG(CLogger::INFO, QStringLiteral("while there is no logger: dropped"));
    // File 3 now exists and is far below the size limit, so the second choice lands on it again
    // and its text is appended to.
    CGlobal::initializeKavoLogger(QStringLiteral("kavoservice"));
    KAVO_LOG(CLogger::WARN, QStringLiteral("second pass"));
    const int secondLine = __LINE__ - 1;
    CGlobal::cleanUp();
    EXPECT_EQ(CGlobal::gp_logger, nullptr);

    // Each line is 123 characters wide: 122 padded ones and the closing star. The time line is
    // padded to 99 only, since masking turns its 27 characters into the 4 of <TS>.
    const QByteArray box =
        QByteArray(123, '*') + "\n" + QByteArray("*          KAVO Log").leftJustified(122, ' ')
        + "*\n" + QByteArray("*          <TS>").leftJustified(99, ' ') + "*\n"
        + QByteArray("*          KAVO Version: 2.4.0.0.\"55\".2613.x64").leftJustified(122, ' ')
        + "*\n" + QByteArray(123, '*') + "\n";
    EXPECT_EQ(kavotest::maskTimes(kavotest::readAll(kDir + QStringLiteral("/kavoservice_3.log"))),
              box + "[INFO] :: <TS> :: [LogFilesTest.cpp:" + QByteArray::number(firstLine)
                  + "] :: first pass\n\n" + box + "[WARN] :: <TS> :: [LogFilesTest.cpp:"
                  + QByteArray::number(secondLine) + "] :: second pass\n\n");
    EXPECT_EQ(filesInDir(), (QStringList{"kavoservice_2.log", "kavoservice_3.log"}));
}

TEST_F(LogFiles, TheFolderIsMadePrivate)
{
    // SetUp has already made the folder; it has to go so that setTempDir creates it. With umask
    // 022 an ordinary new folder would get 0755, so 0700 shows that the mode is set on purpose.
    ASSERT_TRUE(QDir(kDir).removeRecursively());
    ::umask(022);
    ASSERT_TRUE(CGlobal::setTempDir(QString()));
    EXPECT_EQ(modeOf(kDir), mode_t(0700));
    // An existing private folder is used as it is.
    EXPECT_TRUE(CGlobal::setTempDir(QString()));
    EXPECT_EQ(modeOf(kDir), mode_t(0700));
    // One left open to others is closed.
    ASSERT_EQ(::chmod("/var/tmp/kavo", 0777), 0);
    EXPECT_TRUE(CGlobal::setTempDir(QString()));
    EXPECT_EQ(modeOf(kDir), mode_t(0700));
}

TEST_F(LogFiles, ASymbolicLinkOrAFileInItsPlaceIsRefused)
{
    ASSERT_TRUE(QDir(kDir).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("/tmp/elsewhere")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/tmp/elsewhere"), kDir));
    EXPECT_FALSE(CGlobal::setTempDir(QString()));
    // The whole set-up meets the same refusal and must end without a logger; the target of the
    // link staying empty shows that nothing was written through it.
    CGlobal::setAppSettings(QStringLiteral("kavo"));
    EXPECT_EQ(CGlobal::gp_logger, nullptr);
    EXPECT_TRUE(QDir(QStringLiteral("/tmp/elsewhere")).isEmpty());
    KAVO_LOG(CLogger::ERROR, QStringLiteral("no logger: nothing happens"));

    // This removes the link and not the folder behind it, freeing the name for a plain file.
    ASSERT_TRUE(QFile::remove(kDir));
    QFile plain(kDir);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(CGlobal::setTempDir(QString()));
    // A plain file left here would make mkpath fail in the next SetUp.
    QFile::remove(kDir);
}

TEST_F(LogFiles, ABaseFolderGetsItsOwnKavoFolder)
{
    // A folder of its own: a fixed name could be the checkout's, which the
    // sandbox shows read-only at its own path.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // This folder does not exist yet, so setTempDir has to make both it and the kavo folder
    // inside.
    const QString deeper = base.filePath(QStringLiteral("deeper"));
    ASSERT_TRUE(CGlobal::setTempDir(deeper));
    EXPECT_EQ(CGlobal::g_engineTmpDir.path(), deeper + QStringLiteral("/kavo"));
    EXPECT_EQ(modeOf(deeper + QStringLiteral("/kavo")), mode_t(0700));
    // A base folder that cannot be made falls back to /var/tmp.
    ASSERT_TRUE(CGlobal::setTempDir(QStringLiteral("/proc/none")));
    EXPECT_EQ(CGlobal::g_engineTmpDir.path(), kDir);
}
