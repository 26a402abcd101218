#pragma once
// Turns the command line of an on-demand run (the arguments after the
// program name, joined by single blanks) into one validated command: the
// keyword after "-" or "/" names the command id, the rest is the option
// text that the command object (CCommand) checks.
//
// The parser prints nothing itself; the caller decides what to say when a
// parse fails. Every logged command text shows "<********>" in place of a
// "VANTORPASSWORD" value.
#include "CCommand.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <memory>

class CToviInterface;

class CCommandLineParser
{
public:
    // Keeps the namespace interface for the command objects it creates.
    explicit CCommandLineParser(CToviInterface& toviInterface);
    ~CCommandLineParser();
    CCommandLineParser(const CCommandLineParser&) = delete;
    CCommandLineParser& operator=(const CCommandLineParser&) = delete;

    // Enters the keywords of the command table.
    void initialize();
    // True when the text names a known command whose options were accepted.
    bool parseCommandLine(const QString& text);
    bool parseSingleCommand(const QString& text);
    // The accepted command's record (shared with the command object), or
    // null when no command was accepted.
    QSharedPointer<CHIntent> getCommandHIntent() const;

    // The keywords of the command table: upper-case keyword to command id.
    const QHash<QString, int>& keywords() const { return m_keywords; }

private:
    std::unique_ptr<CCommand> m_command;  // null until the first parse, then re-initialised
    QHash<QString, int> m_keywords;       // upper-case keyword -> command id
    CToviInterface& m_toviInterface;      // handed to the command object
};
