// The wire format pinned by bytes written out by hand, never taken from the
// wire headers that host and simulator share (a wrong number there would
// pass on both sides): what the host writes is compared with these bytes,
// and the host reads answers made of them. One table per form: the packet
// header, the status answer, the handshake and login packets, the sealed
// packet, the BLOB commands and answers, the active-health requests, and the
// session key derivation.
#include "BlackboxFeeder.h"
#include "BlobStore.h"
#include "SimFixture.h"
#include "VeskChannel.h"
#include "VeskCommand.h"
#include "VeskKeyDerivation.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using vantorsim::Bytes;
using vantorsim::JournalEntry;

namespace {

// "1C 01 00 00" as bytes.
Bytes hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    // Anything that is not a hex digit is skipped, so spaces are free. The cast matters because
    // isxdigit is undefined for negative char values.
    for (char c : text)
        if (isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits are taken in pairs, and an odd one at the end is dropped without notice. A byte
    // therefore needs both digits: "07", not "7".
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// A text in a NUL-padded field of `width` bytes.
Bytes field(const std::string& text, size_t width)
{
    Bytes out(text.begin(), text.end());
    // This also cuts a text longer than the field, and a text of exactly `width` bytes gets no
    // NUL.
    out.resize(width, 0);
    return out;
}

Bytes repeat(uint8_t value, size_t n)
{
    return Bytes(n, value);
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A packet written by hand: its size, the runs of bytes named at their
// offsets, zero everywhere else, and the runs left open (a command's sequence
// number, random keys and nonces).
struct Layout
{
    size_t size = 0;
    // Runs are written in order, so a later one overwrites an earlier one where they overlap.
    std::vector<std::pair<size_t, Bytes>> runs;
    // These bytes are not compared at all, even where a run also names them.
    std::vector<std::pair<size_t, size_t>> open; // offset, length

    // Each run must end within `size`, because the copy does not check. Bytes no run names stay
    // zero, so the comparison also proves that the sender left nothing in unused fields.
    Bytes build() const
    {
        Bytes out(size, 0);
        for (const auto& r : runs)
            std::copy(r.second.begin(), r.second.end(), out.begin() + long(r.first));
        return out;
    }
    // The range is half open: {2, 2} covers offsets 2 and 3 but not 4.
    bool isOpen(size_t offset) const
    {
        for (const auto& o : open)
            if (offset >= o.first && offset < o.first + o.second)
                return true;
        return false;
    }
};

// The channel chooses these numbers itself, so a test cannot know them beforehand. Only packets
// with a fixed or caller-given number check these two bytes.
const std::pair<size_t, size_t> kSequence{2, 2};

::testing::AssertionResult matches(const Layout& expected, const Bytes& got)
{
    // The sizes must agree before the loop, which indexes both buffers with the same counter. An
    // absent packet arrives here as an empty buffer and is reported as 0 bytes.
    if (got.size() != expected.size)
        return ::testing::AssertionFailure() << got.size() << " bytes instead of " << expected.size;
    const Bytes want = expected.build();
    for (size_t i = 0; i < got.size(); ++i)
        if (!expected.isOpen(i) && got[i] != want[i])
            return ::testing::AssertionFailure() << "byte " << i << " is 0x" << std::hex << int(got[i])
                                                 << " instead of 0x" << int(want[i]);
    return ::testing::AssertionSuccess();
}

// The plain forms, on a controller that seals nothing: what travels is what
// the journal holds.
class WireFormatTest : public SimFixture
{
protected:
    vantorsim::Options simOptions() override
    {
        vantorsim::Options o;
        o.generation = 4;
        return o;
    }

    void SetUp() override
    {
        // The base fixture comes first: the ping below needs the simulator to answer it.
        SimFixture::SetUp();
        m_channel.reset(new VESK::Channel());
        // Prepared before any answer is scripted: the preparation's own
        // status query keeps the simulator's answer.
        ASSERT_EQ(0, VeskPing(m_channel->Handle()));
    }
    void TearDown() override
    {
        // The channel goes first, while the fixture it was opened under still stands.
        m_channel.reset();
        SimFixture::TearDown();
    }

    // The next request of that command (and service) is answered with `answer`.
    void answerWith(int command, const Layout& answer)
    {
        // The scripted reply ignores the request it answers. The lambda holds the bytes by value
        // because it runs after this function has returned.
        vantorsim::Fault f{vantorsim::FaultKind::Reply, command};
        const Bytes bytes = answer.build();
        f.reply = [bytes](const Bytes&) { return bytes; };
        m_sim->faults().add(f);
    }

    // Preparation and earlier table rows leave requests of the same command in the journal, so the
    // scan runs to the end and keeps the last match. Without a match the result is empty.
    Bytes lastRequest(int command, int service = 0) const
    {
        Bytes last;
        for (const JournalEntry& e : m_sim->journal().entries())
            if (e.kind == JournalEntry::Request && e.command == command && e.service == service)
                last = e.wire;
        return last;
    }

    std::unique_ptr<VESK::Channel> m_channel;
};

// ---- Packet header and error packet ------------------------------------------

struct HeaderCase
{
    const char* name;
    uint16_t command;            // of the request, for the scripted answer
    Layout request;              // what the host writes
    Layout answer;               // the controller's answer
    // Runs the host call under test and returns its errno-style code, with 0 for success.
    std::function<int(HCHANNEL)> call;
    int result;                  // of the exchange
};

// The length in the header and the size of the buffer are separate arguments, so a case can write
// a length field that differs from the buffer it hands over. Sequence 0x1234 and command 0x0300
// travel low byte first, as 34 12 and 00 03.
int exchange(HCHANNEL ch, uint16_t pktLen, size_t size)
{
    Bytes request(size, 0);
    Bytes response(100, 0);
    VESKHDR* h = reinterpret_cast<VESKHDR*>(request.data());
    h->PktLen = pktLen;
    h->Sequence = 0x1234;
    h->Command = 0x0300;
    return VeskPacketExchange(ch, h, response.data(), int(response.size()));
}

TEST_F(WireFormatTest, PacketHeaderAndErrorPackets)
{
    // 0x40 is the 64 bytes of the whole packet, and everything behind the eight header bytes is
    // zero.
    const Layout echo64{64, {{0, hex("40 00 34 12 00 03 00 00")}}, {}};
    // An error packet has FF FF in place of the command and may carry a code at offset 8. Code 4
    // becomes EACCES, while code 1 and a packet that ends after its header both become ENOEXEC. In
    // the last row 0x4010 & 0x3FFF is 0x10, so 16 of the 64 bytes travel, yet the header still
    // shows 10 40 as the caller wrote it.
    const HeaderCase cases[] = {
        {"ping", 0x0FFF, {16, {{0, hex("10 00 EE FF FF 0F 00 00")}}, {}},
         {16, {{0, hex("10 00 EE FF FF 0F 00 00")}}, {}}, [](HCHANNEL ch) { return VeskPing(ch); }, 0},
        {"access denied", 0x0300, echo64, {12, {{0, hex("0C 00 34 12 FF FF 00 00 04 00 FF FF")}}, {}},
         [](HCHANNEL ch) { return exchange(ch, 64, 64); }, EACCES},
        {"refused", 0x0300, echo64, {12, {{0, hex("0C 00 34 12 FF FF 00 00 01 00 00 00")}}, {}},
         [](HCHANNEL ch) { return exchange(ch, 64, 64); }, ENOEXEC},
        {"refused without a code", 0x0300, echo64, {8, {{0, hex("08 00 34 12 FF FF 00 00")}}, {}},
         [](HCHANNEL ch) { return exchange(ch, 64, 64); }, ENOEXEC},
        // Only the low 14 bits of the length count.
        {"length bits", 0x0300, {16, {{0, hex("10 40 34 12 00 03 00 00")}}, {}},
         {16, {{0, hex("10 00 34 12 00 03 00 00")}}, {}}, [](HCHANNEL ch) { return exchange(ch, 0x4010, 64); }, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to be in place before the call, and the journal is read only after it.
        answerWith(c.command, c.answer);
        EXPECT_EQ(c.result, c.call(m_channel->Handle()));
        EXPECT_TRUE(matches(c.request, lastRequest(c.command)));
    }
}

// ---- Status query ---------------------------------------------------------------

struct StatusCase
{
    const char* name;
    Layout answer;
    int generation;
    int securityState;
    const char* version;
};

// The first argument fills offsets 16 to 21: minor version, major version, two zero bytes and the
// date as a little-endian 16-bit number. The last one fills 71 and 72 with the generation and the
// security state.
Layout statusAnswer(const char* minorMajorDate, const char* kind, const char* generationAndState)
{
    return Layout{100,
                  {{0, hex("64 00 00 00 02 00 00 00")},
                   {16, hex(minorMajorDate)},
                   {68, hex(kind)},
                   {71, hex(generationAndState)}},
                  {kSequence}};
}

TEST_F(WireFormatTest, StatusQueryAndAnswer)
{
    // The generation and state bytes count only for kind 7 with a generation other than 0. Kinds
    // 3, 4 and 5 mean generations 1, 2 and 3 with state 3, although their rows carry 09 06 in
    // those bytes. The minor version has two digits, so 5 reads "1.05" and 0x10 reads "2.16", and
    // a zero date leaves the brackets out.
    const StatusCase cases[] = {
        // 14 May 2020: day 14 << 1 | month 5 << 6 | (2020 - 1990) << 10 = 0x795C.
        {"generation byte", statusAnswer("1E 02 00 00 5C 79", "07", "05 06"), 5, 6, "Vantor 5 version 2.30 (05/14/2020)"},
        {"generation byte 0", statusAnswer("05 01 00 00 00 00", "07", "00 06"), 3, 3, "Vantor 3 version 1.05"},
        // 31 December 1999: 31 << 1 | 12 << 6 | 9 << 10 = 0x273E.
        {"kind 4", statusAnswer("07 03 00 00 3E 27", "04", "09 06"), 2, 3, "Vantor 2 version 3.07 (12/31/1999)"},
        {"kind 5", statusAnswer("10 02 00 00 00 00", "05", "09 06"), 3, 3, "Vantor 3 version 2.16"},
        {"kind 3", statusAnswer("01 01 00 00 00 00", "03", "09 06"), 1, 3, "Vantor 1 version 1.01"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(0x0002, c.answer);
        // The constructor already makes the exchange, so the getters below only read what it
        // stored.
        TELM::CMD::GetStatus status(m_channel.get());
        EXPECT_EQ(0u, status.TransactionStatus());
        EXPECT_EQ(c.generation, status.GetGeneration());
        EXPECT_EQ(c.securityState, status.SecurityState());
        EXPECT_EQ(std::string(c.version), status.GetFirmwareVersionString().c_str());
        // The query is a bare header with no payload.
        EXPECT_TRUE(matches(Layout{8, {{0, hex("08 00 00 00 02 00 00 00")}}, {kSequence}}, lastRequest(0x0002)));
    }
}

// ---- BLOB store ------------------------------------------------------------------

struct StoreCase
{
    const char* name;
    uint16_t command;
    Layout request;
    Layout answer;
    std::function<void(VESK::Channel*)> call; // the host call, checking what it read
};

// A BLOB command request: 4016 bytes, command 0x11C, the operation, the
// namespace "logs" and the key "kavo.tar", and the operation's own runs.
Layout blobRequest(const char* operation, std::vector<std::pair<size_t, Bytes>> runs,
                   std::vector<std::pair<size_t, size_t>> open = {})
{
    // 0x0FB0 is 4016. The operation names one byte at offset 8, so the three bytes behind it are
    // checked to be zero. All operations share the layout up to offset 60, and their own fields
    // start there.
    Layout l{4016,
             {{0, hex("B0 0F 00 00 1C 01 00 00")},
              {8, hex(operation)},
              {12, field("logs", 16)},
              {28, field("kavo.tar", 32)}},
             {kSequence}};
    // The operation's runs go behind the common ones, so they would win where both name the same
    // byte.
    l.runs.insert(l.runs.end(), runs.begin(), runs.end());
    l.open.insert(l.open.end(), open.begin(), open.end());
    return l;
}

// A BLOB answer of `size` bytes with the status word and further runs.
Layout blobAnswer(size_t size, const char* header, const char* status, std::vector<std::pair<size_t, Bytes>> runs = {})
{
    // The caller writes the length in `header` by hand, and it has to agree with `size`: 0C 00 for
    // 12 bytes, 80 01 for 384.
    Layout l{size, {{0, hex(header)}, {8, hex(status)}}, {}};
    l.runs.insert(l.runs.end(), runs.begin(), runs.end());
    return l;
}

TEST_F(WireFormatTest, BlobCommandsAndAnswers)
{
    // The request is 28 bytes long, which is the 1C at offset 64 of the inline packet. The table's
    // lambda refers to this string, so it must live as long as the table.
    const std::string http = "GET /redfish/v1 HTTP/1.1\r\n\r\n";
    // The status word at offset 8 of an answer is not handed on as it stands: 0xCD comes back as
    // 5, 0x65 as 6, 0x64 as 1 and 0 as 0. A write without a new tag fills that field with 63 bytes
    // of FF and a zero, while a write without an expected tag leaves the field at offset 60 all
    // zero.
    const StoreCase cases[] = {
        {"create with the default header", 0x011C,
         blobRequest("01", {{60, hex("02 00 00 00")},
                            {64, field("application/json", 64)},
                            {128, field("identity", 32)},
                            {160, field("00000000", 64)},
                            {224, field("libzorbsrv", 64)},
                            {288, field("none", 140)},
                            {428, field("t0", 64)}}),
         blobAnswer(12, "0C 00 00 00 1C 01 00 00", "CD 00 00 00"),
         [](VESK::Channel* ch) { EXPECT_EQ(5u, Vantor::BLOB::Create(ch, "logs", "kavo.tar", nullptr, "t0")); }},
        {"write without a new tag", 0x011C,
         blobRequest("02", {{60, field("m1", 64)},
                            {124, hex("00 00 00 00 05 00 00 00")},
                            {132, repeat(0xFF, 63)},
                            {196, text("hello")}}),
         blobAnswer(12, "0C 00 00 00 1C 01 00 00", "00 00 00 00"),
         [](VESK::Channel* ch) { EXPECT_EQ(0u, Vantor::BLOB::Write(ch, "logs", "kavo.tar", "hello", 5, "m1", nullptr)); }},
        {"write at an offset with a new tag", 0x011C,
         blobRequest("02", {{124, hex("D8 1D 00 00 01 00 00 00")}, {132, field("t2", 64)}, {196, text("x")}}),
         blobAnswer(12, "0C 00 00 00 1C 01 00 00", "00 00 00 00"),
         [](VESK::Channel* ch) {
             // The command class is used directly because the write starts at an offset. 7640 is
             // 0x1DD8 and travels as D8 1D 00 00 at offset 124, with the length 1 behind it.
             TELM::CMD::BLOB command(ch);
             EXPECT_TRUE(command.Write("logs", "kavo.tar", 7640, "x", 1, nullptr, "t2"));
         }},
        {"get info", 0x011C, blobRequest("03", {}),
         blobAnswer(384, "80 01 00 00 1C 01 00 00", "00 00 00 00",
                    {{12, hex("39 30 00 00")},
                     {16, hex("02 00 00 00")},
                     {20, field("text/plain", 64)},
                     {84, field("gzip", 32)},
                     {116, repeat('e', 64)}, // no terminator: the host sets one
                     {180, field("maker", 64)},
                     {244, field("sixth", 140)}}),
         [](VESK::Channel* ch) {
             // The header is the answer from offset 16 on, so the type at 20 is found at 4, the
             // encoding at 84 at 68 and the maker at 180 at 164. The length is outside it, at
             // offset 12: 0x3039 is 12345. The tag fills its 64 bytes completely, and its last
             // byte gives way to the terminator, which leaves 63.
             Vantor::BLOB::HEADER header;
             unsigned long length = 0;
             EXPECT_EQ(0u, Vantor::BLOB::GetInfo(ch, "logs", "kavo.tar", &header, &length));
             EXPECT_EQ(12345u, length);
             EXPECT_EQ(2u, vesk_get32(header.bytes));
             EXPECT_STREQ("text/plain", reinterpret_cast<const char*>(header.bytes + 4));
             EXPECT_STREQ("gzip", reinterpret_cast<const char*>(header.bytes + 68));
             EXPECT_EQ(std::string(63, 'e'), header.ETag());
             EXPECT_STREQ("maker", reinterpret_cast<const char*>(header.bytes + 164));
             EXPECT_STREQ("sixth", reinterpret_cast<const char*>(header.bytes + 228));
         }},
        {"read one chunk", 0x011C,
         blobRequest("04", {{60, hex("64 00 00 00 32 00 00 00")}, {68, field("m1", 64)}}),
         blobAnswer(21, "15 00 00 00 1C 01 00 00", "00 00 00 00", {{12, hex("05 00 00 00")}, {16, text("hello")}}),
         [](VESK::Channel* ch) {
             // The request asks for 50 bytes (0x32) from offset 100 (0x64), but the answer holds
             // only five. The count at offset 12 of the answer decides how much of the buffer is
             // valid.
             TELM::CMD::BLOB command(ch);
             char buffer[50] = {};
             unsigned long returned = 0;
             EXPECT_TRUE(command.Read("logs", "kavo.tar", 100, buffer, sizeof buffer, &returned, "m1"));
             EXPECT_EQ(5u, returned);
             EXPECT_EQ(std::string("hello"), std::string(buffer, returned));
         }},
        {"delete", 0x011C, blobRequest("05", {{60, field("m1", 64)}}),
         blobAnswer(12, "0C 00 00 00 1C 01 00 00", "65 00 00 00"),
         [](VESK::Channel* ch) { EXPECT_EQ(6u, Vantor::BLOB::Delete(ch, "logs", "kavo.tar", "m1")); }},
        {"finalize", 0x011C, blobRequest("06", {{60, field("m1", 64)}}),
         blobAnswer(12, "0C 00 00 00 1C 01 00 00", "64 00 00 00"),
         [](VESK::Channel* ch) { EXPECT_EQ(1u, Vantor::BLOB::Finalize(ch, "logs", "kavo.tar", "m1")); }},
        {"redfish inline", 0x011C,
         Layout{4016,
                {{0, hex("B0 0F 00 00 1C 01 00 00")},
                 {8, hex("07")},
                 {12, hex("00 00 00 00")},
                 {16, field("volatile", 16)},
                 {64, hex("1C 00 00 00")},
                 {68, text(http)}},
                {kSequence, {32, 31}}}, // the response key: 31 random capitals
         blobAnswer(25, "19 00 00 00 1C 01 00 00", "00 00 00 00",
                    {{12, hex("00 00 00 00 05 00 00 00")}, {20, text("HTTP/")}}),
         [&http](VESK::Channel* ch) {
             // Byte 63 of the request, right behind the 31 random ones, is still checked to be
             // zero and ends the key. In the answer the length 5 stands at offset 16 and the body
             // follows at 20.
             ustl::vector<unsigned char> response;
             EXPECT_EQ(0u, Vantor::BLOB::Redfish(ch, http.data(), http.size(), response));
             EXPECT_EQ(std::string("HTTP/"), std::string(response.begin(), response.end()));
         }},
        {"list", 0x0108,
         Layout{80,
                {{0, hex("50 00 00 00 08 01 00 00")},
                 {8, hex("07 00 19 00")},
                 {16, field("logs", 12)},
                 {28, hex("2F 00 00 00 00 00 00 00")}},
                {kSequence}},
         blobAnswer(50, "32 00 00 00 08 01 00 00", "00 00 00 00",
                    {{40, hex("03 00 00 00")}, {44, text("a/b/c")}}),
         [](VESK::Channel* ch) {
             // The 2F in the request is '/', the separator the names come back with. The answer
             // gives the count at offset 40 and the names from 44, and its 50 bytes include the
             // NUL behind "a/b/c".
             ustl::vector<ustl::better_string<char>> keys;
             EXPECT_EQ(0u, Vantor::BLOB::List(ch, "logs", keys));
             ASSERT_EQ(3u, keys.size());
             EXPECT_STREQ("a", keys[0].c_str());
             EXPECT_STREQ("c", keys[2].c_str());
         }},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.command, c.answer);
        // The call runs the checks on the returned values itself. The request is compared
        // afterwards, so a failure there does not hide one in the results.
        c.call(m_channel.get());
        EXPECT_TRUE(matches(c.request, lastRequest(c.command)));
    }
}

// ---- Active-health feeder ---------------------------------------------------------

struct FeederCase
{
    const char* name;
    Layout request;
    Layout answer;
    // It takes no channel, because the feeder functions are called without one.
    std::function<void()> call; // the host call, checking what it read
};

// A feeder request: 1008 bytes, service 17, group 2, the function code and
// the function's runs.
Layout feederRequest(const char* function, std::vector<std::pair<size_t, Bytes>> runs)
{
    // 0x03F0 is 1008, and the service 0x11 stands at offset 6. The command field stays 0 for each
    // function; the code at offset 12 tells them apart.
    Layout l{1008, {{0, hex("F0 03 00 00 00 00 11 00")}, {8, hex("02 00 00 00")}, {12, hex(function)}}, {kSequence}};
    l.runs.insert(l.runs.end(), runs.begin(), runs.end());
    return l;
}

Layout feederAnswer(const char* result, const char* handle = "00 00 00 00")
{
    // The result is a signed little-endian number, so FE FF FF FF reads as -2. The handle matters
    // only to the register call, and the other rows leave it zero.
    return Layout{16, {{0, hex("10 00 00 00 00 00 11 00")}, {8, hex(result)}, {12, hex(handle)}}, {}};
}

class FeederWireTest : public WireFormatTest
{
protected:
    void SetUp() override
    {
        WireFormatTest::SetUp();
        // The feeder functions need the library initialised first, and the simulator has to be up
        // by then. Each test starts it and ends it again.
        ASSERT_TRUE(InitializeBlackboxLibrary());
    }
    void TearDown() override
    {
        // The library is closed before the base class takes the channel and the simulator away.
        TerminateBlackboxLibrary();
        WireFormatTest::TearDown();
    }
};

TEST_F(FeederWireTest, FeederRequestsAndAnswers)
{
    // The sizes appear in the packets: 96 is 60 00 and 976 is D0 03. A record at offset 32 with
    // 976 bytes ends exactly at 1008, the end of the packet.
    const Bytes descriptor = repeat(0x5C, 96);
    const Bytes record = repeat(0xA5, 976);
    // The rows do not build on each other. Each answer is scripted, so the handle 0x12345678 is
    // simply a number whose byte order shows on the wire as 78 56 34 12. Describing a code and
    // describing a field differ only in the number at offset 20, which is 2 or 3.
    const FeederCase cases[] = {
        {"allocate class", feederRequest("0D 00 00 00", {{20, field("KAVO", 32)}}), feederAnswer("07 00 00 00"),
         [] { EXPECT_EQ(7, AllocateBlackboxClass("KAVO")); }},
        {"register",
         feederRequest("01 00 00 00", {{16, field("KAVO", 32)}, {48, hex("07 00 00 00 00 00 00 02 D0 03 00 00")}}),
         feederAnswer("00 00 00 00", "78 56 34 12"),
         [] {
             // Starts at 0 so that the value can only come from offset 12 of the answer. The
             // return value is the result at offset 8.
             unsigned handle = 0;
             EXPECT_EQ(0, RegisterBlackboxFeeder("KAVO", 7, 0x02000000, 976, &handle));
             EXPECT_EQ(0x12345678u, handle);
         }},
        {"set code", feederRequest("03 00 00 00", {{16, hex("78 56 34 12 02 00 00 00")}, {28, hex("09 00 00 00")}}),
         feederAnswer("FE FF FF FF"), [] { EXPECT_EQ(-2, SetBlackboxFeederCode(0x12345678, 9)); }},
        {"describe code", feederRequest("04 00 00 00", {{16, hex("78 56 34 12 02 00 00 00 60 00 00 00")}, {28, descriptor}}),
         feederAnswer("00 00 00 00"),
         [&descriptor] { EXPECT_EQ(0, DescribeBlackboxCode(0x12345678, 96, descriptor.data())); }},
        {"describe field", feederRequest("04 00 00 00", {{16, hex("78 56 34 12 03 00 00 00 60 00 00 00")}, {28, descriptor}}),
         feederAnswer("00 00 00 00"),
         [&descriptor] { EXPECT_EQ(0, DescribeBlackboxField(0x12345678, 96, descriptor.data())); }},
        {"log a record", feederRequest("06 00 00 00", {{16, hex("78 56 34 12 D0 03 00 00")}, {32, record}}),
         feederAnswer("03 00 00 00"), [&record] { EXPECT_EQ(3, LogBlackboxData(0x12345678, record.data(), 976)); }},
        {"unregister", feederRequest("02 00 00 00", {{16, hex("78 56 34 12")}}), feederAnswer("00 00 00 00"),
         [] { EXPECT_EQ(0, UnregisterBlackboxFeeder(0x12345678)); }},
    };
    for (const FeederCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Feeder packets carry command 0, so the reply is scripted for that, and the request is
        // then found by its service.
        answerWith(0, c.answer);
        c.call();
        EXPECT_TRUE(matches(c.request, lastRequest(0, 17)));
    }
}

// ---- Handshake and login ------------------------------------------------------------

class HandshakeWireTest : public SimFixture
{
protected:
    // The plain packets of that kind and command, in order.
    std::vector<Bytes> packets(JournalEntry::Kind kind, int command) const
    {
        // The plain form is collected, not the bytes on the wire, so the login packet can be
        // compared although it travels sealed.
        std::vector<Bytes> out;
        for (const JournalEntry& e : m_sim->journal().entries())
            if (e.kind == kind && e.command == command)
                out.push_back(e.plain);
        return out;
    }
};

struct HandshakeCase
{
    const char* name;
    int securityState;   // 3: RSA key transport; 6: ECDHE
    Layout keyAgreement; // the host's request
};

TEST_F(HandshakeWireTest, NegotiationAndLoginPackets)
{
    // 0x0385 is 901, and the last byte tells the methods apart: 0 for RSA, 1 for ECDHE. With RSA
    // the little-endian length 00 01 announces 256 bytes at offset 10, and 50 00 announces 80 at
    // 286. With ECDHE the length is 0x61, or 97: the 04 of an uncompressed point and two
    // coordinates of 48 bytes. Both leave the 12 nonce bytes at 884 open.
    const HandshakeCase cases[] = {
        {"RSA", 3,
         Layout{901,
                {{0, hex("85 03 04 FF 41 01 00 01 00 01")}, {284, hex("50 00")}, {900, hex("00")}},
                {{10, 256}, {266, 16}, {286, 80}, {884, 12}}}},
        {"ECDHE", 6,
         Layout{901, {{0, hex("85 03 04 FF 41 01 00 01 61 00 04")}, {900, hex("01")}}, {{11, 96}, {884, 12}}}},
    };
    // Four bytes in an uneven pattern, so a swapped byte order would show. It travels as 5A 00 A5
    // 00.
    const uint32_t privileges = 0x00A5005A;
    m_sim->setUser("operator", "pw-1", privileges);
    useLogin("operator", "pw-1");
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set before the new channel exists, because negotiation happens while that
        // channel is prepared.
        m_sim->setSecurityState(c.securityState);
        // The counts of exactly one packet below hold only if the packets of the previous case are
        // gone.
        m_sim->journal().clear();
        VESK::Channel channel;
        ASSERT_EQ(0, VeskPing(channel.Handle())); // prepares: negotiation and login
        // This points into the channel's own memory. It holds the send nonce at 64, the receive
        // nonce at 80 and the login token at 96.
        const uint8_t* context = channel.Handle()->secContext;

        // What the host writes.
        const auto status = packets(JournalEntry::Request, 0x0002);
        // More than one status query may have been sent, so the last one is compared.
        ASSERT_FALSE(status.empty());
        EXPECT_TRUE(matches(Layout{8, {{0, hex("08 00 01 FF 02 00 00 00")}}, {}}, status.back()));
        const auto certificate = packets(JournalEntry::Request, 0x0140);
        ASSERT_EQ(1u, certificate.size());
        EXPECT_TRUE(matches(Layout{10, {{0, hex("0A 00 03 FF 40 01 00 01 01 00")}}, {}}, certificate[0]));
        // The fresh random values in this request are left open in the layout. Of these, the nonce
        // is checked against the session afterwards.
        const auto agreement = packets(JournalEntry::Request, 0x0141);
        ASSERT_EQ(1u, agreement.size());
        EXPECT_TRUE(matches(c.keyAgreement, agreement[0]));
        // Eight of the twelve bytes are compared, since the last four are a counter that moves
        // with each sealed packet.
        EXPECT_EQ(0, memcmp(agreement[0].data() + 884, context + 64, 8)); // the send nonce, before its counter
        const auto login = packets(JournalEntry::Request, 0x0078);
        ASSERT_EQ(1u, login.size());
        // 0x010C is 268: twelve bytes, then name and password in NUL-padded fields of 128 each.
        // Four zero bytes stand between the header and the name.
        EXPECT_TRUE(matches(Layout{268,
                                   {{0, hex("0C 01 05 FF 78 00 00 01")}, {12, field("operator", 128)},
                                    {140, field("pw-1", 128)}},
                                   {}},
                            login[0]));

        // What the controller answers, and where the host took it from.
        const Bytes der = m_sim->identity().certificateDer();
        const auto certificateAnswer = packets(JournalEntry::Response, 0x0140);
        ASSERT_EQ(1u, certificateAnswer.size());
        // 0x0E12 is 3602. The certificate's length is little-endian at offset 12, and the rest of
        // its space up to 3086 must be zero. A 97-byte point follows with its length in front, and
        // then 256 bytes announced by 00 01.
        EXPECT_TRUE(matches(Layout{3602,
                                   {{0, hex("12 0E 03 FF 40 01 00 00")},
                                    {12, {uint8_t(der.size()), uint8_t(der.size() >> 8)}},
                                    {14, der},
                                    {3086, hex("61 00 04")},
                                    {3344, hex("00 01")}},
                                   {{3089, 96}, {3346, 256}}},
                            certificateAnswer[0]));
        const auto agreementAnswer = packets(JournalEntry::Response, 0x0141);
        ASSERT_EQ(1u, agreementAnswer.size());
        // Twenty bytes follow the header, and only the last sixteen of them are open. The four in
        // front of them must be zero.
        EXPECT_TRUE(matches(Layout{28, {{0, hex("1C 00 04 FF 41 01 00 00")}}, {{12, 16}}}, agreementAnswer[0]));
        EXPECT_EQ(0, memcmp(agreementAnswer[0].data() + 12, context + 80, 8)); // the receive nonce
        const auto loginAnswer = packets(JournalEntry::Response, 0x0078);
        ASSERT_EQ(1u, loginAnswer.size());
        // The privileges stand at offset 20 and the 32-byte token at 24, which ends the packet at
        // 56.
        EXPECT_TRUE(matches(Layout{56, {{0, hex("38 00 05 FF 78 00 00 00")}, {20, hex("5A 00 A5 00")}}, {{24, 32}}},
                            loginAnswer[0]));
        EXPECT_EQ(0, memcmp(loginAnswer[0].data() + 24, context + 96, 32)); // the login token
        // Starts at 0, which differs from the privileges set above, so the comparison proves that
        // the call filled it in.
        uint32_t held = 0;
        EXPECT_EQ(0, VeskGetUserPrivileges(&held));
        EXPECT_EQ(privileges, held);
    }
}

// ---- Sealed packets -------------------------------------------------------------------

// A channel record with a known session: key 00..1F, send nonce A0..AB (its
// counter A8..AB), receive nonce B0..BB (counter B8..BB), token C0..DF. The
// expected packets were computed with another AES-256-GCM implementation.
struct KnownSession
{
    _VESK_CHANNEL record{};
    uint8_t context[VESK_SEC_CONTEXT_SIZE] = {};
    uint8_t spare[VESK_MAX_PACKET] = {};
    KnownSession()
    {
        for (int i = 0; i < 32; ++i) {
            context[i] = uint8_t(i);
            context[96 + i] = uint8_t(0xC0 + i);
        }
        for (int i = 0; i < 12; ++i) {
            context[64 + i] = uint8_t(0xA0 + i);
            context[80 + i] = uint8_t(0xB0 + i);
        }
        // The record points at this object's own arrays. A copy of the object would still point at
        // the arrays of the original, so the test uses it in place.
        record.securityEnabled = true;
        record.secContext = context;
        record.spare = spare;
    }
};

struct SealCase
{
    const char* name;
    bool seal;       // seal `in`, else open it
    Bytes in;
    int result;
    Bytes out;
};

TEST(SealedPacketTest, SealAndOpenKnownPackets)
{
    // Both are plain packets. The request has 8 header and 8 payload bytes; sealing adds the
    // 32-byte token and the 16-byte tag, so 16 becomes 64, or 0x40. The answer has 24 bytes and
    // carries no token, so its sealed form is 40, or 0x28.
    const Bytes request = hex("10 00 34 12 00 03 00 00 01 02 03 04 05 06 07 08");
    const Bytes answer = hex("18 00 34 12 00 03 00 01 00 00 00 00 41 42 43 44 45 46 47 48 49 4A 4B 4C");
    // The second answer with the last byte of its tag changed.
    Bytes tampered = hex("28 00 34 12 00 03 00 01 DB 50 E0 DA ED 42 CE 11 00 1A 57 96 60 56 26 1B"
                         "C0 4E 14 C0 45 64 CF DE B4 1A B2 01 BE 9B D6 31");
    // One flipped bit in the tag is enough, because GCM accepts or refuses a packet as a whole.
    tampered.back() ^= 0x01;
    // The order of the rows is part of the test, since each one moves a counter of the shared
    // session. The same request is sealed twice and must give different bytes. The refused answer
    // uses up a receive number, so the third one opens only if the counter moved on failure too.
    const SealCase cases[] = {
        // Header with PktLen n + 48 and the sealed flag, then the payload and
        // the token encrypted, then the tag.
        {"first request", true, request, 0,
         hex("40 00 34 12 00 03 00 01 E7 1A 7F 29 40 CD 05 B7 A2 A4 45 10 C3 BF 06 19 B8 65 93 DB 5E 7A 8C A3"
             "4C DF F4 55 AB 7E A3 D6 0A AF 9D 24 73 FF 8D E2 81 A9 A1 7B 2A 9F 2D 8C 70 A4 90 11 AA C8 A6 49")},
        {"second request: the counter moved", true, request, 0,
         hex("40 00 34 12 00 03 00 01 90 E8 C4 BE 2A 3C F8 B6 4D C9 C0 3A 6D 92 03 03 A7 C7 B8 91 55 04 B8 BC"
             "B0 E2 7D 3B 24 74 0A 8B FB A2 05 9B 73 41 CC BA 39 02 98 64 5C C6 8F 3F 88 4F 64 C6 54 B4 11 BB")},
        // An answer: header with PktLen n + 16, the payload encrypted, the tag.
        {"first answer", false,
         hex("28 00 34 12 00 03 00 01 99 55 5A AB AD 8F F8 1B 02 BE D0 EA 84 17 C3 8E"
             "D3 79 EA 03 B8 80 F7 30 24 C7 29 FF D2 E2 42 3D"),
         0, answer},
        {"second answer, changed tag", false, tampered, EACCES, {}},
        {"third answer: the refused one counted", false,
         hex("28 00 34 12 00 03 00 01 E7 E6 43 56 EA 69 2F E3 CD 6D CE AD A4 DB C2 A7"
             "90 43 09 B5 DE 0D 7A 91 F6 5F 9D 45 54 F9 EB 3B"),
         0, answer},
    };
    // One session serves the whole table. Making it anew for each row would reset the counters,
    // and the second and later packets would no longer match.
    KnownSession s;
    for (const SealCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[VESK_MAX_PACKET];
        // Goes in as the room in `out` and comes back as the number of bytes written, so it is set
        // again for each case.
        uint32_t length = sizeof out;
        const int rc = c.seal ? VeskSec_PrepareSendPacket(&s.record, reinterpret_cast<const VESKHDR*>(c.in.data()),
                                                          int(c.in.size()), out, &length)
                              : VeskSec_ProcessRecvPacket(&s.record, c.in.data(), uint32_t(c.in.size()), out, &length);
        EXPECT_EQ(c.result, rc);
        // After a refusal neither the buffer nor the length is looked at, so their content is left
        // open.
        if (rc == 0) {
            EXPECT_EQ(c.out, Bytes(out, out + length));
        }
    }
    // Both counters are little-endian u32 in the last four nonce bytes.
    EXPECT_EQ(hex("AA A9 AA AB"), Bytes(s.context + 72, s.context + 76));
    // Receiving starts at B8 and counts three answers, the refused one included, which gives BB.
    // Sending starts at A8 and counts two requests, which gives AA. Only the first of the four
    // bytes changes, since it is the lowest.
    EXPECT_EQ(hex("BB B9 BA BB"), Bytes(s.context + 88, s.context + 92));
}

// ---- Session key after ECDHE ---------------------------------------------------------------

struct DerivationCase
{
    const char* name;
    Bytes z;   // the shared secret in 48 big-endian bytes
    Bytes key; // computed with another HMAC-SHA-512 and SHA-384
};

TEST(KeyDerivationTest, KnownVectors)
{
    // The first secret starts with 00 and the second with 80, so only the first loses a byte.
    Bytes ascending(48), high(48);
    for (int i = 0; i < 48; ++i) {
        ascending[size_t(i)] = uint8_t(i);
        high[size_t(i)] = uint8_t(0x80 + i);
    }
    Bytes twoZeros(48, 0x11);
    twoZeros[0] = twoZeros[1] = 0;
    // Leading zeros are dropped before the derivation, so the secret does not always count with 48
    // bytes. If the host kept them while the other side dropped them, the two keys would differ
    // only for such secrets, which are rare enough to escape a test with random ones.
    const DerivationCase cases[] = {
        {"48 bytes", high,
         hex("62 55 FF D1 E4 EF A5 AA 81 F8 E2 BB F5 D7 6B 46 14 F1 97 54 F8 E2 3C 40 43 8A 46 C5 A8 51 6E 99")},
        {"a leading zero byte: 47 bytes count", ascending,
         hex("17 5D 20 AD 12 96 30 2B 65 20 BC 60 D7 6B 0C 34 4D A4 54 1F A1 95 17 DF 5C AB 61 74 2B D9 ED C2")},
        {"two leading zero bytes: 46 bytes count", twoZeros,
         hex("7D 86 08 A2 4C 3A 54 0D 1B 04 C6 20 34 26 38 58 8B 35 95 F3 C5 AE A2 41 9E AD 96 0C C8 A5 BC 17")},
    };
    for (const DerivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t material[64];
        // Filled with EE so that the checks below prove what was written: 32 bytes of key and then
        // 32 zero bytes, not memory left as it was.
        memset(material, 0xEE, sizeof material);
        ASSERT_EQ(0, kavo_channel::deriveSessionKey(c.z.data(), c.z.size(), material));
        EXPECT_EQ(c.key, Bytes(material, material + 32));
        EXPECT_EQ(Bytes(32, 0), Bytes(material + 32, material + 64));
        // The simulated controller's own derivation agrees, from the
        // secret in its minimal number of bytes.
        size_t lead = 0;
        // The loop relies on z having a byte other than zero, which each row of the table has.
        while (c.z[lead] == 0)
            ++lead;
        // The host takes the full 48 bytes and the simulator only the shortened ones, yet both
        // must reach the key in the table. A mistake shared by both sides would still fail against
        // that fixed value.
        EXPECT_EQ(c.key, vantorsim::deriveSessionKey(Bytes(c.z.begin() + long(lead), c.z.end())));
    }
}

} // namespace
