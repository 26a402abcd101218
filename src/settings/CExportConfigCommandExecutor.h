#pragma once
// "EXPORTCONFIG" and the automatic settings backups: writes the tool's
// settings as a settings file (SettingsFileWriter.h): always the public
// block of user settings; the internal block of the request in progress
// (and the system inventory as "ExportedSystemInventoryData.json" in the
// staging directory) when the full form is asked, or during a self-update
// unless the executor is a backup told to leave it out. It only reads the
// controller, through the namespace interface; it writes no request state.
//
// The file goes to a unique name in the target's folder and is renamed over
// the target once every byte is written (SettingsFileSave.h); a backup's
// folder must be one of this user's.
#include "CCommandExecutor.h"

class SettingsFileWriter;

class CExportConfigCommandExecutor : public CCommandExecutor
{
public:
    // Built by the factory for "EXPORTCONFIG" (ignoreSelfUpdate false, one
    // "FILENAME" record, possibly empty) and for the backups
    // (formExportConfigCommandExecutorObject: quiet, ignoreSelfUpdate true).
    CExportConfigCommandExecutor(bool autoMode, bool quiet, bool ignoreSelfUpdate, CToviInterface& toviInterface,
                                 HIntentList parameterList, bool fullExport);

    // 0 when the settings file was written, 1 when it was not. The inventory
    // export does not change the result. A missing or mistyped scalar
    // member raises the namespace getter's error before anything is written.
    int execute() override;
    bool isCommandAllowed() override { return true; }

    // "KavoToolsConfiguration_dd-MM-yyyy_hh-mm-ss.dat" beside the program.
    QString formConfigFileName();
    // 0 when the inventory file was written into the staging directory, 1
    // otherwise (also when the staging-directory rule refuses the folder).
    int exportSystemInventoryNS();
    // Appends "ACTION", "REBOOTMESSAGE" and "REBOOTDELAY" with their summary
    // lines, or nothing (an ERROR line) when "RebootOptions" cannot be read.
    void fillRebootOptions(SettingsFileWriter& writer);
    // The two list values: "REWRITE,DOWNGRADE,FIRMWARE,SOFTWARE" and
    // "BRUME,SNMP,WBEM" of the members set true, "None" for none, empty when
    // the object cannot be read.
    QString formForceOptions();
    QString formOptionalComponents();

private:
    // The file named by the first record ("FILENAME", letter case counting),
    // else the dated default.
    QString fileName();
    void addInternalBlock(SettingsFileWriter& writer, bool isSelfUpdate);
    void addPublicBlock(SettingsFileWriter& writer);
    // The words of the list members of a Settings object that are true.
    QString formList(const QString& member, const QList<QPair<QString, QString>>& words);

    bool m_ignoreSelfUpdate;       // a backup: a self-update adds no internal block
    bool m_fullExport;             // always the internal block and the inventory
    HIntentList m_parameterList;   // the first record is "FILENAME"
};
