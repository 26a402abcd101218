/*
 * Checks the option text of one command and, if it passes, fills the record that the rest of the
 * program reads. initialize resets the state, validateParameterAndValues calls the command's rule
 * through a member pointer, and the rule collects options with createAndAppendParameters.
 * addParamToCommand comes last and publishes them. Options collected before a refusal stay in
 * m_parameters but do not reach the record. maskedCommandText serves the log lines and changes
 * nothing in the command.
 */
#include "CCommand.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CommandId.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kPasswordOption = QStringLiteral("VANTORPASSWORD");
// Must stay in upper case: the typed name is upper-cased and then compared exactly.
const QString kReturnCodeOption = QStringLiteral("KAVORETURNCODE");

// Words of an option text: split at every single blank, empty words kept.
QStringList words(const QString& text)
{
    // A doubled blank yields an empty word, which the rules that split their options refuse. An
    // empty text yields one empty word, not an empty list, so rules that allow no options test for
    // that first.
    return text.split(' ', Qt::KeepEmptyParts);
}

bool containsIgnoringCase(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

CCommand::CCommand(int commandId, ParameterRule rule, const QString& keyword, const QString& optionText,
                   CToviInterface& toviInterface)
    : m_toviInterface(toviInterface)
{
    initialize(commandId, rule, keyword, optionText);
}

void CCommand::initialize(int commandId, ParameterRule rule, const QString& keyword, const QString& optionText)
{
    m_commandId = commandId;
    m_rule = rule;
    m_keyword = keyword;
    m_optionText = optionText;
    m_currentParameterIndex = -1;
    // New objects rather than cleared ones: a caller may still hold the previous record through
    // its shared pointer.
    m_parameters = QSharedPointer<CHIntent>::create();
    m_commandRecord = QSharedPointer<CHIntent>::create();
    // Only the SET rule reads these tables, so other commands skip the work.
    if (commandId == CMD_SET)
        initSetCommandParamHash(m_setPublicTable, m_setInternalTable);
}

bool CCommand::validateParameterAndValues()
{
    return m_rule && (this->*m_rule)();
}

// Writing "command_name" is what marks the command as accepted, so a rule may call this only after
// its last check has passed.
void CCommand::addParamToCommand()
{
    m_commandRecord->amm("command_name", m_keyword);
    m_commandRecord->amm("command_index", m_commandId);
    m_commandRecord->amm("parameters", m_parameters, false);
    m_commandRecord->setName("command");
}

void CCommand::createAndAppendParameters(const QString& name, const QString& value)
{
    // The list is set up before the first append; later calls find a count above zero and go
    // straight on. A command without options therefore has no "parameter" member.
    if (m_parameters->lcount("parameter") <= 0)
        m_parameters->amm("parameter", HIntentList(), false);
    auto parameter = QSharedPointer<CHIntent>::create();
    parameter->amm("parameter_name", name);
    parameter->amm("parameter_value", value);
    // Still -1 unless the SET rule has stored the key's id just before this call.
    parameter->amm("parameter_index", m_currentParameterIndex);
    m_parameters->append("parameter", parameter, false);
}

// The parser has trimmed the text, so "/HELP" followed by blanks also passes. The accepted record
// then holds an empty parameter container.
bool CCommand::validateParametersNoParam()
{
    if (!m_optionText.isEmpty())
        return false;
    addParamToCommand();
    return true;
}

void CCommand::splitOption(const QString& word, QString& name, QString& value)
{
    // At the first "=" only: values such as URIs and folder names may hold
    // "=" themselves.
    name = word.section('=', 0, 0);
    value = word.section('=', 1);
}

// Only names are checked here, in any case; the value is recorded as typed and is empty for a
// plain word such as "simulate". A name given twice gives two records in the order typed.
bool CCommand::validateParametersFromList(const QStringList& names)
{
    bool refused = false;
    for (const QString& word : words(m_optionText)) {
        QString name, value;
        splitOption(word, name, value);
        if (!containsIgnoringCase(names, name)) {
            // The loop goes on, but the flag keeps the record unfilled, so one unknown name
            // refuses the whole command.
            refused = true;
            continue;
        }
        createAndAppendParameters(name.toUpper(), value);
    }
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

bool CCommand::noneOrList(const QStringList& names)
{
    // The empty text has to be tried first: the list rule would see it as one word without a name
    // and refuse it.
    return validateParametersNoParam() || validateParametersFromList(names);
}

bool CCommand::validateParametersHelpCommand() { return validateParametersNoParam(); }

bool CCommand::validateParametersStatusCommand()
{
    KAVO_LOG(CLogger::INFO, "Inside the validate parameter check for status");
    return noneOrList({"serversettings", "VANTORUSERNAME", "VANTORPASSWORD"});
}

bool CCommand::validateParametersStageCommand()
{
    return noneOrList({"simulate", "VANTORUSERNAME", "VANTORPASSWORD"});
}

bool CCommand::validateParametersInstallCommand()
{
    return noneOrList({"offlinehighsecurity", "VANTORPASSWORD", "VANTORUSERNAME", "noautoverify", "simulate"});
}

// Narrower than the install rule: "simulate" and "offlinehighsecurity" are refused here.
bool CCommand::validateParametersInstallrebootCommand()
{
    return noneOrList({"VANTORPASSWORD", "VANTORUSERNAME", "noautoverify"});
}

// Checks each word as KEY=value against the public keys and the key's own value rule. An unknown
// key is noted and the loop continues, so later words can still print their value messages; a
// missing "=" or a bad value ends the check at once. SET without options is refused, because its
// single empty word is no key.
bool CCommand::validateParametersSetCommand()
{
    bool refused = false;
    for (const QString& word : words(m_optionText)) {
        QString key, value;
        splitOption(word, key, value);
        key = key.toUpper();
        if (!m_setPublicTable.contains(key)) {
            refused = true;  // internal keys come only from settings files
            continue;
        }
        // Without this test "REBOOTMESSAGE" would count as an empty value, which that key's rule
        // accepts. "REBOOTMESSAGE=" does pass.
        if (!word.contains('='))
            return false;
        // Must be set before the append below, which copies it into "parameter_index".
        m_currentParameterIndex = m_setPublicTable.value(key);
        // The rule may rewrite the value through the reference, and the rewritten text is
        // recorded: "REBOOTALLOWED=yes" is stored as "True" and "FORCE=all,firmware" as "ALL".
        if (!validateValuesSetCommandParam(m_currentParameterIndex, value, false))
            return false;
        createAndAppendParameters(key, value.trimmed());
    }
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

// The whole option text is one path and is not split, so it may contain blanks. A directory passes
// the existence test as well as a file.
bool CCommand::validateParametersImportConfigCommand()
{
    const QString path = m_optionText.trimmed();
    if (path.isEmpty() || !checkFileExists(path))
        return false;
    createAndAppendParameters("FILENAME", path);
    addParamToCommand();
    return true;
}

// An empty path is accepted and recorded as an empty "FILENAME". For another path the check has a
// side effect: a missing folder is created with its parents, so "/tmp/a/b/out.cfg" may create
// "/tmp/a" and "/tmp/a/b". The command is refused if that fails.
bool CCommand::validateParametersExportConfigCommand()
{
    const QString path = m_optionText.trimmed();
    bool refused = false;
    if (!path.isEmpty() && !checkDirExists(path)) {
        const QString folder = QFileInfo(path).absolutePath();
        KAVO_LOG(CLogger::INFO, QString("Absolute path of the file is %1").arg(folder));
        if (QDir().mkpath(folder)) {
            KAVO_LOG(CLogger::INFO, "Successfully created the location provided");
        } else {
            KAVO_LOG(CLogger::INFO, "Could not create the provided location");
            refused = true;
        }
    }
    createAndAppendParameters("FILENAME", path);
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersRegisterCommand() { return validateParametersNoParam(); }
bool CCommand::validateParametersDeregisterCommand() { return validateParametersNoParam(); }

bool CCommand::validateParametersClearStagingCommand()
{
    return noneOrList({"VANTORPASSWORD", "VANTORUSERNAME"});
}

bool CCommand::validateParametersActivateCommand()
{
    return noneOrList({"VANTORPASSWORD", "VANTORUSERNAME", "force"});
}

bool CCommand::validateParametersStopCommand() { return noneOrList({"VANTORPASSWORD", "VANTORUSERNAME"}); }
bool CCommand::validateParametersStartCommand() { return noneOrList({"VANTORPASSWORD", "VANTORUSERNAME"}); }

bool CCommand::validateParametersVersionCommand()
{
    if (validateParametersNoParam())
        return true;
    if (m_optionText.compare("short", Qt::CaseInsensitive) != 0)
        return false;
    // The name is recorded in the case typed, unlike in the list rules, which upper-case it;
    // "Short" stays "Short".
    createAndAppendParameters(m_optionText, QString());
    addParamToCommand();
    return true;
}

// The deploy-finish option "kavoreturncode=<code>". Words are examined in
// order; a "kavoreturncode" word without "=" refuses at once, and any other
// word refuses the command wherever it stands.
bool CCommand::validateReturnCodeOption(const char* ruleName)
{
    KAVO_LOG(CLogger::INFO, QString("Inside %1 rest of the command %2").arg(ruleName, maskedCommandText(m_optionText)));
    // The return code is optional, and without it the command is accepted with no parameter.
    if (m_optionText.isEmpty()) {
        addParamToCommand();
        return true;
    }
    bool refused = false;
    for (const QString& word : words(m_optionText)) {
        const QString name = word.section('=', 0, 0).toUpper();
        KAVO_LOG(CLogger::INFO, QString("Parameter name %1").arg(name));
        if (name != kReturnCodeOption) {
            refused = true;
            continue;
        }
        if (!word.contains('='))
            return false;
        const QString value = word.section('=', 1);
        KAVO_LOG(CLogger::INFO, QString("Parameter value %1").arg(value));
        // The code stays text and is not checked to be a number: "kavoreturncode=33" is recorded
        // as KAVORETURNCODE with the value "33".
        createAndAppendParameters(name, value.trimmed());
    }
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersInstallFinishCommand()
{
    return validateReturnCodeOption("validateParametersInstallFinishCommand");
}

bool CCommand::validateParametersVantorQueuedUpdateCommand()
{
    return validateReturnCodeOption("validateParametersVantorQueuedUpdateCommand");
}

bool CCommand::validateParametersVerifyCommand()
{
    return noneOrList({"VANTORPASSWORD", "VANTORUSERNAME", "force"});
}

bool CCommand::validateParametersIsSelfUpdateCommand() { return validateParametersNoParam(); }

// At least one option is required, and the first word that does not fit ends the check.
bool CCommand::validateParametersConfigureCommand()
{
    if (m_optionText.isEmpty())
        return false;
    for (const QString& word : words(m_optionText)) {
        QString name, value;
        splitOption(word, name, value);
        name = name.toUpper();
        if (name == "OPTIONS") {
            // A substring test: one of the two names anywhere in the value is enough, so
            // "BIOS,LOCALSTORAGE" passes and so does either name alone.
            if (!word.contains('=')
                || !(value.contains("BIOS", Qt::CaseInsensitive)
                     || value.contains("LOCALSTORAGE", Qt::CaseInsensitive)))
                return false;
            createAndAppendParameters(name, value.trimmed());
        } else if (name == "SERVERSETTINGS" || name == "STAGE") {
            // These two act as plain switches; a value typed after "=" is dropped.
            createAndAppendParameters(name, QString());
        } else {
            return false;
        }
    }
    addParamToCommand();
    return true;
}

// Accepts one or more "dir=path" words, each naming an existing path. They are recorded under
// "IMPORTKEYS", not under the typed "dir", one record per word in the order given.
bool CCommand::validateParametersImportKeysCommand()
{
    if (m_optionText.isEmpty())
        return false;
    for (const QString& word : words(m_optionText)) {
        if (!word.contains('=') || word.section('=', 0, 0).compare("dir", Qt::CaseInsensitive) != 0)
            return false;
        const QString path = word.section('=', 1);
        if (!checkFileExists(path))
            return false;
        createAndAppendParameters("IMPORTKEYS", path);
    }
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersImportConfigFromFennicCommand() { return validateParametersNoParam(); }
bool CCommand::validateParametersClearVantorCredsCommand() { return validateParametersNoParam(); }

void CCommand::printAndLogMessage(const QString& message, bool quiet)
{
    if (!quiet)
        CGlobal::printOnConsole(message, true);
    KAVO_LOG(CLogger::INFO, message);
}

bool CCommand::checkFileExists(const QString& path)
{
    // A symbolic link whose target is gone counts as not existing.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CCommand::checkDirExists(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    // "out.cfg" tests ".", "/out.cfg" tests "/" and "/a/b/out.cfg" tests "/a/b". The root needs
    // its own case, since the text left of its slash is empty.
    const QString folder = slash < 0 ? QString(".") : slash == 0 ? QString("/") : path.left(slash);
    return QDir(folder).exists();
}

QString CCommand::maskedCommandText(const QString& text)
{
    QStringList parts = words(text);
    for (QString& word : parts) {
        const int equals = word.indexOf('=');
        if (equals >= 0 && word.left(equals).compare(kPasswordOption, Qt::CaseInsensitive) == 0) {
            // Cutting at the first "=" hides the entire rest of the word, including any further
            // "=" in the password.
            word = word.left(equals + 1) + REPLACINGSTRING;
        } else {
            // A URI's login (a baseline URI's, a folder given as one) never
            // shows either.
            QString value = word.mid(equals + 1);
            CGlobal::maskUsernameAndPassword(value);
            word = word.left(equals + 1) + value;
        }
    }
    return parts.join(' ');
}
