// The offline log transfer into the controller's BLOB store, read from the
// simulator's BLOB journal and store: the count and the chunks by archive
// size, keys of earlier transfers, refusals and local failures (each ends
// with the count withdrawn), the gathering's failures (nothing sent), the
// engine build's debug log folder, and the fixed names of the local files
// (links planted there are never written through). The transfer runs in the
// probe, beside where the program lies, with the fake engine script as the
// program's copy.
#include "Files.h"
#include "KavoPaths.h"
#include "LogFile.h"
#include "ControllerTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Op = sim::BlobJournal::Operation;

const QString kBin = QStringLiteral("/opt/kavo/bin");
const QString kStaging = QString::fromLatin1(kavotest::kStagingDirectory);
const QString kAnswers = QStringLiteral("/fakehost/answers/gatherlogs.sh");
const char* const kCount = "FWU_ZORBMIRELDETAILLOG_NCHUNKS";

std::string chunkKey(int i)
{
    return "FWU_ZORBMIRELDETAILLOG_CHUNK" + std::to_string(i);
}

using kavotest::Sent;
using kavotest::readAll;
using kavotest::writeFile;

class LogTransfer : public kavotest::ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(kStaging));
        const QString probe = kBin + "/logs-probe";
        ASSERT_TRUE(QFile::copy(LOGS_PROBE, probe));
        ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::link(kavotest::sourceDir() + "/tests/host/tools/gatherlogs.sh", kBin + "/gatherlogs.sh"));
    }

    void TearDown() override
    {
        blobs().journal().setObserver(nullptr);
    }

    sim::BlobStore& blobs() { return m_sim.services().blobs; }

    // The transfer of an archive of `size` bytes, as the hand-over asks it;
    // -1 when the probe did not answer.
    // With a file size limit, no file of the probe grows beyond it.
    int transfer(qint64 size, const QString& fileSizeLimit = QString())
    {
        writeFile(kAnswers + "/size", QByteArray::number(size));
        return runProbe({"transfer", kStaging, "Error"}, fileSizeLimit);
    }

    int runProbe(const QStringList& arguments, const QString& fileSizeLimit)
    {
        for (const QString& name : QDir("/var/tmp/kavo").entryList({"probe_*.log"}))
            QFile::remove("/var/tmp/kavo/" + name);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KAVO_CLOCK_SCALE", "0.001");
        if (!fileSizeLimit.isEmpty())
            environment.insert("KAVO_PROBE_FILE_SIZE_LIMIT", fileSizeLimit);
        probe.setProcessEnvironment(environment);
        probe.start(kBin + "/logs-probe", arguments);
        EXPECT_TRUE(probe.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
        return out.startsWith("result=") ? out.mid(7).toInt() : -1;
    }

    // The archive the last transfer gathered, beside the script.
    static QString archivePath()
    {
        const QStringList found = QDir(kBin).entryList({"Error_MIREL_KAVO_Logs_*.tar.gz"}, QDir::Files, QDir::Time);
        return found.isEmpty() ? QString() : kBin + "/" + found.first();
    }

    QByteArray blob(const std::string& key)
    {
        std::string data;
        return blobs().get("tmp", key, data) ? QByteArray::fromStdString(data) : QByteArray("<absent>");
    }

    // The journal of namespace "tmp" in short: "list", "create K", "write K
    // <bytes>", "delete K", with " refused" where the store refused.
    std::vector<std::string> tmpJournal()
    {
        std::vector<std::string> lines;
        for (const auto& e : blobs().journal().entries()) {
            if (e.ns != "tmp")
                continue;
            std::string line = sim::BlobJournal::name(e.operation);
            if (e.operation != Op::List)
                line += " " + e.key;
            if (e.operation == Op::Write)
                line += " " + std::to_string(e.bytes);
            lines.push_back(line + (e.refused ? " refused" : ""));
        }
        return lines;
    }

    size_t creates(const std::string& key) { return blobs().journal().entries(Op::Create, "tmp", key).size(); }
    size_t deletes(const std::string& key) { return blobs().journal().entries(Op::Delete, "tmp", key).size(); }

    static int logged(const QString& type, const QString& message)
    {
        return kavotest::logCountInFiles("/var/tmp/kavo", "probe_*.log", type, message);
    }

    // Nothing of the transfer is left in the private temporary folder.
    static void expectNoLocalFilesLeft()
    {
        EXPECT_EQ(QDir("/var/tmp/kavo").entryList({"chunknumber.*", "chunk.*"}, QDir::Files), QStringList());
        EXPECT_FALSE(QFile::exists(kStaging + "/temp.txt"));
    }
};

// By archive size: the count, then the chunks, each whole; a single chunk
// straight from the archive, no chunk file at all.
TEST_F(LogTransfer, ChunksByArchiveSize)
{
    const struct
    {
        qint64 size;
        std::vector<int> chunks;
    } cases[] = {
        {100, {100}},
        {15280, {15280, 0}},
        {30561, {15280, 15280, 1}},
        {8 << 20, {}},   // 549 chunks, the last of 15168 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        blobs().clear();
        blobs().journal().clear();
        ASSERT_EQ(transfer(c.size), 0);
        const QByteArray archive = readAll(archivePath());
        ASSERT_EQ(archive.size(), c.size);
        const int n = int(c.size / 15280 + 1);
        EXPECT_EQ(blob(kCount), QByteArray::number(n));
        QByteArray joined;
        for (int i = 0; i < n; ++i) {
            const QByteArray chunk = blob(chunkKey(i));
            if (!c.chunks.empty()) {
                EXPECT_EQ(chunk.size(), c.chunks[i]) << i;
            }
            joined += chunk;
            EXPECT_EQ(creates(chunkKey(i)), 1u);
        }
        EXPECT_EQ(joined, archive) << "byte for byte";
        EXPECT_EQ(blobs().keys("tmp").size(), size_t(n + 1));
        EXPECT_EQ(logged("INFO", "Reading from original file failed"), c.size % 15280 == 0 ? 1 : 0);
        EXPECT_EQ(logged("INFO", "The Logs have been correctly written onto the blob. Gatherlogs successful."), 1);
        expectNoLocalFilesLeft();
    }
}

TEST_F(LogTransfer, OneChunkIsTheArchiveItself)
{
    ASSERT_EQ(transfer(100), 0);
    EXPECT_EQ(tmpJournal(), (std::vector<std::string>{"list", "create FWU_ZORBMIRELDETAILLOG_NCHUNKS",
                                                      "write FWU_ZORBMIRELDETAILLOG_NCHUNKS 1",
                                                      "create FWU_ZORBMIRELDETAILLOG_CHUNK0",
                                                      "write FWU_ZORBMIRELDETAILLOG_CHUNK0 100"}));
    EXPECT_EQ(logged("INFO", "Read 100 bytes from original file"), 0);
}

// An empty archive: 60, nothing sent, the archive gone.
TEST_F(LogTransfer, AnEmptyArchiveSendsNothing)
{
    EXPECT_EQ(transfer(0), 60);
    EXPECT_TRUE(tmpJournal().empty());
    EXPECT_EQ(archivePath(), QString());
    EXPECT_EQ(logged("ERROR", "The gatherlogs were not correctly zipped. There will not be any logs in the blob."), 1);
}

// Keys of an earlier transfer: the count and each listed chunk key that is
// rewritten are deleted first (letter case ignored in the listing); one
// chunk goes without a delete; an earlier, longer transfer's extra chunks
// stay.
TEST_F(LogTransfer, EarlierKeysAreDeletedBeforeTheirRewrite)
{
    for (const std::string& key : {std::string(kCount), chunkKey(0), chunkKey(1), chunkKey(5)})
        blobs().put("tmp", key, "old");
    blobs().put("tmp", "fwu_zorbmireldetaillog_chunk2", "old, other case");
    ASSERT_EQ(transfer(30561), 0);
    EXPECT_EQ(deletes(kCount), 1u);
    EXPECT_EQ(deletes(chunkKey(0)), 1u);
    EXPECT_EQ(deletes(chunkKey(1)), 1u);
    // Listed in another case: the delete names it in ours, which the store
    // does not hold, so the gateway tries it three times, and goes on.
    EXPECT_EQ(deletes(chunkKey(2)), 3u);
    EXPECT_EQ(deletes(chunkKey(5)), 0u);
    EXPECT_EQ(blob(chunkKey(5)), "old");
    EXPECT_EQ(blob(kCount), "3");
    const std::vector<std::string> journal = tmpJournal();
    const auto at = [&journal](const std::string& line) {
        return std::find(journal.begin(), journal.end(), line) - journal.begin();
    };
    EXPECT_LT(at("delete " + chunkKey(1)), at("create " + chunkKey(1)));
    EXPECT_LT(at("delete " + std::string(kCount)), at("create " + std::string(kCount)));

    blobs().journal().clear();
    ASSERT_EQ(transfer(100), 0);
    EXPECT_EQ(deletes(kCount), 1u);
    EXPECT_EQ(deletes(chunkKey(0)), 0u) << "the single chunk is written over";
    EXPECT_EQ(blob(chunkKey(0)), readAll(archivePath()));
    EXPECT_EQ(blob(chunkKey(1)).size(), 15280) << "left from the longer transfer";
}

// A refused chunk: three attempts, the count withdrawn to "0", the chunks
// before it kept, 62. A refused count: 1, and its withdrawal is refused too.
TEST_F(LogTransfer, RefusedWritesWithdrawTheCount)
{
    blobs().journal().refuse(Op::Create, "tmp", chunkKey(1), -1);
    EXPECT_EQ(transfer(30561), 62);
    EXPECT_EQ(creates(chunkKey(1)), 3u);
    EXPECT_EQ(blob(kCount), "0");
    EXPECT_EQ(blob(chunkKey(0)).size(), 15280);
    EXPECT_EQ(creates(chunkKey(2)), 0u);
    EXPECT_EQ(logged("ERROR", "The write operation numbered 1 has failed. Reverting changes, Gatherlogs operation "
                              "failed"),
              1);
    EXPECT_EQ(logged("INFO", "Successfully reverted the content from Blob data."), 1);
    expectNoLocalFilesLeft();

    blobs().clear();
    blobs().journal().clear();
    blobs().journal().clearRefusals();
    blobs().journal().refuse(Op::Write, "tmp", kCount, -1);
    EXPECT_EQ(transfer(100), 1);
    EXPECT_EQ(creates(chunkKey(0)), 0u);
    EXPECT_EQ(logged("ERROR", "Blob Write Error : Unable to revert changes back. Blob has stale/incorrect data"), 1);
    expectNoLocalFilesLeft();

    // A refusal the gateway's next attempt gets past does not fail.
    blobs().clear();
    blobs().journal().clear();
    blobs().journal().clearRefusals();
    blobs().journal().refuse(Op::Create, "tmp", chunkKey(0), 1);
    blobs().journal().refuse(Op::Write, "tmp", kCount, 2);
    EXPECT_EQ(transfer(100), 0);
    EXPECT_EQ(creates(chunkKey(0)), 2u);
    EXPECT_EQ(blob(kCount), "1");
}

// Local failures after the count was stored withdraw it too: the archive
// does not open, or a chunk before the last reads short.
TEST_F(LogTransfer, LocalFailuresWithdrawTheCount)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& archive)> harm;
        int chunksStored;
    } cases[] = {
        {"archive gone", [](const QString& archive) { QFile::remove(archive); }, 0},
        {"archive a folder",
         [](const QString& archive) {
             QFile::remove(archive);
             QDir().mkpath(archive);
         },
         0},
        {"archive shorter", [](const QString& archive) { QFile::resize(archive, 15280 + 100); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        blobs().clear();
        // The harm comes once the count is stored: before the chunks are read.
        blobs().journal().setObserver([&c](const sim::BlobJournal::Entry& e) {
            if (e.operation == Op::Write && e.key == kCount && !e.refused)
                c.harm(archivePath());
        });
        EXPECT_EQ(transfer(3 * 15280 + 1), 62);
        blobs().journal().setObserver(nullptr);
        EXPECT_EQ(blob(kCount), "0");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(blobs().exists("tmp", chunkKey(i)), i < c.chunksStored) << i;
        expectNoLocalFilesLeft();
        for (const QString& name : QDir(kBin).entryList({"Error_MIREL_KAVO_Logs_*"}, QDir::AllEntries)) {
            QFile::remove(kBin + "/" + name);
            QDir().rmdir(kBin + "/" + name);
        }
    }
}

// Local files that cannot be written, as on a full disk: no count file,
// 61 and nothing sent; a chunk file written short once the count is stored,
// the count withdrawn and 62, no chunk stored.
TEST_F(LogTransfer, LocalFilesThatCannotBeWritten)
{
    const QString archive = "MIREL_KAVO_Logs_full.tar.gz";
    const struct
    {
        const char* limit;   // bytes a file of the probe may hold
        int result;
        std::vector<std::string> journal;
    } cases[] = {
        {"0", 61, {}},
        {"10000", 62,
         {"list", "create FWU_ZORBMIRELDETAILLOG_NCHUNKS", "write FWU_ZORBMIRELDETAILLOG_NCHUNKS 1",
          "create FWU_ZORBMIRELDETAILLOG_NCHUNKS",
          "write FWU_ZORBMIRELDETAILLOG_NCHUNKS 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        blobs().clear();
        blobs().journal().clear();
        // The script, under the limit too, names an archive laid beforehand.
        writeFile(kBin + "/" + archive, QByteArray(3 * 15280 + 1, 'a'));
        writeFile(kAnswers + "/name", archive.toUtf8());
        EXPECT_EQ(transfer(0, c.limit), c.result);
        EXPECT_EQ(tmpJournal(), c.journal);
        if (!c.journal.empty()) {
            EXPECT_EQ(blob(kCount), "0");
        }
        expectNoLocalFilesLeft();
    }
}

// The gathering fails: 1 and nothing sent.
TEST_F(LogTransfer, NoArchiveNothingSent)
{
    const struct
    {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        {"script missing", [] { QFile::remove(kBin + "/gatherlogs.sh"); }},
        {"no name printed", [] { writeFile(kAnswers + "/default.out", "done\n"); }},
        {"script never ends", [] { writeFile(kAnswers + "/hang", ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        EXPECT_EQ(transfer(100), 1);
        EXPECT_TRUE(tmpJournal().empty());
        EXPECT_EQ(logged("ERROR", "Unable to gatherlogs"), 1);
    }
}

// The engine's debug logs are asked for only when the staged engine is the
// unbranded build.
TEST_F(LogTransfer, DebugLogFolderOnlyForTheUnbrandedEngine)
{
    ASSERT_EQ(transfer(10), 0);
    writeFile(kStaging + "/zorbmirel740_b1.txt", "build");
    ASSERT_EQ(transfer(10), 0);
    writeFile(kStaging + "/mirel800_b1.txt", "build");
    ASSERT_EQ(transfer(10), 0);
    EXPECT_EQ(kavotest::fileText("/fakehost/log/gatherlogs.sh.log"),
              "-kavologs\n-kavologs\n--debuglogdir /var/tmp/kavo/mirel -kavologs\n");
}

// Links planted at the fixed names the local files once had are never
// written through; the transfer's own files have unique names in the
// private folder and are gone afterwards.
TEST_F(LogTransfer, PlantedLinksAreNeverFollowed)
{
    writeFile("/tmp/victim-count", "count target");
    writeFile("/tmp/victim-chunk", "chunk target");
    ASSERT_TRUE(QFile::link("/tmp/victim-count", "/tmp/chunknumber"));
    ASSERT_TRUE(QFile::link("/tmp/victim-chunk", kStaging + "/temp.txt"));
    blobs().journal().refuse(Op::Create, "tmp", chunkKey(1), -1);
    EXPECT_EQ(transfer(20000), 62);
    EXPECT_EQ(readAll("/tmp/victim-count"), "count target");
    EXPECT_EQ(readAll("/tmp/victim-chunk"), "chunk target");
    EXPECT_TRUE(QFileInfo("/tmp/chunknumber").isSymLink());
    EXPECT_TRUE(QFileInfo(kStaging + "/temp.txt").isSymLink());
    EXPECT_EQ(QDir("/var/tmp/kavo").entryList({"chunknumber.*", "chunk.*"}, QDir::Files), QStringList());
    EXPECT_EQ(blob(kCount), "0");
}

// No path with a blank or a control character goes into a command, whose
// words split at blanks.
TEST_F(LogTransfer, AnArchivePathWithABlankIsNotSent)
{
    for (const QString name : {"MIREL_KAVO_Logs_a b.tar.gz", "MIREL_KAVO_Logs_a\tb.tar.gz",
                               "MIREL_KAVO_Logs_a\x1b.tar.gz"}) {
        SCOPED_TRACE(name.toStdString());
        blobs().clear();
        blobs().journal().clear();
        writeFile(kBin + "/" + name, "small archive");
        writeFile(kAnswers + "/name", name.toUtf8());
        EXPECT_EQ(transfer(0), 62);
        EXPECT_EQ(creates(chunkKey(0)), 0u);
        EXPECT_EQ(blob(kCount), "0");
        EXPECT_EQ(logged("ERROR", "The path /opt/kavo/bin/Error_" + name + " holds a blank or a control "
                                  "character and cannot be written to the blob"),
                  1);
    }
}

} // namespace
