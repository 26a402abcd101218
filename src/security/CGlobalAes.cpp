// AES-CBC through the bound library: the program's two ciphertext forms
// (CGlobal.h), at byte level and at text level.
//
// OpenSSL 3 holds the last block of a decryption back until the final call,
// and with its padding on it would add or check a padding block of its own.
// Every call therefore switches the library's padding off and finishes with
// the final call; what the library reports in all must be the whole block,
// or the call fails. Key bytes and plaintext blocks live in wiped buffers;
// the cipher context is released on every path.
#include "AesInitVector.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "COpenSSLFunctions.h"
#include "HexCodec.h"
#include "SecretBytes.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

using P = COpenSSL;
using kavo_security::SecretBytes;
using kavo_security::wipe;

const int kBlock = 16;  // the AES block
// The library counts in int, and a form adds up to three blocks.
const long kMaxInput = INT_MAX - 4 * kBlock;

// A cipher context for one call. From the library where it has a
// constructor (1.1 and later); otherwise held in a zeroed, aligned buffer of
// this object (the 1.0 library's context takes under 200 bytes). Released
// with the library's matching call when the object goes.
class CipherContext
{
public:
    CipherContext()
    {
        if (!P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init)
            return;  // no library bound
        if (P::g_OpenSSL_fptr_EVP_CIPHER_CTX_new) {
            m_context = P::g_OpenSSL_fptr_EVP_CIPHER_CTX_new();
            m_fromLibrary = true;
        } else {
            std::memset(m_own, 0, sizeof m_own);
            m_context = reinterpret_cast<openssl::EVP_CIPHER_CTX*>(m_own);
        }
    }
    ~CipherContext()
    {
        if (!m_context)
            return;
        if (m_fromLibrary && P::g_OpenSSL_fptr_EVP_CIPHER_CTX_free)
            P::g_OpenSSL_fptr_EVP_CIPHER_CTX_free(m_context);
        else if (P::g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup)
            P::g_OpenSSL_fptr_EVP_CIPHER_CTX_cleanup(m_context);
        else
            P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init(m_context);  // EVP_CIPHER_CTX_reset
        if (!m_fromLibrary)
            wipe(m_own, sizeof m_own);
    }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;

    openssl::EVP_CIPHER_CTX* get() const { return m_context; }

private:
    alignas(std::max_align_t) unsigned char m_own[512];  // the context without a constructor
    openssl::EVP_CIPHER_CTX* m_context = nullptr;        // null when none could be made
    bool m_fromLibrary = false;                          // m_context came from EVP_CIPHER_CTX_new
};

bool paddingOff(openssl::EVP_CIPHER_CTX* context)
{
    return !P::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding
        || P::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding(context, 0) == 1;
}

bool prepare(openssl::EVP_CipherInit_fn init, openssl::EVP_cipher_fn cipher, const unsigned char* key,
             openssl::EVP_CIPHER_CTX* context)
{
    if (!context || !key || !init || !cipher || !P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init)
        return false;
    P::g_OpenSSL_fptr_EVP_CIPHER_CTX_init(context);
    return init(context, cipher(), nullptr, key, kavo_security::kAesInitVector) == 1 && paddingOff(context);
}

// Allocation of a cipher call's output: the input and one block of room,
// which the final call never fills with the padding off.
size_t outputRoom(long input)
{
    return size_t(input) + kBlock;
}

void discard(char* buffer, size_t size)
{
    wipe(buffer, size);
    delete[] buffer;
}

char* runCipher(bool encrypting, openssl::EVP_CIPHER_CTX* context, const unsigned char* data, int* length)
{
    const openssl::EVP_CipherInit_fn restart =
        encrypting ? P::g_OpenSSL_fptr_EVP_EncryptInit_ex : P::g_OpenSSL_fptr_EVP_DecryptInit_ex;
    const openssl::EVP_CipherUpdate_fn update =
        encrypting ? P::g_OpenSSL_fptr_EVP_EncryptUpdate : P::g_OpenSSL_fptr_EVP_DecryptUpdate;
    const openssl::EVP_CipherFinal_fn finish =
        encrypting ? P::g_OpenSSL_fptr_EVP_EncryptFinal_ex : P::g_OpenSSL_fptr_EVP_DecryptFinal_ex;
    if (!context || !length || *length < 0 || *length > kMaxInput || (*length > 0 && !data) || !restart
        || !update)
        return nullptr;
    // No new cipher, key or vector: back to the start of the vector.
    if (restart(context, nullptr, nullptr, nullptr, nullptr) != 1 || !paddingOff(context))
        return nullptr;
    const size_t room = outputRoom(*length);
    char* out = new (std::nothrow) char[room];
    if (!out)
        return nullptr;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    int written = 0, tail = 0;
    bool ok = update(context, bytes, &written, data, *length) == 1;
    if (ok && finish)
        ok = finish(context, bytes + written, &tail) == 1;
    if (!ok) {
        discard(out, room);
        return nullptr;
    }
    *length = written + tail;
    return out;
}

// The first 2 x key.size() characters of the key text as bytes; false for a
// null or shorter text.
bool decodeKey(const char* hexKey, SecretBytes& key)
{
    const size_t digits = 2 * key.size();
    if (!key.valid() || !hexKey || strnlen(hexKey, digits) < digits)
        return false;
    kavo_security::hexToBytes(hexKey, key.size(), key.data());
    return true;
}

// What sets the two encrypted forms apart.
struct Form
{
    size_t keyBytes;   // 32 (AES-256) or 16 (AES-128)
    long padTo;        // the input is padded to a multiple of this
    bool leadingBlock; // a block of the pad value goes before the input
    bool (*init)(unsigned char*, evp_cipher_ctx_st*);
};

const Form kAes256{32, 32, false, &CGlobal::evp_aes_encrypt256_init};
const Form kAes128{16, 16, true, &CGlobal::evp_aes_encrypt128_init};

bool encryptForm(const Form& form, const char* data, const char* hexKey, char*& out, long& length)
{
    const long input = length;
    out = nullptr;
    length = 0;
    if (!data || input < 0 || input > kMaxInput)
        return false;
    SecretBytes key(form.keyBytes);
    if (!decodeKey(hexKey, key))
        return false;
    const long pad = input % form.padTo ? form.padTo - input % form.padTo : 0;
    const long lead = form.leadingBlock ? kBlock : 0;
    SecretBytes block(size_t(lead + input + pad));
    if (!block.valid())
        return false;
    std::memset(block.data(), int(pad), size_t(lead));
    std::memcpy(block.data() + lead, data, size_t(input));
    std::memset(block.data() + lead + input, int(pad), size_t(pad));
    CipherContext context;
    if (!form.init(key.data(), context.get()))
        return false;
    int count = int(block.size());
    char* cipher = CGlobal::evp_aes_encrypt_any_cbc(context.get(), block.data(), &count);
    if (!cipher)
        return false;
    if (count != int(block.size())) {
        discard(cipher, outputRoom(long(block.size())));
        return false;
    }
    out = cipher;
    length = count;
    return true;
}

// The AES-256 form decrypted whole, pad bytes included.
bool decryptBlock(const char* data, const char* hexKey, char*& out, long& length)
{
    const long input = length;
    out = nullptr;
    length = 0;
    if (!data || input < 0 || input % kAes256.padTo != 0 || input > kMaxInput)
        return false;
    SecretBytes key(kAes256.keyBytes);
    if (!decodeKey(hexKey, key))
        return false;
    CipherContext context;
    if (!CGlobal::evp_aes_decrypt256_init(key.data(), context.get()))
        return false;
    int count = int(input);
    char* plain = CGlobal::evp_aes_decrypt_any_cbc(context.get(), reinterpret_cast<const unsigned char*>(data),
                                                   &count);
    if (!plain)
        return false;
    if (count != input) {
        discard(plain, outputRoom(input));
        return false;
    }
    out = plain;
    length = count;
    return true;
}

QString hexText(const char* data, long length)
{
    return kavo_security::hexText(reinterpret_cast<const unsigned char*>(data), size_t(length));
}

// Runs a byte-level encryption of the bytes under the key text, wipes both
// and sets `out` to the ciphertext as hex and `length` to its bytes; false
// (out untouched) when the call failed.
bool encryptToHex(bool (*encryption)(const char*, const char*, char*&, long&), QByteArray bytes, QByteArray key,
                  QString& out, long& length)
{
    char* cipher = nullptr;
    length = bytes.size();
    const bool ok = encryption(bytes.constData(), key.constData(), cipher, length);
    wipe(bytes);
    wipe(key);
    if (!ok)
        return false;
    out = hexText(cipher, length);
    delete[] cipher;
    return true;
}

} // namespace

bool CGlobal::evp_aes_encrypt128_init(unsigned char* key, evp_cipher_ctx_st* context)
{
    return prepare(P::g_OpenSSL_fptr_EVP_EncryptInit_ex, P::g_OpenSSL_fptr_EVP_aes_128_cbc, key, context);
}

bool CGlobal::evp_aes_decrypt128_init(unsigned char* key, evp_cipher_ctx_st* context)
{
    return prepare(P::g_OpenSSL_fptr_EVP_DecryptInit_ex, P::g_OpenSSL_fptr_EVP_aes_128_cbc, key, context);
}

bool CGlobal::evp_aes_encrypt256_init(unsigned char* key, evp_cipher_ctx_st* context)
{
    return prepare(P::g_OpenSSL_fptr_EVP_EncryptInit_ex, P::g_OpenSSL_fptr_EVP_aes_256_cbc, key, context);
}

bool CGlobal::evp_aes_decrypt256_init(unsigned char* key, evp_cipher_ctx_st* context)
{
    return prepare(P::g_OpenSSL_fptr_EVP_DecryptInit_ex, P::g_OpenSSL_fptr_EVP_aes_256_cbc, key, context);
}

char* CGlobal::evp_aes_encrypt_any_cbc(evp_cipher_ctx_st* context, const unsigned char* data, int* length)
{
    return runCipher(true, context, data, length);
}

char* CGlobal::evp_aes_decrypt_any_cbc(evp_cipher_ctx_st* context, const unsigned char* data, int* length)
{
    return runCipher(false, context, data, length);
}

bool CGlobal::cbcEncrypt256(const char* data, const char* hexKey, char*& out, long& length)
{
    return encryptForm(kAes256, data, hexKey, out, length);
}

bool CGlobal::cbcEncrypt(const char* data, const char* hexKey, char*& out, long& length)
{
    return encryptForm(kAes128, data, hexKey, out, length);
}

bool CGlobal::cbcDecrypt256(const char* data, const char* hexKey, char*& out, long& length)
{
    if (!decryptBlock(data, hexKey, out, length))
        return false;
    // The pad is not checked: a last byte of 1 to 31 is taken as its length.
    const signed char last = length > 0 ? static_cast<signed char>(out[length - 1]) : 0;
    if (last >= 1 && last < kAes256.padTo) {
        length -= last;
        wipe(out + length, size_t(last));
    }
    return true;
}

bool CGlobal::encryptAES256(const QString& data, const QString& hexKey, QString& out, bool dataIsHex)
{
    long length = 0;
    if (encryptToHex(&CGlobal::cbcEncrypt256, dataIsHex ? kavo_security::hexBytes(data) : data.toUtf8(),
                     hexKey.toUtf8(), out, length))
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Encryption failed"));
    return false;
}

bool CGlobal::decryptAES256(const QString& hexData, const QString& hexKey, QString& out, bool outputAsHex)
{
    const QByteArray cipher = kavo_security::hexBytes(hexData);
    QByteArray key = hexKey.toUtf8();
    char* plain = nullptr;
    long length = cipher.size();
    const bool ok = outputAsHex ? decryptBlock(cipher.constData(), key.constData(), plain, length)
                                : cbcDecrypt256(cipher.constData(), key.constData(), plain, length);
    wipe(key);
    if (!ok) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Decryption failed."));
        return false;
    }
    // The whole block as hex is a wrapped key; a text ends at its first zero byte.
    out = outputAsHex ? hexText(plain, length) : QString::fromUtf8(plain, int(strnlen(plain, size_t(length))));
    discard(plain, size_t(length));
    return true;
}

int CGlobal::encrypt(const QString& data, QString& out, const QString& hexKey)
{
    if (hexKey.isEmpty())
        return RC_FAILURE;
    long length = 0;
    if (!encryptToHex(&CGlobal::cbcEncrypt, data.toLatin1(), hexKey.toLatin1(), out, length)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Data encryption failed"));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Data encryption success return buffer size is %1").arg(length));
    return RC_OK;
}
