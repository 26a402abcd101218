#pragma once
// Edits between reads: rules by which the simulated controller changes a
// document of its own accord at a chosen point of a test's traffic, as the
// infrastructure manager does when it writes its server settings while the
// program works. A rule reads "after the N-th answered request matching
// (method, URI), merge or replace the document at URI U with D", so that a
// test places a change exactly between two of the program's requests without
// a racing thread.
//
// Matching: the method exactly ("" for any), the URI as the service matches
// URIs (without regard to case, a trailing "/" or a query), and, when the
// rule names one, a text the request's body holds (such as the message ID of
// one progress write among the many PATCHes of a page). Every answered
// request counts, whatever its status, scripted answers included.
// A rule fires once, right after the answer of its N-th match is made and
// before the next request is read; rules due at the same request fire in the
// order added.
//
// The edit: at a namespace page or a resource of the tree, whichever the URI
// names. "merge" is an RFC 7396 merge patch (a page or resource that does not
// exist yet is created); "replace" stores D as the whole document, and a
// null D removes it (a page GET then answers 204, a resource 404). A removed
// provider takes the pages of the roots no other provider names along, as
// its DELETE does: so the engine's flash of the controller loses the tool's
// provider.
//
// Thread safety: one mutex guards the rules and their counts.
#include <json/json.h>

#include <mutex>
#include <string>
#include <vector>

namespace sim {

class EditRules
{
public:
    struct Edit
    {
        std::string method;     // of the request counted; "" for any
        std::string uri;        // of the request counted
        int after = 1;          // the N-th match fires it (N >= 1)
        std::string target;     // URI U of the document edited
        Json::Value document;   // D
        bool merge = true;      // merge D into U; false: replace U by D
        std::string bodyHolds{};  // a text the counted request's body holds; "" for any
    };

    void add(const Edit& edit);
    // Counts an answered request and hands out the edits now due (each only
    // once); the rules used up are dropped.
    std::vector<Edit> answered(const std::string& method, const std::string& uri, const std::string& body);
    // Rules still waiting.
    size_t pending() const;
    void clear();

    // One rule of a REST state file: {"method", "uri", "holds", "after",
    // "target", "document", "mode": "merge" | "replace"}; "uri" and "target"
    // are required, "holds" defaults to "" (any body), "after" to 1 and must
    // be at least 1, "mode" to "merge". False when a field is missing or of
    // the wrong type.
    static bool read(const Json::Value& entry, Edit& edit);

private:
    struct Rule
    {
        Edit edit;
        int seen = 0;   // matching requests answered so far
    };

    mutable std::mutex mutex;   // guards `rules`
    std::vector<Rule> rules;
};

} // namespace sim
