// The simulated BLOB store's journal and scripted refusals, reached through
// the host's BLOB functions at the host's device names, and the vantorsim
// program's BLOB journal and dump of the namespace "tmp" at exit.
#include "BlobStore.h"
#include "BlobWire.h"
#include "CClock.h"
#include "SandboxPaths.h"
#include "SimServices.h"
#include "SimulatorProgram.h"
#include "Vesk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace {

using Op = sim::BlobJournal::Operation;

// Each test runs against a controller living in the test process: the host's BLOB calls go over
// m_channel to the simulated store in m_services, and the test then reads that store's journal.
// m_services is built on m_sim, so it is declared after it and destroyed before it.
class SimBlobJournal : public testing::Test
{
protected:
    // The services are attached before the controller starts, and the library is initialised only
    // once the controller serves, because the channel is opened and its LastError() checked
    // straight after.
    void SetUp() override
    {
        KAVO_REQUIRE_SANDBOX();
        CClock::setScale(0.01);
        m_services.reset(new vantorsim::Services(m_sim));
        ASSERT_TRUE(m_sim.start());
        VeskInitialize(nullptr);
        m_channel.reset(new VESK::Channel(CHANNEL_PURPOSE_DEFAULT));
        ASSERT_EQ(m_channel->LastError(), 0);
    }
    // Undoes SetUp in reverse: the channel closes while the library is still initialised, and the
    // library terminates while the controller still serves. GoogleTest also runs this after a
    // failed assertion in SetUp, when m_channel may be empty and its reset() does nothing.
    void TearDown() override
    {
        m_channel.reset();
        VeskTerminate();
        m_sim.stop();
    }

    // Returns the first status that is not 0, so 0 means that both steps passed. A refused create
    // returns before the write and so leaves no write entry. Tests call it again for a key already
    // stored and expect 0 then too.
    uint32_t store(const char* key, const std::string& data)
    {
        const uint32_t created = Vantor::BLOB::Create(m_channel.get(), "tmp", key, nullptr, nullptr);
        if (created != 0)
            return created;
        return Vantor::BLOB::Write(m_channel.get(), "tmp", key, data.data(), data.size(), nullptr, nullptr);
    }

    // The journal belongs to the store inside m_services, so the reference is good only while that
    // object lives.
    sim::BlobJournal& journal() { return m_services->blobs.journal(); }

    vantorsim::Controller m_sim;   // at the host's device names
    std::unique_ptr<vantorsim::Services> m_services;
    std::unique_ptr<VESK::Channel> m_channel;
};

TEST_F(SimBlobJournal, ListCreateWritesAndDeleteByNamespaceAndKey)
{
    // 5000 bytes do not fit one write packet: the journal below shows 3820 bytes at offset 0 and
    // the remaining 1180 at offset 3820.
    ASSERT_EQ(store("logs", std::string(5000, 'x')), 0u);
    ustl::vector<ustl::better_string<char>> keys;
    ASSERT_EQ(Vantor::BLOB::List(m_channel.get(), "tmp", keys), 0u);
    ASSERT_EQ(Vantor::BLOB::Delete(m_channel.get(), "tmp", "logs", nullptr), 0u);
    // No refusal is scripted here; the key is already gone. The journal marks the store's own
    // failure with the same word "refused" as a scripted one.
    EXPECT_NE(Vantor::BLOB::Delete(m_channel.get(), "tmp", "logs", nullptr), 0u);

    std::ostringstream text;
    journal().write(text);
    EXPECT_EQ(text.str(), "create namespace=tmp key=logs\n"
                          "write namespace=tmp key=logs offset=0 bytes=3820\n"
                          "write namespace=tmp key=logs offset=3820 bytes=1180\n"
                          "list namespace=tmp\n"
                          "delete namespace=tmp key=logs\n"
                          "delete namespace=tmp key=logs refused\n");
    // One Write call gives two entries, since entries count packets and not calls of the host's
    // function.
    EXPECT_EQ(journal().entries(Op::Write, "tmp", "logs").size(), 2u);
    EXPECT_EQ(journal().entries(Op::Create, "tmp").size(), 1u);
}

// Refusals of one named key: once, N times, always; other keys and the
// other operation pass.
TEST_F(SimBlobJournal, RefusalsOfANamedKey)
{
    // times is the number of uses to refuse, with -1 for no limit. Over four stores, 3 gives three
    // refusals and then a pass, while -1 gives four.
    const struct
    {
        Op operation;
        int times;
        int refusedOfFour;
    } cases[] = {
        {Op::Create, 1, 1},
        {Op::Create, 3, 3},
        {Op::Create, -1, 4},
        {Op::Write, 2, 2},
        {Op::Write, -1, 4},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sim::BlobJournal::name(c.operation)) + " " + std::to_string(c.times));
        // The journal is shared by all cases, so each takes a fresh key (K0, K1 and so on). The
        // unlimited refusal of K2 would otherwise still be in force for the cases after it.
        const std::string key = "K" + std::to_string(index++);
        journal().refuse(c.operation, "tmp", key, c.times);
        int refused = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t status = store(key.c_str(), "data");
            // The host reads the store's "no space" (208) as 8.
            EXPECT_TRUE(status == 0 || status == BLOB_STATUS_NO_SPACE - 200) << status;
            refused += status == 0 ? 0 : 1;
            EXPECT_EQ(store("other", "o"), 0u);
        }
        EXPECT_EQ(refused, c.refusedOfFour);
        // Refused attempts are journalled as well, so the count is four whatever was refused.
        // "data" fits one packet, which makes one write entry per store; a retry by the host would
        // push the count above four.
        EXPECT_EQ(int(journal().entries(c.operation, "tmp", key).size()), 4);
    }
}

// A refused read fails the host's read, however often scripted, and leaves
// the BLOB as it was; reads of other keys pass. Each read packet is in the
// journal with where it starts.
TEST_F(SimBlobJournal, ReadRefusals)
{
    ASSERT_EQ(store("K", "piece"), 0u);
    ASSERT_EQ(store("other", "o"), 0u);
    journal().clear();
    journal().refuse(Op::Read, "tmp", "K", 2);
    // Gives the BLOB's content, or a text with the status, so a failed read can never compare
    // equal to "piece" and a failure message shows the status.
    const auto read = [this](const char* key) {
        ustl::vector<unsigned char> data;
        const uint32_t status = Vantor::BLOB::Read(m_channel.get(), "tmp", key, data, nullptr, nullptr);
        return status == 0 ? std::string(data.begin(), data.end()) : "refused " + std::to_string(status);
    };
    EXPECT_NE(read("K"), "piece");
    // This read passes and does not use up one of the two refusals scripted for "K", as the next
    // read of "K" still fails.
    EXPECT_EQ(read("other"), "o");
    EXPECT_NE(read("K"), "piece");
    EXPECT_EQ(read("K"), "piece");
    const auto entries = journal().entries(Op::Read, "tmp", "K");
    // Two refused reads and one that passed, each a single entry: the short content fits one
    // packet, and a refused packet is not sent again.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].refused && entries[1].refused && !entries[2].refused);
    EXPECT_EQ(entries[2].offset, 0u);
}

// A state is a JSON object whose "refusals" array names a namespace, key and operation per entry;
// "times" may be left out. The first half loads a good one and uses it up, the second expects
// false and an error text for each malformed one.
TEST_F(SimBlobJournal, RefusalsFromAStateAreCheckedWhole)
{
    std::string error;
    Json::Value state;
    ASSERT_TRUE(Json::Reader().parse(R"({"refusals": [{"namespace": "tmp", "key": "K", "operation": "write"}]})",
                                     state));
    ASSERT_TRUE(journal().loadState(state, error)) << error;
    // The create inside store() passes and the write is refused, so the status comes from the
    // second step.
    EXPECT_EQ(store("K", "d"), BLOB_STATUS_NO_SPACE - 200);
    EXPECT_EQ(store("K", "d"), 0u) << "one use by default";
    // In order: no object, refusals that are no array, a missing operation, an operation that
    // cannot be refused, a count below -1 and a namespace that is no string.
    for (const char* bad : {R"([])", R"({"refusals": {}})", R"({"refusals": [{"namespace": "tmp", "key": "K"}]})",
                            R"({"refusals": [{"namespace": "tmp", "key": "K", "operation": "getinfo"}]})",
                            R"({"refusals": [{"namespace": "tmp", "key": "K", "operation": "write", "times": -2}]})",
                            R"({"refusals": [{"namespace": 1, "key": "K", "operation": "write"}]})"}) {
        Json::Value value;
        ASSERT_TRUE(Json::Reader().parse(bad, value)) << bad;
        EXPECT_FALSE(journal().loadState(value, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// The marker keeps a file that cannot be opened apart from an empty one; the check of the dumped
// "empty" relies on it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The program: a REST state's refusal, the journal and the dump of "tmp"
// written at exit (other namespaces and names that are no file name are not
// dumped).
TEST(SimBlobProgram, JournalAndDumpAtExit)
{
    KAVO_REQUIRE_SANDBOX();
    CClock::setScale(0.01);
    QFile state("/tmp/state.json");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(R"({"blobs": {"refusals": [{"namespace": "tmp", "key": "B", "operation": "create", "times": -1},
                                           {"namespace": "tmp", "key": "S", "operation": "read"}],
                              "keys": [{"namespace": "tmp", "key": "S", "file": "/tmp/seed.bin"}]}})");
    // Closing flushes the file, which has to be complete before the program starts and loads it.
    state.close();
    // The length is given because the data holds a NUL: 5 + 1 + 10 + 1 = 17 bytes. Without it the
    // array would end after "piece".
    const QByteArray seed("piece\0with a NUL\n", 17);
    QFile seedFile("/tmp/seed.bin");
    ASSERT_TRUE(seedFile.open(QIODevice::WriteOnly));
    seedFile.write(seed);
    seedFile.close();
    QProcess program;
    ASSERT_TRUE(kavotest::startSimulatorProgram(
        program, {"--rest-state", "/tmp/state.json", "--blob-journal", "/tmp/blobs.txt", "--blob-dump", "/tmp/dump"}));
    VeskInitialize(nullptr);
    {
        // The inner block destroys the channel before VeskTerminate() is called.
        VESK::Channel channel(CHANNEL_PURPOSE_DEFAULT);
        const std::string a(4000, 'a');
        EXPECT_EQ(Vantor::BLOB::Create(&channel, "tmp", "A", nullptr, nullptr), 0u);
        EXPECT_EQ(Vantor::BLOB::Write(&channel, "tmp", "A", a.data(), a.size(), nullptr, nullptr), 0u);
        EXPECT_EQ(Vantor::BLOB::Create(&channel, "tmp", "B", nullptr, nullptr), BLOB_STATUS_NO_SPACE - 200);
        // Created and never written, so it must appear in the dump as a file of no bytes.
        EXPECT_EQ(Vantor::BLOB::Create(&channel, "tmp", "empty", nullptr, nullptr), 0u);
        // The store accepts this key, but it is no file name, so it shows in the journal and not
        // in the dump.
        EXPECT_EQ(Vantor::BLOB::Create(&channel, "tmp", "..", nullptr, nullptr), 0u);
        EXPECT_EQ(Vantor::BLOB::Create(&channel, "other", "C", nullptr, nullptr), 0u);
        // The seeded BLOB, its first read refused.
        ustl::vector<unsigned char> data;
        EXPECT_NE(Vantor::BLOB::Read(&channel, "tmp", "S", data, nullptr, nullptr), 0u);
        // Drops whatever the refused read may have left, so that the comparison sees the second
        // read alone.
        data.clear();
        EXPECT_EQ(Vantor::BLOB::Read(&channel, "tmp", "S", data, nullptr, nullptr), 0u);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())), seed);
    }
    VeskTerminate();
    ::kill(pid_t(program.processId()), SIGTERM);
    // The journal and the dump are written at exit, so they are read only after the process has
    // ended.
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QList<QByteArray> lines = readAll("/tmp/blobs.txt").split('\n');
    QByteArray others, reads;
    // Puts back the newline that split() took, except for the empty piece after the last one.
    // Reads are kept apart because their lines are checked by start and end only.
    for (const QByteArray& line : lines)
        (line.startsWith("read ") ? reads : others) += line.isEmpty() ? line : line + '\n';
    EXPECT_EQ(others, "create namespace=tmp key=A\n"
                      "write namespace=tmp key=A offset=0 bytes=3820\n"
                      "write namespace=tmp key=A offset=3820 bytes=180\n"
                      "create namespace=tmp key=B refused\n"
                      "create namespace=tmp key=empty\n"
                      "create namespace=tmp key=..\n"
                      "create namespace=other key=C\n");
    const QList<QByteArray> readLines = reads.split('\n');
    // Two read lines, each ending in a newline, split into three pieces, the last one empty.
    ASSERT_EQ(readLines.size(), 3) << reads.toStdString();
    EXPECT_TRUE(readLines[0].startsWith("read namespace=tmp key=S offset=0 ") && readLines[0].endsWith(" refused"))
        << reads.toStdString();
    EXPECT_TRUE(readLines[1].startsWith("read namespace=tmp key=S offset=0 ") && !readLines[1].endsWith(" refused"))
        << reads.toStdString();
    QStringList dumped = QDir("/tmp/dump").entryList(QDir::Files | QDir::NoDotAndDotDot);
    dumped.sort();
    // "B" is missing because its create was refused, while "S" is there although it came from the
    // state and not from a host write. Upper case sorts before lower case.
    EXPECT_EQ(dumped, (QStringList{"A", "S", "empty"}));
    EXPECT_EQ(readAll("/tmp/dump/A"), QByteArray(4000, 'a'));
    EXPECT_EQ(readAll("/tmp/dump/empty"), QByteArray());
}

} // namespace
