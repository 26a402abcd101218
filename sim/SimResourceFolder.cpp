// A Redfish tree written by others, laid into the simulator (vantorsim
// --resources DIR): the layout of published Redfish mockups, one folder per
// resource holding its document as index.json, DIR itself standing for
// "/redfish/v1/". A tree with its own managers collection stands for the
// controller's managers whole: the built-in ones, their drives and their
// clock go, or a published tree would still answer for what it lacks.
#include "SimRedfishService.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace sim {

namespace {

bool readObject(const std::filesystem::path& file, Json::Value& document, std::string& error)
{
    std::ifstream in(file);
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 200;
    std::string errors;
    bool parsed = false;
    try {
        parsed = in && Json::parseFromStream(builder, in, &document, &errors);
    } catch (const Json::Exception& e) {
        errors = e.what();   // JsonCpp throws past its stack limit
    }
    if (!parsed || !document.isObject()) {
        error = file.string() + ": not a JSON object" + (errors.empty() ? "" : ": " + errors);
        return false;
    }
    return true;
}

} // namespace

bool RedfishService::loadResources(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    if (!fs::is_directory(folder, failed)) {
        error = folder + ": not a folder";
        return false;
    }
    fs::path base = fs::absolute(folder).lexically_normal();
    if (!base.has_filename())
        base = base.parent_path();   // "dir/" names "dir"
    std::vector<std::pair<std::string, Json::Value>> documents;
    fs::recursive_directory_iterator it(base, failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        if (it->path().filename() != "index.json" || !it->is_regular_file())
            continue;
        const std::string path = it->path().parent_path().lexically_relative(base).generic_string();
        Json::Value document;
        if (!readObject(it->path(), document, error))
            return false;
        documents.emplace_back("/redfish/v1/" + (path == "." ? std::string() : path + "/"), document);
    }
    if (failed) {
        error = folder + ": " + failed.message();
        return false;
    }
    for (const auto& d : documents) {
        if (ResourceTree::key(d.first) == ResourceTree::key(ManagerService::ManagersUri)) {
            managerRules.withdrawBuiltIns();
            break;
        }
    }
    for (const auto& d : documents)
        resources.set(d.first, d.second);
    return true;
}

} // namespace sim
