/*
 * Carries the client's requests to the controller as HTTP text over a packet channel. Transaction
 * opens the channel when there is none, writes the request as text and gives it to
 * Vantor::BLOB::Redfish, which sends it inline or through a stored BLOB and collects the answer in
 * either form. All calls go through m_inUse; for a transport with its own channel it points into
 * m_embedded, so the two must be reset together. Failures of the channel are errno numbers, turned
 * into client codes at the end.
 */
#include "LocalTransport.h"

#include "BlobStore.h"
#include "DebugPrint.h"
#include "VeskSecurity.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace TELM {
namespace CMD {
// The controller information command: the channel probe of the transport.
class GetWendlInfo : public PacketCommand<VESK_CHECK_REQ_SIZE, VESK_CHECK_RSP_SIZE>
{
public:
    explicit GetWendlInfo(VESK::Channel* channel) : PacketCommand(channel, VESK_CMD_CHECK_CREDENTIALS, 0)
    {
        SetCheckResponse(false);
    }
};
} // namespace CMD
} // namespace TELM

namespace redfish {

LocalTransport::LocalTransport(Client* owner) : Transport(owner), m_inUse(nullptr), m_ownChannel(true)
{
    // Paired with the VeskTerminate in the destructor, as is the call in the other constructor.
    VeskInitialize(nullptr);
}

LocalTransport::LocalTransport(Client* owner, VESK::Channel* channel)
    : Transport(owner), m_inUse(channel), m_ownChannel(false)
{
    VeskInitialize(nullptr);
}

LocalTransport::~LocalTransport()
{
    // The embedded channel has to go before VeskTerminate, while the library it was opened on is
    // still started.
    m_embedded.reset();
    m_inUse = nullptr;
    VeskTerminate();
}

int LocalTransport::ChannelError() const
{
    // With no channel in use, the result of the last Close stands in for the channel's own error.
    return m_inUse ? m_inUse->LastError() : m_embeddedError;
}

int LocalTransport::VeskErrorToRedfishError() const
{
    switch (ChannelError()) {
    case 0: return RF_OK;
    case EACCES: return RF_ACCESS_DENIED;
    case ENODEV: return RF_MISSING_DRIVER;
    case ENOEXEC: case EAGAIN: case EBUSY: case EPIPE: case ETIMEDOUT: return RF_IO_ERROR;
    // Any errno not listed, EIO for instance, is reported as a failure to connect.
    default: return RF_CANT_CONNECT;
    }
}

bool LocalTransport::CreateChannel()
{
    if (!m_ownChannel) {
        // The caller's channel is theirs to open.
        return m_inUse && m_inUse->Handle() && m_inUse->LastError() == 0 && IsOK();
    }
    int closed = 0;
    if (m_embedded) {
        // A close that fails ends this attempt, with its error kept for ChannelError. The next
        // attempt finds m_embedded null, skips the close and goes on to open.
        closed = m_embedded->Close();
        m_embeddedError = closed;
        m_embedded.reset();
        m_inUse = nullptr;
    }
    if (closed != 0)
        return false;
    m_embedded.reset(new VESK::Channel(CHANNEL_PURPOSE_DEFAULT));
    m_inUse = m_embedded.get();
    // A channel that failed to open stays in m_inUse, so that ChannelError can still read the
    // cause from it.
    if (!m_inUse->Handle() || m_inUse->LastError() != 0)
        return false;
    return IsOK();
}

bool LocalTransport::IsOK()
{
    if (!m_inUse)
        return false;
    TELM::CMD::GetWendlInfo probe(m_inUse);
    // The result of the command itself is not looked at; the handle and last error it leaves on
    // the channel decide.
    probe.ExecuteCommand(0);
    return m_inUse->Handle() && m_inUse->LastError() == 0;
}

int LocalTransport::Login(const char* user, const char* password)
{
    // Credentials already in place are kept. New ones are set before the channel is probed or
    // opened below, and the casts are there only because the structure's fields are not const.
    if (VeskHasCredentials() == 0) {
        VESK_CREDENTIALS credentials;
        memset(&credentials, 0, sizeof credentials);
        credentials.type = 4;   // user name and password in plain text
        credentials.u.password.pszUserName = const_cast<char*>(user);
        credentials.u.password.pszPassword = const_cast<char*>(password);
        VeskUseCredentials(&credentials);
    }
    // A channel that is already open is only probed; otherwise CreateChannel opens one and probes
    // it.
    const bool ready = m_inUse && m_inUse->Handle() ? IsOK() : CreateChannel();
    if (!ready)
        return VeskErrorToRedfishError();
    // The base class posts the session request through the client, which comes back to Transaction
    // below on the channel just checked.
    return Transport::Login(user, password);
}

int LocalTransport::Logout()
{
    // With no open channel the call succeeds at once, rather than opening one just to end a
    // session.
    if (!m_inUse || !m_inUse->Handle())
        return RF_OK;
    // This must come before the close, because the request that ends the session travels over the
    // same channel. A failing close is kept in m_embeddedError and does not change the result.
    const int result = Transport::Logout();
    if (m_ownChannel && m_embedded) {
        m_embeddedError = m_embedded->Close();
        m_embedded.reset();
        m_inUse = nullptr;
    }
    return result;
}

int LocalTransport::Transaction(Request* request, Response* response)
{
    if ((!m_inUse || !m_inUse->Handle()) && !CreateChannel()) {
        response->result = VeskErrorToRedfishError();
        return response->result;
    }
    const std::string text = CreateHttpRequest(*request);
    ustl::vector<unsigned char> bytes;
    const uint32_t rc = Vantor::BLOB::Redfish(m_inUse, text.data(), text.size(), bytes);
    if (rc == BLOB_RESULT_OK) {
        response->result = ParseHttpResponse(bytes.data(), bytes.size(), *response);
        VESK_TRACE(10, "redfish::LocalTransport::ParseHttpResponse: Status code = %d\n", response->status);
        VESK_TRACE(10, "redfish::LocalTransport::ParseHttpResponse: Status text = %s\n", response->statusText.c_str());
        VESK_TRACE(10, "redfish::LocalTransport::ParseHttpResponse: Body length = %lu bytes\n",
                   static_cast<unsigned long>(response->body.size()));
    } else if (rc == BLOB_RESULT_TRANSACTION_FAILED) {
        // Only a failed transaction takes its code from the channel's error; other BLOB results
        // say nothing about the channel and become a general failure.
        response->result = VeskErrorToRedfishError();
    } else {
        response->result = RF_GENERAL_FAILURE;
    }
    return response->result;
}

} // namespace redfish

namespace Vantor {
namespace BLOB {

// Runs one Redfish exchange. Both BLOBs get random names, and the two hold flags record which of
// them may need deleting, so failures after the argument check still pass through the clean-up at
// the end. The response is cleared first and stays empty unless an answer was taken over.
uint32_t Redfish(VESK::Channel* channel, const void* request, unsigned long length,
                 ustl::vector<unsigned char>& response)
{
    if (!request || !channel || length == 0)
        return BLOB_RESULT_MISSING_ARGUMENT;
    response.clear();
    TELM::CMD::BLOB command(channel);
    char responseKey[32];
    char requestKey[32];
    GetRandomName(responseKey);
    bool holdResponseKey = true;
    bool holdRequestKey = false;
    uint32_t result = BLOB_RESULT_OK;

    uint8_t* req = command.RequestBytes();
    bool sent = false;
    bool attempted = false;
    // A request of exactly BLOB_MAX_CHUNK bytes still goes inline; one byte more and it is stored
    // as a BLOB first.
    if (length > BLOB_MAX_CHUNK) {
        GetRandomName(requestKey);
        VESK_TRACE(10, "Vantor::BLOB::Redfish: Creating request data BLOB: %s\n", requestKey);
        result = Create(channel, RF_BLOB_NAMESPACE, requestKey, nullptr, nullptr);
        if (result != BLOB_RESULT_OK) {
            VESK_TRACE(2, "Vantor::BLOB::Redfish: Can't create request data BLOB\n");
        } else {
            // Set before the write, so that a BLOB whose write fails is deleted too.
            holdRequestKey = true;
            result = Write(channel, RF_BLOB_NAMESPACE, requestKey, request, length, nullptr, nullptr);
            if (result != BLOB_RESULT_OK)
                VESK_TRACE(2, "Vantor::BLOB::Redfish: Can't write request data BLOB\n");
        }
    }
    if (result == BLOB_RESULT_OK) {
        command.Request()->ClearPayload();
        // The response BLOB is named in every request, since only the answer tells whether the
        // controller used it.
        TELM::CMD::BLOB::ID id;
        id.Init(RF_BLOB_NAMESPACE, responseKey);
        memcpy(req + RF_REQ_OFF_RSP_NAMESPACE, &id, sizeof id);
        if (length <= BLOB_MAX_CHUNK) {
            // Placement 0 means the text follows in this packet, 1 that it waits in the named
            // BLOB. The answer's placement field is read the same way, with any nonzero value
            // meaning a BLOB.
            vesk_put32(req + RF_REQ_OFF_PLACEMENT, 0);
            vesk_put32(req + RF_REQ_OFF_INLINE_LENGTH, static_cast<uint32_t>(length));
            memcpy(req + RF_REQ_OFF_INLINE_TEXT, request, length);
        } else {
            vesk_put32(req + RF_REQ_OFF_PLACEMENT, 1);
            // The id can be reused because the response name was already copied into the packet.
            id.Init(RF_BLOB_NAMESPACE, requestKey);
            memcpy(req + RF_REQ_OFF_REQ_NAMESPACE, &id, sizeof id);
        }
        req[BLOB_OFF_OPERATION] = BLOB_OP_REDFISH;
        VESK_TRACE(10, "Vantor::BLOB::Redfish: Sending request to Vantor\n");
        attempted = true;
        sent = command.Run(BLOB_REDFISH_TIMEOUT_MS);
        if (!sent) {
            Vantor::ReportFailure("Vantor::BLOB::Redfish", command);
            result = GetRetCode(command);
            // After a failed transaction no delete is tried for the response BLOB. Other failures
            // keep the flag, as the controller may have created it.
            if (result == BLOB_RESULT_TRANSACTION_FAILED)
                holdResponseKey = false;
        }
    }
    if (sent) {
        const uint8_t* rsp = command.ResponseBytes();
        if (vesk_get32(rsp + RF_RSP_OFF_PLACEMENT) != 0) {
            result = Read(channel, RF_BLOB_NAMESPACE, responseKey, response, nullptr, nullptr);
            if (result != BLOB_RESULT_OK) {
                VESK_TRACE(2, "Vantor::BLOB::Redfish: Can't read response data BLOB\n");
                response.clear();
            }
        } else {
            // An inline answer leaves no response BLOB to delete.
            holdResponseKey = false;
            // The inline text must lie inside the packet that arrived.
            const uint8_t* text = nullptr;
            uint32_t n = 0;
            if (!InlineRedfishText(rsp, command.ResponseLength(), &text, &n)) {
                result = 1;
            } else {
                response.resize(n);
                // An empty vector may have a null data pointer, which memcpy must not be given
                // even for zero bytes.
                if (n)
                    memcpy(response.data(), text, n);
            }
        }
        VESK_TRACE(10, "Vantor::BLOB::Redfish: Received %lu byte response\n",
                   static_cast<unsigned long>(response.size()));
    } else if (!attempted) {
        holdResponseKey = false;   // the controller never heard of the response BLOB
    }

    // Clean-up: the caller maps the command's error, not a delete's.
    const int savedError = channel->LastError();
    // A delete that fails is only traced; the result of the exchange stands.
    if (holdRequestKey && Delete(channel, RF_BLOB_NAMESPACE, requestKey, nullptr) != BLOB_RESULT_OK)
        VESK_TRACE(2, "Vantor::BLOB::Redfish: Can't delete request data BLOB\n");
    if (holdResponseKey && Delete(channel, RF_BLOB_NAMESPACE, responseKey, nullptr) != BLOB_RESULT_OK)
        VESK_TRACE(2, "Vantor::BLOB::Redfish: Can't delete response data BLOB\n");
    channel->SetLastError(savedError);
    return result;
}

} // namespace BLOB
} // namespace Vantor
