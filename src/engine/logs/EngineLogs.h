#pragma once
// The engine's build files and its log-gathering script, which need nothing
// of the engine adapter's runs: the offline log transfer of the controller
// library calls them here, and the adapter (CZorbMirelAdapter.h) answers to
// them under its own names for the engine, staging and deploy subsystems.
#include <QString>

namespace EngineLogs {

// True when the engine build file found in the folder ("*mirel???_b*.txt")
// names release 8.0 or later, the unbranded engine.
bool isMirelDebranded(QString directory);

// Runs the log-gathering script and names its archive:
//   - the script: the engine folder's copy when preferEngineScript is set and
//     it is there, else the copy in the program's own folder; it runs in its
//     folder, within 300,000 ms;
//   - arguments: "--debuglogdir" and <temporary folder>/mirel with
//     debugLogDir, then "-kavologs" with kavoLogs;
//   - the archive named in its output (a plain file name only) is renamed to
//     "<prefix>_<name>" in the script's folder, and archivePath names it
//     there;
//   - with moveToLogs the prefix's ".tar.gz" archives move into the logs
//     folder of the temporary folder, which keeps the six newest.
// False when no script is there, it does not run or end in time, or it names
// no archive; archivePath is then untouched.
bool gatherLogs(QString prefix, bool preferEngineScript, bool moveToLogs, QString engineFolder,
                QString& archivePath, bool kavoLogs, bool debugLogDir);

} // namespace EngineLogs
