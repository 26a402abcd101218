// The host side of a bundle image that the controller offers as virtual
// media: find its CD-ROM device, mount it at the fixed mount point, release
// it. mount and umount run with argument lists, and their exit status alone
// decides; the mount point is the only folder that is ever removed.
#include "CGlobal.h"
#include "CLogger.h"
#include "HostToolOutput.h"

namespace {

const char kMountPoint[] = "/media/zorbkavovmediaiso";
const char kCdromList[] = "/proc/sys/dev/cdrom/info";
// How long mount and umount may take, in asked milliseconds.
const int kMountTimeoutMs = 300000;

// Runs mount or umount; the decoded status (-1 when it did not end in time).
int runMountTool(const QString& program, const QStringList& arguments)
{
    QByteArray output;
    QByteArray error;
    int exitCode = -1;
    if (!CGlobal::runProcess(QString(), program, arguments, output, error, exitCode, kMountTimeoutMs))
        return -1;
    return exitCode;
}

// Removes the mount-point folder itself when it is empty; never a folder
// above it and never what is mounted in it.
bool removeMountPoint(const QString& mountPoint)
{
    const bool removed = QDir().rmdir(mountPoint);
    if (!removed)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Removing path [%1] failed").arg(mountPoint));
    return removed;
}

} // namespace

void CGlobal::getCDROMDevicesOnLinux(QStringList& devices)
{
    const QString path = QString::fromLatin1(kCdromList);
    QStringList lines;
    if (readLinuxFile(path, lines) != RC_OK)
        return;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Searching file [%1] contents").arg(path));
    for (const QString& line : lines)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Line %1").arg(line));
    HostToolOutput::cdromDriveNames(lines, devices);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Found [%1] number of CDROm devices").arg(devices.size()));
}

int CGlobal::isVMediaDevice(QString& device)
{
    // The device name is a kernel name such as sr0: one path element.
    if (device.isEmpty() || device.contains(QLatin1Char('/')) || device == QLatin1String("..")
        || device == QLatin1String("."))
        return RC_FAILURE;
    QStringList vendor;
    QStringList model;
    if (readLinuxFile(QStringLiteral("/sys/block/%1/device/vendor").arg(device), vendor) != RC_OK
        || readLinuxFile(QStringLiteral("/sys/block/%1/device/model").arg(device), model) != RC_OK)
        return RC_FAILURE;
    KAVO_LOG(CLogger::INFO, QStringLiteral("CDROM device %1 vendor %2 model %3")
                                .arg(device, vendor.first(), model.first()));
    static const QStringList vendors = {QStringLiteral("ZORB"), QStringLiteral("ZORBE"),
                                        QStringLiteral("Vantor"), QStringLiteral("BMC")};
    if (vendors.contains(vendor.first()) && model.first() == QLatin1String("Virtual DVD-ROM")) {
        device = QStringLiteral("/dev/") + device;
        KAVO_LOG(CLogger::INFO, QStringLiteral("Found Vantor virtual media created device at %1").arg(device));
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("Mounted devices does not match Vantor virtual media"));
    KAVO_LOG(CLogger::ERROR, QStringLiteral("CDROM device %1 vendor %2 model %3")
                                 .arg(device, vendor.join(QLatin1Char(' ')), model.join(QLatin1Char(' '))));
    return RC_FAILURE;
}

int CGlobal::mountNewDeviceOnLinux(const QString& devicePath)
{
    const QString mountPoint = QString::fromLatin1(kMountPoint);
    if (!QDir().mkpath(mountPoint)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Creating path [%1] failed").arg(mountPoint));
        return RC_FAILURE;
    }
    const QStringList arguments = {devicePath, mountPoint};
    KAVO_LOG(CLogger::INFO, QStringLiteral("Mounting virtual media using command [%1]")
                                .arg((QStringList{QStringLiteral("mount")} + arguments).join(QLatin1Char(' '))));
    const int status = runMountTool(QStringLiteral("mount"), arguments);
    if (status == 0)
        return RC_OK;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Mount command failed with status [%1]").arg(status));
    removeMountPoint(mountPoint);
    return RC_FAILURE;
}

bool CGlobal::unMountNewDeviceOnLinux(const QString& mountPoint)
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("Unmounting virtual media using command [%1]")
                                .arg(QStringLiteral("umount ") + mountPoint));
    const int status = runMountTool(QStringLiteral("umount"), {mountPoint});
    KAVO_LOG(CLogger::INFO, QStringLiteral("Unmount command returned %1").arg(status));
    if (status != 0)
        return false;
    return removeMountPoint(QString::fromLatin1(kMountPoint));
}
