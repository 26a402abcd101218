/*
 * Brings settings from a mounted bundle into the tool while a self-update is installing. execute
 * checks the request state, mounts the image, lets importFrom work inside the mount and ejects the
 * media whatever that gave. importFrom locates the file, reads it into records, drops the internal
 * ones and hands the rest to the set executor, whose result travels back as the command's own.
 * Folders and files below the mount pass insideMount before they are used.
 */
#include "CImportConfigFromFennicCommandExecutor.h"

#include "CISOMounter.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const kMediaType = "DVD";
const char* const kConfigurationFolders = "zorbkavo-1.0.1-*.linux.x86_64_conf";
const char* const kSettingsFile = "kavo_cfg.dat";

// A path of the bundle that is no link and, resolved, lies below the mount.
bool insideMount(const QString& path, const QString& mountPath)
{
    // The link test comes first because canonicalFilePath follows links: a link to another place
    // inside the mount would otherwise pass.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        KAVO_LOG(CLogger::INFO, QString("%1 is a link; not used").arg(path));
        return false;
    }
    const QString mount = QFileInfo(mountPath).canonicalFilePath();
    const QString resolved = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so that is refused here too. The
    // added slash keeps siblings out: with the mount /mnt/iso, /mnt/iso/x passes and /mnt/iso2/x
    // fails, as does the mount folder itself.
    if (mount.isEmpty() || resolved.isEmpty() || !resolved.startsWith(mount + "/")) {
        KAVO_LOG(CLogger::INFO, QString("%1 is not inside the mounted bundle; not used").arg(path));
        return false;
    }
    return true;
}

} // namespace

CImportConfigFromFennicCommandExecutor::CImportConfigFromFennicCommandExecutor(
    bool autoMode, bool quiet, CToviAdapter& toviAdapter, CToviInterface& toviInterface, HIntentList parameterList,
    QSharedPointer<CCommandExecutor> setExecutor)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_toviAdapter(toviAdapter),
      m_parameterList(std::move(parameterList)),
      m_setExecutor(std::move(setExecutor))
{
}

bool CImportConfigFromFennicCommandExecutor::isCommandAllowed()
{
    const QString status = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const bool selfUpdate = toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    if (selfUpdate && status.compare("Installing", Qt::CaseInsensitive) == 0)
        return true;
    printUserMessage(QString("Current deploy status is %1. ImportConfig command is not allowed").arg(status), true,
                     true, Information, 0);
    return false;
}

int CImportConfigFromFennicCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    SettingsImport::printImporting(*this);
    const QString baseline = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "UriBaseline");
    CISOMounter mounter(m_toviAdapter);
    QString mountPath;
    const int mounted = mounter.mountISO(baseline, mountPath, kMediaType);
    if (mounted == RC_OK) {
        // The result is held so that the eject also follows a failed import. A failed eject is
        // only logged and does not change the result.
        const int result = importFrom(mountPath);
        KAVO_LOG(CLogger::INFO, "Dismounting ISO\n");
        if (mounter.disMount(kMediaType, baseline) != RC_OK)
            KAVO_LOG(CLogger::INFO, "Dismounting ISO failed\n");
        return result;
    }
    if (mounted == RC_VIRTUAL_MEDIA_IN_USE)
        KAVO_LOG(CLogger::ERROR, "Unable to mount Fennic because Vantor virtual media is busy");
    else
        KAVO_LOG(CLogger::ERROR, "Unable to mount Fennic");
    return mounted;
}

QString CImportConfigFromFennicCommandExecutor::findSettingsFile(const QString& mountPath)
{
    QString packages = mountPath + "/packages";
    if (!QFileInfo(packages).isDir())
        packages = mountPath + "/zorb/swpackages";
    // exists follows links and is false for a dangling one. The extra link test lets such a path
    // go on to insideMount, which logs why it is not used.
    if (!QFileInfo::exists(packages) && !QFileInfo(packages).isSymLink())
        return QString();
    // The parent is checked too, since a link at "zorb" could lead "swpackages" out of the mount.
    // For "packages" the parent is the mount itself, which insideMount would refuse, hence the
    // exemption.
    for (const QString& folder : {QFileInfo(packages).absolutePath(), packages})
        if (folder != QFileInfo(mountPath).absoluteFilePath() && !insideMount(folder, mountPath))
            return QString();
    // QDir::Dirs also lists links to folders, so the match still goes through insideMount. With
    // several matches the first in the file system's own order is taken.
    const QStringList found = QDir(packages).entryList({kConfigurationFolders}, QDir::Dirs | QDir::NoDotAndDotDot,
                                                       QDir::Unsorted);
    if (found.isEmpty())
        return QString();
    const QString configuration = packages + "/" + found.first();
    return insideMount(configuration, mountPath) ? configuration + "/" + kSettingsFile : QString();
}

int CImportConfigFromFennicCommandExecutor::importFrom(const QString& mountPath)
{
    const QString file = findSettingsFile(mountPath);
    // An empty path, a missing file, a link and a folder of that name all end in the same message.
    // findSettingsFile has checked only the folders, so the file needs its own test.
    if (file.isEmpty() || !QFileInfo::exists(file) || !insideMount(file, mountPath) || !QFileInfo(file).isFile()) {
        SettingsImport::printMissing(*this, file);
        return RC_FAILURE;
    }
    HIntentList records;
    if (!readConfigFileContents(file, records)) {
        SettingsImport::printUnreadable(*this, file);
        return RC_FAILURE;
    }
    return SettingsImport::applyRecords(*this, *m_setExecutor, publicOnly(records));
}

HIntentList CImportConfigFromFennicCommandExecutor::publicOnly(const HIntentList& records) const
{
    HIntentList kept;
    for (const HSharedPtr& record : records) {
        bool ok = false;
        const QString name = record->gs("parameter_name", ok);
        // A skipped record is no error: the remaining ones keep their order, and only the log
        // tells of it.
        if (m_import.isInternal(name))
            KAVO_LOG(CLogger::INFO,
                     QString("%1 of the bundle's settings file is skipped: a bundle carries no request state")
                         .arg(name));
        else
            kept.append(record);
    }
    return kept;
}

bool CImportConfigFromFennicCommandExecutor::readConfigFileContents(const QString& path, HIntentList& records)
{
    const bool selfUpdate = toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    return m_import.readConfigFileContents(path, records, selfUpdate, false);
}

bool CImportConfigFromFennicCommandExecutor::isConfigParameterNameValid(const QString& name, int& index) const
{
    return m_import.isConfigParameterNameValid(name, index);
}

bool CImportConfigFromFennicCommandExecutor::isConfigParameterValueValid(int index, const QString& value)
{
    return SettingsImport::isConfigParameterValueValid(
        index, value, toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate"), false);
}
