/*
 * Stores JSON pages by URI and serves them only while a provider in the resource tree names a root
 * at or above them. The named roots are worked out from the tree on every call and not cached, so
 * a change of providers takes effect with the next request. covers() also accepts the roots known
 * beforehand, while handle() insists on a named one. URIs are turned into keys by
 * ResourceTree::key before they are compared or stored. The mutex is not held while the tree is
 * read.
 */
#include "SimNamespaces.h"

#include <iterator>

namespace sim {

const char* const NamespaceStore::ProvidersUri = "/redfish/v1/Providers";
const char* const NamespaceStore::LegacyProvidersUri = "/rest/v1/Providers";

// These roots only make covers() true; handle() still answers 404 below them until a provider
// names them.
NamespaceStore::NamespaceStore(const ResourceTree& resources) : tree(resources)
{
    for (const char* root : {"/redfish/v1/systems/1/zorbkavo", "/redfish/v1/systems/1/zorbserversettings",
                             "/rest/v1/systems/1/zorbkavo", "/rest/v1/systems/1/zorbserversettings"})
        roots.insert(ResourceTree::key(root));
}

// Both arguments must already be keys. The slash test keeps siblings apart: "/a/b" holds "/a/b/c"
// but not "/a/bc". The size test comes first so that the index stays inside the key.
bool NamespaceStore::within(const std::string& key, const std::string& rootKey)
{
    return key == rootKey || (key.size() > rootKey.size() && key.compare(0, rootKey.size(), rootKey) == 0
                              && key[rootKey.size()] == '/');
}

// Anything malformed is skipped rather than reported, so a null document or one without a
// "Resources" array names no roots.
std::vector<std::string> NamespaceStore::hrefsOf(const Json::Value& provider)
{
    std::vector<std::string> hrefs;
    const Json::Value resources = provider.isObject() ? provider.get("Resources", Json::Value()) : Json::Value();
    if (!resources.isArray())
        return hrefs;
    for (const Json::Value& resource : resources) {
        if (resource.isObject() && resource.get("href", Json::Value()).isString())
            hrefs.push_back(ResourceTree::key(resource["href"].asString()));
    }
    return hrefs;
}

std::vector<std::string> NamespaceStore::providerLinks() const
{
    std::vector<std::string> links;
    for (const char* collection : {ProvidersUri, LegacyProvidersUri}) {
        const Json::Value providers = tree.document(collection);
        // A collection that is absent or malformed is passed over, and the other one still counts.
        if (!providers.isObject() || !providers.isMember("Members") || !providers["Members"].isArray())
            continue;
        for (const Json::Value& link : providers["Members"]) {
            if (link.isObject() && link.get("@odata.id", Json::Value()).isString())
                links.push_back(ResourceTree::key(link["@odata.id"].asString()));
        }
    }
    return links;
}

std::vector<std::string> NamespaceStore::namedRoots() const
{
    std::vector<std::string> named;
    for (const std::string& link : providerLinks()) {
        const std::vector<std::string> hrefs = hrefsOf(tree.document(link));
        named.insert(named.end(), hrefs.begin(), hrefs.end());
    }
    return named;
}

// Call this before the provider is deleted, since it needs both the collection's link and the
// document. After the deletion, hand the result to forgetPages(), which keeps the pages of roots
// that are still named.
std::vector<std::string> NamespaceStore::rootsOfProvider(const std::string& uri) const
{
    const std::string k = ResourceTree::key(uri);
    for (const std::string& link : providerLinks()) {
        if (link == k)
            return hrefsOf(tree.document(uri));
    }
    return {};
}

void NamespaceStore::forgetPages(const std::vector<std::string>& roots)
{
    for (const std::string& root : roots) {
        // Also true when a provider names a root further up, which keeps these pages reachable.
        if (named(root))
            continue;
        std::lock_guard<std::mutex> lock(mutex);
        // erase invalidates the iterator, so the loop continues from the one it returns.
        for (auto it = pages.begin(); it != pages.end();)
            it = within(it->first, root) ? pages.erase(it) : std::next(it);
    }
}

bool NamespaceStore::named(const std::string& uri) const
{
    const std::string k = ResourceTree::key(uri);
    for (const std::string& root : namedRoots()) {
        if (within(k, root))
            return true;
    }
    return false;
}

bool NamespaceStore::covers(const std::string& uri) const
{
    const std::string k = ResourceTree::key(uri);
    {
        // The known roots are tried first; the scan of the provider documents runs only when none
        // of them matches.
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& root : roots) {
            if (within(k, root))
                return true;
        }
    }
    return named(uri);
}

ResourceTree::Result NamespaceStore::handle(const std::string& method, const std::string& uri,
                                            const Json::Value& body, bool hasBody)
{
    // Comes before the page lookup, so a stored page under an unnamed root looks the same as one
    // that never existed.
    if (!named(uri))
        return {404, Json::Value(), ""};
    const std::string k = ResourceTree::key(uri);
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = pages.find(k);
    // A missing page under a named root is not an error for GET: 204 tells it apart from the 404
    // above.
    if (method == "GET")
        return it == pages.end() ? ResourceTree::Result{204, Json::Value(), ""}
                                 : ResourceTree::Result{200, it->second, ""};
    if (method == "PUT" && hasBody) {
        // Must be read before pages[k], which creates the entry: the first PUT gives 201, the next
        // one 200.
        const bool existed = it != pages.end();
        Json::Value& page = pages[k];
        page = body;
        return {existed ? 200 : 201, page, ""};
    }
    if (method == "PATCH" && hasBody) {
        if (it == pages.end())
            return {404, Json::Value(), ""};
        // Merges into the stored page itself, so members that the body leaves out keep their
        // values.
        ResourceTree::mergePatch(it->second, body);
        return {200, it->second, ""};
    }
    // Reached only without a body, so a PATCH lacking one gets 400 even where no page exists.
    if (method == "PUT" || method == "PATCH")
        return {400, Json::Value(), ""};
    return {405, Json::Value(), ""};
}

// Widens covers() alone; requests below the new root get 404 until a provider names it.
void NamespaceStore::addRoot(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(mutex);
    roots.insert(ResourceTree::key(uri));
}

bool NamespaceStore::hasPage(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pages.count(ResourceTree::key(uri)) != 0;
}

// Returns a copy, so later writes do not change what the caller holds.
Json::Value NamespaceStore::page(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = pages.find(ResourceTree::key(uri));
    return it == pages.end() ? Json::Value() : it->second;
}

// Works without a named root; the page then stays hidden from requests until one is named.
void NamespaceStore::setPage(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    pages[ResourceTree::key(uri)] = document;
}

// Drops this one page and leaves those below it; an unknown URI does nothing.
void NamespaceStore::removePage(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(mutex);
    pages.erase(ResourceTree::key(uri));
}

} // namespace sim
