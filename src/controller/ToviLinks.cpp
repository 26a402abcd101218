/*
 * Pulls links out of controller documents and decides which may be sent. The document readers get
 * their links through linkOf, which applies both link tests, so a new reader should use it too.
 * Callers holding a link from elsewhere use checkTarget, which applies the same tests but logs
 * either kind of refusal.
 */
#include "ToviLinks.h"

#include "CLogger.h"
#include "GlobalConstants.h"
#include "LoggableText.h"
#include "RedfishHttp.h"
#include "ToviBody.h"

namespace ToviLinks {

namespace {

std::string bytesOf(const QString& link)
{
    return link.toUtf8().toStdString();
}

// The elements of a child list, or the one child object kept under the name.
HIntentList elements(const CHIntent& document, const QString& name)
{
    // The list form is tried first, and only when that fails is the name read as a single object.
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
    // checkSendable goes first because it logs; a link that fails only the second test, such as
    // one naming a host, is dropped without a log line.
    const QString link = ToviBody::textMember(document, member);
    return checkSendable(link) && isUsableLink(link) ? link : QString();
}

} // namespace

QString loggable(const QString& link)
{
    return LoggableText::of(link, LoggableText::Blanks::Escaped);
}

bool checkSendable(const QString& link)
{
    if (!redfish::HoldsLineBreaker(bytesOf(link)))
        return true;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("The link %1 holds a blank or a control character: nothing is sent to it")
                                 .arg(loggable(link)));
    return false;
}

bool checkTarget(const QString& link)
{
    // This test has already logged its refusal, so returning here keeps it to one error per link.
    if (!checkSendable(link))
        return false;
    if (isUsableLink(link))
        return true;
    KAVO_LOG(CLogger::ERROR, QStringLiteral("The link %1 is no path of the controller's: nothing is sent to it")
                                 .arg(loggable(link)));
    return false;
}

bool isUsableLink(const QString& link)
{
    return redfish::IsRequestTarget(bytesOf(link));
}

QStringList memberLinks(const CHIntent& collection, const QString& listName, const QString& linkName)
{
    QStringList links;
    for (const HSharedPtr& element : elements(collection, listName)) {
        // A null element is treated like one without a link and skipped, so the result can be
        // shorter than the list.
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
        // The tool end is tested first, so an href that matches both ends counts as Tool. A
        // resource matching neither is passed over and the scan goes on.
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
    // Reaching this point means nothing matched: the kind is still None and the texts are empty.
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
    // Whole entries are compared, not parts of them: "cd" matches "CD" but not "CD-ROM".
    return media.gsl(MEDIA_TYPES, ok).contains(type, Qt::CaseInsensitive);
}

} // namespace ToviLinks
