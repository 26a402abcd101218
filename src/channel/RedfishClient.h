#pragma once
// The channel library's Redfish client. It owns one transport chosen from a
// server name ("local:" is the controller channel), keeps the session token
// and session URI of its login, adds the standard request headers, follows
// one permanent redirect, and reduces every outcome to one error code
// (RedfishHttp.h). A target the request-target rule refuses is never sent
// (-2), and the session URI and a redirect are taken only from a Location
// that names a path of the controller itself (PathOfAbsoluteUrl).
//
//   no transport --SetServerName/UseLocalServer--> transport chosen
//   transport chosen --Login/UseAuthToken--> logged in (authToken non-empty)
//   logged in --Logout--> transport chosen;  any --Reset--> no transport
//
// A client holds no lock: one thread uses it at a time.
#include "HttpHeaders.h"
#include "RedfishHttp.h"

#include <string>

namespace VESK { class Channel; }

namespace redfish {

class Client;

// How a client reaches the server. The base answers "not supported".
class Transport
{
public:
    explicit Transport(Client* owner) : m_client(owner) {}
    virtual ~Transport() = default;
    // The session login: POST of the credentials to the sessions collection.
    virtual int Login(const char* user, const char* password);
    virtual int LoginWithClientCert(const void* data, unsigned long length);
    virtual int LoginWithSmartCard();
    // DELETE of the session URI (0 without a session).
    virtual int Logout();
    virtual bool IsOK();
    virtual int Transaction(Request* request, Response* response);

protected:
    Client* m_client;   // the owner; outlives the transport
};

// A placeholder for a network connection: it fails every request.
class NetworkTransport : public Transport
{
public:
    NetworkTransport(Client* owner, const std::string& url) : Transport(owner), m_serverUrl(url) {}
    int Login(const char* user, const char* password) override;
    int Logout() override;
    bool IsOK() override;
    int Transaction(Request* request, Response* response) override;
    const std::string& url() const { return m_serverUrl; }

private:
    std::string m_serverUrl;   // always https://...
};

class Client
{
public:
    explicit Client(const char* serverName = nullptr);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int SetServerName(const char* name);
    int UseLocalServer(VESK::Channel* channel);
    int Login(const char* user, const char* password);
    int Login(const char* userAndPassword);
    int LoginWithClientCert(const void* data, unsigned long length);
    int LoginWithSmartCard();
    int UseAuthToken(const char* token, const char* sessionUri);
    int Logout();
    void Reset();
    int Transaction(const char* method, const char* uri, const zorbsrv::HttpHeaders* headers,
                    const char* body, unsigned long length, Response* response);
    int Transaction(Request* request, Response* response);

    // Fields in this order; the transports read and set them.
    int lastError = RF_GENERAL_FAILURE;   // result of the last operation; -1 after construction and Reset
    std::string authToken;                // the session token; non-empty means logged in
    std::string sessionUri;               // path of the session resource, deleted at logout
    bool logoutOnDestroy = true;          // false after UseAuthToken
    bool omitODataVersion = false;        // no "OData-Version" header when set
    zorbsrv::HttpHeaders extraHeaders;    // merged into every method-and-URI transaction
    Transport* transport = nullptr;       // owned; null until a transport is chosen

private:
    int done(int result) { return lastError = result; }
    void addStandardHeaders(Request& request) const;
};

} // namespace redfish
