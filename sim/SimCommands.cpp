// The simulator's built-in command handlers: status query, the security
// handshake, login, ping, the credential check and the repository download.
#include "SimController.h"

#include "VeskWire.h"

#include <cstdio>
#include <cstring>

namespace vantorsim {

namespace {

// Reads up to the first NUL, or all `width` bytes when there is none. A request that ends inside
// the field gives an empty string, the same as an empty field.
std::string fieldText(const Bytes& request, size_t offset, size_t width)
{
    if (request.size() < offset + width)
        return std::string();
    const char* p = reinterpret_cast<const char*>(request.data() + offset);
    return std::string(p, strnlen(p, width));
}

} // namespace

Bytes Controller::onStatus(Session&, const Bytes&)
{
    // One copy taken under the lock, so a setFirmware() from a test thread cannot mix old and new
    // numbers in one answer.
    Options o = options();
    Bytes r = answer(VESK_STATUS_RSP_SIZE, VESK_STATUS_OK);
    r[VESK_STATUS_OFF_MINOR] = uint8_t(o.minor);
    r[VESK_STATUS_OFF_MAJOR] = uint8_t(o.major);
    // Day from bit 1, month from bit 6, years since 1990 from bit 10: 14 May 2020 gives 28 + 320 +
    // 30720 = 0x795C. Year 0 leaves the field zero.
    if (o.year)
        vesk_put16(r.data() + VESK_STATUS_OFF_DATE + 2,
                   uint16_t((o.day << 1) | (o.month << 6) | ((o.year - 1990) << 10)));
    uint8_t kind = o.generation == 1 ? 0 : o.generation == 2 ? 4 : o.generation == 3 ? 5 : 7;
    r[VESK_STATUS_OFF_KIND] = kind;
    r[VESK_STATUS_OFF_GENERATION] = uint8_t(o.generation);
    r[VESK_STATUS_OFF_SECURITY] = uint8_t(o.securityState);
    return r;
}

Bytes Controller::onCertificate(Session& s, const Bytes&)
{
    // Each request makes a new key pair and drops the one before. The session keeps it because
    // onKeyAgreement() needs the private half.
    s.ecKey.reset(new EcKey());
    const Bytes& cert = m_identity.certificateDer();
    const Bytes& point = s.ecKey->publicPoint();
    return certificateAnswer(cert, point, m_identity.sign(point));
}

// Takes the 32-byte session key either from RSA-wrapped material or from an ECDHE secret. The
// session changes only after the last check, so a failed attempt leaves an earlier key in use.
Bytes Controller::onKeyAgreement(Session& s, const Bytes& q)
{
    if (q.size() < VESK_KEX_REQ_SIZE)
        return answer(VESK_KEX_RSP_SIZE, VESK_STATUS_BAD_REQUEST);
    size_t keyLen = vesk_get16(q.data() + VESK_KEX_OFF_KEY_LEN);
    if (keyLen == 0 || keyLen > VESK_KEX_MAX_KEY)
        return answer(VESK_KEX_RSP_SIZE, VESK_STATUS_BAD_REQUEST);
    Bytes key;
    if (q[VESK_KEX_OFF_METHOD] == VESK_KEX_METHOD_RSA) {
        // The RSA part carries only a transport key, which must be exactly 32 bytes because it
        // then decrypts the material with AES-CBC.
        Bytes transport = m_identity.decrypt(q.data() + VESK_KEX_OFF_KEY, keyLen);
        size_t materialLen = vesk_get16(q.data() + VESK_KEX_OFF_MATERIAL_LEN);
        if (transport.size() != 32 || materialLen == 0 || materialLen > VESK_KEX_MAX_MATERIAL)
            return answer(VESK_KEX_RSP_SIZE, VESK_STATUS_FAILED);
        Bytes material = aesCbcDecrypt(transport.data(), q.data() + VESK_KEX_OFF_IV, q.data() + VESK_KEX_OFF_MATERIAL,
                                       materialLen);
        // The first 32 bytes of the material become the key; further bytes are ignored.
        if (material.size() < 32)
            return answer(VESK_KEX_RSP_SIZE, VESK_STATUS_FAILED);
        key.assign(material.begin(), material.begin() + 32);
    } else if (q[VESK_KEX_OFF_METHOD] == VESK_KEX_METHOD_ECDHE && s.ecKey) {
        // Reached only when onCertificate() ran earlier on this connection; without its key pair
        // the request is answered as bad.
        Bytes z = s.ecKey->sharedSecret(q.data() + VESK_KEX_OFF_KEY, keyLen);
        if (z.empty())
            return answer(VESK_KEX_RSP_SIZE, VESK_STATUS_FAILED);
        key = deriveSessionKey(z);
    } else {
        return answer(VESK_KEX_RSP_SIZE, VESK_STATUS_BAD_REQUEST);
    }
    memcpy(s.key, key.data(), 32);
    // Each side chooses the nonce for the packets it sends: the host's arrives here, the
    // controller's goes back in the answer.
    memcpy(s.recvNonce, q.data() + VESK_KEX_OFF_HOST_NONCE, VESK_GCM_IV_SIZE);
    Bytes nonce = randomBytes(VESK_GCM_IV_SIZE);
    memcpy(s.sendNonce, nonce.data(), VESK_GCM_IV_SIZE);
    // A login does not outlive its key: after a new agreement the client must log in again.
    memset(s.token, 0, sizeof s.token);
    s.loggedIn = false;
    // The answer below still travels in the clear, since sealable() excludes this command whatever
    // the session's state.
    s.secured = true;
    s.ecKey.reset();
    Bytes r = answer(VESK_KEX_RSP_SIZE, VESK_STATUS_OK);
    memcpy(r.data() + VESK_KEX_RSP_OFF_NONCE, nonce.data(), VESK_GCM_IV_SIZE);
    return r;
}

Bytes Controller::onLogin(Session& s, const Bytes& q)
{
    if (q.size() < VESK_LOGIN_REQ_SIZE)
        return answer(VESK_LOGIN_RSP_SIZE, VESK_STATUS_BAD_REQUEST);
    std::string user = fieldText(q, VESK_LOGIN_OFF_USER, VESK_LOGIN_FIELD);
    std::string password = fieldText(q, VESK_LOGIN_OFF_PASSWORD, VESK_LOGIN_FIELD);
    uint32_t privileges = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_users.find(user);
        // An unknown user and a wrong password get the same status.
        if (it == m_users.end() || it->second.password != password)
            return answer(VESK_LOGIN_RSP_SIZE, VESK_STATUS_BAD_LOGIN);
        privileges = it->second.privileges;
    }
    // serve() compares this token with the one at the end of later sealed requests.
    Bytes token = randomBytes(VESK_TOKEN_SIZE);
    memcpy(s.token, token.data(), VESK_TOKEN_SIZE);
    s.loggedIn = true;
    s.user = user;
    Bytes r = answer(VESK_LOGIN_RSP_SIZE, VESK_STATUS_OK);
    vesk_put32(r.data() + VESK_LOGIN_RSP_OFF_PRIVILEGES, privileges);
    memcpy(r.data() + VESK_LOGIN_RSP_OFF_TOKEN, token.data(), VESK_TOKEN_SIZE);
    return r;
}

Bytes Controller::onPing(Session&, const Bytes&)
{
    return answer(16, VESK_STATUS_OK);
}

// Needs no check of its own: where a login is required, serve() has matched the token before it
// calls this handler.
Bytes Controller::onCheckCredentials(Session&, const Bytes&)
{
    return answer(VESK_CHECK_RSP_SIZE, VESK_STATUS_OK);
}

// Keeps no transfer state: each request names the file and the offset, and gets at most
// VESK_OEM_CHUNK bytes.
Bytes Controller::onGetOem(Session&, const Bytes& q)
{
    if (q.size() < VESK_OEM_REQ_SIZE || vesk_get32(q.data() + VESK_OEM_OFF_SUBCOMMAND) != VESK_OEM_SUB_REPOSITORY)
        return answer(VESK_OEM_RSP_SIZE, VESK_STATUS_BAD_REQUEST);
    uint32_t offset = vesk_get32(q.data() + VESK_OEM_OFF_OFFSET);
    std::string name = fieldText(q, VESK_OEM_OFF_NAME, VESK_OEM_NAME_FIELD);
    if (name.empty())
        return answer(VESK_OEM_RSP_SIZE, VESK_STATUS_OK); // transfer reset
    // Repository names are plain file names.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return answer(VESK_OEM_RSP_SIZE, VESK_STATUS_NOT_FOUND);
    std::string path = options().repository + "/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return answer(VESK_OEM_RSP_SIZE, VESK_STATUS_NOT_FOUND);
    Bytes r = answer(VESK_OEM_RSP_SIZE, VESK_STATUS_OK);
    size_t got = 0;
    // An offset at or past the end reads nothing, so the answer is OK with length 0. A failed seek
    // gives the same.
    if (fseek(f, long(offset), SEEK_SET) == 0)
        got = fread(r.data() + VESK_OEM_RSP_OFF_DATA, 1, VESK_OEM_CHUNK, f);
    fclose(f);
    vesk_put32(r.data() + VESK_OEM_RSP_OFF_LENGTH, uint32_t(got));
    return r;
}

} // namespace vantorsim
