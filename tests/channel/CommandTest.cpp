// Controller command framing: the status command's generation rule and
// version text, which packets are sealed, and a command without a channel.
#include "SimFixture.h"
#include "Vantor.h"
#include "VeskCommand.h"

namespace {

// A status command whose response the test writes.
struct StatusAnswer : TELM::CMD::GetStatus
{
    StatusAnswer(uint8_t kind, uint8_t generation, int major, int minor, uint16_t dateWord)
        : GetStatus(nullptr)
    {
        // The bytes go straight into the response buffer, so the getters decode them without a
        // channel or an exchange.
        m_rsp[VESK_STATUS_OFF_KIND] = kind;
        m_rsp[VESK_STATUS_OFF_GENERATION] = generation;
        m_rsp[VESK_STATUS_OFF_MAJOR] = uint8_t(major);
        m_rsp[VESK_STATUS_OFF_MINOR] = uint8_t(minor);
        vesk_put16(m_rsp + VESK_STATUS_OFF_DATE + 2, dateWord);
    }
};

uint16_t dateWord(int year, int month, int day)
{
    // The day starts at bit 1, the month at bit 6 and the years since 1990 at bit 10: 2020-05-14
    // gives 28 + 320 + 30720 = 31068.
    return uint16_t((day << 1) | (month << 6) | ((year - 1990) << 10));
}

TEST(StatusCommand, GenerationRuleAndVersionText)
{
    struct Case { uint8_t kind; uint8_t generation; int expected; };
    // In the cases up to kind 5 the kind alone decides and the generation byte 9 is ignored. For
    // kinds 7 and 200 the generation byte is the answer, except that 0 falls back to 3.
    const Case cases[] = {{0, 9, 1}, {3, 9, 1}, {4, 9, 2}, {5, 9, 3}, {7, 0, 3}, {7, 6, 6}, {200, 5, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, StatusAnswer(c.kind, c.generation, 1, 0, 0).GetGeneration()) << int(c.kind);
    EXPECT_EQ("Vantor 5 version 2.30 (05/14/2020)",
              std::string(StatusAnswer(7, 5, 2, 30, dateWord(2020, 5, 14)).GetFirmwareVersionString().c_str()));
    // A minor of 5 is padded to 05, and a date word of 0 drops the date in parentheses.
    EXPECT_EQ("Vantor 6 version 1.05", std::string(StatusAnswer(7, 6, 1, 5, 0).GetFirmwareVersionString().c_str()));
}

TEST(SealingRule, WhichPacketsAreSealed)
{
    struct Case { uint16_t command; uint8_t service; bool sealed; };
    // The BLOB command is listed twice because its service decides: sealed for service 0, plain
    // for the black box service.
    const Case cases[] = {{VESK_CMD_LOGIN, 0, true},          {VESK_CMD_GET_CERTIFICATE, 0, false},
                          {VESK_CMD_KEY_AGREEMENT, 0, false}, {VESK_CMD_GET_STATUS, 0, false},
                          {VESK_CMD_PING, 0, false},          {0x8002, 0, false},
                          {VESK_CMD_BLOB, 0, true},           {VESK_CMD_BLOB, VESK_SERVICE_BLACKBOX, false},
                          {VESK_CMD_ERROR, 0, true}};
    for (const Case& c : cases) {
        VESKHDR h = {};
        h.Command = c.command;
        h.Service = c.service;
        EXPECT_EQ(c.sealed, VeskSec_ShouldEncryptPacket(&h)) << std::hex << c.command;
    }
}

class CommandTest : public SimFixture
{
};

TEST_F(CommandTest, CommandWithoutAHandleSendsNothing)
{
    VESK::Channel channel; // its creation asks the controller's status once
    channel.Close();
    // Counted after the channel's creation, so that its own status request is not taken for one of
    // the command's.
    size_t before = m_sim->journal().count(vantorsim::JournalEntry::Request);
    TELM::CMD::GetStatus command(nullptr);
    EXPECT_FALSE(command.ExecuteCommand(&channel, 0));
    EXPECT_EQ(uint32_t(VESK_NOT_STARTED), command.TransactionStatus());
    EXPECT_FALSE(command.ExecuteCommand(nullptr, 0));
    EXPECT_EQ(uint32_t(EINVAL), command.TransactionStatus());
    EXPECT_EQ(before, m_sim->journal().count(vantorsim::JournalEntry::Request));
}

TEST_F(CommandTest, ControllerRefusalIsACommandFailure)
{
    vantorsim::Fault f(vantorsim::FaultKind::Reply, VESK_CMD_LEGACY_FLASH);
    f.reply = [](const vantorsim::Bytes&) { return vantorsim::Controller::answer(VESK_LEGACY_RSP_SIZE, 9); };
    m_sim->faults().add(f);
    VESK::Channel channel;
    TELM::CMD::LegacyFlash command(&channel);
    EXPECT_FALSE(command.ExecuteCommand());
    EXPECT_TRUE(command.CommandFailed());
    // The controller's 9 is kept apart from the transport's result, which stays 0 because the
    // exchange itself worked.
    EXPECT_EQ(9u, command.CommandStatus());
    EXPECT_EQ(0u, command.TransactionStatus());
    auto entries = m_sim->journal().entries();
    // The last journal entry belongs to the answer, so the request is the one before it.
    const auto& request = entries[entries.size() - 2];
    ASSERT_EQ(vantorsim::JournalEntry::Request, request.kind);
    EXPECT_EQ(VESK_LEGACY_SUBFUNCTION, vesk_get32(request.plain.data() + 8));
}

} // namespace
