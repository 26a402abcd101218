// Where the program's object-store database lives: kavo.pdb in the folder
// named after the program version (2_4_0_0) inside the temporary folder. A
// member of CGlobal that lives with the store it sets up, so that the common
// library needs nothing of the store.
#include "CDBConnectionPool.h"
#include "CGlobal.h"
#include "CHIntent.h"
#include "CLogger.h"
#include "KavoVersion.h"
#include "RetCode.h"

#include <QCoreApplication>
#include <QFile>

int CGlobal::setDatabase()
{
    const QString folder = KavoVersion::fullVersion().replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString base = g_engineTmpDir.canonicalPath() + QLatin1Char('/');
    QDir baseDir(base);
    const bool existed = baseDir.exists(folder);
    if (base == QLatin1String("/") || !baseDir.mkpath(folder)) {
        const QString message =
            QCoreApplication::translate("CGlobal", "Failed to the create the database version folder %1 in directory %2")
                .arg(folder, baseDir.absolutePath());
        KAVO_LOG(CLogger::ERROR, message);
        printOnConsole(message, true);
        return RC_FAILURE;
    }
    // The database holds the controller login: its folder is the owner's only.
    if (!existed)
        QFile::setPermissions(baseDir.absoluteFilePath(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = QDir(baseDir.absoluteFilePath(folder)).absoluteFilePath(QStringLiteral("kavo.pdb"));
    CDBConnectionPool::getInstance().setFileName(file);
    CHIntent::initializeDataBase();
    if (gp_logger)
        gp_logger->registerLogFile(g_engineTmpDir.absoluteFilePath(QStringLiteral("database.log")),
                                   QStringLiteral("Database Log"));
    return RC_OK;
}
