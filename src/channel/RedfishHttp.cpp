/*
 * Turns a Request into HTTP/1.1 bytes, turns the controller's answer back into a Response, and
 * decides which targets a request may name. Writing and parsing share no state, so the parser does
 * not know what was asked. The target checks build on each other: PathOfAbsoluteUrl cuts the path
 * out of a full URL on ServerHost and passes it through IsRequestTarget, which relies on
 * HoldsLineBreaker. LoginBody builds the JSON text for the body of a login.
 */
#include "RedfishHttp.h"

#include "DebugPrint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace redfish {

const char* const UserAgent = "libzorbsrv/1.5.0.0 (VMware)";
// PathOfAbsoluteUrl compares against this text too, so changing it also changes which Location
// headers are accepted.
const char* const ServerHost = "127.0.0.1";

const char* GetErrorMessage(int code)
{
    // The position is the negated code, so the order must follow ErrorCode: -7 reads texts[7]. A
    // new code needs a text here and a wider range check below.
    static const char* const texts[] = {
        "No error",
        "General failure",
        "Invalid parameter",
        "Invalid data format",
        "Request is not supported",
        "Missing VESK driver",
        "Server name is invalid",
        "Can't connect to remote server",
        "Access denied",
        "Must use certificate credentials",
        "Must use Smart Card credentials",
        "Not connected",
        "HTTP server returned error status",
        "I/O error",
    };
    if (code > 0 || code < -13)
        return "UNKNOWN";
    return texts[-code];
}

// Copies the URI and the headers as they stand and adds no header of its own, so Host or
// Content-Length must already be in the list.
std::string CreateHttpRequest(const Request& request)
{
    size_t room = request.method.size() + request.uri.size() + 32 + request.body.size();
    for (const auto& h : request.headers)
        room += h.first.size() + 4 + h.second.size();
    std::string text;
    text.reserve(room);
    for (char c : request.method)
        text += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    text += ' ';
    text += request.uri;
    text += " HTTP/1.1\r\n";
    for (const auto& h : request.headers) {
        text += h.first;
        text += ": ";
        text += h.second;
        text += "\r\n";
    }
    text += "\r\n";
    text += request.body;
    return text;
}

namespace {

// Reads one line from pos; a line ends at CR, LF, CR LF or the end of the
// bytes, and the break is consumed.
std::string readLine(const uint8_t* bytes, size_t length, size_t& pos)
{
    const size_t start = pos;
    while (pos < length && bytes[pos] != '\r' && bytes[pos] != '\n')
        ++pos;
    std::string line(reinterpret_cast<const char*>(bytes) + start, pos - start);
    if (pos < length && bytes[pos] == '\r') {
        ++pos;
        if (pos < length && bytes[pos] == '\n')
            ++pos;
    } else if (pos < length) {
        ++pos;
    }
    return line;
}

} // namespace

int ParseHttpResponse(const uint8_t* bytes, size_t length, Response& response)
{
    response.status = 0;
    response.statusText.clear();
    response.headers.clear();
    response.body.clear();
    // Set up front so that each early return reports the format error; only the last step replaces
    // it with RF_OK.
    response.result = RF_INVALID_DATA_FORMAT;
    if (!bytes || length < 9 || memcmp(bytes, "HTTP/1.1 ", 9) != 0) {
        VESK_TRACE(2, "redfish::LocalTransport::ParseHttpResponse: Doesn't begin with HTTP/1.1\n");
        return response.result;
    }
    size_t pos = 9;
    int status = 0;
    // Up to four digits are read so that an overlong code fails: 2000 is over 999, where three
    // digits would have passed as 200.
    for (size_t i = 0; i < 4 && pos < length && isdigit(bytes[pos]); ++i, ++pos)
        status = status * 10 + (bytes[pos] - '0');
    if (status < 100 || status > 999) {
        VESK_TRACE(2, "redfish::LocalTransport::ParseHttpResponse: Invalid status code\n");
        return response.result;
    }
    response.status = status;
    // The status text follows the code and one character; when that
    // character is already the line break, the break ends the status line.
    pos = 13 < length ? 13 : length;
    // In "HTTP/1.1 200" the character after the code is at offset 12. If it is a bare LF, starting
    // at 13 would take the first header line as the status text.
    if (bytes[pos - 1] == '\r' || bytes[pos - 1] == '\n')
        --pos;
    response.statusText = readLine(bytes, length, pos);
    bool anyHeader = false;
    while (pos < length) {
        const std::string line = readLine(bytes, length, pos);
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            VESK_TRACE(2, "redfish::LocalTransport::ParseHttpResponse: Header line has no colon\n");
            return response.result;
        }
        response.headers.AddHeader(line.substr(0, colon).c_str(), line.c_str() + colon + 1, true);
        anyHeader = true;
    }
    if (!anyHeader) {
        VESK_TRACE(2, "redfish::LocalTransport::ParseHttpResponse: No headers found\n");
        return response.result;
    }
    // Everything after the empty line is the body, whatever a length header says. Without an empty
    // line pos is already at the end and the body is empty.
    response.body.assign(reinterpret_cast<const char*>(bytes) + pos, length - pos);
    response.result = RF_OK;
    return response.result;
}

bool HoldsLineBreaker(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a signed char from 0x80 up would be negative and count as a control
        // character.
        const unsigned char b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F;
    });
}

bool IsRequestTarget(const std::string& target)
{
    // A lone "/" passes, because compare then sees one character against two and reports a
    // difference.
    return !target.empty() && target[0] == '/' && target.compare(0, 2, "//") != 0 && !HoldsLineBreaker(target);
}

namespace {

bool equalsNoCase(const std::string& text, const char* word)
{
    return text.size() == strlen(word) && strncasecmp(text.data(), word, text.size()) == 0;
}

// ServerHost, alone or with a port.
bool namesServer(const std::string& authority)
{
    const size_t hostLength = strlen(ServerHost);
    if (authority.compare(0, hostLength, ServerHost) != 0)
        return false;
    if (authority.size() == hostLength)
        return true;
    const std::string port = authority.substr(hostLength + 1);
    return authority[hostLength] == ':' && !port.empty() && port.size() <= 5
           && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string PathOfAbsoluteUrl(const std::string& location)
{
    const size_t schemeEnd = location.find("://");
    if (schemeEnd == std::string::npos)
        return std::string();
    const std::string scheme = location.substr(0, schemeEnd);
    if (!equalsNoCase(scheme, "https") && !equalsNoCase(scheme, "http"))
        return std::string();
    const size_t authority = schemeEnd + 3;
    const size_t path = location.find('/', authority);
    if (path == std::string::npos || !namesServer(location.substr(authority, path - authority)))
        return std::string();
    const std::string target = location.substr(path);
    return IsRequestTarget(target) ? target : std::string();
}

namespace {
void appendJsonString(std::string& out, const char* text)
{
    out += '"';
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}
} // namespace

std::string LoginBody(const char* user, const char* password)
{
    std::string body = "{\"UserName\":";
    appendJsonString(body, user);
    body += ",\"Password\":";
    appendJsonString(body, password);
    body += '}';
    return body;
}

} // namespace redfish
