/*
 * Checks a settings file's names and values, reads its entries into records and runs a set
 * executor over them. The single-entry checks and the whole-file read build their checks with the
 * same two SettingsFileReader functions, so an entry is judged alike on either path. The
 * constructor fills the tables those name checks search, and a successful readConfigFileContents
 * must come before applyRecords.
 */
#include "SettingsImport.h"

#include "CCommand.h"
#include "SettingsFileReader.h"

SettingsImport::SettingsImport()
{
    CCommand::initSetCommandParamHash(m_publicTable, m_internalTable);
}

bool SettingsImport::isConfigParameterNameValid(const QString& name, int& index) const
{
    // The tables are keyed in capitals, so the name is raised first: "abc" is looked up as "ABC".
    return SettingsFileReader::tableNameCheck(m_publicTable, m_internalTable)(name.toUpper(), index);
}

bool SettingsImport::isConfigParameterValueValid(int index, const QString& value, bool selfUpdate, bool quiet)
{
    return SettingsFileReader::setRulesValueCheck(selfUpdate, quiet)(index, value);
}

bool SettingsImport::readConfigFileContents(const QString& path, HIntentList& records, bool selfUpdate,
                                            bool quiet) const
{
    // Both checks are fixed for this one reader, so every entry of the file is judged with the
    // same selfUpdate and quiet.
    const SettingsFileReader reader(SettingsFileReader::tableNameCheck(m_publicTable, m_internalTable),
                                    SettingsFileReader::setRulesValueCheck(selfUpdate, quiet));
    return reader.read(path, records);
}

int SettingsImport::applyRecords(CCommandExecutor& owner, CCommandExecutor& setExecutor, HIntentList records)
{
    // The list was taken by value, so moving it on leaves this function nothing to read from it
    // afterwards.
    setExecutor.setParameterList(std::move(records));
    const int result = setExecutor.execute();
    // The closing message tells only success from failure; the executor's exact code still reaches
    // the caller.
    if (result == RC_OK)
        owner.printUserMessage("Configuration settings imported successfully and will take effect during "
                               "stage/deploy operation",
                               true, true, CCommandExecutor::Information, 0);
    else
        owner.printUserMessage("Failed to import configuration settings", true, true, CCommandExecutor::Error, 0);
    return result;
}

void SettingsImport::printImporting(CCommandExecutor& owner)
{
    owner.printUserMessage("Importing configuration settings", true, true, CCommandExecutor::Information, 0);
}

void SettingsImport::printMissing(CCommandExecutor& owner, const QString& path)
{
    owner.printUserMessage(QString("Config file %1 does not exist in Fennic").arg(path), false, true,
                           CCommandExecutor::Error, 0);
}

void SettingsImport::printUnreadable(CCommandExecutor& owner, const QString& path)
{
    owner.printUserMessage(QString("Error while reading config file %1").arg(path), false, true,
                           CCommandExecutor::Error, 0);
}
