/*
 * Wraps OpenSSL so that a negotiation can run end to end. Identity proves who the controller is,
 * EcKey agrees on a secret, deriveSessionKey turns that secret into 32 bytes, and those fit the
 * AES-256 key that gcmSeal and gcmOpen take. Making keys, the certificate or random bytes throws
 * on failure, while the functions that work on received data report failure by an empty Bytes or
 * false, so callers must check the result.
 */
#include "SimCrypto.h"

#include "VeskWire.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <stdexcept>

namespace vantorsim {

namespace {

// One deleter with an overload for each OpenSSL type: the pointer held by Owned<T> picks the
// matching free function, so early returns release everything.
struct CtxFree
{
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(X509* c) const { X509_free(c); }
};

template <typename T>
using Owned = std::unique_ptr<T, CtxFree>;

void need(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

// Defined here because the header only forward-declares EVP_PKEY and does not pull in OpenSSL.
void PkeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

Identity::Identity()
{
    m_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(VESK_CONTROLLER_RSA_BITS)));
    need(m_key != nullptr, "RSA key generation");
    Owned<X509> cert(X509_new());
    // The version field counts from zero, so 2 means X.509 v3.
    need(cert && X509_set_version(cert.get(), 2), "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 86400);
    X509_set_pubkey(cert.get(), m_key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vantor simulator"),
                               -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-issued. Every field
    // must be set before X509_sign, since the signature covers them.
    X509_set_issuer_name(cert.get(), name);
    need(X509_sign(cert.get(), m_key.get(), EVP_sha256()) > 0, "certificate signature");
    // The first i2d_X509 call only measures. The second writes and advances the pointer it is
    // given, hence the separate p.
    int n = i2d_X509(cert.get(), nullptr);
    need(n > 0, "certificate encoding");
    m_certDer.resize(size_t(n));
    unsigned char* p = m_certDer.data();
    i2d_X509(cert.get(), &p);
}

// The first EVP_DigestSign call, without a buffer, reports the largest possible signature size;
// the second signs and sets the real length. Any failure gives an empty result.
Bytes Identity::sign(const Bytes& data) const
{
    Owned<EVP_MD_CTX> md(EVP_MD_CTX_new());
    size_t len = 0;
    Bytes sig;
    if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha512(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(md.get(), nullptr, &len, data.data(), data.size()) != 1)
        return sig;
    sig.resize(len);
    if (EVP_DigestSign(md.get(), sig.data(), &len, data.data(), data.size()) != 1)
        return Bytes();
    sig.resize(len);
    return sig;
}

Bytes Identity::decrypt(const uint8_t* data, size_t length) const
{
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr));
    Bytes out;
    size_t len = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_decrypt(ctx.get(), nullptr, &len, data, length) != 1)
        return out;
    // The size query gives an upper bound (256 bytes for RSA-2048), and the plaintext is shorter
    // because of its padding, so the buffer is cut again after decrypting.
    out.resize(len);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &len, data, length) != 1)
        return Bytes();
    out.resize(len);
    return out;
}

EcKey::EcKey()
{
    m_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
    need(m_key != nullptr, "EC key generation");
    unsigned char* point = nullptr;
    size_t n = EVP_PKEY_get1_encoded_public_key(m_key.get(), &point);
    need(n > 0, "EC public key");
    // OpenSSL allocated the point, so it is copied and then freed with OPENSSL_free. On P-384 it
    // is 97 bytes: 0x04, then X and Y of 48 bytes each.
    m_public.assign(point, point + n);
    OPENSSL_free(point);
}

Bytes EcKey::sharedSecret(const uint8_t* point, size_t length) const
{
    Pkey peer(EVP_PKEY_new());
    Bytes z;
    // An encoded point does not name its curve, so the peer key first takes the group parameters
    // from our own key.
    if (!peer || EVP_PKEY_copy_parameters(peer.get(), m_key.get()) != 1
        || EVP_PKEY_set1_encoded_public_key(peer.get(), point, length) != 1)
        return z;
    Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new(peer.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        return z;
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr));
    size_t len = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1
        || EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1)
        return z;
    z.resize(len);
    if (EVP_PKEY_derive(ctx.get(), z.data(), &len) != 1)
        return Bytes();
    z.resize(len);
    // The controller writes Z as an integer in its minimal number of bytes.
    size_t lead = 0;
    // Z starts as 48 bytes; one that begins 00 00 7A is cut to 46. The last byte stays even if
    // zero. deriveSessionKey hashes the exact bytes, so both sides must agree on this length.
    while (lead + 1 < z.size() && z[lead] == 0)
        ++lead;
    z.erase(z.begin(), z.begin() + long(lead));
    return z;
}

Bytes randomBytes(size_t n)
{
    Bytes b(n);
    need(RAND_bytes(b.data(), int(n)) == 1, "random bytes");
    return b;
}

Bytes aesCbcDecrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* data, size_t length)
{
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    // One spare block, because OpenSSL may write up to a block more than its input. For 32 bytes
    // of input ending in 5 bytes of padding, Update yields 16, Final 11, and the result is 27
    // bytes.
    Bytes out(length + 16);
    int n = 0, tail = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1
        || EVP_DecryptUpdate(ctx.get(), out.data(), &n, data, int(length)) != 1
        || EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return Bytes();
    out.resize(size_t(n + tail));
    return out;
}

Bytes deriveSessionKey(const Bytes& z)
{
    // SHA-384 fills 48 bytes; the other 16 stay zero and are part of the HMAC key.
    uint8_t k[64] = {};
    unsigned int kLen = 0;
    EVP_Digest(z.data(), z.size(), k, &kLen, EVP_sha384(), nullptr);
    // The layout is 4 + 8 + 1 + 14 + 4 = 31 bytes: little-endian 1, label, zero, context,
    // little-endian 512. The offsets are fixed, so a label or context of another length needs them
    // changed too.
    uint8_t fixed[31];
    memcpy(fixed, "\x01\x00\x00\x00", 4);
    memcpy(fixed + 4, VESK_KDF_LABEL, VESK_KDF_LABEL_LEN);
    fixed[12] = 0;
    memcpy(fixed + 13, VESK_KDF_CONTEXT, VESK_KDF_CONTEXT_LEN);
    memcpy(fixed + 27, "\x00\x02\x00\x00", 4);
    uint8_t out[64];
    unsigned int outLen = 0;
    HMAC(EVP_sha512(), k, sizeof k, fixed, sizeof fixed, out, &outLen);
    return Bytes(out, out + 32);
}

// No IV length is set, so iv must hold GCM's default 12 bytes. The tag can be fetched only after
// Final.
bool gcmSeal(const uint8_t* key, const uint8_t* iv, uint8_t* data, size_t length, uint8_t* tag)
{
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    return EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, iv) == 1
           && EVP_EncryptUpdate(ctx.get(), data, &n, data, int(length)) == 1
           && EVP_EncryptFinal_ex(ctx.get(), data + n, &n) == 1
           && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, VESK_GCM_TAG_SIZE, tag) == 1;
}

// The tag must be set before Final, which does the comparison. By then data is already
// overwritten, so on false the caller must discard it. The tag is copied because the ctrl call
// takes a non-const pointer.
bool gcmOpen(const uint8_t* key, const uint8_t* iv, uint8_t* data, size_t length, const uint8_t* tag)
{
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    uint8_t t[VESK_GCM_TAG_SIZE];
    memcpy(t, tag, sizeof t);
    return EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, iv) == 1
           && EVP_DecryptUpdate(ctx.get(), data, &n, data, int(length)) == 1
           && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, VESK_GCM_TAG_SIZE, t) == 1
           && EVP_DecryptFinal_ex(ctx.get(), data + n, &n) == 1;
}

} // namespace vantorsim
