// The audit writer's traffic, byte for byte as the channel library receives
// it, and its system-log lines as a socket at /dev/log receives them.
#include "CAuditLog.h"
#include "CGlobal.h"
#include "DevLog.h"
#include "RecordingBlackbox.h"
#include "SandboxPaths.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using kavotest::BlackboxCall;
using kavotest::RecordingBlackbox;

namespace {

// Made during static initialization, before main. The expected records are built from this value,
// so the tests rely on generateUUID giving the writer the same id within one process.
const QByteArray kId = CGlobal::generateUUID().toLatin1();

// The length is passed along, so zero bytes inside a record survive, and the copy stays valid
// after the recorded call is gone.
QByteArray bytes(const BlackboxCall& call)
{
    return QByteArray(reinterpret_cast<const char*>(call.bytes.data()), int(call.bytes.size()));
}

QByteArray installationRecord(char pieceFlag, const QByteArray& piece)
{
    // The zero bytes are added as single characters, because a "\0" string literal would append
    // nothing. Flag 3 with the piece "line" gives 00 03, the id, 00, "line", 00.
    return QByteArray(1, '\0') + QByteArray(1, pieceFlag) + kId + '\0' + piece + '\0';
}

QByteArray eventRecord(const QByteArray& text)
{
    // An event record has no leading flag bytes, so nothing in it could number a piece.
    return kId + '\0' + text + '\0';
}

// The buffer starts as 96 zero bytes, so the text needs no terminator of its own. The head must
// stay within 8 bytes, or the text at offset 8 overwrites it, and the text within 88, or memcpy
// runs past the end.
QByteArray descriptor(std::initializer_list<int> head, const char* text)
{
    QByteArray d(96, '\0');
    int i = 0;
    for (int b : head)
        d[i++] = char(b);
    std::memcpy(d.data() + 8, text, std::strlen(text));
    return d;
}

// Picks out the data calls alone, so tests that compare payloads are not disturbed by set-up and
// descriptor calls.
std::vector<QByteArray> records()
{
    std::vector<QByteArray> result;
    for (const BlackboxCall& call : RecordingBlackbox::calls("LogBlackboxData"))
        result.push_back(bytes(call));
    return result;
}

// The code types selected before each record, in order.
std::vector<int> selectedCodeTypes()
{
    std::vector<int> result;
    for (const BlackboxCall& call : RecordingBlackbox::calls("SetBlackboxFeederCode"))
        result.push_back(call.number);
    return result;
}

class AuditLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder and isAuto are shared by the whole process. Both are put back here, so
        // scripted results, recorded calls or the automatic mode of one test don't reach the next.
        KAVO_REQUIRE_SANDBOX();
        RecordingBlackbox::reset();
        CGlobal::isAuto = false;
    }
    void TearDown() override { CGlobal::isAuto = false; }
};

} // namespace

TEST_F(AuditLog, SetUpRegistersOneFeederOfClassKavo)
{
    // Must come before the writer is built, since the constructor itself makes all three calls.
    // The 12 then has to come back as the class number in the registration.
    RecordingBlackbox::setClassNumber(12);
    CAuditLog writer;
    EXPECT_TRUE(writer.isReady());
    const auto calls = RecordingBlackbox::calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].function, "InitializeBlackboxLibrary");
    EXPECT_EQ(calls[1].function, "AllocateBlackboxClass");
    EXPECT_EQ(calls[1].name, "KAVO");
    EXPECT_EQ(calls[2].function, "RegisterBlackboxFeeder");
    EXPECT_EQ(calls[2].name, "KAVO");
    EXPECT_EQ(calls[2].number, 12);
    EXPECT_EQ(calls[2].flags, 0x2000000u);
    // The registered size is the same 976-byte limit that the piece tests below hold each record
    // to.
    EXPECT_EQ(calls[2].size, 976u);
}

TEST_F(AuditLog, SetUpFailuresLeaveTheWriterNotReady)
{
    const char* steps[] = {"InitializeBlackboxLibrary", "AllocateBlackboxClass",
                           "RegisterBlackboxFeeder"};
    // The steps report failure differently: initialization by 0, class allocation by -1, and
    // registration by a nonzero result, here 3.
    const int failures[] = {0, -1, 3};
    for (int i = 0; i < 3; ++i) {
        RecordingBlackbox::reset();
        RecordingBlackbox::script(steps[i], {failures[i]});
        CAuditLog writer;
        EXPECT_FALSE(writer.isReady()) << steps[i];
        // Set-up stops at the failing step and makes no further call: a failure at index 0 leaves
        // one call, at index 2 three.
        EXPECT_EQ(RecordingBlackbox::calls().size(), size_t(i + 1)) << steps[i];
        // Log text while not ready sets up again and sends nothing.
        EXPECT_FALSE(writer.writeLogger(QStringLiteral("text"), 7));
        // The single scripted failure was used up by the constructor, so the set-up retried inside
        // writeLogger succeeds even though that call returned false.
        EXPECT_TRUE(writer.isReady());
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(AuditLog, EachRecordIsPrecededByItsDescriptors)
{
    // 9 and 0x77 are chosen to be recognisable: the class number must turn up as byte 1 of each
    // descriptor, and the handle in all six calls.
    RecordingBlackbox::setClassNumber(9);
    RecordingBlackbox::setFeederHandle(0x77);
    CAuditLog writer;
    // Drops the constructor's three set-up calls, so index 0 below is the first call made for the
    // record itself.
    RecordingBlackbox::reset();
    ASSERT_TRUE(writer.writeLogger(QStringLiteral("line"), 7));

    const auto calls = RecordingBlackbox::calls();
    ASSERT_EQ(calls.size(), 6u);
    // Code type 6 (on-demand log), severity level 5, installation fields.
    EXPECT_EQ(calls[0].function, "DescribeBlackboxCode");
    // Byte 2 is the code type and byte 4 the severity level. In the field descriptors byte 3
    // counts the fields from 0, and the low half of byte 4 repeats the level: 5 gives 0x25 or
    // 0x15. Byte 5 is 2 for the flags, which take two bytes in the record, and 0 for the two
    // zero-ended texts.
    EXPECT_EQ(bytes(calls[0]), descriptor({0x84, 9, 6, 0, 5, 0, 1, 0}, "KAVO OnDemand Logs"));
    EXPECT_EQ(calls[1].function, "DescribeBlackboxField");
    EXPECT_EQ(bytes(calls[1]), descriptor({0x8c, 9, 6, 0, 0x25, 2, 1, 0}, "Installation Flags"));
    EXPECT_EQ(bytes(calls[2]), descriptor({0x8c, 9, 6, 1, 0x15, 0, 1, 0}, "Installation GUID"));
    EXPECT_EQ(bytes(calls[3]), descriptor({0x8c, 9, 6, 2, 0x15, 0, 1, 0}, "Installation Data"));
    EXPECT_EQ(calls[4].function, "SetBlackboxFeederCode");
    EXPECT_EQ(calls[4].number, 6);
    EXPECT_EQ(calls[5].function, "LogBlackboxData");
    EXPECT_EQ(bytes(calls[5]), installationRecord(3, "line"));
    for (const BlackboxCall& call : calls)
        EXPECT_EQ(call.handle, 0x77u) << call.function;

    // Described again before the next record of the same code type.
    RecordingBlackbox::reset();
    ASSERT_TRUE(writer.writeLogger(QStringLiteral("again"), 7));
    EXPECT_EQ(RecordingBlackbox::calls().size(), 6u);
}

TEST_F(AuditLog, EventDescriptorsCarryTheEventFields)
{
    CAuditLog writer;
    RecordingBlackbox::reset();
    ASSERT_TRUE(writer.write(QStringLiteral("went wrong"), -2, QString(), false,
                             CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget));
    // No class number is set in this test, so the 7 in byte 1 is the recorder's own value after a
    // reset. Result -2 selects code type 4 with level 1, hence 0x11 in the fields. With no flags
    // field, the GUID moves up to index 0.
    const auto code = RecordingBlackbox::calls("DescribeBlackboxCode");
    const auto fields = RecordingBlackbox::calls("DescribeBlackboxField");
    ASSERT_EQ(code.size(), 1u);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(bytes(code[0]), descriptor({0x84, 7, 4, 0, 1, 0, 1, 0}, "KAVO Critical Event"));
    EXPECT_EQ(bytes(fields[0]), descriptor({0x8c, 7, 4, 0, 0x11, 0, 1, 0}, "Installation GUID"));
    EXPECT_EQ(bytes(fields[1]), descriptor({0x8c, 7, 4, 1, 0x11, 0, 1, 0}, "Event Data"));
    EXPECT_EQ(records(), std::vector<QByteArray>{eventRecord("went wrong")});
}

TEST_F(AuditLog, LogTextCodesChooseTheirCodeType)
{
    // Only code 7 depends on isAuto, giving 6 or 7. Code 8 keeps type 8 in both modes, and the
    // codes not known here (3, 0, -1) fall back to type 1 instead of failing.
    struct Case { int code; bool automatic; int codeType; };
    const Case cases[] = {
        {1, false, 1}, {7, false, 6}, {7, true, 7}, {8, false, 8}, {8, true, 8},
        {3, false, 1}, {0, false, 1}, {-1, false, 1},
    };
    CAuditLog writer;
    for (const Case& c : cases) {
        RecordingBlackbox::reset();
        // Changed after the writer was built, so the mode has to be read at each write and not
        // stored by the constructor.
        CGlobal::isAuto = c.automatic;
        EXPECT_TRUE(writer.writeLogger(QStringLiteral("t"), c.code)) << c.code;
        EXPECT_EQ(selectedCodeTypes(), std::vector<int>{c.codeType}) << c.code << c.automatic;
    }
}

TEST_F(AuditLog, EventResultCodesChooseTheirSeverity)
{
    struct Case { int result; int codeType; };
    // Results 0 and 2 share type 2, 1 has type 3, and the negative ones map to type 4 whatever
    // their size.
    const Case cases[] = {{0, 2}, {2, 2}, {1, 3}, {-1, 4}, {-100, 4}};
    CAuditLog writer;
    for (const Case& c : cases) {
        RecordingBlackbox::reset();
        EXPECT_TRUE(writer.write(QStringLiteral("event"), c.result, QString(), false,
                                 CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget));
        EXPECT_EQ(selectedCodeTypes(), std::vector<int>{c.codeType}) << c.result;
        EXPECT_EQ(records(), std::vector<QByteArray>{eventRecord("event")}) << c.result;
    }
}

TEST_F(AuditLog, TextIsCutIntoNumberedPieces)
{
    CAuditLog writer;
    struct Case { int length; std::vector<char> flags; };
    // Flag 1 marks the first of several pieces, 2 a middle one, and 3 the last or only one. 2000
    // bytes split into 935 + 935 + 130, so 1, 2, 3. Empty text still sends one record, with flag 3
    // and an empty piece.
    const Case cases[] = {{0, {3}}, {935, {3}}, {936, {1, 3}}, {2000, {1, 2, 3}}};
    for (const Case& c : cases) {
        RecordingBlackbox::reset();
        QByteArray text;
        // 935 is not a multiple of 26, so the pieces start with different letters (a, z, y) and a
        // swapped or repeated piece would show.
        for (int i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        ASSERT_TRUE(writer.writeLogger(QString::fromLatin1(text), 1));
        const auto sent = records();
        ASSERT_EQ(sent.size(), c.flags.size()) << c.length;
        QByteArray joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            const QByteArray piece = text.mid(int(i) * 935, 935);
            EXPECT_EQ(sent[i], installationRecord(c.flags[i], piece)) << c.length << " " << i;
            EXPECT_LE(sent[i].size(), 976);
            joined += piece;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST_F(AuditLog, MultiByteTextIsCutAtCharacterBoundariesWithinTheRecord)
{
    // 2-byte and 3-byte characters: a cut by characters would overflow the
    // 976-byte record, a cut by bytes alone would split a character.
    const QString text = QString(600, QChar(0x00e9)) + QString(400, QChar(0x20ac));
    // The text is 600 * 2 + 400 * 3 = 2400 bytes. Since 935 is odd, the first piece can hold only
    // 467 two-byte characters, 934 bytes, and must stop one byte short of the limit.
    CAuditLog writer;
    ASSERT_TRUE(writer.writeLogger(text, 1));
    QByteArray joined;
    for (const QByteArray& record : records()) {
        EXPECT_LE(record.size(), 976);
        // Strips the two flag bytes, the id with its zero, and the closing zero, leaving the bare
        // piece.
        const QByteArray piece = record.mid(2 + kId.size() + 1).chopped(1);
        EXPECT_LE(piece.size(), 935);
        // Each piece is valid UTF-8 on its own.
        EXPECT_EQ(QString::fromUtf8(piece).toUtf8(), piece);
        EXPECT_FALSE(QString::fromUtf8(piece).contains(QChar::ReplacementCharacter));
        joined += piece;
    }
    EXPECT_EQ(QString::fromUtf8(joined), text);
    EXPECT_EQ(records().size(), 3u);  // 1200 + 1200 bytes in pieces of at most 935
}

TEST_F(AuditLog, ComponentResultSendsAStatusEventThenTheText)
{
    CAuditLog writer;
    RecordingBlackbox::reset();
    ASSERT_TRUE(writer.write(QStringLiteral("component log"), 0, QStringLiteral("NIC firmware"),
                             true, CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget));
    // One call makes two records: the status line as an event of type 2, then the log text as type
    // 1. The event has to come first.
    EXPECT_EQ(selectedCodeTypes(), (std::vector<int>{2, 1}));
    EXPECT_EQ(records(), (std::vector<QByteArray>{eventRecord("NIC firmware Installation Success"),
                                                  installationRecord(3, "component log")}));
}

TEST_F(AuditLog, StatusTextsOfComponentResults)
{
    struct Case { int result; const char* line; };
    const Case cases[] = {
        {0, "C Installation Success"},
        {-4, "C Installation Failed"},
        {1, "C Installation Success, Reboot Required"},
        {2, "C Installation not needed, Upto Date"},
    };
    CAuditLog writer;
    for (const Case& c : cases) {
        RecordingBlackbox::reset();
        writer.write(QStringLiteral("log"), c.result, QStringLiteral("C"), true,
                     CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget);
        // Has to be an ASSERT, because front() on an empty vector is undefined.
        ASSERT_FALSE(records().empty());
        EXPECT_EQ(records().front(), eventRecord(c.line)) << c.result;
    }
}

TEST_F(AuditLog, EventOutsideTheTableSendsNothingAndFails)
{
    CAuditLog writer;
    RecordingBlackbox::reset();
    // An unlisted result is refused without being treated as a controller failure: the call
    // returns false, yet the writer stays ready.
    EXPECT_FALSE(writer.write(QStringLiteral("odd"), 5, QString(), false, CAuditLog::AllLogs,
                              CAuditLog::DefaultTarget));
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(writer.isReady());
}

TEST_F(AuditLog, SystemLogOnlyModeSendsNoRecord)
{
    CAuditLog writer;
    RecordingBlackbox::reset();
    // The return value tells whether a record was sent, so it is false in this mode. Not even a
    // descriptor call is made.
    EXPECT_FALSE(writer.write(QStringLiteral("only syslog"), 0, QString(), false,
                              CAuditLog::SystemLog, CAuditLog::DefaultTarget));
    EXPECT_TRUE(RecordingBlackbox::calls().empty());
}

TEST_F(AuditLog, InvalidHandleRegistersTheFeederAgain)
{
    CAuditLog writer;
    RecordingBlackbox::reset();
    // Set after the constructor, so the writer still holds the old handle. Only a new registration
    // can give it 0x99, which the last check looks for on the data call.
    RecordingBlackbox::setFeederHandle(0x99);
    // The first field description succeeds and the second returns 5, which makes the writer
    // register again.
    RecordingBlackbox::script("DescribeBlackboxField", {0, 5});
    ASSERT_TRUE(writer.writeLogger(QStringLiteral("x"), 1));
    std::vector<std::string> functions;
    for (const BlackboxCall& call : RecordingBlackbox::calls())
        functions.push_back(call.function);
    // After the new registration the writer resumes at the field that failed: the code and the
    // first field are not described again, and the library is not initialized again.
    EXPECT_EQ(functions, (std::vector<std::string>{
                             "DescribeBlackboxCode", "DescribeBlackboxField",
                             "DescribeBlackboxField", "AllocateBlackboxClass",
                             "RegisterBlackboxFeeder", "DescribeBlackboxField",
                             "DescribeBlackboxField", "SetBlackboxFeederCode", "LogBlackboxData"}));
    EXPECT_EQ(RecordingBlackbox::calls("LogBlackboxData").front().handle, 0x99u);
}

TEST_F(AuditLog, FailedRegistrationKeepsEarlierCodeTypesSending)
{
    CAuditLog writer;
    ASSERT_TRUE(writer.writeLogger(QStringLiteral("registered"), 1));
    RecordingBlackbox::reset();
    // Code type 8 was never registered: its description fails, the writer
    // is no longer ready and nothing of type 8 is sent.
    RecordingBlackbox::script("DescribeBlackboxCode", {-1});
    // The result is -1 and not 5, so no new registration is tried within this call.
    EXPECT_FALSE(writer.writeLogger(QStringLiteral("installer"), 8));
    EXPECT_FALSE(writer.isReady());
    EXPECT_TRUE(records().empty());
    // An event while not ready sets up again; its own description fails too,
    // so it is not sent.
    RecordingBlackbox::reset();
    RecordingBlackbox::script("DescribeBlackboxCode", {-1});
    EXPECT_FALSE(writer.write(QStringLiteral("e"), 0, QString(), false,
                              CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget));
    EXPECT_TRUE(records().empty());
    // A failing description of type 1 still sends: it was registered before.
    RecordingBlackbox::reset();
    CAuditLog second;
    // Gets type 1 described successfully once, which is what lets the next write go out when its
    // description fails.
    ASSERT_TRUE(second.writeLogger(QStringLiteral("one"), 1));
    RecordingBlackbox::reset();
    RecordingBlackbox::script("DescribeBlackboxCode", {-1});
    EXPECT_TRUE(second.writeLogger(QStringLiteral("still sent"), 1));
    // Sending and readiness are separate: the record went out, but the failed description still
    // leaves the writer not ready, so its next write starts with set-up.
    EXPECT_FALSE(second.isReady());
    EXPECT_EQ(records(), std::vector<QByteArray>{installationRecord(3, "still sent")});
}

TEST_F(AuditLog, RecordsAreCutAtAZeroCharacter)
{
    CAuditLog writer;
    RecordingBlackbox::reset();
    // The length 12 counts 6 + 1 + 5 characters. Without it the string would already end at the
    // zero here, and the writer's own cut would go untested.
    ASSERT_TRUE(writer.writeLogger(QString::fromLatin1("before\0after", 12), 1));
    EXPECT_EQ(records(), std::vector<QByteArray>{installationRecord(3, "before")});
}

TEST_F(AuditLog, CleanupUnregistersAndReleasesTheLibrary)
{
    RecordingBlackbox::setFeederHandle(0x42);
    {
        // The inner block ends the writer's life before the calls are read. The reset inside it
        // leaves just what the destructor does.
        CAuditLog writer;
        RecordingBlackbox::reset();
    }
    const auto calls = RecordingBlackbox::calls();
    ASSERT_EQ(calls.size(), 2u);
    // The feeder has to be unregistered while the library is still initialized, so the order of
    // these two calls matters.
    EXPECT_EQ(calls[0].function, "UnregisterBlackboxFeeder");
    EXPECT_EQ(calls[0].handle, 0x42u);
    EXPECT_EQ(calls[1].function, "TerminateBlackboxLibrary");
}

// ---- The system log -------------------------------------------------------

namespace {

using kavotest::DevLog;

// The message part of a system-log datagram, after "auditLog[<pid>]: ".
QByteArray messageOf(const QByteArray& datagram)
{
    const QByteArray tag = "auditLog[" + QByteArray::number(qint64(::getpid())) + "]: ";
    const int at = datagram.indexOf(tag);
    // A datagram without the tag comes back marked and whole, so the comparison fails and shows
    // what was received.
    return at < 0 ? QByteArray("<no tag> ") + datagram : datagram.mid(at + tag.size());
}

} // namespace

TEST_F(AuditLog, SystemLogEntriesCarryTheIdentityAndFacility)
{
    // The socket has to be bound before the writer is built, because the writer connects to the
    // system log in its constructor.
    DevLog devLog;
    ASSERT_TRUE(devLog.bound());
    CAuditLog writer;  // opens the system log at once (LOG_NDELAY)
    struct Case { QString text; int result; QString component; bool flag; QByteArray message; };
    // With a component and the flag set, the status line replaces the text. Result 7 has no status
    // text, so the name stands alone. The percent signs must arrive unchanged, which shows that
    // the text is not used as a format string. The last literal is split because "\x9fe" would be
    // read as one hex escape.
    const Case cases[] = {
        {QStringLiteral("Service started"), 0, QString(), false, "Service started"},
        {QStringLiteral("ignored"), -1, QStringLiteral("BIOS"), true, "BIOS Installation Failed"},
        {QStringLiteral("ignored"), 7, QStringLiteral("BIOS"), true, "BIOS"},
        {QStringLiteral("50% %s %n done"), 5, QString(), false, "50% %s %n done"},
        {QStringLiteral("Größe"), 0, QString(), false, "Gr\xc3\xb6\xc3\x9f" "e"},
    };
    for (const Case& c : cases) {
        writer.write(c.text, c.result, c.component, c.flag, CAuditLog::AllLogs,
                     CAuditLog::DefaultTarget);
        // Read after each write, so an entry is matched with its own case. The priority 142 is 17
        // * 8 + 6: facility local1 times eight plus severity info.
        const QByteArray datagram = devLog.receive();
        // LOG_LOCAL1 | LOG_INFO, whatever the result.
        EXPECT_TRUE(datagram.startsWith("<142>")) << datagram.constData();
        EXPECT_EQ(messageOf(datagram), c.message) << datagram.constData();
    }
}

TEST_F(AuditLog, SystemLogLineIsWrittenWhenTheControllerIsAway)
{
    DevLog devLog;
    ASSERT_TRUE(devLog.bound());
    // Two failures are needed: the constructor uses up the first, and the set-up retried by the
    // first write uses up the second. The write after that finds the library working.
    RecordingBlackbox::script("InitializeBlackboxLibrary", {0, 0});
    CAuditLog writer;
    ASSERT_FALSE(writer.isReady());
    // False refers to the missing record only; the system-log line is still written, as the next
    // check shows.
    EXPECT_FALSE(writer.write(QStringLiteral("Update done"), 0, QString(), false,
                              CAuditLog::AllLogs, CAuditLog::DefaultTarget));
    EXPECT_EQ(messageOf(devLog.receive()), QByteArray("Update done"));
    EXPECT_TRUE(records().empty());
    // The next event tries the whole set-up again and gets through.
    EXPECT_TRUE(writer.write(QStringLiteral("Next"), 0, QString(), false, CAuditLog::AllLogs,
                             CAuditLog::DefaultTarget));
    EXPECT_EQ(messageOf(devLog.receive()), QByteArray("Next"));
    EXPECT_EQ(records(), std::vector<QByteArray>{eventRecord("Next")});
}
