#pragma once
// The controller's BLOB store: named binary objects (a namespace, a key, a
// 368-byte header and data) that the host creates, writes, reads, lists,
// finalises and deletes through one controller command (0x11C) whose payload
// names the operation. Data moves 3820 bytes per packet; a whole read is
// capped at 32 MiB (a larger BLOB fails as a transaction, EFBIG its cause).
// The store-level functions return a BLOB result code: 0 success, 2 a
// missing argument, 65535 a failed transaction (the cause is in the
// channel's last error), otherwise the controller's status mapped by
// Vantor::BLOB::GetRetCode.
#include "BlobWire.h"
#include "Vantor.h"
#include "VeskCommand.h"
#include "ustl.h"

#include <cstdint>

namespace TELM {
namespace CMD {

class BLOB : public PacketCommand<BLOB_REQ_SIZE, BLOB_RSP_SIZE>
{
public:
    // The identifier: namespace (15 characters) and key (31), NUL-padded;
    // longer texts are cut.
    struct ID
    {
        char ns[BLOB_NAMESPACE_FIELD];
        char key[BLOB_KEY_FIELD];
        void Init(const char* blobNamespace, const char* blobKey);
    };

    // The 368-byte header as it travels; text fields are NUL-terminated.
    struct HEADER
    {
        uint8_t bytes[BLOB_HEADER_SIZE];
        // The default header: version 2, "application/json", "identity",
        // entity tag "00000000", creator "libzorbsrv", "none".
        static HEADER Default();
        // The entity tag text (at most 63 characters).
        const char* ETag() const { return reinterpret_cast<const char*>(bytes + BLOB_HDR_OFF_ETAG); }
        // Terminates every text field, as a header from the controller needs.
        void Terminate();
    };

    explicit BLOB(VESK::Channel* channel);

    bool Create(const char* ns, const char* key, const HEADER* header, const char* ifNoneMatch);
    bool Write(const char* ns, const char* key, unsigned long offset, const void* data, unsigned long length,
               const char* ifMatch, const char* newETag);
    bool Write(const char* ns, const char* key, const void* data, unsigned long length, const char* ifMatch,
               const char* newETag);
    bool GetInfo(const char* ns, const char* key, HEADER* header, unsigned long* length);
    bool Read(const char* ns, const char* key, unsigned long offset, void* buffer, unsigned long length,
              unsigned long* returned, const char* ifMatch);
    bool Read(const char* ns, const char* key, ustl::vector<unsigned char>& data, HEADER* header,
              const char* ifMatch);
    bool Delete(const char* ns, const char* key, const char* ifMatch);
    bool Finalize(const char* ns, const char* key, const char* ifMatch);

    // Clears the payload and names the operation and the BLOB; false (with
    // transaction status EINVAL) for a missing or empty namespace or key.
    bool Prepare(uint8_t operation, const char* ns, const char* key);
    bool Run(int timeout = 0);   // one exchange; 0: the command's own time-out
};

// The legacy listing command (0x108).
class LegacyBLOB : public PacketCommand<LBLOB_REQ_SIZE, LBLOB_RSP_SIZE>
{
public:
    explicit LegacyBLOB(VESK::Channel* channel);
    // Fills the listing request for namespace ns from key number index.
    void PrepareList(const char* ns, uint32_t index);
};

} // namespace CMD
} // namespace TELM

namespace Vantor {
namespace BLOB {

using HEADER = TELM::CMD::BLOB::HEADER;

uint32_t Create(VESK::Channel* channel, const char* ns, const char* key, const HEADER* header,
                const char* ifNoneMatch);
uint32_t Write(VESK::Channel* channel, const char* ns, const char* key, const void* data, unsigned long length,
               const char* ifMatch, const char* newETag);
uint32_t Read(VESK::Channel* channel, const char* ns, const char* key, ustl::vector<unsigned char>& data,
              HEADER* header, const char* ifMatch);
uint32_t Delete(VESK::Channel* channel, const char* ns, const char* key, const char* ifMatch);
uint32_t List(VESK::Channel* channel, const char* ns, ustl::vector<ustl::better_string<char>>& keys);
uint32_t GetInfo(VESK::Channel* channel, const char* ns, const char* key, HEADER* header, unsigned long* length);
uint32_t Finalize(VESK::Channel* channel, const char* ns, const char* key, const char* ifMatch);
// The Redfish operation: the request text in, the response text out.
uint32_t Redfish(VESK::Channel* channel, const void* request, unsigned long length,
                 ustl::vector<unsigned char>& response);
// 31 capital letters A to Z from the library's DRBG, then NUL.
void GetRandomName(char name[32]);
// Readers of the store's answers. Each reads only the first `received`
// bytes of the response packet rsp (its PktLen as the exchange checked it).
// The byte count of a read answer: never more than asked, never past the packet.
uint32_t ReadReturnedCount(const uint8_t* rsp, uint32_t received, uint32_t asked);
// The inline text of a Redfish answer; false when it would reach past the packet.
bool InlineRedfishText(const uint8_t* rsp, uint32_t received, const uint8_t** text, uint32_t* length);
// The keys of a listing answer, split at "/", added to keys; the answer's count.
uint32_t ListingKeys(const uint8_t* rsp, uint32_t received, ustl::vector<ustl::better_string<char>>& keys);
// The data length and header of a get-info answer (header texts terminated).
void InfoFromResponse(const uint8_t* rsp, uint32_t received, HEADER* header, unsigned long* length);
// The result code of a finished command (see above).
uint32_t GetRetCode(const TELM::COMMAND& command);

} // namespace BLOB
} // namespace Vantor
