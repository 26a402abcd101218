#pragma once
// The simulated controller's Redfish resources: a generic in-memory tree of
// JSON documents keyed by URI. Collections are documents with a "Members"
// array; posting into one creates a member. The REST service of the
// simulator is built on it, so it knows nothing of particular resources.
//
// URIs match as the controller's do: without regard to letter case, a
// trailing "/" or a query; a document keeps the spelling it was first
// stored under in its links.
//
// Invariant: every stored document with a "Members" array holds
// "Members@odata.count" equal to the array's size, unless a test laid it out
// with setAsGiven (a controller whose count disagrees with its list); the
// next change through the tree makes them agree again.
//
// Thread safety: one mutex guards the tree.
#include <json/json.h>

#include <map>
#include <mutex>
#include <string>

namespace sim {

class ResourceTree
{
public:
    // Outcome of an operation: an HTTP status and the document to answer
    // with (null for none), and for a created member its URI.
    struct Result
    {
        int status = 200;
        Json::Value body;
        std::string location;
    };

    // "/a/b/" and "/a/b" and "/a/b?x=1" name the same resource: the path
    // without its query and trailing "/", spelt as given.
    static std::string normalize(const std::string& uri);
    // The lookup key of a URI: normalize in lower case.
    static std::string key(const std::string& uri);
    // True when the URI's query asks for the members inline ("$expand=.").
    static bool asksExpansion(const std::string& uri);
    // RFC 7396 merge patch: an object merges member by member (null removes
    // a member, a non-object target becomes an object first), anything else
    // (arrays included) replaces the target.
    static void mergePatch(Json::Value& target, const Json::Value& patch);
    // Sets "Members@odata.count" of a collection document to its members.
    static void keepMemberCount(Json::Value& document);

    // With `expand`, each member link of a collection is answered with the
    // member's own document (links to missing documents stay links).
    Result get(const std::string& uri, bool expand = false) const;
    // Replaces or creates the document: 200, or 201 for a new one.
    Result put(const std::string& uri, const Json::Value& document);
    // Merges the patch into the document: 200, 404 when missing.
    Result patch(const std::string& uri, const Json::Value& patch);
    // Creates a member of the collection at uri: 201 with its location, 404
    // for a missing collection, 405 for a document that is no collection.
    Result post(const std::string& uri, const Json::Value& document);
    // Removes the document and its entry in its parent collection: 200, 404.
    Result remove(const std::string& uri);

    // ---- For tests and set-up --------------------------------------------
    void set(const std::string& uri, const Json::Value& document);
    // The same without the count rule: the document is stored as it is.
    void setAsGiven(const std::string& uri, const Json::Value& document);
    // Creates an empty collection at uri.
    void addCollection(const std::string& uri);
    bool exists(const std::string& uri) const;
    Json::Value document(const std::string& uri) const;   // null when missing
    void clear();

private:
    static std::string parentOf(const std::string& uri);

    mutable std::mutex mutex;                  // guards both fields
    std::map<std::string, Json::Value> docs;   // key(URI) -> document
    unsigned nextMemberId = 1;                 // ids of posted members
};

} // namespace sim
