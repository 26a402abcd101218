#include "SettingsFileWriter.h"

#include "CCommand.h"
#include "CLogger.h"

#include <QRegularExpression>

namespace {

// What the readers would do with the value line: refuse it through the
// rule of its id, or take it for a name line.
bool readsBack(int id, const QString& value)
{
    const QString line = value.trimmed();
    if (line.isEmpty())
        return true;   // read as a blank line: the key is dropped
    if (line.startsWith(QLatin1String("[<")) && line.endsWith(QLatin1String(">]")))
        return false;
    QString copy = value;
    return CCommand::validateValuesSetCommandParam(id, copy, true);
}

QString oneLine(QString value)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return value.replace(lineBreak, QStringLiteral(" "));
}

} // namespace

bool SettingsFileWriter::add(const QString& key, int id, QString value)
{
    value = oneLine(value);
    if (!readsBack(id, value)) {
        KAVO_LOG(CLogger::ERROR,
                 QString("The value of %1 would not read back; the entry is left out of the settings file").arg(key));
        return false;
    }
    m_content += "[<" + key + ">]\n" + value + "\n";
    return true;
}

bool SettingsFileWriter::addWithSummary(const QString& key, int id, const QString& value, const QString& label)
{
    if (!add(key, id, value))
        return false;
    m_summary += QString("%1:  %2\n").arg(label.leftJustified(50, QLatin1Char('.')),
                                         oneLine(value).leftJustified(50, QLatin1Char(' ')));
    return true;
}
