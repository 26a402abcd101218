#include "ToviLinks.h"

#include "GlobalConstants.h"
#include "ToviBody.h"

namespace ToviLinks {

namespace {

// The elements of a child list, or the one child object kept under the name.
HIntentList elements(const CHIntent& document, const QString& name)
{
    bool ok = false;
    const HIntentList list = document.ghl(name, ok);
    if (ok)
        return list;
    const HSharedPtr single = document.gh(name, ok);
    return ok ? HIntentList{single} : HIntentList();
}

// The member as a usable link; empty when it is absent, not a text or not
// usable.
QString linkOf(const CHIntent& document, const QString& member)
{
    if (document.type(member) != QMetaType::QString)
        return QString();
    bool ok = false;
    const QString link = document.gs(member, ok);
    return ok && isUsableLink(link) ? link : QString();
}

} // namespace

bool isUsableLink(const QString& link)
{
    if (!link.startsWith(QLatin1Char('/')) || link.startsWith(QLatin1String("//")))
        return false;
    for (const QChar c : link) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QStringList memberLinks(const CHIntent& collection, const QString& listName, const QString& linkName)
{
    QStringList links;
    for (const HSharedPtr& element : elements(collection, listName)) {
        const QString link = element ? linkOf(*element, linkName) : QString();
        if (!link.isEmpty())
            links.append(link);
    }
    return links;
}

ProviderResource firstProviderResource(const CHIntent& provider, const QString& toolEnd,
                                       const QString& serverSettingsEnd)
{
    ProviderResource found;
    for (const HSharedPtr& resource : elements(provider, RESOURCES_TAG)) {
        const QString href = resource ? linkOf(*resource, HREF_TAG) : QString();
        if (href.endsWith(toolEnd))
            found.kind = ProviderResource::Tool;
        else if (href.endsWith(serverSettingsEnd))
            found.kind = ProviderResource::ServerSettings;
        else
            continue;
        found.href = href;
        found.type = ToviBody::textMember(*resource, TYPE_TAG);
        found.hasType = !found.type.isEmpty();
        return found;
    }
    return found;
}

QString childLink(const CHIntent& document, const QString& child)
{
    bool ok = false;
    const HSharedPtr object = document.gh(child, ok);
    return ok && object ? linkOf(*object, ODATA_ID) : QString();
}

bool offersMediaType(const CHIntent& media, const QString& type)
{
    bool ok = false;
    return media.gsl(MEDIA_TYPES, ok).contains(type, Qt::CaseInsensitive);
}

} // namespace ToviLinks
