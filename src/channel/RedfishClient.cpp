/*
 * Implements the client side of Redfish: choosing a transport by server name, opening and ending a
 * session, and sending requests. Client checks its state and arguments before it calls the
 * transport, and the base Transport in turn logs in and out by sending ordinary requests back
 * through Client::Transaction. A login leaves authToken and sessionUri in the client; the token
 * then goes out with each request, and the URI is what logout deletes. A transport must be chosen
 * first and stays until Reset or destruction.
 */
#include "RedfishClient.h"

#include "DebugPrint.h"
#include "LocalTransport.h"

#include <cstring>
#include <strings.h>

namespace redfish {

namespace {
const char* const kSessionsUri = "/redfish/v1/SessionService/Sessions/";

bool emptyText(const char* text) { return !text || !*text; }

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}
} // namespace

// ---- Transport ------------------------------------------------------------------

int Transport::Login(const char* user, const char* password)
{
    VESK_TRACE(10, "redfish::Transport::Login: Creating session\n");
    const std::string body = LoginBody(user, password);
    Response response;
    // This runs through the client's checks and standard headers and returns to the Transaction of
    // this same transport.
    m_client->Transaction("POST", kSessionsUri, nullptr, body.data(), body.size(), &response);
    if (response.result == RF_OK) {
        const std::string token = response.headers.GetHeader("X-Auth-Token");
        // A header missing from a successful answer leaves the client's field as it was.
        if (!token.empty())
            m_client->authToken = token;
        const std::string location = response.headers.GetHeader("Location");
        VESK_TRACE(10, "redfish::Transport::Login: Location = %s\n", location.c_str());
        const std::string path = PathOfAbsoluteUrl(location);
        if (!path.empty())
            m_client->sessionUri = path;
    }
    return response.result;
}

// These are the defaults for a transport that does not override them; LocalTransport leaves both
// certificate and smart card logins to them.
int Transport::LoginWithClientCert(const void*, unsigned long) { return RF_NOT_SUPPORTED; }
int Transport::LoginWithSmartCard() { return RF_NOT_SUPPORTED; }
bool Transport::IsOK() { return false; }
int Transport::Transaction(Request*, Response*) { return RF_NOT_SUPPORTED; }

int Transport::Logout()
{
    if (m_client->authToken.empty())
        return RF_OK;
    // A token without a URI, as UseAuthToken allows, gives no address to delete, so the session
    // cannot be ended from here.
    if (m_client->sessionUri.empty())
        return RF_NOT_SUPPORTED;
    Response response;
    const std::string uri = m_client->sessionUri;
    return m_client->Transaction("DELETE", uri.c_str(), nullptr, nullptr, 0, &response);
}

int NetworkTransport::Login(const char*, const char*) { return RF_NOT_SUPPORTED; }
int NetworkTransport::Logout() { return RF_OK; }
bool NetworkTransport::IsOK() { return false; }
int NetworkTransport::Transaction(Request*, Response*) { return RF_GENERAL_FAILURE; }

// ---- Client -----------------------------------------------------------------------

Client::Client(const char* serverName)
{
    // A constructor has no result to return; if the name is refused, transport stays null and
    // later calls answer RF_NOT_CONNECTED.
    if (serverName)
        SetServerName(serverName);
}

Client::~Client()
{
    // Logout needs the transport, so it comes before the delete. A session taken over by
    // UseAuthToken is left open, because that call clears the flag.
    if (logoutOnDestroy)
        Logout();
    delete transport;
}

int Client::SetServerName(const char* name)
{
    VESK_TRACE(10, "redfish::Client::SetServerName: %s\n", name ? name : "");
    // The transport is not swapped under a live session; Reset has to remove it first.
    if (transport)
        return done(RF_NOT_SUPPORTED);
    if (emptyText(name))
        return done(RF_INVALID_PARAMETER);
    if (strcasecmp(name, "local:") == 0) {
        transport = new LocalTransport(this);
        return done(RF_OK);
    }
    std::string url = name;
    if (startsWithNoCase(url, "http://"))
        url.replace(0, 7, "https://");
    if (!startsWithNoCase(url, "https://"))
        url.insert(0, "https://");
    transport = new NetworkTransport(this, url);
    return done(RF_OK);
}

int Client::UseLocalServer(VESK::Channel* channel)
{
    if (transport)
        return done(RF_NOT_SUPPORTED);
    if (!channel)
        return done(RF_INVALID_PARAMETER);
    VESK_TRACE(10, "redfish::Client::UseLocalServer: Using existing channel\n");
    // Only the pointer is kept, so the caller's channel must stay alive as long as this client
    // sends requests over it.
    transport = new LocalTransport(this, channel);
    return done(RF_OK);
}

int Client::Login(const char* user, const char* password)
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    // A token in hand means a session is already in use; it has to be given up through Logout
    // before another login.
    if (!authToken.empty())
        return done(RF_NOT_SUPPORTED);
    // An empty password is accepted, a null one is not.
    if (emptyText(user) || !password)
        return done(RF_INVALID_PARAMETER);
    VESK_TRACE(10, "redfish::Client::Login: Logging in\n"); // a login is never traced
    return done(transport->Login(user, password));
}

int Client::Login(const char* userAndPassword)
{
    if (emptyText(userAndPassword) || !strchr(userAndPassword, ':'))
        return done(RF_INVALID_PARAMETER);
    // The split is at the first colon, so a password may contain more of them: "admin:a:b" gives
    // the user "admin" and the password "a:b". With nothing before the colon, the other Login
    // refuses the empty user.
    const char* colon = strchr(userAndPassword, ':');
    const std::string user(userAndPassword, static_cast<size_t>(colon - userAndPassword));
    return Login(user.c_str(), colon + 1);
}

int Client::LoginWithClientCert(const void* data, unsigned long length)
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    if (!authToken.empty())
        return done(RF_NOT_SUPPORTED);
    if (!data || length == 0)
        return done(RF_INVALID_PARAMETER);
    return done(transport->LoginWithClientCert(data, length));
}

int Client::LoginWithSmartCard()
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    if (!authToken.empty())
        return done(RF_NOT_SUPPORTED);
    return done(transport->LoginWithSmartCard());
}

int Client::UseAuthToken(const char* token, const char* uri)
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    if (!authToken.empty())
        return done(RF_NOT_SUPPORTED);
    // A null uri is allowed and means the session's address is unknown; an empty one is refused.
    if (emptyText(token) || (uri && !*uri))
        return done(RF_INVALID_PARAMETER);
    authToken = token;
    sessionUri = uri ? uri : "";
    // The session was opened elsewhere, so destroying this client must not end it. An explicit
    // Logout still tries to.
    logoutOnDestroy = false;
    return done(RF_OK);
}

int Client::Logout()
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    VESK_TRACE(10, "redfish::Client::Logout: Ending session\n");
    const int result = transport->Logout();
    // Cleared only after the transport's logout, whose request needs both. They go even when that
    // request failed, which leaves the client free to log in again.
    authToken.clear();
    sessionUri.clear();
    return done(result);
}

void Client::Reset()
{
    // Ends the session whatever logoutOnDestroy says, and has to run while the transport still
    // exists.
    Logout();
    delete transport;
    transport = nullptr;
    extraHeaders.clear();
    lastError = RF_GENERAL_FAILURE;
    logoutOnDestroy = true;
    omitODataVersion = false;
}

int Client::Transaction(const char* method, const char* uri, const zorbsrv::HttpHeaders* headers,
                        const char* body, unsigned long length, Response* response)
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    if (emptyText(method) || emptyText(uri))
        return done(RF_INVALID_PARAMETER);
    // Body and length must agree: no body is a null pointer with length 0, and an empty body given
    // by pointer is refused.
    if ((body && length == 0) || (!body && length != 0))
        return done(RF_INVALID_PARAMETER);
    Request request;
    request.method = method;
    request.uri = uri;
    // The order sets precedence: headers of this call replace extraHeaders of the same name, while
    // cookies from both are kept.
    request.headers.MergeHeaders(&extraHeaders);
    request.headers.MergeHeaders(headers);
    if (body) {
        request.body.assign(body, length);
        // A text body written with bare line feeds goes out with CR LF.
        const bool typed = request.headers.find_first("Content-Type") != request.headers.end() ||
                           request.headers.find_first("Content-Encoding") != request.headers.end();
        // A body whose type or encoding the caller named is sent untouched, as is one that already
        // holds a carriage return. Otherwise "a\nb", 3 bytes, goes out as 4.
        if (!typed && request.body.find('\n') != std::string::npos && request.body.find('\r') == std::string::npos) {
            std::string crlf;
            crlf.reserve(request.body.size() * 2);
            for (char c : request.body) {
                if (c == '\n')
                    crlf += '\r';
                crlf += c;
            }
            request.body.swap(crlf);
        }
        request.headers.AddHeader("Content-Type", "application/json", false);
        // Computed after the conversion above, and replaces a length given by the caller, so that
        // it matches the bytes sent.
        request.headers.AddHeader("Content-Length", std::to_string(request.body.size()).c_str(), true);
    }
    return Transaction(&request, response);
}

// Runs after the caller's headers are merged, so those added with true override the caller's.
// Accept-Encoding is added with false, which lets a caller ask for something other than plain
// text.
void Client::addStandardHeaders(Request& request) const
{
    if (!authToken.empty())
        request.headers.AddHeader("X-Auth-Token", authToken.c_str(), true);
    request.headers.AddHeader("Host", ServerHost, true);
    request.headers.AddHeader("Accept", "*/*", true);
    request.headers.AddHeader("Accept-Encoding", "identity", false);
    request.headers.AddHeader("Connection", "Keep-Alive", true);
    request.headers.AddHeader("User-Agent", UserAgent, true);
    if (!omitODataVersion)
        request.headers.AddHeader("OData-Version", "4.0", true);
}

int Client::Transaction(Request* request, Response* response)
{
    if (!transport)
        return done(RF_NOT_CONNECTED);
    if (!request || !response)
        return done(RF_INVALID_PARAMETER);
    // Whoever made the target (a caller, the session's Location at logout),
    // one that the rule refuses is never sent.
    if (!IsRequestTarget(request->uri)) {
        VESK_TRACE(2, "redfish::Client::Transaction: Refused target\n");
        response->result = RF_INVALID_PARAMETER;
        return done(response->result);
    }
    VESK_TRACE(10, "redfish::Client::Transaction: %s %s\n", request->method.c_str(), request->uri.c_str());
    addStandardHeaders(*request);
    response->result = transport->Transaction(request, response);
    // A 308 is followed once, with the same method, body and headers and over the same transport.
    // If no path can be taken from Location, or the second answer is a 308 as well, the status
    // test below reports it as an error.
    if (response->result == RF_OK && response->status == 308) {
        const std::string path = PathOfAbsoluteUrl(response->headers.GetHeader("Location"));
        if (!path.empty()) {
            VESK_TRACE(8, "redfish::Client::Transaction: Redirect to %s\n", path.c_str());
            request->uri = path;
            response->result = transport->Transaction(request, response);
        }
    }
    // One unsigned comparison covers both ends of 200 to 299: 404 gives 204, and 199 gives -1,
    // which wraps to a huge number. The response keeps its status and body for the caller to
    // inspect.
    if (response->result == RF_OK && static_cast<unsigned>(response->status - 200) > 99)
        response->result = RF_HTTP_ERROR_STATUS;
    return done(response->result);
}

} // namespace redfish
