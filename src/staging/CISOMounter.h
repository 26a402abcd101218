#pragma once
// Brings an image that the controller can reach by URL into the host's file
// system: asks the controller (through the REST adapter) to insert it into
// its virtual media of a type ("DVD" or "Floppy"), waits for the host to
// notice, and finds where the host sees it: a mount point that appeared
// with the insertion, or "/media/zorbkavovmediaiso", where the mounter
// mounts the controller's virtual DVD-ROM device itself.
//
// Life of one object (on the caller's stack, for one command):
//
//   created --mountISO 0--> mounted by the host       --disMount--> ejected
//                      \--> mounted here (selfMounted) --disMount--> unmounted, ejected
//
// One attempt per call: retrying a busy (28) or failed insert is the
// caller's business. Busy is also a drive that holds another image: the
// controller's drive is not taken over. Destroying the object neither
// unmounts nor ejects; a caller that mounted calls disMount with the same
// media type and image.
//
// Results are the REST adapter's kind: 0 success, 28 busy, other non-zero
// values failures.
#include "CToviAdapter.h"

#include <QString>
#include <QStringList>

class CISOMounter
{
public:
    explicit CISOMounter(CToviAdapter& adapter);
    ~CISOMounter();

    // 0 with mountPath holding the folder; 28 when the controller's virtual
    // media is busy (nothing inserted); 1 when the insert failed, more mount
    // points appeared but none is new, no new CD-ROM device appeared, or the
    // own mount did not show among the mount points; the last device test's
    // result when no new device is the controller's drive; the own mount's
    // result when it failed. mountPath is meant only after 0.
    int mountISO(QString imageUrl, QString& mountPath, QString mediaType);
    // Unmounts the own mount (when there is one; its result ignored), then
    // always ejects the image of mediaType when the drive holds imageUrl,
    // the image the program inserted: the eject's result (0 ejected, or no
    // image there; 28 another image left in the drive).
    int disMount(QString mediaType, QString imageUrl);
    // The first USB mount point holding a file that matches nameFilters:
    // false with path empty when the host has no USB mount point; true with
    // path empty when none of them holds such a file.
    static bool findFloppyMountedPath(QString& path, QStringList nameFilters);

private:
    // The host's mount points appended to mountPoints; count set to how many
    // (0 when the listing fails).
    void getDriveDetails(int& count, QStringList& mountPoints);
    // The USB mount points, each followed by a blank; empty when the
    // listing fails.
    static QString getFloppyDevicePath();
    // The first candidate folder holding a file that matches nameFilters.
    static QString findCorrectFloppyMountPath(QStringList candidates, QStringList nameFilters);
    // A new mount point after the insert; 1 when none is new.
    int takeNewMountPoint(QString& mountPath);
    // The controller's drive among the new CD-ROM devices, mounted here.
    int mountNewCdromDevice(const QStringList& devicesBefore, QString& mountPath, const QString& mediaType,
                            const QString& imageUrl);

    CToviAdapter& adapter;          // the process's REST adapter; not owned
    int driveCountBeforeMount;      // host mount points listed before the insert
    int driveCountAfterMount;       // ... listed after the insert and the wait
    QStringList drivesBeforeMount;  // the mount points before the insert
    QStringList drivesAfterMount;   // the mount points after the insert and the wait
    bool selfMounted;               // set once the own mount succeeded; never cleared
};
