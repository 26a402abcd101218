// The BLOB store end to end against the simulator: whole writes and reads of
// the sizes that matter, the packet counts the chunking implies, listings,
// entity tags, argument checks and the Redfish operation's placements.
#include "BlobStore.h"
#include "SimFixture.h"
#include "SimServices.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using vantorsim::JournalEntry;

namespace {

// Runs the Vantor::BLOB calls against a simulated controller. Each test gets its own service set,
// whose blob store it can fill or inspect directly, and one open channel for the calls. Results
// are checked from three sides: the returned code, the blobs in m_services and the requests in the
// simulator's journal. The journal grows as a test runs, so a test that counts requests clears it
// first and then makes the calls to be counted.
class BlobStoreTest : public SimFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the services are built on *m_sim.
        SimFixture::SetUp();
        m_services.reset(new vantorsim::Services(*m_sim));
        m_channel.reset(new VESK::Channel(CHANNEL_PURPOSE_DEFAULT));
        ASSERT_EQ(m_channel->LastError(), 0);
    }
    void TearDown() override
    {
        // The channel is closed before the base tear-down, while the simulator can still answer
        // it.
        m_channel.reset();
        SimFixture::TearDown();
    }

    // Byte i is i * 131 plus the number of its chunk, modulo 256. The product alone repeats every
    // 256 bytes; the chunk number makes neighbouring chunks differ throughout. For example byte 0
    // is 0, while byte 3820, the first of the second chunk, is 196 + 1 = 197. A chunk stored in
    // its neighbour's place therefore fails the comparison.
    static std::string pattern(size_t size)
    {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = char((i * 131 + i / 3820) & 0xFF);
        return data;
    }

    std::unique_ptr<vantorsim::Services> m_services;
    std::unique_ptr<VESK::Channel> m_channel;
};

} // namespace

TEST_F(BlobStoreTest, WholeWritesAndReadsOfEverySizeThatMatters)
{
    // These sit around the 3820-byte chunk: nothing at all, part of a chunk, exactly one, one byte
    // over, two chunks and a byte, and 5 MiB, which is 1372 full chunks and a last one of 1840
    // bytes.
    const size_t sizes[] = {0, 100, 3820, 3821, 7641, 5u << 20};
    for (size_t size : sizes) {
        const std::string data = pattern(size);
        const std::string key = "blob" + std::to_string(size);
        // Cleared on each pass, so the counts below belong to this size alone.
        m_sim->journal().clear();
        ASSERT_EQ(Vantor::BLOB::Create(m_channel.get(), "tmp", key.c_str(), nullptr, nullptr), 0u) << size;
        ASSERT_EQ(Vantor::BLOB::Write(m_channel.get(), "tmp", key.c_str(), data.data(), size, nullptr, nullptr), 0u)
            << size;
        std::string stored;
        // Looks into the simulator's store directly, so a mistake that Write and Read both make
        // cannot cancel itself out.
        ASSERT_TRUE(m_services->blobs.get("tmp", key, stored));
        EXPECT_EQ(stored, data) << size;

        ustl::vector<unsigned char> back;
        ASSERT_EQ(Vantor::BLOB::Read(m_channel.get(), "tmp", key.c_str(), back, nullptr, nullptr), 0u) << size;
        ASSERT_EQ(back.size(), size);
        // An empty vector's data() need not be a valid pointer, so memcmp is not called for size
        // 0.
        EXPECT_TRUE(size == 0 || memcmp(back.data(), data.data(), size) == 0) << size;

        // One create, a write per 3820 bytes; one get-info, a read per 3820 bytes.
        const int chunks = int((size + BLOB_MAX_CHUNK - 1) / BLOB_MAX_CHUNK);
        // Looking up an operation that never occurred gives 0, which is what size 0 needs: (0 +
        // 3819) / 3820 is 0 chunks, so no write and no read is expected.
        std::map<int, int> ops = operations();
        EXPECT_EQ(ops[BLOB_OP_CREATE], 1) << size;
        EXPECT_EQ(ops[BLOB_OP_WRITE], chunks) << size;
        EXPECT_EQ(ops[BLOB_OP_GETINFO], 1) << size;
        EXPECT_EQ(ops[BLOB_OP_READ], chunks) << size;
    }
}

TEST_F(BlobStoreTest, ChunksGoAtTheirOffsets)
{
    const std::string data = pattern(7641);
    ASSERT_EQ(Vantor::BLOB::Create(m_channel.get(), "tmp", "k", nullptr, nullptr), 0u);
    // Cleared after the create, so that its packet is not decoded below with the offsets of a
    // write.
    m_sim->journal().clear();
    ASSERT_EQ(Vantor::BLOB::Write(m_channel.get(), "tmp", "k", data.data(), data.size(), nullptr, nullptr), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const JournalEntry& e : m_sim->journal().entries()) {
        // The fields are taken from the plain form of the request, which is readable even when the
        // packet travels sealed.
        if (e.kind == JournalEntry::Request && e.command == VESK_CMD_BLOB) {
            writes.emplace_back(vesk_get32(e.plain.data() + BLOB_WRITE_OFF_OFFSET),
                                vesk_get32(e.plain.data() + BLOB_WRITE_OFF_LENGTH));
            // Without a new entity tag the field carries 63 bytes of 0xFF.
            EXPECT_EQ(e.plain[BLOB_WRITE_OFF_NEW_TAG], 0xFF);
            EXPECT_EQ(e.plain[BLOB_WRITE_OFF_NEW_TAG + 62], 0xFF);
            // The filler stops one byte short, so the field still ends as a C string.
            EXPECT_EQ(e.plain[BLOB_WRITE_OFF_NEW_TAG + 63], 0);
        }
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 3820}, {3820, 3820}, {7640, 1}};
    // Comparing whole vectors checks the order as well: the chunks must go out by rising offset,
    // the last one holding the single byte left after 2 * 3820.
    EXPECT_EQ(writes, expected);
}

TEST_F(BlobStoreTest, DefaultHeaderNamesAndEntityTags)
{
    // A create without a header sends the default; names are cut to their fields.
    ASSERT_EQ(Vantor::BLOB::Create(m_channel.get(), "a-namespace-of-20ch", "a-key-of-forty-characters-0123456789abcd",
                                   nullptr, nullptr),
              0u);
    // The namespace keeps 15 characters and the key 31. The shortened names are the ones to use
    // afterwards, as the GetInfo call below does.
    EXPECT_TRUE(m_services->blobs.exists("a-namespace-of-", "a-key-of-forty-characters-01234"));
    Vantor::BLOB::HEADER header;
    // Starts at 1 so that the 0 expected below can only come from GetInfo having written it.
    unsigned long length = 1;
    ASSERT_EQ(Vantor::BLOB::GetInfo(m_channel.get(), "a-namespace-of-", "a-key-of-forty-characters-01234", &header,
                                    &length),
              0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(vesk_get32(header.bytes), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(header.bytes + BLOB_HDR_OFF_CONTENT_TYPE), "application/json");
    EXPECT_STREQ(reinterpret_cast<const char*>(header.bytes + BLOB_HDR_OFF_CONTENT_ENCODING), "identity");
    EXPECT_STREQ(header.ETag(), "00000000");
    EXPECT_STREQ(reinterpret_cast<const char*>(header.bytes + BLOB_HDR_OFF_CREATOR), "libzorbsrv");
    EXPECT_STREQ(reinterpret_cast<const char*>(header.bytes + BLOB_HDR_OFF_SIXTH), "none");
}

TEST_F(BlobStoreTest, EntityTagChecksAndResultCodes)
{
    ASSERT_EQ(Vantor::BLOB::Create(m_channel.get(), "ns", "k", nullptr, nullptr), 0u);
    // The last two arguments are the tag the blob must carry now and the tag it is to get. Null
    // for the first leaves out the check.
    ASSERT_EQ(Vantor::BLOB::Write(m_channel.get(), "ns", "k", "abc", 3, nullptr, "tag-1"), 0u);
    EXPECT_EQ(m_services->blobs.etagOf("ns", "k"), "tag-1");
    // A refused write changes nothing: the tag is still "tag-1", which is why the next write
    // succeeds.
    EXPECT_EQ(Vantor::BLOB::Write(m_channel.get(), "ns", "k", "def", 3, "stale", "tag-2"), 5u);
    EXPECT_EQ(Vantor::BLOB::Write(m_channel.get(), "ns", "k", "def", 3, "tag-1", "tag-2"), 0u);
    ustl::vector<unsigned char> data;
    // The write above replaced "tag-1", so a reader still holding it gets the same code 5 as a
    // stale writer.
    EXPECT_EQ(Vantor::BLOB::Read(m_channel.get(), "ns", "k", data, nullptr, "tag-1"), 5u);
    Vantor::BLOB::HEADER header;
    EXPECT_EQ(Vantor::BLOB::Read(m_channel.get(), "ns", "k", data, &header, "tag-2"), 0u);
    EXPECT_STREQ(header.ETag(), "tag-2");
    EXPECT_EQ(Vantor::BLOB::Finalize(m_channel.get(), "ns", "k", nullptr), 0u);
    EXPECT_EQ(Vantor::BLOB::Write(m_channel.get(), "ns", "k", "g", 1, nullptr, nullptr), 6u);   // finalised: 206
    // Finalising stops writes but not deletes, and the tag check still applies: the stale tag is
    // refused and the blob stays for the next delete.
    EXPECT_EQ(Vantor::BLOB::Delete(m_channel.get(), "ns", "k", "stale"), 5u);
    EXPECT_EQ(Vantor::BLOB::Delete(m_channel.get(), "ns", "k", nullptr), 0u);
    EXPECT_EQ(Vantor::BLOB::Delete(m_channel.get(), "ns", "k", nullptr), 3u);                     // gone: 203
    EXPECT_EQ(m_services->blobs.count(), 0u);
}

TEST_F(BlobStoreTest, MissingArgumentsSendNothing)
{
    m_sim->journal().clear();
    ustl::vector<unsigned char> data;
    ustl::vector<ustl::string> keys;
    // Code 2 stands for a missing argument: a null channel, a null or empty name, or null data
    // with a length above 0.
    EXPECT_EQ(Vantor::BLOB::Write(m_channel.get(), "ns", "k", nullptr, 5, nullptr, nullptr), 2u);
    EXPECT_EQ(Vantor::BLOB::Create(m_channel.get(), "", "k", nullptr, nullptr), 2u);
    EXPECT_EQ(Vantor::BLOB::Create(nullptr, "ns", "k", nullptr, nullptr), 2u);
    EXPECT_EQ(Vantor::BLOB::Read(m_channel.get(), "ns", nullptr, data, nullptr, nullptr), 2u);
    EXPECT_EQ(Vantor::BLOB::Delete(m_channel.get(), "ns", "", nullptr), 2u);
    EXPECT_EQ(Vantor::BLOB::List(m_channel.get(), "", keys), 2u);
    // Both commands are counted because listings go out under the legacy one.
    EXPECT_EQ(requests(VESK_CMD_BLOB) + requests(VESK_CMD_LEGACY_BLOB), 0u);
    // Writing 0 bytes sends nothing and succeeds.
    EXPECT_EQ(Vantor::BLOB::Write(m_channel.get(), "ns", "k", "", 0, nullptr, nullptr), 0u);
    EXPECT_EQ(requests(VESK_CMD_BLOB), 0u);
}

TEST_F(BlobStoreTest, ReadRefusesWhatPassesTheCapWithoutReading)
{
    // One byte over the cap, put straight into the store so that no upload through the channel is
    // needed.
    m_services->blobs.put("ns", "huge", std::string(BLOB_MAX_READ_TOTAL + 1, 'h'));
    m_sim->journal().clear();
    ustl::vector<unsigned char> data;
    // The get-info succeeds and its length alone decides the refusal, so 65535 is the client's own
    // code and not a controller status.
    EXPECT_EQ(Vantor::BLOB::Read(m_channel.get(), "ns", "huge", data, nullptr, nullptr), 65535u);
    std::map<int, int> ops = operations();
    EXPECT_EQ(ops[BLOB_OP_GETINFO], 1);
    EXPECT_EQ(ops[BLOB_OP_READ], 0);
}

TEST_F(BlobStoreTest, LegacyListingPagesAndBusyWait)
{
    for (const char* key : {"a", "b", "c"})
        m_services->blobs.put("tmp", key, "v");
    ustl::vector<ustl::string> keys;
    ASSERT_EQ(Vantor::BLOB::List(m_channel.get(), "tmp", keys), 0u);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_STREQ(keys[0].c_str(), "a");
    EXPECT_STREQ(keys[2].c_str(), "c");

    // Enough keys to fill more than one answer: the next request starts at
    // the count received.
    std::vector<std::string> many;
    // Numbers from 1000 to 1299 keep all keys at 15 characters and make their sorted order the
    // order of creation, so the comparison by index holds. With a slash after each they take 300 *
    // 16 = 4800 bytes, too much for one answer.
    for (int i = 0; i < 300; ++i) {
        many.push_back("key-number-" + std::to_string(1000 + i));
        m_services->blobs.put("big", many.back(), "v");
    }
    m_sim->journal().clear();
    // The vector still holds the three keys from "tmp"; a size of exactly 300 shows that List
    // replaces its contents.
    ASSERT_EQ(Vantor::BLOB::List(m_channel.get(), "big", keys), 0u);
    ASSERT_EQ(keys.size(), many.size());
    for (size_t i = 0; i < many.size(); ++i)
        EXPECT_EQ(std::string(keys[i].c_str()), many[i]);
    EXPECT_EQ(requests(VESK_CMD_LEGACY_BLOB), 2u);

    // Busy once: one wait of 2.5 s, then the answer; busy twice: code 6.
    CClock::clearAskedWaits();
    m_services->blobs.setBusyListings(1);
    EXPECT_EQ(Vantor::BLOB::List(m_channel.get(), "tmp", keys), 0u);
    m_services->blobs.setBusyListings(2);
    EXPECT_EQ(Vantor::BLOB::List(m_channel.get(), "tmp", keys), 6u);
    const std::vector<int64_t> waits = CClock::askedWaits();
    // One wait comes from each call: the second call gives up at its second busy answer without
    // waiting again.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 2500), 2);
}

// A controller that keeps answering "more" without moving the index on
// would be asked the same page for ever: the listing fails at once.
TEST_F(BlobStoreTest, ListingEndsWhenMoreKeysNeverCome)
{
    vantorsim::Fault stuck;
    stuck.kind = vantorsim::FaultKind::Reply;
    stuck.command = VESK_CMD_LEGACY_BLOB;
    // A count of -1 keeps the fault in force for every matching request.
    stuck.count = -1;
    stuck.reply = [](const vantorsim::Bytes&) {
        // Room for the one-letter key and the zero that ends it.
        vantorsim::Bytes rsp = vantorsim::Controller::answer(LBLOB_RSP_OFF_KEYS + 2, BLOB_STATUS_MORE);
        rsp[LBLOB_RSP_OFF_KEYS] = 'x';   // a key, and a count of 0
        return rsp;
    };
    m_sim->faults().add(stuck);
    m_sim->journal().clear();
    ustl::vector<ustl::string> keys;
    EXPECT_EQ(Vantor::BLOB::List(m_channel.get(), "tmp", keys), 65535u);
    EXPECT_EQ(requests(VESK_CMD_LEGACY_BLOB), 1u);
    m_sim->faults().clear();
}

TEST_F(BlobStoreTest, ListingTextSplitsAtEverySlash)
{
    // Two slashes in a row give an empty key between them, but a slash at the end adds none, and
    // an empty text gives no keys at all.
    struct Case { const char* text; std::vector<std::string> keys; } cases[] = {
        {"a/b/c", {"a", "b", "c"}}, {"a//b", {"a", "", "b"}}, {"a/b/", {"a", "b"}}, {"", {}},
    };
    for (const Case& c : cases) {
        // One byte more than the text, so the keys end in a zero that is counted in the length
        // passed on.
        std::vector<uint8_t> rsp(LBLOB_RSP_OFF_KEYS + strlen(c.text) + 1, 0);
        memcpy(rsp.data() + LBLOB_RSP_OFF_KEYS, c.text, strlen(c.text));
        ustl::vector<ustl::string> keys;
        Vantor::BLOB::ListingKeys(rsp.data(), uint32_t(rsp.size()), keys);
        ASSERT_EQ(keys.size(), c.keys.size()) << c.text;
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(std::string(keys[i].c_str()), c.keys[i]) << c.text;
    }
}

TEST_F(BlobStoreTest, RandomNamesAreCapitalLettersAndDiffer)
{
    char a[32], b[32];
    // The name is 31 letters and a closing zero, so the caller's buffer must hold 32 bytes.
    Vantor::BLOB::GetRandomName(a);
    Vantor::BLOB::GetRandomName(b);
    EXPECT_EQ(strlen(a), 31u);
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(a[i] >= 'A' && a[i] <= 'Z');
    EXPECT_STRNE(a, b);
}

TEST_F(BlobStoreTest, ResultCodeMapping)
{
    // Status 150 has no code of its own and comes back unchanged; the others are translated, such
    // as 205 to 5.
    struct Case { uint32_t status; uint32_t code; } cases[] = {{101, 6}, {100, 1}, {205, 5}, {150, 150}, {203, 3}};
    for (const Case& c : cases) {
        // A fault is used up by one request unless its count says otherwise, so each pass meets
        // its own status. The blob need not exist, because the faked answer replaces the store's.
        vantorsim::Fault fault;
        fault.kind = vantorsim::FaultKind::Reply;
        fault.command = VESK_CMD_BLOB;
        fault.reply = [c](const vantorsim::Bytes&) { return vantorsim::Controller::answer(16, c.status); };
        m_sim->faults().add(fault);
        EXPECT_EQ(Vantor::BLOB::Delete(m_channel.get(), "ns", "k", nullptr), c.code) << c.status;
    }
}

TEST_F(BlobStoreTest, ReadEndsWhenTheStoreKeepsAnsweringNothing)
{
    // 5000 bytes would normally take two reads, 3820 and 1180.
    m_services->blobs.put("ns", "k", std::string(5000, 'k'));
    // Every read answer claims 0 bytes; the whole read gives up after a few.
    vantorsim::Fault empty;
    empty.kind = vantorsim::FaultKind::Reply;
    empty.command = VESK_CMD_BLOB;
    empty.skip = 1;   // the get-info goes through
    empty.count = -1;
    // Status 0 makes each answer a success that brings no data, so the offset never moves and only
    // a limit on such answers can end the loop.
    empty.reply = [](const vantorsim::Bytes&) { return vantorsim::Controller::answer(BLOB_READ_RSP_OFF_DATA, 0); };
    m_sim->faults().add(empty);
    m_sim->journal().clear();
    ustl::vector<unsigned char> data;
    EXPECT_EQ(Vantor::BLOB::Read(m_channel.get(), "ns", "k", data, nullptr, nullptr), 65535u);
    EXPECT_EQ(operations()[BLOB_OP_READ], 4);
    m_sim->faults().clear();
}
