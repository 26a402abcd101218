#pragma once
// The readers of the controller documents that the REST adapter's walks
// follow: a collection's member links, a provider's resources, the link of a
// child object and the media types of a virtual-media resource. The
// documents are the controller's, or written by others in its place, so every
// reader takes what it finds: "Members" as a list, as a single object (a
// one-element list) or as anything else (no members); links missing or of
// another kind are skipped, extra members and member order do not matter.
//
// A link comes out only when it can be sent as it stands: a path that the
// channel's request-target rule takes (redfish::IsRequestTarget: an
// absolute path, no host, no blanks or control characters, which would end
// the request line). The readers never throw and never change the
// document; a link they pass over for a blank or a control character is
// logged.
//
// The same rule holds for every link the adapter puts into a request line,
// whoever named it (a task-queue item, a collection, a session):
// checkTarget; and its test of blanks and control characters for every URI
// the adapter hands on inside a request (the manager's baseline URI):
// checkSendable.
#include "CHIntent.h"

#include <QString>
#include <QStringList>

namespace ToviLinks {

// True when the text holds no blank and no control character (CR and LF
// would end the request line and start a header of the sender's choosing,
// NUL would cut it short). Otherwise logs the refusal as an ERROR that shows
// the text as loggable does: false.
bool checkSendable(const QString& link);
// True when the link may be a request's target (isUsableLink). Otherwise
// logs the refusal as an ERROR, as checkSendable does for a blank or a
// control character and as a link that is no path of the controller's for
// anything else (a scheme, a host, "//", a relative link): false.
bool checkTarget(const QString& link);

// The link as a log line may show it: a login in it masked, blanks and
// control characters written as %XX (LoggableText::of), so that no link
// breaks the line.
QString loggable(const QString& link);

// The request-target rule (redfish::IsRequestTarget) for a link: an
// absolute path without blanks, control characters or a second leading "/"
// (which would name a host). Logs nothing.
bool isUsableLink(const QString& link);

// The usable links `linkName` of the elements of the child list `listName`,
// in order; a single child object there counts as a one-element list.
// Redfish collections: "Members" and "@odata.id"; legacy ones keep "Member"
// and "href" inside their child "links".
QStringList memberLinks(const CHIntent& collection, const QString& listName, const QString& linkName);

// The first resource of a provider's "Resources" whose usable "href" ends
// with one of the two ends; resources without one are skipped. The match
// ends the provider's scan whether or not it has a "Type".
struct ProviderResource
{
    enum Kind { None, Tool, ServerSettings };
    Kind kind = None;
    QString href;
    QString type;           // the resource's "Type" text; empty when it has none (or null)
    bool hasType = false;   // `type` is not empty
};
ProviderResource firstProviderResource(const CHIntent& provider, const QString& toolEnd,
                                       const QString& serverSettingsEnd);

// The usable "@odata.id" of the child object `child`; empty when there is
// none.
QString childLink(const CHIntent& document, const QString& child);

// The string list "MediaTypes" holds the type, compared without regard to
// case.
bool offersMediaType(const CHIntent& media, const QString& type);

} // namespace ToviLinks
