/*
 * Makes an inserted image visible to the host by editing the files that describe its drives and
 * mounts. Each insertion first withdraws the previous image, then shows the new one as a CD-ROM
 * device or as a mounted volume, depending on the view; `presented` remembers what must be undone.
 * Floppies are tracked apart, by the mount table line they added. The public methods take the
 * mutex, and presentDevice, presentMount and withdraw run under it and must not lock again.
 */
#include "SimHostMedia.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// posix_spawnp needs the environment passed explicitly, and POSIX leaves this declaration to the
// program.
extern char** environ;

namespace sim {

namespace fs = std::filesystem;

const char* const HostMedia::CdromList = "/proc/sys/dev/cdrom/info";
const char* const HostMedia::MountTable = "/fakehost/state/mounts";
const char* const HostMedia::MediaAnswers = "/fakehost/answers/media";
const char* const HostMedia::Volumes = "/vmfs/volumes";
const char* const HostMedia::DefaultVendor = "Vantor";
const char* const HostMedia::DefaultModel = "Virtual DVD-ROM";

namespace {

const char* const kDriveLine = "drive name:";

// A file that is missing or cannot be opened gives an empty list, the same as an empty file.
std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Replaces the whole file. Parent folders are made first, since a new device has no folder yet; if
// that fails, opening the file fails too and the result is false.
bool writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : lines)
        out << line << "\n";
    return bool(out);
}

bool writeText(const std::string& path, const std::string& text)
{
    return writeLines(path, {text});
}

// Compares the start of the line without regard to case; a line shorter than the label cannot
// match.
bool isDriveLine(const std::string& line)
{
    std::string head = line.substr(0, std::string(kDriveLine).size());
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return head == kDriveLine;
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The devices of the kernel's list, newest first as it prints them.
std::vector<std::string> listedDevices(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (isDriveLine(line))
            return words(line.substr(std::string(kDriveLine).size()));
    }
    return {};
}

// Writes the form listedDevices reads back: the label, two tabs, then the names separated by tabs.
// For sr1 and sr0 the line is "drive name:", two tabs, "sr1", a tab, "sr0".
std::string driveLine(const std::vector<std::string>& devices)
{
    std::string line = std::string(kDriveLine) + "\t";
    for (const std::string& device : devices)
        line += "\t" + device;
    return line;
}

// The list with its "drive name:" line set to `devices`.
std::vector<std::string> withDevices(std::vector<std::string> lines, const std::vector<std::string>& devices)
{
    for (std::string& line : lines) {
        if (isDriveLine(line)) {
            line = driveLine(devices);
            return lines;
        }
    }
    // An absent or empty list gets a heading first; a list without a drive line keeps its content
    // and gains the line at the end.
    if (lines.empty())
        lines = {"CD-ROM information, Id: cdrom.c 3.20 2003/12/17", ""};
    lines.push_back(driveLine(devices));
    return lines;
}

// "sr<N>" with the smallest N that neither the kernel's list nor /sys uses.
std::string freeDevice(const std::vector<std::string>& listed)
{
    // If the list names sr0 and /sys/block/sr1 exists, the answer is sr2. An error while looking
    // in /sys counts as not existing.
    const std::set<std::string> taken(listed.begin(), listed.end());
    for (int n = 0;; ++n) {
        const std::string name = "sr" + std::to_string(n);
        std::error_code ignored;
        if (!taken.count(name) && !fs::exists("/sys/block/" + name, ignored))
            return name;
    }
}

// xorriso lays the image's files out in the folder, as the fake mount does.
bool extractImage(const std::string& iso, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's output and errors are discarded; only its exit status is used.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The arguments go straight to the program without a shell, so spaces or quotes in the paths
    // need no escaping.
    const char* argv[] = {"xorriso", "-osirrox", "on", "-indev", iso.c_str(), "-extract", "/", folder.c_str(),
                          nullptr};
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "xorriso", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The child is waited for only if it started. Success means a normal exit with status 0; death
    // by a signal counts as failure.
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // The image's files come out read-only; a host's own mount lets the
    // program read them, and the eject must be able to clear the folder.
    std::error_code ignored;
    // Increment with an error code ends the walk on a failure, where ++ would throw.
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    return true;
}

} // namespace

// Takes effect at the next insertion. What is shown now is still withdrawn correctly, because
// `presented` keeps the view it was made with.
void HostMedia::setView(View newView)
{
    std::lock_guard<std::mutex> lock(mutex);
    view = newView;
}

void HostMedia::mapImage(const std::string& url, const std::string& isoPath)
{
    std::lock_guard<std::mutex> lock(mutex);
    images[url] = isoPath;
}

// Read only when a device is presented, so a device already shown keeps its old vendor and model.
void HostMedia::setDeviceIdentity(const std::string& newVendor, const std::string& newModel)
{
    std::lock_guard<std::mutex> lock(mutex);
    vendor = newVendor;
    model = newModel;
}

void HostMedia::setVolumeName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    volumeName = name;
}

// An unknown word returns false and leaves out as it was.
bool HostMedia::parseView(const std::string& word, View& out)
{
    static const std::map<std::string, View> views = {
        {"none", View::None}, {"cdrom", View::CdromDevice}, {"mount", View::HostMount}};
    const auto found = views.find(word);
    if (found == views.end())
        return false;
    out = found->second;
    return true;
}

// A mounted volume has a device name as well, so this answers in both views.
std::string HostMedia::presentedDevice() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return presented.device;
}

bool HostMedia::inserted(const std::string& url)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Withdrawn even if nothing new will be shown, so an old image cannot outlive the insertion of
    // another.
    withdraw();
    const auto image = images.find(url);
    // Nothing to show is not a failure: with no view set, or a URL no image was mapped to, the
    // result is true.
    if (view == View::None || image == images.end())
        return true;
    const bool laidOut = view == View::CdromDevice ? presentDevice(image->second) : presentMount(image->second);
    if (!laidOut)
        std::fprintf(stderr, "vantorsim: the host could not be shown the image %s\n", image->second.c_str());
    return laidOut;
}

void HostMedia::ejected()
{
    std::lock_guard<std::mutex> lock(mutex);
    withdraw();
}

void HostMedia::mapFloppy(const std::string& url, const std::string& folder)
{
    std::lock_guard<std::mutex> lock(mutex);
    floppies[url] = folder;
}

void HostMedia::floppyInserted(const std::string& url)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> table = readLines(MountTable);
    // Only one floppy line exists at a time, so the earlier one goes before another is added. The
    // folder itself is left alone, here and on eject.
    if (!floppyLine.empty())
        table.erase(std::remove(table.begin(), table.end(), floppyLine), table.end());
    floppyLine.clear();
    // The last four characters in lower case, so "BOOT.IMG" ends in ".img". A URL shorter than
    // four gives an empty ending, and no floppy is mounted.
    std::string ending = url.size() >= 4 ? url.substr(url.size() - 4) : std::string();
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto folder = floppies.find(url);
    if (ending == ".img" && folder != floppies.end()) {
        floppyLine = "/dev/disks/usb-vmedia on " + folder->second + " type vfat (rw)";
        table.push_back(floppyLine);
    }
    // Written even when no floppy was added, so that the removal of the earlier line reaches the
    // file.
    writeLines(MountTable, table);
}

void HostMedia::floppyEjected()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (floppyLine.empty())
        return;
    std::vector<std::string> table = readLines(MountTable);
    table.erase(std::remove(table.begin(), table.end(), floppyLine), table.end());
    writeLines(MountTable, table);
    floppyLine.clear();
}

bool HostMedia::presentDevice(const std::string& iso)
{
    const std::vector<std::string> lines = readLines(CdromList);
    std::vector<std::string> devices = listedDevices(lines);
    const std::string device = freeDevice(devices);
    // The kernel's list has the newest first: with sr0 listed and sr1 free, it becomes sr1, sr0.
    devices.insert(devices.begin(), device);
    // Recorded before any file is made, so that after a partial failure the next insertion or
    // eject still clears what was left behind.
    presented = {View::CdromDevice, device, ""};
    std::error_code ignored;
    fs::create_directories(MediaAnswers, ignored);
    // A link named after the device, so the image is not copied and withdraw can remove it without
    // touching the image.
    fs::create_symlink(iso, std::string(MediaAnswers) + "/" + device + ".iso", ignored);
    const std::string identity = "/sys/block/" + device + "/device/";
    // The list is written last: a device is listed only once its vendor and model can be read, and
    // a failed write before that leaves the list unchanged.
    return writeText(identity + "vendor", vendor) && writeText(identity + "model", model)
           && writeLines(CdromList, withDevices(lines, devices));
}

bool HostMedia::presentMount(const std::string& iso)
{
    // The name is chosen as for a device but not added to the CD-ROM list; only the mount table
    // mentions it.
    const std::string device = freeDevice(listedDevices(readLines(CdromList)));
    const std::string folder = std::string(Volumes) + "/" + volumeName;
    presented = {View::HostMount, device, folder};
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // The mount line is added only after the files are in place, so a failed extraction never
    // shows up as a mounted volume.
    if (!extractImage(iso, folder))
        return false;
    std::vector<std::string> table = readLines(MountTable);
    table.push_back("/dev/" + device + " on " + folder + " type iso9660 (ro)");
    return writeLines(MountTable, table);
}

// Undoes exactly what presentDevice or presentMount recorded, reading the files afresh so that
// other entries are kept. Errors are ignored, since part of it may never have been made.
void HostMedia::withdraw()
{
    std::error_code ignored;
    if (presented.view == View::CdromDevice) {
        const std::vector<std::string> lines = readLines(CdromList);
        std::vector<std::string> devices = listedDevices(lines);
        devices.erase(std::remove(devices.begin(), devices.end(), presented.device), devices.end());
        writeLines(CdromList, withDevices(lines, devices));
        fs::remove_all("/sys/block/" + presented.device, ignored);
        fs::remove(std::string(MediaAnswers) + "/" + presented.device + ".iso", ignored);
    } else if (presented.view == View::HostMount) {
        std::vector<std::string> table = readLines(MountTable);
        // Must build the same text as the line in presentMount, as the entry is found by comparing
        // whole lines.
        const std::string suffix = " on " + presented.volume + " type iso9660 (ro)";
        table.erase(std::remove(table.begin(), table.end(), "/dev/" + presented.device + suffix), table.end());
        writeLines(MountTable, table);
        fs::remove_all(presented.volume, ignored);
    }
    // Reset so that a second eject finds nothing to undo.
    presented = Presented();
}

} // namespace sim
