#pragma once
// The deployment engine's answer to "-v", read as the version check needs it.
// The output is the engine's, so anything may arrive; nothing here fails.
#include <QByteArray>
#include <QString>

struct MirelVersion
{
    // The text after the product title "Mirel Manager" (found without regard
    // to case; the whole output when it is absent, less the title's length),
    // trimmed, from standard output up to its first NUL.
    static QString versionText(const QByteArray& standardOutput);

    // The verdict on a version text split at ".": 7.4 and later are
    // accepted, anything older or unreadable is not. `majorMinor` is
    // "<major>.<minor>" (the first two parts as written) when the text has
    // at least two parts, else empty.
    static bool accepted(const QString& versionText, QString& majorMinor);
};
