#pragma once
// Member names and words of the infrastructure manager's server settings and
// of the program's own request that the synchronisation with the manager
// reads and writes, and their comparison: without regard to case. Each
// source file holds its own copies, as with GlobalConstants.
#include <QString>

namespace HalyardWords {

static const QString kInstallState = QStringLiteral("InstallState");
static const QString kState = QStringLiteral("State");
static const QString kMessageId = QStringLiteral("MessageID");
static const QString kAdditionalMessageIds = QStringLiteral("AdditionalMessageIDs");
static const QString kViaMode = QStringLiteral("InstallOrStageOccurredViaMode");
static const QString kTimestamp = QStringLiteral("InstalledStateTimestamp");
static const QString kRequestStatus = QStringLiteral("RequestStatus");
static const QString kRequestor = QStringLiteral("OperationRequestor");
static const QString kQueuedUpdates = QStringLiteral("EnableVantorQueuedUpdates");
static const QString kInstallType = QStringLiteral("InstallType");

// Owners of a request.
static const QString kHalyard = QStringLiteral("ZorbHalyard");
static const QString kAdministrator = QStringLiteral("OS Administrator");

// The manager's page as the mirror reads and writes it whole.
static const QString kServerSettingsUri =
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
