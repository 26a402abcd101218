// The JSON reader: JsonCpp parses the text, and the value tree becomes a tree
// of records made through the class registry (a nested object is named after
// the key that holds it). Outside text is refused whole, never half read:
// text over kMaxJsonBytes, nesting over kMaxJsonDepth, text that does not
// parse, a root that is no object with members, and arrays inside arrays.
// Nothing thrown by JsonCpp leaves the reader.
#include "CHIntent.h"
#include "StoreOptions.h"

#include <json/json.h>

#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

// What one read keeps across the tree: documents repeat the same keys in
// every item, so each key is decoded once and its records share the text.
struct CHIntent::JsonReading
{
    std::unordered_map<std::string_view, QString> keys; // views into the parsed value tree
    // Short string values repeat too (states, kinds, message IDs): a small
    // table, one text per slot by a hash of the bytes, shares them without
    // growing with the unique ones.
    static constexpr size_t kShortValue = 24;
    static constexpr size_t kSlots = 256;
    struct Slot
    {
        std::string_view bytes;
        QString text;
    };
    std::array<Slot, kSlots> recent; // the last text seen per slot
    // Under the tool's options a null member is no member at all; under
    // kavo's it is the string "null".
    const bool dropNulls = StoreOptions::current().dropJsonNulls;

    const QString& key(const char* begin, const char* end)
    {
        const std::string_view bytes(begin, static_cast<size_t>(end - begin));
        auto it = keys.find(bytes);
        if (it == keys.end())
            it = keys.emplace(bytes, QString::fromUtf8(begin, static_cast<int>(bytes.size()))).first;
        return it->second;
    }

    QVariant scalar(const Json::Value& v); // any value but an object or an array

    QString text(const Json::Value& v)
    {
        const char* begin = nullptr;
        const char* end = nullptr;
        v.getString(&begin, &end);
        const std::string_view bytes(begin, static_cast<size_t>(end - begin));
        if (bytes.size() > kShortValue)
            return QString::fromUtf8(begin, static_cast<int>(bytes.size()));
        Slot& slot = recent[std::hash<std::string_view>()(bytes) % kSlots];
        if (slot.bytes != bytes) {
            slot.bytes = bytes;
            slot.text = QString::fromUtf8(begin, static_cast<int>(bytes.size()));
        }
        return slot.text;
    }
};

namespace {

// JsonCpp's classic reader features (comments allowed, any root value, text
// after the root ignored) with the nesting cap as its stack limit.
Json::CharReader& jsonReader()
{
    thread_local std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        Json::Value& s = builder.settings_;
        s["allowComments"] = true;
        s["allowTrailingCommas"] = false;
        s["strictRoot"] = false;
        s["allowDroppedNullPlaceholders"] = false;
        s["allowNumericKeys"] = false;
        s["allowSingleQuotes"] = false;
        s["stackLimit"] = CHIntent::kMaxJsonDepth;
        s["failIfExtra"] = false;
        s["rejectDupKeys"] = false;
        s["allowSpecialFloats"] = false;
        s["skipBom"] = true;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}

// A number inside an array is kept as its text.
QString numberText(const Json::Value& v)
{
    char buf[40];
    std::to_chars_result r{};
    if (v.type() == Json::intValue)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v.asInt64()));
    else if (v.type() == Json::uintValue)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(v.asUInt64()));
    else
        r = std::to_chars(buf, buf + sizeof buf, v.asDouble());
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

} // namespace

// Integers are told from doubles by the kind of number JsonCpp read, not by
// whether a double happens to be whole. Integers beyond a signed 64-bit
// integer become doubles.
QVariant CHIntent::JsonReading::scalar(const Json::Value& v)
{
    switch (v.type()) {
    case Json::nullValue:
        return QVariant(QStringLiteral("null"));
    case Json::intValue:
        return QVariant(static_cast<long long>(v.asInt64()));
    case Json::uintValue:
        if (v.asUInt64() <= static_cast<Json::UInt64>(std::numeric_limits<long long>::max()))
            return QVariant(static_cast<long long>(v.asUInt64()));
        return QVariant(static_cast<double>(v.asUInt64()));
    case Json::realValue:
        return QVariant(v.asDouble());
    case Json::stringValue:
        return QVariant(text(v));
    case Json::booleanValue:
        return QVariant(v.asBool());
    default:
        return QVariant();
    }
}

// One pair of an object into `record`. `fresh` says the record is a plain one
// that so far holds only pairs of this object: its keys are unique, so a pair
// goes in without a lookup. False only for input that refuses the whole
// document; a pair that the record's setter refuses is dropped.
bool CHIntent::fromJsonValue(JsonReading& in, CHIntent& record, bool fresh, const QString& key,
                             const Json::Value& value, int depth)
{
    if (key.isEmpty() || (in.dropNulls && value.isNull()))
        return true; // no member has an empty name
    QVariant stored;
    if (value.type() == Json::objectValue) {
        const HSharedPtr child = fromJsonObject(in, value, key, depth + 1);
        if (!child)
            return false;
        child->mp_parent = &record;
        stored = QVariant::fromValue(child);
    } else if (value.type() == Json::arrayValue) {
        // Array rule: objects become records, everything else strings; the
        // larger group wins, strings on a tie.
        HIntentList records;
        QStringList strings;
        strings.reserve(static_cast<int>(value.size()));
        for (const Json::Value& element : value) {
            switch (element.type()) {
            case Json::objectValue: {
                const HSharedPtr child = fromJsonObject(in, element, key, depth + 1);
                if (!child)
                    return false;
                child->mp_parent = &record;
                records.append(child);
                break;
            }
            case Json::arrayValue:
                return false; // no member type holds a list of lists
            case Json::nullValue: strings.append(QString()); break;
            case Json::booleanValue: strings.append(element.asBool() ? QStringLiteral("true") : QStringLiteral("false")); break;
            case Json::stringValue: strings.append(in.text(element)); break;
            default: strings.append(numberText(element)); break;
            }
        }
        stored = records.size() > strings.size() ? QVariant::fromValue(records) : QVariant(strings);
    } else {
        stored = in.scalar(value);
    }
    if (fresh)
        record.insertNew(key, std::move(stored));
    else
        record.setValue(key, std::move(stored));
    return true;
}

HSharedPtr CHIntent::fromJsonObject(JsonReading& in, const Json::Value& value, const QString& className,
                                    int depth)
{
    if (!value.isObject() || depth > kMaxJsonDepth)
        return HSharedPtr();
    const bool plain = !isClassRegistered(className);
    HSharedPtr record = plain ? HSharedPtr::create(className) : HSharedPtr(factory(className, true));
    if (plain)
        record->m_members.reserve(static_cast<int>(value.size()));
    for (auto it = value.begin(); it != value.end(); ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        if (!fromJsonValue(in, *record, plain, in.key(begin, end), *it, depth))
            return HSharedPtr();
    }
    return record;
}

HSharedPtr CHIntent::toHIntentFromJsonObject(const Json::Value& value, const QString& className)
{
    try {
        JsonReading in;
        return fromJsonObject(in, value, className, 0);
    } catch (...) {
        return HSharedPtr();
    }
}

HSharedPtr CHIntent::toHIntentFromJson(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxJsonBytes)
        return HSharedPtr();
    try {
        const QByteArray utf8 = text.toUtf8();
        if (utf8.size() > kMaxJsonBytes)
            return HSharedPtr();
        Json::Value root;
        std::string errors;
        if (!jsonReader().parse(utf8.constData(), utf8.constData() + utf8.size(), &root, &errors))
            return HSharedPtr();
        if (!root.isObject() || root.empty())
            return HSharedPtr();
        JsonReading in;
        return fromJsonObject(in, root, QStringLiteral("anonymous"), 0);
    } catch (...) {
        // JsonCpp throws past its stack limit and on some malformed input.
        return HSharedPtr();
    }
}
