// The JSON reader: JsonCpp parses the text, and the value tree becomes a tree
// of records made through the class registry (a nested object is named after
// the key that holds it). Outside text is refused whole, never half read:
// text over kMaxJsonBytes, nesting over kMaxJsonDepth, text that does not
// parse, a root that is no object with members, and arrays inside arrays.
// Nothing thrown by JsonCpp leaves the reader.
#include "CHIntent.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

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

QString stringOf(const Json::Value& v)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    v.getString(&begin, &end);
    return QString::fromUtf8(begin, static_cast<int>(end - begin));
}

QString keyOf(const Json::ValueConstIterator& it)
{
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    return QString::fromUtf8(begin, static_cast<int>(end - begin));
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

// One pair of an object into `record`. False only for input that refuses the
// whole document; a pair that the record's setter refuses is dropped.
bool CHIntent::fromJsonValue(CHIntent& record, const QString& key, const Json::Value& value, int depth)
{
    switch (value.type()) {
    case Json::nullValue:
        record.addModifyMember(key, QStringLiteral("null"));
        return true;
    // Integers are told from doubles by the kind of number JsonCpp read, not
    // by whether a double happens to be whole.
    case Json::intValue:
        record.addModifyMember(key, static_cast<long long>(value.asInt64()));
        return true;
    case Json::uintValue:
        if (value.asUInt64() <= static_cast<Json::UInt64>(std::numeric_limits<long long>::max()))
            record.addModifyMember(key, static_cast<long long>(value.asUInt64()));
        else
            record.addModifyMember(key, static_cast<double>(value.asUInt64()));
        return true;
    case Json::realValue:
        record.addModifyMember(key, value.asDouble());
        return true;
    case Json::stringValue:
        record.addModifyMember(key, stringOf(value));
        return true;
    case Json::booleanValue:
        record.addModifyMember(key, value.asBool());
        return true;
    case Json::objectValue: {
        const HSharedPtr child = fromJsonObject(value, key, depth + 1);
        if (!child)
            return false;
        record.adoptChild(key, child);
        return true;
    }
    case Json::arrayValue:
        break;
    }
    // Array rule: objects become records, everything else strings; the larger
    // group wins, strings on a tie.
    HIntentList records;
    QStringList strings;
    for (const Json::Value& element : value) {
        switch (element.type()) {
        case Json::objectValue: {
            const HSharedPtr child = fromJsonObject(element, key, depth + 1);
            if (!child)
                return false;
            records.append(child);
            break;
        }
        case Json::arrayValue:
            return false; // no member type holds a list of lists
        case Json::nullValue: strings.append(QString()); break;
        case Json::booleanValue: strings.append(element.asBool() ? QStringLiteral("true") : QStringLiteral("false")); break;
        case Json::stringValue: strings.append(stringOf(element)); break;
        default: strings.append(numberText(element)); break;
        }
    }
    if (records.size() > strings.size())
        record.adoptChildList(key, records);
    else
        record.addModifyMember(key, strings);
    return true;
}

HSharedPtr CHIntent::fromJsonObject(const Json::Value& value, const QString& className, int depth)
{
    if (!value.isObject() || depth > kMaxJsonDepth)
        return HSharedPtr();
    HSharedPtr record(factory(className, true));
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!fromJsonValue(*record, keyOf(it), *it, depth))
            return HSharedPtr();
    return record;
}

HSharedPtr CHIntent::toHIntentFromJsonObject(const Json::Value& value, const QString& className)
{
    try {
        return fromJsonObject(value, className, 0);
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
        return fromJsonObject(root, QStringLiteral("anonymous"), 0);
    } catch (...) {
        // JsonCpp throws past its stack limit and on some malformed input.
        return HSharedPtr();
    }
}
