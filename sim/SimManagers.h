#pragma once
// The controller's manager resources as the simulator serves them: the
// managers collection, manager 1 with its virtual-media drives, and the
// manager's clock.
//
// Laid into the resource tree at start (tests may replace any of it; a
// tree of --resources that holds its own managers collection withdraws all
// of it and the clock below, so that what the tree lacks answers 404; the
// rules of the drives follow whatever is there):
//   /redfish/v1/Managers/                    "Members": [manager 1]
//   /redfish/v1/Managers/1/                  "VirtualMedia": {"@odata.id"}
//   /redfish/v1/Managers/1/VirtualMedia/     "Members": [1, 2]
//     .../VirtualMedia/1/                    "MediaTypes": ["Floppy", "USBStick"]
//     .../VirtualMedia/2/                    "MediaTypes": ["CD", "DVD"]
//
// Rules:
//   PATCH of a resource with a "MediaTypes" list whose body names "Image":
//     an image URL inserts it ("Inserted" true), null or "" ejects it
//     ("Image" null, "Inserted" false); the rest of the body merges as
//     RFC 7396. With the connection limit reached, or for each of the next k
//     inserts after refuseNextInserts(k), an insert is refused with 400 and
//     "Maximum number of connections are already established". An insert
//     or eject that the DVD drive takes is shown to the host (SimHostMedia.h).
//   GET /redfish/v1/Managers/1/DateTime/: {"DateTime": ISO 8601 with "Z",
//     or "+00:00" by switch}; the clock follows the host's until a test sets
//     it; an unavailable clock answers 500. Once withdrawn, the URI is the
//     tree's like any other.
//
// Thread safety: one mutex guards the switches; the tree has its own.
#include "SimHostMedia.h"
#include "SimResourceTree.h"

#include <ctime>
#include <mutex>
#include <string>

namespace sim {

class ManagerService
{
public:
    static const char* const ManagersUri;   // "/redfish/v1/Managers"
    static const char* const DateTimeUri;   // "/redfish/v1/Managers/1/DateTime"
    static const char* const ConnectionLimitMessage;

    // Lays the managers and their drives into the tree.
    explicit ManagerService(ResourceTree& tree);

    // Removes the managers laid out at start, their drives and the clock,
    // for a tree that brings its own managers.
    void withdrawBuiltIns();

    // Answers a request whose rule lives here; false (result untouched) for
    // every other request.
    bool handle(const std::string& method, const std::string& uri, const Json::Value& body, bool hasBody,
                ResourceTree::Result& result);

    // ---- Switches ------------------------------------------------------------
    void setConnectionLimitReached(bool reached);
    // The next `count` inserts are refused as over the connection limit.
    void refuseNextInserts(int count);
    // How the host sees the DVD drive's images.
    HostMedia& hostMedia() { return host; }
    // The clock stands at `seconds` since the epoch from now on.
    void setDateTime(std::time_t seconds);
    // "+00:00" in place of "Z".
    void setOffsetForm(bool offset);
    void setClockAvailable(bool available);
    // "YYYY-MM-DDTHH:MM:SS" with "Z", "+00:00" or nothing after it, as UTC;
    // false for any other text.
    static bool parseDateTime(const std::string& text, std::time_t& seconds);

private:
    ResourceTree::Result clock() const;
    ResourceTree::Result patchMedia(const std::string& uri, Json::Value document, const Json::Value& patch);

    ResourceTree& tree;
    mutable std::mutex mutex;        // guards the fields below
    bool connectionLimit = false;    // inserts are refused
    int insertsToRefuse = 0;          // the next ones refused, counted down
    HostMedia host;                  // the host's side of the DVD drive; locks itself
    bool clockSet = false;           // `clockSeconds` holds; else the host's clock
    std::time_t clockSeconds = 0;
    bool offsetForm = false;         // "+00:00" rather than "Z"
    bool clockAvailable = true;      // false: the clock answers 500
    bool clockServed = true;         // false once the built-ins are withdrawn
};

} // namespace sim
