#pragma once
// The key holder's interface: a session key that encrypts data and a master
// key that wraps the session key for storage. Keys and ciphertext travel as
// lower-case hex text. Every operation answers 0 on success.
#include <QString>

class CCryptoInterface
{
public:
    // Which key an operation is about. Callers may pass other values, which
    // the operations refuse; hence the fixed underlying type.
    enum cryptokeytypes : int {
        SESSION_KEY = 0,  // encrypts and decrypts data
        MASTER_KEY = 1,   // wraps the session key
    };

    virtual int generateKey(cryptokeytypes type) = 0;
    virtual int destroyKey() = 0;
    // The key of that type; the session key wrapped under the master key
    // when `wrapped` is set.
    virtual int exportKey(cryptokeytypes type, QString& out, bool wrapped) = 0;
    // Takes the key of that type; a wrapped session key is unwrapped with
    // the master key, which must be present.
    virtual int importKey(cryptokeytypes type, QString value, bool wrapped) = 0;
    virtual int encrypt(QString plain, QString& out) = 0;
    virtual int decrypt(QString cipherHex, QString& out) = 0;

protected:
    // Holders are owned and deleted by their concrete type.
    ~CCryptoInterface() = default;
};
