/*
 * Installs the packages listed in an install set found on a mounted floppy, one after another in
 * list order. execute() locates the mount, reads the entries, has stagePackages copy every usable
 * package into the staging directory, and then passes each entry to deployEntry. Staging must be
 * complete before the first deployment, because deployEntry looks in the staging directory and not
 * on the media. A failure up to that point ends the run with nothing installed, while a failed
 * entry later on lets the rest go ahead and turns the final result into RC_FAILURE.
 */
#include "CHighSecurityOfflineDeployCommandExecutor.h"

#include "ApplicationWait.h"
#include "CGlobal.h"
#include "CISOMounter.h"
#include "CInstall.h"
#include "CLogger.h"
#include "CVantorQueuedUpdateExecutor.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kInstallSet = QStringLiteral("installset.json");
const int kCopyTimeoutMs = 7200000;   // two hours for the whole package copy
// The longest single wait, so that seconds turned into milliseconds never
// overflow; a longer wait is made of several.
const qint64 kLongestWaitMs = 3600000;

// The product is formed in 64 bits, since an int would overflow above 2147483 seconds. A wait of
// 9000 seconds is 9000000 ms and becomes two waits of 3600000 and one of 1800000; zero or a
// negative number does not wait at all.
void waitSeconds(int seconds)
{
    for (qint64 left = qint64(seconds) * 1000; left > 0; left -= kLongestWaitMs)
        ApplicationWait::timeToWait(int(qMin(left, kLongestWaitMs)));
}

} // namespace

CHighSecurityOfflineDeployCommandExecutor::CHighSecurityOfflineDeployCommandExecutor(bool autoMode, bool quiet,
                                                                                     CToviInterface& toviInterface,
                                                                                     bool offlineEnvironment)
    : CCommandExecutor(autoMode, quiet, toviInterface), m_offlineEnvironment(offlineEnvironment)
{
}

CHighSecurityOfflineDeployCommandExecutor::~CHighSecurityOfflineDeployCommandExecutor() = default;

bool CHighSecurityOfflineDeployCommandExecutor::isCommandAllowed()
{
    if (m_offlineEnvironment)
        return true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("This command is not supported; it is supported only in offline mode"));
    return false;
}

QString CHighSecurityOfflineDeployCommandExecutor::packageFolder()
{
    const QString packages = QStringLiteral("/mnt/boot/packages");
    // The second path is returned without being tested, so a caller cannot conclude from the
    // result that the folder exists.
    return QFileInfo(packages).isDir() ? packages : QStringLiteral("/mnt/boot/zorb/swpackages");
}

QString CHighSecurityOfflineDeployCommandExecutor::stagingDirectory()
{
    return QStringLiteral("/var/tmp/kavo/stagingdirectory");
}

void CHighSecurityOfflineDeployCommandExecutor::getComponentListFromInstallSet(const QString& path,
                                                                               QList<InstallSetEntry>& entries)
{
    QString text;
    if (!CGlobal::readFromFile(text, path))
        return;
    entries.append(InstallSet::selectedEntries(text));
}

int CHighSecurityOfflineDeployCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    QString floppy;
    // There are two separate outcomes to handle: false means that the search itself failed, while
    // true with an empty path means that it ran and no mount holds the install set.
    if (!CISOMounter::findFloppyMountedPath(floppy, {kInstallSet})) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to detect floppy mount location"));
        return RC_FAILURE;
    }
    if (floppy.isEmpty()) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Could not find the %1 file in all available mount paths").arg(kInstallSet));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Floppy mounted at %1").arg(floppy), 7);
    const QString installSet = QDir(floppy).absoluteFilePath(kInstallSet);
    QList<InstallSetEntry> entries;
    getComponentListFromInstallSet(installSet, entries);
    // getComponentListFromInstallSet leaves the list empty both for an unreadable file and for one
    // without usable entries. The file is read a second time here to find out which of the two to
    // log.
    if (entries.isEmpty()) {
        QString text;
        if (CGlobal::readFromFile(text, installSet))
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("No component found in installset.json or error while parsing file; file "
                                    "content: %1")
                         .arg(text));
        else
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Could not read the file %1").arg(installSet));
        return RC_FAILURE;
    }
    if (!stagePackages(entries))
        return RC_FAILURE;
    // deployEntry stands on the left of && so that it runs for each entry even after a failure.
    // With results true, false, true the third package is still installed, and RC_FAILURE is
    // returned.
    bool allDeployed = true;
    for (const InstallSetEntry& entry : entries)
        allDeployed = deployEntry(entry) && allDeployed;
    return allDeployed ? RC_OK : RC_FAILURE;
}

bool CHighSecurityOfflineDeployCommandExecutor::stagePackages(const QList<InstallSetEntry>& entries)
{
    // Root runs what lies here.
    QString error;
    if (!CGlobal::prepareStagingDirectory(stagingDirectory(), error)) {
        KAVO_LOG(CLogger::ERROR, error);
        return false;
    }
    // A name that is not a literal base name is skipped here without failing the staging;
    // deployEntry refuses that entry later, so the others still get installed. Repeated names are
    // copied once and share the staged file.
    QStringList names;
    for (const InstallSetEntry& entry : entries)
        if (InstallSet::isLiteralBaseName(entry.Filename) && !names.contains(entry.Filename))
            names << entry.Filename;
    // No name filter at all would copy the whole folder.
    if (names.isEmpty())
        return true;
    // The copy replaces nothing, and a rerun must install this media's
    // packages, not an earlier run's.
    for (const QString& name : names) {
        const QString staged = QDir(stagingDirectory()).filePath(name);
        if (QFileInfo(staged).isFile() && !QFile::remove(staged)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to remove the earlier package %1").arg(staged));
            return false;
        }
    }
    // The copy's two hours are counted from here, on the budget timer that
    // the folder copy reads.
    CGlobal::g_timer.start();
    // A false return stops execute() before its deployment loop, so no entry runs from a partly
    // copied set.
    if (!CGlobal::copyFolder(packageFolder(), stagingDirectory(), names, false, false, false, QStringList(),
                             kCopyTimeoutMs)) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to copy folder"));
        return false;
    }
    return true;
}

bool CHighSecurityOfflineDeployCommandExecutor::deployEntry(const InstallSetEntry& entry)
{
    // This must precede the path building below: QDir::filePath returns an absolute name
    // unchanged, so /tmp/a.zip would leave the staging directory.
    if (!InstallSet::isLiteralBaseName(entry.Filename)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Component %1 is not a plain file name; it is not deployed").arg(entry.Filename));
        return false;
    }
    if (!QFileInfo(QDir(stagingDirectory()).filePath(entry.Filename)).isFile()) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("Component %1 do not exist in the staging directory").arg(entry.Filename));
        return false;
    }
    // Splitting at single spaces yields empty items for doubled spaces and for an empty parameter
    // string, and deployComponent drops them. Quotes have no meaning here, so a value containing a
    // space becomes two words.
    const bool deployed = deployComponent(stagingDirectory(), entry.Filename,
                                          entry.ExecutionParameters.split(QLatin1Char(' ')));
    // The wait also follows a failed deployment, but not an entry that was refused or missing,
    // since those have already returned.
    if (entry.WaitTimeSeconds > 0)
        waitSeconds(entry.WaitTimeSeconds);
    return deployed;
}

bool CHighSecurityOfflineDeployCommandExecutor::deployComponent(const QString& stagingDirectory,
                                                                const QString& fileName,
                                                                const QStringList& parameters)
{
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Deploying component (%1) with parameters (%2)")
                 .arg(fileName, parameters.join(QLatin1Char(' '))),
             7);
    QStringList words;
    for (const QString& parameter : parameters)
        if (!parameter.isEmpty())
            words << parameter;
    // The installer removes the file it is given and what it unpacks; the
    // staged package stays for a later entry of the same name. A second
    // name for it costs nothing; a copy is made only where no link can be.
    QTemporaryDir work(QDir(stagingDirectory).filePath(QStringLiteral("offline-XXXXXX")));
    // The working folder lies inside the staging directory, which normally keeps both names on one
    // file system, as a hard link needs. Linked names share the same data: removing one leaves the
    // other, but writing into the file in place would change the staged package too.
    const QString staged = QDir(stagingDirectory).filePath(fileName), copy = work.filePath(fileName);
    if (!work.isValid()
        || (::link(QFile::encodeName(staged).constData(), QFile::encodeName(copy).constData()) != 0
            && !QFile::copy(staged, copy))) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Unable to prepare a working copy of the component %1").arg(fileName));
        return false;
    }
    // Declared after the temporary folder, so it is destroyed first; the folder and whatever is
    // left in it are removed when the function returns.
    CInstall installer;
    QString installLog, updateResult;
    long long processId = 0;
    const int result =
        installer.deployVMwareComponent(work.path(), fileName, words, false, installLog, updateResult, processId);
    // Apart from the one exception code, the numeric result does not decide the outcome; the
    // update-result name does. An empty name is shown as UpdateFailed in the log line only.
    const bool deployed =
        result != RC_VANTOR_QUEUED_ITEM_EXCEPTION && CVantorQueuedUpdateExecutor::isSuccessfulResult(updateResult);
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Component (%1) deployment completed with (%2)")
                 .arg(fileName, updateResult.isEmpty() ? QStringLiteral("UpdateFailed") : updateResult),
             7);
    return deployed;
}
