// The process-wide state of CGlobal, and the operations on the program's
// places on the host, its version and its mode flags.
#include "CGlobal.h"

#include "CLogger.h"
#include "KavoVersion.h"

#include <QStringList>

bool CGlobal::isAuto = false;
bool CGlobal::g_isVrel10orHigher = true;
bool CGlobal::g_writeToBlob = false;
QDir CGlobal::g_engineTmpDir{QString()};
QDir CGlobal::g_tmpDir{QString()};
QDir CGlobal::g_oldZorbKavoDir{QString()};
QDir CGlobal::g_kavoBinDir{QString()};
CClockTimer CGlobal::g_timer;
QString CGlobal::g_gLogFilepath;
CLogger* CGlobal::gp_logger = nullptr;
int CGlobal::m_fdServiceLockFile = 0;
int CGlobal::m_fdOnDemandLockFile = 0;

bool CGlobal::isAutoMode()
{
    return isAuto;
}

bool CGlobal::isKavoSameVersion(const QString& version)
{
    // A missing or non-numeric part counts as 0; a build suffix after "-" in
    // the third part and anything past it are ignored.
    const QStringList parts = version.split(QLatin1Char('.'));
    auto part = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    const int third = parts.size() > 2 ? parts[2].section(QLatin1Char('-'), 0, 0).toInt() : 0;
    return part(0) == 2 && part(1) == 4 && third == 0;
}

bool CGlobal::isKavoRewriteRequested(const QString&)
{
    return false;
}

void CGlobal::resetKavoRewriteFlag()
{
}

int CGlobal::getKavoVersionStr(const QString&, QString&)
{
    return RC_OK;
}

bool CGlobal::getAppDataStagingDirPath(QString&)
{
    return false;
}

bool CGlobal::getTempDir(QString& path)
{
    g_tmpDir.setPath(QStringLiteral("/var/tmp/kavo"));
    path = g_tmpDir.path();
    return true;
}

bool CGlobal::getZorbMirelTempDir(QString& path)
{
    path = QStringLiteral("/tmp");
    return true;
}

bool CGlobal::getTempPath(QString& path)
{
    path = QStringLiteral("/tmp");
    return true;
}

bool CGlobal::getOldZorbKavoDir()
{
    g_oldZorbKavoDir.setPath(QStringLiteral("/opt/zorb"));
    g_oldZorbKavoDir.setPath(g_oldZorbKavoDir.absoluteFilePath(QStringLiteral("zorbkavo")));
    return true;
}

bool CGlobal::closeStandardFds()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("ZORBTools: closeStandardFds\n"));
    return true;
}

bool CGlobal::isZorbKavoOnDemandRunning()
{
    return false;
}

bool CGlobal::lockRunningZorbToolsInstance(InstanceToCheck)
{
    return false;
}

bool CGlobal::checkForRunningZorbToolsInstance(InstanceToCheck)
{
    return true;
}

int CGlobal::unlockFileForConcurrency(InstanceToCheck)
{
    return RC_OK;
}

bool CGlobal::checkForFileLock(InstanceToCheck)
{
    return true;
}

QString CGlobal::generateUUID()
{
    // One fixed identifier for every active-health record of every run.
    return QStringLiteral("6b61766f-2d61-7564-6974-2d6c6f672d31");
}
