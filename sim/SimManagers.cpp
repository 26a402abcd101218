/*
 * Answers the manager requests that plain stored JSON cannot: a PATCH that inserts or ejects a
 * drive's image, and requests for the clock. handle() picks out what its rules cover and returns
 * false for the rest. The state of a drive lives in the resource tree, so patchMedia() reads the
 * document from there, changes a copy, stores it back and then tells the host side. The switches
 * set by tests are read under the mutex, which is released before the tree or the host side is
 * called.
 */
#include "SimManagers.h"

#include "SimErrorBody.h"

#include <cstdio>
#include <strings.h>

namespace sim {

const char* const ManagerService::ManagersUri = "/redfish/v1/Managers";
const char* const ManagerService::DateTimeUri = "/redfish/v1/Managers/1/DateTime";
const char* const ManagerService::ConnectionLimitMessage = "Maximum number of connections are already established";

namespace {

const char* const kManager = "/redfish/v1/Managers/1";
const char* const kVirtualMedia = "/redfish/v1/Managers/1/VirtualMedia";

// Expects a URI without its closing slash: "/redfish/v1/Managers/1" becomes the link
// "/redfish/v1/Managers/1/".
Json::Value link(const std::string& uri)
{
    Json::Value value;
    value["@odata.id"] = uri + "/";
    return value;
}

Json::Value drive(const std::string& id, const char* name, std::initializer_list<const char*> types)
{
    Json::Value media;
    media["@odata.id"] = std::string(kVirtualMedia) + "/" + id + "/";
    media["@odata.type"] = "#VirtualMedia.v1_0_0.VirtualMedia";
    media["Id"] = id;
    media["Name"] = name;
    for (const char* type : types)
        media["MediaTypes"].append(type);
    // An explicit null, so that an empty drive still shows the member.
    media["Image"] = Json::Value();
    media["Inserted"] = false;
    media["WriteProtected"] = true;
    return media;
}

// The object test must come first, because JsonCpp's isMember fails on a string, number or array.
bool isMedia(const Json::Value& document)
{
    return document.isObject() && document.isMember("MediaTypes") && document["MediaTypes"].isArray();
}

// Decides between insert and eject: null, "" and any value that is not a string count as an eject.
bool insertsImage(const Json::Value& image)
{
    return image.isString() && !image.asString().empty();
}

// One matching entry is enough, in any letter case. Entries that are not strings are skipped,
// since asCString would fail on them.
bool isDvdDrive(const Json::Value& document)
{
    for (const Json::Value& type : document["MediaTypes"]) {
        if (type.isString() && strcasecmp(type.asCString(), "DVD") == 0)
            return true;
    }
    return false;
}

} // namespace

// Only a reference to the tree is kept, so the tree must outlive this service.
ManagerService::ManagerService(ResourceTree& resources) : tree(resources)
{
    Json::Value managers;
    managers["@odata.id"] = std::string(ManagersUri) + "/";
    managers["Members"].append(link(kManager));
    tree.set(ManagersUri, managers);
    Json::Value manager;
    manager["@odata.id"] = std::string(kManager) + "/";
    manager["Id"] = "1";
    manager["Name"] = "Manager";
    manager["VirtualMedia"] = link(kVirtualMedia);
    tree.set(kManager, manager);
    Json::Value media;
    media["@odata.id"] = std::string(kVirtualMedia) + "/";
    media["Members"].append(link(std::string(kVirtualMedia) + "/1"));
    media["Members"].append(link(std::string(kVirtualMedia) + "/2"));
    tree.set(kVirtualMedia, media);
    tree.set(std::string(kVirtualMedia) + "/1", drive("1", "Virtual Removable Media", {"Floppy", "USBStick"}));
    tree.set(std::string(kVirtualMedia) + "/2", drive("2", "Virtual CD/DVD", {"CD", "DVD"}));
}

void ManagerService::withdrawBuiltIns()
{
    for (const std::string& uri : {std::string(kVirtualMedia) + "/1", std::string(kVirtualMedia) + "/2",
                                   std::string(kVirtualMedia), std::string(kManager), std::string(ManagersUri)})
        tree.remove(uri);
    std::lock_guard<std::mutex> lock(mutex);
    // From here on handle() no longer claims the clock's URI and lets such a request fall through.
    clockServed = false;
}

// The clock's URI is claimed for every method, with 405 for all but GET. Otherwise only a PATCH
// whose object body holds "Image" and whose target has a "MediaTypes" array is taken; a PATCH of
// other members alone returns false.
bool ManagerService::handle(const std::string& method, const std::string& uri, const Json::Value& body, bool hasBody,
                            ResourceTree::Result& result)
{
    bool clockHere = false;
    {
        // The flag is copied out and the lock released, because clock() takes the same mutex,
        // which is not recursive.
        std::lock_guard<std::mutex> lock(mutex);
        clockHere = clockServed;
    }
    if (clockHere && ResourceTree::key(uri) == ResourceTree::key(DateTimeUri)) {
        result = method == "GET" ? clock() : ResourceTree::Result{405, Json::Value(), ""};
        return true;
    }
    if (method != "PATCH" || !hasBody || !body.isObject() || !body.isMember("Image"))
        return false;
    const Json::Value document = tree.document(uri);
    if (!isMedia(document))
        return false;
    result = patchMedia(uri, document, body);
    return true;
}

ResourceTree::Result ManagerService::patchMedia(const std::string& uri, Json::Value document,
                                                const Json::Value& patch)
{
    const bool insert = insertsImage(patch["Image"]);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Ejects pass even at the limit. After refuseNextInserts(2) the count goes 2, 1, 0 and the
        // third insert succeeds, unless connectionLimit is set. The return comes before the merge,
        // so a refused insert changes neither the drive nor the host.
        if (insert && (connectionLimit || insertsToRefuse > 0)) {
            insertsToRefuse = insertsToRefuse > 0 ? insertsToRefuse - 1 : 0;
            return {400, redfishErrorBody("Base.1.0.ServiceTemporarilyUnavailable", ConnectionLimitMessage), ""};
        }
    }
    // The merge runs before the two members below are set, so a body with an image URL and
    // "Inserted": false still ends up inserted.
    ResourceTree::mergePatch(document, patch);
    // A merged null removes the member under RFC 7396, and "" would stay as text; both are turned
    // into an explicit null here.
    if (!insert)
        document["Image"] = Json::Value();
    document["Inserted"] = insert;
    tree.set(uri, document);
    if (isDvdDrive(document)) {
        if (insert)
            host.inserted(patch["Image"].asString());
        else
            host.ejected();
    } else if (insert) {
        host.floppyInserted(patch["Image"].asString());
    } else {
        host.floppyEjected();
    }
    return {200, document, ""};
}

ResourceTree::Result ManagerService::clock() const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!clockAvailable)
        return {500, redfishErrorBody("Base.1.0.InternalError", "The manager's clock is not available."), ""};
    // A clock that was set stands still: each GET gives the same time until the next
    // setDateTime().
    const std::time_t now = clockSet ? clockSeconds : std::time(nullptr);
    std::tm utc{};
    // The reentrant form fills the local struct rather than a buffer shared between threads.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    Json::Value body;
    body["@odata.id"] = std::string(DateTimeUri) + "/";
    body["DateTime"] = std::string(text) + (offsetForm ? "+00:00" : "Z");
    return {200, body, ""};
}

void ManagerService::setConnectionLimitReached(bool reached)
{
    std::lock_guard<std::mutex> lock(mutex);
    connectionLimit = reached;
}

void ManagerService::refuseNextInserts(int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces what is left of an earlier count; zero or a negative number cancels it.
    insertsToRefuse = count > 0 ? count : 0;
}

void ManagerService::setDateTime(std::time_t seconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    clockSet = true;
    clockSeconds = seconds;
}

void ManagerService::setOffsetForm(bool offset)
{
    std::lock_guard<std::mutex> lock(mutex);
    offsetForm = offset;
}

void ManagerService::setClockAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(mutex);
    clockAvailable = available;
}

bool ManagerService::parseDateTime(const std::string& text, std::time_t& seconds)
{
    std::tm utc{};
    int consumed = 0;
    // %n stores the characters read but does not add to the result, hence 6 and not 7. For
    // "2024-03-05T10:20:30Z" consumed is 19, which leaves "Z" as the zone.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &consumed) != 6)
        return false;
    const std::string zone = text.substr(size_t(consumed));
    if (!zone.empty() && zone != "Z" && zone != "+00:00")
        return false;
    // struct tm counts years from 1900 and months from 0: 2024-03 becomes 124 and 2.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm reads the fields as UTC, where mktime would apply the local time zone; it returns -1
    // on failure.
    seconds = timegm(&utc);
    return seconds != std::time_t(-1);
}

} // namespace sim
