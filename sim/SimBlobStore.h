#pragma once
// The simulated controller's BLOB store: named binary objects in namespaces,
// shared by every channel of the controller. It answers the BLOB command
// (create, write, get info, read, delete, finalise, and the Redfish
// operation that carries an HTTP/1.1 text) and the legacy key listing.
//
// Thread safety: one mutex guards the whole store; the Redfish handler is
// called without it, so it may use the store itself.
#include "SimBlobJournal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class BlobStore
{
public:
    // One BLOB: its 368-byte header (the entity tag lives inside) and data.
    struct Blob
    {
        std::vector<uint8_t> header;
        std::string data;
        bool finalized = false;
    };

    // Answers a Redfish request text with the response text.
    using RedfishHandler = std::function<std::string(const std::string& request)>;

    // Handles one plain BLOB command packet (0x11C) and writes the response
    // packet (header echoed, status at 8) into `response`; returns its length.
    size_t handleBlobCommand(const uint8_t* request, size_t length, uint8_t* response, size_t room);
    // Handles one plain legacy listing packet (0x108) the same way.
    size_t handleLegacyList(const uint8_t* request, size_t length, uint8_t* response, size_t room);

    void setRedfishHandler(RedfishHandler handler);
    // Places every Redfish answer in a BLOB, small ones too.
    void setForceBlobResponses(bool on);
    // The next `count` listings are answered "busy".
    void setBusyListings(int count);

    // ---- For tests ---------------------------------------------------------
    // Listings, creates, writes and deletes asked of the store, and the
    // refusals scripted for it.
    BlobJournal& journal() { return m_journal; }
    const BlobJournal& journal() const { return m_journal; }
    void put(const std::string& ns, const std::string& key, const std::string& data,
             const std::string& etag = "00000000");
    bool get(const std::string& ns, const std::string& key, std::string& data) const;
    bool exists(const std::string& ns, const std::string& key) const;
    std::string etagOf(const std::string& ns, const std::string& key) const;
    std::vector<std::string> keys(const std::string& ns) const;
    size_t count() const;   // BLOBs in every namespace
    void clear();

private:
    using Key = std::pair<std::string, std::string>;   // namespace, key

    uint32_t create(const uint8_t* request);
    uint32_t write(const uint8_t* request, size_t length);
    uint32_t getInfo(const uint8_t* request, uint8_t* response, size_t room, size_t& used);
    uint32_t read(const uint8_t* request, uint8_t* response, size_t room, size_t& used);
    uint32_t remove(const uint8_t* request);
    uint32_t finalize(const uint8_t* request);
    uint32_t redfish(const uint8_t* request, size_t length, uint8_t* response, size_t room, size_t& used);
    // The journal's entry of a create, write or delete answered `status`.
    void record(const uint8_t* request, uint32_t status);
    // A refusal is scripted for the key the request names (consumed).
    bool refused(BlobJournal::Operation operation, const uint8_t* request);
    // The BLOB a request names, or null (mutex held).
    Blob* find(const uint8_t* request);
    // The BLOB a request names if its tag matches the request's If-Match
    // field at offset `ifMatch`; otherwise null, with `status` telling why
    // (mutex held).
    Blob* findMatching(const uint8_t* request, size_t ifMatch, uint32_t& status);

    mutable std::mutex mutex;             // guards every field below
    std::map<Key, Blob> blobs;            // in namespace and key order
    RedfishHandler redfishHandler;        // null: the Redfish operation fails
    bool forceBlobResponses = false;
    int busyListings = 0;
    size_t maxBlobSize = 64u << 20;
    BlobJournal m_journal;                // locked on its own
};

// A fixed-size NUL-padded text field of a packet, at most field - 1 bytes.
std::string fieldText(const uint8_t* field, size_t size);

} // namespace sim
