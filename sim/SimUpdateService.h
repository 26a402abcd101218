#pragma once
// The controller's update service beyond the generic resource tree: the
// component repository a scenario lays out, and the controller's own applier
// of the task-queue items it owns (the controller's and the system
// firmware's), which moves an item through its states at scripted times.
//
//   /redfish/v1/UpdateService/ComponentRepository        collection, plain and
//                                                        expanded ($expand=.)
//   /redfish/v1/UpdateService/ComponentRepository/<n>    entry n (from 1)
//
// The repository's files are served to the download (GetOEM) from the
// controller's repository folder (Options::repository).
//
// Applier steps are timed on the process clock (CClock, so a scaled clock
// shrinks them too), from the first GET of that item: a step "at 60,000 ms"
// takes effect before the first request that arrives 60,000 asked
// milliseconds or more after the host first read the item. A step sets the
// item's "State" (and its "Result" {"MessageId"} when given), or removes the
// item (its queue link goes too).
//
// Thread safety: one mutex guards the steps; the tree has its own.
#include "SimResourceTree.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class UpdateService
{
public:
    static const char* const RepositoryUri;   // "/redfish/v1/UpdateService/ComponentRepository"

    struct Step
    {
        std::string item;      // the item's URI
        int64_t atMs = 0;      // asked milliseconds after the item's first GET
        std::string state;     // the item's new "State" (unless vanish)
        std::string result;    // its "Result"/"MessageId"; none when empty
        bool vanish = false;   // the item is removed instead
    };

    explicit UpdateService(ResourceTree& tree);

    // Lays the repository out anew: entry i becomes RepositoryUri/<i+1> (an
    // object entry gets its "@odata.id"; any other value stands in
    // "Members" as it is).
    void setComponentRepository(const Json::Value& entries);
    void addStep(const Step& step);
    // Called before every request is answered: notes the first GET of an
    // item and carries out every step that is due.
    void beforeRequest(const std::string& method, const std::string& uri);

private:
    ResourceTree& tree;
    mutable std::mutex mutex;                        // guards the fields below
    std::vector<Step> steps;                         // not yet carried out, in the order added
    std::map<std::string, int64_t> firstRead;        // key(item URI) -> clock time of its first GET
};

} // namespace sim
