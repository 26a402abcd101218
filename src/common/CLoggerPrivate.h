#pragma once
// The logger's implementation: the open log files, the entry layout, the three
// active-health buffers and the link to the process's audit writer. Only
// CLogger calls it: under CLogger's recursive mutex, or in the logger's
// worker thread, one task at a time.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include "LoggerOptions.h"

class CAuditLog;
class QFile;

class CLoggerPrivate
{
public:
    // Widths 33 and 90, layout 3, the options in force.
    CLoggerPrivate();
    CLoggerPrivate(int firstColumnWidth, int secondColumnWidth, int format, const LoggerOptions& options);
    // The other's widths, layout and options; none of its files, empty buffers.
    CLoggerPrivate(const CLoggerPrivate& other);
    ~CLoggerPrivate();
    CLoggerPrivate& operator=(const CLoggerPrivate&) = delete;

    // Writes the header box to `file` and enters it under `key`; takes
    // ownership. A key that is present already keeps its file: `file` is
    // deleted and nothing is written.
    void slot_addFile(const QString& key, const QString& title, QFile* file);
    void slot_removeFile(const QString& key);
    // `time` is the entry's moment in milliseconds since the epoch; `tag` and
    // `source` come as the UTF-8 bytes they are written as.
    void slot_logMessage(const QString& key, const QByteArray& tag, qint64 time,
                         const QByteArray& source, const QString& extra, const QString& message,
                         int severity);
    // Closes and deletes every file.
    void slot_close();
    // Sends every non-empty buffer (the flush of CLogger::postLogsToCindle).
    void logToBlackBox();
    // Hands an event to the process's audit writer (CLogger::postEventLog).
    void postEvent(const QString& text, int result, const QString& componentName, bool flag, int mode,
                   int target);
    // The process's audit writer, made when this logger first needs it; from
    // then on full buffers are sent after their entries.
    CAuditLog* initializeAuditLogger();

    // The message cut into pieces of `width` characters (see the .cpp).
    static QStringList columnize(const QString& text, int width);
    // True when columnize(message, width) would give the message itself.
    static bool isOnePiece(const QString& message, int width);
    // "MMM-dd-yyyy hh:mm:ss:zzz ap", always in the C locale.
    static QString formatTime(const QDateTime& time);

private:
    // A buffer goes to the writer once it passes SendThreshold bytes. Until
    // a writer takes it (none exists without a controller) it keeps at most
    // BufferCap bytes: the newest entries, the oldest dropped whole.
    enum { SendThreshold = 1024, BufferCap = 64 * 1024 };

    void writeLogType3(QFile* file, const QByteArray& tag, qint64 time, const QByteArray& source,
                       const QString& extra, const QString& message, int severity);
    // Appends formatTime of `time`, from a cache of the current second:
    // formatting a date costs more than the write of the entry itself.
    void appendTime(QByteArray& entry, qint64 time);
    static void writeEntry(QFile* file, const QByteArray& bytes);
    // Appends the entry to the buffer of the severity; true when this made
    // the buffer drop entries for the first time since it was last sent.
    bool writetoBuffer(const QByteArray& entry, int severity);
    // Drops the oldest whole entries beyond BufferCap; the newest entry stays
    // whole even when it alone is larger. True when something was dropped.
    bool keepWithinCap(QByteArray& buffer, int newestEntrySize);
    // The dropping flag of that buffer.
    bool& droppingFlag(const QByteArray& buffer);
    void checkWriteToBlackbox(int severity);
    // Sends one buffer with `codeType`; removes what was sent when the writer
    // took it.
    void sendBuffer(QByteArray& buffer, int codeType);
    QByteArray* bufferFor(int severity);

    CAuditLog* m_auditLog = nullptr;   // the process's writer, once needed; never deleted here
    QHash<QString, QFile*> m_files;    // owned open log files, by key (the file's path)
    int m_columnWidths[2];             // widths of the header box (added together)
    [[maybe_unused]] int m_format;     // 3 is the only layout; every value selects it
    const LoggerOptions m_options;     // copied at creation: width, empty line, version line, active health
    QByteArray m_versionHeader;        // UTF-8 line that opens every non-empty buffer
    QByteArray m_bufferA;              // active-health text of severity 1
    QByteArray m_bufferB;              // active-health text of severities 6 and 7
    QByteArray m_bufferC;              // active-health text of severity 8
    bool m_droppingA = false;          // m_bufferA dropped entries since it was last sent
    bool m_droppingB = false;          // likewise m_bufferB
    bool m_droppingC = false;          // likewise m_bufferC
    qint64 m_cachedSecond = -1;        // second (since the epoch) the two texts below are of
    QByteArray m_cachedPrefix;         // "MMM-dd-yyyy hh:mm:ss:" of that second, local time
    QByteArray m_cachedSuffix;         // " am" or " pm" of that second
    bool m_sending = false;            // a buffer is being handed to the writer; the
                                       // writer's own entries then only accumulate
};
