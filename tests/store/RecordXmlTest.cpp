// The plain XML form: engine reports and other programs' files become record
// trees of strings, children and lists.
#include "CHIntent.h"
#include "SandboxPaths.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace {

// Parses a literal as UTF-8 and returns the root record, or null when the reader refuses the text.
// Callers that dereference the result at once rely on their text being well formed.
HSharedPtr xml(const char* text)
{
    return CHIntent::toHIntentFromNormalXML(QString::fromUtf8(text));
}

HSharedPtr report(const char* name)
{
    return CHIntent::toHIntentFromNormalXMLFile(kavotest::fixture(QStringLiteral("records/") + QLatin1String(name)));
}

// Each block feeds one small document to the reader and checks the shape it takes in the record
// tree. The shared ok is only an out-parameter here; the checks are on the values.
TEST(RecordXml, DocumentShapes)
{
    bool ok;
    {
        SCOPED_TRACE("leaf elements are strings");
        const HSharedPtr r = xml("<r><a>1</a><b>2</b></r>");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->getName(), "r");
        EXPECT_EQ(r->gs("a", ok), "1");
        EXPECT_EQ(r->gs("b", ok), "2");
        EXPECT_EQ(r->memberCount(), 2);
    }
    {
        SCOPED_TRACE("repeated leaves are a string list");
        const HSharedPtr r = xml("<r><a>1</a><a>2</a><a>3</a></r>");
        EXPECT_EQ(r->gsl("a", ok), (QStringList{"1", "2", "3"}));
    }
    {
        SCOPED_TRACE("repeated records are a child list");
        const HSharedPtr r = xml("<r><c><x>1</x></c><c><x>2</x></c></r>");
        const HIntentList c = r->ghl("c", ok);
        ASSERT_EQ(c.size(), 2);
        EXPECT_EQ(c[0]->getName(), "c");
        EXPECT_EQ(c[0]->gs("x", ok), "1");
        EXPECT_EQ(c[1]->gs("x", ok), "2");
        // The children in a list point back to the record that holds them, as a raw pointer, so r
        // has to stay alive while getParent is used.
        EXPECT_EQ(c[1]->getParent(), r.data());
    }
    {
        SCOPED_TRACE("a lone leaf root");
        const HSharedPtr r = xml("<status>OK</status>");
        // A leaf becomes a string member, and a root leaf has no parent to hold it. A record named
        // "anonymous" is made for it, with the tag as the member name.
        EXPECT_EQ(r->getName(), "anonymous");
        EXPECT_EQ(r->gs("status", ok), "OK");
    }
    {
        SCOPED_TRACE("attributes on an empty element");
        const HSharedPtr v = xml(R"(<r><version value="1.0" revision="A"/></r>)")->gh("version", ok);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->getName(), "version");
        // Attributes are stored with the suffix __attr, so an attribute k and a child element k of
        // the same parent get different member names.
        EXPECT_EQ(v->gs("value__attr", ok), "1.0");
        EXPECT_EQ(v->gs("revision__attr", ok), "A");
        // Just the two attributes: an element without text gets no version__value member.
        EXPECT_EQ(v->memberCount(), 2);
    }
    {
        SCOPED_TRACE("attribute and text");
        const HSharedPtr e = xml(R"(<r><e k="v">text</e></r>)")->gh("e", ok);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->gs("k__attr", ok), "v");
        // Having an attribute makes the element a record instead of a string, so its text needs a
        // member of its own, named after the tag with the suffix __value.
        EXPECT_EQ(e->gs("e__value", ok), "text");
    }
    {
        SCOPED_TRACE("root attribute keeps the whitespace between children");
        const HSharedPtr r = xml("<r x=\"1\">\n  <a>1</a>\n</r>");
        EXPECT_EQ(r->gs("x__attr", ok), "1");
        // The text pieces around the child are joined: a newline and two spaces before <a>, then a
        // newline after it. The child's own "1" is not part of it.
        EXPECT_EQ(r->gs("r__value", ok), "\n  \n");
        EXPECT_EQ(r->gs("a", ok), "1");
    }
    {
        SCOPED_TRACE("an empty element is an empty string");
        const HSharedPtr r = xml("<r><a/></r>");
        // The type shows that the member exists as a string, which the empty value alone would not
        // prove.
        EXPECT_EQ(r->type("a"), int(QMetaType::QString));
        EXPECT_EQ(r->gs("a", ok), "");
    }
    {
        SCOPED_TRACE("a string then a record: the record is dropped");
        const HSharedPtr r = xml("<r><a>1</a><a><x>2</x></a></r>");
        // The second <a> turns the string into a string list. Its record can't go in there, so an
        // empty string takes its place: two elements still give two entries, but x is lost.
        EXPECT_EQ(r->gsl("a", ok), (QStringList{"1", ""}));
    }
    {
        SCOPED_TRACE("a record then a string: the string adds nothing");
        const HSharedPtr r = xml("<r><a><x>1</x></a><a>2</a></r>");
        // In this order the member holds records, and the text "2" can't become one. The count
        // stays at 1, unlike the case above where the later element leaves an entry.
        ASSERT_EQ(r->lcount("a"), 1);
        EXPECT_EQ(r->ghlAt("a", 0, ok)->gs("x", ok), "1");
    }
    {
        SCOPED_TRACE("comments do not split text; CDATA and entities are text");
        const HSharedPtr r = xml("<r><a>1<!-- c -->2</a><b><![CDATA[<x>]]> &amp; &#233;</b></r>");
        EXPECT_EQ(r->gs("a", ok), "12");
        // The CDATA section, the spaces and both references end up in one string; &#233; is
        // U+00E9.
        EXPECT_EQ(r->gs("b", ok), QStringLiteral("<x> & \u00e9"));
    }
    {
        SCOPED_TRACE("namespaces give local names");
        // The prefix p is dropped from the root, the child and the attribute alike, so lookups use
        // the bare names.
        const HSharedPtr r = xml(R"(<p:r xmlns:p="urn:x"><p:a p:k="v">1</p:a></p:r>)");
        EXPECT_EQ(r->getName(), "r");
        EXPECT_EQ(r->gh("a", ok)->gs("k__attr", ok), "v");
    }
    {
        SCOPED_TRACE("an element inside one of its own name is read whole");
        // The inner </a> must not end the outer <a>. If it did, b would no longer land in the
        // outer record, where it is looked up below.
        const HSharedPtr r = xml("<r><a><a>1</a><b>2</b></a><c>3</c></r>");
        const HSharedPtr outer = r->gh("a", ok);
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->gs("a", ok), "1");
        EXPECT_EQ(outer->gs("b", ok), "2");
        EXPECT_EQ(r->gs("c", ok), "3");
    }
    {
        SCOPED_TRACE("a prolog before the root element");
        const HSharedPtr r = xml("<?xml version=\"1.0\"?><!-- c --><?pi x?><!DOCTYPE r><r><a>1</a></r>");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->getName(), "r");
        EXPECT_EQ(r->gs("a", ok), "1");
    }
}

TEST(RecordXml, EngineReports)
{
    bool ok;
    const HSharedPtr exec = report("execution-details.xml");
    ASSERT_TRUE(exec);
    EXPECT_EQ(exec->getName(), "executiondetails");
    EXPECT_EQ(exec->gs("version__attr", ok), "2.1");
    EXPECT_EQ(exec->gs("startuperror", ok), "false");
    EXPECT_EQ(exec->gh("errorreport", ok)->gs("errorcode", ok), "");
    // Walks down by child names, one level for each entry in the list, and gives the last record
    // reached.
    const HSharedPtr node = exec->getTreePathHIntent({"noderesults", "node"});
    ASSERT_TRUE(node);
    EXPECT_EQ(node->gs("name", ok), "localhost");
    EXPECT_EQ(node->gh("error", ok)->gs("code", ok), "0");
    EXPECT_EQ(node->gs("status_args", ok), "3 of 7");
    EXPECT_EQ(exec->getTreePathHIntent({"baselineresults", "baseline"})->gs("status_code", ok), "BaselineInProgress");
    // A single node becomes a one-element list when the reader asks for one.
    HSharedPtr results = exec->gh("noderesults", ok);
    // The conversion works on the record in place, and the count below is read from that same
    // record.
    EXPECT_TRUE(results->changeBasicToList("node"));
    EXPECT_EQ(results->lcount("node"), 1);

    const HSharedPtr combined = report("combined-report.xml");
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->gh("inventoryreport", ok)->lcount("component"), 3);
    EXPECT_EQ(combined->gh("inventoryreport", ok)->ghlAt("component", 2, ok)->gs("typeofcomponent", ok), "Driver");
    const HSharedPtr system = combined->getTreePathHIntent({"updatetobeappliedreport", "system"});
    EXPECT_EQ(system->gs("has_failed_dependencies", ok), "true");
    const HSharedPtr needs = system->getTreePathHIntent({"needs_install", "component"});
    ASSERT_TRUE(needs);
    EXPECT_EQ(needs->gs("name", ok), QStringLiteral("Syst\u00e8me ROM & BIOS"));
    EXPECT_EQ(needs->gs("installedversion", ok), "");
    // ok is true for a member that is present but empty, which tells it from a missing one.
    EXPECT_TRUE(ok);
    const HIntentList failed = combined->getTreePathHIntent({"faileddependencyreport", "system"})->ghl("component", ok);
    ASSERT_EQ(failed.size(), 2);
    // One record can mix shapes: failed is a list of records, and inside its first entry the
    // repeated leaves form a string list.
    EXPECT_EQ(failed[0]->gh("failed_dependencies_list", ok)->gsl("failed_dependency", ok),
              (QStringList{"firmware too old", "needs reboot"}));
    // The list member is absent from this component, not present and empty, so code reading it
    // must allow for that.
    EXPECT_FALSE(failed[1]->hasMember("failed_dependencies_list"));

    const HSharedPtr install = report("install-details.xml");
    ASSERT_TRUE(install);
    // The plain XML reader stores text, so gll and gb convert the string when the member is read.
    EXPECT_EQ(install->gll("NodeReturnCode", ok), 1);
    EXPECT_TRUE(install->gb("IsInstallerSuccess", ok));
    // A missing member gives the kNoLongLong sentinel and sets ok to false.
    EXPECT_EQ(install->gll("Missing", ok), CHIntent::kNoLongLong);
    EXPECT_FALSE(ok);
    const HIntentList comps = install->gh("ComponentResults", ok)->ghl("Component", ok);
    ASSERT_EQ(comps.size(), 2);
    EXPECT_EQ(comps[0]->gs("ComponentDescription", ok), "System ROM <BIOS>");
    EXPECT_EQ(comps[1]->gs("ComponentReturnCode", ok), "SUCCESS");

    const HSharedPtr bundle = report("bp001234.xml");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->gh("version", ok)->gs("value__attr", ok), "2026.12.0");
    EXPECT_EQ(bundle->gh("version", ok)->gs("revision__attr", ok), "A");
    // The description is a record here, not a string, so its text is found under the __value name.
    EXPECT_EQ(bundle->gh("description", ok)->gs("description__value", ok), "Firmware and drivers");
}

// Builds depth nested elements with no text: deep(2) is "<e><e></e></e>".
QString deep(int depth)
{
    QString s;
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral("<e>");
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral("</e>");
    return s;
}

TEST(RecordXml, MalformedOrMissingInputGivesNull)
{
    struct Case
    {
        const char* label;
        QString text;
    };
    // The texts fail at different points: before any element, inside the root, or only at its
    // missing end tag. All must give null, so no partly read tree reaches the caller. The last
    // entry goes far beyond the cap, to a depth where unbounded recursion could exhaust the stack.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"no element", "<?xml version=\"1.0\"?>"},
        {"not XML", "just text"},
        {"root never closed", "<r><a>1</a>"},
        {"mismatched end tag", "<r><a>1</b></r>"},
        {"broken inner element", "<r><a><x>1</a></r>"},
        {"bad attribute", "<r a=1></r>"},
        {"undefined entity", "<r>&nope;</r>"},
        {"nesting past the cap", deep(CHIntent::kMaxXmlDepth + 1)},
        {"very deep nesting", deep(200000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(CHIntent::toHIntentFromNormalXML(c.text).isNull());
    }
    // The cap is inclusive: kMaxXmlDepth levels are read, and one more, in the cases above, is
    // refused.
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXML(deep(CHIntent::kMaxXmlDepth))) << "nesting at the cap is read";
    bool ok;
    // Reading stops at the root's end tag, so the unfinished "<junk" is never parsed. The same
    // kind of error inside the root would give null.
    EXPECT_EQ(xml("<r><a>1</a></r><junk")->gs("a", ok), "1") << "content after the root is not read";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile("").isNull());
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile(dir.filePath("missing.xml")).isNull());
    // An existing file of zero bytes opens without error, unlike the missing one above, so here it
    // is the empty content that must lead to null.
    QFile empty(dir.filePath("empty.xml"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile(empty.fileName()).isNull());
    EXPECT_TRUE(CHIntent::toHIntentFromNormalXMLFile(dir.path()).isNull()) << "a folder is no file";
}

} // namespace
