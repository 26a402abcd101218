#pragma once
// The simulated controller's Redfish service as it is reached through the
// BLOB store: one HTTP/1.1 request text in, one response text out. It keeps
// sessions (users set by the test, tokens, absolute Locations, logout,
// expiry), redirect rules (308), scripted answers per URI, and otherwise
// serves the generic resource tree. Every request is journalled.
//
// Thread safety: one mutex guards sessions, rules, scripts and the journal;
// the resource tree has its own.
#include "SimResourceTree.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class RedfishService
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // One journalled request, as it arrived (body after gzip decoding in
    // `body`, the bytes sent in `rawBody`).
    struct HttpRecord
    {
        std::string method;
        std::string uri;
        Headers headers;
        std::string rawBody;
        std::string body;
        std::string header(const std::string& name) const;   // "" when absent
    };

    // A scripted answer for a URI (and method, empty for any).
    struct Scripted
    {
        int status = 200;
        std::string body;
        Headers headers;
        int times = 1;   // answers left; -1 for ever
    };

    static const char* const SessionsUri;   // "/redfish/v1/SessionService/Sessions"
    static const char* const BaseUrl;       // "https://127.0.0.1", the Location base

    RedfishService();

    // Answers one request text.
    std::string handle(const std::string& requestText);

    ResourceTree& tree() { return resources; }

    // ---- Sessions --------------------------------------------------------
    void addUser(const std::string& user, const std::string& password);
    // From the first user added on, requests without a valid session token
    // are answered 401.
    // Every current token is answered 401 from now on.
    void expireSessions();
    size_t sessionCount() const;
    unsigned loginCount() const;

    // ---- Rules and scripts -------------------------------------------------
    // Requests for `uri` are answered 308 with Location `location`.
    void addRedirect(const std::string& uri, const std::string& location);
    void script(const std::string& method, const std::string& uri, const Scripted& answer);

    // ---- Journal -----------------------------------------------------------
    std::vector<HttpRecord> journal() const;
    // Writes the journal as JSON lines: {"method", "uri", "headers" (an
    // array of [name, value]), "body"}, oldest first. Session tokens,
    // credentials headers and login passwords show as "<hidden>".
    void writeJournal(std::ostream& out) const;

private:
    struct Answer
    {
        int status;
        std::string body;
        Headers headers;
    };

    static bool parseRequest(const std::string& text, HttpRecord& record);
    static std::string render(const Answer& answer);
    static std::string reason(int status);
    Answer dispatch(const HttpRecord& request);
    Answer login(const HttpRecord& request);
    Answer resource(const HttpRecord& request);
    bool takeScript(const HttpRecord& request, Answer& answer);

    ResourceTree resources;
    mutable std::mutex mutex;                         // guards every field below
    std::map<std::string, std::string> users;         // user -> password
    std::map<std::string, std::string> sessions;      // token -> session URI
    std::set<std::string> expired;                    // tokens answered 401
    bool requireSession = false;
    unsigned logins = 0;                              // successful logins
    unsigned nextSession = 1;
    std::map<std::string, std::string> redirects;     // normalised URI -> Location
    std::map<std::pair<std::string, std::string>, std::deque<Scripted>> scripts;   // (method, URI)
    std::vector<HttpRecord> records;
};

} // namespace sim
