#include "ToviLinks.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "ToviBody.h"

#include <algorithm>

namespace ToviLinks {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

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
    const QString link = ToviBody::textMember(document, member);
    return checkSendable(link) && isUsableLink(link) ? link : QString();
}

} // namespace

// Only a link with an "@" can carry a login; the masking itself compiles a
// pattern on every call, which would cost a GET of the controller half its
// time again.
QString loggable(QString link)
{
    if (link.contains(QLatin1Char('@')))
        CGlobal::maskUsernameAndPassword(link);
    if (std::none_of(link.cbegin(), link.cend(), isBlankOrControl))
        return link;
    QString text;
    for (const QChar c : link) {
        if (isBlankOrControl(c))
            text += QString::asprintf("%%%02X", unsigned(c.unicode()));
        else
            text += c;
    }
    return text;
}

bool checkSendable(const QString& link)
{
    if (std::none_of(link.cbegin(), link.cend(), isBlankOrControl))
        return true;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("The link %1 holds a blank or a control character: nothing is sent to it")
                                 .arg(loggable(link)));
    return false;
}

bool isUsableLink(const QString& link)
{
    return link.startsWith(QLatin1Char('/')) && !link.startsWith(QLatin1String("//"))
           && std::none_of(link.cbegin(), link.cend(), isBlankOrControl);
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
