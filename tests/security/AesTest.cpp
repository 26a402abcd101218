// The two AES-CBC forms against the real libcrypto.so.3: ciphertext lengths,
// the plaintext block exactly as openssl decrypts it, the way back, and the
// inputs that are refused.
#include "COpenSSLFunctions.h"
#include "CipherTest.h"

#include <cstring>

namespace kavotest {
namespace {

QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar('a' + i % 26);
    return text;
}

TEST_F(CipherTest, Aes256FormTable)
{
    const struct {
        int length;       // input bytes
        int cipherBytes;  // ciphertext bytes
        int pad;          // pad bytes, each of this value
    } rows[] = {{0, 0, 0}, {1, 32, 31}, {31, 32, 1}, {32, 32, 0}, {33, 64, 31}, {64, 64, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const QString text = letters(row.length);
        QString hex;
        ASSERT_TRUE(CGlobal::encryptAES256(text, kKey256, hex, false));
        EXPECT_EQ(hex.size(), 2 * row.cipherBytes);
        EXPECT_EQ(hex, hex.toLower());
        EXPECT_EQ(opensslDecrypt(fromHex(hex), kKey256, 256), text.toUtf8() + QByteArray(row.pad, char(row.pad)));
        QString back = QStringLiteral("unchanged");
        ASSERT_TRUE(CGlobal::decryptAES256(hex, kKey256, back, false));
        EXPECT_EQ(back, text);
    }
}

// The pad is taken on trust: a last byte of 1 to 31 is removed with as many
// bytes, anything else is text. A text ends at its first zero byte.
TEST_F(CipherTest, Aes256DecryptionTakesThePadOnTrust)
{
    const QString a31 = letters(31), a30 = letters(30);
    const struct {
        QString text;
        QString back;
    } rows[] = {
        {a31 + "x", a31 + "x"},                                   // printable last byte
        {a31 + " ", a31 + " "},                                   // 0x20 is no pad
        {a30 + QString::fromUtf8("\xc3\x9f"), a30 + QString::fromUtf8("\xc3\x9f")},  // 0x9F negative
        {a31 + QChar(5), letters(27)},                            // 32 bytes ending in 5: 5 lost
        {a31 + QChar(0x1f), letters(1)},
        {letters(63) + QChar(1), letters(63)},
        {QStringLiteral("abc") + QChar(0) + QStringLiteral("def"), QStringLiteral("abc")},
        {QString::fromUtf8("p\xc3\xa4\xe2\x82\xac\xc3\x9f\xe5\xaf\x86"),  // "pä€ß密"
         QString::fromUtf8("p\xc3\xa4\xe2\x82\xac\xc3\x9f\xe5\xaf\x86")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        QString hex, back;
        ASSERT_TRUE(CGlobal::encryptAES256(row.text, kKey256, hex, false));
        ASSERT_TRUE(CGlobal::decryptAES256(hex, kKey256, back, false));
        EXPECT_EQ(back, row.back);
    }
}

TEST_F(CipherTest, Aes256RefusesBadCiphertextAndShortKeys)
{
    QString good;
    ASSERT_TRUE(CGlobal::encryptAES256(QStringLiteral("secret"), kKey256, good, false));
    const QString shortKey = kKey256.left(63);
    const struct {
        const char* name;
        bool encrypting;
        QString data;
        QString key;
        const char* message;
    } rows[] = {
        {"31 bytes", false, good.left(62), kKey256, "Decryption failed."},
        {"33 bytes", false, good + "00", kKey256, "Decryption failed."},
        {"short key, decrypting", false, good, shortKey, "Decryption failed."},
        {"empty key, decrypting", false, good, QString(), "Decryption failed."},
        {"short key, encrypting", true, QStringLiteral("secret"), shortKey, "Encryption failed"},
        {"empty key, encrypting", true, QStringLiteral("secret"), QString(), "Encryption failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString out = QStringLiteral("unchanged");
        const bool ok = row.encrypting ? CGlobal::encryptAES256(row.data, row.key, out, false)
                                       : CGlobal::decryptAES256(row.data, row.key, out, false);
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, QStringLiteral("unchanged"));
    }
    EXPECT_EQ(logText().count(QStringLiteral("Decryption failed.")), 4);
    EXPECT_EQ(logText().count(QStringLiteral("Encryption failed")), 2);
}

// Only the first 64 hex characters are the key, either case, a non-hex
// character being 0; a wrong key is no error.
TEST_F(CipherTest, Aes256KeyText)
{
    const QString text = QStringLiteral("the controller password");
    QString reference;
    ASSERT_TRUE(CGlobal::encryptAES256(text, kKey256, reference, false));
    for (const QString& same : {kKey256 + "ffffffff", kKey256.toUpper()}) {
        QString hex;
        ASSERT_TRUE(CGlobal::encryptAES256(text, same, hex, false));
        EXPECT_EQ(hex, reference) << same.toStdString();
    }
    QString zeros, nonHex;
    ASSERT_TRUE(CGlobal::encryptAES256(text, QString(64, '0'), zeros, false));
    ASSERT_TRUE(CGlobal::encryptAES256(text, QString(64, 'z'), nonHex, false));
    EXPECT_EQ(zeros, nonHex);
    EXPECT_EQ(opensslDecrypt(fromHex(zeros), QString(64, '0'), 256), text.toUtf8() + QByteArray(9, 9));

    QString wrong;
    EXPECT_TRUE(CGlobal::decryptAES256(reference, QString(64, '0'), wrong, false));
    EXPECT_NE(wrong, text);
}

// With dataIsHex the bytes behind the hex text are encrypted; with
// outputAsHex every decrypted byte comes back, whatever the last one.
TEST_F(CipherTest, Aes256HexInAndOut)
{
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6902");
    QString wrapped;
    ASSERT_TRUE(CGlobal::encryptAES256(key, kKey256, wrapped, true));
    EXPECT_EQ(wrapped.size(), 64);
    EXPECT_EQ(opensslDecrypt(fromHex(wrapped), kKey256, 256), fromHex(key));
    QString back;
    ASSERT_TRUE(CGlobal::decryptAES256(wrapped, kKey256, back, true));
    EXPECT_EQ(back, key);
    // Taken as a pad, the last byte (2) would have cost two key bytes.
    const QByteArray cipher = fromHex(wrapped), hexKey = kKey256.toLatin1();
    char* plain = nullptr;
    long length = cipher.size();
    ASSERT_TRUE(CGlobal::cbcDecrypt256(cipher.constData(), hexKey.constData(), plain, length));
    EXPECT_EQ(QByteArray(plain, int(length)), fromHex(key).left(30));
    delete[] plain;
}

TEST_F(CipherTest, Aes128FormTable)
{
    const QString latin = QString::fromLatin1("h\xe9llo w\xf6rld, 0123456789");  // Latin-1 bytes
    const struct {
        int length;
        int cipherBytes;
        int pad;  // value of the leading block and of each trailing pad byte
    } rows[] = {{0, 16, 0}, {5, 32, 11}, {16, 32, 0}, {17, 48, 15}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const QString text = latin.left(row.length);
        QString hex;
        ASSERT_EQ(CGlobal::encrypt(text, hex, kKey128), 0);
        EXPECT_EQ(hex.size(), 2 * row.cipherBytes);
        EXPECT_EQ(hex, hex.toLower());
        EXPECT_EQ(opensslDecrypt(fromHex(hex), kKey128, 128),
                  QByteArray(16, char(row.pad)) + text.toLatin1() + QByteArray(row.pad, char(row.pad)));
        EXPECT_TRUE(logHas(QStringLiteral("Data encryption success return buffer size is %1").arg(row.cipherBytes)));
    }
}

TEST_F(CipherTest, Aes128Refusals)
{
    QString out = QStringLiteral("unchanged");
    EXPECT_EQ(CGlobal::encrypt(QStringLiteral("input"), out, QString()), 1);
    EXPECT_FALSE(logHas(QStringLiteral("Data encryption")));  // an empty key says nothing
    EXPECT_EQ(CGlobal::encrypt(QStringLiteral("input"), out, kKey128.left(31)), 1);
    EXPECT_TRUE(logHas(QStringLiteral("Data encryption failed")));
    EXPECT_EQ(out, QStringLiteral("unchanged"));
}

TEST_F(CipherTest, ByteLevelEdges)
{
    const QByteArray key256 = kKey256.toLatin1(), key128 = kKey128.toLatin1();
    char* out = reinterpret_cast<char*>(1);
    long length = 5;
    EXPECT_FALSE(CGlobal::cbcEncrypt256(nullptr, key256.constData(), out, length));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0);
    length = 5;
    EXPECT_FALSE(CGlobal::cbcEncrypt(nullptr, key128.constData(), out, length));
    EXPECT_EQ(length, 0);
    const char block[48] = {};
    length = 48;
    EXPECT_FALSE(CGlobal::cbcDecrypt256(block, key256.constData(), out, length));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0);
    length = 5;
    EXPECT_FALSE(CGlobal::cbcEncrypt256("12345", nullptr, out, length));
    EXPECT_EQ(length, 0);

    // A 32-byte block ending in 5 comes back 27 bytes long.
    char text[32];
    std::memset(text, 'k', sizeof text);
    text[31] = 5;
    length = 32;
    ASSERT_TRUE(CGlobal::cbcEncrypt256(text, key256.constData(), out, length));
    ASSERT_EQ(length, 32);
    char* plain = nullptr;
    ASSERT_TRUE(CGlobal::cbcDecrypt256(out, key256.constData(), plain, length));
    EXPECT_EQ(QByteArray(plain, int(length)), QByteArray(27, 'k'));
    delete[] plain;
    delete[] out;
}

// The context is restarted at the fixed vector on every call: one context
// serves many calls, each giving the same ciphertext for the same block.
TEST_F(CipherTest, ContextRestartsAtTheVector)
{
    const QByteArray key = fromHex(kKey256);
    evp_cipher_ctx_st* context = COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_new();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(CGlobal::evp_aes_encrypt256_init(reinterpret_cast<unsigned char*>(const_cast<char*>(key.constData())),
                                                 context));
    unsigned char block[64];
    std::memset(block, 0x42, sizeof block);
    QByteArray first;
    for (int round = 0; round < 3; ++round) {
        int length = sizeof block;
        char* cipher = CGlobal::evp_aes_encrypt_any_cbc(context, block, &length);
        ASSERT_NE(cipher, nullptr);
        ASSERT_EQ(length, 64);
        const QByteArray bytes(cipher, length);
        delete[] cipher;
        if (round == 0)
            first = bytes;
        EXPECT_EQ(bytes, first) << round;
    }
    EXPECT_EQ(opensslDecrypt(first, kKey256, 256), QByteArray(64, 0x42));
    COpenSSL::g_OpenSSL_fptr_EVP_CIPHER_CTX_free(context);
}

} // namespace
} // namespace kavotest
