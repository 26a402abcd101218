#pragma once
// Member names and words of the infrastructure manager's server settings and
// of the program's own request that the synchronisation with the manager
// reads and writes, and their comparison: without regard to case.
#include <QString>

namespace HalyardWords {

inline const QString kInstallState = QStringLiteral("InstallState");
inline const QString kState = QStringLiteral("State");
inline const QString kMessageId = QStringLiteral("MessageID");
inline const QString kAdditionalMessageIds = QStringLiteral("AdditionalMessageIDs");
inline const QString kViaMode = QStringLiteral("InstallOrStageOccurredViaMode");
inline const QString kTimestamp = QStringLiteral("InstalledStateTimestamp");
inline const QString kRequestStatus = QStringLiteral("RequestStatus");
inline const QString kRequestor = QStringLiteral("OperationRequestor");
inline const QString kQueuedUpdates = QStringLiteral("EnableVantorQueuedUpdates");
inline const QString kInstallType = QStringLiteral("InstallType");

// Owners of a request.
inline const QString kHalyard = QStringLiteral("ZorbHalyard");
inline const QString kAdministrator = QStringLiteral("OS Administrator");

// The manager's page as the mirror reads and writes it whole.
inline const QString kServerSettingsUri =
    QStringLiteral("/redfish/v1/systems/1/zorbserversettings/firmwaredriverbaselinesettings/");

inline bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

inline bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace HalyardWords
