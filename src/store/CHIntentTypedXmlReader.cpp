// The typed XML reader: records written with their class and the type of
// every member, so that they read back as they were.
//
//   <CHIntent CType="CComponent">
//     <Member Name="name" Type="STRING">bios</Member>
//     <Member Name="slot" Type="LONGLONG">3</Member>
//     <Member Name="ratio" Type="DOUBLE">2.5</Member>
//     <Member Name="flag" Type="BOOL">true</Member>
//     <Member Name="tags" Type="STRINGLIST"><Value>a</Value><Value>b</Value></Member>
//     <Member Name="device" Type="HINTENT"><CHIntent CType="CDevice">...</CHIntent></Member>
//     <Member Name="devices" Type="HINTENTLIST"><CHIntent .../><CHIntent .../></Member>
//   </CHIntent>
//
// A record element (any name) becomes a record of its "CType" class, made
// through the class registry ("CHIntent" without the attribute); every
// "Member" element inside it sets one member. The Type is one of the ten
// column suffixes (LONGLONG, BOOL, DOUBLE, STRING, STRINGLIST, INTLIST,
// DOUBLELIST, BOOLLIST, HINTENT, HINTENTLIST); a scalar is the member
// element's text, a list item a "Value" element, a child a record element.
// A member without a name, of an unknown type, with a value that does not
// read as its type, or that the record's setter refuses is dropped; other
// elements inside a record are passed over. A document that is not
// well-formed up to the end of its root element gives null.
#include "CHIntent.h"
#include "XmlReading.h"

#include <QFile>

namespace {

const QString kMember = QStringLiteral("Member");
const QString kValue = QStringLiteral("Value");

long long readInteger(const QString& text, bool& ok)
{
    return text.trimmed().toLongLong(&ok);
}

double readDouble(const QString& text, bool& ok)
{
    return text.trimmed().toDouble(&ok);
}

// "true" or "false", in any case.
bool readBoolean(const QString& text, bool& ok)
{
    const QString t = text.trimmed();
    const bool value = t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    ok = value || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    return value;
}

// One scalar read with `read`; an invalid variant when it does not read.
template <class F>
QVariant scalarOf(const QString& text, F read)
{
    bool ok = false;
    const auto value = read(text, ok);
    return ok ? QVariant(value) : QVariant();
}

// A list of L, each item read with `read`; an invalid variant when one
// does not read.
template <class L, class F>
QVariant listOf(const QStringList& items, F read)
{
    L list;
    for (const QString& item : items) {
        bool ok = false;
        list.append(read(item, ok));
        if (!ok)
            return QVariant();
    }
    return QVariant::fromValue(list);
}

// The member's value of type `type` from its text or its items; an invalid
// variant when it does not read as that type.
QVariant typedValue(int type, const QString& text, const QStringList& items)
{
    switch (type) {
    case QMetaType::LongLong: return scalarOf(text, readInteger);
    case QMetaType::Double: return scalarOf(text, readDouble);
    case QMetaType::Bool: return scalarOf(text, readBoolean);
    case QMetaType::QString: return QVariant(text);
    case QMetaType::QStringList: return QVariant(items);
    default: break;
    }
    if (type == CHIntent::m_intlist_id)
        return listOf<IntList>(items, readInteger);
    if (type == CHIntent::m_doublelist_id)
        return listOf<DoubleList>(items, readDouble);
    if (type == CHIntent::m_boollist_id)
        return listOf<BoolList>(items, readBoolean);
    return QVariant();
}

} // namespace

HSharedPtr CHIntent::toHIntent(const QString& xml)
{
    if (xml.trimmed().isEmpty() || xml.size() > kMaxXmlBytes)
        return HSharedPtr();
    QXmlStreamReader reader(xml);
    return readXML(reader, false, false);
}

HSharedPtr CHIntent::toHIntent(const QFile& file)
{
    if (file.size() == 0 || file.size() > kMaxXmlBytes)
        return HSharedPtr();
    // The reader reads through the caller's open file; the file stays open.
    QXmlStreamReader reader(const_cast<QFile*>(&file));
    return readXML(reader, false, false);
}

HSharedPtr CHIntent::readHIntentNextNode(QXmlStreamReader& reader, const QString& elementName, bool& error)
{
    XmlReading in(reader, false);
    if (elementName.isEmpty() ? !in.toNextStartElement(error)
                              : (!reader.isStartElement() || reader.name() != elementName)) {
        error = true;
        return HSharedPtr();
    }
    return readTypedRecord(in, error, 1);
}

// Reads the record element whose start tag is the current token, through its
// end tag.
HSharedPtr CHIntent::readTypedRecord(XmlReading& in, bool& failed, int depth)
{
    if (depth > kMaxXmlDepth) {
        failed = true;
        return HSharedPtr();
    }
    QXmlStreamReader& reader = in.reader;
    const QString className = reader.attributes().hasAttribute(QLatin1String("CType"))
        ? reader.attributes().value(QLatin1String("CType")).toString()
        : QStringLiteral("CHIntent");
    HSharedPtr record(className.isEmpty() ? new CHIntent() : factory(className, true));
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError() || token == QXmlStreamReader::Invalid)
            return in.fail(failed);
        if (token == QXmlStreamReader::EndElement)
            return record;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == kMember)
            readTypedMember(in, *record, failed, depth + 1);
        else
            reader.skipCurrentElement();
        if (failed || reader.hasError())
            return in.fail(failed);
    }
}

// Reads the "Member" element whose start tag is the current token, through
// its end tag, into `record`.
void CHIntent::readTypedMember(XmlReading& in, CHIntent& record, bool& failed, int depth)
{
    if (depth > kMaxXmlDepth) {
        failed = true;
        return;
    }
    QXmlStreamReader& reader = in.reader;
    const QString name = reader.attributes().value(QLatin1String("Name")).toString();
    const int type = stringToType(reader.attributes().value(QLatin1String("Type")).toString());
    QString text;
    QStringList items;
    HIntentList children;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError() || token == QXmlStreamReader::Invalid) {
            in.fail(failed);
            return;
        }
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token == QXmlStreamReader::Characters) {
            text += reader.text();
        } else if (token == QXmlStreamReader::StartElement) {
            if (reader.name() == kValue)
                items << reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            else if (const HSharedPtr child = readTypedRecord(in, failed, depth + 1))
                children << child;
            if (failed || reader.hasError()) {
                in.fail(failed);
                return;
            }
        }
    }
    if (type == m_hsharedptr_id) {
        if (!children.isEmpty())
            record.addModifyMember(name, children.first(), false);
    } else if (type == m_hintentlist_id) {
        record.addModifyMember(name, children, false);
    } else {
        QVariant value = typedValue(type, text, items);
        if (value.isValid())
            record.setValue(name, std::move(value));
    }
}
