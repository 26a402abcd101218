// The active-health feeder functions end to end against the simulator's
// feeder service: argument checks without traffic, the request layout, and
// the audit writer's records arriving byte for byte, also after the
// controller forgot the feeder.
#include "BlackboxFeeder.h"
#include "CAuditLog.h"
#include "SimFixture.h"
#include "SimServices.h"

#include <string>
#include <thread>
#include <vector>

using vantorsim::JournalEntry;

namespace {

class FeederTest : public SimFixture
{
protected:
    void SetUp() override
    {
        // The services are built on the running simulator, and the library is started last so that
        // it finds both in place. A fatal failure here keeps the test body from running.
        SimFixture::SetUp();
        m_services.reset(new vantorsim::Services(*m_sim));
        ASSERT_TRUE(InitializeBlackboxLibrary());
    }
    void TearDown() override
    {
        // The library ends while the simulator still runs; the reverse order would leave it
        // without a controller to talk to.
        TerminateBlackboxLibrary();
        SimFixture::TearDown();
    }

    // Active-health requests sent so far.
    size_t feederRequests() const
    {
        size_t n = 0;
        for (const JournalEntry& e : m_sim->journal().entries())
            n += e.kind == JournalEntry::Request && e.service == VESK_SERVICE_BLACKBOX ? 1 : 0;
        return n;
    }
    const JournalEntry lastFeederRequest() const
    {
        // Stays a default entry when no feeder request was sent. The result is a copy, so a
        // pointer into its packet is good only until the end of the calling expression.
        JournalEntry last;
        for (const JournalEntry& e : m_sim->journal().entries())
            if (e.kind == JournalEntry::Request && e.service == VESK_SERVICE_BLACKBOX)
                last = e;
        return last;
    }

    unsigned registerFeeder()
    {
        const int klass = AllocateBlackboxClass("KAVO");
        // EXPECT is used because the ASSERT macros need a function returning void. After a failure
        // the handle can still be 0, which callers have to check.
        EXPECT_GT(klass, 0);
        unsigned handle = 0;
        EXPECT_EQ(RegisterBlackboxFeeder("KAVO", klass, 0x02000000, 976, &handle), 0);
        return handle;
    }

    std::unique_ptr<vantorsim::Services> m_services;
};

} // namespace

TEST_F(FeederTest, InvalidArgumentsAreRefusedWithoutTraffic)
{
    unsigned handle = 0;
    // Both buffers are as large as the largest length passed with them, so even a call that
    // wrongly read its input would stay inside the array.
    const char descriptors[1056] = {};
    const char data[977] = {};
    // No feeder is registered, so handle 7 is unknown to the controller as well. The expected -1
    // is the library's own refusal, whereas the controller's refusals come back as its positive
    // codes. Descriptor lengths must be multiples of 96, and 1056, eleven times 96, shows that
    // there is an upper limit too.
    const std::vector<int> results = {
        RegisterBlackboxFeeder("KAVO", 0, 0, 976, &handle),
        RegisterBlackboxFeeder("KAVO", 256, 0, 976, &handle),
        RegisterBlackboxFeeder("KAVO", 1, 0, 0, &handle),
        RegisterBlackboxFeeder("KAVO", 1, 0, 976, nullptr),
        RegisterBlackboxFeeder("KAVO", 1, 0x08000000, 976, &handle),
        RegisterBlackboxFeeder(nullptr, 1, 0, 976, &handle),
        AllocateBlackboxClass(nullptr),
        SetBlackboxFeederCode(7, 256),
        SetBlackboxFeederCode(7, -1),
        SetBlackboxFeederCode(0, 1),
        UnregisterBlackboxFeeder(0),
        DescribeBlackboxCode(7, 95, descriptors),
        DescribeBlackboxCode(7, 100, descriptors),
        DescribeBlackboxCode(7, 1056, descriptors),
        DescribeBlackboxField(7, 96, nullptr),
        LogBlackboxData(7, data, 977),
        LogBlackboxData(7, nullptr, 4),
        LogBlackboxData(0, data, 4),
    };
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], -1) << i;
    EXPECT_EQ(feederRequests(), 0u);
}

TEST_F(FeederTest, RequestsReachTheControllerWhole)
{
    const unsigned handle = registerFeeder();
    ASSERT_NE(handle, 0u);
    // A name of 40 characters travels as its first 31.
    const int klass = AllocateBlackboxClass("0123456789012345678901234567890123456789");
    EXPECT_EQ(m_services->feeder.classes().count("0123456789012345678901234567890"), 1u);
    unsigned second = 0;
    // 255 is the highest class the local check lets through, 256 being refused without traffic.
    // The 1 is therefore the controller's answer, handed on unchanged.
    EXPECT_EQ(RegisterBlackboxFeeder("KAVO", 255, 0, 976, &second), 1);   // class 255 is sent; unknown here
    EXPECT_GT(klass, 0);

    // One descriptor is 96 bytes, mostly zeros, so a copy that stopped at the first zero byte
    // would not compare equal.
    std::string descriptor(96, '\0');
    descriptor.replace(8, 4, "Code");
    EXPECT_EQ(DescribeBlackboxCode(handle, 96, descriptor.data()), 0);
    // The descriptors' length stands at offset 24 of the packet and their bytes follow from offset
    // 28.
    EXPECT_EQ(vesk_get32(lastFeederRequest().plain.data() + 24), 96u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lastFeederRequest().plain.data() + 28), 96), descriptor);
    EXPECT_EQ(DescribeBlackboxField(handle, 96, descriptor.data()), 0);
    // The code is set on the feeder, not passed with a record: the record logged below must arrive
    // with code 6.
    EXPECT_EQ(SetBlackboxFeederCode(handle, 6), 0);

    std::string full(976, '\0');
    // Neighbouring bytes differ, and the pattern also holds zeros (i = 59 gives 768, a zero byte),
    // so a shifted record or one cut at a zero shows up.
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = char(i * 13 + 1);
    EXPECT_EQ(LogBlackboxData(handle, full.data(), 976), 0);
    // 32 bytes precede the 976 of data, which makes index 1007 the record's last byte. That byte
    // is 975 * 13 + 1 = 12676, or 132 in eight bits, hence the cast from a possibly signed char.
    EXPECT_EQ(lastFeederRequest().plain.size(), 1008u);
    EXPECT_EQ(lastFeederRequest().plain[1007], uint8_t(full[975]));   // the record fills the packet
    // A null pointer is accepted only together with length 0; with length 4 it is refused in the
    // test above.
    EXPECT_EQ(LogBlackboxData(handle, nullptr, 0), 0);                // an empty record

    const auto feeders = m_services->feeder.feeders();
    // This must be fatal, since at() below throws when the handle is missing.
    ASSERT_EQ(feeders.count(handle), 1u);
    EXPECT_EQ(feeders.at(handle).name, "KAVO");
    EXPECT_EQ(feeders.at(handle).flags, 0x02000000u);
    EXPECT_EQ(feeders.at(handle).recordSize, 976u);
    EXPECT_EQ(feeders.at(handle).codeDescriptors.size(), 1u);
    EXPECT_EQ(feeders.at(handle).fieldDescriptors.size(), 1u);
    const auto records = m_services->feeder.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, full);
    EXPECT_EQ(records[0].code, 6u);
    EXPECT_EQ(records[1].data, "");

    // Each request carries this service's own sequence number.
    EXPECT_EQ(lastFeederRequest().service, VESK_SERVICE_BLACKBOX);
    EXPECT_EQ(UnregisterBlackboxFeeder(handle), 0);
    // The handle is gone after the first call, and the 5 is the controller's answer rather than
    // the library's -1: the library does not remember which handles it has given back.
    EXPECT_EQ(UnregisterBlackboxFeeder(handle), 5);
}

TEST_F(FeederTest, TwoThreadsShareTheChannel)
{
    const unsigned handle = registerFeeder();
    auto writer = [handle](char c) {
        // Each thread fills its records with one letter, so a record mixed from two requests would
        // match neither pattern below.
        const std::string record(100, c);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(LogBlackboxData(handle, record.data(), unsigned(record.size())), 0);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    const auto records = m_services->feeder.records();
    // Two threads with 20 records each; fewer would mean that a request was lost or overwritten by
    // the other thread's.
    ASSERT_EQ(records.size(), 40u);
    for (const auto& r : records)
        EXPECT_TRUE(r.data == std::string(100, 'a') || r.data == std::string(100, 'b'));
}

TEST_F(FeederTest, WithoutAChannelEveryRequestFails)
{
    // Both the feeder library's start and the fixture's start of the channel library are ended
    // first, so that no open channel survives. Only then is the device pattern pointed at a folder
    // without a controller, and the next start has nothing to open.
    TerminateBlackboxLibrary();
    m_sim->stop();
    VeskTerminate();
    OmbraCiSetDevicePattern((scratch("none") + "/zorbvantor-d0ccb%d").c_str());
    VeskInitialize(nullptr);
    InitializeBlackboxLibrary();
    EXPECT_EQ(AllocateBlackboxClass("KAVO"), -1);
    TerminateBlackboxLibrary();
    TerminateBlackboxLibrary();   // one more than started: the count stays at 0
    // The simulator and its device pattern come back before the library is started again. That
    // last start is the one TearDown ends, and its success shows that the surplus end above did no
    // lasting harm.
    ASSERT_TRUE(m_sim->start());
    OmbraCiSetDevicePattern((m_sim->options().folder + "/zorbvantor-d0ccb%d").c_str());
    EXPECT_TRUE(InitializeBlackboxLibrary());
}

TEST_F(FeederTest, ChannelOutlivesAnotherUsersEndOfTheLibrary)
{
    const unsigned handle = registerFeeder();
    // The Redfish client's start and end, as at a re-login.
    VeskTerminate();   // the fixture's start: only the feeder's own remains
    EXPECT_EQ(LogBlackboxData(handle, "still here", 10), 0);
    // Gives back the start taken away above, so that the fixture's own end has its counterpart.
    VeskInitialize(nullptr);
    ASSERT_EQ(m_services->feeder.records().size(), 1u);
    EXPECT_EQ(m_services->feeder.records()[0].data, "still here");
}

TEST_F(FeederTest, AuditWriterRecordsArriveByteForByte)
{
    // The writer puts this identity in front of the text, each closed by a zero byte: the first
    // record is 36 + 1 + 19 + 1 = 57 bytes.
    const QByteArray id = "6b61766f-2d61-7564-6974-2d6c6f672d31";
    {
        // The inner scope destroys the writer before the feeders are looked at, because its end is
        // what unregisters the feeder.
        CAuditLog writer;
        ASSERT_TRUE(writer.isReady());
        ASSERT_TRUE(writer.write("Component installed", 0, QString(), false, CAuditLog::ActiveHealthLog,
                                 CAuditLog::DefaultTarget));
        ASSERT_TRUE(writer.writeLogger("log line one", 8));
    }
    const auto records = m_services->feeder.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(QByteArray::fromStdString(records[0].data), id + '\0' + "Component installed" + '\0');
    EXPECT_EQ(records[0].code, unsigned(CAuditLog::Information));
    // Installer log records have two more bytes, 0 and 3, before the identity. They are built as
    // byte arrays because a string literal beginning with a zero byte would count as empty.
    EXPECT_EQ(QByteArray::fromStdString(records[1].data),
              QByteArray(1, '\0') + QByteArray(1, '\3') + id + '\0' + "log line one" + '\0');
    EXPECT_EQ(records[1].code, unsigned(CAuditLog::InstallerLog));
    EXPECT_EQ(m_services->feeder.classes().count("KAVO"), 1u);
    EXPECT_TRUE(m_services->feeder.feeders().empty());   // unregistered at the end
}

TEST_F(FeederTest, ForgottenFeederIsRegisteredAgain)
{
    const QByteArray id = "6b61766f-2d61-7564-6974-2d6c6f672d31";
    CAuditLog writer;
    ASSERT_TRUE(writer.write("first", 0, QString(), false, CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget));
    ASSERT_EQ(m_services->feeder.registrations(), 1u);
    m_services->feeder.forgetFeeders();   // as a restart of the controller's log service
    // The writer still holds the old handle. It has to notice the refusal, register once more and
    // send the same text again under the new handle, all within this one successful call.
    ASSERT_TRUE(writer.write("second", 0, QString(), false, CAuditLog::ActiveHealthLog, CAuditLog::DefaultTarget));
    EXPECT_EQ(m_services->feeder.registrations(), 2u);
    const auto records = m_services->feeder.records();
    // Exactly two records: the refused attempt left none behind, and the repeat did not store the
    // text twice.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(QByteArray::fromStdString(records[1].data), id + '\0' + "second" + '\0');
    EXPECT_NE(records[0].handle, records[1].handle);
    EXPECT_EQ(m_services->feeder.feeders().count(records[1].handle), 1u);
}
