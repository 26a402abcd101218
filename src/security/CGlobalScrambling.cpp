// The scrambled form of a login held in memory. The channel library keeps
// its copy of the login in the same form, so its implementation serves both:
//
//   bytes 0 .. n-1     the text, masked
//   bytes n .. n+3     check value over the text, little-endian, masked
//   bytes n+4 .. n+7   the mask: four random non-zero bytes, in clear
//
// masked from byte n+3 backwards with mask bytes 0, 1, 2, 3, 0, ..., the
// whole record in Base64.
#include "CGlobal.h"
#include "VeskSecurity.h"

#include <cstdint>

int CGlobal::randomByte()
{
    uint8_t byte = 0;
    return VeskSec_RandomNonZeroByte(&byte) == 0 ? byte : 0;
}

char* CGlobal::encodeCredentialData(const char* text)
{
    return EncodeCredentialData(text);
}

char* CGlobal::decodeCredentialData(const char* scrambled)
{
    return DecodeCredentialData(scrambled);
}
