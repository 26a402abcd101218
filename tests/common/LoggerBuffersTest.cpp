// The logger's three active-health buffers and when they go to the audit
// writer, as the recording stand-in of the channel library receives them.
#include "CAuditLog.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "LogText.h"
#include "RecordingBlackbox.h"
#include "SandboxPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using kavotest::BlackboxCall;
using kavotest::RecordingBlackbox;

namespace {

const QByteArray kId = CGlobal::generateUUID().toLatin1();
const QByteArray kVersionHeader =
    QByteArray("KAVO Version: 2.4.0.0.\"55\".2613.x64").leftJustified(122, ' ') + "\n\n";

// One entry's bytes for source "t.cpp:1" and a message of `n` letters (no
// line breaks, n <= 100): the tag, 48 bytes of frame, the message, two line
// breaks.
int entrySize(const char* tag, int n) { return int(qstrlen(tag)) + 48 + n + 2; }

// What the records of one send carry, joined: the piece of each installation
// record (after the piece flag and identifier), in order.
QByteArray sentText(const std::vector<BlackboxCall>& records)
{
    QByteArray text;
    for (const BlackboxCall& call : records) {
        const QByteArray r(reinterpret_cast<const char*>(call.bytes.data()), int(call.bytes.size()));
        EXPECT_EQ(r.mid(2, kId.size()), kId);
        text += r.mid(2 + kId.size() + 1).chopped(1);
    }
    return text;
}

class LoggerBuffers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        RecordingBlackbox::reset();
        CGlobal::isAuto = false;
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("buffers.log"));
        ASSERT_TRUE(logger.initialize());
        ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("Buffers")));
    }
    void TearDown() override
    {
        CGlobal::gp_logger = nullptr;
        CGlobal::g_gLogFilepath.clear();
    }
    void post(CLogger::LogType type, int severity, int letters)
    {
        logger.postLog(path, type, "dir/t.cpp", 1, QString(letters, QLatin1Char('m')), severity);
    }
    // The file's bytes after the header box.
    QByteArray fileEntries() const
    {
        const QByteArray all = kavotest::readAll(path);
        return all.mid(all.indexOf("*\n" + QByteArray(123, '*') + "\n") + 126);
    }

    QTemporaryDir dir;
    QString path;
    CLogger logger{QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3};
};

} // namespace

TEST_F(LoggerBuffers, NothingIsSentBeforeTheWriterExists)
{
    for (int i = 0; i < 20; ++i)
        post(CLogger::WARN, 0, 100);
    EXPECT_TRUE(RecordingBlackbox::calls().empty());
    // The flush creates the process's writer and sends the grown buffer.
    logger.postLogsToCindle();
    EXPECT_EQ(sentText(RecordingBlackbox::calls("LogBlackboxData")), kVersionHeader + fileEntries());
}

TEST_F(LoggerBuffers, BufferGoesPast1024BytesNotAt1024)
{
    logger.postLogsToCindle();  // the writer now exists; the buffers are empty
    EXPECT_TRUE(RecordingBlackbox::calls("LogBlackboxData").empty());
    RecordingBlackbox::reset();

    // Header (124) and entries reach exactly 1024 bytes: nothing is sent.
    int remaining = 1024 - kVersionHeader.size();
    while (remaining > entrySize("[WARN]", 100) + entrySize("[WARN]", 0)) {
        post(CLogger::WARN, 0, 100);
        remaining -= entrySize("[WARN]", 100);
    }
    post(CLogger::WARN, 0, remaining - entrySize("[WARN]", 0));
    ASSERT_EQ(kVersionHeader.size() + fileEntries().size(), 1024);
    EXPECT_TRUE(RecordingBlackbox::calls("LogBlackboxData").empty());

    // One more entry of severity 7 takes it past: the whole buffer is sent
    // with code type 7, which an on-demand run records as type 6.
    post(CLogger::ERROR, 7, 1);
    const auto records = RecordingBlackbox::calls("LogBlackboxData");
    EXPECT_EQ(sentText(records), kVersionHeader + fileEntries());
    EXPECT_EQ(RecordingBlackbox::calls("SetBlackboxFeederCode").back().number, 6);

    // The buffer was emptied: the next entry starts a new one.
    RecordingBlackbox::reset();
    post(CLogger::WARN, 0, 10);
    logger.postLogsToCindle();
    EXPECT_EQ(sentText(RecordingBlackbox::calls("LogBlackboxData")),
              kVersionHeader + fileEntries().right(entrySize("[WARN]", 10)));
}

TEST_F(LoggerBuffers, SeveritiesSelectTheirBuffers)
{
    CGlobal::isAuto = true;
    logger.postLogsToCindle();
    RecordingBlackbox::reset();
    // Severities 2 to 5 and 9, and information with severity 0, are only
    // written; 1, 6/7 and 8 are buffered, each into its own buffer.
    for (int severity : {2, 3, 4, 5, 9})
        post(CLogger::INFO, severity, 5);
    post(CLogger::INFO, 0, 5);
    post(CLogger::INFO, 8, 8);
    post(CLogger::INFO, 1, 1);
    post(CLogger::INFO, 6, 6);
    logger.postLogsToCindle();
    // Flushed in the order A (type 1), B (7: service), C (8).
    EXPECT_EQ(RecordingBlackbox::calls("SetBlackboxFeederCode").size(), 3u);
    std::vector<int> types;
    for (const BlackboxCall& call : RecordingBlackbox::calls("SetBlackboxFeederCode"))
        types.push_back(call.number);
    EXPECT_EQ(types, (std::vector<int>{1, 7, 8}));
    const auto records = RecordingBlackbox::calls("LogBlackboxData");
    ASSERT_EQ(records.size(), 3u);
    const QByteArray entries = fileEntries();
    const int each = entrySize("[INFO]", 5);
    const QByteArray c = entries.mid(6 * each, entrySize("[INFO]", 8));
    const QByteArray a = entries.mid(6 * each + c.size(), entrySize("[INFO]", 1));
    const QByteArray b = entries.mid(6 * each + c.size() + a.size());
    EXPECT_EQ(sentText({records[0]}), kVersionHeader + a);
    EXPECT_EQ(sentText({records[1]}), kVersionHeader + b);
    EXPECT_EQ(sentText({records[2]}), kVersionHeader + c);
    // Empty buffers are not sent again.
    RecordingBlackbox::reset();
    logger.postLogsToCindle();
    EXPECT_TRUE(RecordingBlackbox::calls().empty());
}

TEST_F(LoggerBuffers, SeveritySixAloneNeverSends)
{
    logger.postLogsToCindle();
    RecordingBlackbox::reset();
    for (int i = 0; i < 30; ++i)
        post(CLogger::INFO, 6, 100);
    EXPECT_TRUE(RecordingBlackbox::calls("LogBlackboxData").empty());
    post(CLogger::WARN, 0, 1);  // severity 7 now
    EXPECT_EQ(sentText(RecordingBlackbox::calls("LogBlackboxData")), kVersionHeader + fileEntries());
}

TEST_F(LoggerBuffers, AWriterThatIsNotReadyKeepsTheBuffers)
{
    // The writer logs its own failures into this logger.
    CGlobal::gp_logger = &logger;
    CGlobal::g_gLogFilepath = path;
    logger.postLogsToCindle();
    post(CLogger::ERROR, 0, 20);
    // A failing description makes the writer not ready, and a record the
    // controller refuses is not taken: the text stays in the buffer.
    RecordingBlackbox::reset();
    RecordingBlackbox::script("DescribeBlackboxCode", {-1});
    RecordingBlackbox::script("LogBlackboxData", {-1});
    logger.postLogsToCindle();
    EXPECT_FALSE(CAuditLog::processWriter()->isReady());
    // Not ready: the flush sends nothing and keeps the buffer.
    RecordingBlackbox::reset();
    logger.postLogsToCindle();
    EXPECT_TRUE(RecordingBlackbox::calls().empty());
    // An event while not ready sets the writer up again; the event itself
    // (result 5) has no record, so the writer warns into this logger.
    logger.postEventLog(QStringLiteral("odd"), 5, QString(), false, CAuditLog::ActiveHealthLog, 1);
    ASSERT_TRUE(CAuditLog::processWriter()->isReady());
    // The next flush sends the kept entry with the warning behind it.
    RecordingBlackbox::reset();
    logger.postLogsToCindle();
    const QByteArray sent = sentText(RecordingBlackbox::calls("LogBlackboxData"));
    EXPECT_TRUE(sent.startsWith(kVersionHeader + fileEntries().left(entrySize("[ERROR]", 20))))
        << sent.constData();
    EXPECT_TRUE(sent.contains("] :: Log to Blackbox failed\n")) << sent.constData();
}

// A buffer cut into two records whose first piece fails (the registration
// of its code type with the feeder fails once) is not taken: it stays in the
// buffer, and once the writer is ready again it goes out whole, once.
TEST_F(LoggerBuffers, ATextIsSentOnlyWhenEveryPieceWas)
{
    logger.postLogsToCindle();  // the writer now exists; no code type is registered yet
    RecordingBlackbox::reset();
    RecordingBlackbox::script("DescribeBlackboxCode", {-1});
    // Buffer C passes 1024 bytes and is sent: two pieces.
    for (int i = 0; i < 20 && RecordingBlackbox::calls("SetBlackboxFeederCode").empty(); ++i)
        post(CLogger::ERROR, 8, 100);
    const QByteArray text = kVersionHeader + fileEntries();
    ASSERT_GT(text.size(), 1024);
    const auto tried = RecordingBlackbox::calls("LogBlackboxData");
    ASSERT_EQ(tried.size(), 1u) << "the first piece could not be sent, the last one was";
    EXPECT_EQ(sentText(tried), text.mid(935));
    EXPECT_FALSE(CAuditLog::processWriter()->isReady());

    // Back to ready (an event sets the writer up again): the next flush sends
    // the kept text whole, and only once.
    logger.postEventLog(QStringLiteral("odd"), 5, QString(), false, CAuditLog::ActiveHealthLog, 1);
    ASSERT_TRUE(CAuditLog::processWriter()->isReady());
    RecordingBlackbox::reset();
    logger.postLogsToCindle();
    EXPECT_EQ(sentText(RecordingBlackbox::calls("LogBlackboxData")), text);
    RecordingBlackbox::reset();
    logger.postLogsToCindle();
    EXPECT_TRUE(RecordingBlackbox::calls("LogBlackboxData").empty()) << "the buffer was emptied";
}

TEST_F(LoggerBuffers, OneWriterServesEveryLogger)
{
    // The service builds a new logger every pass; the controller must see one
    // feeder for the whole process, not one per pass.
    logger.postLogsToCindle();
    CAuditLog* const writer = CAuditLog::processWriter();
    for (int pass = 0; pass < 3; ++pass) {
        CLogger next(QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3);
        ASSERT_TRUE(next.initialize());
        next.postLogsToCindle();
        next.postEventLog(QStringLiteral("pass"), 0, QString(), false, 3, 1);
    }
    EXPECT_EQ(CAuditLog::processWriter(), writer);
    EXPECT_LE(RecordingBlackbox::calls("RegisterBlackboxFeeder").size(), 1u);
}

TEST_F(LoggerBuffers, EventsGoToTheWriter)
{
    logger.postEventLog(QStringLiteral("Registered"), 0, QString(), false, 3, 1);
    const auto records = RecordingBlackbox::calls("LogBlackboxData");
    ASSERT_FALSE(records.empty());
    const QByteArray r(reinterpret_cast<const char*>(records.back().bytes.data()),
                       int(records.back().bytes.size()));
    EXPECT_EQ(r, kId + '\0' + "Registered" + '\0');
    // Without an implementation the logger hands nothing over.
    RecordingBlackbox::reset();
    CLogger bare;
    bare.postEventLog(QStringLiteral("lost"), 0, QString(), false, 3, 1);
    EXPECT_TRUE(RecordingBlackbox::calls().empty());
}

TEST_F(LoggerBuffers, AnEventAlsoBringsTheWriterForTheBuffers)
{
    logger.postEventLog(QStringLiteral("Started"), 0, QString(), false, 3, 1);
    RecordingBlackbox::reset();
    for (int i = 0; i < 10; ++i)
        post(CLogger::ERROR, 8, 100);
    // Buffer C went past 1024 bytes and was sent without a flush.
    const auto records = RecordingBlackbox::calls("LogBlackboxData");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(RecordingBlackbox::calls("SetBlackboxFeederCode").front().number, 8);
    EXPECT_TRUE(fileEntries().startsWith(sentText(records).mid(kVersionHeader.size())));
}

// Without a controller no writer ever takes the buffers: each keeps its
// newest entries up to 64 KiB, dropping the oldest whole, and the log file
// says so once.
TEST_F(LoggerBuffers, WithoutAWriterEachBufferKeepsItsNewest64KiB)
{
    const int each = entrySize("[WARN]", 100);
    for (int i = 0; i < 1000; ++i)
        post(CLogger::WARN, 0, 100);
    const QByteArray entries = fileEntries();
    EXPECT_EQ(entries.count("oldest entries dropped to keep 65536 bytes"), 1) << "one warning for the whole run";
    EXPECT_TRUE(entries.contains("[WARN] :: "));
    EXPECT_TRUE(RecordingBlackbox::calls().empty());

    logger.postLogsToCindle();
    const QByteArray sent = sentText(RecordingBlackbox::calls("LogBlackboxData"));
    const int kept = (64 * 1024 - kVersionHeader.size()) / each;
    EXPECT_EQ(sent, kVersionHeader + entries.right(kept * each));
    EXPECT_LE(sent.size(), 64 * 1024);
}

TEST_F(LoggerBuffers, AnEntryLargerThanTheCapStaysWholeUntilANewerOneComes)
{
    logger.postLog(path, CLogger::ERROR, "dir/t.cpp", 1, QString(70000, QLatin1Char('h')), 0);
    EXPECT_FALSE(fileEntries().contains("oldest entries dropped to keep 65536 bytes")) << "nothing older to drop";
    post(CLogger::ERROR, 0, 10);
    EXPECT_EQ(fileEntries().count("oldest entries dropped to keep 65536 bytes"), 1);
    logger.postLogsToCindle();
    const QByteArray entries = fileEntries();
    EXPECT_EQ(sentText(RecordingBlackbox::calls("LogBlackboxData")),
              kVersionHeader + entries.mid(entries.lastIndexOf("[ERROR]"), entrySize("[ERROR]", 10)));
}
