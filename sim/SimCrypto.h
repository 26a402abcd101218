#pragma once
// The simulated controller's cryptography, on OpenSSL 3: its certificate and
// key, the ephemeral EC keys it signs, RSA key transport, the key derivation
// after ECDHE, and AES-256-GCM sealing. Independent of the host's mbed TLS.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace vantorsim {

using Bytes = std::vector<uint8_t>;

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const;
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The controller's identity: an RSA-2048 key and a self-signed certificate,
// made when the simulator starts.
class Identity
{
public:
    Identity();
    const Bytes& certificateDer() const { return m_certDer; }
    // RSASSA-PKCS1-v1_5 with SHA-512 over data.
    Bytes sign(const Bytes& data) const;
    // RSAES-PKCS1-v1_5; empty on failure.
    Bytes decrypt(const uint8_t* data, size_t length) const;

private:
    Pkey m_key;     // RSA-2048 private key
    Bytes m_certDer; // self-signed X.509, DER
};

// An ephemeral P-384 key pair of one negotiation.
class EcKey
{
public:
    EcKey();
    const Bytes& publicPoint() const { return m_public; } // uncompressed
    // Z of ECDH with the peer's uncompressed point, leading zero bytes
    // dropped; empty when the point is not valid on the curve.
    Bytes sharedSecret(const uint8_t* point, size_t length) const;

private:
    Pkey m_key;
    Bytes m_public;
};

Bytes randomBytes(size_t n);
// AES-256-CBC with PKCS#7 padding; empty on failure.
Bytes aesCbcDecrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* data, size_t length);
// The session key from Z: HMAC-SHA-512 keyed by SHA-384(Z) (64-byte key,
// zero-padded) over the fixed input; the first 32 bytes.
Bytes deriveSessionKey(const Bytes& z);
// Encrypts in place; writes the 16-byte tag.
bool gcmSeal(const uint8_t* key, const uint8_t* iv, uint8_t* data, size_t length, uint8_t* tag);
// Decrypts in place; false on a tag mismatch.
bool gcmOpen(const uint8_t* key, const uint8_t* iv, uint8_t* data, size_t length, const uint8_t* tag);

} // namespace vantorsim
