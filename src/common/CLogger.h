#pragma once
// The program's logger. One instance, reached through CGlobal::gp_logger,
// serves the whole process. With kavo's options (LoggerOptions) every entry
// is written synchronously in the caller's thread as one block and flushed
// at once:
//
//   [INFO] :: Dec-21-2026 04:44:24:123 pm :: [File.cpp:42] :: message
//   <further 100-column pieces of the message, one per line>
//   <empty line>
//
// Entries that carry a severity (1, 6 to 7, 8) are also gathered in three
// buffers that the audit writer sends to the controller's active-health log.
//
// With the table-drop tool's options pieces are 250 columns wide, no empty
// line follows, nothing reaches the audit writer, and a logger of mode 0
// hands all its file work to one worker thread of its own (CLogWorker):
// registrations, entries, removals and the close run there in the order
// they were asked, and postLog returns before its line is written.
//
// Thread safety: the main thread and the deployment engine's progress watcher
// log at once, and the audit writer logs back into the logger from inside a
// send, so every operation holds one recursive mutex for its whole run.
#include "LogSources.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <mutex>

class CLoggerPrivate;
class CLogWorker;

class CLogger
{
public:
    enum LogType { INFO = 0, WARN = 1, ERROR = 2, DEBUG = 3 };
    // Layout of an entry; the program uses only 3.
    enum LogFormat { LogFormat1 = 1, LogFormat2 = 2, LogFormat3 = 3 };
    // 0 for a default logger, 1 for the global one. Only the tool's options
    // consult it: mode 0 then gives the logger a worker thread.
    typedef int LogMode;

    CLogger();
    CLogger(const QString& category, LogMode mode);
    CLogger(const QString& category, LogMode mode, bool includeSource, bool secondFlag,
            LogFormat format);
    CLogger(const CLogger& other);
    CLogger& operator=(const CLogger& other);
    ~CLogger();

    // Creates the implementation; true when it exists.
    bool initialize();
    // Opens the file at path `key` for appending, writes the header box with
    // `title` and enters it under `key`. False for an empty or known key, no
    // implementation, or a file that cannot be opened.
    bool registerLogFile(const QString& key, const QString& title);
    void unregisterLogFile(const QString& key);

    // Writes one entry into the file registered under `key`; an unknown key
    // drops it. A warning or error with severity 0 gets severity 7. The last
    // argument is not read.
    void postLog(const QString& key, LogType type, const QByteArray& sourceFile, int line,
                 const QString& message, int severity = 0, int unused = 3);
    // Hands an event to the process's audit writer (created when absent).
    void postEventLog(const QString& text, int result, const QString& componentName, bool flag,
                      int mode, int target);
    // Sends every non-empty active-health buffer through the audit writer.
    void postLogsToCindle();
    // The tool's installation-log hand-over: nothing is handed anywhere.
    void postInstallationLog(const QString& text, int result, const QString& componentName, int mode,
                             int target);
    // From now on entries go nowhere; files stay registered.
    void disconnectSignals();

    static QString typeToString(LogType type);

    void setDebugMode(bool on);
    bool getDebugMode() const;
    void setColumnLength(int column, int width);
    int getColumnLength(int column) const;
    void setLogFormat(LogFormat format);
    LogFormat getLogFormat() const;

    // Writes through CGlobal::gp_logger into the main log file; does nothing
    // while there is no global logger. Used by KAVO_LOG.
    static void postGlobal(LogType type, const char* sourceFile, int line, const QString& message,
                           int severity = 0);

private:
    void closeImplementation();
    // Runs `work` on the implementation: in the worker thread when there is
    // one (queued behind everything handed over before), else at once.
    template <class Work>
    void hand(Work&& work);

    CLoggerPrivate* m_private = nullptr;  // owned; null until initialize()
    CLogWorker* m_worker = nullptr;       // owned; the thread m_private works in; null: the caller's
    QSet<QString> m_keys;                 // registered keys; the duplicate check never reads m_private
    QString m_category;                   // "General", or "Global" for the global logger
    LogMode m_mode = 0;                   // 0 gives a worker thread under the tool's options
    LogFormat m_format = LogFormat3;      // handed to the implementation by initialize()
    int m_columnWidths[2] = {33, 90};     // handed to the implementation by initialize()
    bool m_debugMode = false;             // while false, debug entries are dropped
    bool m_includeSource = true;          // each entry names its source file and line
    [[maybe_unused]] bool m_secondFlag = false; // kept, never consulted
    bool m_disconnected = false;          // disconnectSignals was called: entries are dropped
    mutable std::recursive_mutex m_mutex; // held by every operation for its whole run
};

// KAVO_LOG(type, message) or KAVO_LOG(type, message, severity): log into
// the main log file through the process-wide logger, naming the calling
// source file (or the name LogSources gives it) and line; a severity also
// gathers the entry for the active-health log. Only a macro keeps the
// caller's place, so a helper that adds to a log line builds its text and
// leaves the KAVO_LOG to its caller.
#define KAVO_LOG(type, ...) CLogger::postGlobal((type), KAVO_LOG_SOURCE, __LINE__, __VA_ARGS__)
