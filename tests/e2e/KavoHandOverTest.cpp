// The real kavo and the real simulator in one host sandbox: when the
// cryptographic library cannot be bound in the offline environment, kavo
// hands its logs to the controller's BLOB store before it exits; in every
// other case it sends no BLOB command at all.
#include "SandboxPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs, inside the sandbox, the simulator with its BLOB journal and dump,
// then kavo with the arguments, then stops the simulator; the engine's
// script is the fake, laid as the program's copy.
const char* const kScenario = R"(
set -e
ln -s "$KAVO_SOURCE_DIR/tests/host/tools/gatherlogs.sh" /opt/kavo/bin/gatherlogs.sh
mkdir -p /fakehost/answers/gatherlogs.sh
echo 20000 > /fakehost/answers/gatherlogs.sh/size
status=0
"$KAVO_SOURCE_DIR/tests/host/with-simulator" --blob-journal /tmp/blobs.txt --blob-dump /tmp/dump -- \
  /opt/kavo/bin/kavo "$@" > /tmp/kavo.out 2>&1 || status=$?
echo $status > /tmp/kavo.rc
)";

class KavoHandOver : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_state.isValid()); }

    void run(bool offline, bool withLibcrypto)
    {
        QStringList options{"--env", "KAVO_CLOCK_SCALE=0.001"};
        if (offline)
            options << "--env" << "QUELLAN=1";
        if (!withLibcrypto)
            options << "--no-libcrypto";
        const auto r = kavotest::runInSandbox({"bash", "-c", kScenario, "scenario", "-version"}, m_state.path(),
                                              options, 120000);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    QByteArray file(const QString& relative) const
    {
        QFile f(m_state.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_state;
};

TEST_F(KavoHandOver, OfflineWithoutTheLibraryTheLogsReachTheController)
{
    run(true, false);
    EXPECT_EQ(file("tmp/kavo.out"), "Error While loading OpenSSL library\n");
    EXPECT_EQ(file("tmp/kavo.rc"), "1\n");
    const QStringList archives = QDir(m_state.filePath("opt-kavo/bin")).entryList({"Error_MIREL_KAVO_Logs_*.tar.gz"});
    ASSERT_EQ(archives.size(), 1);
    const QByteArray archive = file("opt-kavo/bin/" + archives[0]);
    ASSERT_EQ(archive.size(), 20000);
    EXPECT_EQ(file("tmp/dump/FWU_ZORBMIRELDETAILLOG_NCHUNKS"), "2");
    EXPECT_EQ(file("tmp/dump/FWU_ZORBMIRELDETAILLOG_CHUNK0") + file("tmp/dump/FWU_ZORBMIRELDETAILLOG_CHUNK1"),
              archive);
    EXPECT_EQ(file("fakehost/log/gatherlogs.sh.log"), "-kavologs\n");
}

TEST_F(KavoHandOver, NoBlobCommandOtherwise)
{
    const struct
    {
        bool offline, withLibcrypto;
        const char* out;
        const char* rc;
    } cases[] = {
        {false, false, "Error While loading OpenSSL library\n", "1\n"},
        {true, true, "Integrated Kavo Tools version 2.4.0.0 \"55\"\n", "0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offline " << c.offline << " libcrypto " << c.withLibcrypto);
        QDir(m_state.path()).removeRecursively();
        QDir().mkpath(m_state.path());
        run(c.offline, c.withLibcrypto);
        EXPECT_EQ(file("tmp/kavo.out"), c.out);
        EXPECT_EQ(file("tmp/kavo.rc"), c.rc);
        const QByteArray journal = file("tmp/blobs.txt");
        EXPECT_NE(journal, "<missing>");
        EXPECT_FALSE(journal.contains("namespace=tmp")) << journal.toStdString();
        EXPECT_EQ(file("fakehost/log/gatherlogs.sh.log"), "<missing>");
    }
}

} // namespace
