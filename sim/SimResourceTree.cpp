/*
 * Keeps JSON documents in one map under a lowercased URI without query or trailing slashes, and
 * gives them Redfish-like GET, PUT, PATCH, POST and DELETE behaviour. Methods that touch the map
 * lock the tree's mutex for their whole run and hand out copies. That mutex is not recursive, so
 * they share just the helpers that take no lock. The usual writes bring a collection's member
 * count in line with its list, while setAsGiven leaves the count it is given.
 */
#include "SimResourceTree.h"

#include "RedfishNames.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {
// Read without the non-const operator[], which would add a null member.
bool isCollection(const Json::Value& document)
{
    return document.isObject() && document.isMember("Members") && document["Members"].isArray();
}
} // namespace

std::string ResourceTree::normalize(const std::string& uri)
{
    // "/a/b//?x" becomes "/a/b", while an empty URI or a bare query becomes "/". Letter case is
    // kept, since post builds new member URIs from this form.
    std::string path = uri.substr(0, uri.find('?'));
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path.empty() ? "/" : path;
}

std::string ResourceTree::key(const std::string& uri)
{
    std::string path = normalize(uri);
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return path;
}

bool ResourceTree::asksExpansion(const std::string& uri)
{
    const size_t query = uri.find('?');
    if (query == std::string::npos)
        return false;
    // The added "&" at both ends lets the parameter be matched whole wherever it stands:
    // "$top=1&$expand=." becomes "&$top=1&$expand=.&", while "$expand=.x" does not match.
    const std::string text = "&" + uri.substr(query + 1) + "&";
    return text.find("&$expand=.&") != std::string::npos || text.find("&%24expand=.&") != std::string::npos;
}

std::string ResourceTree::parentOf(const std::string& uri)
{
    // Expects a URI without trailing slash, such as a key: "/a/b" gives "/a", and "/a" gives "/".
    const size_t slash = uri.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : uri.substr(0, slash);
}

void ResourceTree::mergePatch(Json::Value& target, const Json::Value& patch)
{
    // A patch that is not an object, arrays included, replaces the target whole. Objects merge by
    // member: {"A":1,"B":{"C":2,"D":3}} patched with {"B":{"C":null,"E":4}} becomes
    // {"A":1,"B":{"D":3,"E":4}}.
    if (!patch.isObject()) {
        target = patch;
        return;
    }
    if (!target.isObject())
        target = Json::Value(Json::objectValue);
    for (const std::string& name : patch.getMemberNames()) {
        if (patch[name].isNull())
            target.removeMember(name);
        else
            mergePatch(target[name], patch[name]);
    }
}

void ResourceTree::keepMemberCount(Json::Value& document)
{
    if (isCollection(document))
        document[RedfishNames::kMembersOdataCount] = document["Members"].size();
}

ResourceTree::Result ResourceTree::get(const std::string& uri, bool expand) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(key(uri));
    if (it == docs.end())
        return {404, Json::Value(), ""};
    // Expansion works on this copy, so the stored collection keeps its links. It goes one level
    // deep, and a link whose target is not in the tree stays a link.
    Json::Value body = it->second;
    if (expand && isCollection(body)) {
        for (Json::Value& member : body["Members"]) {
            if (!member.isObject() || !member.isMember("@odata.id") || !member["@odata.id"].isString())
                continue;
            const auto inlined = docs.find(key(member["@odata.id"].asString()));
            if (inlined != docs.end())
                member = inlined->second;
        }
    }
    return {200, body, ""};
}

ResourceTree::Result ResourceTree::put(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] creates a null entry for a new URI, which is how creation (201) is told from
    // replacement (200). The parent collection's "Members" is not touched.
    Json::Value& stored = docs[key(uri)];
    const bool existed = !stored.isNull();
    stored = document;
    keepMemberCount(stored);
    return {existed ? 200 : 201, stored, ""};
}

ResourceTree::Result ResourceTree::patch(const std::string& uri, const Json::Value& patchDoc)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(key(uri));
    if (it == docs.end())
        return {404, Json::Value(), ""};
    mergePatch(it->second, patchDoc);
    keepMemberCount(it->second);
    return {200, it->second, ""};
}

ResourceTree::Result ResourceTree::post(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(key(uri));
    if (it == docs.end())
        return {404, Json::Value(), ""};
    Json::Value& collection = it->second;
    if (!isCollection(collection))
        return {405, Json::Value(), ""};
    // One counter serves the whole tree, so numbers do not restart in each collection.
    const std::string id = std::to_string(nextMemberId++);
    const std::string path = normalize(uri);
    // The root path is dropped so that a member of "/" becomes "/7" and not "//7".
    const std::string member = (path == "/" ? "" : path) + "/" + id;
    Json::Value created = document;
    if (created.isObject()) {
        // An "Id" the caller supplied is kept, but "@odata.id" is overwritten because it must
        // match the URI under which the document is stored.
        if (!created.isMember("Id"))
            created["Id"] = id;
        created["@odata.id"] = member;
    }
    Json::Value link;
    link["@odata.id"] = member;
    collection["Members"].append(link);
    keepMemberCount(collection);
    docs[key(member)] = created;
    return {201, created, member};
}

ResourceTree::Result ResourceTree::remove(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string k = key(uri);
    if (docs.erase(k) == 0)
        return {404, Json::Value(), ""};
    // k is already a key, so its parent is one too and can be looked up directly. The parent's
    // list is rebuilt without links to k; members that are not objects are kept, as are documents
    // stored below the removed URI.
    const auto parent = docs.find(parentOf(k));
    if (parent != docs.end() && isCollection(parent->second)) {
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& m : parent->second["Members"]) {
            if (!m.isObject() || key(m.get("@odata.id", "").asString()) != k)
                kept.append(m);
        }
        parent->second["Members"] = kept;
        keepMemberCount(parent->second);
    }
    return {200, Json::Value(Json::objectValue), ""};
}

void ResourceTree::set(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value& stored = docs[key(uri)];
    stored = document;
    keepMemberCount(stored);
}

void ResourceTree::setAsGiven(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    docs[key(uri)] = document;
}

void ResourceTree::addCollection(const std::string& uri)
{
    // Anything already stored at the URI is replaced by the empty collection. set takes the lock
    // itself and adds the count of 0.
    Json::Value collection(Json::objectValue);
    collection["@odata.id"] = normalize(uri);
    collection["Members"] = Json::Value(Json::arrayValue);
    set(uri, collection);
}

bool ResourceTree::exists(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return docs.count(key(uri)) != 0;
}

Json::Value ResourceTree::document(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(key(uri));
    // Null stands for an absent URI; exists tells that apart from a stored null.
    return it == docs.end() ? Json::Value() : it->second;
}

void ResourceTree::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The member counter is left alone, so numbers used before are not given out again.
    docs.clear();
}

} // namespace sim
