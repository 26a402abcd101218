// Credentials of the channel: the process-wide record, the encoded text form
// and the credentials file.
#include "DebugPrint.h"
#include "TextHelpers.h"
#include "VeskCredentialStore.h"
#include "VeskSecurity.h"
#include "ZorbFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The check value of the encoded form: seed, then value = byte + value * multiplier.
const uint32_t kCheckSeed = 0x2C1B3C6Du;
const uint32_t kCheckMultiplier = 65599u;

// Owns its two strings. VeskUseCredentials puts only encoded text here, so clear text appears just
// for the length of a login.
kavo_channel::StoredCredentials g_stored;

// The arithmetic wraps modulo 2^32 and an empty range yields the seed. For the single byte 0x41
// the seed times 65599 wraps to 0x1720DED3, and adding the byte gives 0x1720DF14.
uint32_t checkValue(const uint8_t* text, size_t n)
{
    uint32_t v = kCheckSeed;
    for (size_t i = 0; i < n; ++i)
        v = text[i] + v * kCheckMultiplier;
    return v;
}

// XORs bytes [0, count) with the key, from the last byte backwards.
void xorPass(uint8_t* block, size_t count, const uint8_t* key)
{
    // The key is counted from the end: with count 6, byte 5 takes key[0], byte 2 takes key[3] and
    // byte 1 takes key[0] again. XOR undoes itself, so decoding is the same call with the same
    // count.
    for (size_t k = 0; k < count; ++k)
        block[count - 1 - k] ^= key[k % 4];
}

char* dupText(const char* text)
{
    return text ? ustrdup(text) : nullptr;
}

} // namespace

namespace kavo_channel {

// Hands out the live record, not a copy: its pointers end with the next clearStoredCredentials or
// VeskUseCredentials.
const StoredCredentials& storedCredentials()
{
    return g_stored;
}

void clearStoredCredentials()
{
    // The strings go first, because resetting the record drops the only pointers to them.
    FreeCredentialDataBuffer(g_stored.user);
    FreeCredentialDataBuffer(g_stored.password);
    g_stored = StoredCredentials();
}

} // namespace kavo_channel

// Builds a block of text, 4 check bytes and 4 key bytes, masks all but the key, and encodes it as
// base64. For "admin" the block has 13 bytes: text in 0 to 4, check in 5 to 8, key in 9 to 12. The
// key is drawn anew for each call, so the same text encodes differently each time. Null, empty
// text or any failure gives null.
extern "C" char* EncodeCredentialData(const char* text)
{
    size_t n = text ? strlen(text) : 0;
    if (n == 0)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(malloc(n + 8));
    if (!block)
        return nullptr;
    memcpy(block, text, n);
    vesk_put32(block + n, checkValue(block, n));
    char* out = nullptr;
    bool keyed = true;
    // A zero key byte would leave every fourth byte of the text unmasked, hence the non-zero draw.
    for (int i = 0; i < 4 && keyed; ++i)
        keyed = VeskSec_RandomNonZeroByte(block + n + 4 + i) == 0;
    if (keyed) {
        xorPass(block, n + 4, block + n + 4);
        out = Base64Encode(block, n + 8, nullptr);
    }
    // The block holds either the clear text or the masked text beside its key, so it is wiped on
    // both paths.
    secure_memset(block, 0xFF, n + 8);
    free(block);
    return out;
}

// Reverses EncodeCredentialData in place and returns the decoded block itself as the string. The
// caller releases it with FreeCredentialDataBuffer, which also wipes it.
extern "C" char* DecodeCredentialData(const char* encoded)
{
    size_t m = 0;
    uint8_t* block = encoded ? Base64Decode(encoded, strlen(encoded), &m) : nullptr;
    if (!block)
        return nullptr;
    // Check value and key take 8 bytes; anything shorter would make the offsets below wrap around.
    if (m <= 7) {
        secure_memset(block, 0xFF, m);
        ufree(block);
        return nullptr;
    }
    // The key occupies the last 4 bytes, outside the range being unmasked, so it stays intact
    // during the pass.
    xorPass(block, m - 4, block + m - 4);
    uint32_t stored = vesk_get32(block + m - 8);
    // Must follow the read of the check value, which it erases. The first of these zeros becomes
    // the terminator of the returned text.
    memset(block + m - 8, 0, 8);
    if (checkValue(block, m - 8) != stored) {
        secure_memset(block, 0xFF, m);
        ufree(block);
        return nullptr;
    }
    return reinterpret_cast<char*>(block);
}

extern "C" void FreeCredentialDataBuffer(char* text)
{
    if (!text)
        return;
    // The wipe runs up to the terminator, so the buffer has to be a terminated string.
    secure_memset(text, 0xFF, strlen(text));
    ufree(text);
}

extern "C" void FreeCredentialData(VESK_CREDENTIALS* c)
{
    if (!c)
        return;
    // The type decides which union member is valid. Name and password are freed; certificate and
    // key buffers are only overwritten, not freed.
    if (c->type == VESK_CRED_PLAIN || c->type == VESK_CRED_ENCODED) {
        FreeCredentialDataBuffer(c->u.password.pszUserName);
        FreeCredentialDataBuffer(c->u.password.pszPassword);
    } else if (c->type == VESK_CRED_CERTIFICATE) {
        if (c->u.certificate.pCertificate)
            secure_memset(c->u.certificate.pCertificate, 0, c->u.certificate.certificateSize);
        if (c->u.certificate.pPrivateKey)
            secure_memset(c->u.certificate.pPrivateKey, 0, c->u.certificate.privateKeySize);
    }
    // Null pointers are left behind, so a second call on the same structure finds nothing to free.
    memset(c, 0, sizeof *c);
}

extern "C" void VeskFreeLoadedCredentials(VESK_CREDENTIALS* c)
{
    FreeCredentialData(c);
}

extern "C" int VeskUseCredentials(const VESK_CREDENTIALS* c)
{
    // Old credentials and privileges go before the new ones are examined, so a rejected call
    // leaves no credentials in force.
    kavo_channel::clearStoredCredentials();
    kavo_channel::clearPrivileges();
    if (!c)
        return EINVAL;
    switch (c->type) {
    case VESK_CRED_DEFAULT:
    case VESK_CRED_NONE:
        // DEFAULT is recorded as NONE, which VeskHasCredentials counts as credentials having been
        // set.
        g_stored.type = VESK_CRED_NONE;
        return 0;
    case VESK_CRED_SYSTEM_SERVICE:
        g_stored.type = VESK_CRED_SYSTEM_SERVICE;
        return 0;
    case VESK_CRED_STORED:
        VESK_TRACE(2, "VeskUseCredentials: Stored credentials aren't supported on this OS");
        return EOPNOTSUPP;
    case VESK_CRED_PLAIN:
    case VESK_CRED_ENCODED: {
        if (!c->u.password.pszUserName) {
            VESK_TRACE(2, "VeskUseCredentials: Invalid parameter: pszUserName == NULL");
            return EINVAL;
        }
        if (!c->u.password.pszPassword) {
            VESK_TRACE(2, "VeskUseCredentials: Invalid parameter: pszPassword == NULL");
            return EINVAL;
        }
        // Clear text is encoded before it is stored; text that is already encoded is copied as it
        // is and first decoded at login.
        bool plain = c->type == VESK_CRED_PLAIN;
        char* user = plain ? EncodeCredentialData(c->u.password.pszUserName) : dupText(c->u.password.pszUserName);
        char* password = plain ? EncodeCredentialData(c->u.password.pszPassword) : dupText(c->u.password.pszPassword);
        g_stored.type = VESK_CRED_ENCODED;
        g_stored.user = user;
        g_stored.password = password;
        return 0;
    }
    case VESK_CRED_CERTIFICATE:
        // An incomplete certificate is a caller's error, told apart from a complete one, which is
        // merely unsupported.
        if (!c->u.certificate.certificateSize || !c->u.certificate.pCertificate || !c->u.certificate.privateKeySize
            || !c->u.certificate.pPrivateKey)
            return EINVAL;
        VESK_TRACE(2, "VeskUseCredentials: Certificate credentials aren't supported");
        return EOPNOTSUPP;
    case VESK_CRED_SMART_CARD:
        VESK_TRACE(2, "VeskUseCredentials: Smart Card credentials aren't supported");
        return EOPNOTSUPP;
    default:
        VESK_TRACE(2, "VeskUseCredentials: Invalid credential type (%d)", int(c->type));
        return EINVAL;
    }
}

extern "C" int VeskLoadCredentialsFromFile(VESK_CREDENTIALS* c, const char* fileName)
{
    if (!c || !fileName || !*fileName)
        return EINVAL;
    zorbsrv::TextFileReader reader;
    if (!reader.Load(fileName)) {
        VESK_TRACE(2, "VeskLoadCredentialsFromFile: Can't open %s", fileName);
        return EIO;
    }
    // Frees what the structure held, so it must be zeroed or validly filled on entry. A file that
    // can't be loaded leaves it untouched.
    FreeCredentialData(c);
    // Plain is the format when the file has no credfmt line.
    c->type = VESK_CRED_PLAIN;
    while (char* line = reader.ReadLine()) {
        while (*line == ' ' || *line == '\t')
            ++line;
        if (!*line || *line == '#' || *line == ';')
            continue;
        char* name = nullptr;
        char* value = nullptr;
        if (!zorbsrv::TextFileReader::Split(line, &name, &value, '=')) {
            // The line itself stays out of the trace, as it may contain a password.
            VESK_TRACE(2, "VeskLoadCredentialsFromFile: Invalid directive");
            continue;
        }
        // The format only labels the result. Nothing is decoded here, so credfmt may come before
        // or after the other two directives.
        if (!strcasecmp(name, "credfmt")) {
            if (!strcasecmp(value, "plain"))
                c->type = VESK_CRED_PLAIN;
            else if (!strcasecmp(value, "encoded"))
                c->type = VESK_CRED_ENCODED;
            else
                VESK_TRACE(2, "VeskLoadCredentialsFromFile: Invalid credential format");
        } else if (!strcasecmp(name, "user")) {
            // When a directive is repeated the last one wins, and the earlier copy is wiped rather
            // than leaked.
            FreeCredentialDataBuffer(c->u.password.pszUserName);
            c->u.password.pszUserName = ustrdup(value);
        } else if (!strcasecmp(name, "password")) {
            FreeCredentialDataBuffer(c->u.password.pszPassword);
            c->u.password.pszPassword = ustrdup(value);
        } else {
            VESK_TRACE(2, "VeskLoadCredentialsFromFile: Invalid directive");
        }
    }
    // The file's secrets stay in the reader's buffer until it is wiped here.
    if (!c->u.password.pszUserName || !c->u.password.pszPassword) {
        // Both values are required; a half-filled structure never reaches the caller.
        FreeCredentialData(c);
        reader.Close(true);
        return EPROTO;
    }
    reader.Close(true);
    return 0;
}

extern "C" int VeskSaveCredentialsToFile(const VESK_CREDENTIALS* c, const char* fileName)
{
    if (!c || !fileName || !*fileName)
        return EINVAL;
    if (c->type != VESK_CRED_PLAIN && c->type != VESK_CRED_ENCODED) {
        VESK_TRACE(2, "VeskSaveCredentialsToFile: Invalid credential type");
        return EPROTO;
    }
    bool plain = c->type == VESK_CRED_PLAIN;
    char* user = plain ? EncodeCredentialData(c->u.password.pszUserName) : dupText(c->u.password.pszUserName);
    char* password = plain ? EncodeCredentialData(c->u.password.pszPassword) : dupText(c->u.password.pszPassword);
    ustl::string text(uint32_t(1024));
    text.append("# Management processor credentials\n");
    // The file is always written in encoded form, so plain credentials come back from
    // VeskLoadCredentialsFromFile as VESK_CRED_ENCODED.
    text.append("credfmt=encoded\n");
    text.append("user=");
    text.append(user ? user : "");
    text.append("\npassword=");
    text.append(password ? password : "");
    text.append("\n");
    FreeCredentialDataBuffer(user);
    FreeCredentialDataBuffer(password);
    // The file is a secret: never through a symbolic link, and 0600 even when
    // it existed with wider rights.
    int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int rc = 0;
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        VESK_TRACE(2, "VeskSaveCredentialsToFile: Can't create %s", fileName);
        rc = EIO;
    } else if (write(fd, text.c_str(), text.size()) != ssize_t(text.size())) {
        // A short write counts as a failure too.
        VESK_TRACE(2, "VeskSaveCredentialsToFile: Can't write %s", fileName);
        rc = EIO;
    }
    if (fd >= 0)
        close(fd);
    // Done after the last use of the text, on success and failure alike.
    secure_memset(text.data(), 0xFF, text.size());
    return rc;
}
