// The REST state a simulator run starts from (vantorsim --rest-state FILE):
// resources, providers, namespace pages, scripted answers, edits between
// reads, the update task queue and the managers' switches laid out before the
// first request.
#include "SimRedfishService.h"

namespace sim {

namespace {

// Stores the text and returns false, so a failed check in loadState can report and leave in one
// return statement.
bool fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

// An absent section passes, because loadState later reads it through get() with an empty object as
// default. A section present but null fails: isMember is true for it and isObject is not.
bool isObjectOrAbsent(const Json::Value& state, const char* name)
{
    return !state.isMember(name) || state[name].isObject();
}

bool isArrayOrAbsent(const Json::Value& state, const char* name)
{
    return !state.isMember(name) || state[name].isArray();
}

// One scripted answer; false when a field has the wrong type.
bool readScript(const Json::Value& entry, std::string& method, std::string& uri, RedfishService::Scripted& answer)
{
    // The object test has to come first, since JsonCpp's get() by name fails on an array, text or
    // number. A missing "uri" reads as null and is refused like one of the wrong type.
    if (!entry.isObject() || !entry.get("uri", Json::Value()).isString())
        return false;
    const Json::Value status = entry.get("status", 200);
    const Json::Value body = entry.get("body", "");
    const Json::Value times = entry.get("times", 1);
    const Json::Value headers = entry.get("headers", Json::Value(Json::objectValue));
    const Json::Value verb = entry.get("method", "");
    const Json::Value through = entry.get("through", 0);
    // Types are checked before the conversions below, because asInt on a text throws: "status":
    // "404" is refused here, while an absent status becomes 200.
    if (!status.isInt() || !body.isString() || !times.isInt() || !headers.isObject() || !verb.isString()
        || !through.isInt())
        return false;
    // Headers go straight into answer, so a false return can leave some of them there. loadState
    // then drops the whole Script.
    for (const std::string& name : headers.getMemberNames()) {
        if (!headers[name].isString())
            return false;
        answer.headers.emplace_back(name, headers[name].asString());
    }
    method = verb.asString();
    uri = entry["uri"].asString();
    answer.status = status.asInt();
    answer.body = body.asString();
    answer.times = times.asInt();
    answer.through = through.asInt();
    return true;
}

// The manager switches of the state; false when a field has the wrong type.
struct ManagerState
{
    // Null in one of these means the state did not give the value, and loadState then leaves that
    // switch alone. A plain bool could not tell an absent flag from a given false.
    Json::Value limit, refuse, value, offset, available;
    // Written by parseDateTime in readManagerState; it has a meaning only while value is a string.
    std::time_t seconds = 0;
    // The host's side of the DVD drive.
    Json::Value identity[2];            // vendor, model
    Json::Value volume, images, floppies;   // image URL -> ISO file, floppy image URL -> folder
    bool hostGiven = false;
    HostMedia::View view = HostMedia::View::None;
};

bool isTextOrNull(const Json::Value& value)
{
    return value.isNull() || value.isString();
}

// Reads the "host" object of "virtualMedia". Null, which the caller also passes for an absent key,
// succeeds and leaves hostGiven false. Fields are copied before they are checked, so after a false
// return out is partly filled and must not be applied.
bool readHostMedia(const Json::Value& host, ManagerState& out)
{
    if (host.isNull())
        return true;
    if (!host.isObject())
        return false;
    out.hostGiven = true;
    const Json::Value view = host.get("view", "none");
    out.identity[0] = host.get("vendor", Json::Value());
    out.identity[1] = host.get("model", Json::Value());
    out.volume = host.get("volume", Json::Value());
    out.images = host.get("images", Json::Value(Json::objectValue));
    out.floppies = host.get("floppies", Json::Value(Json::objectValue));
    // The order within this condition matters: asString may run only once view is known to be a
    // text, and parseView then also writes out.view. An absent view is parsed as "none".
    if (!view.isString() || !HostMedia::parseView(view.asString(), out.view)
        || !isTextOrNull(out.identity[0]) || !isTextOrNull(out.identity[1]) || !isTextOrNull(out.volume)
        || !out.images.isObject() || !out.floppies.isObject())
        return false;
    // JsonCpp does not constrain the values inside an object, so they are checked one by one here;
    // applyHostMedia relies on this when it calls asString on them.
    for (const Json::Value* map : {&out.images, &out.floppies}) {
        for (const std::string& url : map->getMemberNames()) {
            if (!(*map)[url].isString())
                return false;
        }
    }
    return true;
}

// Needs a state that readManagerState accepted. Without a "host" object it changes nothing, so
// loadState can call it unconditionally.
void applyHostMedia(const ManagerState& state, HostMedia& host)
{
    if (!state.hostGiven)
        return;
    host.setView(state.view);
    // Vendor and model fall back separately: a host with just "model" gets DefaultVendor beside
    // it. The string test is needed because asString on null gives an empty text, which would
    // replace the default.
    host.setDeviceIdentity(state.identity[0].isString() ? state.identity[0].asString() : HostMedia::DefaultVendor,
                           state.identity[1].isString() ? state.identity[1].asString() : HostMedia::DefaultModel);
    if (state.volume.isString())
        host.setVolumeName(state.volume.asString());
    for (const std::string& url : state.images.getMemberNames())
        host.mapImage(url, state.images[url].asString());
    for (const std::string& url : state.floppies.getMemberNames())
        host.mapFloppy(url, state.floppies[url].asString());
}

// Collects the "virtualMedia" and "dateTime" sections without touching the service. Both default
// to empty objects, so an absent section passes and its fields read as null, meaning not given.
bool readManagerState(const Json::Value& state, ManagerState& out)
{
    const Json::Value media = state.get("virtualMedia", Json::Value(Json::objectValue));
    const Json::Value clock = state.get("dateTime", Json::Value(Json::objectValue));
    if (!media.isObject() || !clock.isObject())
        return false;
    out.refuse = media.get("refuseInserts", Json::Value());
    if ((!out.refuse.isNull() && !out.refuse.isInt()) || !readHostMedia(media.get("host", Json::Value()), out))
        return false;
    out.limit = media.get("connectionLimitReached", Json::Value());
    out.value = clock.get("value", Json::Value());
    out.offset = clock.get("offsetForm", Json::Value());
    out.available = clock.get("available", Json::Value());
    // Null passes as not given; numbers do not stand in for bools, so "available": 1 is refused.
    for (const Json::Value* flag : {&out.limit, &out.offset, &out.available}) {
        if (!flag->isNull() && !flag->isBool())
            return false;
    }
    // A given time must be a text that parses, and the parse fills out.seconds on the way. Null
    // skips the parse and leaves seconds at 0.
    return out.value.isNull()
           || (out.value.isString() && ManagerService::parseDateTime(out.value.asString(), out.seconds));
}

// One step of the controller's applier; false when a field has the wrong type.
bool readStep(const Json::Value& entry, UpdateService::Step& step)
{
    if (!entry.isObject())
        return false;
    const Json::Value item = entry.get("item", Json::Value());
    const Json::Value at = entry.get("atMs", 0);
    const Json::Value state = entry.get("state", "");
    const Json::Value result = entry.get("result", "");
    const Json::Value vanish = entry.get("vanish", false);
    // The isInt test guards the asInt beside it. A step may lack a state only when it vanishes,
    // since beforeRequest would otherwise write an empty "State" into the item.
    if (!item.isInt() || item.asInt() < 1 || !at.isInt64() || !state.isString() || !result.isString()
        || !vanish.isBool() || (state.asString().empty() && !vanish.asBool()))
        return false;
    // Items count from 1, so "item": 2 becomes the queue's URI followed by "/2". The full URI is
    // stored because UpdateService matches steps to requests by URI key.
    step.item = std::string(RedfishService::TaskQueueUri) + "/" + std::to_string(item.asInt());
    step.atMs = at.asInt64();
    step.state = state.asString();
    step.result = result.asString();
    step.vanish = vanish.asBool();
    return true;
}

// The task queue of the state: its items, the count it claims (-1: the
// items' count) and the applier's steps; false when a field has the wrong
// type.
bool readTaskQueue(const Json::Value& state, Json::Value& items, int& count, std::vector<UpdateService::Step>& steps)
{
    // The caller checks first that the key exists: an absent one would read as null here and be
    // refused as no object.
    const Json::Value queue = state["taskQueue"];
    if (!queue.isObject())
        return false;
    items = queue.get("items", Json::Value(Json::arrayValue));
    const Json::Value claimed = queue.get("count", -1);
    // The type is tested before asInt, which throws on a text. For a wrong type the -1 does not
    // reach the queue, because the check below refuses the section.
    count = claimed.isInt() ? claimed.asInt() : -1;
    const Json::Value applier = queue.get("applier", Json::Value(Json::arrayValue));
    if (!items.isArray() || !claimed.isInt() || !applier.isArray())
        return false;
    for (const Json::Value& entry : applier) {
        UpdateService::Step step;
        if (!readStep(entry, step))
            return false;
        steps.push_back(step);
    }
    return true;
}

// The entries of the component repository; false when they are no array.
bool readRepository(const Json::Value& state, Json::Value& entries)
{
    const Json::Value repository = state["componentRepository"];
    if (!repository.isObject())
        return false;
    // Absent entries give an empty array and so an empty repository. Elements are not checked
    // here, because setComponentRepository also takes values that are no objects.
    entries = repository.get("entries", Json::Value(Json::arrayValue));
    return entries.isArray();
}

} // namespace

// Works in two passes: first the sections are checked and parsed into locals, then they are
// applied. A refused state therefore returns before the first resource or rule is changed. A new
// section should keep to this, with its checks placed above the first addCollection call.
bool RedfishService::loadState(const Json::Value& state, std::string& error)
{
    if (!state.isObject())
        return fail(error, "the REST state is not a JSON object");
    // The later getMemberNames() calls need an object and would fail on an array or text.
    for (const char* name : {"documents", "pages"}) {
        if (!isObjectOrAbsent(state, name))
            return fail(error, std::string("\"") + name + "\" is not an object");
    }
    // Without this check a wrong type would slip through the loops below: JsonCpp iterates an
    // object by its values and a text as if it were empty.
    for (const char* name : {"collections", "providers", "scripts", "edits"}) {
        if (!isArrayOrAbsent(state, name))
            return fail(error, std::string("\"") + name + "\" is not an array");
    }
    struct Script
    {
        std::string method, uri;
        Scripted answer;
    };
    std::vector<Script> scripted;
    for (const Json::Value& entry : state.get("scripts", Json::Value(Json::arrayValue))) {
        Script s;
        if (!readScript(entry, s.method, s.uri, s.answer))
            return fail(error, "a script needs a \"uri\" text and may have \"method\", \"status\", \"body\", "
                               "\"times\", \"through\" and \"headers\" of their types");
        scripted.push_back(s);
    }
    std::vector<EditRules::Edit> edits;
    for (const Json::Value& entry : state.get("edits", Json::Value(Json::arrayValue))) {
        EditRules::Edit edit;
        if (!EditRules::read(entry, edit))
            return fail(error, "an edit needs the texts \"uri\" and \"target\" and may have the texts \"method\" and "
                               "\"holds\", an \"after\" of at least 1, a \"document\" and the \"mode\" \"merge\" or "
                               "\"replace\"");
        edits.push_back(edit);
    }
    // Collections and providers need no parsing, so they are just checked here and read from the
    // state again in the second pass.
    for (const Json::Value& uri : state.get("collections", Json::Value(Json::arrayValue))) {
        if (!uri.isString())
            return fail(error, "a collection is named by its URI text");
    }
    for (const Json::Value& provider : state.get("providers", Json::Value(Json::arrayValue))) {
        if (!provider.isObject())
            return fail(error, "a provider is a JSON object");
    }
    ManagerState manager;
    if (!readManagerState(state, manager))
        return fail(error, "\"virtualMedia\" may hold the bool \"connectionLimitReached\", the integer "
                           "\"refuseInserts\" and the object \"host\" (\"view\" cdrom, mount or none, "
                           "\"images\" and \"floppies\" of texts, texts \"vendor\", \"model\", \"volume\"), \"dateTime\" "
                           "the text \"value\" (YYYY-MM-DDTHH:MM:SSZ) and the bools \"offsetForm\" and \"available\"");
    Json::Value queueItems;
    int queueCount = -1;
    std::vector<UpdateService::Step> steps;
    // Presence is kept apart from content: "taskQueue": {} is valid and lays out an empty queue
    // with count -1, while an absent key leaves the queue as it stands.
    const bool hasQueue = state.isMember("taskQueue");
    if (hasQueue && !readTaskQueue(state, queueItems, queueCount, steps))
        return fail(error, "\"taskQueue\" is an object that may have the array \"items\", the integer \"count\" "
                           "and the array \"applier\" of {\"item\" (from 1), \"atMs\", \"state\", \"result\", "
                           "\"vanish\"}");
    Json::Value repositoryEntries;
    const bool hasRepository = state.isMember("componentRepository");
    if (hasRepository && !readRepository(state, repositoryEntries))
        return fail(error, "\"componentRepository\" is an object that may have the array \"entries\"");

    // From here on nothing returns false. Collections come before documents, so a document given
    // for a collection's own URI is stored after the empty collection.
    for (const Json::Value& uri : state.get("collections", Json::Value(Json::arrayValue)))
        resources.addCollection(uri.asString());
    const Json::Value documents = state.get("documents", Json::Value(Json::objectValue));
    for (const std::string& uri : documents.getMemberNames())
        resources.set(uri, documents[uri]);
    for (const Json::Value& provider : state.get("providers", Json::Value(Json::arrayValue)))
        addProvider(provider);
    const Json::Value namespacePages = state.get("pages", Json::Value(Json::objectValue));
    for (const std::string& uri : namespacePages.getMemberNames())
        pages.setPage(uri, namespacePages[uri]);
    for (const Script& s : scripted)
        script(s.method, s.uri, s.answer);
    for (const EditRules::Edit& edit : edits)
        editRules.add(edit);
    // The type test decides, not the value: a given false is passed on, and an absent flag keeps
    // the present setting. The same holds for the other switches below.
    if (manager.limit.isBool())
        managerRules.setConnectionLimitReached(manager.limit.asBool());
    if (manager.refuse.isInt())
        managerRules.refuseNextInserts(manager.refuse.asInt());
    applyHostMedia(manager, managerRules.hostMedia());
    // Tests the text rather than seconds, because 0 is also what seconds holds when no time was
    // given.
    if (manager.value.isString())
        managerRules.setDateTime(manager.seconds);
    if (manager.offset.isBool())
        managerRules.setOffsetForm(manager.offset.asBool());
    if (manager.available.isBool())
        managerRules.setClockAvailable(manager.available.asBool());
    if (hasQueue)
        setTaskQueue(queueItems, queueCount);
    // Needs no hasQueue test: steps stays empty without a task queue.
    for (const UpdateService::Step& step : steps)
        updateRules.addStep(step);
    // Without this test an absent section would pass null entries, which iterate as empty, and lay
    // an empty repository over the present one.
    if (hasRepository)
        updateRules.setComponentRepository(repositoryEntries);
    return true;
}

} // namespace sim
