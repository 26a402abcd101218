// The JSON form: what the writer emits, what the reader makes of controller
// documents, and the input it refuses.
#include "CHIntent.h"
#include "CKavoVantorDetails.h"
#include "SandboxPaths.h"

#include <QFile>
#include <gmock/gmock.h>
#include <json/json.h>

#include <limits>
#include <memory>

namespace {

// Parses `text` as strict JSON (RFC 8259: no comments, object or array root).
bool isStrictJson(const QString& text, Json::Value* out = nullptr)
{
    // strictMode also turns on JsonCpp's refusal of duplicate keys and of text after the root, so
    // this check is tighter than the record reader, which accepts trailing text.
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    const std::unique_ptr<Json::CharReader> r(b.newCharReader());
    // The bytes are kept in a named variable because the parser takes a begin and an end pointer,
    // and both must point into the same living buffer.
    const QByteArray utf8 = text.toUtf8();
    Json::Value v;
    std::string errors;
    const bool ok = r->parse(utf8.constData(), utf8.constData() + utf8.size(), &v, &errors);
    // The value is handed over even when parsing failed, so a caller must look at the result
    // before using it.
    if (out)
        *out = v;
    return ok;
}

HSharedPtr readFixture(const char* name)
{
    // A failed open is only recorded here, since an ASSERT cannot be used in a function that
    // returns a value. The text is then empty, the reader returns null for it, and the caller's
    // ASSERT_TRUE on the record ends the test.
    QFile f(kavotest::fixture(QStringLiteral("records/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return CHIntent::toHIntentFromJson(QString::fromUtf8(f.readAll()));
}

// Default members belong to storage and not to the document. A storable record without members of
// its own therefore writes as an empty object, although it holds h_id and the others.
TEST(RecordJson, WriterIsCompactAndLeavesDefaultMembersOut)
{
    CHIntent r;
    r.amm("a", 5LL);
    r.amm("b", "x\"y");
    EXPECT_EQ(r.toJsonFromHIntent(), R"({"a":5,"b":"x\"y"})");

    CHIntent stored("row");
    stored.enableActiveRecord();
    EXPECT_EQ(stored.toJsonFromHIntent(), "{}");
    stored.amm("k", true);
    EXPECT_EQ(stored.toJsonFromHIntent(), R"({"k":true})");
}

// Each row fills a fresh record through its setter and pins the exact text written. The double
// rows mark where the notation changes: 999999.5 has exponent 5 and stays fixed, 1e6 has exponent
// 6 and becomes 1e+06, and 0.0001 is the smallest power of ten still written fixed.
TEST(RecordJson, WriterValueForms)
{
    struct Case
    {
        const char* label;
        // Takes the record by reference and fills it in place, which lets one table mix scalars,
        // lists and children.
        std::function<void(CHIntent&)> set;
        const char* json;
    };
    const std::vector<Case> cases = {
        {"bool", [](CHIntent& r) { r.amm("v", false); }, R"({"v":false})"},
        {"int64 max", [](CHIntent& r) { r.amm("v", std::numeric_limits<long long>::max()); }, R"({"v":9223372036854775807})"},
        {"int64 min", [](CHIntent& r) { r.amm("v", std::numeric_limits<long long>::min()); }, R"({"v":-9223372036854775808})"},
        // Doubles in %g's notation, with every digit they need.
        {"whole double", [](CHIntent& r) { r.amm("v", 5.0); }, R"({"v":5})"},
        {"negative whole double", [](CHIntent& r) { r.amm("v", -42.0); }, R"({"v":-42})"},
        {"0.1", [](CHIntent& r) { r.amm("v", 0.1); }, R"({"v":0.1})"},
        {"2.5", [](CHIntent& r) { r.amm("v", 2.5); }, R"({"v":2.5})"},
        {"exponent 1", [](CHIntent& r) { r.amm("v", 20.5); }, R"({"v":20.5})"},
        {"negative zero", [](CHIntent& r) { r.amm("v", -0.0); }, R"({"v":-0})"},
        {"fixed up to exponent 5", [](CHIntent& r) { r.amm("v", 999999.5); }, R"({"v":999999.5})"},
        {"exponent from 6", [](CHIntent& r) { r.amm("v", 1e6); }, R"({"v":1e+06})"},
        {"no digits lost", [](CHIntent& r) { r.amm("v", 1234567.0); }, R"({"v":1.234567e+06})"},
        {"fixed down to exponent -4", [](CHIntent& r) { r.amm("v", 0.0001); }, R"({"v":0.0001})"},
        {"exponent below -4", [](CHIntent& r) { r.amm("v", 1.23457e-05); }, R"({"v":1.23457e-05})"},
        {"exact", [](CHIntent& r) { r.amm("v", 0.123456789012); }, R"({"v":0.123456789012})"},
        {"three-digit exponent", [](CHIntent& r) { r.amm("v", 1e-300); }, R"({"v":1e-300})"},
        {"not finite", [](CHIntent& r) { r.amm("v", std::numeric_limits<double>::infinity()); }, R"({"v":null})"},
        {"NULL text", [](CHIntent& r) { r.amm("v", "NULL"); }, R"({"v":null})"},
        {"null in list stays text", [](CHIntent& r) { r.amm("v", QStringList{"null"}); }, R"({"v":["null"]})"},
        {"int list", [](CHIntent& r) { r.amm("v", IntList{1, -2}); }, R"({"v":[1,-2]})"},
        {"double list", [](CHIntent& r) { r.amm("v", DoubleList{2.5, 3, 1e21}); }, R"({"v":[2.5,3,1e+21]})"},
        {"bool list", [](CHIntent& r) { r.amm("v", BoolList{true, false}); }, R"({"v":[true,false]})"},
        {"empty list", [](CHIntent& r) { r.amm("v", IntList{}); }, R"({"v":[]})"},
        {"child", [](CHIntent& r) { CHIntent c("c"); c.amm("x", 1LL); r.amm("v", &c, true); }, R"({"v":{"x":1}})"},
        {"child list", [](CHIntent& r) { r.amm("v", HIntentList{HSharedPtr(new CHIntent), HSharedPtr(new CHIntent)}, true); },
         R"({"v":[{},{}]})"},
        {"escapes", [](CHIntent& r) { r.amm("v", QStringLiteral("a\nb\tc\\d\r\b\f/\u00e9")); },
         "{\"v\":\"a\\nb\\tc\\\\d\\r\\b\\f/\xc3\xa9\"}"},
        {"other control characters", [](CHIntent& r) { r.amm("v", QString(QChar(1)) + QChar(0x1f) + QChar(0)); },
         R"({"v":"\u0001\u001f\u0000"})"},
        {"member names are escaped", [](CHIntent& r) { r.amm("q\"\n", 1LL); }, R"({"q\"\n":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CHIntent r;
        c.set(r);
        const QString json = r.toJsonFromHIntent();
        EXPECT_EQ(json.toUtf8(), QByteArray(c.json));
        // A second check, independent of the expected text: a row whose expectation is itself not
        // valid JSON fails here.
        EXPECT_TRUE(isStrictJson(json)) << json.toStdString();
    }
}

// A record holding every member kind, nested, with awkward text.
HSharedPtr everyKind()
{
    // The leaf is finished before it goes into kid, and kid before it goes into the root, because
    // each amm clones. The same kid can thus serve as a single child and twice in the list, giving
    // three separate records in the root.
    HSharedPtr leaf(new CHIntent("leaf"));
    leaf.data()->amm("deep", QStringLiteral("\u4e2d\u6587 \U0001F600"));
    HSharedPtr kid(new CHIntent("kid"));
    kid->amm("leaf", leaf, true);
    kid->amm("n", -1LL);
    HSharedPtr r(new CHIntent("root"));
    r->amm("b", true);
    r->amm("max", std::numeric_limits<long long>::max());
    r->amm("min", std::numeric_limits<long long>::min());
    r->amm("d", 5.0);
    r->amm("million", 1e6);
    // The smallest positive double and, next, the largest finite one: a writer that used too few
    // digits would read back as another number, as zero or as infinity.
    r->amm("tiny", 4.9e-324);
    r->amm("big", 1.7976931348623157e308);
    r->amm("third", 1.0 / 3);
    // The space after \x7f is needed. A hex escape takes every hex digit that follows, so without
    // the space the c, a and f of the next word would become part of it.
    r->amm("s", QStringLiteral("quote\" slash\\ ctl\x01\x7f caf\u00e9"));
    r->amm("ctl\x02name", "v");
    r->amm("sl", QStringList{"a", "", "\u00fc"});
    r->amm("il", IntList{1, std::numeric_limits<long long>::min()});
    r->amm("dl", DoubleList{0.5});
    r->amm("bl", BoolList{false});
    r->amm("kid", kid, true);
    r->amm("kids", HIntentList{kid, kid}, true);
    return r;
}

// Values survive the trip, but types need not. JSON has one number form and no typed lists, so the
// checks state what each member becomes, not that it equals the original.
TEST(RecordJson, EveryMemberKindReadsBack)
{
    const QString json = everyKind()->toJsonFromHIntent();
    ASSERT_TRUE(isStrictJson(json)) << json.toStdString();
    const HSharedPtr back = CHIntent::toHIntentFromJson(json);
    ASSERT_TRUE(back);
    bool ok = false;
    EXPECT_EQ(back->getName(), "anonymous");
    EXPECT_TRUE(back->gb("b", ok));
    EXPECT_EQ(back->gll("max", ok), std::numeric_limits<long long>::max());
    EXPECT_EQ(back->type("max"), int(QMetaType::LongLong));
    EXPECT_EQ(back->gll("min", ok), std::numeric_limits<long long>::min());
    EXPECT_EQ(back->type("min"), int(QMetaType::LongLong));
    // 5.0 is written as 5, and the reader types a number without fraction or exponent as an
    // integer. The million below is written as 1e+06 and so stays a double.
    EXPECT_EQ(back->type("d"), int(QMetaType::LongLong)) << "a whole double is written as an integer";
    EXPECT_EQ(back->gll("d", ok), 5);
    EXPECT_EQ(back->type("million"), int(QMetaType::Double)) << "written with an exponent";
    EXPECT_EQ(back->gd("million", ok), 1e6);
    EXPECT_EQ(back->gd("tiny", ok), 4.9e-324);
    EXPECT_EQ(back->gd("big", ok), 1.7976931348623157e308);
    EXPECT_EQ(back->gd("third", ok), 1.0 / 3);
    EXPECT_EQ(back->gs("s", ok), QStringLiteral("quote\" slash\\ ctl\x01\x7f caf\u00e9"));
    EXPECT_EQ(back->gs("ctl\x02name", ok), "v");
    EXPECT_EQ(back->gsl("sl", ok), (QStringList{"a", "", "\u00fc"}));
    // Lists come back as string lists: the form carries no element types.
    EXPECT_EQ(back->gsl("il", ok), (QStringList{"1", "-9223372036854775808"}));
    EXPECT_EQ(back->gsl("dl", ok), QStringList{"0.5"});
    EXPECT_EQ(back->gsl("bl", ok), QStringList{"false"});

    const HSharedPtr leaf = back->getTreePathHIntent({"kid", "leaf"});
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->getName(), "leaf") << "records are named after their key";
    EXPECT_EQ(leaf->gs("deep", ok), QStringLiteral("\u4e2d\u6587 \U0001F600"));
    EXPECT_EQ(leaf->getParent(), back->gh("kid", ok).data());
    const HIntentList kids = back->ghl("kids", ok);
    ASSERT_EQ(kids.size(), 2);
    // Each list element takes the name of the key that holds the list, so the name kid given in
    // everyKind is gone.
    EXPECT_EQ(kids[1]->getName(), "kids");
    EXPECT_EQ(kids[1]->gll("n", ok), -1);
    EXPECT_EQ(kids[1]->getParent(), back.data());

    // The comparison starts from the text of the record read back, not from the first text,
    // because the first trip does change the form: the list [1,...] comes back as strings and is
    // then written as ["1",...]. From there on the text must be stable.
    const QString again = back->toJsonFromHIntent();
    EXPECT_EQ(CHIntent::toHIntentFromJson(again)->toJsonFromHIntent(), again) << "a second trip changes nothing";
}

// What decides is how the number is spelled: 5 gives an integer, while 5.0 and 1e2 give doubles
// although both are whole. The large values lie just outside 32 bits: 4294967296 is 2^32, and
// -2147483649 is one below the smallest int.
TEST(RecordJson, NumbersAreTypedByTheirJsonKind)
{
    const HSharedPtr r = CHIntent::toHIntentFromJson(
        R"({"i":5,"r":5.0,"e":1e2,"big":4294967296,"umax":18446744073709551615,"neg":-2147483649,"n":null})");
    ASSERT_TRUE(r);
    bool ok;
    EXPECT_EQ(r->type("i"), int(QMetaType::LongLong));
    EXPECT_EQ(r->type("r"), int(QMetaType::Double));
    EXPECT_EQ(r->type("e"), int(QMetaType::Double));
    EXPECT_EQ(r->gll("big", ok), 4294967296LL);
    EXPECT_EQ(r->type("big"), int(QMetaType::LongLong));
    EXPECT_EQ(r->gll("neg", ok), -2147483649LL);
    // 18446744073709551615 is 2^64 - 1 and the signed maximum is 2^63 - 1. The value is kept as a
    // double, which costs exact digits but avoids a wrap to a negative number.
    EXPECT_EQ(r->type("umax"), int(QMetaType::Double)) << "beyond a signed 64-bit integer";
    // A null member is not dropped: it is present as the text null, so a caller has to compare the
    // text and cannot rely on ok.
    EXPECT_EQ(r->gs("n", ok), "null");
}

// A member holds either strings or child records, so a mixed array loses the elements that do not
// fit. One object beside one string gives the string list with just s, and two objects beside one
// string give a child list of 2. Within a string list true becomes the text true, 2.5 becomes 2.5,
// and null becomes an empty string.
TEST(RecordJson, ArrayRule)
{
    struct Case
    {
        const char* json;
        // An int, because it holds Qt's own type numbers as well as the id CHIntent uses for child
        // lists.
        int type;            // of member "a"
        long long count;
        QStringList strings; // for string lists
    };
    const std::vector<Case> cases = {
        {R"({"a":[]})", QMetaType::QStringList, 0, {}},
        {R"({"a":[{"x":1},"s"]})", QMetaType::QStringList, 1, {"s"}},
        {R"({"a":[{"x":1},{"x":2},"s"]})", CHIntent::m_hintentlist_id, 2, {}},
        {R"({"a":[true,null,"t",7,2.5]})", QMetaType::QStringList, 5, {"true", "", "t", "7", "2.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const HSharedPtr r = CHIntent::toHIntentFromJson(c.json);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type("a"), c.type);
        EXPECT_EQ(r->lcount("a"), c.count);
        bool ok;
        // The child list row has two records, so index 1 exists. Its name shows that elements
        // after the first are named after the key too.
        if (c.type == QMetaType::QStringList)
            EXPECT_EQ(r->gsl("a", ok), c.strings);
        else
            EXPECT_EQ(r->ghlAt("a", 1, ok)->getName(), "a");
    }
}

// A key naming a registered class creates an object of that class, and its constructor's members
// are there before the JSON is applied. Incoming values must then fit those members: 2.9 on an
// integer member is cut to 2, and the number 7 on the text member password is refused, leaving it
// empty.
TEST(RecordJson, RegisteredKeysMakeRecordsOfTheirClass)
{
    const HSharedPtr r = CHIntent::toHIntentFromJson(
        R"({"CKavoVantorDetails":{"username":"admin","providertype":2.9,"password":7,"extra":"e"},
            "CZorbToolsNS":{"Mode":"OnDemand"}})");
    ASSERT_TRUE(r);
    bool ok;
    const HSharedPtr login = r->gh("CKavoVantorDetails", ok);
    ASSERT_TRUE(login);
    EXPECT_NE(dynamic_cast<CKavoVantorDetails*>(login.data()), nullptr);
    EXPECT_TRUE(login->isActiveRecord());
    EXPECT_EQ(login->gs("vantorname", ok), "localvantor") << "constructor members stay";
    EXPECT_EQ(login->gs("username", ok), "admin");
    EXPECT_EQ(login->gll("providertype", ok), 2) << "a number converts to the member's type";
    EXPECT_EQ(login->type("providertype"), int(QMetaType::LongLong));
    EXPECT_EQ(login->gs("password", ok), "") << "a value of another type is dropped";
    // h_id is not in the document, so the default given to a storable record remains.
    EXPECT_EQ(login->gll("h_id", ok), -1);
    const HSharedPtr ns = r->gh("CZorbToolsNS", ok);
    ASSERT_TRUE(ns);
    // typeid on a reference to a polymorphic object gives its real class. A dynamic_cast to
    // CHIntent would prove nothing here, as it succeeds for every derived record too.
    const CHIntent& plain = *ns;
    EXPECT_EQ(typeid(plain), typeid(CHIntent)) << "unregistered names make plain records";
}

// Reads whole documents from the fixture folder to cover keys with @ and dots, nested objects,
// arrays of objects and null members. Each document is asserted non-null first, since the lines
// after it dereference the record.
TEST(RecordJson, ControllerDocuments)
{
    bool ok;
    const HSharedPtr queue = readFixture("taskqueue-expanded.json");
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->gll("Members@odata.count", ok), 2);
    const HIntentList items = queue->ghl("Members", ok);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->getName(), "Members");
    EXPECT_EQ(items[0]->gs("@odata.id", ok), "/redfish/v1/UpdateService/UpdateTaskQueue/1/");
    EXPECT_EQ(items[0]->gs("Name", ok), QStringLiteral("Firmware update \u00e9tape 1"));
    EXPECT_EQ(items[0]->gsl("UpdatableBy", ok), (QStringList{"Bmc", "Uefi", "RuntimeAgent"}));
    EXPECT_FALSE(items[0]->gb("TPMOverride", ok));
    // gb also returns false for a missing member, so only ok tells a stored false from an absent
    // one.
    EXPECT_TRUE(ok);
    EXPECT_EQ(items[0]->gh("Result", ok)->gs("MessageId", ok), "Success");
    EXPECT_EQ(items[0]->gh("Result", ok)->gsl("MessageArgs", ok), QStringList{});
    EXPECT_EQ(items[0]->gd("Elapsed", ok), 0.5);
    EXPECT_EQ(items[1]->gll("WaitTimeSeconds", ok), 60);
    EXPECT_EQ(items[1]->gs("Oem", ok), "null");

    const HSharedPtr repo = readFixture("component-repository.json");
    ASSERT_TRUE(repo) << "comments before the root are accepted";
    EXPECT_EQ(repo->ghlAt("Members", 0, ok)->gll("SizeBytes", ok), 4194304);

    const HSharedPtr error = readFixture("error-extended-info.json");
    ASSERT_TRUE(error);
    // One object alone in an array makes a child list of one. It is dropped only where a string
    // stands beside it, as in ArrayRule.
    EXPECT_EQ(error->gh("error", ok)->lcount("@Message.ExtendedInfo"), 1) << "a one-object array is a child list";
    EXPECT_EQ(error->getTreePathHIntent({"error"})->ghlAt("@Message.ExtendedInfo", 0, ok)->gs("MessageId", ok),
              "Base.1.4.ResourceMissingAtURI");

    const HSharedPtr manager = readFixture("manager-virtualmedia.json");
    ASSERT_TRUE(manager);
    // A path names child records only. The last step returns the record, and its members are then
    // read with the usual getters.
    EXPECT_TRUE(manager->getTreePathHIntent({"Oem", "Zorbe"})->gb("VirtualNICEnabled", ok));
    EXPECT_EQ(manager->getTreePathHIntent({"Oem", "Zorbe", "Links", "ActiveHealthSystem"})->gs("@odata.id", ok),
              "/redfish/v1/Managers/1/ActiveHealthSystem/");

    const HSharedPtr media = readFixture("vmedia-dvd.json");
    ASSERT_TRUE(media);
    EXPECT_EQ(media->gsl("MediaTypes", ok), (QStringList{"CD", "DVD"}));
    EXPECT_FALSE(media->gb("Inserted", ok));
    EXPECT_TRUE(ok);
}

QString nested(int depth, const char* open, const char* inner, const char* close)
{
    // Repeats the opening and closing text around inner. Depth 2 with the object form gives
    // {"a":{"a":1}}.
    QString s;
    for (int i = 0; i < depth; ++i)
        s += QLatin1String(open);
    s += QLatin1String(inner);
    for (int i = 0; i < depth; ++i)
        s += QLatin1String(close);
    return s;
}

// Refusal covers the whole document: the result is null and never a record with the part read so
// far. An empty object or array is refused like broken text, so a caller cannot tell the two apart
// by the result.
TEST(RecordJson, BadInputIsRefusedWhole)
{
    // The filling alone is as long as the cap allows, and the wrapping adds 8 more characters. All
    // of it is ASCII, so characters and UTF-8 bytes count the same. The limits are taken from
    // CHIntent, so the cases follow when a cap changes.
    const QString huge = QStringLiteral("{\"a\":\"") + QString(CHIntent::kMaxJsonBytes, QLatin1Char('x')) +
                         QStringLiteral("\"}");
    struct Case
    {
        const char* label;
        QString text;
    };
    // The rows run from empty documents and wrong roots over syntax errors to nesting and size. An
    // array directly inside an array is refused because no member type can hold it, even when its
    // neighbours are plain objects. The 100000 nested arrays would strain the stack of any reader
    // that recursed without a limit.
    const std::vector<Case> cases = {
        {"empty text", ""},
        {"empty object", "{}"},
        {"empty array", "[]"},
        {"array root", R"([{"a":1}])"},
        {"string root", R"("text")"},
        {"number root", "42"},
        {"not JSON", "<html>"},
        {"unterminated", R"({"a":1)"},
        {"missing value", R"({"a":})"},
        {"trailing comma", R"({"a":1,})"},
        {"single quotes", "{'a':1}"},
        {"bad escape", R"({"a":"\x"})"},
        {"nested array in an array", R"({"a":[["x"]]})"},
        {"nested array among objects", R"({"a":[{"b":1},[1],{"c":2}]})"},
        {"objects nested past the cap", nested(CHIntent::kMaxJsonDepth + 1, "{\"a\":", "1", "}")},
        {"arrays nested past the cap", QStringLiteral("{\"a\":") + nested(100000, "[", "", "]") + "}"},
        {"text over the size cap", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(CHIntent::toHIntentFromJson(c.text).isNull());
    }
    // The counterpart to the refused depth, so that a reader refusing all nesting would not pass.
    // Depths at the very edge of the cap are not pinned by either check.
    EXPECT_TRUE(CHIntent::toHIntentFromJson(nested(CHIntent::kMaxJsonDepth - 2, "{\"a\":", "1", "}")))
        << "nesting within the cap is read";
}

// The reader is more lenient than isStrictJson: comments may come before the root, and whatever
// follows the root's closing brace is ignored. A pair with an empty key goes alone, and the rest
// of the document is still read.
TEST(RecordJson, LeadingCommentsAndTrailingTextAreTolerated)
{
    bool ok;
    const HSharedPtr r = CHIntent::toHIntentFromJson("// body\n/* c */ {\"a\":1} trailing <garbage>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gll("a", ok), 1);
    EXPECT_TRUE(CHIntent::toHIntentFromJson("{\"\":1,\"b\":2}")) << "a pair with an empty key is dropped";
    EXPECT_FALSE(CHIntent::toHIntentFromJson("{\"\":1,\"b\":2}")->hasMember(""));
}

// The entry point for a value already parsed. The record's name comes from the argument, as there
// is no key to take it from. A null value and a number give a null record, so the result must be
// checked before use.
TEST(RecordJson, ReaderFromAJsonValue)
{
    Json::Value v(Json::objectValue);
    v["k"] = "v";
    bool ok;
    const HSharedPtr r = CHIntent::toHIntentFromJsonObject(v, "Doc");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getName(), "Doc");
    EXPECT_EQ(r->gs("k", ok), "v");
    EXPECT_TRUE(CHIntent::toHIntentFromJsonObject(Json::Value(), "Doc").isNull());
    EXPECT_TRUE(CHIntent::toHIntentFromJsonObject(Json::Value(3), "Doc").isNull());
}

// Only the inner text is returned, without surrounding quotes. The backslash in the input is
// doubled once, and those added for the quote, the newline and the control character are not
// escaped again.
TEST(RecordJson, EscapingHelper)
{
    EXPECT_EQ(CHIntent::removeJSONSpecialCharacters("a\\b\"c\nd\x01"), "a\\\\b\\\"c\\nd\\u0001");
}

} // namespace
