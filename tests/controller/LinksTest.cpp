// The readers behind the adapter's walks, on documents as the controller or
// others may write them: "Members" as a list, one object or anything else;
// links missing, of another type, relative, naming a host, or holding
// blanks or line breaks; a provider's first matching resource; a child's
// link; media types in any case.
#include "GlobalConstants.h"
#include "ToviLinks.h"

#include <gtest/gtest.h>

namespace {

// Text that cannot be parsed gives an empty document instead of a null pointer, so the tests can
// dereference the result directly.
HSharedPtr document(const QString& text)
{
    const HSharedPtr read = CHIntent::toHIntentFromJson(text);
    return read ? read : HSharedPtr(new CHIntent);
}

// Runs the reader with the current tags, "Members" and "@odata.id"; the legacy pair is tried
// separately below.
QStringList members(const QString& text)
{
    return ToviLinks::memberLinks(*document(text), MEMBERS_TAG, ODATA_ID);
}

} // namespace

TEST(Links, MemberLinksTakeWhatCanBeSentAsItStands)
{
    // A link is kept only if it is text that starts with a single slash and holds no blank, tab or
    // line break. The last row has twelve elements and keeps one: "//evil.example/x" begins with a
    // slash but names a host, and the escapes in the raw string become real line breaks and tabs
    // once the JSON is parsed. An unusable element is dropped without ending the scan, so "/kept/"
    // behind the others is still found.
    const struct
    {
        const char* name;
        const char* document;
        QStringList links;
    } cases[] = {
        {"a list, in order", R"({"Members": [{"@odata.id": "/b/"}, {"@odata.id": "/a/"}]})", {"/b/", "/a/"}},
        {"one object", R"({"Members": {"@odata.id": "/only/"}})", {"/only/"}},
        {"a number", R"({"Members": 3, "x": 1})", {}},
        {"a text", R"({"Members": "/a/"})", {}},
        {"missing", R"({"Name": "empty"})", {}},
        {"an empty list", R"({"Members": []})", {}},
        {"a list of texts", R"({"Members": ["/a/", "/b/"]})", {}},
        {"elements without a usable link",
         R"({"Members": [{"href": "/a/"}, {"@odata.id": 7}, {"@odata.id": null}, {"@odata.id": ""},
                         {"@odata.id": "Managers/1"}, {"@odata.id": "//evil.example/x"},
                         {"@odata.id": "https://host/redfish/v1/x"}, {"@odata.id": "/a b/"},
                         {"@odata.id": "/a\r\nX-Injected: 1"}, {"@odata.id": "/tab\there"},
                         {"@odata.id": {"@odata.id": "/nested/"}}, {"@odata.id": "/kept/"}]})",
         {"/kept/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(members(c.document), c.links);
    }
    // The legacy form keeps its list in "links".
    const HSharedPtr legacy = document(R"({"links": {"Member": [{"href": "/rest/v1/Providers/1"}, {"@odata.id": "/x"}]}})");
    bool ok = false;
    EXPECT_EQ(ToviLinks::memberLinks(*legacy->gh(LINKS_TAG, ok), MEMBER_TAG, HREF_TAG),
              QStringList{"/rest/v1/Providers/1"});
}

TEST(Links, TenThousandMembersComeOutWholeAndInOrder)
{
    QString text = "{\"Members\": [";
    // The comma goes before every element but the first, where i is 0, which keeps the array valid
    // without trimming its end.
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("%1{\"@odata.id\": \"/redfish/v1/Providers/%2/\"}").arg(i ? "," : "").arg(i);
    text += "]}";
    const QStringList links = members(text);
    // The size is asserted because first() and last() need a list that is not empty. Together with
    // the size, indexes 0 and 9999 at the two ends show that nothing was cut off.
    ASSERT_EQ(links.size(), 10000);
    EXPECT_EQ(links.first(), "/redfish/v1/Providers/0/");
    EXPECT_EQ(links.last(), "/redfish/v1/Providers/9999/");
}

TEST(Links, AProvidersFirstMatchingResourceEndsItsScan)
{
    using Kind = ToviLinks::ProviderResource::Kind;
    // The first resource whose href ends in one of the two known endings decides, whatever follows
    // it. A tool without Type therefore ends the scan with an empty type, although the next tool
    // has "T". The ending includes the last slash, so "/r/zorbkavo" does not match, and neither
    // does "/r/zorbkavo/x/", where it is not at the end.
    const struct
    {
        const char* name;
        const char* resources;
        Kind kind;
        const char* href;
        const char* type;   // "" when it has none
    } cases[] = {
        {"tool", R"([{"href": "/r/zorbkavo/", "Type": "T"}])", Kind::Tool, "/r/zorbkavo/", "T"},
        {"server settings first", R"([{"href": "/r/zorbserversettings/"}, {"href": "/r/zorbkavo/", "Type": "T"}])",
         Kind::ServerSettings, "/r/zorbserversettings/", ""},
        {"resources without href are skipped", R"([{"Type": "X"}, {"href": 5}, {"href": "/r/zorbkavo/", "Type": "T"}])",
         Kind::Tool, "/r/zorbkavo/", "T"},
        {"a tool without Type", R"([{"href": "/r/zorbkavo/"}, {"href": "/s/zorbkavo/", "Type": "T"}])", Kind::Tool,
         "/r/zorbkavo/", ""},
        {"a null Type", R"([{"href": "/r/zorbkavo/", "Type": null}])", Kind::Tool, "/r/zorbkavo/", ""},
        {"a Type that is no text", R"([{"href": "/r/zorbkavo/", "Type": 4}])", Kind::Tool, "/r/zorbkavo/", ""},
        {"the end must match exactly", R"([{"href": "/r/zorbkavo"}, {"href": "/r/zorbkavo/x/"}])", Kind::None, "", ""},
        {"a relative href", R"([{"href": "r/zorbkavo/", "Type": "T"}])", Kind::None, "", ""},
        {"one object", R"({"href": "/r/zorbserversettings/"})", Kind::ServerSettings, "/r/zorbserversettings/", ""},
        {"no list", R"("none")", Kind::None, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's text is put in as a raw JSON value, which lets a row give a list, a single
        // object or a plain string for "Resources".
        const HSharedPtr provider = document(QStringLiteral("{\"Resources\": %1}").arg(c.resources));
        const ToviLinks::ProviderResource found =
            ToviLinks::firstProviderResource(*provider, ZORBTOOLS_URI_END_REDFISH, OS_SETTINGS_URI_END_REDFISH);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.href, c.href);
        EXPECT_EQ(found.type, c.type);
        // A missing, null or numeric Type all count as having none, so the expected flag follows
        // from whether the row's type text is empty.
        EXPECT_EQ(found.hasType, *c.type != '\0');
    }
}

TEST(Links, ChildLinksAndMediaTypes)
{
    EXPECT_EQ(ToviLinks::childLink(*document(R"({"VirtualMedia": {"@odata.id": "/m/1/vm/"}})"), VIRTUAL_MEDIA),
              "/m/1/vm/");
    // Four ways to have no usable link: a plain text in place of the object, the link under
    // "href", a relative link, and no such child. Each gives an empty text instead of an error.
    for (const char* text : {R"({"VirtualMedia": "/m/1/vm/"})", R"({"VirtualMedia": {"href": "/m/1/vm/"}})",
                             R"({"VirtualMedia": {"@odata.id": "vm/"}})", R"({"Other": 1})"})
        EXPECT_EQ(ToviLinks::childLink(*document(text), VIRTUAL_MEDIA), "") << text;

    const HSharedPtr media = document(R"({"MediaTypes": ["cd", "dvd"]})");
    // Case is ignored, so "DVD" finds "dvd", but the whole name has to match: "dv" is not enough.
    // A "MediaTypes" that is a text rather than a list offers nothing, even when the text is the
    // type asked for.
    EXPECT_TRUE(ToviLinks::offersMediaType(*media, "DVD"));
    EXPECT_FALSE(ToviLinks::offersMediaType(*media, "Floppy"));
    EXPECT_FALSE(ToviLinks::offersMediaType(*media, "dv"));
    EXPECT_FALSE(ToviLinks::offersMediaType(*document(R"({"MediaTypes": "DVD"})"), "DVD"));
    EXPECT_FALSE(ToviLinks::offersMediaType(*document(R"({"Name": "x"})"), "DVD"));
}
