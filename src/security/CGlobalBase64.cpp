// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) through
// mbed TLS: the channel library's codec serves both the channel and these
// helpers.
#include "CGlobal.h"
#include "TextHelpers.h"

#include <mbedtls/base64.h>

int CGlobal::mbedtls_base64_encode(unsigned char* dst, size_t dlen, size_t* olen, const unsigned char* src,
                                   size_t slen)
{
    return ::mbedtls_base64_encode(dst, dlen, olen, src, slen) == 0 ? 0 : -1;
}

int CGlobal::mbedtls_base64_decode(unsigned char* dst, size_t dlen, size_t* olen, const unsigned char* src,
                                   size_t slen)
{
    return ::mbedtls_base64_decode(dst, dlen, olen, src, slen) == 0 ? 0 : -1;
}

char* CGlobal::base64Encode(const unsigned char* data, unsigned long length, const char* prefix)
{
    return data ? Base64Encode(data, length, prefix) : nullptr;
}

unsigned char* CGlobal::base64Decode(const char* text, unsigned long length, unsigned long* outLength)
{
    size_t decoded = 0;
    unsigned char* bytes = Base64Decode(text, length, &decoded);
    if (outLength)
        *outLength = decoded;
    return bytes;
}
