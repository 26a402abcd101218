// Numbers that do not fit the member or the getter they meet: a double into
// an integer member (the setter, the typed XML reader and the JSON reader,
// which both go through it) is refused beyond long long, never cast; an
// integer read as int beyond int is refused, never cut.
#include "CHIntent.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

const std::optional<long long> kRefused;

struct Row
{
    const char* label;
    double value;                    // given to the setter
    const char* xmlText;             // the same as the text of a DOUBLE member
    const char* jsonText;            // and as a JSON number; null: no JSON text holds it
    std::optional<long long> held;   // what the integer member holds afterwards; none: refused
};

const Row kRows[] = {
    {"the largest double below 2^63", 0x1p63 - 1024, "9223372036854774784", "9223372036854774784.0",
     9223372036854774784LL},
    {"2^63, the first above", 0x1p63, "9223372036854775808", "9223372036854775808.0", kRefused},
    {"-2^63, the smallest", -0x1p63, "-9223372036854775808", "-9223372036854775808.0",
     std::numeric_limits<long long>::min()},
    {"the first double below -2^63", -0x1p63 - 2048, "-9223372036854777856", "-9223372036854777856.0", kRefused},
    {"the finding's 3.3e106", 3.3e106, "3.3e106", "3.3e106", kRefused},
    {"+infinity", std::numeric_limits<double>::infinity(), "inf", nullptr, kRefused},
    {"-infinity", -std::numeric_limits<double>::infinity(), "-inf", nullptr, kRefused},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), "nan", nullptr, kRefused},
    {"-0.0 is a zero", -0.0, "-0.0", "-0.0", 0},
    // A double has no 2^53 + 1: its text reads as 2^53, taken as it is.
    {"2^53 + 1 as a double", 9007199254740993.0, "9007199254740993", "9007199254740993.0", 9007199254740992LL},
    {"a fraction is dropped toward zero", -2.7, "-2.7", "-2.7", -2},
};

// What the integer member "slot", holding 3, holds after the row's double;
// the setter's answer in `stored`.
long long afterSetter(const Row& row, bool& stored)
{
    CHIntent record;
    record.amm("slot", 3LL);
    stored = record.amm("slot", row.value);
    bool ok = false;
    EXPECT_EQ(record.type("slot"), int(QMetaType::LongLong));
    return record.gll("slot", ok);
}

// The typed XML form: "slot" LONGLONG 3, then the same member as a DOUBLE.
long long afterXml(const Row& row)
{
    const HSharedPtr record = CHIntent::toHIntent(QString(R"(<CHIntent CType="CComponent">
        <Member Name="slot" Type="LONGLONG">3</Member><Member Name="slot" Type="DOUBLE">%1</Member>
        <Member Name="name" Type="STRING">bios</Member></CHIntent>)").arg(QLatin1String(row.xmlText)));
    if (!record) {
        ADD_FAILURE() << "the document was refused";
        return 0;
    }
    bool ok = false;
    EXPECT_EQ(record->gs("name", ok), "bios") << "the rest of the document is read";
    EXPECT_EQ(record->type("slot"), int(QMetaType::LongLong));
    return record->gll("slot", ok);
}

// The JSON form of the login record, whose "providertype" is an integer 0;
// null when the reader refuses the text.
HSharedPtr jsonLogin(const char* number)
{
    const HSharedPtr root = CHIntent::toHIntentFromJson(
        QString(R"({"CKavoVantorDetails":{"username":"u","providertype":%1}})").arg(QLatin1String(number)));
    bool ok = false;
    return root ? root->gh("CKavoVantorDetails", ok) : HSharedPtr();
}

} // namespace

TEST(RecordNumbers, ADoubleIntoAnIntegerMemberFitsOrIsRefused)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        bool stored = false;
        const long long held = afterSetter(row, stored);
        EXPECT_EQ(stored, row.held.has_value()) << "the setter's answer";
        EXPECT_EQ(held, row.held.value_or(3)) << "refused, the member keeps its value";

        EXPECT_EQ(afterXml(row), row.held.value_or(3)) << "the XML reader drops what the setter refuses";

        if (!row.jsonText) {
            EXPECT_FALSE(jsonLogin(std::isnan(row.value) ? "NaN" : row.value > 0 ? "1e999" : "-1e999"))
                << "no JSON number is infinite or NaN: the text is refused whole";
            continue;
        }
        const HSharedPtr login = jsonLogin(row.jsonText);
        ASSERT_TRUE(login);
        bool ok = false;
        EXPECT_EQ(login->type("providertype"), int(QMetaType::LongLong));
        EXPECT_EQ(login->gll("providertype", ok), row.held.value_or(0)) << "the JSON reader drops it too";
        EXPECT_EQ(login->gs("username", ok), "u");
    }
}

TEST(RecordNumbers, ANumberBeyondItsGetterIsNoValueOfItsType)
{
    struct Case
    {
        const char* label;
        std::function<void(CHIntent&)> set;   // the member "m"
        std::optional<long long> asLongLong;   // gll
        std::optional<int> asInt;             // gi
    } cases[] = {
        {"int's largest", [](CHIntent& r) { r.amm("m", 2147483647LL); }, 2147483647LL, 2147483647},
        {"one above", [](CHIntent& r) { r.amm("m", 2147483648LL); }, 2147483648LL, std::nullopt},
        {"int's smallest", [](CHIntent& r) { r.amm("m", -2147483648LL); }, -2147483648LL, -2147483647 - 1},
        {"one below", [](CHIntent& r) { r.amm("m", -2147483649LL); }, -2147483649LL, std::nullopt},
        {"2^32 + 1, which a cut made 1", [](CHIntent& r) { r.amm("m", 4294967297LL); }, 4294967297LL, std::nullopt},
        {"a text beyond int", [](CHIntent& r) { r.amm("m", "4294967297"); }, 4294967297LL, std::nullopt},
        {"a double rounds half up", [](CHIntent& r) { r.amm("m", -2.5); }, -2, -2},
        {"a double of no integer", [](CHIntent& r) { r.amm("m", 1e300); }, std::nullopt, std::nullopt},
        {"an infinite double", [](CHIntent& r) { r.amm("m", -std::numeric_limits<double>::infinity()); },
         std::nullopt, std::nullopt},
        {"a NaN", [](CHIntent& r) { r.amm("m", std::numeric_limits<double>::quiet_NaN()); }, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CHIntent r;
        c.set(r);
        bool ok = false;
        EXPECT_EQ(r.gll("m", ok), c.asLongLong.value_or(CHIntent::kNoLongLong));
        EXPECT_EQ(ok, c.asLongLong.has_value());
        EXPECT_EQ(r.gi("m", ok), c.asInt.value_or(int(CHIntent::kNoLongLong)));
        EXPECT_EQ(ok, c.asInt.has_value());
        // The conversion of the member's type follows the getter.
        const int before = r.type("m");
        EXPECT_EQ(r.changeMemberToType("m", QMetaType::LongLong), c.asLongLong.has_value());
        if (!c.asLongLong) {
            EXPECT_EQ(r.type("m"), before) << "refused, the member stays as it was";
        }
    }
}
