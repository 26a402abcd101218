// The JSON writer: a record as compact JSON on one line. Class names and the
// five default members are not written. Every string (member names too) is
// escaped so the text is always valid JSON, and numbers keep their kind: a
// double is written exactly and always as a JSON real, so it reads back as a
// double.
#include "CHIntent.h"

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

// The shortest text that reads back as the same double, with ".0" added when
// it would otherwise look like an integer. JSON has no infinity or NaN; they
// are written as null.
void writeDouble(QString& out, double value)
{
    if (!std::isfinite(value)) {
        out.append(QLatin1String("null"));
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf - 2, value);
    char* end = r.ptr;
    bool looksIntegral = true;
    for (const char* p = buf; p != end; ++p)
        if (*p == '.' || *p == 'e')
            looksIntegral = false;
    if (looksIntegral) {
        *end++ = '.';
        *end++ = '0';
    }
    appendAscii(out, buf, end);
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
    out.append(QLatin1Char('{'));
    bool first = true;
    for (const Member& m : m_members) {
        if (isDefaultMember(m.name))
            continue;
        const int t = m.value.userType();
        if (t == m_hsharedptr_id && !m.value.value<HSharedPtr>())
            continue; // a child that holds no record is left out
        if (!first)
            out.append(QLatin1Char(','));
        first = false;
        writeString(out, m.name);
        out.append(QLatin1Char(':'));
        if (t == QMetaType::Bool) {
            out.append(m.value.toBool() ? QLatin1String("true") : QLatin1String("false"));
        } else if (t == QMetaType::LongLong) {
            writeInteger(out, m.value.toLongLong());
        } else if (t == QMetaType::Double) {
            writeDouble(out, m.value.toDouble());
        } else if (t == QMetaType::QString) {
            const QString& s = *static_cast<const QString*>(m.value.constData());
            if (s.size() == 4 && s.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                out.append(QLatin1String("null"));
            else
                writeString(out, s);
        } else if (t == QMetaType::QStringList) {
            writeArray<QStringList>(out, m.value, [&](const QString& s) { writeString(out, s); });
        } else if (t == m_intlist_id) {
            writeArray<IntList>(out, m.value, [&](long long i) { writeInteger(out, i); });
        } else if (t == m_doublelist_id) {
            writeArray<DoubleList>(out, m.value, [&](double d) { writeDouble(out, d); });
        } else if (t == m_boollist_id) {
            writeArray<BoolList>(out, m.value, [&](bool b) {
                out.append(b ? QLatin1String("true") : QLatin1String("false"));
            });
        } else if (t == m_hsharedptr_id) {
            m.value.value<HSharedPtr>()->writeJson(out);
        } else if (t == m_hintentlist_id) {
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
        } else {
            out.append(QLatin1String("null")); // no setter stores another type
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
