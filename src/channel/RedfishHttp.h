#pragma once
// The Redfish client's request and response records, its error codes, and the
// HTTP/1.1 text it sends to and reads back from the controller. Everything
// here is pure: no channel, no state.
#include "HttpHeaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace redfish {

// The client's error codes: 0 or one of these; GetErrorMessage gives the text.
enum ErrorCode : int {
    RF_OK = 0,
    RF_GENERAL_FAILURE = -1,
    RF_INVALID_PARAMETER = -2,
    RF_INVALID_DATA_FORMAT = -3,
    RF_NOT_SUPPORTED = -4,
    RF_MISSING_DRIVER = -5,
    RF_INVALID_SERVER_NAME = -6,
    RF_CANT_CONNECT = -7,
    RF_ACCESS_DENIED = -8,
    RF_NEED_CERTIFICATE = -9,
    RF_NEED_SMART_CARD = -10,
    RF_NOT_CONNECTED = -11,
    RF_HTTP_ERROR_STATUS = -12,
    RF_IO_ERROR = -13,
};

// The fixed text of code; "UNKNOWN" outside 0 to -13.
const char* GetErrorMessage(int code);

// Sent as "User-Agent" with every request.
extern const char* const UserAgent;
// Sent as "Host" with every request: the controller as the host reaches it.
extern const char* const ServerHost;

struct Request
{
    std::string method;              // any case; written in capitals
    std::string uri;                 // the request target, a path
    zorbsrv::HttpHeaders headers;
    std::string body;                // bytes, may be empty
};

struct Response
{
    int status = 0;                  // HTTP status; 0 until a status line was read
    std::string statusText;          // the status line after the code and one character
    zorbsrv::HttpHeaders headers;
    std::string body;                // bytes, taken unchanged
    int result = 0;                  // the transaction's error code
};

// The request as HTTP/1.1 text: method in capitals, URI, the headers in list
// order, an empty line, the body bytes.
std::string CreateHttpRequest(const Request& request);

// Reads an HTTP/1.1 response text into response (reset first) and returns
// its result: 0, or RF_INVALID_DATA_FORMAT for a text that does not begin
// with "HTTP/1.1 ", a status outside 100 to 999, a header line without a
// colon, or no header at all. Reads only the given bytes.
int ParseHttpResponse(const uint8_t* bytes, size_t length, Response& response);

// True when the text holds a byte that would end or cut a request line or a
// header: a blank, a control character (CR, LF, NUL, tab ...) or DEL.
bool HoldsLineBreaker(const std::string& text);

// The one rule for a request's target, wherever it was made (a link the
// controller sent, a Location header, a caller's URI): an absolute path
// ("/..."), not starting "//" (which names a host), that holds no line
// breaker. A scheme, a host and a relative link are refused with it.
bool IsRequestTarget(const std::string& target);

// The path a Location header gives the client: the path of an absolute URL
// of the controller itself ("http" or "https", any case, and ServerHost,
// with or without a port), when it passes IsRequestTarget. The empty string
// for anything else: a text that is only a path or has no path, another
// scheme ("file:///x"), another host ("//other.example/x"), a login before
// the host, or a path the rule refuses.
std::string PathOfAbsoluteUrl(const std::string& location);

// The session login body: {"UserName":"...","Password":"..."} with JSON
// string escaping and no spaces.
std::string LoginBody(const char* user, const char* password);

} // namespace redfish
