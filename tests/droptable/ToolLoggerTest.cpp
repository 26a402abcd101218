// The logger under the table-drop tool's options: its header box and entry
// layout, nothing for the audit writer, and the worker thread of a mode-0
// logger (order, hand-over, close), beside the direct logger of mode 1.
#include "CLogger.h"
#include "CLoggerPrivate.h"
#include "LogText.h"
#include "LoggerOptions.h"
#include "RecordingBlackbox.h"
#include "SandboxPaths.h"

#include <QByteArrayList>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kavotest::RecordingBlackbox;

namespace {

constexpr int kWorkerMode = 0;
constexpr int kDirectMode = 1;
const QByteArray kPrefix = "[INFO] :: <TS> :: [tool.cpp:7] :: ";

// Builds the header box as it reads after the times are masked. Its lines are 123 characters wide
// in the file, so the masked time line is the one that comes out shorter here.
QByteArray box(const QString& title)
{
    const QByteArray stars = QByteArray(123, '*') + '\n';
    // The star and ten blanks take 11 characters, the text is padded to 122 and the closing star
    // makes 123. "Drop tool" has 9 characters, so 102 blanks follow it. Padding does not cut, so a
    // title of more than 111 characters would push the closing star out.
    auto line = [](const QString& text) {
        return (QStringLiteral("*          ") + text).leftJustified(122).toUtf8() + "*\n";
    };
    // The time is 27 characters wide; masked it reads "<TS>".
    const QByteArray time = "*          <TS>" + QByteArray(122 - 11 - 27, ' ') + "*\n";
    return stars + line(title) + time + line(QStringLiteral("Mirel Version: 8.4.0.\"10\".33290.x64")) + stars;
}

// The parameter is the logger's mode. The same expectations run for the worker and the direct
// logger, so both have to leave the same bytes in the file.
class ToolLogger : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        LoggerOptions::set(LoggerOptions::dropTool());
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("tool.log"));
    }
    // The options are set for the whole process, so kavo's are put back for the tests that follow.
    // The tests outside this fixture do the same by hand.
    void TearDown() override { LoggerOptions::set(LoggerOptions::kavo()); }

    // File and line are fixed so that an INFO entry begins with kPrefix.
    void post(CLogger& logger, const QString& message, CLogger::LogType type = CLogger::INFO)
    {
        logger.postLog(m_path, type, "src/droptable/tool.cpp", 7, message);
    }
    // Call this only after the logger is destroyed: in worker mode entries may still be waiting
    // before that.
    QByteArray written() const { return kavotest::maskTimes(kavotest::readAll(m_path)); }

    QTemporaryDir m_dir;
    QString m_path;
};

struct LayoutCase
{
    const char* name;
    QString message;
    // The first piece stands on the prefix's own line; later pieces are lines without a prefix.
    QByteArrayList pieces;   // the entry's lines after the prefix's
};

QString repeated(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

TEST_P(ToolLogger, BoxAndEntriesOf250ColumnsWithoutEmptyLine)
{
    // In "blanks at a cut" the text has 254 characters. Its first 250 end in one blank and the
    // remainder holds "e" between blanks; neither expected piece keeps the blanks at its ends. An
    // empty message still gives an entry, which is the prefix alone.
    const LayoutCase cases[] = {
        {"one line", QStringLiteral("one line"), {"one line"}},
        {"empty", QString(), {""}},
        {"exactly 250", repeated('a', 250), {repeated('a', 250).toUtf8()}},
        {"251 cut", repeated('a', 250) + QLatin1Char('b'), {repeated('a', 250).toUtf8(), "b"}},
        {"600 cut", repeated('c', 600), {repeated('c', 250).toUtf8(), repeated('c', 250).toUtf8(), repeated('c', 100).toUtf8()}},
        {"newline", QStringLiteral("first\nsecond"), {"first", "second"}},
        {"blanks at a cut", repeated('d', 249) + QStringLiteral("  e  "), {repeated('d', 249).toUtf8(), "e"}},
        {"padded", QStringLiteral("  padded  "), {"padded"}},
    };
    QByteArray expected = box(QStringLiteral("Drop tool"));
    {
        // The inner block ends the logger before the file is read, which makes a worker finish its
        // entries first.
        CLogger logger(QStringLiteral("General"), GetParam());
        ASSERT_TRUE(logger.initialize());
        ASSERT_TRUE(logger.registerLogFile(m_path, QStringLiteral("Drop tool")));
        for (const LayoutCase& c : cases) {
            post(logger, c.message);
            // The entries are joined with single line ends and compared as one text, so an empty
            // line between two of them would show.
            expected += kPrefix + c.pieces.join('\n') + '\n';
        }
    }
    EXPECT_EQ(expected, written());
}

// Registration, entries and removal take effect in the order asked, also
// when a worker does them later; a key registered twice keeps its file.
TEST_P(ToolLogger, RegistrationEntriesAndRemovalInOrder)
{
    {
        CLogger logger(QStringLiteral("General"), GetParam());
        // Registration is refused in both modes until initialize() has run, and the entry posted
        // next must leave nothing in the file.
        EXPECT_FALSE(logger.registerLogFile(m_path, QStringLiteral("early"))) << "no worker before initialize";
        post(logger, QStringLiteral("before initialize"));
        ASSERT_TRUE(logger.initialize());
        ASSERT_TRUE(logger.registerLogFile(m_path, QStringLiteral("first")));
        // Refusing the second registration must not disturb the first: the next entry still lands
        // in the file and no second box is written.
        EXPECT_FALSE(logger.registerLogFile(m_path, QStringLiteral("duplicate")));
        post(logger, QStringLiteral("one"));
        // Dropped because debug mode is off; the DEBUG entry after setDebugMode(true) is the one
        // that is kept.
        post(logger, QStringLiteral("debug while off"), CLogger::DEBUG);
        // Posting to a key that was not registered must not create a file, which the last check
        // confirms.
        logger.postLog(m_dir.filePath(QStringLiteral("never.log")), CLogger::INFO, "tool.cpp", 7, "unregistered");
        logger.unregisterLogFile(m_path);
        post(logger, QStringLiteral("while unregistered"));
        // The same key can be registered again after its removal. The file is continued, not
        // emptied, so the expected text holds both boxes.
        ASSERT_TRUE(logger.registerLogFile(m_path, QStringLiteral("second")));
        logger.setDebugMode(true);
        post(logger, QStringLiteral("debug while on"), CLogger::DEBUG);
        // Entries posted after this are dropped in both modes, although the logger still exists.
        logger.disconnectSignals();
        post(logger, QStringLiteral("after disconnecting"));
    }
    EXPECT_EQ(box(QStringLiteral("first")) + kPrefix + "one\n" + box(QStringLiteral("second"))
                  + "[DEBUG] :: <TS> :: [tool.cpp:7] :: debug while on\n",
              written());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("never.log"))));
}

INSTANTIATE_TEST_SUITE_P(Modes, ToolLogger, testing::Values(kWorkerMode, kDirectMode),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == kWorkerMode ? "Worker" : "Direct";
                         });

// A copy of a worker takes its layout, never its files.
TEST(ToolLoggerWorker, CopyOfAWorkerHasNoFiles)
{
    LoggerOptions::set(LoggerOptions::dropTool());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("original.log"));
    // The worker object is used without its thread: the slots are called as plain functions, so
    // their effect can be checked as soon as they return.
    CLoggerPrivate original;
    auto* file = new QFile(path);
    ASSERT_TRUE(file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered));
    original.slot_addFile(path, QStringLiteral("original"), file);
    // A duplicate that reaches the worker is deleted there; the first stays.
    QPointer<QFile> duplicate(new QFile(path));
    original.slot_addFile(path, QStringLiteral("duplicate"), duplicate.data());
    // QPointer turns null when its object is deleted, so the check does not touch freed memory. It
    // also requires the deletion to happen within the call, since no event loop runs in between.
    EXPECT_TRUE(duplicate.isNull());
    // Copied while the original has a file open under this path, so an entry posted through the
    // copy would reach the file if the copy had taken it over.
    CLoggerPrivate copy(original);
    copy.slot_logMessage(path, "[INFO]", 0, "t.cpp:1", QString(), QStringLiteral("through the copy"), 0);
    // 300 characters are cut into 250 and 50, which shows that the original still writes after it
    // has been copied.
    original.slot_logMessage(path, "[INFO]", 0, "t.cpp:1", QString(), QString(300, QLatin1Char('o')), 0);
    original.slot_close();
    LoggerOptions::set(LoggerOptions::kavo());
    const QByteArray written = kavotest::readAll(path);
    EXPECT_FALSE(written.contains("through the copy"));
    EXPECT_TRUE(written.endsWith(QByteArray(250, 'o') + '\n' + QByteArray(50, 'o') + '\n'))
        << "the original keeps the tool's layout: 250 columns, no empty line";
    EXPECT_TRUE(written.startsWith(QByteArray(123, '*') + '\n')) << "widths 33 and 90";
    EXPECT_EQ(1, written.count("*          original")) << "one header box";
    EXPECT_FALSE(written.contains("duplicate"));
}

// Each thread's entries in its own order, every entry once, all in the file
// once the logger is gone.
TEST(ToolLoggerWorker, TwoThreadsTenThousandEntries)
{
    LoggerOptions::set(LoggerOptions::dropTool());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("threads.log"));
    const int perThread = 5000;
    {
        CLogger logger(QStringLiteral("General"), kWorkerMode);
        ASSERT_TRUE(logger.initialize());
        ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("threads")));
        // Both threads use the one logger at the same time. Thread A posts "A 0", "A 1" and so on
        // up to "A 4999", and B does the same under its own letter.
        auto poster = [&](char name) {
            for (int i = 0; i < perThread; ++i)
                logger.postLog(path, CLogger::INFO, "t.cpp", 1, QStringLiteral("%1 %2").arg(name).arg(i));
        };
        std::thread a(poster, 'A');
        std::thread b(poster, 'B');
        // Both threads must be done before the block ends, because the logger they use is
        // destroyed there.
        a.join();
        b.join();
    }
    LoggerOptions::set(LoggerOptions::kavo());
    const QByteArrayList lines = kavotest::readAll(path).split('\n');
    // The number each thread's next entry must carry. After the lines "A 0", "B 0", "A 1" it holds
    // 2 and 1. How the two threads mix is left open.
    int next[2] = {0, 0};
    int entries = 0;
    for (const QByteArray& line : lines) {
        // The last "] :: " is the one after the file and line; an earlier one closes the level.
        // Adding its 5 characters leaves, say, "A 17". Lines of the header box do not begin with
        // "[INFO]" and are skipped.
        const int at = line.lastIndexOf("] :: ");
        if (!line.startsWith("[INFO]") || at < 0)
            continue;
        const QList<QByteArray> parts = line.mid(at + 5).split(' ');
        ASSERT_EQ(2, parts.size()) << line.toStdString();
        const int thread = parts[0] == "A" ? 0 : 1;
        EXPECT_EQ(next[thread], parts[1].toInt()) << line.toStdString();
        // Continues from the number just read, so a single lost entry gives one failure here
        // instead of one for each later line.
        next[thread] = parts[1].toInt() + 1;
        ++entries;
    }
    EXPECT_EQ(2 * perThread, entries);
    EXPECT_EQ(perThread, next[0]);
    EXPECT_EQ(perThread, next[1]);
}

// The log file is a pipe nobody reads yet: once its buffer is full a write
// blocks. Posting still returns, since the worker writes; the entries all
// arrive, in order, once the pipe is read and the logger is gone.
TEST(ToolLoggerWorker, PostingReturnsBeforeTheLineIsWritten)
{
    LoggerOptions::set(LoggerOptions::dropTool());
    QTemporaryDir dir;
    const QByteArray pipe = dir.filePath(QStringLiteral("pipe.log")).toUtf8();
    ASSERT_EQ(0, ::mkfifo(pipe.constData(), 0600));
    // Opening the reading end without blocking returns even though there is no writer yet. With a
    // reader present, the logger's own open of the pipe does not have to wait either.
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int entries = 1000;   // about 290 kB, several times a pipe's buffer
    const QString message = QString(250, QLatin1Char('p'));

    // On the heap, so that the test can end the logger while another thread is reading the pipe.
    auto* logger = new CLogger(QStringLiteral("General"), kWorkerMode);
    ASSERT_TRUE(logger->initialize());
    ASSERT_TRUE(logger->registerLogFile(QString::fromUtf8(pipe), QStringLiteral("pipe")));
    // Posting runs in a thread of its own, so a postLog that blocks becomes a failed check after
    // 20 seconds instead of a test that hangs. The reader started below then empties the pipe and
    // lets it go on.
    auto posting = std::async(std::launch::async, [&] {
        for (int i = 0; i < entries; ++i)
            logger->postLog(QString::fromUtf8(pipe), CLogger::INFO, "t.cpp", 1, message);
    });
    const bool returned = posting.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "postLog waited for the write";

    // Read everything while the logger ends: its close ends the pipe.
    QByteArray received;
    auto reading = std::async(std::launch::async, [&] {
        char buffer[65536];
        for (;;) {
            pollfd p{reader, POLLIN, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            // Zero means that no writer has the pipe open any more. A negative result, such as
            // from an empty pipe, goes back to poll, which waits at most a second.
            if (n > 0)
                received.append(buffer, int(n));
            else if (n == 0)
                return;
        }
    });
    // The order matters: posting still uses the logger, so it ends first. The logger is deleted
    // while the pipe is being read, since its worker could not empty its queue into a full pipe.
    // Only the closed pipe ends the reader.
    posting.wait();
    delete logger;
    reading.wait();
    ::close(reader);
    LoggerOptions::set(LoggerOptions::kavo());
    // The message fills exactly 250 columns, so it is not cut and each entry ends with it and one
    // line end.
    EXPECT_EQ(entries, received.count(message.toUtf8() + '\n'));
}

// Events, flushes and entries with a severity reach the audit writer under
// kavo's options and never under the tool's.
TEST(ToolLoggerAuditWriter, NothingReachesItUnderTheToolsOptions)
{
    KAVO_REQUIRE_SANDBOX();
    struct Case
    {
        const char* name;
        LoggerOptions options;
        bool reaches;
    };
    const Case cases[] = {{"kavo", LoggerOptions::kavo(), true}, {"tool", LoggerOptions::dropTool(), false}};
    for (const Case& c : cases) {
        // Clears what the previous round recorded, so that calls made under kavo's options do not
        // count in the tool's round.
        RecordingBlackbox::reset();
        LoggerOptions::set(c.options);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audit.log"));
        {
            CLogger logger(QStringLiteral("Global"), kDirectMode);
            ASSERT_TRUE(logger.initialize());
            ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("audit")));
            for (int i = 0; i < 30; ++i)
                logger.postLog(path, CLogger::ERROR, "t.cpp", 1, QString(100, QLatin1Char('e')), 7);
            logger.postEventLog(QStringLiteral("mode changed"), 0, QString(), false, 3, 1);
            logger.postLogsToCindle();
        }
        EXPECT_EQ(c.reaches, !RecordingBlackbox::calls("LogBlackboxData").empty()) << c.name;
        // Wider than the check before it: under the tool's options no call of any kind may be
        // recorded, not only none that carries log data.
        EXPECT_EQ(c.reaches, !RecordingBlackbox::calls().empty()) << c.name;
        // The file gets the 30 entries in both rounds, so the silence towards the audit writer is
        // not due to lost entries.
        EXPECT_EQ(30, kavotest::readAll(path).count("[ERROR]")) << c.name;
    }
    LoggerOptions::set(LoggerOptions::kavo());
}

} // namespace
