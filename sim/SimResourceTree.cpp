#include "SimResourceTree.h"

namespace sim {

std::string ResourceTree::normalize(const std::string& uri)
{
    std::string path = uri.substr(0, uri.find('?'));
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path.empty() ? "/" : path;
}

std::string ResourceTree::parentOf(const std::string& uri)
{
    const size_t slash = uri.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : uri.substr(0, slash);
}

void ResourceTree::merge(Json::Value& target, const Json::Value& patch)
{
    if (!patch.isObject() || !target.isObject()) {
        target = patch;
        return;
    }
    for (const std::string& name : patch.getMemberNames()) {
        if (patch[name].isNull())
            target.removeMember(name);
        else if (patch[name].isObject() && target[name].isObject())
            merge(target[name], patch[name]);
        else
            target[name] = patch[name];
    }
}

ResourceTree::Result ResourceTree::get(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(normalize(uri));
    if (it == docs.end())
        return {404, Json::Value(), ""};
    return {200, it->second, ""};
}

ResourceTree::Result ResourceTree::put(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string key = normalize(uri);
    const bool existed = docs.count(key) != 0;
    docs[key] = document;
    return {existed ? 200 : 201, document, ""};
}

ResourceTree::Result ResourceTree::patch(const std::string& uri, const Json::Value& patchDoc)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(normalize(uri));
    if (it == docs.end())
        return {404, Json::Value(), ""};
    merge(it->second, patchDoc);
    return {200, it->second, ""};
}

ResourceTree::Result ResourceTree::post(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string key = normalize(uri);
    const auto it = docs.find(key);
    if (it == docs.end())
        return {404, Json::Value(), ""};
    Json::Value& collection = it->second;
    if (!collection.isObject() || !collection["Members"].isArray())
        return {405, Json::Value(), ""};
    const std::string id = std::to_string(nextMemberId++);
    const std::string member = (key == "/" ? "" : key) + "/" + id;
    Json::Value created = document;
    if (created.isObject()) {
        if (!created.isMember("Id"))
            created["Id"] = id;
        created["@odata.id"] = member;
    }
    Json::Value link;
    link["@odata.id"] = member;
    collection["Members"].append(link);
    collection["Members@odata.count"] = collection["Members"].size();
    docs[member] = created;
    return {201, created, member};
}

ResourceTree::Result ResourceTree::remove(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string key = normalize(uri);
    if (docs.erase(key) == 0)
        return {404, Json::Value(), ""};
    const auto parent = docs.find(parentOf(key));
    if (parent != docs.end() && parent->second.isObject() && parent->second["Members"].isArray()) {
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& m : parent->second["Members"]) {
            if (normalize(m["@odata.id"].asString()) != key)
                kept.append(m);
        }
        parent->second["Members"] = kept;
        parent->second["Members@odata.count"] = kept.size();
    }
    return {200, Json::Value(Json::objectValue), ""};
}

void ResourceTree::set(const std::string& uri, const Json::Value& document)
{
    std::lock_guard<std::mutex> lock(mutex);
    docs[normalize(uri)] = document;
}

void ResourceTree::addCollection(const std::string& uri)
{
    Json::Value collection(Json::objectValue);
    collection["@odata.id"] = normalize(uri);
    collection["Members"] = Json::Value(Json::arrayValue);
    collection["Members@odata.count"] = 0;
    set(uri, collection);
}

bool ResourceTree::exists(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return docs.count(normalize(uri)) != 0;
}

Json::Value ResourceTree::document(const std::string& uri) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = docs.find(normalize(uri));
    return it == docs.end() ? Json::Value() : it->second;
}

void ResourceTree::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    docs.clear();
}

} // namespace sim
