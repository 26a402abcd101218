// The plain XML reader: any XML document becomes a record tree without a
// schema. Element names become member and class names, a leaf element's text
// a string member, attributes string members named "<attribute>__attr", and
// repeated sibling elements lists. Only strings are read; a document that is
// not well-formed up to the end of its root element gives null, never a
// partly read tree.
#include "CHIntent.h"

#include <QFile>
#include <QXmlStreamReader>

#include <array>

// What one read keeps across the tree: the reader, and the element names it
// met lately, so that repeated elements share one name text.
struct CHIntent::XmlReading
{
    explicit XmlReading(QXmlStreamReader& r) : reader(r) {}

    QXmlStreamReader& reader;
    std::array<QString, 128> names; // the last name seen per slot, by a hash of the name
    QVector<QString> texts;         // per depth, the text gathered so far; keeps its room

    QString name()
    {
        const QStringRef current = reader.name();
        QString& slot = names[qHash(current) % names.size()];
        if (slot != current)
            slot = current.toString();
        return slot;
    }
};

HSharedPtr CHIntent::toHIntentFromNormalXMLFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return HSharedPtr();
    QFile file(fileName);
    if (!file.exists() || file.size() > kMaxXmlBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return HSharedPtr();
    QXmlStreamReader reader(&file);
    return readXML(reader);
}

HSharedPtr CHIntent::toHIntentFromNormalXML(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxXmlBytes)
        return HSharedPtr();
    QXmlStreamReader reader(text);
    return readXML(reader);
}

HSharedPtr CHIntent::readXML(QXmlStreamReader& reader)
{
    // Comments, processing instructions and a document type declaration may
    // stand before the root element.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    if (reader.hasError() || !reader.isStartElement())
        return HSharedPtr();
    XmlReading in(reader);
    bool failed = false;
    const HSharedPtr root = readNextNode(in, in.name(), HSharedPtr(), failed, 1);
    return failed ? HSharedPtr() : root;
}

// Reads the element whose start tag is the current token, through its end
// tag, and stores it into `parent`. Returns the record made for the element,
// or null when it became a string member (or the reading failed).
HSharedPtr CHIntent::readNextNode(XmlReading& in, const QString& name, const HSharedPtr& parent, bool& failed,
                                  int depth)
{
    if (depth > kMaxXmlDepth) {
        failed = true;
        return HSharedPtr();
    }
    QXmlStreamReader& reader = in.reader;
    QXmlStreamAttributes attributes;
    if (!reader.attributes().isEmpty())
        attributes = reader.attributes();
    // The text of an element that turns out to hold elements is used only for
    // its "__value" member or when it joins strings of the same name.
    const int held = parent ? parent->type(name) : 0;
    const bool textOfRecordUsed =
        !attributes.isEmpty() || held == QMetaType::QString || held == QMetaType::QStringList;
    if (in.texts.size() <= depth)
        in.texts.resize(depth + 1);
    in.texts[depth].resize(0);
    HSharedPtr record;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError() || token == QXmlStreamReader::Invalid) {
            failed = true;
            return HSharedPtr();
        }
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token == QXmlStreamReader::StartElement) {
            if (!record) {
                record = HSharedPtr::create(name);
                if (!textOfRecordUsed)
                    in.texts[depth].resize(0);
            }
            readNextNode(in, in.name(), record, failed, depth + 1);
            if (failed)
                return HSharedPtr();
        } else if (token == QXmlStreamReader::Characters && (!record || textOfRecordUsed)) {
            in.texts[depth].append(reader.text());
        }
    }
    const QString& gathered = in.texts[depth];
    const QString text = gathered.isEmpty() ? QString() : QString(gathered.constData(), gathered.size());
    if (!attributes.isEmpty()) {
        if (!record)
            record = HSharedPtr::create(name);
        for (const QXmlStreamAttribute& a : attributes)
            record->addModifyMember(a.name().toString() + QLatin1String("__attr"), a.value().toString());
        if (!text.isEmpty())
            record->addModifyMember(name + QLatin1String("__value"), text);
    }
    if (parent) {
        storeXmlElement(*parent, name, record, text);
    } else if (!record) {
        record = HSharedPtr::create(QStringLiteral("anonymous"));
        record->addModifyMember(name, text);
    }
    return record;
}

// What a repeated name does to the member already there: strings gather into
// a string list, records into a child list; a record meeting strings is
// dropped, and text meeting records adds nothing.
void CHIntent::storeXmlElement(CHIntent& parent, const QString& name, const HSharedPtr& record,
                               const QString& text)
{
    QVariant* held = parent.pr_findMember(name);
    if (!held) {
        if (record)
            record->mp_parent = &parent;
        parent.insertNew(name, record ? QVariant::fromValue(record) : QVariant(text));
        return;
    }
    const int t = held->userType();
    if (t == QMetaType::QString) {
        *held = QVariant(QStringList{held->toString(), text});
    } else if (t == QMetaType::QStringList) {
        static_cast<QStringList*>(held->data())->append(text);
    } else if (t == m_hsharedptr_id) {
        HIntentList list{held->value<HSharedPtr>()};
        if (record) {
            record->mp_parent = &parent;
            list.append(record);
        }
        *held = QVariant::fromValue(list);
    } else if (t == m_hintentlist_id && record) {
        record->mp_parent = &parent;
        static_cast<HIntentList*>(held->data())->append(record);
    }
}
