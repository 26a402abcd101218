// Hex text of keys and ciphertext: lower case out, either case in.
#include "CGlobal.h"
#include "HexCodec.h"

#include <climits>
#include <new>

namespace kavo_security {

void hexToBytes(const char* text, size_t bytes, unsigned char* out)
{
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>((CGlobal::charTohexLookup(text[2 * i]) << 4)
                                            | CGlobal::charTohexLookup(text[2 * i + 1]));
}

void bytesToHex(const unsigned char* data, size_t length, char* out)
{
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = CGlobal::hexToCharLookup(data[i] >> 4);
        out[2 * i + 1] = CGlobal::hexToCharLookup(data[i] & 0xF);
    }
}

} // namespace kavo_security

int CGlobal::charTohexLookup(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return 0;
}

char CGlobal::hexToCharLookup(int value)
{
    return "0123456789abcdef"[value & 0xF];
}

char* CGlobal::hexEncode(const char* data, long& length)
{
    const long input = length;
    length = 0;
    if (!data || input < 0 || input > (LONG_MAX - 1) / 2)
        return nullptr;
    char* out = new (std::nothrow) char[size_t(2 * input) + 1];
    if (!out)
        return nullptr;
    kavo_security::bytesToHex(reinterpret_cast<const unsigned char*>(data), size_t(input), out);
    length = 2 * input;
    return out;
}

char* CGlobal::hexDecode(const char* text, long& length)
{
    const long input = length;
    length = 0;
    if (!text || input < 0)
        return nullptr;
    char* out = new (std::nothrow) char[size_t(input / 2) + 1];
    if (!out)
        return nullptr;
    kavo_security::hexToBytes(text, size_t(input / 2), reinterpret_cast<unsigned char*>(out));
    length = input / 2;
    return out;
}
