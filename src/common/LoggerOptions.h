#pragma once
// How the logger behaves where kavo and the table-drop tool differ. One
// library serves both programs: it starts with kavo's options, and the tool
// sets its own as the first thing its main does, before any logger exists.
// The options are read without a lock, so they are set only while no other
// thread logs.
#include <QString>

struct LoggerOptions
{
    // Width of the pieces a message is cut into in an entry.
    int messageWidth = 100;
    // An entry ends with one more empty line.
    bool emptyLineAfterEntry = true;
    // The version line of a log file's header box, after "*          ".
    QString versionLine;
    // Entries with a severity are gathered for the controller's active-health
    // log, and events and flushes reach the audit writer.
    bool activeHealthCopy = true;
    // A logger of mode 0 hands its work to one worker thread of its own, in
    // the order asked; postLog then returns before the line is written.
    bool workerThreadForMode0 = false;

    static LoggerOptions kavo();
    static LoggerOptions dropTool();

    // The options in force: kavo's until set.
    static const LoggerOptions& current();
    static void set(const LoggerOptions& options);
};
