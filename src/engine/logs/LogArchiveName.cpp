/*
 * Finds the archive name in the script's output and lets through only a plain file name.
 */
#include "LogArchiveName.h"

#include "CLogger.h"

#include <QRegularExpression>

bool findLogArchiveName(const QByteArray& scriptOutput, QString& name)
{
    static const QRegularExpression archive(QStringLiteral(
        "(ZORBMIREL_Logs_.+zip|ZORBMIREL_Logs_.+tar.gz|MIREL_KAVO_Logs_.+zip|MIREL_KAVO_Logs_.+tar.gz)"));
    // The greedy ".+" runs to the last "zip" of the line, so text between two such names is taken
    // in too.
    const QString found = archive.match(QString::fromUtf8(scriptOutput)).captured(1);
    if (found.isEmpty())
        return false;
    if (found.contains(QLatin1Char('/')) || found.contains(QLatin1String(".."))) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("The logs file name %1 is not a plain file name").arg(found));
        return false;
    }
    name = found;
    return true;
}
