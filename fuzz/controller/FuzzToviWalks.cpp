// The readers behind the REST adapter's walks (providers, managers, virtual
// media) on arbitrary controller documents: "Members" as a list, an object, a
// number or anything else, links missing or of any kind. Nothing may crash,
// every link that comes out can be sent as it stands (an absolute path
// without blanks or control characters), a match ends as it says, no text
// made loggable can break a log line, and no reader changes the document.
#include "GlobalConstants.h"
#include "ToviBody.h"
#include "ToviLinks.h"

#include <cstdint>

namespace {

void expectUsable(const QStringList& links)
{
    for (const QString& link : links) {
        if (link.isEmpty() || !link.startsWith(QLatin1Char('/')) || !ToviLinks::isUsableLink(link))
            __builtin_trap();
    }
}

void walk(const CHIntent& document)
{
    expectUsable(ToviLinks::memberLinks(document, MEMBERS_TAG, ODATA_ID));
    bool ok = false;
    const HSharedPtr links = document.gh(LINKS_TAG, ok);
    if (ok)
        expectUsable(ToviLinks::memberLinks(*links, MEMBER_TAG, HREF_TAG));
    const ToviLinks::ProviderResource resource =
        ToviLinks::firstProviderResource(document, ZORBTOOLS_URI_END_REDFISH, OS_SETTINGS_URI_END_REDFISH);
    if (resource.kind == ToviLinks::ProviderResource::None) {
        if (!resource.href.isEmpty())
            __builtin_trap();
    } else {
        expectUsable({resource.href});
        const QString& end = resource.kind == ToviLinks::ProviderResource::Tool ? ZORBTOOLS_URI_END_REDFISH
                                                                                 : OS_SETTINGS_URI_END_REDFISH;
        if (!resource.href.endsWith(end) || resource.hasType == resource.type.isEmpty())
            __builtin_trap();
    }
    const QString media = ToviLinks::childLink(document, VIRTUAL_MEDIA);
    if (!media.isEmpty())
        expectUsable({media});
    ToviLinks::offersMediaType(document, QStringLiteral("DVD"));
    for (const QString& name : document.getMemberList()) {
        for (const QChar c : ToviLinks::loggable(ToviBody::textMember(document, name))) {
            if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A collection of 10,000 members comes out whole.
    QString text = QStringLiteral("{\"Members\": [");
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("%1{\"@odata.id\": \"/redfish/v1/Managers/%2/\"}").arg(i ? "," : "").arg(i);
    text += QStringLiteral("]}");
    const HSharedPtr large = CHIntent::toHIntentFromJson(text);
    if (!large || ToviLinks::memberLinks(*large, MEMBERS_TAG, ODATA_ID).size() != 10000)
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const HSharedPtr document =
        CHIntent::toHIntentFromJson(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    if (!document)
        return 0;
    const QString before = document->toJsonFromHIntent();
    walk(*document);
    // Documents one level down too: a provider inside a collection and the
    // like.
    for (const QString& name : document->getMemberList()) {
        bool ok = false;
        if (const HSharedPtr child = document->gh(name, ok))
            walk(*child);
    }
    if (document->toJsonFromHIntent() != before)
        __builtin_trap();
    return 0;
}
