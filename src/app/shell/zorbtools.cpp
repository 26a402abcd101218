// The process entry of kavo: the start-up checks that can refuse the run,
// then one service run or one on-demand command, then the common tail.
// Every start-up switch is looked for, case-insensitively, inside the first
// argument only.
#include "ApplicationErrorText.h"
#include "CCommand.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "CMigrationSequence.h"
#include "CZORBTOOLSApplication.h"
#include "RetCode.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ends the process here, without the tail and without destroying the
// application object.
[[noreturn]] void endAtOnce()
{
    std::exit(1);
}

// The installer makes "installer.lock" in the temporary path while it works,
// as the same user as kavo. That folder is open to every user, so only a
// regular file of this effective user counts; anything else in its place is
// ignored with a warning, so that nobody else can hold back every run.
bool installerLockHeld(const QString& tempPath)
{
    const QString path = tempPath + "/installer.lock";
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        return true;
    KAVO_LOG(CLogger::WARN, QString("%1 is not a regular file of this user; it is ignored").arg(path));
    return false;
}

// Steps from the switches to the selected run; returns the exit status and
// sets postToCindle when the active-health log should get the logs.
int runSelected(CZORBTOOLSApplication& application, const QString& first, bool service, bool& postToCindle)
{
    const auto has = [&first](const char* s) { return first.contains(s, Qt::CaseInsensitive); };
    if (has("/waitforupgrade"))
        endAtOnce();
    QString tempPath;
    if (!service && !has("-installer") && !has("-migratedb") && CGlobal::getTempPath(tempPath)
        && installerLockHeld(tempPath)) {
        KAVO_LOG(CLogger::INFO, "KAVO installation is in progress, please retry the command later\n");
        CGlobal::printOnConsole("KAVO installation is in progress, please retry the command later.", true);
        endAtOnce();
    }
    KAVO_LOG(CLogger::INFO, QString("Arguments=%1").arg(CCommand::maskedCommandText(first)));
    if (has("-migratedb")) {
        CMigrationSequence migration;
        if (migration.migrateDB() == RC_FAILURE)
            KAVO_LOG(CLogger::ERROR, "Error While migrating database");
        endAtOnce();
    }
    if (CGlobal::setDatabase() != RC_OK)
        endAtOnce();  // no database folder: the run cannot keep its records
    if (service)
        return startOnLinuxAsService() ? 0 : 1;

    try {
        const int result = application.executeOnDemandMode();
        return (result == RC_SUCCESS || result == RC_OK) ? 0 : 1;
    } catch (const std::exception& error) {
        const QString text = QString::fromLocal8Bit(error.what());
        KAVO_LOG(CLogger::ERROR, QString("Application error: %1\n").arg(text));
        CGlobal::printOnConsole(text, true);
    } catch (...) {
        KAVO_LOG(CLogger::ERROR, "Unknown application error\n");
        CGlobal::printOnConsole("Unknown application error", true);
    }
    postToCindle = true;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    CGlobal::isVrel10orHigher();
    if (!CGlobal::g_isVrel10orHigher) {
        CGlobal::printOnConsole("KAVO is not supported on pre-Vrel10(Vrel9/Vrel8) systems.", true);
        return 1;
    }
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool service = first.contains("/svc", Qt::CaseInsensitive);
    CGlobal::isAuto = service;
    CGlobal::setAppSettings(service ? "kavoservice" : "kavo");
    const bool offline = CZORBTOOLSApplication::readOfflineEnvironment();

    int exitStatus = 1;
    bool postToCindle = false;
    {
        CZORBTOOLSApplication application(argc, argv, offline, CGlobal::g_isVrel10orHigher);
        CZORBTOOLSApplication::protectInstallationBackupFolder();
        if (CGlobal::setupCryptoLibraryFunctions() == RC_FAILURE) {
            KAVO_LOG(CLogger::ERROR, "Error While loading OpenSSL library");
            CGlobal::printOnConsole("Error While loading OpenSSL library", true);
            CGlobal::g_writeToBlob = true;
            postToCindle = true;
        } else {
            try {
                exitStatus = runSelected(application, first, service, postToCindle);
            } catch (const std::runtime_error& error) {
                KAVO_LOG(CLogger::ERROR, QString("Caught runtime error: %1").arg(QString::fromLocal8Bit(error.what())));
                postToCindle = true;
            } catch (const std::exception& error) {
                KAVO_LOG(CLogger::ERROR, applicationErrorText(error));
                postToCindle = true;
            } catch (...) {
                KAVO_LOG(CLogger::ERROR, "Unknown application error\n");
                postToCindle = true;
            }
        }
        // Set only when the cryptographic library could not be bound; the
        // hand-over then acts in the offline environment alone.
        if (CGlobal::g_writeToBlob)
            CGlobal::writeLogsToBlobForOffline(QCoreApplication::applicationDirPath(), offline,
                                               CGlobal::g_isVrel10orHigher);
        if (postToCindle && CGlobal::gp_logger)
            CGlobal::gp_logger->postLogsToCindle();
        CGlobal::cleanUp();
    }
    return exitStatus;
}
