#pragma once
// Reading back a log file of the program, entry by entry: its type word, the
// place it names and its message, the 100-column pieces joined again.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavotest {

struct LogEntry
{
    QString type;
    QString message;
    QString place;   // what the entry names between its brackets: "CGlobalFolders.cpp:49"
};

inline std::vector<LogEntry> logEntriesOf(const QString& path)
{
    QFile file(path);
    std::vector<LogEntry> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    static const QRegularExpression head(QStringLiteral(
        "^\\[(INFO|WARN|ERROR|DEBUG)\\] :: \\S+ \\d\\d:\\d\\d:\\d\\d:\\d{3} [ap]m :: \\[([^\\]]*)\\] :: (.*)$"));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = head.match(line);
        if (match.hasMatch())
            entries.push_back({match.captured(1), match.captured(3), match.captured(2)});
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

// The place named by the entries whose message is `message` (compared
// without white space): the one place they all name, else empty.
inline QString placeOfIn(const QString& path, const QString& message)
{
    QStringList places;
    for (const LogEntry& e : logEntriesOf(path))
        if (squeezed(e.message) == squeezed(message) && !places.contains(e.place))
            places << e.place;
    return places.size() == 1 ? places.first() : QString();
}

// The first line of the statement in the source file at `path` that holds
// `text` (where a call that spans lines stands), 0 when no line or several
// hold it: a log line's place computed from the source, so that no test
// pins a line number.
inline int statementLineOf(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    int found = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(text)) {
            if (found >= 0)
                return 0;
            found = i;
        }
    for (; found > 0; --found) {
        const QString before = lines.at(found - 1).trimmed();
        if (before.isEmpty() || before.startsWith(QLatin1String("//")) || before.endsWith(QLatin1Char(';'))
            || before.endsWith(QLatin1Char('{')) || before.endsWith(QLatin1Char('}')) || before.endsWith(QLatin1Char(')')))
            break;
    }
    return found + 1;
}

inline QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace kavotest
