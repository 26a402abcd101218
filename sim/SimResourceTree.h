#pragma once
// The simulated controller's Redfish resources: a generic in-memory tree of
// JSON documents keyed by URI. Collections are documents with a "Members"
// array; posting into one creates a member. The REST service of the
// simulator is built on it, so it knows nothing of particular resources.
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

    // "/a/b/" and "/a/b" and "/a/b?x=1" name the same resource.
    static std::string normalize(const std::string& uri);

    Result get(const std::string& uri) const;
    // Replaces or creates the document: 200, or 201 for a new one.
    Result put(const std::string& uri, const Json::Value& document);
    // Merges the patch into the document (a null member removes it): 200,
    // 404 when missing.
    Result patch(const std::string& uri, const Json::Value& patch);
    // Creates a member of the collection at uri: 201 with its location, 404
    // for a missing collection, 405 for a document that is no collection.
    Result post(const std::string& uri, const Json::Value& document);
    // Removes the document and its entry in its parent collection: 200, 404.
    Result remove(const std::string& uri);

    // ---- For tests and set-up --------------------------------------------
    void set(const std::string& uri, const Json::Value& document);
    // Creates an empty collection at uri.
    void addCollection(const std::string& uri);
    bool exists(const std::string& uri) const;
    Json::Value document(const std::string& uri) const;   // null when missing
    void clear();

private:
    static void merge(Json::Value& target, const Json::Value& patch);
    static std::string parentOf(const std::string& uri);

    mutable std::mutex mutex;                  // guards both fields
    std::map<std::string, Json::Value> docs;   // normalised URI -> document
    unsigned nextMemberId = 1;                 // ids of posted members
};

} // namespace sim
