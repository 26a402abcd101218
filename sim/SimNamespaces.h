#pragma once
// The controller's provider namespaces: the pages an external provider keeps
// in the controller (the tool's own namespaces and the infrastructure
// manager's server settings). A namespace root is known to the controller
// beforehand or named by a provider; a provider names its roots by the
// "Resources" hrefs of its document in a providers collection of the
// resource tree, so that a provider posted there (or set up by a test) names
// them at once and a deleted one stops naming them.
//
// A request for a URI at or below a root:
//   root not named by any provider   every method 404
//   GET    page never PUT 204 (no body), else 200 with the page
//   PUT    201 for a new page, 200 after that, with the page
//   PATCH  RFC 7396 merge, 200 with the page; 404 for a page never PUT
//   POST, DELETE                      405
// No write is answered 204. Pages keep their content while their root is
// not named, hidden behind the 404, except when the provider that named the
// root is deleted: then the pages of every root no other provider names go
// with it.
//
// Thread safety: one mutex guards roots and pages; the providers are read
// from the tree, which has its own.
#include "SimResourceTree.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sim {

class NamespaceStore
{
public:
    // The providers collections scanned for "Resources" hrefs.
    static const char* const ProvidersUri;         // "/redfish/v1/Providers"
    static const char* const LegacyProvidersUri;   // "/rest/v1/Providers"

    // Knows the tool's and the manager's roots of both URI forms
    // ("/redfish/v1/systems/1/zorbkavo", ".../zorbserversettings" and their
    // "/rest/v1/" forms); providers are read from `tree`.
    explicit NamespaceStore(const ResourceTree& tree);

    // The URI lies at or below a known or named root.
    bool covers(const std::string& uri) const;
    // Answers a request for a covered URI; `body` is read only when `hasBody`.
    ResourceTree::Result handle(const std::string& method, const std::string& uri, const Json::Value& body,
                                bool hasBody);

    // The roots named by the provider at `uri`; none when the URI is no
    // member of a providers collection.
    std::vector<std::string> rootsOfProvider(const std::string& uri) const;
    // Drops the pages of those roots that no provider names any more.
    void forgetPages(const std::vector<std::string>& roots);

    // ---- For tests and set-up --------------------------------------------
    void addRoot(const std::string& uri);
    // The root named by a provider right now (at or above the URI).
    bool named(const std::string& uri) const;
    bool hasPage(const std::string& uri) const;
    Json::Value page(const std::string& uri) const;   // null when never PUT
    void setPage(const std::string& uri, const Json::Value& document);
    // The page is gone: GET answers 204 again.
    void removePage(const std::string& uri);

private:
    std::vector<std::string> namedRoots() const;   // keys of the hrefs of every provider
    static std::vector<std::string> hrefsOf(const Json::Value& provider);   // keys of its "Resources" hrefs
    std::vector<std::string> providerLinks() const;   // keys of every providers collection's members
    static bool within(const std::string& key, const std::string& rootKey);

    const ResourceTree& tree;
    mutable std::mutex mutex;                  // guards both fields
    std::set<std::string> roots;               // keys of the known roots
    std::map<std::string, Json::Value> pages;  // key(URI) -> page
};

} // namespace sim
