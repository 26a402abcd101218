#pragma once
// The text of a settings file, entry by entry: a name line "[<KEY>]" and a
// value line, each ending in "\n", in the order the entries are added
// (SettingsFileReader.h reads it). Every text it makes reads back:
//  - a line break inside a value (CR or LF) is written as one blank, since a
//    value takes exactly one line;
//  - an entry whose value the readers' rule for its id would refuse, or
//    that would read as a name line, is left out with an ERROR line naming
//    the key.
// An empty value is written as an empty line (the readers then drop the key).
// Public entries also give the export's summary line.
#include <QString>

class SettingsFileWriter
{
public:
    // Adds the entry; false (and nothing added) when it is left out.
    bool add(const QString& key, int id, QString value);
    // The same, plus the summary line "label....:  value   " (label padded
    // with "." and value with blanks to 50 characters, neither cut).
    bool addWithSummary(const QString& key, int id, const QString& value, const QString& label);

    const QString& content() const { return m_content; }
    const QString& summary() const { return m_summary; }

private:
    QString m_content;   // the file's text so far
    QString m_summary;   // the summary lines of the public entries so far
};
