#pragma once
// The key holder of one user object: the stored controller login (key size
// 32, AES-256, session key wrapped under the master key) or the deployment
// engine's input file (key size 16, AES-128, session key handed over in
// plain hex). Both keys have 2 x key size hex characters once generated.
//
// Failures are logged here and answered with 1; the key concerned keeps its
// previous value. A wrong key is no failure: it gives a wrong text. The
// holder writes no key anywhere and logs none; the keys are wiped when the
// holder goes. One holder belongs to one thread.
#include "CCryptoInterface.h"

class CCryptoInterfaceLinux : public CCryptoInterface
{
public:
    CCryptoInterfaceLinux();
    explicit CCryptoInterfaceLinux(int keySize);
    virtual ~CCryptoInterfaceLinux();
    CCryptoInterfaceLinux(const CCryptoInterfaceLinux&) = delete;
    CCryptoInterfaceLinux& operator=(const CCryptoInterfaceLinux&) = delete;

    // New random bytes from /dev/urandom into the key of that type.
    int generateKey(cryptokeytypes type) override;
    // Does nothing.
    int destroyKey() override;
    int exportKey(cryptokeytypes type, QString& out, bool wrapped) override;
    int importKey(cryptokeytypes type, QString value, bool wrapped) override;
    // AES-128 form of the Latin-1 text for key size 16, AES-256 form of the
    // UTF-8 text for 32; any other size is refused.
    int encrypt(QString plain, QString& out) override;
    // Always the AES-256 form.
    int decrypt(QString cipherHex, QString& out) override;

private:
    // Replaces a key, wiping the old text.
    static void replaceKey(QString& key, const QString& value);

    QString m_masterKey;   // hex; empty until generated or imported
    QString m_sessionKey;  // hex; empty until generated or imported
    const int m_keySize;   // bytes: 32 (AES-256) unless constructed otherwise
};
