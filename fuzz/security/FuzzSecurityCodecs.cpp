// Texts that the security helpers decode: hex, Base64, scrambled logins,
// AES-256 ciphertext in hex and wrapped session keys. The first byte picks
// the decoder; the rest is its input, in a buffer of its exact size so that
// an over-read is seen. Each decoder must also give back what its encoder
// made, and the library's answers must be whole.
#include "CCryptoInterfaceLinux.h"
#include "CGlobal.h"
#include "COpenSSLFunctions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every byte of the input as a text; the QByteArray overloads stop at a NUL.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

const QString kKey = QStringLiteral("3f1c9a0e5b7d2468ace013579bdf02468a6c4e2f1d3b5a7968574a3b2c1d0e0f");

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray hexOf(const QByteArray& bytes)
{
    long length = bytes.size();
    char* hex = CGlobal::hexEncode(bytes.constData(), length);
    const QByteArray text(hex, int(length));
    delete[] hex;
    return text;
}

void fuzzHex(const char* text, size_t size)
{
    long length = long(size);
    char* bytes = CGlobal::hexDecode(text, length);
    check(bytes && length == long(size / 2));
    const QByteArray decoded(bytes, int(length));
    delete[] bytes;
    // Decoding what was encoded gives the bytes back, and the text in lower
    // case wherever it held hex digits.
    const QByteArray hex = hexOf(decoded);
    length = hex.size();
    bytes = CGlobal::hexDecode(hex.constData(), length);
    check(QByteArray(bytes, int(length)) == decoded);
    delete[] bytes;
}

void fuzzBase64(const char* text, size_t size)
{
    unsigned long length = 0;
    unsigned char* bytes = CGlobal::base64Decode(text, size, &length);
    check(bytes || length == 0);
    if (bytes) {
        char* again = CGlobal::base64Encode(bytes, length, nullptr);
        unsigned long back = 0;
        unsigned char* twice = CGlobal::base64Decode(again, std::strlen(again), &back);
        check(twice && back == length && std::memcmp(twice, bytes, length) == 0);
        std::free(twice);
        std::free(again);
    }
    std::free(bytes);
    if (size == 0)
        return;
    char* encoded = CGlobal::base64Encode(reinterpret_cast<const unsigned char*>(text), size, nullptr);
    bytes = CGlobal::base64Decode(encoded, std::strlen(encoded), &length);
    check(bytes && length == size && std::memcmp(bytes, text, size) == 0);
    std::free(bytes);
    std::free(encoded);
}

void fuzzScrambling(const std::vector<char>& text)
{
    std::free(CGlobal::decodeCredentialData(text.data()));
    char* scrambled = CGlobal::encodeCredentialData(text.data());
    check((scrambled != nullptr) == (text[0] != '\0'));
    if (!scrambled)
        return;
    char* restored = CGlobal::decodeCredentialData(scrambled);
    check(restored && std::strcmp(restored, text.data()) == 0);
    std::free(restored);
    std::free(scrambled);
}

void fuzzCiphertext(const QByteArray& input, bool asHex)
{
    QString out;
    if (CGlobal::decryptAES256(latin1(input), kKey, out, asHex) && asHex)
        check(out.size() == input.size() / 2 * 2);
    // A text comes back whole unless it ends in what reads as a pad.
    const QString text = QString::fromUtf8(input.constData(), input.size()).remove(QChar(0));
    const QByteArray bytes = text.toUtf8();
    QString hex, back;
    check(CGlobal::encryptAES256(text, kKey, hex, false));
    check(CGlobal::decryptAES256(hex, kKey, back, false));
    const int last = bytes.isEmpty() ? 0 : static_cast<signed char>(bytes.back());
    const bool ambiguous = bytes.size() % 32 == 0 && last >= 1 && last <= 31;
    check(back == (ambiguous ? QString::fromUtf8(bytes.left(bytes.size() - last)) : text));
}

void fuzzWrappedKey(const QByteArray& input)
{
    CCryptoInterfaceLinux holder;
    holder.importKey(CCryptoInterface::MASTER_KEY, kKey, false);
    QString session;
    if (holder.importKey(CCryptoInterface::SESSION_KEY, latin1(input), true) == 0) {
        holder.exportKey(CCryptoInterface::SESSION_KEY, session, false);
        check(session.size() == input.size() / 2 * 2);
    }
    // Any 32 bytes as a session key survive wrapping.
    const QString key = latin1(hexOf(input.left(32).leftJustified(32, '\x5a')));
    QString wrapped, back;
    check(holder.importKey(CCryptoInterface::SESSION_KEY, key, false) == 0);
    check(holder.exportKey(CCryptoInterface::SESSION_KEY, wrapped, true) == 0 && wrapped.size() == 64);
    CCryptoInterfaceLinux fresh;
    fresh.importKey(CCryptoInterface::MASTER_KEY, kKey, false);
    check(fresh.importKey(CCryptoInterface::SESSION_KEY, wrapped, true) == 0);
    fresh.exportKey(CCryptoInterface::SESSION_KEY, back, false);
    check(back == key);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    check(COpenSSL::bindLibrary(QStringLiteral("libcrypto.so.3")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The input alone in a buffer of its size; a NUL-terminated copy for
    // the C-string decoders.
    std::vector<char> exact(data + 1, data + size);
    std::vector<char> text(exact);
    text.push_back('\0');
    const char* input = exact.empty() ? "" : exact.data();
    const QByteArray bytes(input, int(exact.size()));
    switch (data[0] % 6) {
    case 0:
        fuzzHex(input, exact.size());
        break;
    case 1:
        fuzzBase64(input, exact.size());
        break;
    case 2:
        fuzzScrambling(text);
        break;
    case 3:
    case 4:
        fuzzCiphertext(bytes, data[0] % 6 == 4);
        break;
    case 5:
        fuzzWrappedKey(bytes);
        break;
    }
    return 0;
}
