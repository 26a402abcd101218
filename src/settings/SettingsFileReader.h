#pragma once
// The one reader of the settings file (the form EXPORTCONFIG and the
// automatic backups write, SettingsFileWriter.h): entries of a name line
// "[<KEY>]" and a value line, in any order, with "#" and "//" comment lines
// and blank lines anywhere, "\n" or "\r\n" line ends. Each import executor
// calls it with its own name look-up and value check; the records it hands
// on are the SET executor's parameter records, in file order:
//
//   { "parameter_name": key trimmed, in capitals,
//     "parameter_index": the SET id of the key,
//     "parameter_value": the value line trimmed, as read }
//
// The reader stops at the first fault (file missing or over 1 MiB, an empty
// or unknown name, a value line with no name waiting for it, a refused
// value) and answers false; the records before the fault stay in the list.
// A name left without a value (an empty value line, a value that reads as a
// comment) is dropped without a message. It throws nothing of its own; only
// the caller's checks may.
#include "CHIntent.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

class SettingsFileReader
{
public:
    // The largest file read; anything bigger is refused unread.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // True with the key's SET id set when the key (in capitals) is known.
    using NameCheck = std::function<bool(const QString& name, int& index)>;
    // True when the value may be handed on for that id.
    using ValueCheck = std::function<bool(int index, const QString& value)>;

    SettingsFileReader(NameCheck nameCheck, ValueCheck valueCheck);

    // Reads the file into `records` (emptied first). Messages go to the log
    // as INFO.
    bool read(const QString& fileName, HIntentList& records) const;
    // The same over the file's bytes.
    bool readBytes(const QByteArray& bytes, HIntentList& records) const;

    // The look-up of the SET key tables (public first, then internal).
    static NameCheck tableNameCheck(const QHash<QString, int>& publicTable, const QHash<QString, int>& internalTable);
    // The SET value rules: the value rule of the id, else the internal ids
    // only when `allowInternal` (a self-update carries them).
    static ValueCheck setRulesValueCheck(bool allowInternal, bool quiet);

private:
    NameCheck m_nameCheck;
    ValueCheck m_valueCheck;
};
