/*
 * Turns the typed command text, without the program name, into a checked CCommand.
 * parseCommandLine logs the text in masked form and refuses an empty one; parseSingleCommand looks
 * up the keyword's id and hands id, keyword and options to a CCommand, whose option rule decides.
 * getCommandHIntent then gives out the record that the accepted command filled, so it belongs
 * after a parse that answered true.
 */
#include "CCommandLineParser.h"

#include "CLogger.h"

CCommandLineParser::CCommandLineParser(CToviInterface& toviInterface) : m_toviInterface(toviInterface)
{
    initialize();
}

CCommandLineParser::~CCommandLineParser()
{
    m_keywords.clear();
}

// Keys must be in upper case, because parseSingleCommand upper-cases the typed word before the
// lookup. HELP and ? share id 1.
void CCommandLineParser::initialize()
{
    // Ids 18 (recover), 21 (schedule) and 25 (queued update) have no keyword.
    m_keywords = {
        {"HELP", 1}, {"?", 1}, {"STATUS", 2}, {"STAGE", 3}, {"DEPLOY", 4}, {"DEPLOYREBOOT", 5},
        {"SET", 6}, {"IMPORTCONFIG", 7}, {"EXPORTCONFIG", 8}, {"REGISTER", 9}, {"DEREGISTER", 10},
        {"CLEARSTAGING", 11}, {"ACTIVATE", 12}, {"STOP", 13}, {"START", 14}, {"VERSION", 15},
        {"DEPLOYFINISH", 16}, {"VERIFY", 17}, {"ISSELFUPDATE", 19}, {"CONFIGURE", 20},
        {"IMPORTKEYS", 22}, {"IMPORTCONFIGFROMFENNIC", 23}, {"CLEARVANTORCREDS", 26},
    };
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
        // Keeping empty parts lets the join below restore doubled blanks inside the options, as in
        // a path. "/set MODE=ONDEMAND" gives keyword "SET" and option text "MODE=ONDEMAND".
        QStringList words = text.split(' ', Qt::KeepEmptyParts);
        const QString keyword = words.takeFirst().mid(1).trimmed().toUpper();
        const QString optionText = words.join(' ').trimmed();
        const auto found = m_keywords.constFind(keyword);
        if (found == m_keywords.constEnd()) {
            // Masked as well, since an option typed in place of the command, such as
            // "/VANTORPASSWORD=x", arrives here as the keyword.
            KAVO_LOG(CLogger::INFO, QString("Command %1 is invalid").arg(CCommand::maskedCommandText(keyword)));
        } else {
            // The object is reused, but initialize creates a new record, so one handed out earlier
            // keeps its content.
            if (m_command)
                m_command->initialize(found.value(), keyword, optionText);
            else
                m_command = std::make_unique<CCommand>(found.value(), keyword, optionText, m_toviInterface);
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
    // "command_name" is written on acceptance, so its absence means refused options and the caller
    // gets a null pointer.
    if (m_command && m_command->commandRecord()->hasMember("command_name"))
        return m_command->commandRecord();
    return {};
}
