#pragma once
// The two forms of a message ID and the filling of a registry message's
// arguments, as the report shows them.
#include <QString>
#include <QStringList>

struct RegistryMessageId
{
    QString bareId;      // the last part of the ID split at "."
    bool ownRegistry;    // the first part is "KAVO" or "ZORBKAVO" (letter case ignored)
};

// A qualified ID ("KAVO.2.4.0.StageComponent") or a bare one.
RegistryMessageId splitMessageId(const QString& messageId);

// The text with its placeholders "%1" to "%99" filled in one pass: the
// lowest-numbered placeholder takes the first argument (every occurrence of
// it), the next lowest the second, and so on, as QString::arg does. A
// placeholder left without an argument stays, and text an argument brings
// in is never filled again (an argument holding "%1" stays as it is).
QString fillMessageArguments(const QString& text, const QStringList& arguments);
