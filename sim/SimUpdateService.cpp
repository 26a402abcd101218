/*
 * Lays out the component repository in the resource tree and plays scripted changes into
 * task-queue items. addStep queues a step; beforeRequest starts an item's clock at its first GET,
 * then takes due steps off the queue and applies them to the tree. Steps for an item not yet read
 * keep waiting.
 */
#include "SimUpdateService.h"

#include "CClock.h"
#include "RedfishNames.h"

namespace sim {

const char* const UpdateService::RepositoryUri = "/redfish/v1/UpdateService/ComponentRepository";

UpdateService::UpdateService(ResourceTree& tree) : tree(tree)
{
    tree.addCollection(RepositoryUri);
}

void UpdateService::setComponentRepository(const Json::Value& entries)
{
    Json::Value repository(Json::objectValue);
    repository["@odata.id"] = RepositoryUri;
    repository["Members"] = Json::Value(Json::arrayValue);
    unsigned n = 0;
    for (const Json::Value& entry : entries) {
        if (!entry.isObject()) {
            repository["Members"].append(entry);
            continue;
        }
        const std::string uri = std::string(RepositoryUri) + "/" + std::to_string(++n);
        Json::Value document = entry;
        document["@odata.id"] = uri;
        tree.set(uri, document);
        Json::Value link;
        link["@odata.id"] = uri;
        repository["Members"].append(link);
    }
    // setAsGiven skips the tree's count rule, so the count has to be set here.
    repository[RedfishNames::kMembersOdataCount] = repository["Members"].size();
    tree.setAsGiven(RepositoryUri, repository);
}

void UpdateService::addStep(const Step& step)
{
    std::lock_guard<std::mutex> lock(mutex);
    steps.push_back(step);
}

void UpdateService::beforeRequest(const std::string& method, const std::string& uri)
{
    const int64_t now = CClock::nowMs();
    std::vector<Step> due;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string key = ResourceTree::key(uri);
        // An entry is made just for items that have a step waiting, and later GETs do not move its
        // time.
        if (method == "GET" && !firstRead.count(key)) {
            for (const Step& step : steps) {
                if (ResourceTree::key(step.item) == key) {
                    firstRead[key] = now;
                    break;
                }
            }
        }
        for (auto it = steps.begin(); it != steps.end();) {
            const auto read = firstRead.find(ResourceTree::key(it->item));
            // With a first GET at 1,000 and atMs 500, the step is due from 1,500 on. With atMs 0
            // it is due on that first GET itself.
            if (read != firstRead.end() && now - read->second >= it->atMs) {
                due.push_back(*it);
                it = steps.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The steps left the queue under the lock, so a concurrent request cannot apply them again;
    // the tree is changed after the lock is released.
    for (const Step& step : due) {
        if (step.vanish) {
            tree.remove(step.item);
            continue;
        }
        Json::Value patch(Json::objectValue);
        patch["State"] = step.state;
        // Left out when empty, so that the merge keeps the item's present "Result".
        if (!step.result.empty())
            patch["Result"]["MessageId"] = step.result;
        tree.patch(step.item, patch);
    }
}

} // namespace sim
