#pragma once
// The Redfish client's transport over the controller channel: each request
// is written as HTTP/1.1 text and handed to the controller through the BLOB
// store's Redfish operation; the text that comes back is parsed into the
// response. The channel is opened (and probed) on first use and closed at
// logout; the channel library is started once per transport.
#include "RedfishClient.h"
#include "VeskCommand.h"

#include <memory>

namespace redfish {

class LocalTransport : public Transport
{
public:
    // On a channel of its own, opened on first use.
    explicit LocalTransport(Client* owner);
    // On the caller's open channel, which it never closes.
    LocalTransport(Client* owner, VESK::Channel* channel);
    ~LocalTransport() override;

    int Login(const char* user, const char* password) override;
    int Logout() override;
    bool IsOK() override;
    int Transaction(Request* request, Response* response) override;

    // The errno-style last error of the channel in use (of the embedded
    // channel once it is closed): the cause of a failed transaction, EFBIG
    // for an answer beyond the BLOB store's 32 MiB read.
    int ChannelError() const;
    // The same as a client error code.
    int VeskErrorToRedfishError() const;

private:
    bool CreateChannel();

    std::unique_ptr<VESK::Channel> m_embedded; // this transport's own channel; null while closed
    VESK::Channel* m_inUse;                    // the embedded channel or the caller's
    bool m_ownChannel;                         // m_inUse is the embedded one
    int m_embeddedError = 0;                   // last error of the closed embedded channel
};

} // namespace redfish
