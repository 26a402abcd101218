#pragma once
// The process-wide state of kavo and the static helpers every subsystem uses.
// CGlobal is never instantiated: every member is static. Operations report
// failure through their result only (bool true on success, int 0 on success)
// and raise nothing.
#include "CClockTimer.h"
#include "RetCode.h"

#include <QDir>
#include <QString>

class CLogger;

class CGlobal
{
public:
    // Which instance of the program an instance check is about.
    enum InstanceToCheck { Service = 0, OnDemand = 1 };

    // ---- Process-wide state ----------------------------------------------
    static bool isAuto;              // automatic (service) mode
    static bool g_isVrel10orHigher;  // controller of generation Vrel10 or later
    static bool g_writeToBlob;       // hand the logs to the controller before exit
    static QDir g_engineTmpDir;      // "/var/tmp/kavo" once setTempDir has run
    static QDir g_tmpDir;            // "/var/tmp/kavo" once getTempDir has run
    static QDir g_oldZorbKavoDir;    // the former install folder "/opt/zorb/zorbkavo"
    static QDir g_kavoBinDir;        // folder of the program's own executable
    static CClockTimer g_timer;      // started when staging starts (time budget)
    static QString g_gLogFilepath;   // path and logger key of the main log file
    static CLogger* gp_logger;       // the process-wide logger; null while none
    static int m_fdServiceLockFile;  // instance lock files; never opened
    static int m_fdOnDemandLockFile;

    // ---- Result codes and message IDs ------------------------------------
    // Qualifies code's message ID: "KAVO.2.4.0.<ID>" (prefix "ZORBKAVO" on a
    // controller older than Vrel10). Always 0.
    static int getRedfishMessageID(RetCode code, QString& messageId);

    // ---- Files, strings and console --------------------------------------
    static bool copyFile(const QString& source, const QString& target, bool overwrite);
    static bool deleteFile(const QString& path);
    static bool readFromFile(QString& content, const QString& path);
    static bool writeToFile(QString& content, const QString& path);
    static void printOnConsole(const QString& text, bool newLine = true);
    static void printOnConsoleT(const QString& text);
    // Sleeps once on the process clock; 0 when the whole time passed.
    static int sleep(int milliseconds);
    static bool checkStringWithinSubstrings(QString& text, const QString& start, const QString& end);
    static QString extractStringWithinSubstrings(const QString& text, const QString& start,
                                                 const QString& end);
    static int getch();
    static QString getContentFromConsole(const QString& prompt, bool echo);
    static QString getPassword(const QString& prompt);

    // ---- Directories, versions, modes ------------------------------------
    static bool isAutoMode();
    static bool isKavoSameVersion(const QString& version);
    static bool isKavoRewriteRequested(const QString& version);
    static void resetKavoRewriteFlag();
    static int getKavoVersionStr(const QString& text, QString& version);
    static bool getAppDataStagingDirPath(QString& path);
    static bool setTempDir(const QString& baseFolder);
    static bool getTempDir(QString& path);
    static bool getZorbMirelTempDir(QString& path);
    static bool getTempPath(QString& path);
    static bool getOldZorbKavoDir();
    static bool closeStandardFds();
    static bool isZorbKavoOnDemandRunning();
    static bool lockRunningZorbToolsInstance(InstanceToCheck instance);
    static bool checkForRunningZorbToolsInstance(InstanceToCheck instance);
    static int unlockFileForConcurrency(InstanceToCheck instance);
    static bool checkForFileLock(InstanceToCheck instance);
    static QString generateUUID();

    // ---- Logger set-up ---------------------------------------------------
    static void setAppSettings(const QString& logBaseName);
    static void initializeKavoLogger(const QString& logBaseName);
    static QString getLogFileNameAndDoCleanup(const QString& directory, const QString& logBaseName);
    static void unInitializeKavoLogger();
    static void cleanUp();

    // ---- Cryptographic library (src/security) ----------------------------
    // The candidate libcrypto file names in /lib64 and /usr/lib64, sorted;
    // 0, or 1 with names untouched when there is none.
    static int getOpenSSLLibraries(QStringList& names);
    // Binds the library's functions (COpenSSLFunctions.h) once at start-up;
    // 0 when a library was accepted, 1 when none fits.
    static int setupCryptoLibraryFunctions();

private:
    // Never instantiated.
    virtual void noInstances() = 0;
};
