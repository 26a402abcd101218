/*
 * Turns binary data into text and back for the channel code: Base64 through mbed TLS, GUIDs in
 * dashed form, letter case, and hex dump lines. Base64 results come from umalloc and belong to the
 * caller, while the case and GUID buffer functions write into the caller's memory and return the
 * same pointer. The GUID string functions format into a stack buffer first and copy from there.
 */
#include "TextHelpers.h"

#include <mbedtls/base64.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

char* Base64Encode(const void* data, size_t length, const char* prefix)
{
    size_t needed = 0;
    // Without an output buffer the call only reports the size, which counts the closing zero: 3
    // bytes of data need 4 characters, so needed is 5.
    mbedtls_base64_encode(nullptr, 0, &needed, static_cast<const unsigned char*>(data), length);
    if (needed == 0 || length == 0)
        return nullptr;
    size_t prefixLen = prefix ? strlen(prefix) : 0;
    char* out = static_cast<char*>(umalloc(prefixLen + needed + 1));
    if (prefixLen)
        memcpy(out, prefix, prefixLen);
    // On success written leaves out the closing zero, so the text ends at prefixLen + written.
    size_t written = 0;
    if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out + prefixLen), needed, &written,
                              static_cast<const unsigned char*>(data), length) != 0) {
        ufree(out);
        return nullptr;
    }
    out[prefixLen + written] = 0;
    return out;
}

unsigned char* Base64Decode(const char* text, size_t length, size_t* outLength)
{
    // Cleared before any check, so every null return also reports a count of 0.
    if (outLength)
        *outLength = 0;
    if (!text || !length)
        return nullptr;
    size_t needed = 0;
    int rc = mbedtls_base64_decode(nullptr, 0, &needed, reinterpret_cast<const unsigned char*>(text), length);
    // A size query ends with a "buffer too small" code even for good text, so only the invalid
    // character code counts as failure here.
    if (rc == MBEDTLS_ERR_BASE64_INVALID_CHARACTER || needed == 0)
        return nullptr;
    // The extra byte holds a zero after the data and is not counted in outLength: "TQ==" gives one
    // byte in a two-byte buffer.
    unsigned char* out = static_cast<unsigned char*>(umalloc(needed + 1));
    size_t written = 0;
    if (mbedtls_base64_decode(out, needed, &written, reinterpret_cast<const unsigned char*>(text), length) != 0
        || written == 0) {
        ufree(out);
        return nullptr;
    }
    out[written] = 0;
    if (outLength)
        *outLength = written;
    return out;
}

char* strupr(char* text)
{
    // A null text is returned unchanged. The cast matters because toupper is undefined for
    // negative char values.
    for (char* p = text; p && *p; ++p)
        *p = char(toupper((unsigned char)*p));
    return text;
}

char* strlwr(char* text)
{
    for (char* p = text; p && *p; ++p)
        *p = char(tolower((unsigned char)*p));
    return text;
}

wchar_t* wcsupr(wchar_t* text)
{
    for (wchar_t* p = text; p && *p; ++p)
        *p = wchar_t(towupper(wint_t(*p)));
    return text;
}

wchar_t* wcslwr(wchar_t* text)
{
    for (wchar_t* p = text; p && *p; ++p)
        *p = wchar_t(towlower(wint_t(*p)));
    return text;
}

char* UTF8toTSTR(const char* text)
{
    return ustrdup(text);
}

char* ASCIItoTSTR(const char* text)
{
    return ustrdup(text);
}

namespace zorbsrv {

char* GUIDtoStringA(const _GUID& g, char* buffer, size_t size, bool braces)
{
    // The fourth group is the first two bytes of Data4. The text has 36 characters, 38 with
    // braces, and is cut to fit a smaller size.
    snprintf(buffer, size, "%s%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x%s", braces ? "{" : "", g.Data1,
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
             g.Data4[6], g.Data4[7], braces ? "}" : "");
    return buffer;
}

ustl::string GUIDtoCStrA(const _GUID& guid, bool braces)
{
    char buffer[48];
    GUIDtoStringA(guid, buffer, sizeof buffer, braces);
    ustl::string s;
    s._assign(buffer);
    return s;
}

wchar_t* GUIDtoStringW(const _GUID& g, wchar_t* buffer, size_t size, bool braces)
{
    if (!buffer || !size)
        return buffer;
    // swprintf fails instead of cutting the text, so the whole GUID is formatted here and then
    // copied as far as it fits.
    wchar_t full[48];
    swprintf(full, 48, L"%ls%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x%ls", braces ? L"{" : L"", g.Data1,
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7], braces ? L"}" : L"");
    wcsncpy(buffer, full, size - 1);
    buffer[size - 1] = 0;
    return buffer;
}

ustl::wstring GUIDtoCStrW(const _GUID& guid, bool braces)
{
    wchar_t buffer[192];
    GUIDtoStringW(guid, buffer, 192, braces);
    ustl::wstring s;
    s._assign(buffer);
    return s;
}

ustl::wstring UTF8toCStrW(const char*)
{
    return ustl::wstring();
}

ustl::vector<ustl::string> HexDump(const void* data, size_t length, unsigned long long startOffset,
                                   const char* offsetFormat)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    ustl::vector<ustl::string> lines;
    for (size_t at = 0; at < length; at += 16) {
        char line[160];
        // The format must take exactly one unsigned long long. The rest of a line needs 67 bytes
        // with its zero, which leaves 93 of the 160 for the offset text.
        int used = snprintf(line, sizeof line, offsetFormat, startOffset + at);
        if (used < 0)
            used = 0;
        for (size_t i = 0; i < 16; ++i) {
            // A short last line is padded with three blanks per absent byte, so its characters
            // stay in column: 20 bytes give a second line of 4 cells and 12 blanks.
            if (at + i < length)
                used += snprintf(line + used, sizeof line - size_t(used), "%c%02X", i == 8 ? '-' : ' ',
                                 bytes[at + i]);
            else
                used += snprintf(line + used, sizeof line - size_t(used), "   ");
        }
        used += snprintf(line + used, sizeof line - size_t(used), "  ");
        for (size_t i = 0; i < 16; ++i) {
            char c = ' ';
            if (at + i < length)
                c = isprint(bytes[at + i]) ? char(bytes[at + i]) : '.';
            line[used++] = c;
        }
        line[used] = 0;
        ustl::string s;
        s._assign(line);
        lines.push_back(s);
    }
    return lines;
}

} // namespace zorbsrv
