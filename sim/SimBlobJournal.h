#pragma once
// What the simulated BLOB store was asked, and the refusals a test scripts
// for it.
//
// Journal: one entry per listing (its first page), create, write packet,
// read packet and delete, by namespace and key, oldest first, with whether
// the store refused it. A write or read entry holds the packet's offset and
// byte count (asked, for a read); the bytes themselves are in the store
// (dump).
//
// Refusals: a create or a write of one named key (namespace and key, exact)
// is answered BLOB_STATUS_NO_SPACE, as a full controller does, a read
// BLOB_STATUS_FAILED, for the next `times` requests (-1: for ever); requests
// of other keys pass. The REST state file (vantorsim --rest-state) may lay
// them out:
//
//   "blobs": {"refusals": [{"namespace": "tmp", "key": "K",
//                           "operation": "create" | "write" | "read",
//                           "times": N}]}
//
// ("times" defaults to 1.) BLOBs themselves may be laid out there too
// (loadBlobKeys):
//
//   "blobs": {"keys": [{"namespace": "tmp", "key": "K", "file": PATH}]}
//
// Thread safety: one mutex guards the entries, the refusals and the observer.
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

class BlobStore;

class BlobJournal
{
public:
    enum class Operation { List, Create, Write, Read, Delete };

    struct Entry
    {
        Operation operation = Operation::List;
        std::string ns;        // BLOB namespace
        std::string key;       // empty for a listing
        uint32_t offset = 0;   // Write, Read: where the packet's bytes go or come from
        uint32_t bytes = 0;    // Write: how many bytes the packet carries; Read: how many it asks
        bool refused = false;  // the store answered with a refusal or an error
    };

    // Keeps the entry, then hands it to the observer (outside the lock), so
    // that a test can act at a known point of a transfer.
    void record(const Entry& entry);
    void setObserver(std::function<void(const Entry&)> observer);
    std::vector<Entry> entries() const;
    // The entries of one operation on one key (all keys of the namespace when
    // `key` is empty).
    std::vector<Entry> entries(Operation operation, const std::string& ns, const std::string& key = "") const;
    void clear();
    // Off for long runs (benchmarks), which would otherwise fill memory;
    // refusals and the observer still act.
    void setRecording(bool on);
    // One line per entry: "<operation> namespace=N key=K[ offset=O bytes=B][ refused]".
    void write(std::ostream& out) const;

    // Refuses the next `times` creates, writes or reads of the key (-1: all
    // of them).
    void refuse(Operation operation, const std::string& ns, const std::string& key, int times = 1);
    void clearRefusals();
    // True, consuming one use, when this request is to be refused.
    bool takeRefusal(Operation operation, const std::string& ns, const std::string& key);
    // The "blobs" member of a REST state; false with `error` set when it is
    // not of the form above (nothing is taken then).
    bool loadState(const Json::Value& blobs, std::string& error);

    static const char* name(Operation operation);

private:
    struct Refusal
    {
        Operation operation;
        std::string ns, key;
        int times;   // uses left; -1 for ever
    };

    mutable std::mutex m_mutex;      // guards both lists
    std::vector<Entry> m_entries;    // oldest first
    bool m_recording = true;         // entries are kept
    std::vector<Refusal> m_refusals; // in the order they were scripted
    std::function<void(const Entry&)> m_observer;   // null: none
};

// The "keys" member of a REST state's "blobs": BLOBs laid out before the
// first request, each {"namespace", "key", "file"} holding the bytes of the
// local file. False with `error` set when it is not of that form or a file
// cannot be read (nothing is stored then).
bool loadBlobKeys(BlobStore& store, const Json::Value& blobs, std::string& error);

// Writes each BLOB of the namespace as a file named by its key into the
// folder (made when missing); keys that are no plain file name ("", ".",
// "..", holding "/") are passed over. False when the folder or a file
// cannot be written.
bool dumpBlobNamespace(const BlobStore& store, const std::string& ns, const std::string& folder);

} // namespace sim
