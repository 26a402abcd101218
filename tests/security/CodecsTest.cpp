// Hex and Base64 helpers: the digit tables, the buffer forms, and Base64
// decoding by the mbed TLS rules.
#include "CGlobal.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Walks through all 256 byte values, so the bytes from 128 up, which turn negative where char is
// signed, are looked up as well. They must give 0 like any other byte that is no hex digit.
TEST(HexCodec, DigitLookups)
{
    for (int c = 0; c < 256; ++c) {
        const char digit = char(c);
        int expected = 0;
        if (digit >= '0' && digit <= '9')
            expected = c - '0';
        else if (digit >= 'a' && digit <= 'f')
            expected = c - 'a' + 10;
        else if (digit >= 'A' && digit <= 'F')
            expected = c - 'A' + 10;
        // The caller cannot tell a '0' from a byte that is no digit, since both give 0. 'a' and
        // 'A' both give 10.
        EXPECT_EQ(CGlobal::charTohexLookup(digit), expected) << c;
    }
    for (int value = 0; value < 16; ++value)
        EXPECT_EQ(CGlobal::hexToCharLookup(value), "0123456789abcdef"[value]);
}

// The length goes in as a count of bytes and comes back as a count of hex characters, so 5 becomes
// 10 here. The caller releases the buffer with delete[].
TEST(HexCodec, EncodeIsLowerCase)
{
    const char bytes[] = {'\x00', '\xab', '\xff', '\x5c', '\x10'};
    long length = sizeof bytes;
    char* hex = CGlobal::hexEncode(bytes, length);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(QByteArray(hex, int(length)), QByteArray("00abff5c10"));
    delete[] hex;
    // For an empty input only the length is checked. The pointer may be null or not, as delete[]
    // takes both.
    length = 0;
    hex = CGlobal::hexEncode("", length);
    EXPECT_EQ(length, 0);
    delete[] hex;
    length = 3;
    // A null input gives null and also sets the length from 3 to 0, so a caller that looks only at
    // the length reads nothing.
    EXPECT_EQ(CGlobal::hexEncode(nullptr, length), nullptr);
    EXPECT_EQ(length, 0);
}

// The length is in characters on the way in and in bytes on the way out, halved and rounded down:
// "abc" goes in as 3 and comes back as 1. Even with no byte to return ("f" or "") the buffer is
// not null.
TEST(HexCodec, DecodeTable)
{
    // Expected values with a zero byte are built with an explicit size, because QByteArray made
    // from a bare literal ends at the first zero.
    const struct {
        const char* text;
        QByteArray bytes;
    } rows[] = {
        {"AbCd", QByteArray("\xab\xcd")},
        {"zz", QByteArray(1, '\0')},         // no digit counts as 0
        {"0g", QByteArray(1, '\0')},
        {"abc", QByteArray("\xab")},          // odd last character ignored
        {"f", QByteArray()},
        {"", QByteArray()},
        {"00ff7F", QByteArray("\x00\xff\x7f", 3)},
    };
    for (const auto& row : rows) {
        long length = long(std::strlen(row.text));
        char* bytes = CGlobal::hexDecode(row.text, length);
        ASSERT_NE(bytes, nullptr) << row.text;
        EXPECT_EQ(QByteArray(bytes, int(length)), row.bytes) << row.text;
        delete[] bytes;
    }
}

// Decoding accepts what the mbed TLS decoder accepts; every error is -1.
TEST(Base64Codec, DecoderRules)
{
    // Rows that fail leave bytes empty; their output is not compared, only the result and the null
    // pointer of the allocating form.
    const struct {
        QByteArray text;
        int result;
        QByteArray bytes;
    } rows[] = {
        {"", 0, ""},
        {"Zm9v", 0, "foo"},
        {"Zm9vYg==", 0, "foob"},
        {"Zm9vYmE=", 0, "fooba"},
        {"Zm9v\nYmFy", 0, "foobar"},       // LF anywhere
        {"Zm9v\r\nYmFy\r\n", 0, "foobar"}, // CR LF
        {"Zm9v  \nYmFy", 0, "foobar"},     // spaces before a line end
        {"Zm9vYmFy  ", 0, "foobar"},       // spaces at the end
        {"Zm9v YmFy", -1, ""},             // a space inside a line
        {" Zm9v", -1, ""},
        {"Zm9v\rYmFy", -1, ""},            // CR alone
        {"Zm9v!mFy", -1, ""},              // outside the alphabet
        {"Zm9v\xc3\xa9mF", -1, ""},
        {"Zg===", -1, ""},                 // more than two "="
        {"Zg==Zg==", -1, ""},              // data after "="
        {"Zm9v-_==", -1, ""},              // the URL alphabet is not this one
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        unsigned char out[64];
        // Starts at a value no row expects, so a decoder that leaves the length unwritten on
        // success is noticed, also for the empty text, whose length must be 0.
        size_t length = 999;
        const int result = CGlobal::mbedtls_base64_decode(out, sizeof out, &length,
                                                          reinterpret_cast<const unsigned char*>(row.text.constData()),
                                                          size_t(row.text.size()));
        EXPECT_EQ(result, row.result);
        if (result == 0) {
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), int(length)), row.bytes);
        }
        // The allocating form has one answer for both an error and an empty result: a null pointer
        // and a length of 0. The empty text, a success above with result 0, therefore lands in the
        // else branch here.
        unsigned long decoded = 999;
        unsigned char* bytes = CGlobal::base64Decode(row.text.constData(), row.text.size(), &decoded);
        if (row.result == 0 && !row.bytes.isEmpty()) {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), int(decoded)), row.bytes);
        } else {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(decoded, 0u);
        }
        // Base64 buffers are released with free, unlike the hex buffers, which need delete[].
        // After a failed row this frees null, which does nothing.
        std::free(bytes);
    }
}

TEST(Base64Codec, NeededSizesAndSmallBuffers)
{
    const unsigned char data[] = "foobar";
    size_t needed = 0;
    // Without a buffer the call fails but still reports the size to provide, so a caller can ask
    // first and allocate afterwards.
    EXPECT_EQ(CGlobal::mbedtls_base64_encode(nullptr, 0, &needed, data, 6), -1);
    EXPECT_EQ(needed, 9u);  // eight characters and the NUL
    // Six bytes are two groups of three and give eight characters. They would fit here, but the
    // closing NUL would not, so the call is refused.
    unsigned char small[8];
    EXPECT_EQ(CGlobal::mbedtls_base64_encode(small, sizeof small, &needed, data, 6), -1);
    unsigned char text[9];
    size_t written = 0;
    ASSERT_EQ(CGlobal::mbedtls_base64_encode(text, sizeof text, &written, data, 6), 0);
    // After a success the count leaves out the NUL: 8 here, against the 9 that was asked for as
    // buffer size.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(text), int(written)), QByteArray("Zm9vYmFy"));

    const unsigned char encoded[] = "Zm9vYmFy";
    EXPECT_EQ(CGlobal::mbedtls_base64_decode(nullptr, 0, &needed, encoded, 8), -1);
    // Decoding adds no NUL, so eight characters need exactly 6 bytes, and the buffer of five below
    // is one too small.
    EXPECT_EQ(needed, 6u);
    unsigned char five[5];
    EXPECT_EQ(CGlobal::mbedtls_base64_decode(five, sizeof five, &needed, encoded, 8), -1);
}

TEST(Base64Codec, BufferForms)
{
    // The zero byte in front shows that the given size counts, not a string end. Four bytes make
    // one full group, "AP8Q", and one byte left over, "gA==".
    const unsigned char data[] = {0x00, 0xff, 0x10, 0x80};
    char* text = CGlobal::base64Encode(data, sizeof data, "Basic ");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Basic AP8QgA==");
    std::free(text);
    text = CGlobal::base64Encode(data, sizeof data, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "AP8QgA==");
    unsigned long length = 0;
    unsigned char* bytes = CGlobal::base64Decode(text, std::strlen(text), &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), int(length)),
              QByteArray(reinterpret_cast<const char*>(data), sizeof data));
    std::free(bytes);
    std::free(text);
    // Without data there is no text at all; the prefix does not come back alone.
    EXPECT_EQ(CGlobal::base64Encode(data, 0, "Basic "), nullptr);
}

} // namespace
