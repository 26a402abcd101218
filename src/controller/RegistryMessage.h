#pragma once
// Message IDs and the texts of Redfish message registry files, as the report
// shows them: the two forms of an ID, an entry's text, and the filling of a
// message's arguments.
#include <QString>
#include <QStringList>

struct RegistryMessageId
{
    QString bareId;      // the last part of the ID split at "."
    bool ownRegistry;    // the first part is "KAVO" or "ZORBKAVO" (letter case ignored)
};

// A qualified ID ("KAVO.2.4.0.StageComponent") or a bare one.
RegistryMessageId splitMessageId(const QString& messageId);

// The entry's "Resolution" in the registry file at `path`; with withMessage
// its "Message" followed by the resolution, or the message alone for a
// resolution "None" (any case). "" when nothing is found: a file that cannot
// be read, is no JSON object, has no "Messages" object or no entry of that
// exact ID, each logged once as an ERROR. Placeholders are left to the
// caller.
QString registryResolution(const QString& path, const QString& messageId, bool withMessage);

// The text with its placeholders "%1" to "%99" filled in one pass: the
// lowest-numbered placeholder takes the first argument (every occurrence of
// it), the next lowest the second, and so on, as QString::arg does. A
// placeholder left without an argument stays, and text an argument brings
// in is never filled again (an argument holding "%1" stays as it is).
QString fillMessageArguments(const QString& text, const QStringList& arguments);
