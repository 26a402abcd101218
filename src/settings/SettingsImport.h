#pragma once
// What the two import commands share: the SET key tables a settings file's
// names are looked up in, the value check of its entries, the read of the
// file into the set executor's parameter records (SettingsFileReader.h), and
// the run of the set executor over them with the import's closing message.
// Each import executor owns one, filled when the executor is built and only
// read afterwards.
#include "CCommandExecutor.h"

#include <QHash>
#include <QString>

class SettingsImport
{
public:
    // Fills both tables from the SET command's own (CCommand).
    SettingsImport();

    // Public table first, then the internal one: true with `index` set to
    // the key's SET id.
    bool isConfigParameterNameValid(const QString& name, int& index) const;
    // Refuses -1; else the SET value rules of the id on a copy of the value.
    // `selfUpdate` lets the internal ids through the special rule.
    static bool isConfigParameterValueValid(int index, const QString& value, bool selfUpdate, bool quiet);
    // The file's entries as parameter records; false on the first fault,
    // and then the records must not be used.
    bool readConfigFileContents(const QString& path, HIntentList& records, bool selfUpdate, bool quiet) const;

    // True for a key of the internal table (a request's state carried by the
    // program's own backups).
    bool isInternal(const QString& name) const { return m_internalTable.contains(name); }

    // Hands the records to the set executor and runs it; prints on `owner`
    // the import's success or failure message. The set executor's result.
    static int applyRecords(CCommandExecutor& owner, CCommandExecutor& setExecutor, HIntentList records);

    // The owner's "Importing configuration settings", and the two messages
    // of a file that cannot be used, on `owner`.
    static void printImporting(CCommandExecutor& owner);
    static void printMissing(CCommandExecutor& owner, const QString& path);
    static void printUnreadable(CCommandExecutor& owner, const QString& path);

private:
    QHash<QString, int> m_publicTable;     // 18 user settings, key in capitals -> SET id
    QHash<QString, int> m_internalTable;   // 9 request-state keys -> SET id
};
