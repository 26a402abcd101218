/*
 * Decides when a rule's edit is due and carries it out on the simulated documents. Rules wait in a
 * list until answered() has counted enough matches; it then hands out copies, so applyEdit needs
 * neither the list nor its lock.
 */
#include "SimEdits.h"

#include "SimRedfishService.h"
#include "SimResourceTree.h"

namespace sim {

void EditRules::add(const Edit& edit)
{
    std::lock_guard<std::mutex> lock(mutex);
    rules.push_back({edit, 0});
}

std::vector<EditRules::Edit> EditRules::answered(const std::string& method, const std::string& uri,
                                                 const std::string& body)
{
    const std::string key = ResourceTree::key(uri);
    std::vector<Edit> due;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto rule = rules.begin(); rule != rules.end();) {
        const Edit& e = rule->edit;
        const bool matches = (e.method.empty() || e.method == method) && ResourceTree::key(e.uri) == key
            && (e.bodyHolds.empty() || body.find(e.bodyHolds) != std::string::npos);
        // The count rises only on a match, as && stops early otherwise. With after = 2 the first
        // match leaves seen at 1 and the second fires the rule. The edit is copied before erase,
        // which invalidates e.
        if (matches && ++rule->seen >= e.after) {
            due.push_back(e);
            rule = rules.erase(rule);
        } else {
            ++rule;
        }
    }
    return due;
}

size_t EditRules::pending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rules.size();
}

void EditRules::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    rules.clear();
}

bool EditRules::read(const Json::Value& entry, Edit& edit)
{
    if (!entry.isObject())
        return false;
    const Json::Value method = entry.get("method", "");
    // A missing "uri" or "target" becomes null, which fails the string check below. The edit is
    // written only after all checks pass, so it is unchanged on false.
    const Json::Value uri = entry.get("uri", Json::Value());
    const Json::Value after = entry.get("after", 1);
    const Json::Value target = entry.get("target", Json::Value());
    const Json::Value mode = entry.get("mode", "merge");
    const Json::Value holds = entry.get("holds", "");
    if (!method.isString() || !uri.isString() || !after.isInt() || after.asInt() < 1 || !target.isString()
        || !mode.isString() || (mode.asString() != "merge" && mode.asString() != "replace") || !holds.isString())
        return false;
    edit.method = method.asString();
    edit.uri = uri.asString();
    edit.bodyHolds = holds.asString();
    edit.after = after.asInt();
    edit.target = target.asString();
    edit.document = entry.get("document", Json::Value());
    edit.merge = mode.asString() == "merge";
    return true;
}

// A namespace page when a root covers the URI, else a resource of the tree.
void RedfishService::applyEdit(const EditRules::Edit& edit)
{
    const bool page = pages.covers(edit.target);
    // A null document removes only in replace mode; in merge mode it goes to mergePatch like any
    // other patch.
    if (!edit.merge && edit.document.isNull()) {
        if (page) {
            pages.removePage(edit.target);
            return;
        }
        // The roots are asked for before the removal, while the provider is still there to name
        // them.
        const std::vector<std::string> roots = pages.rootsOfProvider(edit.target);
        if (resources.remove(edit.target).status == 200)
            pages.forgetPages(roots);
        return;
    }
    Json::Value document = edit.document;
    // A merge patches a copy of the current document, which is then stored whole.
    if (edit.merge) {
        document = page ? pages.page(edit.target) : resources.document(edit.target);
        ResourceTree::mergePatch(document, edit.document);
    }
    if (page)
        pages.setPage(edit.target, document);
    else
        resources.set(edit.target, document);
}

} // namespace sim
