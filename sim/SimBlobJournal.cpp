/*
 * Keeps a log of the requests made to the simulated BLOB store and holds the scripted refusals
 * that make some of them fail. The store asks takeRefusal before it acts and calls record once the
 * status is known; tests script refusals through refuse or loadState and look at the log through
 * entries or write. Members that touch the shared lists take the one non-recursive mutex
 * themselves, so none may call another while holding it. The two free functions carry BLOB
 * contents between local files and the store.
 */
#include "SimBlobJournal.h"

#include "SimBlobStore.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace sim {

namespace {

// Only the three operations that can be refused have a word here; "list" and "delete" return false
// and leave the output unset.
bool operationOf(const std::string& word, BlobJournal::Operation& operation)
{
    if (word == "create")
        operation = BlobJournal::Operation::Create;
    else if (word == "write")
        operation = BlobJournal::Operation::Write;
    else if (word == "read")
        operation = BlobJournal::Operation::Read;
    else
        return false;
    return true;
}

// The key is appended to the dump folder's path, so a slash or a dot name would lead out of that
// folder.
bool plainFileName(const std::string& key)
{
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos;
}

} // namespace

const char* BlobJournal::name(Operation operation)
{
    switch (operation) {
    case Operation::List: return "list";
    case Operation::Create: return "create";
    case Operation::Write: return "write";
    case Operation::Read: return "read";
    case Operation::Delete: return "delete";
    }
    return "?";
}

// The observer is copied under the lock and called after it is released, so it may call back into
// the journal without deadlock. A call already under way can therefore still reach an observer
// that setObserver has just replaced.
void BlobJournal::record(const Entry& entry)
{
    std::function<void(const Entry&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_recording)
            m_entries.push_back(entry);
        observer = m_observer;
    }
    if (observer)
        observer(entry);
}

void BlobJournal::setObserver(std::function<void(const Entry&)> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

std::vector<BlobJournal::Entry> BlobJournal::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<BlobJournal::Entry> BlobJournal::entries(Operation operation, const std::string& ns,
                                                     const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Entry> found;
    for (const Entry& e : m_entries)
        if (e.operation == operation && e.ns == ns && (key.empty() || e.key == key))
            found.push_back(e);
    return found;
}

void BlobJournal::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

void BlobJournal::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = on;
}

// Walks the copy that entries() returns, so a slow stream does not hold up requests being
// recorded.
void BlobJournal::write(std::ostream& out) const
{
    for (const Entry& e : entries()) {
        out << name(e.operation) << " namespace=" << e.ns;
        if (e.operation != Operation::List)
            out << " key=" << e.key;
        if (e.operation == Operation::Write || e.operation == Operation::Read)
            out << " offset=" << e.offset << " bytes=" << e.bytes;
        out << (e.refused ? " refused\n" : "\n");
    }
}

void BlobJournal::refuse(Operation operation, const std::string& ns, const std::string& key, int times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals.push_back({operation, ns, key, times});
}

void BlobJournal::clearRefusals()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusals.clear();
}

// The first matching refusal with uses left wins. One scripted with times 2 goes 2, 1, 0 and is
// then skipped, though it stays in the list, so a later refusal of the same key takes over. A
// negative count is not decremented and so does not run out.
bool BlobJournal::takeRefusal(Operation operation, const std::string& ns, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Refusal& r : m_refusals) {
        if (r.operation != operation || r.ns != ns || r.key != key || r.times == 0)
            continue;
        if (r.times > 0)
            --r.times;
        return true;
    }
    return false;
}

bool BlobJournal::loadState(const Json::Value& blobs, std::string& error)
{
    // The message is set ahead of the checks, so that each early return leaves it in place;
    // success clears it.
    error = "\"blobs\" may hold \"refusals\": a list of {\"namespace\", \"key\", \"operation\" (\"create\", "
            "\"write\" or \"read\"), \"times\" (a number, -1 for ever)}";
    if (!blobs.isObject())
        return false;
    const Json::Value list = blobs.get("refusals", Json::Value(Json::arrayValue));
    if (!list.isArray())
        return false;
    std::vector<Refusal> read;
    for (const Json::Value& r : list) {
        Operation operation;
        // The object test must come first, as the lookups by name need an object. A missing member
        // reads as null, which is no string, and fails the form.
        if (!r.isObject() || !r["namespace"].isString() || !r["key"].isString() || !r["operation"].isString()
            || !operationOf(r["operation"].asString(), operation))
            return false;
        const Json::Value times = r.get("times", 1);
        if (!times.isInt() || times.asInt() < -1)
            return false;
        read.push_back({operation, r["namespace"].asString(), r["key"].asString(), times.asInt()});
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Appended in one step after the whole list has passed, behind refusals that are already
    // there.
    m_refusals.insert(m_refusals.end(), read.begin(), read.end());
    error.clear();
    return true;
}

bool loadBlobKeys(BlobStore& store, const Json::Value& blobs, std::string& error)
{
    error = "\"blobs\" may hold \"keys\": a list of {\"namespace\", \"key\", \"file\" (a readable file)}";
    // A "blobs" that is no object becomes a null value here and fails the array test; an object
    // without "keys" gives an empty list and succeeds.
    const Json::Value list = blobs.isObject() ? blobs.get("keys", Json::Value(Json::arrayValue)) : Json::Value();
    if (!list.isArray())
        return false;
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> read;
    for (const Json::Value& k : list) {
        if (!k.isObject() || !k["namespace"].isString() || !k["key"].isString() || !k["file"].isString()
            || k["namespace"].asString().empty() || k["key"].asString().empty())
            return false;
        std::ifstream in(k["file"].asString(), std::ios::binary);
        if (!in.is_open())
            return false;
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read.push_back({{k["namespace"].asString(), k["key"].asString()}, std::move(data)});
    }
    // Stored only after each file has been read. Of two items with the same namespace and key, the
    // later one stays, since put overwrites.
    for (const auto& blob : read)
        store.put(blob.first.first, blob.first.second, blob.second);
    error.clear();
    return true;
}

bool dumpBlobNamespace(const BlobStore& store, const std::string& ns, const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    bool ok = true;
    // The keys are a snapshot; one deleted before its get is passed over and does not count as a
    // failure.
    for (const std::string& key : store.keys(ns)) {
        std::string data;
        if (!plainFileName(key) || !store.get(ns, key, data))
            continue;
        std::ofstream out(folder + "/" + key, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        // One failed file makes the result false, but the remaining keys are still written.
        ok = ok && bool(out);
    }
    return ok;
}

} // namespace sim
