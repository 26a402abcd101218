/*
 * Applies a settings file to the controller and, during a self-update or a full import, puts the
 * exported system inventory back. execute() first asks isCommandAllowed, then has SettingsImport
 * parse the file into records and run them through m_setExecutor. The inventory takes a separate
 * path: it is read from the staging directory, stripped and checked before being set. That part
 * follows the settings run whatever its outcome, and reports to the log without changing the
 * command's result.
 */
#include "CImportConfigCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares whole words without regard to letter case: idle matches Idle, but Stage does not match
// Staged.
bool isOneOf(const QString& text, const QStringList& words)
{
    return words.contains(text, Qt::CaseInsensitive);
}

// The whole file when it is a regular file, reached without a link, of at
// most `limit` bytes; false otherwise (a log line says why).
bool readRegularFile(const QString& path, qint64 limit, QByteArray& bytes)
{
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // hanging on a FIFO that has no writer. Type and size are then taken from the descriptor, so
    // they describe the very file being read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        KAVO_LOG(CLogger::ERROR,
                 QString("%1 cannot be opened (%2)").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    struct stat info {};
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit;
    if (!good) {
        KAVO_LOG(CLogger::ERROR,
                 QString("%1 is not a regular file of at most %2 bytes; not read").arg(path).arg(limit));
    } else {
        // The size is narrowed to int here, so limit must not exceed the range of int.
        bytes.resize(int(info.st_size));
        qint64 done = 0;
        // A read may deliver less than asked: for 10 bytes, 6 and then 4 end the loop with done at
        // 10. A result of 0 before that means the file shrank, and it fails the read just as an
        // error does.
        while (good && done < info.st_size) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(info.st_size - done));
            good = n > 0;
            done += n > 0 ? n : 0;
        }
        // A file that grew after the size was taken is not taken either.
        char extra = 0;
        good = good && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    return good;
}

} // namespace

CImportConfigCommandExecutor::CImportConfigCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                           HIntentList parameterList,
                                                           QSharedPointer<CCommandExecutor> setExecutor,
                                                           bool importEverything, bool offlineEnvironment)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_parameterList(std::move(parameterList)),
      m_setExecutor(std::move(setExecutor)),
      m_importEverything(importEverything),
      m_offlineEnvironment(offlineEnvironment)
{
}

bool CImportConfigCommandExecutor::isCommandAllowed()
{
    CToviInterface& tovi = toviInterface();
    const QString status = tovi.getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const bool selfUpdate = tovi.getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    if (m_importEverything)
        return true;
    // Staged, Scheduled and Installing pass here during a self-update only; at other times they
    // fall through to the operation-mode test below.
    if (selfUpdate && isOneOf(status, {"Staged", "Scheduled", "Installing"}))
        return true;
    if (isOneOf(status, {"Idle", "Pending", "StageFailed", "InstallFailed", "Activated", "ActivateFailed",
                         "InstalledPendingReboot"}))
        return true;
    // When this process is not in the offline environment but the controller's mode is Offline,
    // the import is allowed whatever the request status.
    const QString operationMode = tovi.getString(ZORBTOOLS_SETTINGS_NS, "OperationMode");
    if (!m_offlineEnvironment && operationMode.compare("Offline", Qt::CaseInsensitive) == 0)
        return true;
    printUserMessage(QString("Current deploy status is %1. ImportConfig command is not allowed").arg(status), true,
                     true, Information, 0);
    return false;
}

// Unlike the export there is no default name: an empty result makes execute() report the file as
// missing.
QString CImportConfigCommandExecutor::fileName() const
{
    if (m_parameterList.isEmpty() || !m_parameterList.first())
        return QString();
    bool ok = false;
    if (m_parameterList.first()->gs("parameter_name", ok) != QLatin1String("FILENAME"))
        return QString();
    return m_parameterList.first()->gs("parameter_value", ok);
}

int CImportConfigCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    SettingsImport::printImporting(*this);
    const QString file = fileName();
    // Failure is the starting value, so the missing and unreadable branches need only print. The
    // last branch dereferences m_setExecutor untested, so it must not be null.
    int result = RC_FAILURE;
    HIntentList records;
    if (file.isEmpty() || !QFileInfo::exists(file))
        SettingsImport::printMissing(*this, file);
    else if (!readConfigFileContents(file, records))
        SettingsImport::printUnreadable(*this, file);
    else
        result = SettingsImport::applyRecords(*this, *m_setExecutor, records);

    // Read after the set run: a file may itself have started a self-update.
    if (m_importEverything || toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate"))
        restoreSystemInventory();
    return result;
}

void CImportConfigCommandExecutor::restoreSystemInventory()
{
    KAVO_LOG(CLogger::INFO, "Importing system inventory content");
    CZorbToolsSystemInventoryNS inventory;
    // The setter runs only after a successful import, so a failed read cannot replace the
    // controller's inventory with an empty one.
    if (importSystemInventoryNS(inventory) == RC_OK && toviInterface().setZorbToolsSystemInventoryNS(inventory) == RC_OK)
        KAVO_LOG(CLogger::INFO, "Successfully imported system inventory name space content");
    else
        KAVO_LOG(CLogger::ERROR, "Failed to import system inventory name space content");
}

bool CImportConfigCommandExecutor::readConfigFileContents(const QString& path, HIntentList& records)
{
    // The flag is asked for on each call and not remembered from isCommandAllowed, so the parsing
    // rules follow the controller's current state.
    const bool selfUpdate = toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    return m_import.readConfigFileContents(path, records, selfUpdate, isQuiet());
}

bool CImportConfigCommandExecutor::isConfigParameterNameValid(const QString& name, int& index) const
{
    return m_import.isConfigParameterNameValid(name, index);
}

bool CImportConfigCommandExecutor::isConfigParameterValueValid(int index, const QString& value)
{
    return SettingsImport::isConfigParameterValueValid(
        index, value, toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate"), isQuiet());
}

int CImportConfigCommandExecutor::importSystemInventoryNS(CHIntent& document)
{
    // The folder is judged before anything is read from it: what is read
    // goes to the controller. The read then goes by path, which the rule
    // leaves nobody but root and this user able to change.
    const QString folder = toviInterface().getString(ZORBTOOLS_NS, "StagingDirectory");
    QString refusal;
    if (!CGlobal::checkStagingDirectory(folder, refusal)) {
        KAVO_LOG(CLogger::ERROR, refusal);
        return RC_FAILURE;
    }
    // The folder was read just now, after the settings run, so the inventory is looked for
    // wherever StagingDirectory points at this moment.
    return readExportedInventory(folder + "/" + EXPORT_SYSTEM_INVENTORY_FILE_NAME, document);
}

int CImportConfigCommandExecutor::readExportedInventory(const QString& path, CHIntent& document)
{
    struct stat info {};
    // lstat does not follow a link, so a dangling one counts as present here and is then refused
    // by readRegularFile.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        KAVO_LOG(CLogger::ERROR, QString("File %1 does not exists").arg(path));
        return RC_FAILURE;
    }
    QByteArray bytes;
    if (!readRegularFile(path, kMaxInventoryFileSize, bytes)) {
        KAVO_LOG(CLogger::ERROR, QString("Failed to read from %1").arg(path));
        return RC_FAILURE;
    }
    const HSharedPtr parsed = CHIntent::toHIntentFromJson(QString::fromUtf8(bytes));
    if (!parsed) {
        KAVO_LOG(CLogger::ERROR, QString("Failed to create JSON out of %1").arg(path));
        return RC_FAILURE;
    }
    // These go before the count below, so a document holding nothing but these members counts as
    // empty and is refused.
    for (const QString& member : {TYPE_TAG, ODATA_TYPE, ODATA_ID, ODATA_CONTEXT})
        if (parsed->hasMember(member))
            parsed->removeMember(member);
    // An empty page is one the namespace reader refuses: every later
    // command would fail to load the inventory.
    if (parsed->memberCount() == 0) {
        KAVO_LOG(CLogger::ERROR, QString("%1 holds no inventory; nothing to restore").arg(path));
        return RC_FAILURE;
    }
    // The assignment comes last, so the caller's document is unchanged on each failure above.
    document = *parsed;
    return RC_OK;
}
