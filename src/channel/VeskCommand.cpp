/*
 * Runs controller commands as packet exchanges over a channel handle and keeps transport errors
 * apart from the controller's own status word. A command built on inline buffers goes through
 * ExecuteCommand, which has the channel stamp a sequence number and exchange the packets, then
 * reads the status from the answer. The sequence counter is shared by the whole process, so
 * commands on different channels draw from the same numbers.
 */
#include "VeskCommand.h"

#include "DebugPrint.h"

#include <atomic>
#include <cerrno>

namespace {
std::atomic<uint32_t> g_sequence{0}; // process-wide command sequence counter
}

namespace VESK {

void PACKET::ClearPayload()
{
    uint32_t n = PktLen & VESK_PKTLEN_MASK;
    if (n > VESK_HEADER_SIZE)
        memset(bytes() + VESK_HEADER_SIZE, 0, n - VESK_HEADER_SIZE);
}

Channel::Channel(CHANNELPURPOSE purpose)
{
    m_lastError = VeskCreateSpecial(&m_handle, purpose);
    m_ownsHandle = true;
}

Channel::~Channel()
{
    Close();
}

int Channel::Close()
{
    // The handle is dropped even if VeskClose reports an error, so a second Close, or the
    // destructor after it, finds null and yields 0.
    if (m_handle && m_ownsHandle) {
        m_lastError = VeskClose(m_handle);
        m_handle = nullptr;
        m_ownsHandle = false;
    } else if (m_handle) {
        m_lastError = EOPNOTSUPP;
    } else {
        m_lastError = 0;
    }
    return m_lastError;
}

uint16_t Channel::NextSequence()
{
    uint32_t old = g_sequence.fetch_add(1);
    uint32_t value = old + 1;
    // Low words 0 and 0xFFFF are skipped. From old 0xFFFE the second draw gives 0x10000, whose low
    // word is 0, so the check below draws again and returns 1.
    if ((old & 0xFFFF) == 0xFFFE || (old & 0xFFFF) == 0xFFFF)
        value = g_sequence.fetch_add(1) + 1;
    if ((value & 0xFFFF) == 0 || (value & 0xFFFF) == 0xFFFF)
        value = g_sequence.fetch_add(1) + 1;
    return uint16_t(value);
}

int Channel::PacketExchange(PACKET* request, PACKET* response, unsigned long responseLength, int timeout)
{
    request->Sequence = NextSequence();
    m_lastError = VeskPacketExchangeSpecifyTimeout(m_handle, request, response, int(responseLength), timeout);
    return m_lastError;
}

} // namespace VESK

namespace TELM {

void COMMAND::CheckResponseForError()
{
    if (m_checkResponse)
        m_commandStatus = vesk_get32(m_response->bytes() + VESK_OFF_STATUS);
}

bool COMMAND::ExecuteCommand(VESK::Channel* channel, int timeout)
{
    if (!channel || !m_request || !m_response || timeout < 0 || m_responseLength <= 7) {
        m_transactionStatus = EINVAL;
        return false;
    }
    if (!channel->Handle()) {
        m_transactionStatus = VESK_NOT_STARTED;
        return false;
    }
    if (timeout == 0)
        timeout = int(m_timeout);
    // Nothing of an earlier answer may be read as this one's.
    memset(m_response, 0, size_t(m_responseLength));
    int rc = channel->PacketExchange(m_request, m_response, (unsigned long)m_responseLength, timeout);
    // EACCES, ENODEV and ENOEXEC are returned without a reset. If the reset itself fails, the
    // first exchange's error stays the transaction status, while the channel's last error holds
    // the reset result.
    if (rc && rc != EACCES && rc != ENODEV && rc != ENOEXEC && m_resetAndRetry) {
        int reset = VeskResetAndVerify(channel->Handle(), 60);
        channel->SetLastError(reset);
        if (reset == 0) {
            memset(m_response, 0, size_t(m_responseLength));
            rc = channel->PacketExchange(m_request, m_response, (unsigned long)m_responseLength, int(m_timeout));
        }
    }
    m_transactionStatus = uint32_t(rc);
    if (rc == 0) {
        m_commandStatus = 0;
        CheckResponseForError();
    }
    return m_transactionStatus == 0 && m_commandStatus == 0;
}

namespace CMD {

// The result of the exchange is not returned here; callers check TransactionStatus, which stays 84
// with a null channel.
GetStatus::GetStatus(VESK::Channel* channel) : PacketCommand(channel, VESK_CMD_GET_STATUS, 0)
{
    if (channel)
        ExecuteCommand(0);
}

int GetStatus::GetGeneration() const
{
    return vesk_status_generation(m_rsp);
}

DATE GetStatus::Date() const
{
    DATE d;
    memcpy(d.bytes, m_rsp + VESK_STATUS_OFF_DATE, 4);
    return d;
}

ustl::string GetStatus::GetFirmwareVersionString() const
{
    // Date bytes 2-3 of DE 78 (0x78DE) give " (03/15/2020)"; an all-zero record leaves the date
    // out.
    DATE d = Date();
    ustl::string suffix;
    if (!d.IsZero())
        suffix = ustl::string::Format(" (%02d/%02d/%04d)", d.Month(), d.Day(), d.Year());
    return ustl::string::Format("Vantor %d version %d.%02d%s", GetGeneration(), Major(), Minor(), suffix.c_str());
}

LegacyFlash::LegacyFlash(VESK::Channel* channel) : PacketCommand(channel, VESK_CMD_LEGACY_FLASH, 0)
{
    vesk_put32(m_req + 8, VESK_LEGACY_SUBFUNCTION);
}

GetOEM::GetOEM(VESK::Channel* channel) : PacketCommand(channel, VESK_CMD_GET_OEM, 0) {}

bool GetOEM::SetRepositoryRequest(uint32_t offset, const char* name)
{
    size_t n = name ? strlen(name) : 0;
    // A name filling the whole field is refused before the request is touched, so a zero from
    // ClearPayload always follows the copied name.
    if (n >= VESK_OEM_NAME_FIELD)
        return false;
    m_request->ClearPayload();
    vesk_put32(m_req + VESK_OEM_OFF_SUBCOMMAND, VESK_OEM_SUB_REPOSITORY);
    vesk_put32(m_req + VESK_OEM_OFF_OFFSET, offset);
    if (n)
        memcpy(m_req + VESK_OEM_OFF_NAME, name, n);
    return true;
}

} // namespace CMD
} // namespace TELM
