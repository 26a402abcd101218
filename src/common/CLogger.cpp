/*
 * Filters and prepares log calls under the logger's recursive mutex, then passes the file work to
 * CLoggerPrivate, directly or through the worker's queue. initialize() has to come first: until it
 * has created the implementation, registration returns false and entries are dropped. Duplicate
 * keys are checked against m_keys, because the implementation's own table can lag behind while
 * tasks wait in the queue. Closing has a fixed order: the close task is queued last, the worker is
 * joined, and then the implementation is deleted.
 */
#include "CLogger.h"

#include "CGlobal.h"
#include "CLogWorker.h"
#include "CLoggerPrivate.h"
#include "LoggerOptions.h"

#include <QDateTime>
#include <QFile>
#include <QVarLengthArray>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The tag an entry starts with, as bytes; typeToString gives it as text.
const QByteArray& tagOf(CLogger::LogType type)
{
    static const QByteArray tags[] = {"[INFO]", "[WARN]", "[ERROR]", "[DEBUG]", "UNKNOWN"};
    // A value outside 0 to 3 takes the fifth text, so a bad cast cannot index past the array.
    return tags[(type >= CLogger::INFO && type <= CLogger::DEBUG) ? type : 4];
}

} // namespace

CLogger::CLogger()
    : m_category(QStringLiteral("General"))
{
}

CLogger::CLogger(const QString& category, LogMode mode)
    : m_category(category),
      m_mode(mode)
{
}

CLogger::CLogger(const QString& category, LogMode mode, bool includeSource, bool secondFlag,
                 LogFormat format)
    : m_category(category),
      m_mode(mode),
      m_format(format),
      m_includeSource(includeSource),
      m_secondFlag(secondFlag)
{
}

CLogger::CLogger(const CLogger& other)
{
    // Takes settings only: the copy starts with no implementation, worker or keys, and needs its
    // own initialize() and registrations.
    Lock lock(other.m_mutex);
    m_category = other.m_category;
    m_mode = other.m_mode;
    m_debugMode = other.m_debugMode;
    m_format = other.m_format;
    m_columnWidths[0] = other.m_columnWidths[0];
    m_columnWidths[1] = other.m_columnWidths[1];
}

CLogger& CLogger::operator=(const CLogger& other)
{
    if (this == &other)
        return *this;
    // Locks both mutexes without a fixed order between them, so a = b and b = a in two threads
    // cannot deadlock.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    // Open files and keys are gone after this; the logger writes again only after initialize() and
    // new registrations.
    closeImplementation();
    m_category = other.m_category;
    m_mode = other.m_mode;
    m_debugMode = other.m_debugMode;
    return *this;
}

CLogger::~CLogger()
{
    Lock lock(m_mutex);
    closeImplementation();
}

template <class Work>
void CLogger::hand(Work&& work)
{
    if (!m_worker) {
        work(*m_private);
        return;
    }
    // A copy of the pointer, so the task never reads m_private outside the mutex. It stays valid
    // because closeImplementation joins the worker before deleting the implementation.
    CLoggerPrivate* implementation = m_private;
    m_worker->post([implementation, work]() { work(*implementation); });
}

void CLogger::closeImplementation()
{
    // The worker closes the files after every entry handed over before, and
    // ending it waits for that; the buffers are discarded unsent.
    if (m_private) {
        hand([](CLoggerPrivate& p) { p.slot_close(); });
        delete m_worker;
        m_worker = nullptr;
        delete m_private;
        m_private = nullptr;
    }
    m_keys.clear();
}

bool CLogger::initialize()
{
    Lock lock(m_mutex);
    // A repeated call keeps the existing implementation. Widths and format are read only here, so
    // later setter calls do not reach one that already exists.
    if (!m_private) {
        const LoggerOptions& options = LoggerOptions::current();
        m_private = new CLoggerPrivate(m_columnWidths[0], m_columnWidths[1], m_format, options);
        if (m_mode == 0 && options.workerThreadForMode0)
            m_worker = new CLogWorker();
    }
    return m_private != nullptr;
}

bool CLogger::registerLogFile(const QString& key, const QString& title)
{
    Lock lock(m_mutex);
    if (key.isEmpty() || !m_private || m_keys.contains(key))
        return false;
    // Opened in the caller's thread, so a failure can be returned at once even when a worker does
    // the writing.
    auto* file = new QFile(key);
    if (!file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        delete file;
        return false;
    }
    m_keys.insert(key);
    hand([key, title, file](CLoggerPrivate& p) { p.slot_addFile(key, title, file); });
    return true;
}

void CLogger::unregisterLogFile(const QString& key)
{
    Lock lock(m_mutex);
    if (!m_private)
        return;
    // The key is free again at once; a new registration queues behind this removal, so
    // slot_addFile no longer finds the old file.
    m_keys.remove(key);
    hand([key](CLoggerPrivate& p) { p.slot_removeFile(key); });
}

void CLogger::postLog(const QString& key, LogType type, const QByteArray& sourceFile, int line,
                      const QString& message, int severity, int)
{
    Lock lock(m_mutex);
    if (type == DEBUG && !m_debugMode)
        return;
    // Severity 7 makes the entry eligible for the active-health buffers; an INFO entry with
    // severity 0 stays out of them.
    if (severity == 0 && (type == WARN || type == ERROR))
        severity = 7;
    if (!m_private || m_disconnected)
        return;
    // "name:line", built without a heap allocation: this runs for every entry.
    QVarLengthArray<char, 256> source;
    if (m_includeSource) {
        const char* path = sourceFile.constData();
        const int end = int(qstrnlen(path, uint(sourceFile.size())));
        // Walks back to the last slash: for "src/a.cpp" end is 9 and start stops at 4, leaving
        // "a.cpp".
        int start = end;
        while (start > 0 && path[start - 1] != '/')
            --start;
        source.append(path + start, end - start);
        source.append(':');
        char digits[12];
        int n = 0;
        // Negated as unsigned, because negating the smallest int as a signed value would overflow.
        unsigned value = line < 0 ? 0u - unsigned(line) : unsigned(line);
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        if (line < 0)
            source.append('-');
        // The digits were stored lowest first, so 42 lies there as '2', '4' and is read backwards.
        while (n > 0)
            source.append(digits[--n]);
    }
    // Taken before any queueing, so an entry shows when it was logged and not when the worker
    // wrote it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!m_worker) {
        // Borrowing the stack buffer without a copy works here because the call finishes before
        // source goes out of scope.
        m_private->slot_logMessage(key, tagOf(type), now, QByteArray::fromRawData(source.constData(), source.size()),
                                   QString(), message, severity);
        return;
    }
    const QByteArray tag = tagOf(type);
    // A deep copy, since the task may run after this function has returned and its stack buffer is
    // gone.
    const QByteArray location(source.constData(), source.size());
    hand([key, tag, now, location, message, severity](CLoggerPrivate& p) {
        p.slot_logMessage(key, tag, now, location, QString(), message, severity);
    });
}

void CLogger::postEventLog(const QString& text, int result, const QString& componentName,
                           bool flag, int mode, int target)
{
    Lock lock(m_mutex);
    if (m_private)
        hand([=](CLoggerPrivate& p) { p.postEvent(text, result, componentName, flag, mode, target); });
}

void CLogger::postLogsToCindle()
{
    Lock lock(m_mutex);
    if (m_private)
        hand([](CLoggerPrivate& p) { p.logToBlackBox(); });
}

void CLogger::postInstallationLog(const QString&, int, const QString&, int, int)
{
    Lock lock(m_mutex);
}

void CLogger::disconnectSignals()
{
    Lock lock(m_mutex);
    // Only postLog tests this flag; postEventLog and postLogsToCindle still pass their work on.
    m_disconnected = true;
}

QString CLogger::typeToString(LogType type)
{
    return QString::fromLatin1(tagOf(type));
}

void CLogger::setDebugMode(bool on)
{
    Lock lock(m_mutex);
    m_debugMode = on;
}

bool CLogger::getDebugMode() const
{
    Lock lock(m_mutex);
    return m_debugMode;
}

void CLogger::setColumnLength(int column, int width)
{
    Lock lock(m_mutex);
    if (column == 0 || column == 1)
        m_columnWidths[column] = width;
}

int CLogger::getColumnLength(int column) const
{
    Lock lock(m_mutex);
    return (column == 0 || column == 1) ? m_columnWidths[column] : 0;
}

void CLogger::setLogFormat(LogFormat format)
{
    Lock lock(m_mutex);
    m_format = format;
}

CLogger::LogFormat CLogger::getLogFormat() const
{
    Lock lock(m_mutex);
    return m_format;
}

void CLogger::postGlobal(LogType type, const char* sourceFile, int line, const QString& message,
                         int severity)
{
    // The name is borrowed, not copied; postLog extracts what it needs from it before it hands
    // anything to a worker.
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLog(CGlobal::g_gLogFilepath, type,
                                    QByteArray::fromRawData(sourceFile, int(qstrlen(sourceFile))), line,
                                    message, severity, 3);
}
