#pragma once
// "IMPORTCONFIG" (and the restores of the program's own settings backups):
// reads a settings file into SET parameter records and applies them all in
// one run of its set sub-executor; then, when asked, restores the system
// inventory from the file the full-form export left in the staging folder.
//
//   admitted? ──no──► 1
//     │ "Importing configuration settings"
//     ▼
//   file exists? ──no──► "Config file %1 does not exist in Fennic", 1 ─┐
//     ▼                                                                │
//   read whole? ──no──► "Error while reading config file %1", 1 ───────┤
//     ▼                                                                │
//   set executor over the records ─► its result and message ───────────┤
//                                                                      ▼
//   "importeverything", or IsSelfUpdate (as the set run left it) ─► one
//   SystemInventory PUT of the exported document; the result unchanged
//
// It writes no request state of its own: what reaches the controller is the
// set run's writes and that one PUT.
#include "CCommandExecutor.h"
#include "SettingsImport.h"

#include <QSharedPointer>

class CImportConfigCommandExecutor : public CCommandExecutor
{
public:
    // The largest inventory file restored.
    static constexpr qint64 kMaxInventoryFileSize = 16 * 1024 * 1024;

    // For id 7 the factory passes its flags, the command's records (the
    // first one "FILENAME"), a set executor built for an import, whether a
    // record is "importeverything", and its offline-environment flag.
    CImportConfigCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, HIntentList parameterList,
                                 QSharedPointer<CCommandExecutor> setExecutor, bool importEverything,
                                 bool offlineEnvironment);

    // 0 when the settings were applied; 1 when refused, or the file is
    // missing or faulty; else the set executor's result.
    int execute() override;
    // The request states an import may change. A restore with
    // "importeverything" is admitted in every state: it runs inside a
    // deployment whose tool pages came back with their defaults.
    bool isCommandAllowed() override;

    bool readConfigFileContents(const QString& path, HIntentList& records);
    bool isConfigParameterNameValid(const QString& name, int& index) const;
    bool isConfigParameterValueValid(int index, const QString& value);
    // The exported inventory of the staging folder into `document`: 0, or 1
    // with a log line and the document untouched.
    int importSystemInventoryNS(CHIntent& document);
    // The same from a path: a regular file (no link) of at most 16 MiB
    // holding a JSON object, whose "Type", "@odata.type", "@odata.id" and
    // "@odata.context" are dropped; a document with nothing left is refused
    // (an empty page cannot be read back).
    static int readExportedInventory(const QString& path, CHIntent& document);

private:
    // The value of the first record when it is named "FILENAME".
    QString fileName() const;
    void restoreSystemInventory();

    HIntentList m_parameterList;                 // only the first record is read
    QSharedPointer<CCommandExecutor> m_setExecutor;   // applies the records
    bool m_importEverything;                     // the restore of an installation's backup
    bool m_offlineEnvironment;                   // "QUELLAN" is 1: an "Offline" mode admits nothing
    SettingsImport m_import;                     // the key tables and the reading
};
