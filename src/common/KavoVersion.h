#pragma once
// The program's version, in the forms the system hands out.
#include <QString>

namespace KavoVersion {

// The version the message IDs and the version check speak of.
inline QString programVersion() { return QStringLiteral("2.4.0"); }
// The four-part version (it names the database folder 2_4_0_0).
inline QString fullVersion() { return QStringLiteral("2.4.0.0"); }
// The build number the version command shows in quotes.
inline QString buildNumber() { return QStringLiteral("55"); }
// The build version text of the log files' header box and the active-health
// copy of the log: 21 characters, the quotes included.
inline QString buildVersion()
{
    return QStringLiteral("%1.\"%2\".2613.x64").arg(fullVersion(), buildNumber());
}

} // namespace KavoVersion
