// The controller login of the REST adapter: scrambled in memory, and stored
// as the one record "CKavoVantorDetails" ("vantorname" "localvantor") with
//   "passphrase"  the key holder's master key, hex
//   "username"    the user name, plain
//   "password"    the password encrypted under the session key, hex
//   "providertype" 0
// while the session key lies, wrapped under the master key, in the key file
// beside the database.
//
// Stored login states:
//
//   absent --save--> complete --remove--> absent
//   (no record,       (record with all three texts,
//    no key file)      key file)
//   initializeKeys alone leaves "keys only": the record's passphrase and key
//   file are new, its user name and password stay.
//
// Record and key file never disagree because of a save: new keys are staged
// in a file beside the key file, the record is written, and only then is the
// staged file renamed over the key file; any failure leaves both, the key
// holder and the in-memory login as they were. A store that cannot be read
// is never taken for one without a login.
//
// No key, passphrase, wrapped key or password reaches a log.
#include "CToviAdapter.h"

#include "CCryptoInterfaceLinux.h"
#include "CGlobal.h"
#include "CKavoVantorDetails.h"
#include "CLogger.h"
#include "CRedfishLib.h"
#include "SecretBytes.h"
#include "StagedKeyFile.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

const QString kRecordClass = QStringLiteral("CKavoVantorDetails");
const QString kKeyMember = QStringLiteral("vantorname");
const QString kKeyValue = QStringLiteral("localvantor");
const QString kPassphrase = QStringLiteral("passphrase");
const QString kUserName = QStringLiteral("username");
const QString kPassword = QStringLiteral("password");
const QString kProviderType = QStringLiteral("providertype");

enum class Lookup { Found, Absent, Unreadable };

// The login record; a store that cannot be read is logged here.
Lookup findRecord(HSharedPtr& record)
{
    bool ok = false;
    record = CHIntent::findOne(kRecordClass, ok, kKeyMember, kKeyValue);
    if (!ok) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read Vantor credentials from DB"));
        return Lookup::Unreadable;
    }
    return record.isNull() ? Lookup::Absent : Lookup::Found;
}

// The scrambled form of the text's UTF-8 bytes; "" for an empty text.
QString scrambled(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    char* result = CGlobal::encodeCredentialData(bytes.constData());
    kavo_security::wipe(bytes);
    if (!result)
        return QString();
    const QString out = QString::fromUtf8(result);
    std::free(result);
    return out;
}

// The text a scrambled form stands for; "" for none or a damaged one.
QString unscrambled(const QString& text)
{
    if (text.isEmpty())
        return QString();
    char* plain = CGlobal::decodeCredentialData(text.toUtf8().constData());
    if (!plain)
        return QString();
    const QString out = QString::fromUtf8(plain);
    kavo_security::wipe(plain, std::strlen(plain));
    std::free(plain);
    return out;
}

CCryptoInterfaceLinux* newKeyHolder()
{
    CCryptoInterfaceLinux* holder = new (std::nothrow) CCryptoInterfaceLinux();
    if (!holder)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Memory Allocation Failed"));
    return holder;
}

// Puts the record back as it was read before a write, or removes the one
// the write created.
void restoreRecord(const HSharedPtr& previous)
{
    HSharedPtr written;
    if (previous)
        previous->update(true);
    else if (findRecord(written) == Lookup::Found)
        written->remove();
}

} // namespace

void CToviAdapter::setVantorCredentials(QString userName, QString password)
{
    m_userName = scrambled(userName);
    m_password = scrambled(password);
    if (m_redfishlib)
        m_redfishlib->setVantorCredentials(userName, password);
    else
        m_redfishlib.reset(new CRedfishLib(userName, password, m_vrel10OrHigher));
    kavo_security::wipe(password);
}

void CToviAdapter::getVantorCredentials(QString& userName, QString& password)
{
    userName = unscrambled(m_userName);
    password = unscrambled(m_password);
}

bool CToviAdapter::keyFileExists() const
{
    struct stat info;
    return !m_keyFilePath.isEmpty() && ::lstat(QFile::encodeName(m_keyFilePath).constData(), &info) == 0;
}

int CToviAdapter::saveVantorCredentials(QString userName, QString password)
{
    const bool heldKeys = m_cryptoInterface != nullptr;
    bool newKeys = heldKeys || !keyFileExists();
    int result = RC_OK;
    if (!newKeys) {
        result = loadKeysAndCredentials(false);
        newKeys = result == RC_FAILURE;   // no login stored (or its keys unusable)
    }
    if (newKeys)
        result = storeWithNewKeys(userName, password);
    else if (result == RC_OK)
        result = storeLogin(*m_cryptoInterface, QString(), userName, password);
    // Keys loaded for a save that failed go with it; held keys stay.
    if (result != RC_OK && !heldKeys)
        m_cryptoInterface.reset();
    if (result == RC_OK)
        setVantorCredentials(userName, password);
    kavo_security::wipe(password);
    return result;
}

int CToviAdapter::initializeKeys()
{
    return storeWithNewKeys(QString(), QString());
}

int CToviAdapter::storeWithNewKeys(const QString& userName, const QString& password)
{
    std::unique_ptr<CCryptoInterfaceLinux> holder(newKeyHolder());
    if (!holder)
        return RC_FAILURE;
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Generate pass phrase using generateKey"));
    int result = holder->generateKey(CCryptoInterface::MASTER_KEY);
    if (result != RC_OK)
        return result;
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Generate AES key"));
    result = holder->generateKey(CCryptoInterface::SESSION_KEY);
    if (result != RC_OK)
        return result;
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Export the AES key using passphrase"));
    QString wrapped;
    result = holder->exportKey(CCryptoInterface::SESSION_KEY, wrapped, true);
    if (result != RC_OK)
        return result;
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Store AES key in file"));
    StagedKeyFile keyFile(m_keyFilePath);
    if (!keyFile.stage(wrapped.toUtf8())) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to write AES key to file"));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Export the passphrase"));
    QString passphrase;
    result = holder->exportKey(CCryptoInterface::MASTER_KEY, passphrase, false);
    if (result != RC_OK)
        return result;
    HSharedPtr previous;
    if (findRecord(previous) == Lookup::Unreadable)
        return RC_FAILURE;
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Store passphrase in DB"));
    KAVO_LOG(CLogger::DEBUG, QStringLiteral("Store provider type %1 in DB").arg(0));
    result = storeLogin(*holder, passphrase, userName, password);
    kavo_security::wipe(passphrase);
    if (result != RC_OK)
        return result;
    if (!keyFile.commit()) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to write AES key to file"));
        restoreRecord(previous);
        return RC_FAILURE;
    }
    m_cryptoInterface = std::move(holder);
    return RC_OK;
}

int CToviAdapter::storeLogin(CCryptoInterfaceLinux& holder, const QString& passphrase, const QString& userName,
                             const QString& password)
{
    QString cipher;
    int result = holder.encrypt(password, cipher);
    if (result != RC_OK)
        return result;
    result = updateVantorCredentialsToDB(passphrase, userName, cipher, 0);
    if (result != RC_OK)
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to update Vantor credentials to DB"));
    return result;
}

int CToviAdapter::loadKeysAndCredentials(bool withCredentials)
{
    std::unique_ptr<CCryptoInterfaceLinux> holder(newKeyHolder());
    if (!holder)
        return RC_FAILURE;
    HSharedPtr record;
    const Lookup found = findRecord(record);
    if (found == Lookup::Unreadable)
        return kStoreUnreadable;
    m_cryptoInterface = std::move(holder);
    if (found == Lookup::Absent)
        return RC_FAILURE;
    CCryptoInterfaceLinux& keys = *m_cryptoInterface;
    bool ok = false;
    QString secret = record->gs(kPassphrase, ok);
    int result = keys.importKey(CCryptoInterface::MASTER_KEY, secret, false);
    kavo_security::wipe(secret);
    if (result != RC_OK)
        return result;
    QString wrapped;
    if (!CGlobal::readFromFile(wrapped, m_keyFilePath))
        return RC_OK;
    result = keys.importKey(CCryptoInterface::SESSION_KEY, wrapped, true);
    if (result != RC_OK || !withCredentials)
        return result;
    const QString userName = record->gs(kUserName, ok);
    secret = record->gs(kPassword, ok);
    QString password;
    if (keys.decrypt(secret, password) != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to decrypt vantor credentials"));
        password.clear();
    }
    setVantorCredentials(userName, password);
    kavo_security::wipe(password);
    return RC_OK;
}

int CToviAdapter::readVantorCredentials()
{
    if (keyFileExists())
        return m_cryptoInterface ? 1 : loadKeysAndCredentials(true);
    if (m_userName.isEmpty() && m_password.isEmpty())
        return RC_OK;
    // The stored login has gone (removed by another run): the next call
    // makes a new client with whatever login is current then.
    m_userName.clear();
    m_password.clear();
    m_cryptoInterface.reset();
    endRedfishClient();
    return RC_OK;
}

int CToviAdapter::updateVantorCredentialsToDB(QString passphrase, QString userName, QString password,
                                              int providerType)
{
    HSharedPtr record;
    const Lookup found = findRecord(record);
    if (found == Lookup::Unreadable)
        return RC_FAILURE;
    if (found == Lookup::Found) {
        KAVO_LOG(CLogger::DEBUG, QStringLiteral("DB contain Vantor credentails, updating the entry"));
    } else {
        KAVO_LOG(CLogger::DEBUG, QStringLiteral("DB does not contain Vantor credentails, creating a new entry"));
        record.reset(new CKavoVantorDetails());
    }
    if (!passphrase.isEmpty())
        record->amm(kPassphrase, passphrase);
    if (!userName.isEmpty())
        record->amm(kUserName, userName);
    if (!password.isEmpty())
        record->amm(kPassword, password);
    if (providerType != 0)
        record->amm(kProviderType, static_cast<long long>(providerType));
    const int stored = found == Lookup::Found ? record->update(true) : record->save(-1, QString());
    return stored != 0 ? RC_OK : RC_FAILURE;
}

int CToviAdapter::removeVantorCredentialsFromDB()
{
    HSharedPtr record;
    const Lookup found = findRecord(record);
    if (found == Lookup::Unreadable)
        return RC_FAILURE;
    if (found == Lookup::Absent) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("DB does not contain Vantor credentails, doing nothing"));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("DB contain Vantor credentails, removing it"));
    return record->remove() ? RC_OK : RC_FAILURE;
}

int CToviAdapter::removeVantorCredentials()
{
    const int result = removeVantorCredentialsFromDB();
    if (result != RC_OK)
        return result;
    CGlobal::deleteFile(m_keyFilePath);
    return RC_OK;
}
