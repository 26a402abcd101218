/*
 * Parses the settings text line by line as a two-state machine: either no name is waiting, or one
 * record waits for its value. read() bounds and loads the file, then readBytes() does the parsing
 * and asks the two injected checks about each name and value. The name check supplies the index
 * that the value check later receives, so the pair must agree on the numbering. The static
 * factories build such a pair from the SET tables and rules. A record reaches the caller's list
 * only once its value is accepted.
 */
#include "SettingsFileReader.h"

#include "CCommand.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"

#include <QFile>

#include <utility>

namespace {

const QString kNameStart = QStringLiteral("[<");
const QString kNameEnd = QStringLiteral(">]");

// Makes a fresh object for each name, since the list keeps the shared pointer and a reused record
// would change entries already handed on.
QSharedPointer<CHIntent> record(const QString& name, int index)
{
    auto entry = QSharedPointer<CHIntent>::create();
    entry->amm("parameter_name", name);
    entry->amm("parameter_index", index);
    return entry;
}

// A value as it may be logged: a password not at all, a URI's login masked.
QString loggable(const QString& name, QString value)
{
    // The comparison is case-sensitive and works because the reader has put the name in capitals.
    if (name == QLatin1String("VANTORPASSWORD"))
        return REPLACINGSTRING;
    CGlobal::maskUsernameAndPassword(value);
    return value;
}

} // namespace

SettingsFileReader::SettingsFileReader(NameCheck nameCheck, ValueCheck valueCheck)
    : m_nameCheck(std::move(nameCheck)), m_valueCheck(std::move(valueCheck))
{
}

bool SettingsFileReader::read(const QString& fileName, HIntentList& records) const
{
    records.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        KAVO_LOG(CLogger::INFO, "File read operation failed");
        return false;
    }
    // Asks for one byte more than the limit, so a file of exactly 1048576 bytes passes and a
    // larger one shows itself without being loaded whole.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        KAVO_LOG(CLogger::INFO,
                 QString("Settings file %1 is larger than %2 bytes; not read").arg(fileName).arg(kMaxFileSize));
        return false;
    }
    return readBytes(bytes, records);
}

bool SettingsFileReader::readBytes(const QByteArray& bytes, HIntentList& records) const
{
    records.clear();
    // Repeats the limit for callers that come here directly with bytes of their own.
    if (bytes.size() > kMaxFileSize) {
        KAVO_LOG(CLogger::INFO, QString("Settings file is larger than %1 bytes; not read").arg(kMaxFileSize));
        return false;
    }
    QSharedPointer<CHIntent> waiting;   // a name line's record until its value comes
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();   // also drops the "\r" of "\r\n"
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//")))
            continue;
        // Tested before the value branch, so a value of the form "[<...>]" is taken as a new name.
        if (line.startsWith(kNameStart) && line.endsWith(kNameEnd)) {
            if (!CGlobal::checkStringWithinSubstrings(line, kNameStart, kNameEnd)) {
                KAVO_LOG(CLogger::INFO, "Parameter name is an empty string; config file incorrect");
                return false;
            }
            const QString name = CGlobal::extractStringWithinSubstrings(line, kNameStart, kNameEnd).toUpper();
            int index = -1;
            if (!m_nameCheck(name, index)) {
                KAVO_LOG(CLogger::INFO, QString("Parameter name %1 is invalid").arg(name));
                return false;
            }
            // Replaces a record still waiting for its value; that earlier name never reaches the
            // list.
            waiting = record(name, index);
            continue;
        }
        // Reached by a second value line after one name, and also by a value before the first
        // name.
        if (!waiting) {
            KAVO_LOG(CLogger::INFO, "Parameter followed by multiple values");
            return false;
        }
        bool ok = false;
        const int index = waiting->gi("parameter_index", ok);
        const QString name = waiting->gs("parameter_name", ok);
        if (!m_valueCheck(index, line)) {
            KAVO_LOG(CLogger::INFO,
                     QString("Parameter value %1 for parameter %2 is invalid").arg(loggable(name, line), name));
            return false;
        }
        // Stores the line itself; the value check got it as a const reference and cannot have
        // altered it.
        waiting->amm("parameter_value", line);
        records.append(waiting);
        // Drops only this pointer, as the list still holds the record. Without it a second value
        // line would overwrite the value just stored.
        waiting.reset();
    }
    return true;
}

SettingsFileReader::NameCheck SettingsFileReader::tableNameCheck(const QHash<QString, int>& publicTable,
                                                                 const QHash<QString, int>& internalTable)
{
    // Captures the tables by value, so the returned function stays valid after the caller's tables
    // are gone. A name in both tables gets the public index.
    return [publicTable, internalTable](const QString& name, int& index) {
        for (const QHash<QString, int>* table : {&publicTable, &internalTable}) {
            const auto found = table->constFind(name);
            if (found != table->constEnd()) {
                index = found.value();
                return true;
            }
        }
        return false;
    };
}

SettingsFileReader::ValueCheck SettingsFileReader::setRulesValueCheck(bool allowInternal, bool quiet)
{
    return [allowInternal, quiet](int index, const QString& value) {
        // Refuses the reader's initial index, which remains when a name check accepts a name
        // without setting one.
        if (index == -1)
            return false;
        // The rules may rewrite their argument; the file's text is handed on.
        QString copy = value;
        if (CCommand::validateValuesSetCommandParam(index, copy, quiet))
            return true;
        // Starts again from the original text, because the first rule may have changed the copy
        // before refusing it.
        copy = value;
        return CCommand::validateValuesSpecialSetCommandParam(index, copy, allowInternal, quiet);
    };
}
