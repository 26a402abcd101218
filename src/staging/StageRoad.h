#pragma once
// What one run of the stage road carries from step to step. It lives on the
// stack of CStageCommandExecutor::stage and dies with it, and with it the
// mounter and the engine adapter it built.
#include "CHIntent.h"
#include "CISOMounter.h"
#include "CZorbMirelAdapter.h"

#include <QString>
#include <QStringList>

#include <memory>

struct StageRoad
{
    QString uri;                    // "UriBaseline" as stored: given to the insert and to nothing else
    QString maskedUri;              // the URI with its login masked: what is printed, logged and stored
    QString mountPath;              // the bundle's root ("/mnt/boot" offline)
    QString engineFolder;           // "packages", else "zorb/swpackages", below the mount path
    QString stagingDirectory;       // "ZORBKAVO"/"StagingDirectory"
    QString sourcePath;             // where the engine reads the packages (the logs' "isoMapDrive")
    bool debranded = false;         // the bundle's engine is the unbranded build
    bool directDeploy = false;      // "Settings"/"DirectDeploy" as read before the download
    QStringList selfDiscoveryList;  // packages the bundle database names for this host
    bool selfDiscoveryRead = false; // that list was read (it may still be empty)
    HIntentList components;         // applicable-component records ("filename", "name")
    bool selfUpdateFound = false;   // the program's own package is among them
    bool selfUpdateConfirmed = false; // ... and may be installed
    QString selfUpdateFileName;     // its file name
    bool stagePassReached = false;  // set once the dry run's step began (the logs then prefer the engine's script)
    std::unique_ptr<CISOMounter> mounter;      // built for the mount; released after the dismount
    std::unique_ptr<CZorbMirelAdapter> engine; // built on the bundle's engine; released with the mounter
};
