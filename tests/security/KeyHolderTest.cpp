// The key holder against the real libcrypto.so.3: generated keys, the
// wrapped session key as the stored login keeps it, both encryption forms,
// and the refused operations with their messages.
#include "CCryptoInterfaceLinux.h"
#include "CipherTest.h"

#include <QRegularExpression>

#include <functional>

namespace kavotest {
namespace {

using Holder = CCryptoInterfaceLinux;
const auto kSession = CCryptoInterface::SESSION_KEY;
const auto kMaster = CCryptoInterface::MASTER_KEY;

// Exports with the wrap flag off, so the text is the plain key. A refused export is recorded as a
// failure, yet the test goes on with whatever the string holds. An absent key must also export
// with 0: the refused-operation rows without a master key rely on getting an empty string here.
QString keyOf(Holder& holder, CCryptoInterface::cryptokeytypes type)
{
    QString key;
    EXPECT_EQ(holder.exportKey(type, key, false), 0);
    return key;
}

// The length counts hex characters, two for each key byte: 64 for a 32-byte key, 32 for a 16-byte
// one. The size check is needed because the pattern alone also matches empty text.
bool isLowerHex(const QString& text, int length)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    return text.size() == length && hex.match(text).hasMatch();
}

TEST_F(CipherTest, GeneratedKeys)
{
    Holder holder;
    ASSERT_EQ(holder.generateKey(kMaster), 0);
    ASSERT_EQ(holder.generateKey(kSession), 0);
    const QString master = keyOf(holder, kMaster), session = keyOf(holder, kSession);
    EXPECT_TRUE(isLowerHex(master, 64)) << master.toStdString();
    EXPECT_TRUE(isLowerHex(session, 64)) << session.toStdString();
    EXPECT_NE(master, session);
    // Generating again replaces the key already held; the earlier text was saved above for the
    // comparison.
    ASSERT_EQ(holder.generateKey(kSession), 0);
    EXPECT_NE(keyOf(holder, kSession), session);
    // The master key goes out plain, whatever the flag says.
    QString out;
    EXPECT_EQ(holder.exportKey(kMaster, out, true), 0);
    EXPECT_EQ(out, master);
    // Destroying must report success and still leave the master key exportable. Nothing is checked
    // here about the session key.
    EXPECT_EQ(holder.destroyKey(), 0);
    EXPECT_EQ(keyOf(holder, kMaster), master);

    // The constructor argument is the key size in bytes, so generated keys shrink with it: 16
    // bytes give 32 hex characters.
    Holder small(16);
    ASSERT_EQ(small.generateKey(kSession), 0);
    EXPECT_TRUE(isLowerHex(keyOf(small, kSession), 32));
}

// The stored login's road: a session key wrapped under the master key, 64
// hex characters, comes back whole in a fresh holder, whatever its last
// byte (the wrapped form has no pad, and none is removed).
TEST_F(CipherTest, WrappedSessionKeyComesBackWhole)
{
    const QString master = QStringLiteral("9d2f61c07a3e5b48d1f0e7c6b5a49382716a5b4c3d2e1f0011223344556677aa");
    // Each value completes 31 fixed bytes to a 32-byte key. Some could pass for a pad length: if
    // unwrapping removed a pad, 01 would cost the key one byte, 1f would leave a single byte and
    // 20 would leave none.
    for (const char* last : {"00", "01", "1f", "20", "ff"}) {
        SCOPED_TRACE(last);
        const QString session = QStringLiteral("c4e1a2b3f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff") + last;
        Holder holder;
        ASSERT_EQ(holder.importKey(kMaster, master, false), 0);
        ASSERT_EQ(holder.importKey(kSession, session, false), 0);
        QString wrapped;
        ASSERT_EQ(holder.exportKey(kSession, wrapped, true), 0);
        EXPECT_TRUE(isLowerHex(wrapped, 64)) << wrapped.toStdString();
        // Checks the wrapped form independently of the holder's own unwrapping. The whole
        // plaintext is compared, so an added pad block would show up as a mismatch.
        EXPECT_EQ(opensslDecrypt(fromHex(wrapped), master, 256), fromHex(session));

        Holder fresh;
        // The flag is set although the master key is given plain. It has to load unchanged, since
        // the next import unwraps the session key with it; the order of the two imports matters
        // for the same reason.
        ASSERT_EQ(fresh.importKey(kMaster, master, true), 0);
        ASSERT_EQ(fresh.importKey(kSession, wrapped, true), 0);
        EXPECT_EQ(keyOf(fresh, kSession), session);
    }
}

// Encrypt in one holder, decrypt in a fresh one that loads the keys as a
// later run does; no key, wrapped key or password reaches the log.
TEST_F(CipherTest, PasswordThroughAFreshHolder)
{
    // Shell metacharacters, text whose UTF-8 form is longer than its character count (7
    // characters, 15 bytes), and lengths just below, at and just above 32 bytes, where padding
    // changes the size of the result.
    const QString passwords[] = {
        QStringLiteral("p=ss/w@rd:1"),
        QStringLiteral("$(touch x);`id`'\""),
        QString::fromUtf8("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xe2\x82\xac"),
        QString(31, 'w'), QString(32, 'w'), QString(33, 'w'), QString(200, 'w'),
    };
    QStringList secrets;
    for (const QString& password : passwords) {
        Holder holder;
        ASSERT_EQ(holder.generateKey(kMaster), 0);
        ASSERT_EQ(holder.generateKey(kSession), 0);
        QString wrapped, passphrase, cipher;
        ASSERT_EQ(holder.exportKey(kSession, wrapped, true), 0);
        ASSERT_EQ(holder.exportKey(kMaster, passphrase, false), 0);
        ASSERT_EQ(holder.encrypt(password, cipher), 0);
        EXPECT_EQ(cipher, cipher.toLower());
        // Only the front of the plaintext is compared because padding follows the password. The
        // cut is measured in UTF-8 bytes; the QString's own size would be too short for the
        // non-ASCII password.
        EXPECT_EQ(opensslDecrypt(fromHex(cipher), keyOf(holder, kSession), 256).left(password.toUtf8().size()),
                  password.toUtf8());

        Holder fresh;
        ASSERT_EQ(fresh.importKey(kMaster, passphrase, false), 0);
        ASSERT_EQ(fresh.importKey(kSession, wrapped, true), 0);
        QString back;
        ASSERT_EQ(fresh.decrypt(cipher, back), 0);
        EXPECT_EQ(back, password);
        secrets << wrapped << passphrase << keyOf(holder, kSession) << password;
    }
    // Read once after all the rounds, so each secret is searched for in the output of every holder
    // used above.
    const QString log = logText();
    for (const QString& secret : secrets)
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(CipherTest, SixteenByteHolderGivesTheAes128Form)
{
    Holder holder(16);
    ASSERT_EQ(holder.generateKey(kSession), 0);
    QString cipher = QStringLiteral("unchanged");
    ASSERT_EQ(holder.encrypt(QStringLiteral("deploy.xml"), cipher), 0);
    EXPECT_TRUE(isLowerHex(cipher, 64)) << cipher.toStdString();
    // The 10 bytes of the name need 6 more to fill a 16-byte block, so the pad value is 6. A whole
    // block of that same value also stands in front: 16 + 10 + 6 = 32 bytes, the 64 hex characters
    // checked above.
    EXPECT_EQ(opensslDecrypt(fromHex(cipher), keyOf(holder, kSession), 128),
              QByteArray(16, 6) + "deploy.xml" + QByteArray(6, 6));

    Holder empty(16);  // no session key: refused, out untouched
    QString out = QStringLiteral("unchanged");
    EXPECT_EQ(empty.encrypt(QStringLiteral("deploy.xml"), out), 1);
    EXPECT_EQ(out, QStringLiteral("unchanged"));
}

// Refused operations: 1, their messages, both keys as they were.
TEST_F(CipherTest, RefusedOperations)
{
    const QString master = kKey256, session = QString(64, 'c');
    // The cast lets a row pass numbers that name no key type, such as -1 or 7.
    const auto type = [](int value) { return static_cast<CCryptoInterface::cryptokeytypes>(value); };
    const struct {
        const char* name;
        int keySize;
        // When false, the holder has a session key but no master key, which makes wrapping and
        // unwrapping fail.
        bool withMaster;
        std::function<int(Holder&, QString&)> operation;
        QStringList messages;
    } rows[] = {
        {"key size 24", 24, true, [](Holder& h, QString& out) { return h.encrypt(QStringLiteral("x"), out); },
         {QStringLiteral("Key Size [24] is not supported")}},
        {"generate type 2", 32, true, [&](Holder& h, QString&) { return h.generateKey(type(2)); },
         {QStringLiteral("Key generation of an unknown type [2] is requested"), QStringLiteral("Failed to generate key")}},
        {"generate type -1", 32, true, [&](Holder& h, QString&) { return h.generateKey(type(-1)); },
         {QStringLiteral("Key generation of an unknown type [-1] is requested")}},
        {"export type 5", 32, true, [&](Holder& h, QString& out) { return h.exportKey(type(5), out, false); },
         {QStringLiteral("Export operation of an unknown type [5] is requested")}},
        {"import type 7", 32, true, [&](Holder& h, QString&) { return h.importKey(type(7), QString(64, 'd'), false); },
         {QStringLiteral("Import operation of an unknown type [7] is requested")}},
        {"wrapped key of 31 bytes", 32, true,
         [](Holder& h, QString&) { return h.importKey(CCryptoInterface::SESSION_KEY, QString(62, 'e'), true); },
         {QStringLiteral("Failed to decrypt the session key")}},
        {"unwrap without a master key", 32, false,
         [](Holder& h, QString&) { return h.importKey(CCryptoInterface::SESSION_KEY, QString(64, 'e'), true); },
         {QStringLiteral("Failed to decrypt the session key")}},
        {"wrap without a master key", 32, false,
         [](Holder& h, QString& out) { return h.exportKey(CCryptoInterface::SESSION_KEY, out, true); },
         {QStringLiteral("Failed to encrypt the session key")}},
        {"decrypt of 31 bytes", 32, true,
         [](Holder& h, QString& out) { return h.decrypt(QString(62, 'a'), out); },
         {QStringLiteral("Decryption failed.")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Holder holder(row.keySize);
        if (row.withMaster) {
            ASSERT_EQ(holder.importKey(kMaster, master, false), 0);
        }
        // Must succeed in the 24-byte row too: an unsupported size is refused by the encryption,
        // not by the import.
        ASSERT_EQ(holder.importKey(kSession, session, false), 0);
        QString out = QStringLiteral("unchanged");
        EXPECT_EQ(row.operation(holder, out), 1);
        EXPECT_EQ(out, QStringLiteral("unchanged"));
        for (const QString& message : row.messages)
            EXPECT_TRUE(logHas(message)) << message.toStdString();
        EXPECT_EQ(keyOf(holder, kMaster), row.withMaster ? master : QString());
        EXPECT_EQ(keyOf(holder, kSession), session);
    }
}

} // namespace
} // namespace kavotest
