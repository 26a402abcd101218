// The main thread and the deployment engine's progress watcher log at once:
// every entry must stay whole and none may be lost, while both also fill the
// active-health buffers and flush them through the audit writer.
#include "CGlobal.h"
#include "CLogger.h"
#include "RecordingBlackbox.h"
#include "SandboxPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(LoggerThreads, TwoThreadsLoggingAtOnceLoseNothing)
{
    KAVO_REQUIRE_SANDBOX();
    kavotest::RecordingBlackbox::reset();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("threads.log"));
    CLogger logger(QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3);
    ASSERT_TRUE(logger.initialize());
    ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("Threads")));
    // The audit writer logs back into the same logger while it sends.
    CGlobal::gp_logger = &logger;
    CGlobal::g_gLogFilepath = path;
    logger.postLogsToCindle();

    constexpr int kLines = 1500;
    auto work = [&](int thread) {
        for (int i = 0; i < kLines; ++i) {
            // Two pieces per entry, so an interleaved write would show.
            const QString message = QStringLiteral("T%1-%2 ").arg(thread).arg(i)
                                    + QString(100, QLatin1Char('a' + thread));
            logger.postLog(path, i % 3 ? CLogger::INFO : CLogger::WARN, "dir/Worker.cpp", thread,
                           message);
            if (i % 200 == 0)
                logger.postLogsToCindle();
        }
    };
    std::thread watcher(work, 1);
    work(0);
    watcher.join();
    CGlobal::gp_logger = nullptr;
    CGlobal::g_gLogFilepath.clear();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression entry(QStringLiteral(
        "^\\[(INFO|WARN)\\] :: [A-Z][a-z]{2}-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3} [ap]m :: "
        "\\[Worker\\.cpp:(\\d)\\] :: T(\\d)-(\\d+) ([ab]+)\\n([ab]+)\\n\\n"),
        QRegularExpression::MultilineOption);
    int next[2] = {0, 0};
    int whole = 0;
    QRegularExpressionMatchIterator it = entry.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int thread = m.captured(3).toInt();
        ASSERT_EQ(m.captured(2).toInt(), thread);
        // Each thread's entries arrive whole and in its own order.
        ASSERT_EQ(m.captured(4).toInt(), next[thread]) << "thread " << thread;
        const QString body = m.captured(5) + m.captured(6);
        ASSERT_EQ(body, QString(100, QLatin1Char('a' + thread)));
        ++next[thread];
        ++whole;
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
    EXPECT_EQ(whole, 2 * kLines);
    // Every active-health record went out whole too.
    for (const auto& call : kavotest::RecordingBlackbox::calls("LogBlackboxData"))
        EXPECT_LE(call.bytes.size(), 976u);
    EXPECT_FALSE(kavotest::RecordingBlackbox::calls("LogBlackboxData").empty());
}
