/*
 * Answers request packets against BLOBs held in memory under a namespace and a key.
 * handleBlobCommand picks a handler by the operation byte; the handler fills in any payload and
 * returns a status, which is then journaled and stamped on the answer. Scripted refusals are asked
 * for before the store's mutex is taken, and the journal is told after it is released, so an
 * observer may use the store. The lookup helpers expect the caller to hold the mutex, while the
 * public accessors at the end take it themselves. Listings come through a separate entry point
 * that returns the keys page by page.
 */
#include "SimBlobStore.h"

#include "BlobWire.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
// A sealed answer gains a 16-byte tag, so a plain answer stays within this.
constexpr size_t kMaxPlainAnswer = VESK_MAX_PACKET - VESK_GCM_TAG_SIZE;


// The entity tag inside a header.
std::string headerEtag(const std::vector<uint8_t>& header)
{
    return fieldText(header.data() + BLOB_HDR_OFF_ETAG, BLOB_HDR_ETAG_FIELD);
}

// Clearing the whole field first removes the tail of a longer old tag. At most one byte less than
// the field is copied, so the text stays NUL-terminated and a longer tag is cut.
void setHeaderEtag(std::vector<uint8_t>& header, const std::string& etag)
{
    uint8_t* field = header.data() + BLOB_HDR_OFF_ETAG;
    memset(field, 0, BLOB_HDR_ETAG_FIELD);
    memcpy(field, etag.data(), std::min<size_t>(etag.size(), BLOB_HDR_ETAG_FIELD - 1));
}

std::vector<uint8_t> defaultHeader(const std::string& etag)
{
    // The zero fill supplies the terminating NULs: the lengths copied below (16, 8 and 9) cover
    // just the characters.
    std::vector<uint8_t> header(BLOB_HEADER_SIZE, 0);
    vesk_put32(header.data(), 2);
    memcpy(header.data() + BLOB_HDR_OFF_CONTENT_TYPE, "application/json", 16);
    memcpy(header.data() + BLOB_HDR_OFF_CONTENT_ENCODING, "identity", 8);
    memcpy(header.data() + BLOB_HDR_OFF_CREATOR, "simulator", 9);
    setHeaderEtag(header, etag);
    return header;
}

// An optional tag field: empty when not given (zero) or filled with 0xFF.
std::string tagField(const uint8_t* field)
{
    if (field[0] == 0xFF)
        return std::string();
    return fieldText(field, BLOB_TAG_FIELD);
}

// The if-match test: an absent tag always matches.
bool tagMatches(const uint8_t* field, const BlobStore::Blob& blob)
{
    const std::string tag = tagField(field);
    return tag.empty() || tag == headerEtag(blob.header);
}

// Copies the request's header, then overwrites length and status; the length sits at offset 0, so
// it must be written after the copy. The two buffers must not overlap. Returns the length so that
// callers can return the result directly.
size_t answer(const uint8_t* request, uint8_t* response, uint32_t status, size_t length)
{
    memcpy(response, request, VESK_HEADER_SIZE);
    vesk_put16(response, static_cast<uint16_t>(length));
    vesk_put32(response + VESK_OFF_STATUS, status);
    return length;
}
} // namespace

// Reads up to the first NUL and at most size - 1 characters, so a field without a NUL loses its
// last byte: "abcd" in a field of 4 gives "abc". The same cut applies to stored names and
// looked-up ones, so they still agree.
std::string fieldText(const uint8_t* field, size_t size)
{
    size_t n = 0;
    while (n + 1 < size && field[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void BlobStore::setRedfishHandler(RedfishHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    redfishHandler = std::move(handler);
}

// When on, redfish() puts its answer in a BLOB even if the text would fit in the packet.
void BlobStore::setForceBlobResponses(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    forceBlobResponses = on;
}

// Each listing answered busy uses up one of the count; zero or less means none are.
void BlobStore::setBusyListings(int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    busyListings = count;
}

size_t BlobStore::handleBlobCommand(const uint8_t* request, size_t length, uint8_t* response, size_t room)
{
    room = std::min(room, kMaxPlainAnswer);
    // Zeroes the whole answer so that bytes a handler doesn't set hold nothing left from an
    // earlier packet. The request is read afterwards, so it must lie in another buffer.
    memset(response, 0, room);
    // The room test here is what lets read() subtract its data offset from room without wrapping.
    // A request turned away at this point is not journaled.
    if (length < BLOB_REQ_SIZE || room < BLOB_READ_RSP_OFF_DATA)
        return answer(request, response, BLOB_STATUS_FAILED, 12);
    // The length of an answer without payload. Handlers raise it only on success, so a failed
    // request goes back with this length.
    size_t used = 12;
    uint32_t status;
    switch (request[BLOB_OFF_OPERATION]) {
    case BLOB_OP_CREATE: status = create(request); break;
    case BLOB_OP_WRITE: status = write(request, length); break;
    case BLOB_OP_GETINFO: status = getInfo(request, response, room, used); break;
    case BLOB_OP_READ: status = read(request, response, room, used); break;
    case BLOB_OP_DELETE: status = remove(request); break;
    case BLOB_OP_FINALIZE: status = finalize(request); break;
    case BLOB_OP_REDFISH: status = redfish(request, length, response, room, used); break;
    default: status = BLOB_STATUS_FAILED; break;
    }
    // The handler has finished and let go of the mutex, so an observer called from here sees the
    // store with the request's effect applied, before the answer is returned.
    record(request, status);
    return answer(request, response, status, used);
}

void BlobStore::record(const uint8_t* request, uint32_t status)
{
    BlobJournal::Entry entry;
    switch (request[BLOB_OFF_OPERATION]) {
    case BLOB_OP_CREATE: entry.operation = BlobJournal::Operation::Create; break;
    case BLOB_OP_WRITE:
        entry.operation = BlobJournal::Operation::Write;
        entry.offset = vesk_get32(request + BLOB_WRITE_OFF_OFFSET);
        entry.bytes = vesk_get32(request + BLOB_WRITE_OFF_LENGTH);
        break;
    case BLOB_OP_READ:
        entry.operation = BlobJournal::Operation::Read;
        entry.offset = vesk_get32(request + BLOB_READ_OFF_OFFSET);
        entry.bytes = vesk_get32(request + BLOB_READ_OFF_LENGTH);
        break;
    case BLOB_OP_DELETE: entry.operation = BlobJournal::Operation::Delete; break;
    // The info, finalize and Redfish operations, and unknown ones, leave no entry.
    default: return;
    }
    entry.ns = fieldText(request + BLOB_OFF_NAMESPACE, BLOB_NAMESPACE_FIELD);
    entry.key = fieldText(request + BLOB_OFF_KEY, BLOB_KEY_FIELD);
    // Any status but OK counts, so a missing BLOB or a tag mismatch is marked as refused just like
    // a scripted refusal.
    entry.refused = status != BLOB_STATUS_OK;
    m_journal.record(entry);
}

// Uses up one scripted refusal when it matches. The callers ask before looking for the BLOB, so a
// use is spent even if the key does not exist.
bool BlobStore::refused(BlobJournal::Operation operation, const uint8_t* request)
{
    return m_journal.takeRefusal(operation, fieldText(request + BLOB_OFF_NAMESPACE, BLOB_NAMESPACE_FIELD),
                                 fieldText(request + BLOB_OFF_KEY, BLOB_KEY_FIELD));
}

// The caller must hold the mutex, and the pointer is good only while it does and the BLOB is not
// erased.
BlobStore::Blob* BlobStore::find(const uint8_t* request)
{
    const Key key{fieldText(request + BLOB_OFF_NAMESPACE, BLOB_NAMESPACE_FIELD),
                  fieldText(request + BLOB_OFF_KEY, BLOB_KEY_FIELD)};
    const auto it = blobs.find(key);
    return it == blobs.end() ? nullptr : &it->second;
}

// ifMatch is the offset of the tag field in the request, which differs between a read and a delete
// or finalize. The status is written only on failure, so callers start it at OK. The caller must
// hold the mutex.
BlobStore::Blob* BlobStore::findMatching(const uint8_t* request, size_t ifMatch, uint32_t& status)
{
    Blob* blob = find(request);
    if (!blob) {
        status = BLOB_STATUS_NOT_FOUND;
        return nullptr;
    }
    if (!tagMatches(request + ifMatch, *blob)) {
        status = BLOB_STATUS_TAG_MISMATCH;
        return nullptr;
    }
    return blob;
}

uint32_t BlobStore::create(const uint8_t* request)
{
    const std::string ns = fieldText(request + BLOB_OFF_NAMESPACE, BLOB_NAMESPACE_FIELD);
    const std::string key = fieldText(request + BLOB_OFF_KEY, BLOB_KEY_FIELD);
    if (ns.empty() || key.empty())
        return BLOB_STATUS_FAILED;
    if (refused(BlobJournal::Operation::Create, request))
        return BLOB_STATUS_NO_SPACE;
    std::lock_guard<std::mutex> lock(mutex);
    Blob* existing = find(request);
    const std::string ifNoneMatch = tagField(request + BLOB_CREATE_OFF_IF_NONE_MATCH);
    // Without an if-none-match tag, creating an existing key replaces it. "*" refuses whatever is
    // there; another tag refuses only a BLOB that carries that same tag.
    if (existing && !ifNoneMatch.empty() && (ifNoneMatch == "*" || ifNoneMatch == headerEtag(existing->header)))
        return BLOB_STATUS_EXISTS;
    Blob blob;
    // The header is taken as sent, entity tag included, so the first write can already be matched
    // against the creator's tag.
    blob.header.assign(request + BLOB_CREATE_OFF_HEADER, request + BLOB_CREATE_OFF_HEADER + BLOB_HEADER_SIZE);
    // Assigning a new Blob drops the old data and the finalized mark with it.
    blobs[{ns, key}] = std::move(blob);
    return BLOB_STATUS_OK;
}

uint32_t BlobStore::write(const uint8_t* request, size_t length)
{
    const uint32_t offset = vesk_get32(request + BLOB_WRITE_OFF_OFFSET);
    const uint32_t count = vesk_get32(request + BLOB_WRITE_OFF_LENGTH);
    // Limiting count first keeps the sum beside it from wrapping. A malformed packet returns here
    // without using up a scripted refusal.
    if (count > BLOB_MAX_CHUNK || BLOB_WRITE_OFF_DATA + count > length)
        return BLOB_STATUS_OUT_OF_RANGE;
    if (refused(BlobJournal::Operation::Write, request))
        return BLOB_STATUS_NO_SPACE;
    std::lock_guard<std::mutex> lock(mutex);
    Blob* blob = find(request);
    if (!blob)
        return BLOB_STATUS_NOT_FOUND;
    if (blob->finalized)
        return BLOB_STATUS_FINALIZED;
    if (!tagMatches(request + BLOB_WRITE_OFF_IF_MATCH, *blob))
        return BLOB_STATUS_TAG_MISMATCH;
    // Equal is allowed, since that appends; beyond it would leave a gap. With 100 bytes stored,
    // offset 100 is accepted and 101 is not.
    if (offset > blob->data.size())
        return BLOB_STATUS_OUT_OF_RANGE;
    // Widened before the addition, so that two 32-bit values are not summed in 32 bits.
    if (static_cast<size_t>(offset) + count > maxBlobSize)
        return BLOB_STATUS_NO_SPACE;
    // Grows but never shrinks: with 100 bytes stored, 20 bytes at offset 90 make 110, while 20 at
    // offset 10 leave the length at 100.
    if (offset + count > blob->data.size())
        blob->data.resize(offset + count);
    memcpy(&blob->data[offset], request + BLOB_WRITE_OFF_DATA, count);
    // The tag changes only once the data is in. From then on, an if-match has to name the new tag;
    // a packet without one keeps the old.
    const std::string newTag = tagField(request + BLOB_WRITE_OFF_NEW_TAG);
    if (!newTag.empty())
        setHeaderEtag(blob->header, newTag);
    return BLOB_STATUS_OK;
}

uint32_t BlobStore::getInfo(const uint8_t* request, uint8_t* response, size_t room, size_t& used)
{
    // The fixed-size header is copied whole, so the room for it is checked before anything is
    // written.
    if (room < BLOB_INFO_RSP_OFF_HEADER + BLOB_HEADER_SIZE)
        return BLOB_STATUS_FAILED;
    std::lock_guard<std::mutex> lock(mutex);
    Blob* blob = find(request);
    if (!blob)
        return BLOB_STATUS_NOT_FOUND;
    vesk_put32(response + BLOB_INFO_RSP_OFF_LENGTH, static_cast<uint32_t>(blob->data.size()));
    memcpy(response + BLOB_INFO_RSP_OFF_HEADER, blob->header.data(), BLOB_HEADER_SIZE);
    used = BLOB_INFO_RSP_OFF_HEADER + BLOB_HEADER_SIZE;
    return BLOB_STATUS_OK;
}

uint32_t BlobStore::read(const uint8_t* request, uint8_t* response, size_t room, size_t& used)
{
    const uint32_t offset = vesk_get32(request + BLOB_READ_OFF_OFFSET);
    const uint32_t wanted = vesk_get32(request + BLOB_READ_OFF_LENGTH);
    if (refused(BlobJournal::Operation::Read, request))
        return BLOB_STATUS_FAILED;
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t status = BLOB_STATUS_OK;
    Blob* blob = findMatching(request, BLOB_READ_OFF_IF_MATCH, status);
    if (!blob)
        return status;
    // An offset equal to the size passes and yields an OK answer with zero bytes.
    if (offset > blob->data.size() || wanted > BLOB_MAX_CHUNK)
        return BLOB_STATUS_OUT_OF_RANGE;
    // A read may come back short: of 100 bytes, 50 asked at offset 90 give 10, and a small answer
    // buffer lowers it further. The status is OK all the same, so the reader must go by the count
    // in the answer.
    const size_t count = std::min<size_t>({wanted, blob->data.size() - offset, room - BLOB_READ_RSP_OFF_DATA});
    vesk_put32(response + BLOB_READ_RSP_OFF_COUNT, static_cast<uint32_t>(count));
    memcpy(response + BLOB_READ_RSP_OFF_DATA, blob->data.data() + offset, count);
    used = BLOB_READ_RSP_OFF_DATA + count;
    return BLOB_STATUS_OK;
}

// Finalized BLOBs can be removed too, and scripted refusals are not consulted here.
uint32_t BlobStore::remove(const uint8_t* request)
{
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t status = BLOB_STATUS_OK;
    Blob* blob = findMatching(request, BLOB_OFF_IF_MATCH, status);
    if (!blob)
        return status;
    // Frees the BLOB, so the pointer found above must not be used after this.
    blobs.erase({fieldText(request + BLOB_OFF_NAMESPACE, BLOB_NAMESPACE_FIELD),
                 fieldText(request + BLOB_OFF_KEY, BLOB_KEY_FIELD)});
    return BLOB_STATUS_OK;
}

uint32_t BlobStore::finalize(const uint8_t* request)
{
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t status = BLOB_STATUS_OK;
    Blob* blob = findMatching(request, BLOB_OFF_IF_MATCH, status);
    if (!blob)
        return status;
    // Blocks further writes, while reading and deleting go on as before. Finalizing twice
    // succeeds; create or put over the key starts an unfinalized BLOB.
    blob->finalized = true;
    return BLOB_STATUS_OK;
}

// Takes the request text from the packet or from a stored BLOB, runs the handler on it, and
// returns the answer inline or in a BLOB that the request names.
uint32_t BlobStore::redfish(const uint8_t* request, size_t length, uint8_t* response, size_t room, size_t& used)
{
    std::string text;
    RedfishHandler handler;
    bool toBlob;
    {
        // The lock covers only this block, which copies all that is needed later. The handler then
        // runs unlocked and may use the store, and put() below can take the mutex itself.
        std::lock_guard<std::mutex> lock(mutex);
        if (vesk_get32(request + RF_REQ_OFF_PLACEMENT) == 0) {
            const uint32_t n = vesk_get32(request + RF_REQ_OFF_INLINE_LENGTH);
            if (n > BLOB_MAX_CHUNK || RF_REQ_OFF_INLINE_TEXT + n > length)
                return BLOB_STATUS_OUT_OF_RANGE;
            text.assign(reinterpret_cast<const char*>(request + RF_REQ_OFF_INLINE_TEXT), n);
        } else {
            // The request BLOB need not be finalized, no tag is checked, and it stays in the store
            // afterwards.
            const Key key{fieldText(request + RF_REQ_OFF_REQ_NAMESPACE, BLOB_NAMESPACE_FIELD),
                          fieldText(request + RF_REQ_OFF_REQ_KEY, BLOB_KEY_FIELD)};
            const auto it = blobs.find(key);
            if (it == blobs.end())
                return BLOB_STATUS_NOT_FOUND;
            text = it->second.data;
        }
        handler = redfishHandler;
        toBlob = forceBlobResponses;
    }
    if (!handler)
        return BLOB_STATUS_FAILED;
    const std::string answerText = handler(text);
    const size_t inlineRoom = room - RF_RSP_OFF_INLINE_TEXT;
    // Text that fills the room exactly still goes inline; one byte more sends it to a BLOB.
    if (!toBlob && answerText.size() <= inlineRoom) {
        vesk_put32(response + RF_RSP_OFF_PLACEMENT, 0);
        vesk_put32(response + RF_RSP_OFF_INLINE_LENGTH, static_cast<uint32_t>(answerText.size()));
        memcpy(response + RF_RSP_OFF_INLINE_TEXT, answerText.data(), answerText.size());
        used = RF_RSP_OFF_INLINE_TEXT + answerText.size();
        return BLOB_STATUS_OK;
    }
    const std::string ns = fieldText(request + RF_REQ_OFF_RSP_NAMESPACE, BLOB_NAMESPACE_FIELD);
    const std::string key = fieldText(request + RF_REQ_OFF_RSP_KEY, BLOB_KEY_FIELD);
    // Names for the answer are needed only on this path, so their absence shows up after the
    // handler has already run.
    if (ns.empty() || key.empty())
        return BLOB_STATUS_FAILED;
    // Overwrites any BLOB of that name, finalized or not. It leaves no journal entry and uses up
    // no refusal.
    put(ns, key, answerText);
    vesk_put32(response + RF_RSP_OFF_PLACEMENT, 1);
    used = RF_RSP_OFF_INLINE_TEXT;
    return BLOB_STATUS_OK;
}

size_t BlobStore::handleLegacyList(const uint8_t* request, size_t length, uint8_t* response, size_t room)
{
    room = std::min(room, kMaxPlainAnswer);
    memset(response, 0, room);
    // Requiring room beyond the keys' offset keeps the textRoom subtraction below from wrapping.
    if (length < LBLOB_REQ_SIZE || request[LBLOB_OFF_OPERATION] != LBLOB_OP_LIST || room <= LBLOB_RSP_OFF_KEYS)
        return answer(request, response, BLOB_STATUS_FAILED, 12);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A busy answer returns before the journal is reached, so it leaves no entry. The block
        // ends the lock because keys() below takes the same mutex.
        if (busyListings > 0) {
            --busyListings;
            return answer(request, response, BLOB_STATUS_BUSY, 12);
        }
    }
    const std::string ns = fieldText(request + LBLOB_OFF_NAMESPACE, LBLOB_NAMESPACE_FIELD);
    // Collected afresh for each page, so a key added or removed between two pages can shift the
    // index that the next one starts from.
    const std::vector<std::string> all = keys(ns);
    const uint32_t first = vesk_get32(request + LBLOB_OFF_INDEX);
    // A listing asks page after page; the journal keeps its first.
    if (first == 0) {
        // The entry keeps its default operation, which is a listing, and an empty key.
        BlobJournal::Entry entry;
        entry.ns = ns;
        m_journal.record(entry);
    }
    const size_t textRoom = room - LBLOB_RSP_OFF_KEYS - 1;   // the terminating NUL
    std::string text;
    uint32_t count = 0;
    // An index at or past the end skips the loop and answers OK with a count of 0.
    size_t i = first;
    for (; i < all.size(); ++i) {
        // Each key but the page's first also costs a separator. With room for 7 characters, "abc"
        // and "def" take 3 + 4 and fill it, so a third key "g" waits for the next page.
        const size_t needed = all[i].size() + (count ? 1 : 0);
        if (text.size() + needed > textRoom)
            break;
        if (count)
            text += '/';
        text += all[i];
        ++count;
    }
    vesk_put32(response + LBLOB_RSP_OFF_COUNT, count);
    memcpy(response + LBLOB_RSP_OFF_KEYS, text.data(), text.size());
    // MORE tells the caller that keys remain; index plus count gives the next one. If 4 of 10 fit
    // at index 0, a request with index 4 continues.
    const uint32_t status = i < all.size() ? BLOB_STATUS_MORE : BLOB_STATUS_OK;
    // The extra byte is the terminating NUL, which the memset above has already put there.
    return answer(request, response, status, LBLOB_RSP_OFF_KEYS + text.size() + 1);
}

// ---- For tests ------------------------------------------------------------------

void BlobStore::put(const std::string& ns, const std::string& key, const std::string& data, const std::string& etag)
{
    // Bypasses tags, refusals, the size limit and the journal, and replaces a finalized BLOB as
    // well.
    std::lock_guard<std::mutex> lock(mutex);
    Blob& blob = blobs[{ns, key}];
    blob.header = defaultHeader(etag);
    blob.data = data;
    blob.finalized = false;
}

bool BlobStore::get(const std::string& ns, const std::string& key, std::string& data) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = blobs.find({ns, key});
    // On a missing BLOB the caller's string is left as it was.
    if (it == blobs.end())
        return false;
    data = it->second.data;
    return true;
}

bool BlobStore::exists(const std::string& ns, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blobs.count({ns, key}) != 0;
}

std::string BlobStore::etagOf(const std::string& ns, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = blobs.find({ns, key});
    // An empty result means either no such BLOB or one without a tag; exists() tells them apart.
    return it == blobs.end() ? std::string() : headerEtag(it->second.header);
}

std::vector<std::string> BlobStore::keys(const std::string& ns) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> result;
    // The keys come in the container's own order, which the paging in handleLegacyList relies on
    // to stay the same between calls.
    for (const auto& entry : blobs) {
        if (entry.first.first == ns)
            result.push_back(entry.first.second);
    }
    return result;
}

size_t BlobStore::count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blobs.size();
}

void BlobStore::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Drops the BLOBs alone: the journal, its refusals, the busy count and the handler stay as
    // they are.
    blobs.clear();
}

} // namespace sim
