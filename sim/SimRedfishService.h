#pragma once
// The simulated controller's Redfish service as it is reached through the
// BLOB store: one HTTP/1.1 request text in, one response text out. It keeps
// sessions (users set by the test, tokens, absolute Locations, logout,
// expiry), redirect rules (308), scripted answers per URI, the providers'
// namespace pages (SimNamespaces.h), the registry and schema stores
// (SimUploadStore.h), the managers' virtual media and clock (SimManagers.h),
// and otherwise serves the generic resource tree. Every request is
// journalled. URIs match without regard to
// case, trailing "/" and query; the journal keeps them as sent.
//
// Built in: the sessions collection, the providers collections, the update
// task queue ("/redfish/v1/UpdateService/UpdateTaskQueue", empty), the
// component repository and the controller's applier of queue items
// (SimUpdateService.h), and the managers. A DELETE of a provider also drops the pages of the roots that it
// alone named.
// The service's own failures carry Redfish error bodies
// ({"error": {"code", "message", "@Message.ExtendedInfo": [{"MessageId",
// "Message"}]}}); scripted answers carry whatever body the script gives.
//
// Thread safety: one mutex guards sessions, rules, scripts and the journal;
// the resource tree and the namespace store have their own.
#include "SimEdits.h"
#include "SimManagers.h"
#include "SimNamespaces.h"
#include "SimResourceTree.h"
#include "SimUpdateService.h"
#include "SimUploadStore.h"

#include <deque>
#include <iosfwd>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// The bytes of a gzip stream, at most 64 MiB of them; false when the stream
// is not whole or inflates to more.
bool gunzip(const std::string& in, std::string& out);

class RedfishService
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // One journalled request, as it arrived (body after gzip decoding in
    // `body`, the bytes sent in `rawBody`).
    struct HttpRecord
    {
        std::string method;
        std::string uri;       // as sent
        std::string session;   // URI of the session whose token it carried; "" for none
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
        int times = 1;     // answers left; -1 for ever
        int through = 0;   // matching requests served as usual before the first answer
        std::string reason = std::string();   // the status line's reason; "" for the status's own
    };

    static const char* const SessionsUri;   // "/redfish/v1/SessionService/Sessions"
    static const char* const BaseUrl;       // "https://127.0.0.1", the Location base
    static const char* const TaskQueueUri;  // "/redfish/v1/UpdateService/UpdateTaskQueue"

    RedfishService();

    // Answers one request text.
    std::string handle(const std::string& requestText);

    ResourceTree& tree() { return resources; }
    NamespaceStore& namespaces() { return pages; }
    UploadStore& uploads() { return stores; }
    ManagerService& managers() { return managerRules; }
    UpdateService& updates() { return updateRules; }
    // Edits the controller makes between two requests (SimEdits.h).
    EditRules& edits() { return editRules; }

    // Posts a provider document into the providers collection (its
    // "Resources" hrefs then name namespace roots); returns its URI.
    std::string addProvider(const Json::Value& provider);
    // A provider whose "Resources" name just these roots; its URI.
    std::string addProviderNaming(const std::vector<std::string>& roots);

    // Lays out a state (vantorsim --rest-state): an object with any of
    //   "documents":   {URI: document}    resources of the tree
    //   "collections": [URI]               empty collections
    //   "providers":   [document]          posted as by addProvider
    //   "pages":       {URI: document}    namespace pages, as if PUT
    //   "scripts":     [{"method", "uri", "status", "body", "times",
    //                    "through", "headers": {name: value}}]   in order
    //   "taskQueue":   {"items": [item], "count": n,   as by setTaskQueue;
    //                   "applier": [{"item": n (from 1), "atMs": ms,
    //                                "state": S, "result": ID, "vanish": bool}]}
    //                                                the controller's applier
    //   "componentRepository": {"entries": [entry]}   the repository's entries
    //   "edits":       [{"method", "uri", "holds", "after", "target",
    //                    "document", "mode"}]   as EditRules::read, in order
    //   "virtualMedia": {"connectionLimitReached": bool, "refuseInserts": k,
    //                    "host": {"view": "cdrom" | "mount" | "none",
    //                             "images": {image URL: ISO file},
    //                             "floppies": {floppy image URL: folder},
    //                             "vendor": text, "model": text,
    //                             "volume": text}}   (SimHostMedia.h)
    //   "dateTime":    {"value": "YYYY-MM-DDTHH:MM:SSZ", "offsetForm": bool,
    //                   "available": bool}           the manager's clock
    // False with `error` set when the state is malformed (nothing is
    // half-done that a well-formed part before it did not do).
    bool loadState(const Json::Value& state, std::string& error);
    // Lays a Redfish tree written as published mockups are (vantorsim
    // --resources DIR) into the resource tree: DIR/<path>/index.json is the
    // document of "/redfish/v1/<path>/", DIR/index.json the service root.
    // A tree holding "/redfish/v1/Managers" first withdraws the built-in
    // managers, their drives and the clock (ManagerService::withdrawBuiltIns).
    // False with `error` set, and nothing laid, when the folder cannot be
    // read or a file is not a JSON object.
    bool loadResources(const std::string& folder, std::string& error);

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
    // Scripts of one method and URI answer in the order added. A script URI
    // with a query ("...?$expand=.") matches only requests carrying exactly
    // that query; one without a query matches the path whatever the query.
    void script(const std::string& method, const std::string& uri, const Scripted& answer);
    // Drops every script not yet used up.
    void clearScripts();

    // ---- The update task queue ---------------------------------------------
    // Lays the queue out anew: item i becomes the member document
    // TaskQueueUri/<i+1> (an object item gets its "@odata.id"; any other
    // value stands in "Members" as it is), linked in the order given. With
    // count >= 0 "Members@odata.count" holds that number, whatever the list.
    void setTaskQueue(const Json::Value& items, int count = -1);

    // ---- Journal -----------------------------------------------------------
    std::vector<HttpRecord> journal() const;
    // Off: requests are no longer journalled (for long runs); on by default.
    void setRecording(bool on);
    // Writes the journal as JSON lines: {"method", "uri", "session",
    // "headers" (an array of [name, value]), "body"}, oldest first. Session
    // tokens, credentials headers and login passwords show as "<hidden>".
    void writeJournal(std::ostream& out) const;

private:
    struct Answer
    {
        int status;
        std::string body;
        Headers headers;
        std::string reason = std::string();   // "" for the status's own
    };

    static bool parseRequest(const std::string& text, HttpRecord& record);
    static std::string render(const Answer& answer);
    static std::string reason(int status);
    // An answer of the service's own with a Redfish error body.
    static Answer failure(int status, const std::string& messageId, const std::string& message);
    Answer dispatch(const HttpRecord& request);
    Answer login(const HttpRecord& request);
    Answer resource(const HttpRecord& request);
    void endSession(const std::string& uri);   // a DELETE of a session URI logs it out
    bool takeScript(const HttpRecord& request, Answer& answer);
    void applyEdit(const EditRules::Edit& edit);   // SimEdits.cpp

    ResourceTree resources;
    NamespaceStore pages{resources};
    UploadStore stores;
    ManagerService managerRules{resources};
    UpdateService updateRules{resources};
    EditRules editRules;
    mutable std::mutex mutex;                         // guards every field below
    std::map<std::string, std::string> users;         // user -> password
    std::map<std::string, std::string> sessions;      // token -> session URI
    std::set<std::string> expired;                    // tokens answered 401
    bool requireSession = false;
    unsigned logins = 0;                              // successful logins
    unsigned nextSession = 1;
    std::map<std::string, std::string> redirects;     // key(URI) -> Location
    // A script with the query it is limited to.
    struct ScriptEntry
    {
        Scripted answer;
        bool anyQuery;       // the script URI had no query
        std::string query;   // the text after "?" otherwise
    };
    std::map<std::pair<std::string, std::string>, std::deque<ScriptEntry>> scripts;   // (method, key(URI))
    bool recording = true;                            // requests go into `records`
    std::vector<HttpRecord> records;
};

} // namespace sim
