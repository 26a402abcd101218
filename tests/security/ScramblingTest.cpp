// The scrambled form of a login held in memory: its record layout, pinned by
// a record written by hand, the random mask, and what decodes to nothing.
#include "CGlobal.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

QByteArray scramble(const char* text)
{
    char* scrambled = CGlobal::encodeCredentialData(text);
    const QByteArray result = scrambled ? QByteArray(scrambled) : QByteArray();
    std::free(scrambled);
    return result;
}

// The restored text, or "<null>".
QByteArray restore(const QByteArray& scrambled)
{
    char* text = CGlobal::decodeCredentialData(scrambled.constData());
    const QByteArray result = text ? QByteArray(text) : QByteArray("<null>");
    std::free(text);
    return result;
}

TEST(LoginScrambling, EmptyAndNull)
{
    EXPECT_EQ(CGlobal::encodeCredentialData(""), nullptr);
    EXPECT_EQ(CGlobal::encodeCredentialData(nullptr), nullptr);
    EXPECT_EQ(CGlobal::decodeCredentialData(nullptr), nullptr);
}

// "ab" with the mask 11 22 33 44, by hand:
//   check value: 0x2C1B3C6D * 65599 + 'a', then * 65599 + 'b' (mod 2^32) = 0x904AEE2E
//   record:      61 62 | 2E EE 4A 90 | 11 22 33 44
//   masked from byte 5 backwards with 11 22 33 44 11 22:
//                43 73 | 6A DD 68 81 | 11 22 33 44
TEST(LoginScrambling, RecordWrittenByHand)
{
    const QByteArray record = QByteArray::fromHex("43736add688111223344");
    EXPECT_EQ(restore(record.toBase64()), QByteArray("ab"));
    for (int i = 0; i < record.size(); ++i) {
        QByteArray damaged = record;
        damaged[i] = char(damaged[i] ^ 0x01);
        EXPECT_EQ(restore(damaged.toBase64()), QByteArray("<null>")) << "byte " << i;
    }
}

TEST(LoginScrambling, OneByteGivesNineBytesAndTwelveCharacters)
{
    const QByteArray scrambled = scramble("a");
    EXPECT_EQ(scrambled.size(), 12);
    const QByteArray record = QByteArray::fromBase64(scrambled);
    ASSERT_EQ(record.size(), 9);
    for (int i = 5; i < 9; ++i)
        EXPECT_NE(record[i], '\0') << "mask byte " << i - 5;
    EXPECT_EQ(restore(scrambled), QByteArray("a"));
}

// The mask comes from the DRBG, not from rand(): seeding rand() the same
// way before each encoding changes nothing.
TEST(LoginScrambling, EveryEncodingHasItsOwnMask)
{
    const char* text = "Vantor-Passw0rd";
    std::srand(1);
    const QByteArray first = scramble(text);
    std::srand(1);
    const QByteArray second = scramble(text);
    EXPECT_NE(first, second);
    EXPECT_EQ(restore(first), QByteArray(text));
    EXPECT_EQ(restore(second), QByteArray(text));
    EXPECT_FALSE(first.contains("Passw0rd"));

    std::srand(1);
    QByteArray a, b;
    for (int i = 0; i < 16; ++i)
        a += char(CGlobal::randomByte());
    std::srand(1);
    for (int i = 0; i < 16; ++i)
        b += char(CGlobal::randomByte());
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains('\0'));
}

TEST(LoginScrambling, TextsRoundTrip)
{
    const char* texts[] = {"x", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xe2\x82\xac",  // "пароль€"
                           "\xff\x80\x7f", "p=ss/w@rd:1", "$(touch x);`id`'\""};
    for (const char* text : texts) {
        const QByteArray scrambled = scramble(text);
        EXPECT_EQ(scrambled.size(), 4 * ((int(std::strlen(text)) + 8 + 2) / 3)) << text;
        EXPECT_EQ(restore(scrambled), QByteArray(text));
    }
    const QByteArray longText(200, 'q');
    EXPECT_EQ(restore(scramble(longText.constData())), longText);
}

TEST(LoginScrambling, DamagedOrForeignTextsGiveNothing)
{
    const QByteArray scrambled = scramble("operator");
    ASSERT_FALSE(scrambled.isEmpty());
    // Another alphabet character in place of one that carries text or check.
    for (int i = 0; i < 12; ++i) {
        QByteArray changed = scrambled;
        changed[i] = changed[i] == 'A' ? 'B' : 'A';
        EXPECT_EQ(restore(changed), QByteArray("<null>")) << "character " << i;
    }
    const QByteArray foreign[] = {
        QByteArray(7, 'k').toBase64(),          // seven bytes
        QByteArray(1, 'k').toBase64(),
        QByteArray(8, '\0').toBase64(),         // eight zero bytes: wrong check
        "@" + scrambled.mid(1),                 // outside the alphabet
        scrambled.left(8) + " " + scrambled.mid(8),
        "",
    };
    for (const QByteArray& text : foreign)
        EXPECT_EQ(restore(text), QByteArray("<null>")) << text.toStdString();
}

} // namespace
