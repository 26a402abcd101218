#pragma once
// One parsed command-line command: the command id and the option text that
// the parser found, checked against the option rule of that command. When
// the options are accepted, the command record is filled:
//
//   "command" { "command_name": keyword, "command_index": id,
//               "parameters": { "parameter": [ { "parameter_name",
//                                                "parameter_value",
//                                                "parameter_index" } ... ] } }
//
// That record is the only thing that leaves the command line: the on-demand
// run reads its id, the executor factory and the executors its parameters.
// "parameter_index" is the SET key id for SET options and -1 for every other
// command. "parameter" is absent when no option was recorded.
//
// Invariant: a command record that holds "command_name" also holds
// "command_index" and "parameters"; only an accepted command writes them.
//
// The readers of the SET key table (SetKeyTable.h, CCommandSetRules.cpp) are
// static members here as well: the settings-file readers and the namespace
// document checks share them.
#include "CHIntent.h"
#include "SetKey.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CToviInterface;

class CCommand
{
public:
    // One of the per-command option rules below; the command table names
    // each command's.
    using ParameterRule = bool (CCommand::*)();

    // The namespace interface is kept for the object's lifetime; the option
    // rules need nothing of the controller.
    CCommand(int commandId, ParameterRule rule, const QString& keyword, const QString& optionText,
             CToviInterface& toviInterface);
    ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    // Starts over with a new command: new empty container and record.
    void initialize(int commandId, ParameterRule rule, const QString& keyword, const QString& optionText);
    // Checks the options by the command's rule; true when they are accepted
    // and the command record is filled. Without a rule nothing is accepted.
    bool validateParameterAndValues();
    // The record (shared, not a copy); without "command_name" until accepted.
    QSharedPointer<CHIntent> commandRecord() const { return m_commandRecord; }

    void addParamToCommand();
    void createAndAppendParameters(const QString& name, const QString& value);
    bool validateParametersNoParam();
    bool validateParametersFromList(const QStringList& names);

    // Per-command option rules.
    bool validateParametersHelpCommand();
    bool validateParametersStatusCommand();
    bool validateParametersStageCommand();
    bool validateParametersInstallCommand();
    bool validateParametersInstallrebootCommand();
    bool validateParametersSetCommand();
    bool validateParametersImportConfigCommand();
    bool validateParametersExportConfigCommand();
    bool validateParametersRegisterCommand();
    bool validateParametersDeregisterCommand();
    bool validateParametersClearStagingCommand();
    bool validateParametersActivateCommand();
    bool validateParametersStopCommand();
    bool validateParametersStartCommand();
    bool validateParametersVersionCommand();
    bool validateParametersInstallFinishCommand();
    bool validateParametersVerifyCommand();
    bool validateParametersIsSelfUpdateCommand();
    bool validateParametersConfigureCommand();
    bool validateParametersImportKeysCommand();
    bool validateParametersImportConfigFromFennicCommand();
    bool validateParametersVantorQueuedUpdateCommand();
    bool validateParametersClearVantorCredsCommand();

    // Prints the message and a newline unless quiet; always logs it (INFO).
    static void printAndLogMessage(const QString& message, bool quiet);
    // A file or directory of that path exists.
    static bool checkFileExists(const QString& path);
    // The directory part of the path (before the last "/"; the current
    // directory without one) exists; the path itself is not tested.
    static bool checkDirExists(const QString& path);

    // A command text as it may be logged: the value of every "VANTORPASSWORD"
    // option (any case) is replaced by "<********>", and so is the login of
    // every URI with a user name and password.
    static QString maskedCommandText(const QString& text);
    // Name and value of one option word "NAME=value", split at the first "="
    // only: the value keeps any further "=" (a password, a URI, a folder).
    // Without "=" the value is empty.
    static void splitOption(const QString& word, QString& name, QString& value);

    // ---- SET keys and value rules (the key table's readers) ----------------
    // The public keys' names, and the others', to their ids.
    static void initSetCommandParamHash(QHash<QString, int>& publicTable, QHash<QString, int>& internalTable);
    // The key's value rule; true for an id without one.
    static bool validateValuesSetCommandParam(int id, QString& value, bool quiet);
    // allowInternal for the keys honoured only during a self-update, false
    // for every other id.
    static bool validateValuesSpecialSetCommandParam(int id, QString& value, bool allowInternal, bool quiet);
    // The controller user name (SET_VANTORUSERNAME) or password
    // (SET_VANTORPASSWORD) as the channel's
    // login can carry it: at most VESK_CREDENTIAL_MAX_LENGTH bytes of UTF-8.
    // A longer one is refused with a message naming the option, never cut.
    static bool validateVantorLogin(int id, const QString& value, bool quiet);
    static bool validateForceValues(QString& value);
    static bool validateOptionalComponents(QString& value);

private:
    // An empty option text, or every word named in the list.
    bool noneOrList(const QStringList& names);
    bool validateReturnCodeOption(const char* ruleName);

    int m_commandId = 0;                       // id from the keyword table
    ParameterRule m_rule = nullptr;            // the command's option rule from the command table
    int m_currentParameterIndex = -1;          // "parameter_index" of the next record
    QString m_keyword;                         // upper case, without the prefix
    QString m_optionText;                      // blank-joined and trimmed
    QHash<QString, int> m_setPublicTable;      // SET keys accepted here (id 6 only)
    QHash<QString, int> m_setInternalTable;    // SET keys of settings files (id 6 only)
    QSharedPointer<CHIntent> m_parameters;     // collects the parameter records
    QSharedPointer<CHIntent> m_commandRecord;  // filled when the options are accepted
    [[maybe_unused]] CToviInterface& m_toviInterface;  // the process's namespace interface
};
