// The application of one "ApplyUpdate" item, and the settling of an item
// that an earlier run left in progress.
#include "CVantorQueuedUpdateExecutor.h"

#include "CGlobal.h"
#include "CInstall.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CVantorUpdateTask.h"
#include "GlobalConstants.h"
#include "RecordMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Three dotted parts, as checkForUpgrade() compares them: this one counts as 2019, 3 and 0.
const QString kInstalledVersion = QStringLiteral("2019.03.00");
// A result log that still starts with this mark belongs to an item that never got its final
// result; recoverComponentState() looks for it.
const QString kMark = QStringLiteral("!KAVO!");
const int kLogTailBytes = 2048;

// The found flag is dropped, so callers judge the text itself. The record is dereferenced
// unchecked and must not be null.
QString text(const QSharedPointer<CHIntent>& record, const char* name)
{
    bool ok = false;
    return record->gs(QLatin1String(name), ok);
}

// The program's own package.
bool isOwnPackage(const QString& name)
{
    // Runs of white space are reduced to one blank first, so "KAVO   tools" matches too, as does a
    // longer name that contains the words.
    return name.simplified().contains(QLatin1String("Kavo Tools"), Qt::CaseInsensitive);
}

// A repository file name that keeps every path built from it inside the
// staging directory: no folder part, no "..", something left once ".zip"
// is taken out (the unpacking folder's name).
bool isPlainComponentName(const QString& name)
{
    // For example "a.zip" leaves "a" and is accepted, while ".zip" and the empty name leave
    // nothing and are refused.
    QString folder = name;
    folder.remove(QLatin1String(".zip"));
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")) && name != QLatin1String(".")
           && !folder.isEmpty();
}

// Part i of a version, 0 when it is missing or no number.
int versionPart(const QStringList& parts, int i)
{
    // Base 10 is given so that "03" reads as 3 with no octal meaning; "2019.03" therefore equals
    // "2019.03.00".
    bool ok = false;
    const int value = i < parts.size() ? parts.at(i).toInt(&ok, 10) : 0;
    return ok ? value : 0;
}

// The text, or the empty one where it is null (the body leaves out null
// members).
QString orEmpty(const QString& text)
{
    // setBody() tests for null, not for empty, so the literal "" gets the member written where a
    // null text would leave it out.
    return text.isNull() ? QString::fromLatin1("") : text;
}

// The configuration document of a component: Base64 of a JSON object.
QSharedPointer<CHIntent> configurationDocument(const QString& encoded)
{
    // Decoding is strict: one foreign character refuses the whole text instead of being skipped.
    // Characters outside Latin-1 turn into "?" here and are refused the same way.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QSharedPointer<CHIntent>();
    QByteArray bytes = *decoded;
    // The text ends at the first zero byte, so padding behind the JSON does not reach the parser.
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return CHIntent::toHIntentFromJson(QString::fromUtf8(bytes));
}

} // namespace

// Takes one item from its checks through download and installation to the write-back body, which
// it fills but does not send; writeBack() does that. Failures before the installation go through
// failItem(), so the body holds the exception state and a reason before the method returns.
int CVantorQueuedUpdateExecutor::applyUpdateQueueItem(QSharedPointer<CHIntent> item)
{
    const QString exception = CVantorUpdateTask::getStringFromTaskState(CVantorUpdateTask::Exception);
    bool ok = false;
    const QSharedPointer<CHIntent> component = item->gh(QStringLiteral("component"), ok);
    if (!component) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("%1 entry is NULL").arg(QStringLiteral("component")));
        failItem(UpdateBadParameter);
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component Content  : %1").arg(RecordMask::loggable(*component)));
    if (!updatableByAgent(component)) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Component state is set to %1, Component not to be updated by Agent").arg(exception));
        failItem(UpdateBadParameter);
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    const QString fileName = text(component, "filename");
    const QString name = text(component, "name");
    // Must come before the first path is built: the name goes into the download target, the
    // removal of a partial file and the installation.
    if (!isPlainComponentName(fileName)) {
        printUserMessage(QStringLiteral("The component file name (%1) is not a plain file name").arg(fileName), true,
                         true, Error, 0);
        failItem(UpdateBadParameter);
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    // The folder is prepared once and the answer is kept in the pass for later items. After a
    // failure the flag stays false, so the next item tries again.
    if (!pass.stagingReady) {
        QString refusal;
        pass.stagingReady = CGlobal::prepareStagingDirectory(stagingDirectory, refusal);
        if (!pass.stagingReady) {
            printUserMessage(refusal, true, true, Error, 0);
            failItem(UpdateInternalError);
            return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
        }
    }
    printUserMessage(QStringLiteral("Downloading component %1 to staging directory").arg(fileName), true, true,
                     Information, 7);
    // By path into the folder that passed the rule above: nobody but root
    // and this user can change the way to it.
    const QString localPath = QDir(stagingDirectory).absoluteFilePath(fileName);
    if (updateTask->downloadComponent(fileName, localPath) != RC_OK) {
        printUserMessage(QStringLiteral("Downloading component %1 to staging directory failed").arg(fileName), true,
                         true, Error, 0);
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Component state is set to %1, Component download failed").arg(exception));
        // exists() follows links and answers false for one whose target is gone; the second test
        // catches such a leftover.
        const QFileInfo partial(localPath);
        if ((partial.exists() || partial.isSymLink()) && !CGlobal::deleteFile(localPath))
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Failed to delete partially downloaded file %1").arg(partial.absoluteFilePath()));
        failItem(UpdateRepositoryUnavailable);
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    printUserMessage(QStringLiteral("Downloading component %1 to staging directory successful").arg(fileName), true,
                     true, Information, 0);
    // The test respects case, like the removal in isPlainComponentName(), so "a.ZIP" ends here.
    if (!fileName.contains(QLatin1String(".zip"))) {
        printUserMessage(QStringLiteral("The component is not a VMWARE component : %1").arg(fileName), true, true,
                         Error, 0);
        cumulativeFailure = true;
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postEventLog(QStringLiteral("%1 does not apply to VMWARE").arg(fileName), 0, QString(),
                                             false, 3, 1);
        failItem(UpdateInvalidOS);
        return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    }
    const bool ownPackage = isOwnPackage(name);
    if (ownPackage) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Self Update is detected"));
        const QString available = text(component, "version").simplified();
        KAVO_LOG(CLogger::INFO, QStringLiteral("Available version is %1 and Installed version is %2.")
                                    .arg(available, kInstalledVersion));
        // Needs the downloaded file, not just the version: a package of the same version may still
        // ask to be installed again.
        if (!checkForUpgrade(available, kInstalledVersion, localPath)) {
            const QString upToDate =
                QStringLiteral("Component (%1) is already up to date. skipping the update").arg(fileName);
            const QString complete = CVantorUpdateTask::getStringFromTaskState(CVantorUpdateTask::Complete);
            // Counts as a completed item though nothing was installed. The message also serves as
            // the result log, which replaces the in-progress mark.
            setBody(complete, upToDate, UpToDate, false);
            KAVO_LOG(CLogger::INFO, QStringLiteral("Component state to be set to %1").arg(complete));
            KAVO_LOG(CLogger::INFO, QStringLiteral("Component results set to %1").arg(UpToDate));
            printUserMessage(upToDate, true, true, Information, 0);
            if (CGlobal::gp_logger)
                CGlobal::gp_logger->postEventLog(upToDate, 101, QStringLiteral("Application Log"), true, 3, 1);
            return RC_OK;
        }
        // Set before the deployment so that the flag is already stored if replacing this program's
        // own package cuts the run short. completeSelfUpdate() or the exception branch at the end
        // of this method clears it.
        toviInterface().setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), true);
    }
    QStringList parameters;
    const QString executionParameters = text(component, "executionparameters");
    if (!executionParameters.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Execution Parameters is [%1]").arg(executionParameters));
        // Splits at every blank and drops empty pieces; quotes do not group, so a parameter cannot
        // contain a blank. "-a  -b" gives two parameters.
        parameters = executionParameters.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Execution Parameters is empty"));
    }
    const QString configuration = text(component, "configuration");
    // Nothing in this chain stops the item: an unreadable, unsupported or unwritten configuration
    // is logged and the deployment goes on.
    if (configuration.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Component configuration is empty"));
    } else if (const QSharedPointer<CHIntent> document = configurationDocument(configuration); !document) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Component configuration data can not be converted to JSON data"));
    } else if (text(document, "Type").compare(QLatin1String("File"), Qt::CaseInsensitive) != 0) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Only file variable type is supported for component configuration"));
    } else if (!generateComponentConfigFile(document)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Component Configuration file generation failed."));
    }
    printUserMessage(QStringLiteral("Deploying component (%1) with parameters (%2)")
                         .arg(fileName, parameters.join(QLatin1Char(' '))),
                     true, true, Information, 7);
    QString installLog;
    QString resultName;
    long long processId = 0;
    int result = installer->deployVMwareComponent(stagingDirectory, fileName, parameters, false, installLog,
                                                   resultName, processId);
    // A result that names no success fails the item whatever the code: a
    // failed program or bundle must not count as installed.
    if (result != RC_VANTOR_QUEUED_ITEM_EXCEPTION && !isSuccessfulResult(resultName))
        result = RC_VANTOR_QUEUED_ITEM_EXCEPTION;
    QString state;
    // Must follow the correction above, or the state would say complete for a result that names no
    // success.
    convertRetCodeState(result, state);
    // An installation that gave no log or no name still replaces the mark
    // and the result: with empty texts.
    setBody(state, orEmpty(getCompLogFor2048Bits(installLog)), orEmpty(resultName), false);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component state to be set to %1").arg(state));
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component results set to %1").arg(resultName));
    // The component's log file is an extra: failing to write it leaves the item's result
    // unchanged.
    if (installer->generateComponentLogFile(fileName, installLog) == RC_FAILURE)
        KAVO_LOG(CLogger::WARN, QStringLiteral("Writing component log failed for component %1").arg(fileName));
    // Once one component asks for a reboot, later items in this method cannot take the request
    // back.
    if (!cumulativeReboot && resultName.contains(UpdateRebootRequired, Qt::CaseInsensitive))
        cumulativeReboot = true;
    printUserMessage(QStringLiteral("Component (%1) deployment completed with (%2)").arg(fileName, resultName), true,
                     true, Information, 7);
    // A failed update of this program must not stay marked as under way. After a successful one
    // the flag is left set for completeSelfUpdate().
    if (result == RC_VANTOR_QUEUED_ITEM_EXCEPTION && ownPackage) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Setting isselfupdate flag to false as KAVO component went into exception state"));
        toviInterface().setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
    }
    return result;
}

// Closes an update of this program that an earlier run began. The outcome comes from the return
// code text handed to the constructor, the log from the installer.
int CVantorQueuedUpdateExecutor::completeSelfUpdate(QSharedPointer<CHIntent> item)
{
    QString state;
    convertRetCodeState(returnCodeText.toInt(), state);
    const QString log = installer->getCompUpdateLog();
    // The last argument empties the body first, so nothing from another item is sent along.
    setBody(state, getCompLogFor2048Bits(log), UpdateSuccessOnly, true);
    CToviInterface& tovi = toviInterface();
    // Both values are reset together, so isSelfUpdateSet() answers false from here on.
    tovi.setBool(ZORBTOOLS_NS, QStringLiteral("IsSelfUpdate"), false);
    tovi.setInteger(ZORBTOOLS_NS, QStringLiteral("ZORBMIRELPID"), 0);
    const QString fileName = text(item, "Filename");
    if (installer->generateComponentLogFile(fileName, log) == RC_FAILURE)
        KAVO_LOG(CLogger::WARN, QStringLiteral("Writing compont log failed for component %1").arg(fileName));
    // The stored permission replaces the choice given to the constructor.
    rebootWhenRequired = tovi.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("RebootAllowed"));
    return RC_OK;
}

// RC_FAILURE here means that there is nothing to settle: the log lacks the mark and the body stays
// empty. With the mark, leading blanks and case aside, the item is closed as failed.
int CVantorQueuedUpdateExecutor::recoverComponentState(QSharedPointer<CHIntent> item)
{
    writeBackBody->clearHIntent();
    if (!text(item, "resultlog").trimmed().startsWith(kMark, Qt::CaseInsensitive))
        return RC_FAILURE;
    // The null log keeps "ResultLog" out of the body; only the state and the result are set.
    setBody(CVantorUpdateTask::getStringFromTaskState(CVantorUpdateTask::Exception), QString(), UpdateFailed, false);
    return RC_VANTOR_QUEUED_ITEM_EXCEPTION;
}

// Answers true only when the whole content was written. ".." is matched as a whole path segment:
// "/etc/a/../b" is refused, "/etc/a..b" is not.
bool CVantorQueuedUpdateExecutor::generateComponentConfigFile(QSharedPointer<CHIntent> document)
{
    if (!document)
        return false;
    const QString fileName = text(document, "FileName");
    const QString content = text(document, "Content");
    // The controller names where the file goes; it goes only to a plain
    // absolute path, never through a link.
    if (!fileName.startsWith(QLatin1Char('/')) || fileName.split(QLatin1Char('/')).contains(QStringLiteral(".."))
        || QFileInfo(fileName).isSymLink()) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Component configuration file %1 is not an absolute path without \"..\" and link")
                     .arg(fileName));
        return false;
    }
    // The old file has to go because the open below accepts only a new one. If it cannot be
    // deleted, that open fails and the method answers false.
    if (QFileInfo::exists(fileName))
        CGlobal::deleteFile(fileName);
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to create directory for generating component configuration files %1")
                     .arg(fileName));
        return false;
    }
    // O_EXCL makes the call fail if something has taken the name since the checks, O_NOFOLLOW
    // refuses a link, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    QFile file;
    // After a successful open the QFile owns the descriptor and closes it; until then it belongs
    // to this method, hence the explicit close on failure.
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                             QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Unable to open component configuration file for edit %1.").arg(fileName));
        return false;
    }
    const QByteArray bytes = content.toUtf8();
    // Compared in UTF-8 bytes, not characters: "é" must count as 2. A short write answers false.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written;
}

// The first differing part decides, left to right. Against 2019.03.00, "2019.10.00" is newer
// because 10 exceeds 3, and "2018.12.00" is older at the first part already. Parts after the third
// are ignored.
bool CVantorQueuedUpdateExecutor::checkForUpgrade(const QString& available, const QString& installed,
                                                  const QString& packagePath)
{
    const QStringList a = available.split(QLatin1Char('.'));
    const QStringList b = installed.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        if (versionPart(a, i) != versionPart(b, i))
            return versionPart(a, i) > versionPart(b, i);
    }
    // Reached only with equal versions, so a rewrite request cannot bring in an older one. The
    // request is read before the flag is reset, and the reset keeps it from counting for the next
    // package.
    const bool rewrite = CGlobal::isKavoRewriteRequested(packagePath);
    CGlobal::resetKavoRewriteFlag();
    return rewrite;
}

// Every code but the queued-item exception becomes complete, even RC_FAILURE, so a caller must
// turn a failure into that exception first.
void CVantorQueuedUpdateExecutor::convertRetCodeState(int retCode, QString& state)
{
    state = CVantorUpdateTask::getStringFromTaskState(
        retCode == RC_VANTOR_QUEUED_ITEM_EXCEPTION ? CVantorUpdateTask::Exception : CVantorUpdateTask::Complete);
}

QString CVantorQueuedUpdateExecutor::getCompLogFor2048Bits(const QString& text)
{
    // Keeps the end of the log, at one byte per character: of 5000 characters, the last 2048
    // remain, from the 2953rd on. Characters outside Latin-1 become "?".
    QByteArray tail = text.toLatin1().right(kLogTailBytes);
    // Searched in the tail only, so a zero byte earlier in the log has no effect.
    const int end = tail.indexOf('\0');
    if (end >= 0)
        tail.truncate(end);
    return QString::fromLatin1(tail);
}
