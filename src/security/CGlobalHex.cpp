// Hex text of keys and ciphertext: lower case out, either case in. Stored
// logins and the engine's input file hold kilobytes of it, so the digits go
// through tables.
#include "CGlobal.h"
#include "HexCodec.h"

#include <climits>
#include <new>

namespace {

// The value of every character as a hex digit, 0 for the others.
struct NibbleTable
{
    unsigned char value[256];
    // The value() initialiser zeroes the whole table first, so characters that neither loop
    // reaches keep 0.
    constexpr NibbleTable() : value()
    {
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<unsigned char>(c - '0');
        // Each pass fills both cases: for 'b', value['b'] and value['B'] both become 11.
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = value[c - 'a' + 'A'] = static_cast<unsigned char>(c - 'a' + 10);
    }
    unsigned char operator[](unsigned char c) const { return value[c]; }
};

constexpr NibbleTable kNibbles;
constexpr char kDigits[] = "0123456789abcdef";

unsigned char nibbleOf(QChar c)
{
    // The range test comes before the narrowing cast, which would otherwise turn U+0141 into 0x41,
    // 'A', and read it as 10.
    return c.unicode() < 256 ? kNibbles[static_cast<unsigned char>(c.unicode())] : 0;
}

} // namespace

namespace kavo_security {

// The caller must provide 2 * bytes characters in text and room for bytes in out; neither is
// checked here. A character that is no hex digit counts as 0, so "4g" gives 0x40.
void hexToBytes(const char* text, size_t bytes, unsigned char* out)
{
    const auto* digits = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(kNibbles[digits[2 * i]] << 4 | kNibbles[digits[2 * i + 1]]);
}

void bytesToHex(const unsigned char* data, size_t length, char* out)
{
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0xF];
    }
}

QString hexText(const unsigned char* data, size_t length)
{
    QString text(int(2 * length), Qt::Uninitialized);
    QChar* out = text.data();
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = QLatin1Char(kDigits[data[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(kDigits[data[i] & 0xF]);
    }
    return text;
}

QByteArray hexBytes(const QString& text)
{
    // Halving rounds down, so an odd last digit is dropped: "abc" gives the single byte 0xab.
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    const QChar* digits = text.constData();
    char* out = bytes.data();
    for (int i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char>(nibbleOf(digits[2 * i]) << 4 | nibbleOf(digits[2 * i + 1]));
    return bytes;
}

} // namespace kavo_security

int CGlobal::charTohexLookup(char digit)
{
    // Where char is signed, a character above 127 would be a negative index without the cast.
    return kNibbles[static_cast<unsigned char>(digit)];
}

char CGlobal::hexToCharLookup(int value)
{
    // Only the low four bits count, so 18 gives '2' and no value can index past the digits.
    return kDigits[value & 0xF];
}

// length carries the input size in and the number of hex digits out, or 0 on failure. The caller
// owns the new[] array.
char* CGlobal::hexEncode(const char* data, long& length)
{
    const long input = length;
    length = 0;
    // The bound keeps 2 * input + 1 within a long.
    if (!data || input < 0 || input > (LONG_MAX - 1) / 2)
        return nullptr;
    char* out = new (std::nothrow) char[size_t(2 * input) + 1];
    if (!out)
        return nullptr;
    kavo_security::bytesToHex(reinterpret_cast<const unsigned char*>(data), size_t(input), out);
    length = 2 * input;
    return out;
}

// Same contract as hexEncode, with length returned in bytes: 5 digits give 2 bytes. Empty input
// yields a non-null buffer with length 0, so only null means failure.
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
