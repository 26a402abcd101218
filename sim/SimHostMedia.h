#pragma once
// What the host sees when the controller inserts an image into its virtual
// DVD drive. The simulator runs inside the host sandbox (in a test's own
// process or as vantorsim), so it lays out the same host files that the
// program reads, in one of the two ways a host meets the controller's drive:
//
//   CdromDevice  a new CD-ROM device sr<N> (N the smallest number free):
//                its name joins, first as the kernel lists the newest, the
//                "drive name:" line of /proc/sys/dev/cdrom/info (the file
//                is made when missing); /sys/block/sr<N>/device/vendor and
//                model hold the device identity ("Vantor", "Virtual
//                DVD-ROM" unless a test sets another); and the fake mount
//                finds the image for /dev/sr<N> through the link
//                /fakehost/answers/media/sr<N>.iso.
//   HostMount    the host mounts the image by itself: the image's files are
//                laid out under /vmfs/volumes/<volume> and the fake mount
//                table (/fakehost/state/mounts) gains the line
//                "/dev/sr<N> on /vmfs/volumes/<volume> type iso9660 (ro)".
//   None         the host notices nothing (the default).
//
// The virtual floppy ("Floppy" or "USBStick" media): an inserted ".img" URL
// that a test mapped to a local folder (the image's files) shows as the USB
// mount "/dev/disks/usb-vmedia on <folder> type vfat (rw)" in the fake mount
// table; its eject removes that line again. The folder itself is the test's.
//
// Only an image URL that a test mapped to a local ISO file is seen; any
// other insert leaves the host as it was. An eject undoes exactly what the
// insert laid out; a second insert first undoes the first. Nothing outside
// the files named here is touched.
//
// Thread safety: one mutex guards the settings and what is presented; the
// server thread calls inserted/ejected while a test thread sets the view.
#include <map>
#include <mutex>
#include <string>

namespace sim {

class HostMedia
{
public:
    enum class View { None, CdromDevice, HostMount };

    static const char* const CdromList;     // "/proc/sys/dev/cdrom/info"
    static const char* const MountTable;    // "/fakehost/state/mounts"
    static const char* const MediaAnswers;  // "/fakehost/answers/media"
    static const char* const Volumes;       // "/vmfs/volumes"
    static const char* const DefaultVendor; // "Vantor"
    static const char* const DefaultModel;  // "Virtual DVD-ROM"

    // ---- Settings (tests, the REST state) ------------------------------------
    void setView(View view);
    // The image URL (as the insert names it) stands for the ISO file.
    void mapImage(const std::string& url, const std::string& isoPath);
    // The floppy image URL (as the insert names it) stands for the folder.
    void mapFloppy(const std::string& url, const std::string& folder);
    // The identity a new CD-ROM device reports.
    void setDeviceIdentity(const std::string& vendor, const std::string& model);
    // The volume folder name of a host's own mount ("vantor-vmedia").
    void setVolumeName(const std::string& name);
    // "cdrom", "mount" or "none"; false for any other word.
    static bool parseView(const std::string& word, View& view);

    // ---- Events of the DVD drive (the manager service) ------------------------
    // False when the host could not be laid out (logged on stderr); the
    // controller's answer does not depend on it.
    bool inserted(const std::string& url);
    void ejected();
    // Events of the virtual floppy.
    void floppyInserted(const std::string& url);
    void floppyEjected();

    // The device name presented ("" while none), for tests.
    std::string presentedDevice() const;

private:
    // What one insert laid out, so that the eject undoes that only.
    struct Presented
    {
        View view = View::None;
        std::string device;   // "sr1"
        std::string volume;   // HostMount: the mount folder
    };

    bool presentDevice(const std::string& iso);
    bool presentMount(const std::string& iso);
    void withdraw();

    mutable std::mutex mutex;                  // guards every field below
    View view = View::None;                    // how the next insert is seen
    std::map<std::string, std::string> images; // image URL -> local ISO file
    std::string vendor = DefaultVendor;
    std::string model = DefaultModel;
    std::string volumeName = "vantor-vmedia";
    Presented presented;                       // the current insert's layout
    std::map<std::string, std::string> floppies; // floppy image URL -> folder
    std::string floppyLine;                    // the floppy's mount line; "" while none
};

} // namespace sim
