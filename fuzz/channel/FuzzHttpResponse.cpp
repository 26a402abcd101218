// The Redfish client's response parser on arbitrary controller answers: no
// crash, no read outside the given bytes (the input is copied into a buffer
// of exactly its size so that the sanitizer sees any over-read).
#include "RedfishHttp.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    if (size)
        memcpy(exact.get(), data, size);
    redfish::Response response;
    const int result = redfish::ParseHttpResponse(exact.get(), size, response);
    if (result == 0) {
        // A parsed answer's Location is taken apart like a redirect's.
        redfish::PathOfAbsoluteUrl(response.headers.GetHeader("Location"));
    }
    return 0;
}
