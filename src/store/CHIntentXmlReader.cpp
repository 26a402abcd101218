// The plain XML reader: any XML document becomes a record tree without a
// schema. Element names become member and class names, a leaf element's text
// a string member, attributes string members named "<attribute>__attr", and
// repeated sibling elements lists. Only strings are read; a document that is
// not well-formed up to the end of its root element gives null, never a
// partly read tree.
//
// Names are local names. With keep prefixes an element below the root that
// has a namespace prefix is stored as "<prefix>:<local name>" (its member,
// its "__value" member, and the class of a record made at its end); a record
// made when its first child element starts keeps the local name alone.
#include "CHIntent.h"
#include "StoreOptions.h"
#include "StoreSql.h"
#include "XmlReading.h"

#include <QFile>

CHIntent::XmlReading::XmlReading(QXmlStreamReader& r, bool keep)
    : reader(r), keepPrefixes(keep), reportErrors(StoreOptions::current().reportXmlErrors)
{
}

QString CHIntent::XmlReading::name()
{
    const QStringRef current = reader.name();
    QString& slot = names[qHash(current) % names.size()];
    if (slot != current)
        slot = current.toString();
    return slot;
}

QString CHIntent::XmlReading::storedName(const QString& local) const
{
    if (!keepPrefixes || reader.prefix().isEmpty())
        return local;
    return reader.prefix() + QLatin1Char(':') + local;
}

HSharedPtr CHIntent::XmlReading::fail(bool& failed)
{
    failed = true;
    if (reportErrors && reader.hasError())
        storesql::print(QStringLiteral("Error message during xml reading is : %1 \n").arg(reader.errorString()));
    return HSharedPtr();
}

bool CHIntent::XmlReading::toNextStartElement(bool& failed)
{
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    if (reader.hasError()) {
        fail(failed);
        return false;
    }
    failed = failed || !reader.isStartElement();
    return !failed;
}

HSharedPtr CHIntent::toHIntentFromNormalXMLFile(const QString& fileName, bool keepPrefixes)
{
    if (fileName.isEmpty())
        return HSharedPtr();
    QFile file(fileName);
    if (!file.exists() || file.size() > kMaxXmlBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return HSharedPtr();
    QXmlStreamReader reader(&file);
    return readXML(reader, true, keepPrefixes);
}

HSharedPtr CHIntent::toHIntentFromNormalXML(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxXmlBytes)
        return HSharedPtr();
    QXmlStreamReader reader(text);
    return readXML(reader, true, false);
}

HSharedPtr CHIntent::readXML(QXmlStreamReader& reader, bool plain, bool keepPrefixes)
{
    XmlReading in(reader, keepPrefixes);
    bool failed = false;
    // Comments, processing instructions and a document type declaration may
    // stand before the root element.
    if (!in.toNextStartElement(failed))
        return HSharedPtr();
    const HSharedPtr root = plain ? readNextNode(in, in.name(), in.name(), HSharedPtr(), failed, 1)
                                  : readTypedRecord(in, failed, 1);
    return failed ? HSharedPtr() : root;
}

// Reads the element whose start tag is the current token, through its end
// tag, and stores it into `parent` under `stored` (its local name `name`, or
// with its prefix). Returns the record made for the element, or null when it
// became a string member (or the reading failed).
HSharedPtr CHIntent::readNextNode(XmlReading& in, const QString& name, const QString& stored,
                                  const HSharedPtr& parent, bool& failed, int depth)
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
    const int held = parent ? parent->type(stored) : 0;
    const bool textOfRecordUsed =
        !attributes.isEmpty() || held == QMetaType::QString || held == QMetaType::QStringList;
    if (in.texts.size() <= depth)
        in.texts.resize(depth + 1);
    in.texts[depth].resize(0);
    HSharedPtr record;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError() || token == QXmlStreamReader::Invalid)
            return in.fail(failed);
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token == QXmlStreamReader::StartElement) {
            if (!record) {
                record = HSharedPtr::create(name);
                if (!textOfRecordUsed)
                    in.texts[depth].resize(0);
            }
            const QString child = in.name();
            readNextNode(in, child, in.storedName(child), record, failed, depth + 1);
            if (failed)
                return in.fail(failed);
        } else if (token == QXmlStreamReader::Characters && (!record || textOfRecordUsed)) {
            in.texts[depth].append(reader.text());
        }
    }
    const QString& gathered = in.texts[depth];
    const QString text = gathered.isEmpty() ? QString() : QString(gathered.constData(), gathered.size());
    if (!attributes.isEmpty()) {
        if (!record)
            record = HSharedPtr::create(stored);
        for (const QXmlStreamAttribute& a : attributes)
            record->addModifyMember(a.name().toString() + QLatin1String("__attr"), a.value().toString());
        if (!text.isEmpty())
            record->addModifyMember(stored + QLatin1String("__value"), text);
    }
    if (parent) {
        storeXmlElement(*parent, stored, record, text);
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
