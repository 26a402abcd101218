#include "CLoggerPrivate.h"

#include "CAuditLog.h"
#include "DescriptorWrite.h"
#include "KavoVersion.h"

#include <QFile>
#include <QLocale>

#include <unistd.h>

#include <cerrno>

CLoggerPrivate::CLoggerPrivate(int firstColumnWidth, int secondColumnWidth, int format,
                               const LoggerOptions& options)
    : m_columnWidths{firstColumnWidth, secondColumnWidth}, m_format(format), m_options(options)
{
    m_versionHeader = QStringLiteral("%1: %2")
                          .arg(QStringLiteral("KAVO Version"), KavoVersion::buildVersion())
                          .leftJustified(122)
                          .append(QStringLiteral("\n\n"))
                          .toUtf8();
}

CLoggerPrivate::CLoggerPrivate() : CLoggerPrivate(33, 90, 3, LoggerOptions::current()) {}

CLoggerPrivate::CLoggerPrivate(const CLoggerPrivate& other)
    : CLoggerPrivate(other.m_columnWidths[0], other.m_columnWidths[1], other.m_format, other.m_options)
{
}

CLoggerPrivate::~CLoggerPrivate()
{
    // The audit writer belongs to the process and outlives every logger; the
    // buffers are discarded unsent.
    slot_close();
}

QString CLoggerPrivate::formatTime(const QDateTime& time)
{
    // Month names and am/pm from the C locale, never from the machine's, so
    // that log lines read the same on every host.
    return QLocale::c().toString(time, QStringLiteral("MMM-dd-yyyy hh:mm:ss:zzz ap"));
}

void CLoggerPrivate::slot_addFile(const QString& key, const QString& title, QFile* file)
{
    if (m_files.contains(key)) {
        delete file;
        return;
    }
    const int width = m_columnWidths[0] + m_columnWidths[1];
    auto boxLine = [width](const QString& text) {
        return (QStringLiteral("*          ") + text).leftJustified(width - 1) + QStringLiteral("*\n");
    };
    const QString stars = QString(width, QLatin1Char('*')) + QLatin1Char('\n');
    const QString box = stars + boxLine(title) + boxLine(formatTime(QDateTime::currentDateTime()))
                        + boxLine(m_options.versionLine)
                        + stars;
    file->write(box.toUtf8());
    file->flush();
    m_files.insert(key, file);
}

void CLoggerPrivate::slot_removeFile(const QString& key)
{
    QFile* file = m_files.take(key);
    if (file) {
        file->close();
        delete file;
    }
}

void CLoggerPrivate::slot_close()
{
    for (QFile* file : qAsConst(m_files)) {
        if (file) {
            file->close();
            delete file;
        }
    }
    m_files.clear();
}

void CLoggerPrivate::slot_logMessage(const QString& key, const QByteArray& tag, qint64 time,
                                     const QByteArray& source, const QString& extra,
                                     const QString& message, int severity)
{
    QFile* file = m_files.value(key);
    if (!file)
        return;
    // Layouts 1 and 2 were never used by this program; every format writes
    // layout 3.
    writeLogType3(file, tag, time, source, extra, message, severity);
    if (severity > 0 && m_options.activeHealthCopy)
        checkWriteToBlackbox(severity);
}

void CLoggerPrivate::appendTime(QByteArray& entry, qint64 time)
{
    const qint64 second = time >= 0 ? time / 1000 : (time - 999) / 1000;
    if (second != m_cachedSecond) {
        // Formatted whole, since "hh" is the 12-hour clock only beside "ap";
        // the text has fixed widths: 21 characters, "zzz", " am" or " pm".
        const QByteArray whole =
            formatTime(QDateTime::fromMSecsSinceEpoch(second * 1000)).toLatin1();
        m_cachedPrefix = whole.left(21);
        m_cachedSuffix = whole.mid(24);
        m_cachedSecond = second;
    }
    const int millis = int(time - second * 1000);
    entry += m_cachedPrefix;
    entry += char('0' + millis / 100);
    entry += char('0' + millis / 10 % 10);
    entry += char('0' + millis % 10);
    entry += m_cachedSuffix;
}

void CLoggerPrivate::writeLogType3(QFile* file, const QByteArray& tag, qint64 time,
                                   const QByteArray& source, const QString& extra,
                                   const QString& message, int severity)
{
    // Built as UTF-8 bytes in one buffer, written with one call.
    const QByteArray text = message.toUtf8();
    QByteArray entry;
    const int width = m_options.messageWidth;
    entry.reserve(64 + source.size() + text.size() + text.size() / width + 4);
    entry += tag;
    entry += " :: ";
    appendTime(entry, time);
    if (!source.isEmpty()) {
        entry += " :: [";
        entry += source;
        entry += ']';
    }
    if (!extra.isEmpty()) {
        entry += " :: ";
        entry += extra.toUtf8();
    }
    entry += " :: ";
    if (isOnePiece(message, width)) {
        entry += text;
        entry += '\n';
    } else {
        for (const QString& piece : columnize(message, width)) {
            entry += piece.toUtf8();
            entry += '\n';
        }
    }
    if (m_options.emptyLineAfterEntry)
        entry += '\n';

    writeEntry(file, entry);
    if (severity > 0 && m_options.activeHealthCopy && writetoBuffer(entry, severity))
        writeLogType3(file, "[WARN]", time, "loggerprivate:" + QByteArray::number(__LINE__), QString(),
                      QStringLiteral("Active-health copy of the log: oldest entries dropped to keep %1 bytes "
                                     "until it can be sent")
                          .arg(int(BufferCap)),
                      0);
}

void CLoggerPrivate::writeEntry(QFile* file, const QByteArray& bytes)
{
    // One write call straight to the unbuffered file: the entry is with the
    // kernel (flushed) when it returns. A short write is not reported.
    const int fd = file->handle();
    if (fd < 0) {
        file->write(bytes);
        file->flush();
        return;
    }
    kavo_io::writeWhole(fd, bytes);
}

bool CLoggerPrivate::isOnePiece(const QString& message, int width)
{
    // The common case: one short line that trimming leaves as it is.
    if (message.size() > width || message.contains(QLatin1Char('\n')))
        return false;
    return message.isEmpty() || (!message.front().isSpace() && !message.back().isSpace());
}

QStringList CLoggerPrivate::columnize(const QString& text, int width)
{
    // Every line of the text is cut into pieces of `width` characters; white
    // space at a cut is lost. An empty line gives one empty piece. A cut never
    // falls inside a surrogate pair, which would turn both halves into
    // replacement characters in the UTF-8 file.
    QStringList pieces;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        int pos = 0;
        do {
            int length = qMin(width, line.size() - pos);
            if (length > 1 && pos + length < line.size() && line.at(pos + length - 1).isHighSurrogate())
                --length;
            pieces.append(line.mid(pos, length).trimmed());
            pos += length;
        } while (pos < line.size());
    }
    return pieces;
}

QByteArray* CLoggerPrivate::bufferFor(int severity)
{
    switch (severity) {
    case 1: return &m_bufferA;
    case 6:
    case 7: return &m_bufferB;
    case 8: return &m_bufferC;
    default: return nullptr;
    }
}

bool& CLoggerPrivate::droppingFlag(const QByteArray& buffer)
{
    return &buffer == &m_bufferA ? m_droppingA : &buffer == &m_bufferB ? m_droppingB : m_droppingC;
}

bool CLoggerPrivate::writetoBuffer(const QByteArray& entry, int severity)
{
    QByteArray* buffer = bufferFor(severity);
    if (!buffer)
        return false;
    if (buffer->isEmpty())
        buffer->append(m_versionHeader);
    buffer->append(entry);
    if (!keepWithinCap(*buffer, entry.size()))
        return false;
    bool& dropping = droppingFlag(*buffer);
    const bool first = !dropping;
    dropping = true;
    return first;
}

bool CLoggerPrivate::keepWithinCap(QByteArray& buffer, int newestEntrySize)
{
    if (buffer.size() <= BufferCap)
        return false;
    // Entries follow the version header; each begins a line with its tag.
    static const QByteArray tags[] = {"[INFO] :: ", "[WARN] :: ", "[ERROR] :: ", "[DEBUG] :: "};
    const auto startsEntry = [&buffer](int pos) {
        if (buffer.at(pos - 1) != '\n')
            return false;
        for (const QByteArray& tag : tags)
            if (buffer.mid(pos, tag.size()) == tag)
                return true;
        return false;
    };
    const int header = m_versionHeader.size();
    const int newest = buffer.size() - newestEntrySize;
    int keep = buffer.size() - BufferCap + header;  // the first byte that may stay
    while (keep < newest && !startsEntry(keep)) {
        const int lineEnd = buffer.indexOf('\n', keep);
        keep = lineEnd < 0 ? newest : lineEnd + 1;
    }
    keep = qMin(keep, newest);
    if (keep <= header)
        return false;  // the newest entry alone is that large
    buffer.remove(header, keep - header);
    return true;
}

void CLoggerPrivate::checkWriteToBlackbox(int severity)
{
    if (!m_auditLog || !m_auditLog->isReady())
        return;
    // Severity 6 fills buffer B but leaves the sending to the next entry of
    // severity 7 or the next flush.
    QByteArray* buffer = severity == 6 ? nullptr : bufferFor(severity);
    if (buffer && buffer->size() > SendThreshold)
        sendBuffer(*buffer, severity);
}

void CLoggerPrivate::sendBuffer(QByteArray& buffer, int codeType)
{
    // The writer logs back into this logger while it sends. Those entries only
    // accumulate (no nested send), and what they add stays in the buffer
    // behind a fresh version header once the sent part is removed.
    if (m_sending)
        return;
    m_sending = true;
    const QByteArray sent = buffer;
    const int end = sent.indexOf('\0');
    // The buffer holds UTF-8; it is handed over as the text it is.
    const QString text = QString::fromUtf8(sent.constData(), end < 0 ? sent.size() : end);
    const bool taken = m_auditLog->writeLogger(text, codeType);
    m_sending = false;
    if (!taken)
        return;
    buffer.remove(0, sent.size());
    if (!buffer.isEmpty())
        buffer.prepend(m_versionHeader);
    droppingFlag(buffer) = false;
}

CAuditLog* CLoggerPrivate::initializeAuditLogger()
{
    if (!m_auditLog)
        m_auditLog = CAuditLog::processWriter();
    return m_auditLog;
}

void CLoggerPrivate::postEvent(const QString& text, int result, const QString& componentName, bool flag,
                               int mode, int target)
{
    if (!m_options.activeHealthCopy)
        return;
    initializeAuditLogger()->write(text, result, componentName, flag, static_cast<CAuditLog::LogMode>(mode),
                                   static_cast<CAuditLog::LogTo>(target));
}

void CLoggerPrivate::logToBlackBox()
{
    if (!m_options.activeHealthCopy)
        return;
    initializeAuditLogger();
    if (!m_auditLog->isReady())
        return;
    if (!m_bufferA.isEmpty())
        sendBuffer(m_bufferA, 1);
    if (!m_bufferB.isEmpty())
        sendBuffer(m_bufferB, 7);
    if (!m_bufferC.isEmpty())
        sendBuffer(m_bufferC, 8);
}
