// The readers of the controller's BLOB-store answers on arbitrary packets:
// read counts, inline Redfish texts, key listings and get-info headers. No
// crash, and no read outside the packet (the input is copied into a buffer of
// exactly its size so that the sanitizer sees any over-read).
#include "BlobStore.h"
#include "RedfishHttp.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > BLOB_RSP_SIZE)
        return 0;   // the exchange refuses larger packets
    std::unique_ptr<uint8_t[]> packet(new uint8_t[size ? size : 1]);
    if (size)
        memcpy(packet.get(), data, size);
    const uint32_t received = static_cast<uint32_t>(size);

    Vantor::BLOB::ReadReturnedCount(packet.get(), received, BLOB_MAX_CHUNK);

    const uint8_t* text = nullptr;
    uint32_t length = 0;
    if (Vantor::BLOB::InlineRedfishText(packet.get(), received, &text, &length)) {
        redfish::Response response;
        redfish::ParseHttpResponse(text, length, response);
    }

    ustl::vector<ustl::better_string<char>> keys;
    Vantor::BLOB::ListingKeys(packet.get(), received, keys);
    for (size_t i = 0; i < keys.size(); ++i)
        (void)strlen(keys[i].c_str());

    Vantor::BLOB::HEADER header;
    unsigned long blobLength = 0;
    Vantor::BLOB::InfoFromResponse(packet.get(), received, &header, &blobLength);
    (void)strlen(header.ETag());
    return 0;
}
