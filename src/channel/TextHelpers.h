#pragma once
// Text helpers of the channel library: Base64 through mbed TLS, GUID text,
// in-place case conversion and the hex dump.
#include "ustl.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct _GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
#pragma pack(pop)

// A new buffer (free with ufree) holding the prefix, when given, and the
// Base64 text of the data; null for empty input.
char* Base64Encode(const void* data, size_t length, const char* prefix);
// A new buffer with the decoded bytes and their count; null for empty or
// undecodable input.
unsigned char* Base64Decode(const char* text, size_t length, size_t* outLength);

char* strupr(char* text);
char* strlwr(char* text);
wchar_t* wcsupr(wchar_t* text);
wchar_t* wcslwr(wchar_t* text);
char* UTF8toTSTR(const char* text);
char* ASCIItoTSTR(const char* text);

namespace zorbsrv {

char* GUIDtoStringA(const _GUID& guid, char* buffer, size_t size, bool braces);
ustl::string GUIDtoCStrA(const _GUID& guid, bool braces);
wchar_t* GUIDtoStringW(const _GUID& guid, wchar_t* buffer, size_t size, bool braces);
ustl::wstring GUIDtoCStrW(const _GUID& guid, bool braces);
// The library's texts are 8-bit: this gives an empty wide string.
ustl::wstring UTF8toCStrW(const char* text);

// One line per 16 bytes: the offset in offsetFormat, 16 cells of " XX"
// ("-" before the ninth), two spaces, and the printable characters.
ustl::vector<ustl::string> HexDump(const void* data, size_t length, unsigned long long startOffset = 0,
                                   const char* offsetFormat = "%04llX: ");

} // namespace zorbsrv
