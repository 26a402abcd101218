#pragma once
// What a virtual-media drive may hold when the program comes to insert its
// image, for the media tables of the adapter, the stage and the configure
// command: another's image (inserted through a remote console, or by its
// URI with a login that must never show), the program's own image, an
// empty drive and one that shows "Inserted" without an image. Only the
// first two make the drive busy.
#include <json/json.h>

#include <string>
#include <vector>

namespace kavotest {

// The password of the login in the other image's URI.
constexpr const char* kDriveImagePassword = "Disk-pw9";

struct DriveState
{
    std::string name;
    Json::Value holds;    // members of the drive's document
    std::string shown;    // the image as a refusal names it; "" for a drive the program may use
    bool busy() const { return !shown.empty(); }
};

// The states for the program's image `ownImage`, the other images ending in
// `ending` (".iso", ".img").
inline std::vector<DriveState> driveStates(const std::string& ownImage, const std::string& ending)
{
    const auto holds = [](bool inserted, const Json::Value& image, const char* connectedVia) {
        Json::Value members(Json::objectValue);
        members["Inserted"] = inserted;
        members["Image"] = image;
        if (connectedVia)
            members["ConnectedVia"] = connectedVia;
        return members;
    };
    const std::string console = "operator-disk" + ending;
    return {
        {"another image through a remote console", holds(true, console, "Applet"), console},
        {"another image by its URI",
         holds(true, "https://op:" + std::string(kDriveImagePassword) + "@other.example/x" + ending, "URI"),
         "https://<********>other.example/x" + ending},
        {"the program's own image", holds(true, ownImage, "URI"), ""},
        {"an empty drive", Json::Value(Json::objectValue), ""},
        {"inserted without an image", holds(true, Json::Value(), "NotConnected"), ""},
    };
}

// The drive's document with the state's members set (a JSON null kept).
inline Json::Value holding(Json::Value drive, const DriveState& state)
{
    for (const std::string& member : state.holds.getMemberNames())
        drive[member] = state.holds[member];
    return drive;
}

} // namespace kavotest
