// The JSON writer: a record as compact JSON on one line. Class names and the
// five default members are not written. Every string (member names too) is
// escaped so the text is always valid JSON. Doubles are written in printf's
// %g notation, but with every digit the value needs, so no precision is lost;
// a whole double below a million is written as an integer ("5") and reads
// back as one.
#include "CHIntent.h"
#include "MemberTypes.h"
#include "StoreOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

void appendAscii(QString& out, const char* begin, const char* end)
{
    out.append(QLatin1String(begin, static_cast<int>(end - begin)));
}

void writeInteger(QString& out, long long value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    appendAscii(out, buf, r.ptr);
}

// %g's notation: fixed for a decimal exponent from -4 to 5, otherwise an
// exponent with its sign and at least two digits; no trailing zeros and no
// trailing point (5, 0.1, 2.5, 1e+06, 1.23457e-05). The digits are the
// fewest that read back as the same double, where %g keeps six (1234567.0 is
// 1.234567e+06). JSON has no infinity or NaN; they are written as null.
void writeDouble(QString& out, double value)
{
    if (!std::isfinite(value)) {
        out.append(QLatin1String("null"));
        return;
    }
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // The exponent stands after "e" and its sign, up to the end of the text
    // (the buffer holds no terminating zero).
    const char* e = std::find(buf, r.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + 2, r.ptr, exponent);
    if (e[1] == '-')
        exponent = -exponent;
    if (exponent >= -4 && exponent < 6)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    appendAscii(out, buf, r.ptr);
}

bool needsEscape(QChar c)
{
    return c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\');
}

void escapeInto(QString& out, const QString& text)
{
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    const QChar* run = begin; // start of the characters not yet copied
    for (const QChar* p = begin; p != end; ++p) {
        if (!needsEscape(*p))
            continue;
        out.append(run, static_cast<int>(p - run));
        run = p + 1;
        const ushort c = p->unicode();
        switch (c) {
        case '"': out.append(QLatin1String("\\\"")); break;
        case '\\': out.append(QLatin1String("\\\\")); break;
        case '\n': out.append(QLatin1String("\\n")); break;
        case '\r': out.append(QLatin1String("\\r")); break;
        case '\t': out.append(QLatin1String("\\t")); break;
        case '\b': out.append(QLatin1String("\\b")); break;
        case '\f': out.append(QLatin1String("\\f")); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            appendAscii(out, u, u + 6);
        }
        }
    }
    out.append(run, static_cast<int>(end - run));
}

void writeString(QString& out, const QString& text)
{
    out.append(QLatin1Char('"'));
    escapeInto(out, text);
    out.append(QLatin1Char('"'));
}

bool isDefaultMember(const QString& name)
{
    for (const QString& d : CHIntent::defaultMemberNames())
        if (name == d)
            return true;
    return false;
}

template <class L, class F>
void writeArray(QString& out, const QVariant& v, F writeElement)
{
    const L& list = *static_cast<const L*>(v.constData());
    out.append(QLatin1Char('['));
    bool first = true;
    for (const auto& element : list) {
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        writeElement(element);
    }
    out.append(QLatin1Char(']'));
}

} // namespace

QString CHIntent::removeJSONSpecialCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    escapeInto(out, text);
    return out;
}

void CHIntent::writeJson(QString& out) const
{
    using membertypes::Kind;
    out.append(QLatin1Char('{'));
    // Under kavo's options a "null" string (any case) is the JSON null.
    const bool nullsDropped = StoreOptions::current().dropJsonNulls;
    bool first = true;
    for (const Member& m : m_members) {
        const membertypes::MemberType* type = membertypes::byType(m.value.userType());
        // No setter stores a type outside the ten or a child that holds no
        // record; either would be left out.
        if (!type || isDefaultMember(m.name) || (type->kind == Kind::Child && !m.value.value<HSharedPtr>()))
            continue;
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        writeString(out, m.name);
        out.append(QLatin1Char(':'));
        switch (type->kind) {
        case Kind::Bool: out.append(m.value.toBool() ? QLatin1String("true") : QLatin1String("false")); break;
        case Kind::LongLong: writeInteger(out, m.value.toLongLong()); break;
        case Kind::Double: writeDouble(out, m.value.toDouble()); break;
        case Kind::String: {
            const QString& s = *static_cast<const QString*>(m.value.constData());
            if (s.size() == 4 && s.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 && !nullsDropped)
                out.append(QLatin1String("null"));
            else
                writeString(out, s);
            break;
        }
        case Kind::StringList:
            writeArray<QStringList>(out, m.value, [&](const QString& s) { writeString(out, s); });
            break;
        case Kind::IntList: writeArray<IntList>(out, m.value, [&](long long i) { writeInteger(out, i); }); break;
        case Kind::DoubleList: writeArray<DoubleList>(out, m.value, [&](double d) { writeDouble(out, d); }); break;
        case Kind::BoolList:
            writeArray<BoolList>(out, m.value, [&](bool b) {
                out.append(b ? QLatin1String("true") : QLatin1String("false"));
            });
            break;
        case Kind::Child: m.value.value<HSharedPtr>()->writeJson(out); break;
        case Kind::ChildList: {
            const HIntentList& children = *static_cast<const HIntentList*>(m.value.constData());
            out.append(QLatin1Char('['));
            bool firstChild = true;
            for (const HSharedPtr& child : children) {
                if (!child)
                    continue;
                if (!firstChild)
                    out.append(QLatin1Char(','));
                firstChild = false;
                child->writeJson(out);
            }
            out.append(QLatin1Char(']'));
            break;
        }
        }
    }
    out.append(QLatin1Char('}'));
}

QString CHIntent::generateJson() const
{
    QString out;
    writeJson(out);
    return out;
}

QString CHIntent::toJsonFromHIntent() const
{
    return generateJson();
}
