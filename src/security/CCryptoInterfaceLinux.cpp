/*
 * Holds a session key and a master key as hex text and passes the caller's text through CGlobal's
 * AES functions under the session key. Keys come from /dev/urandom or from importKey, and both
 * routes store them through replaceKey. The master key wraps the session key on export and unwraps
 * it on import, so it must be in place before either wrapped call.
 */
#include "CCryptoInterfaceLinux.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "HexCodec.h"
#include "SecretBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using kavo_security::SecretBytes;

// Fills the buffer from the file; false when it ends or fails first.
bool readWhole(int fd, SecretBytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A signal can interrupt the read before it delivers a byte; done is unchanged, so the
        // same range is asked for again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file and has to end the loop, which would otherwise never finish.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// key size bytes from the kernel's generator as hex; false with the
// holder's messages when it cannot be read.
bool randomKey(int keySize, QString& key)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to open /dev/urandom to generate the key"));
        return false;
    }
    // A negative size cast to size_t would ask for an enormous buffer, so it becomes 0 here. The
    // next line tests keySize again because an empty buffer would count as read whole.
    SecretBytes bytes(keySize > 0 ? size_t(keySize) : 0);
    const bool whole = keySize > 0 && bytes.valid() && readWhole(fd, bytes);
    ::close(fd);
    if (!whole) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read /dev/urandom"));
        return false;
    }
    key = kavo_security::hexText(bytes.data(), bytes.size());
    return true;
}

} // namespace

CCryptoInterfaceLinux::CCryptoInterfaceLinux() : CCryptoInterfaceLinux(32) {}

CCryptoInterfaceLinux::CCryptoInterfaceLinux(int keySize) : m_keySize(keySize) {}

CCryptoInterfaceLinux::~CCryptoInterfaceLinux()
{
    kavo_security::wipe(m_masterKey);
    kavo_security::wipe(m_sessionKey);
}

// The old text is wiped before value is read, so value must not be the same object as key.
void CCryptoInterfaceLinux::replaceKey(QString& key, const QString& value)
{
    kavo_security::wipe(key);
    key = value;
}

int CCryptoInterfaceLinux::generateKey(cryptokeytypes type)
{
    QString key;
    if (type != SESSION_KEY && type != MASTER_KEY) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Key generation of an unknown type [%1] is requested").arg(int(type)));
    } else if (randomKey(m_keySize, key)) {
        replaceKey(type == SESSION_KEY ? m_sessionKey : m_masterKey, key);
        kavo_security::wipe(key);
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to generate key"));
    return RC_FAILURE;
}

int CCryptoInterfaceLinux::destroyKey()
{
    return RC_OK;
}

int CCryptoInterfaceLinux::exportKey(cryptokeytypes type, QString& out, bool wrapped)
{
    switch (type) {
    case SESSION_KEY:
        if (!wrapped) {
            out = m_sessionKey;
            return RC_OK;
        }
        // The last argument marks the input as hex: a key of 64 digits is encrypted as 32 bytes,
        // needs no padding and comes out as 64 digits again.
        if (CGlobal::encryptAES256(m_sessionKey, m_masterKey, out, true))
            return RC_OK;
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to encrypt the session key"));
        return RC_FAILURE;
    case MASTER_KEY:
        out = m_masterKey;
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Export operation of an unknown type [%1] is requested").arg(int(type)));
    return RC_FAILURE;
}

int CCryptoInterfaceLinux::importKey(cryptokeytypes type, QString value, bool wrapped)
{
    switch (type) {
    case SESSION_KEY: {
        if (!wrapped) {
            replaceKey(m_sessionKey, value);
            return RC_OK;
        }
        QString key;
        // Output as hex keeps the whole block. The text form would take a last key byte of 1 to 31
        // for padding and cut the key short.
        if (!CGlobal::decryptAES256(value, m_masterKey, key, true)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to decrypt the session key"));
            return RC_FAILURE;
        }
        replaceKey(m_sessionKey, key);
        kavo_security::wipe(key);
        return RC_OK;
    }
    case MASTER_KEY:
        replaceKey(m_masterKey, value);
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Import operation of an unknown type [%1] is requested").arg(int(type)));
    return RC_FAILURE;
}

int CCryptoInterfaceLinux::encrypt(QString plain, QString& out)
{
    switch (m_keySize) {
    case 16: {
        QString cipher;
        const int result = CGlobal::encrypt(plain, cipher, m_sessionKey);
        if (result == RC_OK)
            out = cipher;
        return result;
    }
    case 32:
        // The text "abc" is 3 bytes, padded with 29 to 32, which gives 64 hex digits.
        return CGlobal::encryptAES256(plain, m_sessionKey, out, false) ? RC_OK : RC_FAILURE;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Key Size [%1] is not supported").arg(m_keySize));
    return RC_FAILURE;
}

int CCryptoInterfaceLinux::decrypt(QString cipherHex, QString& out)
{
    return CGlobal::decryptAES256(cipherHex, m_sessionKey, out, false) ? 0 : 1;
}
