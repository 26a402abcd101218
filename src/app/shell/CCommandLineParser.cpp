/*
 * Parsing runs from parseCommandLine, which turns away empty text, to parseSingleCommand, which
 * splits off the keyword, looks up its id and rule, and leaves judging the options to the command
 * object. The constructor fills the keyword map, so lookups work from the first parse.
 */
#include "CCommandLineParser.h"

#include "CLogger.h"
#include "CommandTable.h"

CCommandLineParser::CCommandLineParser(CToviInterface& toviInterface) : m_toviInterface(toviInterface)
{
    initialize();
}

CCommandLineParser::~CCommandLineParser()
{
    m_keywords.clear();
}

void CCommandLineParser::initialize()
{
    m_keywords = CommandTable::keywords();
}

bool CCommandLineParser::parseCommandLine(const QString& text)
{
    KAVO_LOG(CLogger::DEBUG, QString("Command without EXE name: %1").arg(CCommand::maskedCommandText(text)));
    if (text.isEmpty()) {
        KAVO_LOG(CLogger::INFO, "No command provided");
        return false;
    }
    return parseSingleCommand(text);
}

bool CCommandLineParser::parseSingleCommand(const QString& text)
{
    // The prefix is tested before any trimming: a leading blank is invalid.
    if (text.startsWith('-') || text.startsWith('/')) {
        // Empty parts are kept so that blanks inside the option text survive the rejoin; only its
        // ends are trimmed. For example, "-set A=1  B=2" gives the keyword "SET" and the option
        // text "A=1  B=2", with both blanks intact.
        QStringList words = text.split(' ', Qt::KeepEmptyParts);
        const QString keyword = words.takeFirst().mid(1).trimmed().toUpper();
        const QString optionText = words.join(' ').trimmed();
        const auto found = m_keywords.constFind(keyword);
        if (found == m_keywords.constEnd()) {
            KAVO_LOG(CLogger::INFO, QString("Command %1 is invalid").arg(CCommand::maskedCommandText(keyword)));
        } else {
            const CCommand::ParameterRule rule = CommandTable::find(found.value())->rule;
            if (m_command)
                m_command->initialize(found.value(), rule, keyword, optionText);
            else
                m_command = std::make_unique<CCommand>(found.value(), rule, keyword, optionText, m_toviInterface);
            if (m_command->validateParameterAndValues())
                return true;
        }
    } else {
        KAVO_LOG(CLogger::INFO, QString("Command %1 is invalid").arg(CCommand::maskedCommandText(text)));
    }
    KAVO_LOG(CLogger::INFO, "at the end of the parseSingleCommand status is false");
    return false;
}

QSharedPointer<CHIntent> CCommandLineParser::getCommandHIntent() const
{
    // A command object also exists after its options were refused, so the pointer alone does not
    // prove acceptance; the record must hold "command_name" too.
    if (m_command && m_command->commandRecord()->hasMember("command_name"))
        return m_command->commandRecord();
    return {};
}
