/*
 * Finds where an inserted image appears on the host by comparing what the host lists before and
 * after the insertion. mountISO records mount points and CD-ROM devices, inserts the image and
 * waits; a grown mount count leads to takeNewMountPoint, otherwise mountNewCdromDevice looks for a
 * new device and mounts it. That second road sets selfMounted, which tells disMount to unmount
 * before ejecting. The floppy lookup is static and shares none of this state, but reads the same
 * mount listing.
 */
#include "CISOMounter.h"

#include "ApplicationWait.h"
#include "CGlobal.h"
#include "CLogger.h"
#include "MountTable.h"

#include <QDir>

namespace {

// Must be the folder CGlobal::mountNewDeviceOnLinux mounts at: that call is given only the device,
// and this text is then sought in the mount listing and later unmounted.
const char* const kOwnMountPoint = "/media/zorbkavovmediaiso";
// Waits for the host: to notice an inserted device, and to list an own mount.
const int kDetectWaitMs = 15000;
// Spent only on the road where the program mounts the device itself, before the listing that
// confirms the mount.
const int kOwnMountWaitMs = 5000;
// How long the mount listing may take.
const int kListingTimeoutMs = 300000;

} // namespace

CISOMounter::CISOMounter(CToviAdapter& toviAdapter)
    : adapter(toviAdapter), driveCountBeforeMount(0), driveCountAfterMount(0), selfMounted(false)
{
}

CISOMounter::~CISOMounter() = default;

// The count restarts at 0 but the list is only appended to, so a caller passes an empty list to
// keep the two in step.
void CISOMounter::getDriveDetails(int& count, QStringList& mountPoints)
{
    count = 0;
    QByteArray output;
    QByteArray error;
    if (!CGlobal::runProcess(QString(), QStringLiteral("mount"), QStringList(), output, error, kListingTimeoutMs)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to execute mount command"));
        return;
    }
    for (const QString& point : MountTable::mountPoints(output)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Inserting mountPath=%1").arg(point));
        mountPoints.append(point);
        ++count;
    }
}

int CISOMounter::mountISO(QString imageUrl, QString& mountPath, QString mediaType)
{
    // takeNewMountPoint reads an empty mountPath as "nothing found", so a path left by the caller
    // must not survive to that test.
    mountPath.clear();
    driveCountBeforeMount = 0;
    driveCountAfterMount = 0;
    drivesBeforeMount.clear();
    drivesAfterMount.clear();
    getDriveDetails(driveCountBeforeMount, drivesBeforeMount);
    KAVO_LOG(CLogger::INFO, QStringLiteral("driveCountBeforeMount=%1").arg(driveCountBeforeMount));
    QStringList devicesBefore;
    // Taken before the insertion: a device listed only afterwards is what marks the new drive, and
    // a later snapshot would subtract it from itself.
    CGlobal::getCDROMDevicesOnLinux(devicesBefore);

    const int inserted = adapter.mountISOViaVantor(imageUrl, mediaType);
    // Busy keeps its own code so that a caller can tell it from other insert failures, which all
    // become RC_FAILURE.
    if (inserted == RC_VIRTUAL_MEDIA_IN_USE) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Vantor Virtual Media is busy\n"));
        return RC_VIRTUAL_MEDIA_IN_USE;
    }
    if (inserted != RC_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to mount iso\n"));
        return RC_FAILURE;
    }
    // The text states the wait in words, so it has to change together with kDetectWaitMs (15000
    // ms).
    KAVO_LOG(CLogger::INFO, QStringLiteral("Waiting 15s for the OS to detect the mounted device"));
    ApplicationWait::timeToWait(kDetectWaitMs);
    KAVO_LOG(CLogger::INFO, QStringLiteral("ISO Mounted successfully\n"));

    getDriveDetails(driveCountAfterMount, drivesAfterMount);
    KAVO_LOG(CLogger::INFO, QStringLiteral("driveCountAfterMount=%1").arg(driveCountAfterMount));
    // The counts, not the lists, choose the road.
    if (driveCountAfterMount > driveCountBeforeMount)
        return takeNewMountPoint(mountPath);
    // Reached when the count stayed equal or fell. With 12 points before and 13 after the new
    // mount point is taken above; with 12 and 12 the host may have noticed the device without
    // mounting it.
    return mountNewCdromDevice(devicesBefore, mountPath, mediaType, imageUrl);
}

// Compares whole path texts. With "/" and "/boot" before, and "/", "/boot", "/media/a" and
// "/media/b" after, mountPath ends as "/media/b".
int CISOMounter::takeNewMountPoint(QString& mountPath)
{
    // Every entry is visited: the last new one wins.
    for (const QString& drive : drivesAfterMount) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Checking whether %1 is there in drivesBeforeMount").arg(drive));
        if (drivesBeforeMount.contains(drive)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("It was present before mount"));
        } else {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Found a new path"));
            mountPath = drive;
        }
    }
    // The count can grow without a new path: "/" listed once before and twice after gives 1 and 2,
    // yet both entries are known.
    if (!mountPath.isEmpty())
        return RC_OK;
    // The image stays inserted: the mount points grew, so something of it
    // may be in use.
    KAVO_LOG(CLogger::INFO, QStringLiteral("Error in getting drive letter\n"));
    return RC_FAILURE;
}

// Narrows the CD-ROM devices to those that came with the insertion, mounts the first one that
// passes the device test and confirms it in the mount table. The image is ejected when no new
// device exists, when the mount fails or when the mount point does not show.
int CISOMounter::mountNewCdromDevice(const QStringList& devicesBefore, QString& mountPath, const QString& mediaType,
                                     const QString& imageUrl)
{
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("No new mount points found, checking whether any new Virtual DVD-ROM device is created\n"));
    QStringList devices;
    CGlobal::getCDROMDevicesOnLinux(devices);
    // With sr0 known before and sr0 and sr1 listed now, only sr1 is left to test.
    for (const QString& known : devicesBefore)
        devices.removeAll(known);
    if (devices.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No new Virtual DVD-ROM devices are created"));
        adapter.disMountISO(mediaType, imageUrl);
        return RC_FAILURE;
    }
    // The list is not empty here, so the loop replaces this value at least once; after it, tested
    // holds the result of the last device tried.
    int tested = RC_FAILURE;
    for (const QString& device : devices) {
        // mountPath doubles as the working variable, so after a failure further down it can still
        // hold a device instead of a folder.
        mountPath = device;
        tested = CGlobal::isVMediaDevice(mountPath);
        if (tested == RC_OK)
            break;
        KAVO_LOG(CLogger::INFO, QStringLiteral("Device %1 is not an Vantor virtual device\n").arg(device));
    }
    if (tested != RC_OK)
        return tested;   // the image stays inserted

    // Keeps the device for the mount call and the log lines, since mountPath is replaced by the
    // folder at the end.
    const QString devicePath = mountPath;
    const int mounted = CGlobal::mountNewDeviceOnLinux(devicePath);
    if (mounted != RC_OK) {
        adapter.disMountISO(mediaType, imageUrl);
        // The mount's own code is passed on, not reduced to RC_FAILURE as in the two neighbouring
        // failures.
        return mounted;
    }
    // The mount program's success is not taken on trust: the mount table
    // must show the mount point.
    ApplicationWait::timeToWait(kOwnMountWaitMs);
    // Fresh locals, so the before and after snapshots of mountISO stay as they were.
    int count = 0;
    QStringList points;
    getDriveDetails(count, points);
    const QString ownMountPoint = QString::fromLatin1(kOwnMountPoint);
    if (!points.contains(ownMountPoint)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Error while mounting the Vantor virtual device %1 at %2\n")
                                    .arg(devicePath, ownMountPoint));
        adapter.disMountISO(mediaType, imageUrl);
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Mounted %1 at %2 successfully").arg(devicePath, ownMountPoint));
    mountPath = ownMountPoint;
    // Set only once the listing has shown the mount point, so disMount does not try to unmount
    // after an attempt that failed earlier.
    selfMounted = true;
    return RC_OK;
}

int CISOMounter::disMount(QString mediaType, QString imageUrl)
{
    // The unmount comes first because a mounted file system keeps the drive in use, which can
    // hinder the eject.
    if (selfMounted)
        CGlobal::unMountNewDeviceOnLinux(QString::fromLatin1(kOwnMountPoint));
    return adapter.disMountISO(mediaType, imageUrl);
}

QString CISOMounter::getFloppyDevicePath()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Determining the mounted floppy device location"));
    // The mount table comes through a pipe and is filtered here: no shell
    // and no scratch file in the current folder.
    QByteArray output;
    if (!CGlobal::runProcess(QString(), QStringLiteral("mount"), QStringList(), output, kListingTimeoutMs)) {
        KAVO_LOG(CLogger::ERROR,
                 QStringLiteral(
                     "Mount Command error, the floppy device path could not be found. Configure Staging will fail."));
        // The caller sees the same empty text as for a host without USB mount points; only this
        // ERROR line tells the two apart.
        return QString();
    }
    return MountTable::usbMountPoints(output);
}

QString CISOMounter::findCorrectFloppyMountPath(QStringList candidates, QStringList nameFilters)
{
    for (const QString& candidate : candidates) {
        // An empty field of the listing names no folder (QDir would read it
        // as the current one).
        if (candidate.isEmpty())
            continue;
        // Looks at files directly in the candidate, not in its subfolders. An empty nameFilters
        // sets no restriction, so the first folder with a file would then be chosen.
        if (!QDir(candidate).entryList(nameFilters, QDir::Files | QDir::NoDotAndDotDot).isEmpty())
            return candidate;
    }
    return QString();
}

bool CISOMounter::findFloppyMountedPath(QString& path, QStringList nameFilters)
{
    // Each mount point is followed by a blank: "/media/a /media/b " is trimmed to "/media/a
    // /media/b" and splits into two candidates, without an empty third.
    path = getFloppyDevicePath().trimmed();
    if (path.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No mount points available for usb"));
        return false;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Available mount points for usb are %1").arg(path));
    const QStringList candidates = path.contains(QLatin1Char(' ')) ? path.split(QLatin1Char(' ')) : QStringList{path};
    // The result may be empty while the return value is still true, so a caller has to test path
    // as well.
    path = findCorrectFloppyMountPath(candidates, nameFilters);
    return true;
}
