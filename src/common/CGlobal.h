#pragma once
// The process-wide state of kavo and the static helpers every subsystem uses.
// CGlobal is never instantiated: every member is static. Operations report
// failure through their result only (bool true on success, int 0 on success)
// and raise nothing.
#include "CClockTimer.h"
#include "RetCode.h"

#include <QDateTime>
#include <QDir>
#include <QString>

#include <cstddef>

class CLogger;
struct evp_cipher_ctx_st;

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
    // Content and permissions into a new target; never replaces one unless
    // overwrite removes it first. copyFolder copies each file through it.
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
    // True only when the RSA signature (SHA-512, PKCS #1 v1.5) in the
    // signature file compSigPath verifies, under the public key in
    // publicKeyPath (SubjectPublicKeyInfo when subjectPublicKeyInfo is set,
    // else PKCS #1), over the file's signed block followed by the first
    // 32 MiB of fileToBeVerified. Every failure is logged; nothing is thrown.
    static bool verifyHashSignature(const QString& fileToBeVerified, const QString& compSigPath,
                                    const QString& publicKeyPath, bool subjectPublicKeyInfo);

    // ---- AES-CBC, hex and Base64 (src/security) ---------------------------
    // Keys enter as hex text, ciphertext leaves as lower-case hex text. Two
    // forms, both AES-CBC with one fixed initialisation vector and none of
    // the library's own padding (L input bytes, p pad bytes of value p):
    //   AES-256 (stored secrets): input, then p = 32 - L % 32 bytes unless
    //     L % 32 == 0 (then none); L + p bytes.
    //   AES-128 (the engine's input file): a leading 16-byte block of
    //     value p, input, then p = 16 - L % 16 bytes unless L % 16 == 0;
    //     16 + L + p bytes.
    // The pad is not checked on decryption: a plaintext whose last byte b is
    // 1 to 31 loses b bytes, so a text of a multiple of 32 bytes ending in
    // such a byte comes back shorter (stored data relies on the format).
    // Key texts shorter than the key (64 or 32 hex characters) are refused;
    // characters beyond it are ignored. Buffers from the byte-level
    // functions are new[] (release with delete[]), Base64 texts malloc'ed
    // (release with free). Callable from any thread once the library is bound.

    // The value 0 to 15 of a hex digit (either case); 0 for any other character.
    static int charTohexLookup(char digit);
    // "0" to "9", "a" to "f" for 0 to 15.
    static char hexToCharLookup(int value);
    // 2 x length lower-case hex characters (no NUL); length becomes 2 x
    // length. Null (length 0) for null data or a negative length.
    static char* hexEncode(const char* data, long& length);
    // length / 2 bytes (an odd last character is ignored); length becomes
    // length / 2. Null (length 0) for a null text or a negative length.
    static char* hexDecode(const char* text, long& length);

    // Prepare a context (from the library or held by the caller, zeroed)
    // for one direction and key size with the fixed initialisation vector
    // and the library's padding off; true when the library accepted it.
    static bool evp_aes_encrypt128_init(unsigned char* key, evp_cipher_ctx_st* context);
    static bool evp_aes_decrypt128_init(unsigned char* key, evp_cipher_ctx_st* context);
    static bool evp_aes_encrypt256_init(unsigned char* key, evp_cipher_ctx_st* context);
    static bool evp_aes_decrypt256_init(unsigned char* key, evp_cipher_ctx_st* context);
    // Restart the prepared context at the initialisation vector and run the
    // whole input through it, final call included: a new buffer with
    // *length set to what the library reports in all; null on failure.
    static char* evp_aes_encrypt_any_cbc(evp_cipher_ctx_st* context, const unsigned char* data, int* length);
    static char* evp_aes_decrypt_any_cbc(evp_cipher_ctx_st* context, const unsigned char* data, int* length);

    // Byte-level forms: `length` bytes of data in, `out` a new buffer of
    // `length` bytes; true when `out` is set. On false `out` is null and
    // `length` 0. Decryption wants a multiple of 32 bytes.
    static bool cbcEncrypt256(const char* data, const char* hexKey, char*& out, long& length);
    static bool cbcDecrypt256(const char* data, const char* hexKey, char*& out, long& length);
    static bool cbcEncrypt(const char* data, const char* hexKey, char*& out, long& length);

    // Text-level forms; `out` is written only on success.
    // The AES-256 form of the text's UTF-8 bytes (or of the bytes the hex
    // text stands for, with dataIsHex); false and INFO "Encryption failed".
    static bool encryptAES256(const QString& data, const QString& hexKey, QString& out, bool dataIsHex);
    // The text up to its first zero byte, as UTF-8 (or, with outputAsHex,
    // every decrypted byte as hex, pad included: a wrapped key comes back
    // whole); false and INFO "Decryption failed.".
    static bool decryptAES256(const QString& hexData, const QString& hexKey, QString& out, bool outputAsHex);
    // The AES-128 form of the text's Latin-1 bytes; 0, or 1 for an empty
    // key (no message) or a failure (INFO "Data encryption failed").
    static int encrypt(const QString& data, QString& out, const QString& hexKey);

    // A random non-zero byte in the low 8 bits, from the channel library's
    // DRBG or the kernel's generator, never from rand(); 0 only when
    // neither answers.
    static int randomByte();

    // mbed TLS's Base64 contract: with a null or too small dst the needed
    // size is reported in olen; 0, or -1 for every error. Decoding skips
    // line ends (LF, CR LF) and spaces before a line end or at the end; a
    // space inside a line, a character outside the alphabet, more than two
    // "=" or data after "=" is an error.
    static int mbedtls_base64_encode(unsigned char* dst, size_t dlen, size_t* olen,
                                     const unsigned char* src, size_t slen);
    static int mbedtls_base64_decode(unsigned char* dst, size_t dlen, size_t* olen,
                                     const unsigned char* src, size_t slen);
    // prefix (when not null) and the Base64 of the data, NUL-terminated;
    // null for length 0.
    static char* base64Encode(const unsigned char* data, unsigned long length, const char* prefix);
    // The decoded bytes (NUL-terminated beyond outLength); null, with
    // outLength 0, when the text is not Base64 or decodes to nothing.
    static unsigned char* base64Decode(const char* text, unsigned long length, unsigned long* outLength);

    // ---- Login scrambling (src/security) ----------------------------------
    // Hides a login held in memory and detects damage; no encryption. The
    // channel library keeps its own copy of a login in the same form.
    // Null for a null or empty text.
    static char* encodeCredentialData(const char* text);
    // The restored text; null for a null, damaged or foreign text.
    static char* decodeCredentialData(const char* scrambled);

    // ---- Host interaction: pid file, child processes, zip archives, ----
    // ---- folders, host facts, virtual-media mounts (host helpers) -------
    // Service pid file "/var/run/kavod.pid" (CGlobalPidFile.cpp). The
    // writer holds an exclusive lock on the file until it deletes it or
    // ends; a file nobody holds was left behind by a service that is gone.
    // False, changing nothing, while another process holds the file there.
    static bool writeLinuxServicePidToFile();
    // The first line's decimal number, trimmed; false (pid untouched) for
    // no file or no number.
    static bool readLinuxServicePidFile(int& pid);
    // Removes the pid file while it is the one this process wrote and
    // holds; a file another put in its place stays.
    static void deleteLinuxServicePidFile();
    // True while a process holds the lock of the pid file.
    static bool isLinuxServicePidFileHeld();
    // The process that holds the exclusive lock of the pid file, as
    // /proc/locks names it; 0 when it names none (nobody holds it, or the
    // holder cannot be seen from here: another pid namespace); -1 when the
    // host has no such list to read.
    static qint64 linuxServicePidFileHolder();
    // Removes a pid file nobody holds (left by a service that is gone),
    // holding its lock meanwhile so that no start puts a file there that is
    // then removed; true when one was removed.
    static bool removeUnheldLinuxServicePidFile();
    // Database location: points the connection pool at "kavo.pdb" in the
    // folder 2_4_0_0 of g_engineTmpDir and creates or upgrades the tables; 0
    // on success, 1 when the folder cannot be made. Defined by the object
    // store (src/store/CGlobalDatabase.cpp): a program that calls it links
    // kavo_store.
    static int setDatabase();
    // The offline hand-over of the logs: when `write` is set (the program
    // entry passes the offline-environment flag), the engine's and the
    // program's logs are gathered from the staging folder of g_engineTmpDir
    // into the controller's BLOB store with the prefix "Error", through a
    // REST adapter of its own; nothing is reported back. Defined by the
    // controller library (src/controller/CGlobalOfflineLogs.cpp).
    static void writeLogsToBlobForOffline(QString applicationDirectory, bool write, bool vrel10OrHigher);

    // Child processes and shell commands (CGlobalProcess.cpp). Time-outs in
    // milliseconds on the process clock. The runProcess family answers true
    // when the child started and ended within the time-out (any exit code);
    // on false the output parameters are untouched and no process of the
    // run is left. Outputs are trimmed. A child ended by a signal has the
    // exit code -1.
    // Full form: writes input and a line feed to standard input; a non-empty
    // engine root sets MIREL_ROOT (unbranded) or ZORBMIREL_ROOT for the child.
    static bool runProcess(const QString& workingDir, const QString& program,
                           const QStringList& arguments, const QByteArray& input,
                           QByteArray& standardOutput, QByteArray& standardError, int& exitCode,
                           int timeoutMs, const QString& engineRootDir, bool unbrandedEngine);
    static bool runProcess(const QString& workingDir, const QString& program,
                           const QStringList& arguments, QByteArray& standardOutput,
                           QByteArray& standardError, int& exitCode, int timeoutMs);
    // Standard error merged into `output`; `error` is set empty.
    static bool runProcess(const QString& workingDir, const QString& program,
                           const QStringList& arguments, QByteArray& output, QByteArray& error,
                           int timeoutMs);
    static bool runProcess(const QString& workingDir, const QString& program,
                           const QStringList& arguments, QByteArray& standardOutput, int timeoutMs);
    // The child sees TERM=vt100.
    static bool runProcess(const QString& workingDir, const QString& program,
                           const QStringList& arguments, int timeoutMs);
    // How a run of runChildProcess ended.
    enum ChildOutcome { ChildNotStarted = 0, ChildTimedOut = 1, ChildEnded = 2 };
    // Standard error merged into `output`, for callers that report a start
    // failure and a time-out apart; `output` and `exitCode` are set only
    // when the child ended. No process of the run is left.
    static ChildOutcome runChildProcess(const QString& workingDir, const QString& program,
                                        const QStringList& arguments, QByteArray& output, int& exitCode,
                                        int timeoutMs);
    // Output to /dev/null; the child outlives the program.
    static bool runProcessDetached(const QString& workingDir, const QString& program,
                                   const QStringList& arguments, qint64& pid);
    // system(): the exit status, the terminating signal, 1 when no shell ran.
    static int executeSystemCommand(const QString& commandLine, bool log);
    // Runs the command line with its output to outputFile (one quoted word)
    // and reads that file; false when it cannot be read.
    static bool execute(const QString& commandLine, QByteArray& output, const QString& outputFile,
                        bool remove);
    // "sh -c" within 30 s; true for exit code 0 with output.
    static bool execCmdWithOutput(const QString& commandLine, QByteArray& output);
    // Appends the simplified non-empty lines; 0 when the list then holds any.
    static int readLinuxFile(const QString& path, QStringList& lines);
    // False for an id of 0 or below, one beyond pid_t and for no such process.
    static bool isProcessRunning(qint64 pid);
    // Whether a process id that outside input names (a namespace member, a
    // file) can be one of a process the program started: 2 up to the host's
    // largest, /proc/sys/kernel/pid_max (the largest pid_t where the host
    // does not tell). Process 1 is the host's init, no one's child.
    static bool isChildProcessId(qint64 pid);
    static bool checkInstanceisRunninginLinux(const QString& processName);
    static bool checkForRunningZorbMirelInstance();
    static bool checkZorbKavoInstanceisRunninginLinux(int& serviceCount, int& onDemandCount);
    static bool isZorbKavoServiceRunning();

    // Zip archives (CGlobalZip.cpp). 0 on success, 1 on failure.
    // Extracts every entry below targetFolder; refuses (1) an archive with
    // an entry leading out of it, a link entry, an over-long name or content
    // that fails its checksum, and writes nothing outside it.
    static int unzipComponent(const QString& archivePath, const QString& targetFolder);
    // The whole file as bytes in a malloc'ed buffer the caller frees.
    static int readFromZipFile(const QString& path, char** buffer, int& length);
    // The one *.zip besides "metadata.zip" in the folder.
    static int getBundleZip(const QString& componentFolder, QString& fileName);

    // Folder copy, clean-up and sizes (CGlobalFolders.cpp). Hidden entries
    // are never listed; symbolic links inside a tree are never followed.
    // With timeoutMs above 0, g_timer is read after every tenth entry; once
    // it shows more than timeoutMs nothing further is copied, and the copy
    // is a failure when entries were left.
    static bool copyFolder(const QString& source, const QString& target,
                           const QStringList& nameFilters, bool recursive, bool makeExecutable,
                           bool removeSource, const QStringList& exclusions, int timeoutMs);
    static bool removeFolder(const QString& folder);
    static bool clearFolder(const QString& folder);
    static bool removeZorbmirelDir(bool useTempPath);
    static void getZorbMirelFilesSize(const QString& folder, const QStringList& nameFilters,
                                      quint64& total);
    static bool getFreeDiskSpace(const QString& path, quint64& freeBytes);

    // The staging directory, from which root runs what it downloads and
    // stages (CGlobalStagingDirectory.cpp): the one rule for a folder kavo
    // may create, make private, empty, fill, run from and delete in
    // (StagingFolder.h, which also holds the folder open for the work that
    // deletes). Both answer false with `error` set to a sentence naming the
    // path and the reason, and a refused folder is left as it is.
    // The judgment, which changes nothing: refuses a name that cannot be a
    // path (empty, relative, a control character, too long, "/", a ".."
    // part), a name the staging-folder names refuse as given or as resolved
    // (the host's system folders, kavo's own, a datastore's root or above,
    // /tmp, /var/tmp and /scratch themselves: StagingFolderNames.h), a link
    // at the path, a folder or link on the way that another user owns or
    // that group or others may write (a sticky folder of root or of this
    // user, such as /tmp, excepted), an existing folder of another user or
    // that group or others may write, and one that holds files but not
    // kavo's marker (the defaults excepted). A missing folder passes on its
    // name and the way to it; a file at or above the path only keeps
    // prepareStagingDirectory from making it.
    static bool checkStagingDirectory(const QString& path, QString& error);
    // checkStagingDirectory, then creates the folder and its missing parents
    // (0700), judges it again, marks it as kavo's and makes it 0700.
    static bool prepareStagingDirectory(const QString& path, QString& error);

    // Host facts (CGlobalHostFacts.cpp).
    static void isVrel10orHigher();
    static bool getOSDetails(QString& name, QString& version);
    static bool getLastBootTime(QDateTime& bootTime);
    static bool isVeskDriverAvailable();
    static RetCode readMirelVersion(const QString& engineFolder, QStringList& versions);
    static QString extractFennicPathFromURI(const QString& uri);
    static void maskUsernameAndPassword(QString& uri);

    // Virtual-media mounts at "/media/zorbkavovmediaiso" (CGlobalMounts.cpp).
    static void getCDROMDevicesOnLinux(QStringList& devices);
    static int isVMediaDevice(QString& device);
    static int mountNewDeviceOnLinux(const QString& devicePath);
    static bool unMountNewDeviceOnLinux(const QString& mountPoint);

private:
    // Never instantiated.
    virtual void noInstances() = 0;
};
