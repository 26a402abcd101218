// The channel's security layer: status query, negotiation, login, sealing.
// Credentials and their file are in VeskCredentials.cpp.
#include "VeskSecurity.h"

#include "DebugPrint.h"
#include "VeskChannel.h"
#include "VeskCredentialStore.h"
#include "VeskKeyDerivation.h"

#include <mbedtls/aes.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/gcm.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>
#include <mbedtls/x509_crt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/random.h>
#include <mutex>

namespace {

const char kPersonalization[] = "kavo_channel";

// Process-wide controller facts, learnt by status queries.
int g_generation = 0;           // 0 while unknown
// Packing lets versions be compared as plain integers: generation 5 with version 1.30 becomes
// 0x05011E00.
uint32_t g_packedVersion = 0;   // generation<<24 | major<<16 | minor<<8
int g_securityState = 0;        // 3..6
// Set by VeskDisableSecurity and cleared only by VeskSec_Initialize.
bool g_securityDisabled = false;
// Set by login and reset by VeskSec_Authenticate and clearPrivileges, so that it never outlives
// the credentials it was granted for.
uint32_t g_privileges = 0;      // from the last login; 0 while unknown

mbedtls_entropy_context g_entropy;
mbedtls_ctr_drbg_context g_drbg;
bool g_drbgReady = false;   // seeded; guarded by g_drbgMutex
std::mutex g_drbgMutex;

// Lets a refusal be traced and returned in one statement.
int fail(int rc, const char* text)
{
    VESK_TRACE(2, "%s", text);
    return rc;
}

uint32_t counterOf(const uint8_t* p)
{
    return vesk_get32(p);
}

void advanceCounter(uint8_t* p)
{
    vesk_put32(p, counterOf(p) + 1);
}

// Adapts VeskSec_Random to the callback form of mbedTLS. It takes g_drbgMutex, which is not
// recursive, so no caller may hold that mutex.
int drbg(void*, unsigned char* out, size_t length)
{
    return VeskSec_Random(out, length) == 0 ? 0 : MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
}

// Clears the whole packet before filling in the header. It therefore has to run before any other
// field is written, and the buffer must have at least `length` bytes.
void header(uint8_t* packet, uint16_t length, uint16_t sequence, uint16_t command, uint8_t flags)
{
    memset(packet, 0, length);
    VESKHDR* h = reinterpret_cast<VESKHDR*>(packet);
    h->PktLen = length;
    h->Sequence = sequence;
    h->Command = command;
    h->Service = 0;
    h->Flags = flags;
}

uint32_t pktLen(const uint8_t* packet)
{
    return reinterpret_cast<const VESKHDR*>(packet)->PktLen & VESK_PKTLEN_MASK;
}

// Asks the controller for its generation, version and security state. The globals change only
// after the exchange, the controller's status and the length have all passed, so a failed query
// keeps the facts learnt earlier.
int updateStatus(HCHANNEL ch)
{
    uint8_t request[VESK_STATUS_REQ_SIZE];
    uint8_t response[VESK_STATUS_RSP_SIZE] = {};
    header(request, sizeof request, VESK_SEQ_STATUS, VESK_CMD_GET_STATUS, 0);
    int rc = VeskPacketExchangeSpecifyTimeout(ch, reinterpret_cast<VESKHDR*>(request), response,
                                              sizeof response, 30000);
    if (rc == 0 && vesk_get32(response + VESK_OFF_STATUS) != 0)
        rc = ENOEXEC;
    // The reply must extend beyond the security byte before that byte is read.
    if (rc == 0 && pktLen(response) <= VESK_STATUS_OFF_SECURITY)
        rc = EPROTO;
    if (rc) {
        VESK_TRACE(2, "VeskSecurity: UpdateStatus failed (%d)", rc);
        return rc;
    }
    const int generation = vesk_status_generation(response);
    g_generation = generation;
    g_packedVersion = (uint32_t(generation) << 24) | (uint32_t(response[VESK_STATUS_OFF_MAJOR]) << 16)
                      | (uint32_t(response[VESK_STATUS_OFF_MINOR]) << 8);
    g_securityState = vesk_status_security(response);
    return 0;
}

// For callers without a channel: opens a short-lived one for the query. The answer arrives through
// the globals, the return value only tells whether it is fresh.
int updateStatusOwnChannel()
{
    HCHANNEL ch = nullptr;
    int rc = VeskCreateSpecial(&ch, CHANNEL_PURPOSE_STATUS_QUERY);
    if (rc)
        return rc;
    rc = updateStatus(ch);
    VeskClose(ch);
    return rc;
}

// Frees the parsed certificate on every return path. The public key passed to the key agreement
// lives inside it, so it must outlast that call.
struct Certificate
{
    Certificate() { mbedtls_x509_crt_init(&crt); }
    ~Certificate() { mbedtls_x509_crt_free(&crt); }
    mbedtls_x509_crt crt;
};

// Checks the controller's signed EC key against the certificate, creates a key pair of its own,
// writes the public half into the request and derives the session key into the channel's context.
// The private half exists only during this call.
int keyAgreementEcdhe(HCHANNEL ch, const uint8_t* cert, uint32_t certPktLen, mbedtls_pk_context* pk,
                      uint8_t* request)
{
    uint32_t ecLen = vesk_get16(cert + VESK_CERT_OFF_ECKEY_LEN);
    uint32_t sigLen = vesk_get16(cert + VESK_CERT_OFF_SIG_LEN);
    // These lengths come from the controller. They are bounded before anything is hashed or
    // verified, and the packet must reach the last byte of the signature.
    if (ecLen == 0 || ecLen > VESK_CERT_MAX_ECKEY || sigLen == 0 || sigLen > VESK_CERT_MAX_SIG
        || certPktLen < VESK_CERT_OFF_SIG + sigLen)
        return fail(EACCES, "VeskSec_KeyAgreement_ECDHE: Unable to verify Vantor's EC public key");
    uint8_t hash[64];
    mbedtls_sha512_ret(cert + VESK_CERT_OFF_ECKEY, ecLen, hash, 0);
    // The signature ties the EC key to the certificate's key; without it any EC key could be
    // slipped into the reply.
    if (mbedtls_pk_verify(pk, MBEDTLS_MD_SHA512, hash, sizeof hash, cert + VESK_CERT_OFF_SIG, sigLen) != 0)
        return fail(EACCES, "VeskSec_KeyAgreement_ECDHE: Unable to verify Vantor's EC public key");
    VESK_TRACE(10, "VeskSec_KeyAgreement_ECDHE: Vantor's EC public key verified");

    mbedtls_ecp_group grp;
    mbedtls_mpi d, z;
    mbedtls_ecp_point q, peer;
    mbedtls_ecp_group_init(&grp);
    mbedtls_mpi_init(&d);
    mbedtls_mpi_init(&z);
    mbedtls_ecp_point_init(&q);
    mbedtls_ecp_point_init(&peer);
    // Stays EACCES until the final step, so each break reports failure and still passes through
    // the cleanup below.
    int rc = EACCES;
    // A P-384 coordinate is 384 bits, or 48 bytes.
    uint8_t zBytes[48];
    size_t written = 0;
    do {
        if (mbedtls_ecp_group_load(&grp, MBEDTLS_ECP_DP_SECP384R1) != 0)
            break;
        if (mbedtls_ecdh_gen_public(&grp, &d, &q, drbg, nullptr) != 0)
            break;
        // An uncompressed P-384 point takes 97 bytes: one format byte and two coordinates of 48.
        if (mbedtls_ecp_point_write_binary(&grp, &q, MBEDTLS_ECP_PF_UNCOMPRESSED, &written,
                                           request + VESK_KEX_OFF_KEY, VESK_KEX_MAX_KEY) != 0)
            break;
        vesk_put16(request + VESK_KEX_OFF_KEY_LEN, uint16_t(written));
        // The controller's point must lie on the curve before it is used.
        if (mbedtls_ecp_point_read_binary(&grp, &peer, cert + VESK_CERT_OFF_ECKEY, ecLen) != 0
            || mbedtls_ecp_check_pubkey(&grp, &peer) != 0) {
            VESK_TRACE(2, "VeskSec_KeyAgreement_ECDHE: Vantor's EC public key is not a valid point");
            break;
        }
        if (mbedtls_ecdh_compute_shared(&grp, &z, &peer, &d, drbg, nullptr) != 0)
            break;
        // Fills the full 48 bytes, with zeros on the left when the secret is shorter;
        // deriveSessionKey removes them again.
        if (mbedtls_mpi_write_binary(&z, zBytes, sizeof zBytes) != 0)
            break;
        rc = kavo_channel::deriveSessionKey(zBytes, sizeof zBytes, ch->secContext + VESK_CTX_KEY);
    } while (false);
    secure_memset(zBytes, 0xFF, sizeof zBytes);
    // mbedTLS clears the numbers as it frees them, which disposes of the private key d and the
    // secret z.
    mbedtls_ecp_group_free(&grp);
    mbedtls_mpi_free(&d);
    mbedtls_mpi_free(&z);
    mbedtls_ecp_point_free(&q);
    mbedtls_ecp_point_free(&peer);
    request[VESK_KEX_OFF_METHOD] = VESK_KEX_METHOD_ECDHE;
    return rc;
}

// Here the host alone chooses the session key. It draws 64 random bytes, encrypts them with
// AES-256-CBC under a one-time transport key, and encrypts that key with the certificate's RSA
// key.
int keyAgreementRsa(HCHANNEL ch, mbedtls_pk_context* pk, uint8_t* request)
{
    mbedtls_pk_type_t type = mbedtls_pk_get_type(pk);
    // mbedtls_pk_rsa is meaningful only for an RSA key, so the type is checked before the call.
    if (type != MBEDTLS_PK_RSA && type != MBEDTLS_PK_RSASSA_PSS)
        return fail(EACCES, "VeskSec_KeyAgreement_RSA: Certificate must use RSA public key");
    mbedtls_rsa_context* rsa = mbedtls_pk_rsa(*pk);
    // The RSA output is as long as the modulus, for example 256 bytes for a 2048-bit key, and has
    // to fit the request's key field.
    if (mbedtls_rsa_get_len(rsa) > VESK_KEX_MAX_KEY)
        return fail(EACCES, "VeskSec_KeyAgreement_RSA: Certificate key is too large");
    uint8_t transport[32];
    uint8_t iv[16];
    uint8_t plain[80];
    int rc = EACCES;
    if (VeskSec_Random(ch->secContext + VESK_CTX_KEY, 64) || VeskSec_Random(transport, sizeof transport)
        || VeskSec_Random(iv, sizeof iv))
        return rc;
    memcpy(plain, ch->secContext + VESK_CTX_KEY, 64);
    memset(plain + 64, 16, 16); // PKCS#7 padding of a whole block
    // Copied before encrypting, because mbedtls_aes_crypt_cbc overwrites iv as it goes and the
    // controller needs the initial value.
    memcpy(request + VESK_KEX_OFF_IV, iv, sizeof iv);
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    // The chain stops at the first failure; rc becomes 0 only if all three steps succeed.
    if (mbedtls_aes_setkey_enc(&aes, transport, 256) == 0
        && mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_ENCRYPT, sizeof plain, iv, plain, request + VESK_KEX_OFF_MATERIAL) == 0
        && mbedtls_rsa_pkcs1_encrypt(rsa, drbg, nullptr, MBEDTLS_RSA_PUBLIC, sizeof transport, transport,
                                     request + VESK_KEX_OFF_KEY) == 0) {
        vesk_put16(request + VESK_KEX_OFF_MATERIAL_LEN, sizeof plain);
        vesk_put16(request + VESK_KEX_OFF_KEY_LEN, uint16_t(mbedtls_rsa_get_len(rsa)));
        rc = 0;
    }
    mbedtls_aes_free(&aes);
    secure_memset(transport, 0xFF, sizeof transport);
    secure_memset(plain, 0xFF, sizeof plain);
    request[VESK_KEX_OFF_METHOD] = VESK_KEX_METHOD_RSA;
    return rc;
}

// Sends one request of the handshake and checks the controller's status;
// `what` names the step in the trace. 0, the exchange's error, or ENOEXEC
// when the controller refused.
int handshakeExchange(HCHANNEL ch, uint8_t* request, uint8_t* response, int room, const char* what)
{
    int rc = VeskPacketExchange(ch, reinterpret_cast<VESKHDR*>(request), response, room);
    if (rc) {
        VESK_TRACE(2, "VeskSecurity: %s transaction failed (%d)", what, rc);
        return rc;
    }
    // A completed exchange only means that a reply came; whether the controller accepted the
    // request is in this field.
    uint32_t status = vesk_get32(response + VESK_OFF_STATUS);
    if (status) {
        VESK_TRACE(2, "VeskSecurity: %s command failed (%08lX)", what, (unsigned long)status);
        return ENOEXEC;
    }
    return 0;
}

// Swaps nonces with the controller: the host's send nonce travels in the request, and the nonce in
// the reply becomes the receive nonce. Each side can then open what the other seals.
int keyAgreementExchange(HCHANNEL ch, uint8_t* request)
{
    uint8_t response[VESK_KEX_RSP_SIZE] = {};
    memcpy(request + VESK_KEX_OFF_HOST_NONCE, ch->secContext + VESK_CTX_SEND_NONCE, 16);
    if (int rc = handshakeExchange(ch, request, response, sizeof response, "KeyAgreement"))
        return rc;
    if (pktLen(response) < VESK_KEX_RSP_SIZE)
        return EPROTO;
    memcpy(ch->secContext + VESK_CTX_RECV_NONCE, response + VESK_KEX_RSP_OFF_NONCE, 16);
    return 0;
}

// Serves both directions. It computes the tag when decrypting as well but compares nothing: the
// caller must match it against the received tag before using the output. No associated data is
// passed, so bytes left out of `in` are not covered by the tag.
int gcm(const uint8_t* key, const uint8_t* iv, int mode, const uint8_t* in, size_t length, uint8_t* out,
        uint8_t* tag)
{
    mbedtls_gcm_context ctx;
    mbedtls_gcm_init(&ctx);
    int rc = mbedtls_gcm_setkey(&ctx, MBEDTLS_CIPHER_ID_AES, key, 256);
    if (rc == 0)
        rc = mbedtls_gcm_crypt_and_tag(&ctx, mode, length, iv, VESK_GCM_IV_SIZE, nullptr, 0, in, out,
                                       VESK_GCM_TAG_SIZE, tag);
    mbedtls_gcm_free(&ctx);
    return rc;
}

// Sends name and password, then keeps the token and privileges from the reply. The generation must
// already be known from a status query.
int login(HCHANNEL ch, const char* user, const char* password)
{
    if (g_generation < 5)
        return EOPNOTSUPP;
    // strncpy would silently cut a longer value, and the controller would then judge a different
    // password.
    if (strlen(user) > VESK_CREDENTIAL_MAX_LENGTH || strlen(password) > VESK_CREDENTIAL_MAX_LENGTH)
        return fail(EACCES, "VeskSecurity: Login refused: user name or password longer than its field");
    uint8_t request[VESK_LOGIN_REQ_SIZE];
    uint8_t response[VESK_LOGIN_RSP_SIZE] = {};
    header(request, sizeof request, VESK_SEQ_LOGIN, VESK_CMD_LOGIN, VESK_FLAG_SEALED);
    // header() has zeroed the request, so the unused part of each field is zero. A value of the
    // maximum length gets no terminator from strncpy.
    strncpy(reinterpret_cast<char*>(request + VESK_LOGIN_OFF_USER), user, VESK_CREDENTIAL_MAX_LENGTH);
    strncpy(reinterpret_cast<char*>(request + VESK_LOGIN_OFF_PASSWORD), password, VESK_CREDENTIAL_MAX_LENGTH);
    int rc = handshakeExchange(ch, request, response, sizeof response, "Login/Logout");
    // The clear password is removed before the result is even looked at, so the early returns
    // can't leave it on the stack.
    secure_memset(request, 0, sizeof request);
    if (rc)
        return rc;
    if (pktLen(response) < VESK_LOGIN_RSP_SIZE)
        return EPROTO;
    // From here on VeskSec_PrepareSendPacket appends this token to the packets it seals.
    memcpy(ch->secContext + VESK_CTX_TOKEN, response + VESK_LOGIN_RSP_OFF_TOKEN, VESK_TOKEN_SIZE);
    g_privileges = vesk_get32(response + VESK_LOGIN_RSP_OFF_PRIVILEGES);
    secure_memset(response, 0, sizeof response);
    return 0;
}

} // namespace

// Writing through a volatile pointer keeps the compiler from dropping the stores when the buffer
// is not read again, as it may with a plain memset before free.
extern "C" void secure_memset(void* p, int value, size_t length)
{
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    while (length--)
        *b++ = uint8_t(value);
}

// Seeds the DRBG; the caller holds g_drbgMutex.
static void seedDrbg()
{
    // Reseeding starts from fresh contexts, so those of an earlier seeding are released first.
    if (g_drbgReady) {
        mbedtls_ctr_drbg_free(&g_drbg);
        mbedtls_entropy_free(&g_entropy);
    }
    mbedtls_entropy_init(&g_entropy);
    mbedtls_ctr_drbg_init(&g_drbg);
    // The DRBG keeps a pointer to g_entropy for later reseeding, so both have to live equally
    // long. The -1 leaves out the string's terminator. After a failure the flag stays false and
    // the next VeskSec_Random tries again.
    g_drbgReady = mbedtls_ctr_drbg_seed(&g_drbg, mbedtls_entropy_func, &g_entropy,
                                        reinterpret_cast<const unsigned char*>(kPersonalization),
                                        sizeof kPersonalization - 1)
                  == 0;
}

extern "C" int VeskSec_Random(void* out, size_t length)
{
    // Channels of several threads share the DRBG; credentials may be encoded
    // before the library's first start.
    std::lock_guard<std::mutex> lock(g_drbgMutex);
    if (!g_drbgReady)
        seedDrbg();
    if (!g_drbgReady)
        return EIO;
    uint8_t* p = static_cast<uint8_t*>(out);
    while (length) {
        // mbedTLS refuses requests above this limit, so longer ones are split. With a limit of
        // 1024, 2500 bytes are drawn as 1024, 1024 and 452.
        size_t n = length < MBEDTLS_CTR_DRBG_MAX_REQUEST ? length : MBEDTLS_CTR_DRBG_MAX_REQUEST;
        if (mbedtls_ctr_drbg_random(&g_drbg, p, n) != 0)
            return EIO;
        p += n;
        length -= n;
    }
    return 0;
}

extern "C" int VeskSec_RandomNonZeroByte(uint8_t* out)
{
    // A zero draw is drawn again. Without a DRBG (its entropy source failed)
    // the kernel's generator serves: the bytes mask secrets and must never
    // be guessable.
    for (int tries = 0; tries < 64; ++tries) {
        // getrandom is called only when VeskSec_Random has failed; EIO means that neither source
        // delivered.
        if (VeskSec_Random(out, 1) != 0 && getrandom(out, 1, 0) != 1)
            return EIO;
        if (*out)
            return 0;
    }
    return EIO;
}

extern "C" void VeskSec_Initialize(void)
{
    {
        std::lock_guard<std::mutex> lock(g_drbgMutex);
        // Reseeds even if the DRBG is already running. The inner block limits the lock to this
        // call.
        seedDrbg();
    }
    g_securityDisabled = false;
}

extern "C" void VeskSec_Terminate(void)
{
    {
        std::lock_guard<std::mutex> lock(g_drbgMutex);
        if (g_drbgReady) {
            mbedtls_ctr_drbg_free(&g_drbg);
            mbedtls_entropy_free(&g_entropy);
        }
        // With the flag down, a later VeskSec_Random seeds again instead of using freed contexts.
        g_drbgReady = false;
    }
    kavo_channel::clearStoredCredentials();
}

extern "C" uint32_t VeskSec_GetContextSize(void)
{
    return VESK_SEC_CONTEXT_SIZE;
}

extern "C" int VeskSec_CreateChannel(HCHANNEL ch)
{
    // Key, nonces and token start as zeros until negotiation and login fill them.
    memset(ch->secContext, 0, VESK_SEC_CONTEXT_SIZE);
    return 0;
}

extern "C" void VeskSec_CloseChannel(HCHANNEL ch)
{
    // The context held the session key and the login token.
    secure_memset(ch->secContext, 0xFF, VESK_SEC_CONTEXT_SIZE);
}

// Answers 1, 0, or -1 when the controller could not be asked. The query runs only while the
// generation is unknown; afterwards the remembered value serves.
extern "C" int VeskIsSecuritySupported(void)
{
    if (g_securityDisabled)
        return 0;
    if (g_generation == 0) {
        // The result may be ignored: a failed query leaves the generation at 0, which is tested
        // next.
        updateStatusOwnChannel();
        VESK_TRACE(8, "VeskSecurity: Security %s supported", g_generation >= 5 ? "is" : "is not");
    }
    if (g_generation == 0)
        return -1;
    return g_generation < 5 ? 0 : 1;
}

// Unlike the generation, the security state can change while the program runs, so it is queried on
// each call. Disabled security and generations 1 to 4 are answered at once.
extern "C" int VeskIsSecurityRequired(void)
{
    if (g_securityDisabled || (g_generation >= 1 && g_generation <= 4))
        return 0;
    // If the query fails but the generation is known from before, the last known state decides.
    if (updateStatusOwnChannel() != 0 && g_generation == 0)
        return -1;
    if (g_generation < 5)
        return 0;
    if (g_securityState >= VESK_SECSTATE_HIGH_SECURITY) {
        VESK_TRACE(8, "VeskSecurity: Security is required (%d)", g_securityState);
        return 1;
    }
    VESK_TRACE(8, "VeskSecurity: Security is optional (%d)", g_securityState);
    return 0;
}

// Never contacts the controller, it only reports what earlier queries learnt: 0 unknown, 1
// unsupported or disabled, 2 optional, 3 required.
extern "C" int VeskGetSecuritySupport(void)
{
    if (g_securityDisabled)
        return 1;
    if (g_generation == 0)
        return 0;
    if (g_generation < 5)
        return 1;
    return g_securityState >= VESK_SECSTATE_HIGH_SECURITY ? 3 : 2;
}

extern "C" void VeskDisableSecurity(void)
{
    g_securityDisabled = true;
}

// Sets up the session key of a channel in a fixed order: status, certificate, send nonce, key
// agreement, exchange of nonces. The status comes first because it selects between ECDHE and RSA.
extern "C" int VeskSec_NegotiateEncryption(HCHANNEL ch)
{
    int rc = updateStatus(ch);
    if (rc)
        return rc;
    bool ecdhe = g_securityState > VESK_SECSTATE_FIPS;
    // 0x05011DFF is the highest packed value of version 1.29 in generation 5; 1.30 packs to
    // 0x05011E00 and passes.
    if (ecdhe && g_packedVersion <= 0x05011DFFu)
        return fail(EACCES, "VeskSec_NegotiateEncryption: ECDHE requires Vantor 5 v1.30 or later");
    VESK_TRACE(10, "VeskSec_NegotiateEncryption: Using %s key agreement", ecdhe ? "ECDHE" : "RSA");
    if (g_generation < 5)
        return EOPNOTSUPP;

    std::unique_ptr<uint8_t[]> cert(new uint8_t[VESK_CERT_RSP_SIZE]());
    uint8_t certRequest[VESK_CERT_REQ_SIZE];
    header(certRequest, sizeof certRequest, VESK_SEQ_CERTIFICATE, VESK_CMD_GET_CERTIFICATE, VESK_FLAG_SEALED);
    vesk_put16(certRequest + 8, 1);
    rc = handshakeExchange(ch, certRequest, cert.get(), VESK_CERT_RSP_SIZE, "GetCertificate");
    if (rc)
        return rc;
    uint32_t certPktLen = pktLen(cert.get());
    uint32_t certLen = vesk_get16(cert.get() + VESK_CERT_OFF_CERT_LEN);
    Certificate parsed;
    int parse = -1;
    // The certificate must lie wholly inside the received packet. Otherwise parse keeps its -1 and
    // the case ends like a parse error.
    if (certLen <= VESK_CERT_MAX_CERT && certPktLen >= VESK_CERT_OFF_CERT + certLen)
        parse = mbedtls_x509_crt_parse_der(&parsed.crt, cert.get() + VESK_CERT_OFF_CERT, certLen);
    if (parse != 0) {
        VESK_TRACE(2, "VeskSec_NegotiateEncryption: Certificate parse failed");
        VESK_TRACE(2, "Error code 0x%X", unsigned(-parse));
        return EACCES;
    }
    uint8_t* ctx = ch->secContext;
    // Clears all 16 bytes that go to the controller, then randomises the first VESK_GCM_IV_SIZE.
    // This has to precede keyAgreementExchange, which sends them.
    memset(ctx + VESK_CTX_SEND_NONCE, 0, 16);
    if (VeskSec_Random(ctx + VESK_CTX_SEND_NONCE, VESK_GCM_IV_SIZE))
        return EIO;
    std::unique_ptr<uint8_t[]> request(new uint8_t[VESK_KEX_REQ_SIZE]);
    header(request.get(), VESK_KEX_REQ_SIZE, VESK_SEQ_KEY_AGREEMENT, VESK_CMD_KEY_AGREEMENT, VESK_FLAG_SEALED);
    rc = ecdhe ? keyAgreementEcdhe(ch, cert.get(), certPktLen, &parsed.crt.pk, request.get())
               : keyAgreementRsa(ch, &parsed.crt.pk, request.get());
    // The request goes out only if the key agreement succeeded, so a half-filled one is never
    // sent.
    if (rc == 0)
        rc = keyAgreementExchange(ch, request.get());
    secure_memset(request.get(), 0xFF, VESK_KEX_REQ_SIZE);
    return rc;
}

// Logs in with the stored credentials. Token and privileges are cleared first, so a failed login
// can't leave those of an earlier one.
extern "C" int VeskSec_Authenticate(HCHANNEL ch)
{
    g_privileges = 0;
    memset(ch->secContext + VESK_CTX_TOKEN, 0, VESK_TOKEN_SIZE);
    const kavo_channel::StoredCredentials& stored = kavo_channel::storedCredentials();
    switch (stored.type) {
    case VESK_CRED_DEFAULT:
    case VESK_CRED_NONE:
    // Nothing to log in with: success, and the token stays all zeros.
    case VESK_CRED_SYSTEM_SERVICE:
        return 0;
    case VESK_CRED_ENCODED: {
        // The credentials are decoded just for this login and wiped right after it.
        char* user = DecodeCredentialData(stored.user);
        char* password = DecodeCredentialData(stored.password);
        int rc = EACCES;
        if (user && password) {
            rc = login(ch, user, password);
            // A refusal by the controller means wrong credentials here. Other errors, such as a
            // failed exchange, pass through unchanged.
            if (rc == ENOEXEC)
                rc = EACCES;
        }
        FreeCredentialDataBuffer(user);
        FreeCredentialDataBuffer(password);
        return rc;
    }
    case VESK_CRED_CERTIFICATE:
        return fail(EOPNOTSUPP, "Certificate credentials aren't supported");
    case VESK_CRED_SMART_CARD:
        return fail(EOPNOTSUPP, "Smart Card credentials aren't supported");
    default:
        return EACCES;
    }
}

// Decides for both directions, sending and receiving. The certificate and key agreement commands
// have to stay clear because they run before a session key exists.
extern "C" bool VeskSec_ShouldEncryptPacket(const VESKHDR* packet)
{
    if (packet->Service != 0)
        return false;
    // Only the command's number counts, whatever other bits the field carries.
    uint16_t command = packet->Command & VESK_CMD_NUMBER_MASK;
    return command != VESK_CMD_GET_CERTIFICATE && command != VESK_CMD_KEY_AGREEMENT
           && command != VESK_CMD_GET_STATUS && command != VESK_CMD_PING;
}

// Copies the packet to `out`, appends the login token, encrypts everything after the first 8 bytes
// in place and puts the tag at the end. `out` must hold VESK_MAX_PACKET bytes, since the unused
// rest is filled too.
extern "C" int VeskSec_PrepareSendPacket(HCHANNEL ch, const VESKHDR* packet, int length, uint8_t* out,
                                         uint32_t* outLength)
{
    *outLength = 0;
    // The first test also catches negative lengths, which makes the unsigned casts after it valid.
    if (length < int(VESK_HEADER_SIZE) || uint32_t(length) + VESK_SEAL_OVERHEAD > VESK_MAX_PACKET)
        return fail(EINVAL, "VeskSec_PrepareSendPacket: Packet is too large");
    uint32_t n = uint32_t(length);
    uint8_t* ctx = ch->secContext;
    memcpy(out, packet, n);
    memset(out + n, 0xFF, VESK_MAX_PACKET - n);
    VESKHDR* h = reinterpret_cast<VESKHDR*>(out);
    h->Flags |= VESK_FLAG_SEALED;
    memcpy(out + n, ctx + VESK_CTX_TOKEN, VESK_TOKEN_SIZE);
    uint32_t sealedLength = n + VESK_TOKEN_SIZE;
    // The first 8 bytes stay readable so that the receiver can find the length and the command
    // before decrypting.
    if (gcm(ctx + VESK_CTX_KEY, ctx + VESK_CTX_SEND_NONCE, MBEDTLS_GCM_ENCRYPT, out + 8, sealedLength - 8, out + 8,
            out + sealedLength)
        != 0)
        return EINVAL;
    sealedLength += VESK_GCM_TAG_SIZE;
    // Can be set after sealing because it lies in the clear bytes, which the tag does not cover.
    h->PktLen = uint16_t(sealedLength);
    *outLength = sealedLength;
    // GCM must not use an IV twice with the same key, so the counter moves on after each sealed
    // packet.
    advanceCounter(ctx + VESK_CTX_SEND_COUNTER);
    return 0;
}

// Opens a received packet into `out`. `length` holds the room on entry and the bytes delivered on
// success. Packets of the unencrypted kinds are copied, cut to the room if necessary.
extern "C" int VeskSec_ProcessRecvPacket(HCHANNEL ch, const uint8_t* raw, uint32_t rawLength, uint8_t* out,
                                         uint32_t* length)
{
    uint32_t room = *length;
    if (rawLength < VESK_HEADER_SIZE)
        return EPROTO;
    if (!VeskSec_ShouldEncryptPacket(reinterpret_cast<const VESKHDR*>(raw))) {
        uint32_t n = rawLength < room ? rawLength : room;
        memcpy(out, raw, n);
        *length = n;
        return 0;
    }
    // The tag covers the whole packet, so it can't be opened in part. When the caller's room is
    // too small it is opened in the channel's spare buffer and then cut. The inner call recurses
    // no further as long as rawLength is at most VESK_MAX_PACKET plus the tag.
    if (room + VESK_GCM_TAG_SIZE < rawLength) {
        uint32_t opened = VESK_MAX_PACKET;
        int rc = VeskSec_ProcessRecvPacket(ch, raw, rawLength, ch->spare, &opened);
        if (rc)
            return rc;
        uint32_t n = opened < room ? opened : room;
        memcpy(out, ch->spare, n);
        *length = n;
        return 0;
    }
    uint32_t sealedLength = pktLen(raw);
    // PktLen comes from the wire. Without the lower bound the subtractions below would wrap
    // around; without the upper one the decryption would read past the received bytes.
    if (sealedLength > rawLength || sealedLength < VESK_HEADER_SIZE + VESK_GCM_TAG_SIZE) {
        VESK_TRACE(2, "VeskSec_ProcessRecvPacket: Incomplete packet (Recv=%04X, PktLen=%04X)", rawLength, sealedLength);
        return EPROTO;
    }
    uint8_t* ctx = ch->secContext;
    uint32_t plainLength = sealedLength - VESK_GCM_TAG_SIZE;
    memcpy(out, raw, VESK_HEADER_SIZE);
    // The caller sees a length without the tag.
    reinterpret_cast<VESKHDR*>(out)->PktLen = uint16_t(plainLength);
    uint8_t tag[VESK_GCM_TAG_SIZE];
    int rc = gcm(ctx + VESK_CTX_KEY, ctx + VESK_CTX_RECV_NONCE, MBEDTLS_GCM_DECRYPT, raw + 8, plainLength - 8,
                 out + 8, tag);
    // Moves on before the verdict, so a rejected packet uses up its IV as well.
    advanceCounter(ctx + VESK_CTX_RECV_COUNTER);
    uint8_t diff = rc ? 1 : 0;
    // Collects the differences of all bytes instead of stopping at the first, so the time taken
    // doesn't show where a mismatch lies.
    for (uint32_t i = 0; i < VESK_GCM_TAG_SIZE; ++i)
        diff |= uint8_t(tag[i] ^ raw[plainLength + i]);
    if (diff) {
        VESK_TRACE(2, "VeskSec_ProcessRecvPacket: GCM tag mismatch");
        // GCM has already written plaintext by now; it is erased because it failed verification.
        secure_memset(out + 8, 0, plainLength - 8);
        return EACCES;
    }
    *length = plainLength;
    return 0;
}

// Tries the stored credentials on a channel opened for the purpose. An error from opening that
// channel is returned as it is.
extern "C" int VeskVerifyCredentials(void)
{
    if (g_securityDisabled)
        return EOPNOTSUPP;
    // Without security support there is nothing to verify. The answer -1, unknown, goes on to the
    // real attempt.
    if (VeskIsSecuritySupported() == 0)
        return 0;
    HCHANNEL ch = nullptr;
    int rc = VeskCreateSpecial(&ch, CHANNEL_PURPOSE_CREDENTIAL_CHECK);
    if (rc)
        return rc;
    uint8_t request[VESK_CHECK_REQ_SIZE];
    uint8_t response[VESK_CHECK_RSP_SIZE] = {};
    header(request, sizeof request, VESK_SEQ_CHECK_CREDENTIALS, VESK_CMD_CHECK_CREDENTIALS, 0);
    rc = VeskPacketExchangeSpecifyTimeout(ch, reinterpret_cast<VESKHDR*>(request), response, sizeof response, 30000);
    // Both forms of refusal are merged into EACCES, so callers can tell bad credentials from a
    // broken connection.
    if (rc == ENOEXEC || rc == EACCES) {
        VESK_TRACE(2, "VerifySecurity: Security is required");
        rc = EACCES;
    }
    VeskClose(ch);
    if (rc == 0)
        VESK_TRACE(8, "VeskVerifyCredentials: Credentials are valid");
    else if (rc == EACCES)
        VESK_TRACE(2, "VeskVerifyCredentials: Credentials ARE NOT valid");
    else
        VESK_TRACE(2, "VeskVerifyCredentials: Can't communicate with BMC");
    return rc;
}

// Uses the remembered privileges and verifies the credentials only while none are known. On a
// controller without security that succeeds too, and the result is 0.
extern "C" int VeskGetUserPrivileges(uint32_t* out)
{
    if (!out)
        return EINVAL;
    if (g_privileges == 0)
        if (int rc = VeskVerifyCredentials())
            return rc;
    *out = g_privileges;
    return 0;
}

extern "C" int VeskHasCredentials(void)
{
    if (g_securityDisabled)
        return 1;
    if (g_generation >= 1 && g_generation <= 4)
        return 0;
    return kavo_channel::storedCredentials().type != VESK_CRED_DEFAULT ? 1 : 0;
}

namespace kavo_channel {

// One block of the counter-mode KDF with HMAC-SHA-512 keyed by SHA-384(Z).
int deriveSessionKey(const uint8_t* z, size_t length, uint8_t* material)
{
    // For example, a 48-byte secret starting 00 00 5A counts as 46 bytes. Hashing the zeros as
    // well would give a key different from the controller's.
    while (length > 0 && *z == 0) {
        ++z;
        --length;
    }
    uint8_t k[64] = {};
    uint8_t fixed[31];
    uint8_t out[64];
    // The last argument selects SHA-384, which fills 48 bytes; the other 16 stay zero. HMAC pads
    // its key with zeros anyway, so they don't alter the result.
    mbedtls_sha512_ret(z, length, k, 1);
    // The 31 input bytes are the block counter 1 at 0, the label at 4, a zero at 12, the context
    // at 13 and the output length of 512 bits at 27, both numbers in little-endian order. Any
    // change here breaks agreement with the controller.
    memcpy(fixed, "\x01\x00\x00\x00", 4);
    memcpy(fixed + 4, VESK_KDF_LABEL, VESK_KDF_LABEL_LEN);
    fixed[12] = 0;
    memcpy(fixed + 13, VESK_KDF_CONTEXT, VESK_KDF_CONTEXT_LEN);
    memcpy(fixed + 27, "\x00\x02\x00\x00", 4);
    int rc = mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA512), k, sizeof k, fixed, sizeof fixed, out);
    // `material` is written only on success.
    if (rc == 0) {
        memcpy(material, out, 32);
        memset(material + 32, 0, 32);
    }
    secure_memset(fixed, 0xFF, sizeof fixed);
    secure_memset(out, 0xFF, sizeof out);
    secure_memset(k, 0xFF, sizeof k);
    return rc ? EACCES : 0;
}

// Called by VeskUseCredentials when the credentials change, so that VeskGetUserPrivileges asks the
// controller again.
void clearPrivileges()
{
    g_privileges = 0;
}
} // namespace kavo_channel
