#pragma once
// Reading back a log file of the program, entry by entry: its type word and
// its message, the 100-column pieces joined again.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace kavotest {

struct LogEntry
{
    QString type;
    QString message;
};

inline std::vector<LogEntry> logEntriesOf(const QString& path)
{
    QFile file(path);
    std::vector<LogEntry> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    static const QRegularExpression head(QStringLiteral(
        "^\\[(INFO|WARN|ERROR|DEBUG)\\] :: \\S+ \\d\\d:\\d\\d:\\d\\d:\\d{3} [ap]m :: \\[[^\\]]*\\] :: (.*)$"));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = head.match(line);
        if (match.hasMatch())
            entries.push_back({match.captured(1), match.captured(2)});
        else if (!entries.empty())
            entries.back().message += line;
    }
    return entries;
}

// The text without any white space: a cut between two pieces drops the
// blanks at the cut, so messages are compared without them.
inline QString squeezed(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// Entries of that type whose message is `message` (compared without white
// space); an empty type counts entries of every type.
inline int logCountIn(const QString& path, const QString& type, const QString& message)
{
    int n = 0;
    for (const LogEntry& e : logEntriesOf(path))
        n += (type.isEmpty() || e.type == type) && squeezed(e.message) == squeezed(message) ? 1 : 0;
    return n;
}

// The same over every log file in `folder` whose name matches `pattern`.
inline int logCountInFiles(const QString& folder, const QString& pattern, const QString& type, const QString& message)
{
    int n = 0;
    for (const QString& name : QDir(folder).entryList({pattern}))
        n += logCountIn(folder + QLatin1Char('/') + name, type, message);
    return n;
}

inline QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace kavotest
