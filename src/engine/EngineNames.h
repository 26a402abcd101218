#pragma once
// Names of the deployment engine's files and folders that only the engine
// adapter and its watcher use. The engine writes them; the program reads and
// clears them.
#include <QString>

namespace EngineNames {

// The engine's log folder and the execution details report it writes there,
// one per run.
inline const QString kEngineLogFolder = QStringLiteral("/var/log/mirel");
inline const QString kExecutionDetailsPattern = QStringLiteral("MIREL_Execution_Details*.xml");

// The node log folders and their install details reports.
inline const QString kNodeLogFolderBranded = QStringLiteral("/var/zorb/log/localhost");
inline const QString kNodeLogFolderDebranded = QStringLiteral("/var/log/mirel/localhost");
inline const QString kInstallDetailsBranded = QStringLiteral("ZORBMIREL_InstallDetails.xml");
inline const QString kInstallDetailsDebranded = QStringLiteral("MIREL_InstallDetails.xml");

// The combined report of a dry run, by engine build.
inline const QString kCombinedReportBranded = QStringLiteral("ZORBMIREL_Combined_Report*.xml");
inline const QString kCombinedReportDebranded = QStringLiteral("MIREL_Combined_Report*.xml");

// The engine's service programs, required beside its main program.
inline const QString kServiceBranded = QStringLiteral("zorbmirel_service_x64");
inline const QString kServiceDebranded = QStringLiteral("mirel_service_x64");

// The engine's own data folder.
inline const QString kEngineDataFolder = QStringLiteral("/tmp/ZORBMIREL/");

} // namespace EngineNames
