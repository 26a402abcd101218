// The object store's XML and JSON forms under the table-drop tool's options,
// beside kavo's: namespace prefixes kept on request, reader errors printed
// once per open element, the typed XML form, JSON nulls, and the save
// check's message.
#include "CHIntent.h"
#include "FixtureRecords.h"
#include "StoreOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Tests start with the tool's options; those that compare with kavo's switch inside the test.
// Kavo's options are put back after each test, also when an assertion ended it early.
class ToolStoreForms : public testing::Test
{
protected:
    void SetUp() override { StoreOptions::set(StoreOptions::dropTool()); }
    void TearDown() override { StoreOptions::set(StoreOptions::kavo()); }
};

// The same document is read twice, with and without prefixes, and must differ in names only.
TEST_F(ToolStoreForms, PlainXmlKeepsPrefixesOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefixed.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The elements cover the three shapes the reader treats differently: plain text becomes a
    // string member, while text with an attribute and an element with a child each become a
    // record.
    file.write(R"(<ns:root xmlns:ns="urn:x"><ns:item>v</ns:item><plain>p</plain>)"
               R"(<ns:rec a="1">t</ns:rec><ns:parent><c>1</c></ns:parent></ns:root>)");
    file.close();

    struct Case
    {
        bool keep;
        const char* item;     // member of <ns:item>
        const char* rec;      // member, class and "__value" name of <ns:rec>
        const char* parent;   // member of <ns:parent>; its record keeps the local name
    };
    const Case cases[] = {{true, "ns:item", "ns:rec", "ns:parent"}, {false, "item", "rec", "parent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep ? "keep" : "local names");
        const HSharedPtr root = CHIntent::toHIntentFromNormalXMLFile(path, c.keep);
        ASSERT_TRUE(root);
        bool ok = false;
        // The root's record has the local name in both rounds, although the element is written as
        // ns:root.
        EXPECT_EQ(QStringLiteral("root"), root->getName());
        // Members come in document order, and plain is the same in both lists because it has no
        // prefix.
        EXPECT_EQ((QStringList{c.item, "plain", c.rec, c.parent}), root->getMemberList());
        EXPECT_EQ(QStringLiteral("v"), root->gs(c.item, ok));
        const HSharedPtr rec = root->gh(c.rec, ok);
        ASSERT_TRUE(rec);
        // Unlike the root and ns:parent, this record takes the prefix into its own name when
        // prefixes are kept.
        EXPECT_EQ(QString::fromLatin1(c.rec), rec->getName());
        EXPECT_EQ(QStringLiteral("1"), rec->gs(QStringLiteral("a__attr"), ok));
        // An attribute is stored under its name plus "__attr", and text beside attributes under
        // the element's name plus "__value": "ns:rec__value" in the first round, "rec__value" in
        // the second.
        EXPECT_EQ(QStringLiteral("t"), rec->gs(QString::fromLatin1(c.rec) + QStringLiteral("__value"), ok));
        const HSharedPtr parent = root->gh(c.parent, ok);
        ASSERT_TRUE(parent);
        EXPECT_EQ(QStringLiteral("parent"), parent->getName());
        EXPECT_EQ(QStringLiteral("1"), parent->gs(QStringLiteral("c"), ok));
    }
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXML(QStringLiteral(R"(<r xmlns:p="u"><p:a>1</p:a></r>)"))->hasMember(
        QStringLiteral("a")))
        << "the text reader never keeps prefixes";
}

// A broken document prints the reader's error once for every element it
// leaves open and reads as null; kavo's options print nothing.
TEST_F(ToolStoreForms, XmlErrorsArePrintedPerOpenElement)
{
    const QString premature = QStringLiteral("Error message during xml reading is : Premature end of document. \n");
    const QString mismatch =
        QStringLiteral("Error message during xml reading is : Opening and ending tag mismatch. \n");
    struct Case
    {
        const char* name;
        bool plain;
        const char* text;
        QString printed;
        bool read = false;   // a record comes back
    };
    // The number of repeats is the number of elements open at the error. The broken child record
    // has four: the outer record, its member, the inner record and its member. A document that
    // ends before its root has none open and still prints once.
    const Case cases[] = {
        {"plain truncated in three elements", true, "<a><b><c>text", premature.repeated(3)},
        {"plain mismatched end tag", true, "<a><b></a>", mismatch.repeated(2)},
        {"plain ends before the root", true, "<?xml version=\"1.0\"?>", premature},
        // Content after the root's end is not read.
        {"plain after the root's end", true, "<a/><b", QString(), true},
        {"typed truncated inside a member", false,
         R"(<CHIntent CType="X"><Member Name="m" Type="STRING">te)", premature.repeated(2)},
        {"typed truncated inside a child record", false,
         R"(<CHIntent><Member Name="c" Type="HINTENT"><CHIntent><Member Name="m" Type="STRING">)",
         premature.repeated(4)},
        {"typed ends before the root", false, "<?xml version=\"1.0\"?>", premature},
    };
    // Both sets of options run the same cases. They have to agree on whether a record comes back
    // and differ only in what is printed.
    for (const StoreOptions& options : {StoreOptions::dropTool(), StoreOptions::kavo()}) {
        StoreOptions::set(options);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A new reader for each case, as one that met an error or the end cannot be used for
            // the next text.
            QXmlStreamReader reader(QString::fromUtf8(c.text));
            // The capture wraps the read alone, so the comparison sees nothing but the reader's
            // messages.
            testing::internal::CaptureStdout();
            const HSharedPtr record = CHIntent::readXML(reader, c.plain, false);
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(c.read, !record.isNull());
            EXPECT_EQ(options.reportXmlErrors ? c.printed.toStdString() : std::string(), printed);
        }
    }
}

TEST_F(ToolStoreForms, TypedXmlReadsMembersWithTheirTypes)
{
    const HSharedPtr r = CHIntent::toHIntent(QStringLiteral(
        R"(<CHIntent CType="CFormsRecord">)"
        R"(<Member Name="s" Type="STRING">a &amp; b</Member>)"
        R"(<Member Name="n" Type="LONGLONG"> -5000000000 </Member>)"
        R"(<Member Name="d" Type="DOUBLE">2.5</Member>)"
        R"(<Member Name="b" Type="bool">TRUE</Member>)"
        R"(<Member Name="sl" Type="STRINGLIST"><Value>x</Value><Value></Value></Member>)"
        R"(<Member Name="il" Type="INTLIST"><Value>1</Value><Value>-2</Value></Member>)"
        R"(<Member Name="dl" Type="DOUBLELIST"><Value>0.5</Value></Member>)"
        R"(<Member Name="bl" Type="BOOLLIST"><Value>false</Value><Value>true</Value></Member>)"
        R"(<Member Name="c" Type="HINTENT"><CHIntent CType="CDevice"><Member Name="label" Type="STRING">eth0</Member></CHIntent></Member>)"
        R"(<Member Name="cl" Type="HINTENTLIST"><CHIntent CType="Item"/><CHIntent CType="Item"><Member Name="k" Type="LONGLONG">7</Member></CHIntent></Member>)"
        R"(<Member Name="bad" Type="LONGLONG">seven</Member>)"
        R"(<Member Name="unknown" Type="WORD">w</Member>)"
        R"(<Member Type="STRING">nameless</Member>)"
        R"(<Other>passed over</Other>)"
        R"(</CHIntent>)"));
    ASSERT_TRUE(r);
    bool ok = false;
    EXPECT_EQ(QStringLiteral("CFormsRecord"), r->getName());
    // Ten members remain. Left out without failing the whole record are a number that does not
    // parse, an unknown type, a member without a name and an element that is no member.
    EXPECT_EQ((QStringList{"s", "n", "d", "b", "sl", "il", "dl", "bl", "c", "cl"}), r->getMemberList());
    EXPECT_EQ(QStringLiteral("a & b"), r->gs(QStringLiteral("s"), ok));
    EXPECT_EQ(QMetaType::LongLong, r->type(QStringLiteral("n")));
    // The value lies outside the 32-bit range and has blanks around it in the text, so it covers
    // both the width and the trimming.
    EXPECT_EQ(-5000000000LL, r->gll(QStringLiteral("n"), ok));
    EXPECT_EQ(2.5, r->gd(QStringLiteral("d"), ok));
    EXPECT_TRUE(r->gb(QStringLiteral("b"), ok));
    // An empty Value stays in the list as an empty string, so positions do not shift.
    EXPECT_EQ((QStringList{"x", ""}), r->gsl(QStringLiteral("sl"), ok));
    EXPECT_EQ((IntList{1, -2}), r->gil(QStringLiteral("il"), ok));
    EXPECT_EQ((DoubleList{0.5}), r->gdl(QStringLiteral("dl"), ok));
    EXPECT_EQ((BoolList{false, true}), r->gbl(QStringLiteral("bl"), ok));
    const HSharedPtr device = r->gh(QStringLiteral("c"), ok);
    ASSERT_TRUE(device);
    EXPECT_EQ(QStringLiteral("eth0"), device->gs(QStringLiteral("label"), ok));
    // The text gives only a label. The slot comes from the CDevice constructor, so reading starts
    // from the registered class and not from an empty record.
    EXPECT_TRUE(device->hasMember(QStringLiteral("slot"))) << "a registered class starts from its constructor";
    EXPECT_EQ(device->getParent(), r.data());
    const HIntentList items = r->ghl(QStringLiteral("cl"), ok);
    // An assertion, because items[1] is read next.
    ASSERT_EQ(2, items.size());
    EXPECT_EQ(QStringLiteral("Item"), items[1]->getName());
    EXPECT_EQ(7, items[1]->gi(QStringLiteral("k"), ok));

    // These texts are refused with a null record. The capture keeps the error lines printed under
    // the tool's options out of the test's output; what they say is checked in the test of the
    // error messages.
    testing::internal::CaptureStdout();
    for (const char* refused : {"", "  \n ", "<CHIntent><Member Name=\"m\" Type=\"STRING\">x</CHIntent>"})
        EXPECT_TRUE(CHIntent::toHIntent(QString::fromUtf8(refused)).isNull()) << refused;
    testing::internal::GetCapturedStdout();
}

TEST_F(ToolStoreForms, TypedXmlFromAnOpenFileAndFromTheReadersPlace)
{
    QTemporaryDir dir;
    // A file with no content reads as null, like the empty text.
    QFile empty(dir.filePath(QStringLiteral("empty.xml")));
    ASSERT_TRUE(empty.open(QIODevice::ReadWrite));
    EXPECT_TRUE(CHIntent::toHIntent(empty).isNull());

    QFile file(dir.filePath(QStringLiteral("record.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The root element is called R, yet the record is named by its CType, so the element's own
    // name does not matter here. The declaration and the comment before it are passed over.
    file.write(R"(<?xml version="1.0"?><!-- a record --><R CType="Named"><Member Name="v" Type="DOUBLE">1e3</Member></R>)");
    // Writing left the position at the end of the file, so it goes back to the start before the
    // same open file is read.
    ASSERT_TRUE(file.seek(0));
    const HSharedPtr fromFile = CHIntent::toHIntent(file);
    ASSERT_TRUE(fromFile);
    bool ok = false;
    EXPECT_EQ(QStringLiteral("Named"), fromFile->getName());
    EXPECT_EQ(1000.0, fromFile->gd(QStringLiteral("v"), ok));
    EXPECT_TRUE(file.isOpen()) << "the caller closes the file";

    QXmlStreamReader reader(QStringLiteral(R"(<list><Item CType="A"/><Item CType="B"/></list>)"));
    // The three steps give the start of the document, the start of list and the start of the first
    // Item, which readHIntentNextNode then finds as the current element.
    reader.readNext();
    reader.readNext();
    reader.readNext(); // the start of the first Item
    bool error = false;
    // A name that does not match must leave the reader where it is, since the next call still
    // reads this Item.
    EXPECT_TRUE(CHIntent::readHIntentNextNode(reader, QStringLiteral("Other"), error).isNull());
    EXPECT_TRUE(error) << "the current element is not the one named";
    // Reset by hand, so that the later check for no error speaks for the two successful reads.
    error = false;
    const HSharedPtr first = CHIntent::readHIntentNextNode(reader, QStringLiteral("Item"), error);
    ASSERT_TRUE(first);
    EXPECT_EQ(QStringLiteral("A"), first->getName());
    // With an empty name the call moves forward to the next start element by itself, so it leaves
    // the first Item and returns the one with CType "B".
    const HSharedPtr second = CHIntent::readHIntentNextNode(reader, QString(), error);
    ASSERT_TRUE(second) << "an empty name reads the next record element";
    EXPECT_EQ(QStringLiteral("B"), second->getName());
    EXPECT_FALSE(error);
    // Only end tags are left after the second Item, so the search finds no start element, and the
    // result is null with the error set.
    EXPECT_TRUE(CHIntent::readHIntentNextNode(reader, QString(), error).isNull());
    EXPECT_TRUE(error) << "the input ends before another start element";
}

// Under the tool's options a JSON null is no member and a "null" string
// stays a string; under kavo's the two stand for each other.
TEST_F(ToolStoreForms, JsonNulls)
{
    struct Case
    {
        const char* name;
        StoreOptions options;
        bool nullMemberKept;   // {"a":null} reads as a = "null"
        const char* written;   // a record with s = "NULL", written
    };
    const Case cases[] = {{"tool", StoreOptions::dropTool(), false, R"({"s":"NULL","t":"x"})"},
                          {"kavo", StoreOptions::kavo(), true, R"({"s":null,"t":"x"})"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOptions::set(c.options);
        const HSharedPtr read = CHIntent::toHIntentFromJson(QStringLiteral(R"({"a":null,"b":"x","l":[null,"y"]})"));
        ASSERT_TRUE(read);
        bool ok = false;
        EXPECT_EQ(c.nullMemberKept, read->hasMember(QStringLiteral("a")));
        // A member that is absent reads as an empty string, which equals the QString() expected
        // under the tool's options.
        EXPECT_EQ(c.nullMemberKept ? QStringLiteral("null") : QString(), read->gs(QStringLiteral("a"), ok));
        // A null inside an array becomes an empty string under both sets of options, so the list
        // keeps its length.
        EXPECT_EQ((QStringList{"", "y"}), read->gsl(QStringLiteral("l"), ok)) << "array elements are not members";
        const QString again = read->toJsonFromHIntent();
        // Writing the record back closes the circle: under kavo's options the "null" string turns
        // into a JSON null again, and under the tool's there is no member to write.
        EXPECT_EQ(c.nullMemberKept, again.contains(QStringLiteral("\"a\":null"))) << again.toStdString();

        CHIntent record;
        // Upper case on purpose: under kavo's options the string is recognised as a null in this
        // spelling too, while the tool's options write it in quotes as it stands.
        record.amm(QStringLiteral("s"), QStringLiteral("NULL"));
        record.amm(QStringLiteral("t"), QStringLiteral("x"));
        EXPECT_EQ(QString::fromLatin1(c.written), record.generateJson());
    }
}

TEST_F(ToolStoreForms, SaveCheckNamesBothMemberLists)
{
    CDevice device;
    // The registered CDevice has no such member, and this difference is what makes the check
    // refuse the record.
    device.amm(QStringLiteral("extra"), 1LL);
    const HSharedPtr prototype = CHIntent::getRegisteredClass(QStringLiteral("CDevice"));
    ASSERT_TRUE(prototype);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(device.checkActiveRecordCompliant());
    // The expected text is built from the two live member lists, with one name per line and the
    // registered list first, so it follows changes to CDevice.
    EXPECT_EQ(QStringLiteral("Save failed : Original registered members list:\n %1 \n Current saving members list: \n %2 \n")
                  .arg(prototype->getMemberList().join(QLatin1Char('\n')), device.getMemberList().join(QLatin1Char('\n')))
                  .toStdString(),
              testing::internal::GetCapturedStdout());
}

} // namespace
