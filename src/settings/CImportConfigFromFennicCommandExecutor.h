#pragma once
// "IMPORTCONFIGFROMFENNIC": during a self-update whose request is
// installing, takes the tool's settings from the bundle being deployed. The
// bundle named by "UriBaseline" is inserted as the controller's virtual DVD;
// its configuration package folder
//
//   <mount>/packages/zorbkavo-1.0.1-*.linux.x86_64_conf/kavo_cfg.dat
//   (<mount>/zorb/swpackages/... when there is no "packages" folder)
//
// gives the settings file, whose public entries the set sub-executor
// applies; then the media is ejected. The bundle is unsigned and carries the
// tool's defaults, not this server's request: entries of the internal table
// are skipped, each with an INFO line. A folder or file of the bundle is
// used only when it is no link and lies inside the mount.
//
// Always built quiet: its messages go to the log, but a refused value's
// rule message still reaches the console.
#include "CCommandExecutor.h"
#include "SettingsImport.h"

#include <QSharedPointer>

class CToviAdapter;

class CImportConfigFromFennicCommandExecutor : public CCommandExecutor
{
public:
    CImportConfigFromFennicCommandExecutor(bool autoMode, bool quiet, CToviAdapter& toviAdapter,
                                           CToviInterface& toviInterface, HIntentList parameterList,
                                           QSharedPointer<CCommandExecutor> setExecutor);

    // 0 when applied; 1 when refused or the file is missing or faulty; the
    // mount's result (28 busy) when the bundle could not be mounted; else the
    // set executor's result.
    int execute() override;
    // Only during a self-update in "Installing".
    bool isCommandAllowed() override;

    // The rules of the import command; the value rules always print.
    bool readConfigFileContents(const QString& path, HIntentList& records);
    bool isConfigParameterNameValid(const QString& name, int& index) const;
    bool isConfigParameterValueValid(int index, const QString& value);

    // The settings file in a mounted bundle: empty when there is no
    // configuration package folder (or it or the package folder is a link or
    // leaves the mount); a file path otherwise, which may not exist.
    static QString findSettingsFile(const QString& mountPath);

private:
    // Applies the bundle's file; the result of the mounted branch.
    int importFrom(const QString& mountPath);
    // The records without the internal entries.
    HIntentList publicOnly(const HIntentList& records) const;

    CToviAdapter& m_toviAdapter;                   // handed to the mounter
    HIntentList m_parameterList;                   // kept, never read
    QSharedPointer<CCommandExecutor> m_setExecutor;   // applies the records
    SettingsImport m_import;                       // the key tables and the reading
};
