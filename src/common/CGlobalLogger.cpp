// Set-up and release of the process-wide logger and the choice of its
// numbered log file.
#include "CGlobal.h"

#include "CAuditLog.h"
#include "CLogger.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {

// A file past this size is full: the next set-up starts the next number.
constexpr qint64 kFullLogFile = 9999999;

} // namespace

void CGlobal::setAppSettings(const QString& logBaseName)
{
    if (setTempDir(QString()))
        initializeKavoLogger(logBaseName);
}

void CGlobal::initializeKavoLogger(const QString& logBaseName)
{
    if (gp_logger)
        return;
    gp_logger = new CLogger(QStringLiteral("Global"), 1, true, false, CLogger::LogFormat3);
    if (!gp_logger->initialize()) {
        printOnConsole(QStringLiteral("ERROR :: Failed to initialize the global logger"), true);
        return;
    }
    g_gLogFilepath = getLogFileNameAndDoCleanup(g_engineTmpDir.absolutePath(), logBaseName);
    gp_logger->registerLogFile(g_gLogFilepath, QStringLiteral("KAVO Log"));
}

QString CGlobal::getLogFileNameAndDoCleanup(const QString& directory, const QString& logBaseName)
{
    QDir dir(directory);
    QString candidate = logBaseName + QStringLiteral("_1.log");
    if (!dir.exists())
        return dir.absoluteFilePath(candidate);

    // Numbers compare as numbers; a name without one takes no part and is
    // never deleted.
    static const QRegularExpression number(QStringLiteral("kavo[service]*_(\\d+).log"));
    const QStringList names = dir.entryList({logBaseName + QStringLiteral("_*.log")},
                                            QDir::Files, QDir::Unsorted);
    QMap<quint32, QString> series;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = number.match(name);
        bool ok = false;
        const quint32 n = match.hasMatch() ? match.captured(1).toUInt(&ok) : 0;
        if (ok)
            series.insert(n, name);
    }
    if (series.isEmpty())
        return dir.absoluteFilePath(candidate);

    const quint32 newest = series.lastKey();
    if (QFileInfo(dir.absoluteFilePath(series.last())).size() <= kFullLogFile)
        return dir.absoluteFilePath(series.last());

    // The newest file is full: start the next number and keep only the full
    // one beside it.
    candidate = QStringLiteral("%1_%2.log").arg(logBaseName).arg(quint64(newest) + 1);
    while (series.size() > 1) {
        dir.remove(series.first());
        series.erase(series.begin());
    }
    return dir.absoluteFilePath(candidate);
}

void CGlobal::unInitializeKavoLogger()
{
    if (gp_logger) {
        CLogger* logger = gp_logger;
        gp_logger = nullptr;
        delete logger;
    }
}

void CGlobal::cleanUp()
{
    if (gp_logger)
        unInitializeKavoLogger();
    CAuditLog::releaseProcessWriter();
}
