#pragma once
// Controller commands above the packet channel: the channel holder
// (VESK::Channel), the command base (TELM::COMMAND) that owns its request and
// response packets, runs one exchange with a sequence number of its own and
// retries once after resetting a failed channel, and the status, legacy text
// and repository commands.
#include "Vesk.h"
#include "ustl.h"

#include <cstdint>
#include <cstring>

namespace VESK {

// A packet begins with the header; the bytes after it follow in memory.
struct PACKET : VESKHDR
{
    // Zeroes bytes 8 to PktLen - 1 (nothing when PktLen is 0).
    void ClearPayload();
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};

class Channel
{
public:
    explicit Channel(CHANNELPURPOSE purpose = CHANNEL_PURPOSE_DEFAULT);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Closes a handle this holder opened; the result is the new last error.
    int Close();
    int PacketExchange(PACKET* request, PACKET* response, unsigned long responseLength, int timeout);
    HCHANNEL Handle() const { return m_handle; }
    int LastError() const { return m_lastError; }
    void SetLastError(int error) { m_lastError = error; }

    // The next command sequence number: 1 to 65534, then 1 again.
    static uint16_t NextSequence();

private:
    HCHANNEL m_handle = nullptr; // null when none
    int m_lastError = 0;         // errno-style result of the last operation
    bool m_ownsHandle = false;   // opened here, closed here
};

} // namespace VESK

namespace TELM {

class COMMAND
{
public:
    virtual ~COMMAND() = default;
    bool ExecuteCommand(int timeout = 0) { return ExecuteCommand(m_channel, timeout); }
    bool ExecuteCommand(VESK::Channel* channel, int timeout);
    bool CommandFailed() const { return m_transactionStatus == 0 && m_commandStatus != 0; }
    virtual void CheckResponseForError();

    uint32_t TransactionStatus() const { return m_transactionStatus; }
    uint32_t CommandStatus() const { return m_commandStatus; }
    VESK::PACKET* Request() { return m_request; }
    VESK::PACKET* Response() { return m_response; }
    const VESK::PACKET* Response() const { return m_response; }
    // The response's own length (PktLen), which the exchange has checked
    // against the bytes received; inline lengths must stay inside it.
    uint32_t ResponseLength() const { return m_response->PktLen & VESK_PKTLEN_MASK; }
    void SetResetAndRetry(bool on) { m_resetAndRetry = on; }
    void SetCheckResponse(bool on) { m_checkResponse = on; }

protected:
    COMMAND(VESK::Channel* channel, VESK::PACKET* request, VESK::PACKET* response, int responseLength,
            uint32_t timeout)
        : m_channel(channel), m_responseLength(responseLength), m_request(request), m_response(response),
          m_timeout(timeout)
    {
    }

    VESK::Channel* m_channel;        // where ExecuteCommand() runs
    int m_responseLength;            // bytes of the response buffer
    VESK::PACKET* m_request;         // inline in the derived command
    VESK::PACKET* m_response;        // inline in the derived command
    uint32_t m_transactionStatus = VESK_NOT_STARTED; // errno-style; 84 until executed
    uint32_t m_commandStatus = 0;    // the controller's status word
    uint32_t m_timeout;              // ms; 0: the channel's receive time-out
    bool m_checkResponse = true;     // read the status word from the response
    bool m_resetAndRetry = true;     // one reset-and-verify and one repetition
};

// A command with its packets inline: a request of ReqSize bytes and a
// response buffer of RspSize bytes.
template <uint16_t ReqSize, int RspSize>
class PacketCommand : public COMMAND
{
public:
    PacketCommand(VESK::Channel* channel, uint16_t command, uint32_t timeout)
        : COMMAND(channel, reinterpret_cast<VESK::PACKET*>(m_req), reinterpret_cast<VESK::PACKET*>(m_rsp), RspSize,
                  timeout)
    {
        memset(m_req, 0, sizeof m_req);
        memset(m_rsp, 0, sizeof m_rsp);
        m_request->PktLen = ReqSize;
        m_request->Command = command;
    }
    uint8_t* RequestBytes() { return m_req; }
    const uint8_t* ResponseBytes() const { return m_rsp; }

protected:
    alignas(8) uint8_t m_req[ReqSize];
    alignas(8) uint8_t m_rsp[RspSize];
};

// Firmware date record: bytes 2-3 hold day (bits 1-5), month (6-9) and year
// minus 1990 (10-15) of a little-endian u16.
struct DATE
{
    uint8_t bytes[4];
    bool IsZero() const { return !bytes[0] && !bytes[1] && !bytes[2] && !bytes[3]; }
    int Year() const { return (bytes[3] >> 2) + 1990; }
    int Month() const { return (vesk_get16(bytes + 2) >> 6) & 15; }
    int Day() const { return (bytes[2] >> 1) & 31; }
};

namespace CMD {

class GetStatus : public PacketCommand<VESK_STATUS_REQ_SIZE, VESK_STATUS_RSP_SIZE>
{
public:
    // With a channel the command runs at once (time-out 0).
    explicit GetStatus(VESK::Channel* channel);
    int GetGeneration() const;
    int Major() const { return m_rsp[VESK_STATUS_OFF_MAJOR]; }
    int Minor() const { return m_rsp[VESK_STATUS_OFF_MINOR]; }
    int SecurityState() const { return vesk_status_security(m_rsp); }
    DATE Date() const;
    ustl::string GetFirmwareVersionString() const;
};

class LegacyFlash : public PacketCommand<VESK_LEGACY_REQ_SIZE, VESK_LEGACY_RSP_SIZE>
{
public:
    explicit LegacyFlash(VESK::Channel* channel);
};

class GetOEM : public PacketCommand<VESK_OEM_REQ_SIZE, VESK_OEM_RSP_SIZE>
{
public:
    explicit GetOEM(VESK::Channel* channel);
    // Fills the repository request: sub-command 7, the offset and the name
    // (at most 127 characters; false for a longer one).
    bool SetRepositoryRequest(uint32_t offset, const char* name);
};

} // namespace CMD
} // namespace TELM
