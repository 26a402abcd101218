// Every scripted controller fault ends in the channel's result, with the
// retries the journal shows, and never hangs.
#include "SilentPeer.h"
#include "SimFixture.h"
#include "Vantor.h"
#include "VeskCommand.h"

#include <algorithm>
#include <cerrno>

using vantorsim::Bytes;
using vantorsim::Fault;
using vantorsim::FaultKind;
using vantorsim::JournalEntry;

namespace {

const uint16_t kEcho = 0x0300;

class ChannelFaultTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        m_sim->registerHandler(kEcho, [](vantorsim::Session&, const Bytes& q) {
            Bytes r = q;
            vesk_put32(r.data() + 8, 0);
            return r;
        });
    }

    // A controller command on the echo number, with the command layer's
    // reset-and-retry on or off.
    // Device opens the simulator granted (a busy device is tried and refused).
    size_t grantedOpens() const
    {
        size_t n = 0;
        for (const JournalEntry& e : m_sim->journal().entries())
            n += e.kind == JournalEntry::Open && e.result == 0 ? 1 : 0;
        return n;
    }

    struct EchoCommand : TELM::PacketCommand<64, 256>
    {
        explicit EchoCommand(VESK::Channel* channel) : PacketCommand(channel, kEcho, 0) {}
    };
};

Fault fault(FaultKind kind, uint32_t code = 0)
{
    Fault f{kind, kEcho};
    f.code = code;
    return f;
}

// The echo's answer with other header fields, sealed as usual or in the clear.
Fault forged(int command, int service, bool clear)
{
    Fault f{FaultKind::Forge, kEcho};
    f.answerCommand = command;
    f.answerService = service;
    f.clear = clear;
    return f;
}

struct FaultCase
{
    const char* name;
    Fault fault;
    int transaction;   // the command's transaction status without retry; 0: the answer is taken
    int needsReset;    // VeskNeedsReset afterwards
    bool secured;      // with security (state 3) or on an unsecured generation-4 controller
    bool recovers;     // the next command works without a reset (sealing counters still in step)
};

class FaultTableTest : public ChannelFaultTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(FaultTableTest, EndsInTheChannelResult)
{
    const FaultCase& c = GetParam();
    if (!c.secured)
        m_sim->setFirmware(4, 2, 10);
    VESK::Channel channel;
    EchoCommand warmUp(&channel);
    ASSERT_TRUE(warmUp.ExecuteCommand());
    m_sim->faults().add(c.fault);
    EchoCommand command(&channel);
    command.SetResetAndRetry(false);
    EXPECT_EQ(c.transaction == 0, command.ExecuteCommand());
    EXPECT_EQ(uint32_t(c.transaction), command.TransactionStatus());
    EXPECT_EQ(c.needsReset, VeskNeedsReset(channel.Handle()));
    EXPECT_EQ(2u, requests(kEcho));
    EchoCommand next(&channel);
    next.SetResetAndRetry(false);
    EXPECT_EQ(c.recovers, next.ExecuteCommand());
    // No fault leaves the channel failing for good: the command layer's
    // reset brings it back.
    EchoCommand last(&channel);
    EXPECT_TRUE(last.ExecuteCommand());
}

const uint16_t kOtherCommand = kEcho + 1;

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTableTest,
    ::testing::Values(FaultCase{"NoAnswer", fault(FaultKind::NoAnswer), EAGAIN, 0, true, true},
                      FaultCase{"WrongSequence", fault(FaultKind::WrongSequence), EPROTO, 0, true, true},
                      FaultCase{"WrongSequencePlain", fault(FaultKind::WrongSequence), EPROTO, 0, false, true},
                      FaultCase{"Garbled", fault(FaultKind::Garble), EACCES, 1, true, false},
                      FaultCase{"Short", fault(FaultKind::Short), EPROTO, 1, true, false},
                      FaultCase{"IncompleteSealed", fault(FaultKind::Incomplete), EPROTO, 1, true, false},
                      FaultCase{"IncompletePlain", fault(FaultKind::Incomplete), EPROTO, 0, false, true},
                      FaultCase{"AccessDeniedPacket", fault(FaultKind::ErrorPacket, VESK_ERR_ACCESS_DENIED), EACCES, 0, true, true},
                      FaultCase{"RefusedPacket", fault(FaultKind::ErrorPacket, 1), ENOEXEC, 0, true, true},
                      FaultCase{"RefusedPacketPlain", fault(FaultKind::ErrorPacket, 1), ENOEXEC, 0, false, true},
                      FaultCase{"Dropped", fault(FaultKind::Drop), EPIPE, 1, true, false},
                      FaultCase{"Restart", fault(FaultKind::Restart), EPIPE, 1, true, false},
                      // A sealed request answered in the clear, under headers
                      // that are never sealed, or under its own.
                      FaultCase{"ClearAsStatus", forged(VESK_CMD_GET_STATUS, -1, true), EACCES, 1, true, false},
                      FaultCase{"ClearAsPing", forged(VESK_CMD_PING, -1, true), EACCES, 1, true, false},
                      FaultCase{"ClearAsKeyAgreement", forged(VESK_CMD_KEY_AGREEMENT, -1, true), EACCES, 1, true, false},
                      FaultCase{"ClearAsOtherService", forged(-1, VESK_SERVICE_BLACKBOX, true), EACCES, 1, true, false},
                      FaultCase{"ClearAsItself", forged(-1, -1, true), EACCES, 1, true, false},
                      // The answer of another command or service.
                      FaultCase{"OtherCommand", forged(kOtherCommand, -1, false), EPROTO, 1, true, false},
                      FaultCase{"OtherCommandPlain", forged(kOtherCommand, -1, false), EPROTO, 1, false, false},
                      FaultCase{"OtherServicePlain", forged(-1, VESK_SERVICE_BLACKBOX, false), EPROTO, 1, false, false},
                      // Bit 15 of the command number does not count.
                      FaultCase{"CommandBit15", forged(kEcho | 0x8000, -1, false), 0, 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A corrupted sealed answer is refused, and the next command renegotiates the
// session instead of failing for good.
TEST_F(ChannelFaultTest, CorruptedSealedAnswerRenegotiatesOnTheNextCommand)
{
    VESK::Channel channel;
    EchoCommand warmUp(&channel);
    ASSERT_TRUE(warmUp.ExecuteCommand());
    const size_t agreements = requests(VESK_CMD_KEY_AGREEMENT);
    const size_t opens = grantedOpens();
    m_sim->faults().add(fault(FaultKind::Garble));
    EchoCommand corrupted(&channel);
    EXPECT_FALSE(corrupted.ExecuteCommand());
    EXPECT_EQ(uint32_t(EACCES), corrupted.TransactionStatus());
    EXPECT_EQ(1, VeskNeedsReset(channel.Handle()));
    EchoCommand next(&channel);
    EXPECT_TRUE(next.ExecuteCommand());
    EXPECT_EQ(agreements + 1, requests(VESK_CMD_KEY_AGREEMENT));
    EXPECT_EQ(opens + 1, grantedOpens()); // a new device: the re-creation opens it beside the old one
    EXPECT_EQ(3u, requests(kEcho)); // the refused one, and the next once after the reset
}

struct RetryCase
{
    const char* name;
    FaultKind kind;
    uint32_t code;
    bool succeeds;     // the one repetition after reset-and-verify succeeds
    size_t requests;   // echo requests the controller saw
};

class RetryTest : public ChannelFaultTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(RetryTest, RetriesOnceUnlessRefused)
{
    const RetryCase& c = GetParam();
    VESK::Channel channel;
    Fault f{c.kind, kEcho};
    f.code = c.code;
    m_sim->faults().add(f);
    EchoCommand command(&channel);
    EXPECT_EQ(c.succeeds, command.ExecuteCommand());
    EXPECT_EQ(c.requests, requests(kEcho));
}

INSTANTIATE_TEST_SUITE_P(Retries, RetryTest,
                         ::testing::Values(RetryCase{"NoAnswer", FaultKind::NoAnswer, 0, true, 2},
                                           RetryCase{"Dropped", FaultKind::Drop, 0, true, 2},
                                           RetryCase{"Short", FaultKind::Short, 0, true, 2},
                                           RetryCase{"AccessDenied", FaultKind::ErrorPacket, VESK_ERR_ACCESS_DENIED, false, 1},
                                           RetryCase{"Refused", FaultKind::ErrorPacket, 7, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The receive budget is the time-out in whole seconds, rounded up, and no
// device poll runs past it.
struct TimeoutCase
{
    int timeoutMs;
    int64_t budgetMs;
};

class TimeoutTest : public ChannelFaultTest, public ::testing::WithParamInterface<TimeoutCase>
{
};

TEST_P(TimeoutTest, ReceiveTimeoutIsHonoured)
{
    VESK::Channel channel;
    EchoCommand warmUp(&channel);
    ASSERT_TRUE(warmUp.ExecuteCommand());
    m_sim->faults().add({FaultKind::NoAnswer, kEcho});
    kavotest::SilentPeer silent;
    EchoCommand command(&channel);
    command.SetResetAndRetry(false);
    int64_t start = CClock::nowMs();
    EXPECT_FALSE(command.ExecuteCommand(GetParam().timeoutMs));
    int64_t waited = CClock::nowMs() - start;
    EXPECT_EQ(uint32_t(EAGAIN), command.TransactionStatus());
    EXPECT_GE(waited, GetParam().budgetMs);
    // The upper bound only has to tell the budget from a fixed poll of 6 s
    // per device; a loaded machine stretches scaled time, so it is wide.
    EXPECT_LT(waited, 2 * GetParam().budgetMs + 1000);
}

INSTANTIATE_TEST_SUITE_P(Budgets, TimeoutTest,
                         ::testing::Values(TimeoutCase{1500, 2000}, TimeoutCase{0, 15000}, TimeoutCase{7000, 7000}),
                         [](const auto& info) { return "Ms" + std::to_string(info.param.timeoutMs); });

TEST_F(ChannelFaultTest, RefusedDeviceIsNotRetried)
{
    m_sim->faults().add({FaultKind::Refuse, -1, 0, -1});
    VESK::Channel channel;
    EchoCommand command(&channel);
    EXPECT_FALSE(command.ExecuteCommand());
    EXPECT_EQ(uint32_t(EACCES), command.TransactionStatus());
    // The status query's channel and the command's channel each tried once.
    EXPECT_EQ(2u, m_sim->journal().count(JournalEntry::Open));
}

TEST_F(ChannelFaultTest, AllDevicesBusyGiveNoEntryAfterFiveAttempts)
{
    VESK::Channel channel;
    EchoCommand warmUp(&channel);
    ASSERT_TRUE(warmUp.ExecuteCommand()); // learns the generation first
    m_sim->faults().add({FaultKind::Busy, -1, 0, -1});
    VESK::Channel other;
    CClock::clearAskedWaits();
    size_t opensBefore = m_sim->journal().count(JournalEntry::Open);
    EchoCommand command(&other);
    command.SetResetAndRetry(false);
    EXPECT_FALSE(command.ExecuteCommand());
    EXPECT_EQ(uint32_t(ENOENT), command.TransactionStatus());
    EXPECT_EQ(20u, m_sim->journal().count(JournalEntry::Open) - opensBefore); // 4 devices, 5 attempts
    auto waits = CClock::askedWaits();
    EXPECT_EQ(4, std::count(waits.begin(), waits.end(), 2000));
}

TEST_F(ChannelFaultTest, ResetAndVerifyGivesUpAfterItsBudget)
{
    VESK::Channel channel;
    EchoCommand warmUp(&channel);
    ASSERT_TRUE(warmUp.ExecuteCommand());
    m_sim->faults().add({FaultKind::NoAnswer, VESK_CMD_PING, 0, -1});
    kavotest::SilentPeer silent;
    int64_t start = CClock::nowMs();
    EXPECT_EQ(ETIMEDOUT, VeskResetAndVerify(channel.Handle(), 0));
    EXPECT_GT(CClock::nowMs() - start, 60000);
}

TEST_F(ChannelFaultTest, ResetAndVerifyStopsAtARefusedDevice)
{
    VESK::Channel channel;
    EchoCommand warmUp(&channel);
    ASSERT_TRUE(warmUp.ExecuteCommand());
    m_sim->faults().add({FaultKind::Refuse, -1, 0, -1});
    CClock::clearAskedWaits();
    EXPECT_EQ(EACCES, VeskResetAndVerify(channel.Handle(), 0));
    auto waits = CClock::askedWaits();
    EXPECT_EQ(0, std::count(waits.begin(), waits.end(), 1000)); // no second pass
}

TEST_F(ChannelFaultTest, ClosedHandleIsRefused)
{
    HCHANNEL ch = nullptr;
    ASSERT_EQ(0, VeskCreate(&ch));
    EXPECT_EQ(0, VeskClose(ch));
    EXPECT_EQ(EINVAL, VeskClose(ch));
    EXPECT_EQ(EINVAL, VeskNeedsReset(ch));
}

TEST_F(ChannelFaultTest, InvalidRequestsAreRefusedBeforeSending)
{
    VESK::Channel channel;
    uint8_t packet[16] = {};
    uint8_t response[16];
    VESKHDR* h = reinterpret_cast<VESKHDR*>(packet);
    h->Command = kEcho;
    h->PktLen = 7;
    EXPECT_EQ(EINVAL, VeskPacketExchange(channel.Handle(), h, response, sizeof response));
    EXPECT_EQ(EINVAL, VeskPacketExchange(channel.Handle(), h, response, 7));
    EXPECT_EQ(EINVAL, VeskPacketExchangeSpecifyTimeout(channel.Handle(), h, response, 16, -1));
    EXPECT_EQ(0u, requests(kEcho));
}

TEST_F(ChannelFaultTest, ResponseLargerThanTheBufferIsARangeError)
{
    VESK::Channel channel;
    uint8_t packet[200] = {};
    uint8_t response[100];
    VESKHDR* h = reinterpret_cast<VESKHDR*>(packet);
    h->Command = kEcho;
    h->PktLen = 200;
    h->Sequence = 5;
    EXPECT_EQ(ERANGE, VeskPacketExchange(channel.Handle(), h, response, sizeof response));
}

TEST_F(ChannelFaultTest, NotStartedLibraryAnswers84)
{
    VeskTerminate();
    HCHANNEL ch = nullptr;
    EXPECT_EQ(VESK_NOT_STARTED, VeskCreate(&ch));
    VeskTerminate(); // one more than started: the count stays at 0
    VeskInitialize(nullptr);
    EXPECT_EQ(0, VeskCreate(&ch));
    EXPECT_EQ(0, VeskClose(ch));
}

TEST(SequenceTest, SkipsZeroAndFFFF)
{
    uint16_t first = VESK::Channel::NextSequence();
    EXPECT_EQ(1, first);
    for (int i = 2; i < 65534; ++i)
        ASSERT_EQ(i, VESK::Channel::NextSequence());
    EXPECT_EQ(65534, VESK::Channel::NextSequence());
    EXPECT_EQ(1, VESK::Channel::NextSequence());
    EXPECT_EQ(2, VESK::Channel::NextSequence());
}

} // namespace
