/*
 * Creates, writes, reads, finalizes, deletes and lists named blobs in the controller's store
 * through packet commands on a caller's channel. The free functions in Vantor::BLOB refuse missing
 * arguments, run a command object and turn its status into a result code with GetRetCode. In the
 * command object, Prepare clears the request and sets operation, namespace and key, the method
 * adds its own fields, and Run sends it, so Prepare must come before any other field is filled.
 * Whole blobs travel in chunks, while listings use the separate LegacyBLOB command page by page.
 * Lengths stated in a reply are held against the bytes received before data is copied from it.
 */
#include "BlobStore.h"

#include "CClock.h"
#include "DebugPrint.h"
#include "VeskSecurity.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace {

// A read that the controller answers with no bytes before the end is asked
// again this many times, then fails.
constexpr int kMaxEmptyReads = 3;
// One wait when the store reports it is busy with a listing.
constexpr unsigned kBusyWaitMs = 2500;

bool emptyText(const char* text) { return !text || !*text; }

// Copies at most field - 1 characters of text into a zeroed field.
void putText(uint8_t* field, size_t size, const char* text)
{
    // A null text leaves the field all zeros, which is how an optional tag such as ifMatch goes
    // out when the caller gives none.
    if (!text)
        return;
    // No terminator is written; the zero already in the last byte serves. In an 8-byte field, a
    // text of 10 characters keeps its first 7.
    const size_t n = std::min(strlen(text), size - 1);
    memcpy(field, text, n);
}

} // namespace

namespace TELM {
namespace CMD {

void BLOB::ID::Init(const char* blobNamespace, const char* blobKey)
{
    // Prepare copies the whole structure into the packet, so every byte must be set. Longer names
    // are cut without an error, and two keys that differ only after the cut name the same blob.
    memset(this, 0, sizeof *this);
    putText(reinterpret_cast<uint8_t*>(ns), sizeof ns, blobNamespace);
    putText(reinterpret_cast<uint8_t*>(key), sizeof key, blobKey);
}

BLOB::HEADER BLOB::HEADER::Default()
{
    HEADER h;
    // Fields not filled below go out as zeros, and putText needs them zeroed to end its texts.
    memset(h.bytes, 0, sizeof h.bytes);
    vesk_put32(h.bytes + BLOB_HDR_OFF_VERSION, 2);
    putText(h.bytes + BLOB_HDR_OFF_CONTENT_TYPE, BLOB_HDR_CONTENT_TYPE_FIELD, "application/json");
    putText(h.bytes + BLOB_HDR_OFF_CONTENT_ENCODING, BLOB_HDR_CONTENT_ENCODING_FIELD, "identity");
    putText(h.bytes + BLOB_HDR_OFF_ETAG, BLOB_HDR_ETAG_FIELD, "00000000");
    putText(h.bytes + BLOB_HDR_OFF_CREATOR, BLOB_HDR_CREATOR_FIELD, "libzorbsrv");
    putText(h.bytes + BLOB_HDR_OFF_SIXTH, BLOB_HDR_SIXTH_FIELD, "none");
    return h;
}

void BLOB::HEADER::Terminate()
{
    // The offset just past each text field; the loop puts a NUL in the byte before it. A header
    // taken from a reply may fill a field completely, and its text is later read as a C string.
    const unsigned ends[] = {
        BLOB_HDR_OFF_CONTENT_TYPE + BLOB_HDR_CONTENT_TYPE_FIELD,
        BLOB_HDR_OFF_CONTENT_ENCODING + BLOB_HDR_CONTENT_ENCODING_FIELD,
        BLOB_HDR_OFF_ETAG + BLOB_HDR_ETAG_FIELD,
        BLOB_HDR_OFF_CREATOR + BLOB_HDR_CREATOR_FIELD,
        BLOB_HDR_OFF_SIXTH + BLOB_HDR_SIXTH_FIELD,
    };
    for (unsigned end : ends)
        bytes[end - 1] = 0;
}

BLOB::BLOB(VESK::Channel* channel) : PacketCommand(channel, VESK_CMD_BLOB, BLOB_TIMEOUT_MS) {}

bool BLOB::Prepare(uint8_t operation, const char* ns, const char* key)
{
    if (emptyText(ns) || emptyText(key)) {
        // Nothing is sent, but the status makes GetRetCode report a failed transaction instead of
        // reading a command status that no reply has set.
        m_transactionStatus = EINVAL;
        return false;
    }
    // One command object may send several requests, as the chunked Write does, so fields of the
    // previous one must go first. It also gives putText the zeroed fields it relies on.
    m_request->ClearPayload();
    m_req[BLOB_OFF_OPERATION] = operation;
    ID id;
    id.Init(ns, key);
    memcpy(m_req + BLOB_OFF_NAMESPACE, &id, sizeof id);
    return true;
}

bool BLOB::Run(int timeout)
{
    return ExecuteCommand(timeout);
}

bool BLOB::Create(const char* ns, const char* key, const HEADER* header, const char* ifNoneMatch)
{
    if (!Prepare(BLOB_OP_CREATE, ns, key))
        return false;
    // A caller without a header gets the default one; a given header is sent as it stands.
    const HEADER h = header ? *header : HEADER::Default();
    memcpy(m_req + BLOB_CREATE_OFF_HEADER, h.bytes, BLOB_HEADER_SIZE);
    putText(m_req + BLOB_CREATE_OFF_IF_NONE_MATCH, BLOB_TAG_FIELD, ifNoneMatch);
    return Run();
}

bool BLOB::Write(const char* ns, const char* key, unsigned long offset, const void* data, unsigned long length,
                 const char* ifMatch, const char* newETag)
{
    // The length limit protects the copy into the request packet. A length of 0 with a valid
    // pointer is accepted here and sends a write of no bytes.
    if (!data || length > BLOB_MAX_CHUNK) {
        m_transactionStatus = EINVAL;
        return false;
    }
    if (!Prepare(BLOB_OP_WRITE, ns, key))
        return false;
    putText(m_req + BLOB_WRITE_OFF_IF_MATCH, BLOB_TAG_FIELD, ifMatch);
    vesk_put32(m_req + BLOB_WRITE_OFF_OFFSET, static_cast<uint32_t>(offset));
    vesk_put32(m_req + BLOB_WRITE_OFF_LENGTH, static_cast<uint32_t>(length));
    // Without a new tag the field is filled with 0xFF instead of zeros, unlike the other optional
    // tags. The last byte is left out and stays 0.
    if (!emptyText(newETag))
        putText(m_req + BLOB_WRITE_OFF_NEW_TAG, BLOB_TAG_FIELD, newETag);
    else
        memset(m_req + BLOB_WRITE_OFF_NEW_TAG, 0xFF, BLOB_TAG_FIELD - 1);
    memcpy(m_req + BLOB_WRITE_OFF_DATA, data, length);
    return Run();
}

bool BLOB::Write(const char* ns, const char* key, const void* data, unsigned long length, const char* ifMatch,
                 const char* newETag)
{
    if (!data) {
        m_transactionStatus = EINVAL;
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Data of two and a half chunks goes out at offsets of 0, 1 and 2 chunks, the last with half a
    // chunk. Each chunk carries the same ifMatch and newETag. A length of 0 sends nothing and
    // succeeds; after a failure the earlier chunks have already been sent.
    for (unsigned long offset = 0; offset < length; offset += BLOB_MAX_CHUNK) {
        const unsigned long n = std::min<unsigned long>(length - offset, BLOB_MAX_CHUNK);
        if (!Write(ns, key, offset, bytes + offset, n, ifMatch, newETag))
            return false;
    }
    return true;
}

bool BLOB::GetInfo(const char* ns, const char* key, HEADER* header, unsigned long* length)
{
    // At least one output is required, otherwise the exchange would have no result to give.
    if (!header && !length) {
        m_transactionStatus = EINVAL;
        return false;
    }
    if (!Prepare(BLOB_OP_GETINFO, ns, key) || !Run())
        return false;
    Vantor::BLOB::InfoFromResponse(m_rsp, ResponseLength(), header, length);
    return true;
}

bool BLOB::Read(const char* ns, const char* key, unsigned long offset, void* buffer, unsigned long length,
                unsigned long* returned, const char* ifMatch)
{
    if (!buffer) {
        m_transactionStatus = EINVAL;
        return false;
    }
    if (!Prepare(BLOB_OP_READ, ns, key))
        return false;
    // A longer request is cut to one chunk, not refused, so a caller must go by the returned count
    // and ask again for the rest.
    length = std::min<unsigned long>(length, BLOB_MAX_CHUNK);
    vesk_put32(m_req + BLOB_READ_OFF_OFFSET, static_cast<uint32_t>(offset));
    vesk_put32(m_req + BLOB_READ_OFF_LENGTH, static_cast<uint32_t>(length));
    putText(m_req + BLOB_READ_OFF_IF_MATCH, BLOB_TAG_FIELD, ifMatch);
    if (!Run())
        return false;
    // The count is limited by what was asked, so the copy cannot run past the caller's buffer even
    // if the controller claims more.
    const uint32_t count =
        Vantor::BLOB::ReadReturnedCount(m_rsp, ResponseLength(), static_cast<uint32_t>(length));
    memcpy(buffer, m_rsp + BLOB_READ_RSP_OFF_DATA, count);
    if (returned)
        *returned = count;
    return true;
}

bool BLOB::Read(const char* ns, const char* key, ustl::vector<unsigned char>& data, HEADER* header,
                const char* ifMatch)
{
    unsigned long total = 0;
    // The size comes first because the buffer is allocated from it. The header may be null, since
    // total alone satisfies GetInfo.
    if (!GetInfo(ns, key, header, &total))
        return false;
    if (total == 0) {
        data.clear();
        return true;
    }
    if (total > BLOB_MAX_READ_TOTAL) {
        // Refused unread; the cause travels in the channel's last error, as
        // for every failed transaction, so the caller can name it.
        m_transactionStatus = EFBIG;
        if (m_channel)
            m_channel->SetLastError(EFBIG);
        return false;
    }
    // The limit above bounds this allocation. The vector has its full size from here on, so after
    // a failed read it still holds that many bytes, not all of them read; data is usable only when
    // the result is true.
    data.resize(total);
    int emptyAnswers = 0;
    for (unsigned long offset = 0; offset < total;) {
        unsigned long got = 0;
        if (!Read(ns, key, offset, data.data() + offset, total - offset, &got, ifMatch))
            return false;
        // The counter is not reset by a good answer, so it covers the whole blob: three empty
        // answers are asked again at the same offset, and the fourth fails with EIO wherever it
        // comes.
        if (got == 0 && ++emptyAnswers > kMaxEmptyReads) {
            m_transactionStatus = EIO;
            return false;
        }
        offset += got;
    }
    return true;
}

bool BLOB::Delete(const char* ns, const char* key, const char* ifMatch)
{
    if (!Prepare(BLOB_OP_DELETE, ns, key))
        return false;
    putText(m_req + BLOB_OFF_IF_MATCH, BLOB_TAG_FIELD, ifMatch);
    return Run();
}

bool BLOB::Finalize(const char* ns, const char* key, const char* ifMatch)
{
    if (!Prepare(BLOB_OP_FINALIZE, ns, key))
        return false;
    // The match tag has the same place as in Delete; the two requests differ only in the operation
    // byte.
    putText(m_req + BLOB_OFF_IF_MATCH, BLOB_TAG_FIELD, ifMatch);
    return Run();
}

LegacyBLOB::LegacyBLOB(VESK::Channel* channel) : PacketCommand(channel, VESK_CMD_LEGACY_BLOB, BLOB_TIMEOUT_MS) {}

void LegacyBLOB::PrepareList(const char* ns, uint32_t index)
{
    // List reuses one command for all its pages, so the previous request is cleared each time.
    m_request->ClearPayload();
    m_req[LBLOB_OFF_OPERATION] = LBLOB_OP_LIST;
    vesk_put16(m_req + LBLOB_OFF_VALUE, LBLOB_VALUE);
    putText(m_req + LBLOB_OFF_NAMESPACE, LBLOB_NAMESPACE_FIELD, ns);
    // ListingKeys splits the reply at this same character, so the two must be changed together.
    m_req[LBLOB_OFF_SEPARATOR] = '/';
    vesk_put32(m_req + LBLOB_OFF_INDEX, index);
}

} // namespace CMD
} // namespace TELM

namespace Vantor {
namespace BLOB {

namespace {

bool missing(VESK::Channel* channel, const char* ns, const char* key)
{
    // Tested before a command object is built, so that none is made on a null channel.
    return !channel || emptyText(ns) || emptyText(key);
}

// The result of a finished store-level call, reported when it failed.
uint32_t finish(const char* who, bool ok, const TELM::COMMAND& command)
{
    // The command comes by reference and is read only here, after the call whose result is passed
    // as ok has run, so its status is the final one.
    if (ok)
        return BLOB_RESULT_OK;
    Vantor::ReportFailure(who, command);
    return GetRetCode(command);
}

} // namespace

uint32_t ReadReturnedCount(const uint8_t* rsp, uint32_t received, uint32_t asked)
{
    // Besides refusing a short reply, this keeps the subtraction below from wrapping to a huge
    // number.
    if (received < BLOB_READ_RSP_OFF_DATA)
        return 0;
    const uint32_t count = vesk_get32(rsp + BLOB_READ_RSP_OFF_COUNT);
    // The smallest of the three wins: a stated count of 500 with 400 asked and 300 data bytes
    // received gives 300.
    return std::min<uint32_t>({count, asked, received - BLOB_READ_RSP_OFF_DATA});
}

bool InlineRedfishText(const uint8_t* rsp, uint32_t received, const uint8_t** text, uint32_t* length)
{
    if (received < RF_RSP_OFF_INLINE_TEXT)
        return false;
    const uint32_t n = vesk_get32(rsp + RF_RSP_OFF_INLINE_LENGTH);
    // The room is found by subtraction because adding an offset to a stated length near the 32-bit
    // limit could wrap and pass. The outputs are written only on success; the text points into the
    // reply and has no NUL of its own, so it must be used with its length and while the packet
    // lives.
    if (n > received - RF_RSP_OFF_INLINE_TEXT)
        return false;
    *text = rsp + RF_RSP_OFF_INLINE_TEXT;
    *length = n;
    return true;
}

uint32_t ListingKeys(const uint8_t* rsp, uint32_t received, ustl::vector<ustl::better_string<char>>& keys)
{
    if (received < LBLOB_RSP_OFF_KEYS)
        return 0;
    // The text ends at its NUL or at the end of the packet, whichever comes first.
    const char* text = reinterpret_cast<const char*>(rsp + LBLOB_RSP_OFF_KEYS);
    const char* end = static_cast<const char*>(memchr(text, 0, received - LBLOB_RSP_OFF_KEYS));
    if (!end)
        end = text + (received - LBLOB_RSP_OFF_KEYS);
    // Split at every "/": empty pieces are keys, nothing follows a final
    // "/", and an empty text gives no key.
    const char* start = text;
    // "a/b//" gives "a", "b" and an empty key. In "a/b" the loop finds only "a", and the "b" left
    // over is added after it.
    for (const char* p = text; p < end; ++p) {
        if (*p == '/') {
            keys.push_back(ustl::better_string<char>(start, p));
            start = p + 1;
        }
    }
    if (start < end)
        keys.push_back(ustl::better_string<char>(start, end));
    // This is the controller's own count for the page, not the number of keys added; List moves
    // its index by it.
    return vesk_get32(rsp + LBLOB_RSP_OFF_COUNT);
}

void InfoFromResponse(const uint8_t* rsp, uint32_t received, HEADER* header, unsigned long* length)
{
    // A reply too short to hold the length gives 0.
    if (length)
        *length = received >= BLOB_INFO_RSP_OFF_HEADER ? vesk_get32(rsp + BLOB_INFO_RSP_OFF_LENGTH) : 0;
    if (header) {
        // A header received only in part keeps zeros in its remaining bytes.
        memset(header->bytes, 0, sizeof header->bytes);
        if (received > BLOB_INFO_RSP_OFF_HEADER)
            memcpy(header->bytes, rsp + BLOB_INFO_RSP_OFF_HEADER,
                   std::min<uint32_t>(BLOB_HEADER_SIZE, received - BLOB_INFO_RSP_OFF_HEADER));
        // Done after the copy, which may have overwritten the last byte of a text field.
        header->Terminate();
    }
}

uint32_t GetRetCode(const TELM::COMMAND& command)
{
    // Checked first, because without a completed exchange the command status says nothing about
    // this request.
    if (command.TransactionStatus() != 0)
        return BLOB_RESULT_TRANSACTION_FAILED;
    const uint32_t status = command.CommandStatus();
    if (status == BLOB_STATUS_FAILED)
        return 1;
    if (status == BLOB_STATUS_BUSY)
        return 6;
    // Statuses from 200 up are moved down by 200: 207 becomes 7, while 150 stays 150.
    return status < 200 ? status : status - 200;
}

void GetRandomName(char name[32])
{
    // Letters drawn without bias from the library's DRBG; bytes at or above
    // 234 (9 x 26) are drawn again.
    int filled = 0;
    // Each round draws 48 bytes, of which about 44 are usable on average, so one round nearly
    // always fills the 31 letters. When neither source delivers, the round is repeated, so a short
    // or predictable name is never returned.
    while (filled < 31) {
        uint8_t bytes[48];
        // Without a seeded DRBG (the library not started) the kernel's
        // generator serves: a name must never be guessable.
        if (VeskSec_Random(bytes, sizeof bytes) != 0 && getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
            continue;
        for (size_t i = 0; i < sizeof bytes && filled < 31; ++i) {
            // The values 0 to 233 give each letter exactly nine times, for example 27 gives B.
            // Keeping 234 to 255 would favour A to V.
            if (bytes[i] < 234)
                name[filled++] = static_cast<char>('A' + bytes[i] % 26);
        }
    }
    name[31] = 0;
}

uint32_t Create(VESK::Channel* channel, const char* ns, const char* key, const HEADER* header,
                const char* ifNoneMatch)
{
    VESK_TRACE(10, "Vantor::BLOB::Create: %s %s\n", ns ? ns : "", key ? key : "");
    if (missing(channel, ns, key))
        return BLOB_RESULT_MISSING_ARGUMENT;
    TELM::CMD::BLOB command(channel);
    return finish("Vantor::BLOB::Create", command.Create(ns, key, header, ifNoneMatch), command);
}

uint32_t Write(VESK::Channel* channel, const char* ns, const char* key, const void* data, unsigned long length,
               const char* ifMatch, const char* newETag)
{
    VESK_TRACE(10, "Vantor::BLOB::Write: %s %s %lu bytes\n", ns ? ns : "", key ? key : "", length);
    // The data pointer is required even for a length of 0, where no packet is sent and the result
    // is success.
    if (missing(channel, ns, key) || !data)
        return BLOB_RESULT_MISSING_ARGUMENT;
    TELM::CMD::BLOB command(channel);
    return finish("Vantor::BLOB::Write", command.Write(ns, key, data, length, ifMatch, newETag), command);
}

uint32_t Read(VESK::Channel* channel, const char* ns, const char* key, ustl::vector<unsigned char>& data,
              HEADER* header, const char* ifMatch)
{
    if (missing(channel, ns, key))
        return BLOB_RESULT_MISSING_ARGUMENT;
    TELM::CMD::BLOB command(channel);
    // Kept in a variable because the header is filled only by a successful read, and the trace
    // below may print its tag only then.
    const bool ok = command.Read(ns, key, data, header, ifMatch);
    VESK_TRACE(10, "Vantor::BLOB::Read: %s %s %lu bytes\n", ns, key, static_cast<unsigned long>(data.size()));
    if (ok && header)
        VESK_TRACE(10, "Vantor::BLOB::Read: ETag = %s\n", header->ETag());
    return finish("Vantor::BLOB::Read", ok, command);
}

uint32_t Delete(VESK::Channel* channel, const char* ns, const char* key, const char* ifMatch)
{
    VESK_TRACE(10, "Vantor::BLOB::Delete: %s %s\n", ns ? ns : "", key ? key : "");
    if (missing(channel, ns, key))
        return BLOB_RESULT_MISSING_ARGUMENT;
    TELM::CMD::BLOB command(channel);
    return finish("Vantor::BLOB::Delete", command.Delete(ns, key, ifMatch), command);
}

uint32_t GetInfo(VESK::Channel* channel, const char* ns, const char* key, HEADER* header, unsigned long* length)
{
    if (missing(channel, ns, key) || (!header && !length))
        return BLOB_RESULT_MISSING_ARGUMENT;
    TELM::CMD::BLOB command(channel);
    const bool ok = command.GetInfo(ns, key, header, length);
    // The outputs are traced only on success; after a failure they may never have been set.
    if (ok)
        VESK_TRACE(10, "Vantor::BLOB::GetInfo: ETag = %s, Length = %lu\n", header ? header->ETag() : "",
                   length ? *length : 0UL);
    return finish("Vantor::BLOB::GetInfo", ok, command);
}

uint32_t Finalize(VESK::Channel* channel, const char* ns, const char* key, const char* ifMatch)
{
    if (missing(channel, ns, key))
        return BLOB_RESULT_MISSING_ARGUMENT;
    TELM::CMD::BLOB command(channel);
    return finish("Vantor::BLOB::Finalize", command.Finalize(ns, key, ifMatch), command);
}

uint32_t List(VESK::Channel* channel, const char* ns, ustl::vector<ustl::better_string<char>>& keys)
{
    if (!channel || emptyText(ns))
        return BLOB_RESULT_MISSING_ARGUMENT;
    // Cleared once here, because ListingKeys appends and the pages must add up. After a failure
    // the keys of the pages already read remain in the list.
    keys.clear();
    VESK_TRACE(10, "Vantor::BLOB::List: %s\n", ns);
    TELM::CMD::LegacyBLOB command(channel);
    uint32_t index = 0;
    bool busyWaitLeft = true;
    for (;;) {
        command.PrepareList(ns, index);
        const bool ok = command.ExecuteCommand(0);
        const uint32_t status = command.CommandStatus();
        const bool answered = command.TransactionStatus() == 0;
        // The status for "more" comes with a command that did not succeed, yet its reply holds a
        // page of keys, so both cases are read alike and only ok ends the listing.
        if (answered && (ok || status == BLOB_STATUS_MORE)) {
            const uint32_t count = ListingKeys(command.ResponseBytes(), command.ResponseLength(), keys);
            if (ok)
                return BLOB_RESULT_OK;
            // "More" that moves the index by nothing (or past its end) would
            // ask the same page for ever: the listing ends as a failed exchange.
            if (count == 0 || index + count < index) {
                Vantor::ReportFailure("Vantor::BLOB::List", command);
                return BLOB_RESULT_TRANSACTION_FAILED;
            }
            // Pages of 20, 20 and 5 keys are asked for at index 0, 20 and 40, and the third,
            // answered with success, ends the loop.
            index += count;
            continue;
        }
        if (answered && status == BLOB_STATUS_BUSY && busyWaitLeft) {
            // The listing as a whole gets one wait, not each page. The same index is then asked
            // again, and a second busy answer ends the call with its result code.
            busyWaitLeft = false;
            CClock::sleepMs(kBusyWaitMs);
            continue;
        }
        Vantor::ReportFailure("Vantor::BLOB::List", command);
        return GetRetCode(command);
    }
}

} // namespace BLOB
} // namespace Vantor
