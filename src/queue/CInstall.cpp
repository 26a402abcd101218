/*
 * Takes one downloaded zip from unpacking to removal. deployVMwareComponent checks the file name,
 * has getOfflineBundleZip dig through nested zips until a program or an accepted bundle turns up,
 * and passes the find to runProgram or runBundle. A program reports through its exit status and
 * the shared log, a bundle through the console text that the parser reads. Both give a status and
 * a result name, from which the log text and the audit event are made before cleanUp removes the
 * files. The mapReturnCode pair and generateComponentLogFile stand apart from that path.
 */
#include "CInstall.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "GlobalConstants.h"
#include "HostCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The innermost zip that may still be unpacked is the third.
const int kNestingLimit = 4;
const int kAllowedNesting = 3;
// The exit status of a program that could not be started, as a shell reports it.
const int kNotStarted = 127;

// Removes every occurrence of the part, not just the ending, and minds upper and lower case:
// "a.zip.zip" without ".zip" is "a", while "a.ZIP" stays as it is.
QString without(QString text, const char* part)
{
    return text.remove(QLatin1String(part));
}

// The folder a zip is unpacked into: beside it, named without ".zip".
QString extractionFolder(const QString& folder, const QString& zip)
{
    // A name with no ".zip" in it gives the path of the file itself, so the mkdir in
    // getOfflineBundleZip fails when that file is there.
    return QDir(folder).absoluteFilePath(without(zip, ".zip"));
}

// Owner-execute only (0100) for every direct entry of the folder but the
// hidden ones; the unpacker lays no links, and a link is left alone.
void makeExecuteOnly(const QString& folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QByteArray path = QFile::encodeName(QDir(folder).absoluteFilePath(entry));
        // lstat looks at the entry itself, not at what it points to; chmod would follow a link and
        // change a file elsewhere.
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && !S_ISLNK(info.st_mode))
            ::chmod(path.constData(), S_IXUSR);
    }
}

// Keeps backspace, tab, line feed, vertical tab and carriage return of the
// control characters, and drops DEL.
QString withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if ((code < 32 && code != 8 && code != 9 && code != 10 && code != 11 && code != 13) || code == 127)
            continue;
        kept += c;
    }
    return kept;
}

// A name that stays inside its folder.
bool isPlainName(const QString& name)
{
    // Without a slash, and being neither "." nor "..", the name can only mean a direct entry of
    // the folder it is joined to. An empty name would mean the folder itself.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

} // namespace

CInstall::CInstall() : m_parser(new CEsxcliOutputParser) {}

CInstall::~CInstall()
{
    delete m_parser;
}

int CInstall::deployVMwareComponent(QString location, QString fileName, QStringList parameters, bool,
                                    QString& installLog, QString& updateResult, long long&)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Deploying component %1 at location %2 with parameters %3")
                                .arg(fileName, location, parameters.join(QLatin1Char(' '))));
    // The location is the staging folder, and what unpacks, runs and cleans
    // up in it (esxcli and the component's program among them) goes by path:
    // the queued pass had the folder pass its rule, which leaves nobody but
    // root and this user able to change the way to it. The name and its
    // extraction folder must stay inside the location, or the clean-up would
    // reach beyond it.
    if (!isPlainName(fileName) || !isPlainName(without(fileName, ".zip"))) {
        // Nothing has been unpacked yet, so this return skips cleanUp, which would build its paths
        // from the very name refused here. A file called just ".zip" ends here too, because its
        // extraction folder would have an empty name.
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The component file name %1 is not a plain file name").arg(fileName));
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    // These copies are changed by the search to point at what it found; location and fileName must
    // keep the downloaded zip, as cleanUp needs both at the end.
    QString name = fileName;
    QString folder = location;
    if (!getOfflineBundleZip(name, folder)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Failed to get the bundle zip from the component %1 located at %2").arg(name, folder));
        // A failed search can leave folders from the levels it had already unpacked, so the
        // clean-up is needed here as well.
        cleanUp(location, fileName);
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component bundle identified is %1 at location %2").arg(name, folder));
    const bool program = name.trimmed().endsWith(QLatin1String(".vmexe"), Qt::CaseInsensitive);
    // "cp1.zip" loses "zip" and gains "log", giving "cp1.log" in the folder of the program or
    // bundle.
    const QString logFile = QDir(folder).absoluteFilePath(without(fileName, "zip") + QStringLiteral("log"));
    // This pair stands when a run returns early without setting it: 100 is mapped to Failed, and
    // the name says the update failed.
    int status = 100;
    QString resultName = UpdateFailed;
    QString console;
    const int result = program ? runProgram(folder, name, parameters, fileName, logFile, status, resultName)
                               : runBundle(folder, name, parameters, logFile, console, status, resultName);
    commonExitStatus exitStatus = Failed;
    // The log text and the event carry this reduced value, not the raw status: 1 stays 1, but a
    // status of 6 is written as "Return Code : -1". The caller still gets the run's own result.
    mapESXiReturnCode(status, exitStatus);
    // An installer's output need not end its last line; the return code
    // still starts a line of its own.
    if (!console.isEmpty() && !console.endsWith(QLatin1Char('\n')))
        console += QLatin1Char('\n');
    installLog = program ? getCompUpdateLog()
                         : LOG_ENTRY_TAG + QStringLiteral("\nComponent name : %1\n").arg(fileName) + console
                               + QStringLiteral("Return Code : %1").arg(int(exitStatus)) + LOG_END_TAG;
    updateResult = resultName;
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(installLog, int(exitStatus), fileName, true, 3, 1);
    // Comes last because the run's log file lies in the extraction folder; its text must have been
    // read before the folder goes.
    cleanUp(location, fileName);
    return result;
}

int CInstall::runProgram(const QString& folder, const QString& program, const QStringList& parameters,
                         const QString& fileName, const QString& logFile, int& status, QString& name)
{
    QStringList arguments = parameters;
    // Passed parameters replace the defaults here, whereas runBundle adds them to its own.
    if (arguments.isEmpty()) {
        arguments = gFwZIPExecParams.split(QLatin1Char(' '));
        KAVO_LOG(CLogger::INFO, QStringLiteral("Setting the default hw component parameters %1")
                                    .arg(arguments.join(QLatin1Char(' '))));
    } else {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Setting the passed parameters %1").arg(arguments.join(QLatin1Char(' '))));
    }
    // Must come before the program starts: the new entry tag marks where this run's log begins,
    // and getCompUpdateLog later cuts at the last tag. Without it the text of an earlier component
    // could be taken for this one's.
    if (configureComponentLog(fileName) != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to configure component log"));
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    const QString path = QDir(folder).absoluteFilePath(program);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Deploying component (%1) using command (%2)")
                                .arg(program, HostCommand::text(path, arguments)));
    QByteArray output;
    // Set before the run so that a program that never starts leaves 127 behind. The result of run
    // itself is not looked at; the status alone carries the outcome.
    status = kNotStarted;
    HostCommand::run(folder, path, arguments, QString(), output, status);
    m_parser->clearResults();
    // No output is parsed for a program. The parser only turns the exit status into a name, so 1
    // gives "SystemResetRequired" and 127, having no row of its own, gives "UpdateFailed".
    m_parser->calculateMessageId(status, name);
    if (!HostCommand::writeNewFile(logFile, getCompUpdateLog().toUtf8()))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to write the component log %1").arg(logFile));
    return status;
}

int CInstall::runBundle(const QString& folder, const QString& bundle, const QStringList& parameters,
                        const QString& logFile, QString& console, int& status, QString& name)
{
    QStringList arguments = gSwZIPExecParams.split(QLatin1Char(' '));
    if (parameters.isEmpty())
        KAVO_LOG(CLogger::INFO, QStringLiteral("Setting the default sw component parameters %1")
                                    .arg(arguments.join(QLatin1Char(' '))));
    else
        KAVO_LOG(CLogger::INFO, QStringLiteral("Appending passed parameters to defualt sw component parameters %1")
                                    .arg(parameters.join(QLatin1Char(' '))));
    const QString path = QDir(folder).absoluteFilePath(bundle);
    // The passed parameters go between the defaults and "-d", so that the bundle path directly
    // follows its option.
    arguments << parameters << QStringLiteral("-d") << path;
    const QString program = QStringLiteral("esxcli");
    KAVO_LOG(CLogger::INFO, QStringLiteral("Deploying component (%1) using command (%2)")
                                .arg(path, HostCommand::text(program, arguments)));
    QByteArray output;
    // The exit code of esxcli is taken but not used; the outcome is read from the text it printed.
    int unused = 0;
    HostCommand::run(folder, program, arguments, logFile, output, unused);
    QByteArray read;
    // The log file is the source of the console text. If it cannot be read, console stays empty
    // and the caller's starting status and name remain.
    if (!HostCommand::readFile(logFile, read)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to read from console log file : [%1]").arg(logFile));
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    console = QString::fromUtf8(read);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Console output is : [%1]").arg(console));
    m_parser->clearResults();
    // Parsed into locals first, so that a failed parse leaves the caller's 100 and "UpdateFailed"
    // in place instead of a half-read result.
    int parsedStatus = 0;
    QString parsedName;
    if (m_parser->process(console, CEsxcliOutputParser::EsxcliInstall) != RC_OK
        || m_parser->getDeployResults(parsedStatus, parsedName) != RC_OK) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Processing esxcli console output failed"));
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    status = parsedStatus;
    name = parsedName;
    // A status of 100 can still arrive from a successful parse, as with an untrusted signer; its
    // name is passed on while the call reports an exception. Other parsed outcomes return RC_OK
    // even if the installation failed, for example 6 with "UpdateDependencyFailure".
    return status == 100 ? RC_VANTOR_QUEUED_ITEM_EXCEPTION : RC_OK;
}

bool CInstall::getOfflineBundleZip(QString& name, QString& location)
{
    // Built from the downloaded zip's name and looked for at every level: for "cp1.zip" it is
    // "cp1.vmexe", even inside an inner zip with another name.
    const QString program = without(name, "zip") + QStringLiteral("vmexe");
    QString zip = name;
    QString folder = location;
    // Each round unpacks one zip into a folder inside the previous one, so removing the outermost
    // folder removes them all. Rounds 1 to 3 unpack; round 4 gives up before touching its zip.
    // name and location are assigned only on success, which keeps the log messages and the
    // caller's values on the original zip.
    for (int level = 1;; ++level) {
        if (level == kNestingLimit) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Component %1 at location %2 has %3 number zip nesting levels, expected zip "
                                    "nesting level is %4")
                         .arg(name, location)
                         .arg(kNestingLimit)
                         .arg(kAllowedNesting));
            return false;
        }
        const QString extracted = extractionFolder(folder, zip);
        // mkdir also fails when the folder already exists, so leftovers of an earlier attempt are
        // not mixed with the new contents.
        if (!QDir().mkdir(extracted)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to create a sub directory %1 inside %2 directory %2")
                                         .arg(QFileInfo(extracted).fileName(), QDir(folder).absolutePath()));
            return false;
        }
        const QString zipPath = QDir(folder).absoluteFilePath(zip);
        if (CGlobal::unzipComponent(zipPath, extracted) != RC_OK) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("Failed to unzip the component %1 to directory %2").arg(zipPath, extracted));
            return false;
        }
        const QFileInfo found(QDir(extracted).absoluteFilePath(program));
        // The program is looked for first and wins over a bundle in the same folder. A symbolic
        // link is not accepted, since it could lead to a file outside the unpacked contents.
        if (found.isFile() && !found.isSymLink()) {
            makeExecuteOnly(extracted);
            name = program;
            location = extracted;
            return true;
        }
        QString bundle;
        if (CGlobal::getBundleZip(extracted, bundle) != RC_OK) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable find bundle zip file at location[%1]").arg(extracted));
            return false;
        }
        // A zip that esxcli does not accept as a bundle is treated as another wrapper and unpacked
        // in the next round.
        if (isOfflineBundle(extracted, bundle)) {
            name = bundle;
            location = extracted;
            return true;
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("Zip file [%1] is not a bundle zip file")
                                    .arg(QDir(extracted).absoluteFilePath(bundle)));
        zip = bundle;
        folder = extracted;
    }
}

bool CInstall::isOfflineBundle(const QString& folder, const QString& zip)
{
    const QString program = QStringLiteral("esxcli");
    QStringList arguments = validateVIBCommand.split(QLatin1Char(' '));
    // The command's first word is dropped because the program is handed to run separately from its
    // arguments.
    arguments.removeFirst();
    arguments << QDir(folder).absoluteFilePath(zip);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Running command [%1] to validate the bundle file")
                                .arg(HostCommand::text(program, arguments)));
    const QString logFile = QDir(folder).absoluteFilePath(without(zip, ".zip") + QStringLiteral("_validate.log"));
    QByteArray output;
    int exitCode = -1;
    // Both must hold: the command ran, and it exited with 0. The starting value -1 keeps an exit
    // code that was never set from passing as acceptance.
    return HostCommand::run(folder, program, arguments, logFile, output, exitCode) && exitCode == 0;
}

void CInstall::cleanUp(const QString& location, const QString& fileName)
{
    // A failed removal is logged and nothing more; it does not change the result of the
    // installation.
    if (!CGlobal::deleteFile(QDir(location).absoluteFilePath(fileName)))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to remove the file %1").arg(fileName));
    const QString extracted = extractionFolder(location, fileName);
    const QFileInfo info(extracted);
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well to
    // have such a link removed too.
    if ((info.exists() || info.isSymLink()) && !CGlobal::removeFolder(extracted))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to remove the folder %1").arg(extracted));
}

int CInstall::configureComponentLog(const QString& source)
{
    int result = RC_OK;
    const QString folder = QFileInfo(OMBRA_LOG_FILE).absolutePath();
    if (!QDir().mkpath(folder)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to create directory path %1.").arg(folder));
        // The file is still tried after this, but the failure is kept for the return value, and
        // runProgram then does not start the program.
        result = RC_FAILURE;
    }
    // Opened by descriptor because O_NOFOLLOW makes the open fail if the log is a symbolic link.
    // O_APPEND keeps the earlier entries and puts the new tag after them.
    const int fd = ::open(QFile::encodeName(OMBRA_LOG_FILE).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    QFile log;
    // AutoCloseHandle hands the descriptor over to the QFile, which closes it when it goes out of
    // scope; if QFile cannot take it, it is closed by hand below.
    if (fd < 0 || !log.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                            QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to open/create file %1.").arg(OMBRA_LOG_FILE));
        return RC_FAILURE;
    }
    QString entry = LOG_ENTRY_TAG;
    if (source.endsWith(QLatin1String(".rpm"), Qt::CaseInsensitive))
        entry += QStringLiteral("\n\nSource:   %1\nLog Date: %2\n\n")
                     .arg(source, QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    log.write(entry.toUtf8());
    log.flush();
    return result;
}

QString CInstall::getCompUpdateLog()
{
    QByteArray content;
    if (!HostCommand::readFile(OMBRA_LOG_FILE, content))
        return withoutControlCharacters(NO_LOG_TAG);
    const QString text = QString::fromUtf8(content);
    // Searching from the end finds the newest entry. With two tagged entries in the file,
    // everything up to and including the second tag is cut off, and one tag is put back in front.
    const int tag = text.lastIndexOf(LOG_ENTRY_TAG);
    const QString last = tag < 0 ? text : text.mid(tag + LOG_ENTRY_TAG.size());
    return withoutControlCharacters(LOG_ENTRY_TAG + last);
}

int CInstall::generateComponentLogFile(const QString& fileName, const QString& content)
{
    const int zip = fileName.indexOf(QLatin1String(".zip"));
    // Cuts at the first ".zip", so "a.zip.b.zip" gives "a.log"; removing each ".zip" would give
    // "a.b.log".
    const QString base = zip < 0 ? fileName : fileName.left(zip);
    const QString folder = CGlobal::g_engineTmpDir.absoluteFilePath(QStringLiteral("localhost"));
    const QString path = QDir(folder).absoluteFilePath(base + QStringLiteral(".log"));
    // The order matters: the name is checked before the folder is made, and the folder must exist
    // before the file is written.
    if (!isPlainName(base + QStringLiteral(".log")) || !QDir().mkpath(folder)
        || !HostCommand::writeNewFile(path, content.toUtf8())) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Not able to open component log file [%1] to write the log").arg(path));
        return RC_FAILURE;
    }
    return RC_OK;
}

void CInstall::mapESXiReturnCode(int status, commonExitStatus& result)
{
    // The cast relies on the enum giving 0, 1 and 2 to its three non-failure values. A negative
    // status or one above 2 becomes Failed.
    result = status >= 0 && status <= 2 ? commonExitStatus(status) : Failed;
}

void CInstall::mapReturnCode(int status, commonExitStatus& result, QString& name)
{
    mapESXiReturnCode(status, result);
    // Indexed by the enum value, so the order must follow commonExitStatus. Failed is -1 and is
    // caught before the lookup.
    static const QString names[] = {UpdateSuccessOnly, UpdateRebootRequired, UpToDate};
    name = result == Failed ? UpdateFailed : names[result];
}

void CInstall::mapReturnCodeSWRPM(int status, commonExitStatus& result, QString& name)
{
    // The numbers differ from mapReturnCode: here 2 means a reboot is required and 1 is a failure,
    // while there 1 means the reboot and 2 that nothing was to be done.
    switch (status) {
    case 0:
        result = Succeeded;
        name = UpdateSuccessOnly;
        break;
    case 2:
        result = SystemResetRequired;
        name = UpdateRebootRequired;
        break;
    default:
        result = Failed;
        name = UpdateFailed;
        break;
    }
}
