/*
 * Keeps uploaded JSON documents in a map by URI key and answers GET and PUT on them. handle does
 * not test whether the URI lies in a store; that is what covers tells a caller beforehand.
 */
#include "SimUploadStore.h"

#include <cstring>
#include <strings.h>

namespace sim {

bool UploadStore::covers(const std::string& uri)
{
    const std::string k = ResourceTree::key(uri);
    for (const char* store : {"/redfish/v1/registrystore/", "/redfish/v1/schemastore/", "/rest/v1/registrystore/",
                              "/rest/v1/schemastore/"}) {
        // The prefixes must be in lower case, as key() is. It also drops a trailing "/", so the
        // store's own URI does not match, while a document below it does.
        if (k.compare(0, strlen(store), store) == 0)
            return true;
    }
    return false;
}

ResourceTree::Result UploadStore::handle(const std::string& method, const std::string& uri,
                                         const std::string& contentEncoding, const Json::Value& body, bool hasBody)
{
    const std::string k = ResourceTree::key(uri);
    std::lock_guard<std::mutex> lock(mutex);
    if (method == "GET") {
        const auto it = documents.find(k);
        return it == documents.end() ? ResourceTree::Result{404, Json::Value(), ""}
                                     : ResourceTree::Result{200, it->second, ""};
    }
    if (method != "PUT")
        return {405, Json::Value(), ""};
    // The coding's name is compared without regard to case, and body is looked at only after
    // hasBody.
    if (strcasecmp(contentEncoding.c_str(), "gzip") != 0 || !hasBody || !body.isObject())
        return {400, Json::Value(), ""};
    // Must be read before the assignment below, which creates the entry and would turn a 201 into
    // 200.
    const bool existed = documents.count(k) != 0;
    documents[k] = body;
    return {existed ? 200 : 201, body, ""};
}

Json::Value UploadStore::stored(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = documents.find(ResourceTree::key(uri));
    return it == documents.end() ? Json::Value() : it->second;
}

std::vector<std::string> UploadStore::uris() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> keys;
    for (const auto& d : documents)
        keys.push_back(d.first);
    return keys;
}

} // namespace sim
