// The layout of a log entry and of the header box, byte for byte. The process
// runs with a German system locale, so a month name or am/pm marker taken from
// the machine's locale would show.
#include "CClock.h"
#include "CLogger.h"
#include "CLoggerPrivate.h"
#include "LogText.h"
#include "SandboxPaths.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Before main: the core application reads the system locale from these.
const bool kGermanLocale = [] {
    // The last argument replaces a value that is already set. LC_ALL outranks the other locale
    // variables, so a setting from the calling shell cannot win.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    return true;
}();

// With the time masked the box has 597 bytes: four lines of 124 with their line break, and the
// time line of 101. entries() cuts off exactly this size, so a change in the box layout must be
// made here too.
const QByteArray kBox =
    QByteArray(123, '*') + "\n"
    + QByteArray("*          Format Log").leftJustified(122, ' ') + "*\n"
    + QByteArray("*          <TS>").leftJustified(122 - 27 + 4, ' ') + "*\n"
    + QByteArray("*          KAVO Version: 2.4.0.0.\"55\".2613.x64").leftJustified(122, ' ') + "*\n"
    + QByteArray(123, '*') + "\n";

class LoggerFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kGermanLocale);
        KAVO_REQUIRE_SANDBOX();
        // The Qt default locale is a second way for German names to get in, separate from the
        // system locale set above.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("format.log"));
        // initialize has to come before registerLogFile, which fails on a logger without it.
        // Registering writes the header box at once, so each test starts with a file that holds
        // the box and no entries.
        ASSERT_TRUE(logger.initialize());
        ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("Format Log")));
    }
    // What the entries after the header box read, timestamps masked.
    QByteArray entries() const
    {
        const QByteArray all = kavotest::maskTimes(kavotest::readAll(path));
        // EXPECT is used because ASSERT works only in functions that return nothing. If the box is
        // wrong, the cut below still happens and the entry comparison will probably fail as well.
        EXPECT_TRUE(all.startsWith(kBox)) << all.constData();
        return all.mid(kBox.size());
    }

    // Members are destroyed in reverse order, so the logger goes before the folder that holds its
    // file.
    QTemporaryDir dir;
    QString path;
    // With these arguments entries carry the source field; the plain logger further down, with 0
    // and false in second and third place, leaves it out.
    CLogger logger{QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3};
};

struct EntryCase
{
    const char* name;
    // A plain int, so that a value without a name of its own, such as 4, can be tried; it is cast
    // at the call.
    int type;
    QByteArray source;
    int line;
    QString message;
    QByteArray expected;  // after the header box, timestamps masked
};

QString repeat(char c, int n) { return QString(n, QLatin1Char(c)); }

} // namespace

TEST_F(LoggerFormat, EntriesFollowTheLayoutByteForByte)
{
    // Without this the debug case would write nothing and the comparison would fail from there on.
    logger.setDebugMode(true);
    const QByteArray x100 = QByteArray(100, 'x');
    // Long lines are cut every 100 columns, so 250 give pieces of 100, 100 and 50. White space
    // around a cut is trimmed: two blanks, "lead" and 94 letters fill the first 100 columns and
    // come out as 98 characters, and the rest becomes "tail". A message's own final line break is
    // kept, giving three in a row. The explicit length 18 keeps the zero byte inside the source
    // path. The split literal before "e" stops the hex escape from taking that letter in.
    const EntryCase cases[] = {
        {"info", CLogger::INFO, "/src/common/Dir/File.cpp", 42, "hello",
         "[INFO] :: <TS> :: [File.cpp:42] :: hello\n\n"},
        {"warn", CLogger::WARN, "a.cpp", 1, "w", "[WARN] :: <TS> :: [a.cpp:1] :: w\n\n"},
        {"error", CLogger::ERROR, "a.cpp", 2, "e", "[ERROR] :: <TS> :: [a.cpp:2] :: e\n\n"},
        {"debug", CLogger::DEBUG, "a.cpp", 3, "d", "[DEBUG] :: <TS> :: [a.cpp:3] :: d\n\n"},
        {"unknown type", 4, "a.cpp", 4, "u", "UNKNOWN :: <TS> :: [a.cpp:4] :: u\n\n"},
        {"empty source path", CLogger::INFO, "", 5, "s", "[INFO] :: <TS> :: [:5] :: s\n\n"},
        {"source cut at zero byte", CLogger::INFO, QByteArray("d/z.cpp\0d/junk.cpp", 18), 6, "z",
         "[INFO] :: <TS> :: [z.cpp:6] :: z\n\n"},
        {"empty message", CLogger::INFO, "a.cpp", 7, "", "[INFO] :: <TS> :: [a.cpp:7] :: \n\n"},
        {"message ending in a line break", CLogger::INFO, "a.cpp", 8, "m\n",
         "[INFO] :: <TS> :: [a.cpp:8] :: m\n\n\n"},
        {"line break inside", CLogger::INFO, "a.cpp", 9, "first\nsecond",
         "[INFO] :: <TS> :: [a.cpp:9] :: first\nsecond\n\n"},
        {"empty line inside", CLogger::INFO, "a.cpp", 10, "a\n\nb",
         "[INFO] :: <TS> :: [a.cpp:10] :: a\n\nb\n\n"},
        {"exactly 100 columns", CLogger::INFO, "a.cpp", 11, repeat('x', 100),
         "[INFO] :: <TS> :: [a.cpp:11] :: " + x100 + "\n\n"},
        {"101 columns", CLogger::INFO, "a.cpp", 12, repeat('x', 101),
         "[INFO] :: <TS> :: [a.cpp:12] :: " + x100 + "\nx\n\n"},
        {"250 columns", CLogger::INFO, "a.cpp", 13, repeat('x', 250),
         "[INFO] :: <TS> :: [a.cpp:13] :: " + x100 + "\n" + x100 + "\n" + QByteArray(50, 'x')
             + "\n\n"},
        {"white space at a cut is lost", CLogger::INFO, "a.cpp", 14,
         "  lead" + repeat('y', 94) + "   tail  ",
         "[INFO] :: <TS> :: [a.cpp:14] :: lead" + QByteArray(94, 'y') + "\ntail\n\n"},
        {"text leaves as UTF-8", CLogger::INFO, "a.cpp", 15, QStringLiteral("Größe €"),
         "[INFO] :: <TS> :: [a.cpp:15] :: Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac\n\n"},
    };
    // All entries go to the same file, so the expected text grows with each case and the earlier
    // entries are checked again every time.
    QByteArray expected;
    for (const EntryCase& c : cases) {
        logger.postLog(path, CLogger::LogType(c.type), c.source, c.line, c.message);
        expected += c.expected;
        EXPECT_EQ(entries(), expected) << c.name;
        if (entries() != expected)
            expected = entries();  // report each faulty case once
    }
}

TEST_F(LoggerFormat, DebugEntriesNeedDebugMode)
{
    logger.postLog(path, CLogger::DEBUG, "a.cpp", 1, "hidden");
    // A debug entry posted while the mode is off is dropped for good: it does not turn up once the
    // mode is switched on.
    EXPECT_EQ(entries(), QByteArray());
    logger.setDebugMode(true);
    logger.postLog(path, CLogger::DEBUG, "a.cpp", 2, "shown");
    EXPECT_EQ(entries(), QByteArray("[DEBUG] :: <TS> :: [a.cpp:2] :: shown\n\n"));
}

TEST_F(LoggerFormat, WithoutSourceTheFieldIsLeftOut)
{
    CLogger plain(QStringLiteral("General"), 0, false, false, CLogger::LogFormat3);
    ASSERT_TRUE(plain.initialize());
    // A second file keeps this logger's box and entry apart from those of the fixture's logger.
    const QString other = dir.filePath(QStringLiteral("plain.log"));
    ASSERT_TRUE(plain.registerLogFile(other, QStringLiteral("Format Log")));
    plain.postLog(other, CLogger::INFO, "a.cpp", 1, "no source");
    EXPECT_EQ(kavotest::maskTimes(kavotest::readAll(other)),
              kBox + "[INFO] :: <TS> :: no source\n\n");
}

TEST_F(LoggerFormat, TimestampIsInTheCLocale)
{
    // The Qt default and system locales are German here; the C locale's
    // month abbreviations and lower-case am/pm must still be used.
    ASSERT_EQ(QLocale::system().language(), QLocale::German);
    struct Case { QDateTime time; const char* text; };
    // All three months are written differently in German. The hours cover the turns of the 12-hour
    // clock: 21 becomes 09 pm, 0 becomes 12 am and 12 stays 12 pm.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 3), QTime(21, 5, 9, 7)), "Dec-03-2026 09:05:09:007 pm"},
        {QDateTime(QDate(2026, 3, 30), QTime(0, 15, 0, 999)), "Mar-30-2026 12:15:00:999 am"},
        {QDateTime(QDate(2027, 5, 1), QTime(12, 0, 0, 0)), "May-01-2027 12:00:00:000 pm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLoggerPrivate::formatTime(c.time), QString::fromLatin1(c.text));
}

TEST_F(LoggerFormat, RegisteringTwiceOrAnEmptyKeyFails)
{
    // The path is the key, and SetUp has registered it already.
    EXPECT_FALSE(logger.registerLogFile(path, QStringLiteral("Format Log")));
    EXPECT_FALSE(logger.registerLogFile(QString(), QStringLiteral("Empty")));
    EXPECT_EQ(entries(), QByteArray());  // no second box
    CLogger uninitialised;
    // A refused registration must not leave an empty file behind either.
    EXPECT_FALSE(uninitialised.registerLogFile(dir.filePath("u.log"), QStringLiteral("U")));
    EXPECT_FALSE(QFile::exists(dir.filePath("u.log")));
}

TEST_F(LoggerFormat, UnknownKeyOrNoImplementationWritesNothing)
{
    logger.postLog(dir.filePath("never.log"), CLogger::ERROR, "a.cpp", 1, "lost");
    EXPECT_FALSE(QFile::exists(dir.filePath("never.log")));
    EXPECT_EQ(entries(), QByteArray());
    CLogger uninitialised;
    uninitialised.postLog(path, CLogger::ERROR, "a.cpp", 1, "lost");
    // The flush also has to cope with a logger that was never initialised.
    uninitialised.postLogsToCindle();
    EXPECT_EQ(entries(), QByteArray());
}

TEST_F(LoggerFormat, EveryRegistrationAppendsABox)
{
    logger.postLog(path, CLogger::INFO, "a.cpp", 1, "first run");
    // This frees the key, so the same path can be registered again; the file stays and is appended
    // to.
    logger.unregisterLogFile(path);
    ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("Format Log")));
    // entries() removes only the first box, so the second appears in full behind the entry.
    EXPECT_EQ(entries(), "[INFO] :: <TS> :: [a.cpp:1] :: first run\n\n" + kBox);
}

TEST_F(LoggerFormat, EntryTimeIsTheMomentOfPosting)
{
    // Across several seconds and both halves of the day the written time,
    // read back in the C locale, lies between the moments around the call.
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = QDateTime::currentDateTime();
        logger.postLog(path, CLogger::INFO, "a.cpp", 1, "tick");
        const QDateTime after = QDateTime::currentDateTime();
        const QByteArray all = kavotest::readAll(path);
        // The last match is the entry just posted, and the time starts after the 10 characters of
        // "[INFO] :: ".
        const int at = all.lastIndexOf("[INFO] :: ") + 10;
        // The pattern used for reading back is 27 characters long: 11 for the date, 12 for the
        // time, 2 for am or pm and two blanks.
        const QString written = QString::fromLatin1(all.mid(at, 27));
        const QDateTime parsed =
            QLocale::c().toDateTime(written, QStringLiteral("MMM-dd-yyyy hh:mm:ss:zzz ap"));
        ASSERT_TRUE(parsed.isValid()) << written.toStdString();
        // One millisecond of slack on either side allows for rounding between the clock readings.
        EXPECT_LE(before.addMSecs(-1), parsed) << written.toStdString();
        EXPECT_LE(parsed, after.addMSecs(1)) << written.toStdString();
        // Formatting the parsed time again must give the same text, which also catches missing
        // leading zeros that the parser might accept.
        EXPECT_EQ(written, CLoggerPrivate::formatTime(parsed));
        CClock::sleepMs(400);
    }
}
