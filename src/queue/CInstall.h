#pragma once
// Installs on the host one component that the queued road downloaded into
// the staging directory. The downloaded zip holds, directly or inside at most
// two further zips, a firmware program ("<name>.vmexe", run with its folder
// as working directory) or a VMware offline bundle (installed by
// `esxcli software vib install -d`). The outcome comes back as a RetCode, an
// install log text and an update-result name; the installation is reported as
// an audit event; the downloaded zip and everything unpacked from it are
// removed before the call returns.
//
// Files:
//   /var/ombra/Component.log     shared log: each program run appends an entry
//                                tag, the program appends its own log after it
//   <extracted>/<name>log        what esxcli or the program printed ("zip" of
//                                the downloaded name replaced by "log")
//   <extracted>/<bundle>_validate.log   output of the bundle check
//   /var/tmp/kavo/localhost/<name>.log  the component log the caller asks for
//
// Every host program runs with an argument list (HostCommand.h); a log file
// is made new, never through a link, and the shared log is read and appended
// only when no link stands in its place.
#include "CEsxcliOutputParser.h"

#include <QString>
#include <QStringList>

class CInstall
{
public:
    // An install result: -1 failed, 0 success, 1 system reset required, 2
    // already up to date.
    enum commonExitStatus { Failed = -1, Succeeded = 0, SystemResetRequired = 1, AlreadyUpToDate = 2 };

    CInstall();
    virtual ~CInstall();
    CInstall(const CInstall&) = delete;
    CInstall& operator=(const CInstall&) = delete;

    // Installs `fileName` (a plain file name) from the folder `location`.
    // `parameters` go to the install command (a program's default "-s" "-f"
    // when empty). Result: 0 when esxcli ran on a bundle and its outcome was
    // read (success or not: `updateResult` tells); 93 when nothing
    // installable was found, the shared log could not be prepared, the
    // esxcli output could not be read or parsed, or esxcli found no trusted
    // signer; for a program, its exit status (127 when it could not start).
    // `installLog` and `updateResult` stay as they were when nothing
    // installable was found. `selfUpdate` and `processId` are not used.
    int deployVMwareComponent(QString location, QString fileName, QStringList parameters, bool selfUpdate,
                              QString& installLog, QString& updateResult, long long& processId);
    // Unpacks the zip `name` in `location` and finds what to install: on
    // success both name the program or bundle and the folder holding it; on
    // failure both stay.
    bool getOfflineBundleZip(QString& name, QString& location);
    // Appends a new entry tag to the shared log (with a source line for an
    // ".rpm"): 0, or 1 when the folder or the file could not be prepared.
    int configureComponentLog(const QString& source);
    // The last entry of the shared log, tag in front (the whole log after a
    // tag when it has none); NO_LOG_TAG when it cannot be read. Control
    // characters other than backspace, tab, line feed, vertical tab and
    // carriage return are dropped.
    QString getCompUpdateLog();
    // Writes `content` as "localhost/<name before its first .zip>.log" in
    // the program's temporary folder: 0, or 1 when the file cannot be
    // written or the name is not a plain file name.
    int generateComponentLogFile(const QString& fileName, const QString& content);

    // 0, 1, 2 give themselves, every other status -1.
    static void mapESXiReturnCode(int status, commonExitStatus& result);
    // The package installers' exit statuses: 0, 1, 2 and any other value give
    // 0, 1, 2, -1 with "Success", "SystemResetRequired", "AlreadyUpToDate",
    // "UpdateFailed"; the software packages' 0, 2 and any other give 0, 1,
    // -1 with "Success", "SystemResetRequired", "UpdateFailed".
    static void mapReturnCode(int status, commonExitStatus& result, QString& name);
    static void mapReturnCodeSWRPM(int status, commonExitStatus& result, QString& name);

private:
    // The program run of deployVMwareComponent: sets status and name.
    int runProgram(const QString& folder, const QString& program, const QStringList& parameters,
                   const QString& fileName, const QString& logFile, int& status, QString& name);
    // The bundle run: sets status and name, and the console output read.
    int runBundle(const QString& folder, const QString& bundle, const QStringList& parameters,
                  const QString& logFile, QString& console, int& status, QString& name);
    // Runs the bundle check of a zip; true when esxcli accepts it as a bundle.
    bool isOfflineBundle(const QString& folder, const QString& zip);
    // Removes the downloaded file and its extraction folder.
    void cleanUp(const QString& location, const QString& fileName);

    CEsxcliOutputParser* m_parser;   // owned; reused for every component
};
