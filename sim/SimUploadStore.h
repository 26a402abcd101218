#pragma once
// The controller's stores of provider message registries and namespace
// schemas ("/redfish/v1/registrystore/...", "/redfish/v1/schemastore/..."
// and their "/rest/v1/" forms). A provider uploads each document whole and
// compressed:
//
//   PUT    needs "Content-Encoding: gzip" and a body that inflates to a JSON
//          object: 201 for a new document, 200 after that, with the
//          document; anything else 400 (another Content-Type is refused
//          with 415 before the store sees the request)
//   GET    200 with the document, 404 for one never PUT
//   others 405
//
// Documents are kept inflated, as tests read them.
//
// Thread safety: one mutex guards the documents.
#include "SimResourceTree.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class UploadStore
{
public:
    // The URI lies in one of the stores.
    static bool covers(const std::string& uri);
    // `body` is the inflated body parsed, read only when `hasBody`.
    ResourceTree::Result handle(const std::string& method, const std::string& uri,
                                const std::string& contentEncoding, const Json::Value& body, bool hasBody);

    // ---- For tests -----------------------------------------------------------
    Json::Value stored(const std::string& uri) const;   // null when never PUT
    std::vector<std::string> uris() const;             // keys of the stored documents

private:
    mutable std::mutex mutex;                   // guards `documents`
    std::map<std::string, Json::Value> documents;   // key(URI) -> document
};

} // namespace sim
