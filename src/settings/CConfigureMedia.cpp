// The configure command's "STAGE" option: the floppy image of the task
// settings found on the host or inserted through the controller's virtual
// media, its signatures and keys copied into the signature folder, and the
// image ejected again when this run inserted it.
#include "CConfigureCommandExecutor.h"

#include "CGlobal.h"
#include "CISOMounter.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "ConfigureRules.h"

#include <QDir>

namespace {

const QStringList& signatureFiles()
{
    static const QStringList names = {QStringLiteral("biosActuatorZIP.sig"),
                                      QStringLiteral("localStorageActuatorZIP.sig")};
    return names;
}

const int kMountAttempts = 3;
const int kRetryWaitMs = 60000;
const int kEjectWaitMs = 15000;

// Works on a copy, so masking for the log leaves the caller's URI whole for the mount.
QString masked(QString uri)
{
    CGlobal::maskUsernameAndPassword(uri);
    return uri;
}

const char* const kWrongPath =
    "Staging for configuration operation failed. The discovered floppy path is incorrect";

} // namespace

// A floppy already mounted with the signature files is used as it is and left mounted. Otherwise
// the image from the task settings is inserted, after an attempt to eject the one in the drive,
// and is ejected again once its files have been copied.
int CConfigureCommandExecutor::stageMedia()
{
    QString path;
    const bool anyUsb = CISOMounter::findFloppyMountedPath(path, signatureFiles());
    bool mountedHere = false;
    if (path.isEmpty()) {
        if (anyUsb) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Required files are not available at mounted location."));
            if (m_toviAdapter.isMediaMounted(QStringLiteral("Floppy"))) {
                KAVO_LOG(CLogger::INFO, QStringLiteral("KAVO will dismount the existing image."));
                const int ejected = disMountVirtualMediaFloppy();
                // Another's image stays where it is; the mount below meets
                // the drive in use and takes the busy road.
                if (ejected != RC_OK && ejected != RC_VIRTUAL_MEDIA_IN_USE) {
                    KAVO_LOG(CLogger::ERROR, QStringLiteral("Dismounting the existing path failed. Cannot continue "
                                                            "with configure."));
                    KAVO_LOG(CLogger::ERROR, QLatin1String(kWrongPath));
                    return RC_FAILURE;
                }
                if (ejected == RC_OK) {
                    // The wait follows only a real eject, 15 seconds before the mount below is
                    // tried; an image reported as in use was not removed, so there is nothing to
                    // wait for.
                    CGlobal::sleep(kEjectWaitMs);
                    KAVO_LOG(CLogger::INFO, QStringLiteral("Floppy dismounted successfully"));
                }
            } else {
                KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor Virtual Media USB/Floppy is not mounted, dismount "
                                                       "not required."));
            }
        }
        KAVO_LOG(CLogger::INFO, QStringLiteral("KAVO will mount the correct image available in TaskSettings."));
        path = mountAndFindMountedPath();
        // Decides at the end whether the image is ejected; a floppy found at the start leaves this
        // false and stays mounted.
        mountedHere = true;
        if (path.isEmpty()) {
            KAVO_LOG(CLogger::ERROR, QLatin1String(kWrongPath));
            return RC_FAILURE;
        }
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Floppy location = %1").arg(path));
    int result = RC_OK;
    if (!QDir().mkpath(signatureFolder())) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral("The creation of the signature folder failed. Cannot continue with configure."));
        return RC_FAILURE;
    }
    if (copySignatureFiles(path)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The contents of the floppy image have been copied from %1 to "
                                               "/opt/kavo/signature_files")
                                    .arg(path));
    } else {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("The copy of signature files from [%1] failed. Signature "
                                                "verification will fail during configure.")
                                     .arg(path));
        // No return here: an image inserted by this run still has to be ejected below, and result
        // carries the failure past that step.
        result = RC_FAILURE;
    }
    if (mountedHere) {
        // A failed eject makes the whole stage fail even when the copy succeeded; the copied
        // signatures stay in the folder all the same.
        if (disMountVirtualMediaFloppy() != RC_OK) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Dismounting the Floppy failed."));
            result = RC_FAILURE;
        } else {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Floppy dismounted successfully"));
        }
    }
    return result;
}

// The first task with a non-empty SourceUri wins, in list order; later ones are not compared. The
// settings are read afresh on each call, and the result serves both the mount and the eject, so a
// list changed in between would give the two different images.
QString CConfigureCommandExecutor::getFloppyUriPath()
{
    for (const HSharedPtr& task : taskSettings()) {
        const HSharedPtr baseline = ConfigureRules::baselineSettings(task);
        if (!baseline)
            continue;
        bool ok = false;
        const QString uri = baseline->gs(QStringLiteral("SourceUri"), ok);
        if (ok && !uri.isEmpty()) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Floppy URI found = [%1]").arg(masked(uri)));
            return uri;
        }
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Floppy URI not found in TaskSettings."));
    return QString();
}

int CConfigureCommandExecutor::mountVirtualMediaFloppy()
{
    const QString uri = getFloppyUriPath();
    if (uri.isEmpty())
        return RC_FAILURE;
    // Both tests ignore case and look only at the ends of the text: an https URI ending in kit.IMG
    // passes, while one ending in kit.iso or in kit.img?x=1 is refused at once, without a mount
    // attempt.
    const bool web = uri.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || uri.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web || !uri.endsWith(QLatin1String(".img"), Qt::CaseInsensitive))
        return RC_FAILURE;
    int result = RC_FAILURE;
    for (int attempt = 1; attempt <= kMountAttempts; ++attempt) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Floppy URI [%1] mount attempt %2 retry count %3\n")
                                    .arg(masked(uri))
                                    .arg(attempt)
                                    .arg(kMountAttempts));
        CISOMounter mounter(m_toviAdapter);
        QString mountPath;
        result = mounter.mountISO(uri, mountPath, QStringLiteral("Floppy"));
        if (result == RC_OK) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Successfully mounted the floppy drive."));
            return RC_OK;
        }
        if (result == RC_VIRTUAL_MEDIA_IN_USE)
            KAVO_LOG(CLogger::INFO, QStringLiteral("Vantor Virtual Media is busy."));
        // No pause after the last failure: three attempts mean at most two waits of 60000 ms, two
        // minutes on top of the mounts themselves.
        if (attempt == kMountAttempts)
            break;
        KAVO_LOG(CLogger::INFO, QStringLiteral("Mount attempt failed sleeping for %1 seconds before retry %2 out of "
                                               "total %3 retries.")
                                    .arg(kRetryWaitMs / 1000)
                                    .arg(attempt + 1)
                                    .arg(kMountAttempts));
        CGlobal::sleep(kRetryWaitMs);
    }
    // The code of the last attempt, not of the first: busy, busy and then another error returns
    // that other error.
    return result;
}

// An empty path has two causes the caller cannot tell apart: the mount failed, or it succeeded and
// no floppy with the signature files was found.
QString CConfigureCommandExecutor::mountAndFindMountedPath()
{
    if (mountVirtualMediaFloppy() != RC_OK)
        return QString();
    QString path;
    CISOMounter::findFloppyMountedPath(path, signatureFiles());
    return path;
}

int CConfigureCommandExecutor::disMountVirtualMediaFloppy()
{
    // The program's floppy is the task settings' image, whichever run
    // inserted it.
    CISOMounter mounter(m_toviAdapter);
    return mounter.disMount(QStringLiteral("Floppy"), getFloppyUriPath());
}

bool CConfigureCommandExecutor::copySignatureFiles(const QString& floppyPath)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("The Floppy image has been successfully mounted on [%1]").arg(floppyPath));
    // absolutePath drops the trailing slash that signatureFolder adds.
    const QString folder = QDir(signatureFolder()).absolutePath();
    // Old signatures go first, so one from an earlier stage cannot stand in for a file this floppy
    // lacks. If clearing fails, nothing is copied; if the copy fails, the earlier files are
    // already gone.
    if (!CGlobal::clearFolder(folder))
        return false;
    return CGlobal::copyFolder(floppyPath, folder, {}, false, true, false, {}, 0);
}
