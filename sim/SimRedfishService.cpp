/*
 * Turns one HTTP/1.1 request text into one response text against a simulated Redfish service.
 * Control runs from handle, which parses and journals, through dispatch, which tries redirects,
 * then scripts, then the session check, to login or resource. The resource step offers the request
 * to the specialised stores before it falls back to the generic tree. The sessions, rules, scripts
 * and journal share one non-recursive mutex, so a method that locks it must be called with it
 * free; takeScript is the exception and relies on the lock its caller holds.
 */
#include "SimRedfishService.h"

#include "RedfishNames.h"
#include "SimErrorBody.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <strings.h>

#include <ostream>

namespace sim {

const char* const RedfishService::SessionsUri = "/redfish/v1/SessionService/Sessions";
const char* const RedfishService::BaseUrl = "https://127.0.0.1";
const char* const RedfishService::TaskQueueUri = "/redfish/v1/UpdateService/UpdateTaskQueue";

namespace {
// Equals 67,108,864 bytes; gunzip compares its output against it after each chunk.
constexpr size_t kMaxInflated = 64u << 20;

// The sizes are compared first because strncasecmp looks at no more than a.size() characters:
// without that test "Content" would match "Content-Type".
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Sixteen random bytes become 32 lowercase hex digits, high nibble first: 0x3f gives hex[3] and
// hex[15], so "3f".
std::string newToken()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

std::string compact(const Json::Value& value)
{
    // A null value gives an empty text instead of the word "null", so a result without a document
    // is sent with an empty body.
    if (value.isNull())
        return std::string();
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool parseJson(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 200;
    std::string errors;
    // newCharReader hands over ownership of a raw pointer, which the unique_ptr releases on the
    // exception path too.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const Json::Exception&) {
        return false;   // JsonCpp throws past its stack limit: a body too deep is no JSON to the service
    }
}

// The text after the first "?", and whether there is one.
bool queryOf(const std::string& uri, std::string& query)
{
    // The flag is needed besides the text: "/a?" and "/a" both leave the query empty, but just the
    // first returns true.
    const size_t mark = uri.find('?');
    query = mark == std::string::npos ? std::string() : uri.substr(mark + 1);
    return mark != std::string::npos;
}

RedfishService::Headers jsonHeaders() { return {{"Content-Type", "application/json"}}; }

// The message registry entry of the service's own answer for a status.
const char* messageIdOf(int status)
{
    switch (status) {
    case 400: return "Base.1.0.MalformedJSON";
    case 401: return "Base.1.0.NoValidSession";
    case 404: return "Base.1.0.ResourceMissingAtURI";
    case 405: return "Base.1.0.OperationNotAllowed";
    case 415: return "Base.1.0.UnsupportedMediaType";
    default: return "Base.1.0.InternalError";
    }
}
} // namespace

// Appends to `out` without clearing it, so the caller passes an empty string. On failure `out` may
// already hold the part inflated before the error.
bool gunzip(const std::string& in, std::string& out)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // zlib wrapper.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (rc != Z_STREAM_END && out.size() <= kMaxInflated && (z.avail_in > 0 || z.avail_out == 0));
    // A full output buffer means zlib may hold more output even with the input used up, hence the
    // second half of the condition. Running out of input early leaves rc short of Z_STREAM_END,
    // which is how a truncated stream comes to return false. inflateEnd has to run on each way out
    // of the loop.
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

std::string RedfishService::HttpRecord::header(const std::string& name) const
{
    // The first match in arrival order wins when a header is repeated.
    for (const auto& h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return std::string();
}

// These collections must exist before use: ResourceTree::post answers 404 for an unknown URI, so
// addProvider would get an empty location without them.
RedfishService::RedfishService()
{
    resources.addCollection(SessionsUri);
    resources.addCollection(NamespaceStore::ProvidersUri);
    resources.addCollection(NamespaceStore::LegacyProvidersUri);
    resources.addCollection(TaskQueueUri);
}

RedfishService::Answer RedfishService::failure(int status, const std::string& messageId, const std::string& message)
{
    return {status, compact(redfishErrorBody(messageId, message)), jsonHeaders()};
}

std::string RedfishService::addProvider(const Json::Value& provider)
{
    return resources.post(NamespaceStore::ProvidersUri, provider).location;
}

std::string RedfishService::addProviderNaming(const std::vector<std::string>& roots)
{
    Json::Value provider;
    provider["Resources"] = Json::Value(Json::arrayValue);
    // append returns a reference to the new element, which lets "href" be set in place. With no
    // roots the provider still carries an empty "Resources" array.
    for (const std::string& root : roots)
        provider["Resources"].append(Json::Value(Json::objectValue))["href"] = root;
    return addProvider(provider);
}

// Fills `record` as it goes, so after a false return it keeps what was read up to the failure, and
// handle journals that part.
bool RedfishService::parseRequest(const std::string& text, HttpRecord& record)
{
    const size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string::npos)
        return false;
    const std::string line = text.substr(0, lineEnd);
    const size_t s1 = line.find(' ');
    const size_t s2 = line.rfind(' ');
    // The URI is what lies between the first and the last space, so "GET /a b HTTP/1.1" yields "/a
    // b". A line with a single space has s1 equal to s2 and is refused.
    if (s1 == std::string::npos || s2 == s1 || line.compare(s2 + 1, std::string::npos, "HTTP/1.1") != 0)
        return false;
    record.method = line.substr(0, s1);
    record.uri = line.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = lineEnd + 2;
    for (;;) {
        const size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            return false;
        // An empty line ends the headers, and the body starts two characters later. Text that runs
        // out before this line is refused above.
        if (end == pos) {
            pos += 2;
            break;
        }
        const std::string h = text.substr(pos, end - pos);
        const size_t colon = h.find(':');
        if (colon == std::string::npos)
            return false;
        size_t v = colon + 1;
        while (v < h.size() && h[v] == ' ')
            ++v;
        record.headers.emplace_back(h.substr(0, colon), h.substr(v));
        pos = end + 2;
    }
    record.rawBody = text.substr(pos);
    const std::string length = record.header("Content-Length");
    // Without a Content-Length the remaining text is taken as the body whatever its size; with
    // one, the count must equal the bytes received, before any gzip decoding.
    if (!length.empty()) {
        const unsigned long n = strtoul(length.c_str(), nullptr, 10);
        if (n != record.rawBody.size())
            return false;
    }
    record.body = record.rawBody;
    if (sameName(record.header("Content-Encoding"), "gzip")) {
        // gunzip appends, so the encoded copy made above has to go first. A stream that does not
        // inflate makes the whole request malformed, while rawBody still holds what was sent.
        record.body.clear();
        return gunzip(record.rawBody, record.body);
    }
    return true;
}

std::string RedfishService::reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string RedfishService::render(const Answer& answer)
{
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " "
                       + (answer.reason.empty() ? reason(answer.status) : answer.reason) + "\r\n";
    for (const auto& h : answer.headers)
        text += h.first + ": " + h.second + "\r\n";
    // The length is taken from the final body text, so the callers that build an Answer do not
    // have to keep it in step.
    text += "OData-Version: 4.0\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
    text += answer.body;
    return text;
}

// A malformed request is journalled like any other but gets its 400 here, before redirects,
// scripts or edits are considered.
std::string RedfishService::handle(const std::string& requestText)
{
    HttpRecord request;
    const bool wellFormed = parseRequest(requestText, request);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An absent header looks up the empty string, which matches nothing because stored tokens
        // are 32 characters long. An expired token is still found, since expiry leaves the
        // sessions map alone, so the journal names its session. This must precede push_back, which
        // copies the record.
        const auto session = sessions.find(request.header("X-Auth-Token"));
        if (session != sessions.end())
            request.session = session->second;
        if (recording)
            records.push_back(request);
    }
    if (!wellFormed)
        return render(failure(400, "Base.1.0.GeneralError", "The request is not a well-formed HTTP/1.1 request."));
    const std::string answer = render(dispatch(request));
    // The answer is already rendered, so edits triggered by this request show up from the next one
    // on. The mutex is free at this point.
    for (const EditRules::Edit& edit : editRules.answered(request.method, request.uri, request.body))
        applyEdit(edit);
    return answer;
}

// Call with the mutex held, because this counts down and erases shared entries. Returns true with
// `answer` filled when a script replies, and false when the request is to be served as usual.
bool RedfishService::takeScript(const HttpRecord& request, Answer& answer)
{
    const std::string uri = ResourceTree::key(request.uri);
    std::string query;
    const bool hasQuery = queryOf(request.uri, query);
    // Scripts for the request's own method come first, then those for any method, which are stored
    // under an empty method name.
    for (const std::string& method : {request.method, std::string()}) {
        auto it = scripts.find({method, uri});
        if (it == scripts.end())
            continue;
        std::deque<ScriptEntry>& entries = it->second;
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (!entry->anyQuery && (!hasQuery || entry->query != query))
                continue;
            Scripted& s = entry->answer;
            // With through = 2 and times = 1, two matching requests are served as usual, the third
            // gets the scripted answer and the fourth is served as usual again. A request let
            // through ends the search, so later entries are neither used nor counted down by it.
            if (s.through > 0) {
                --s.through;
                return false;
            }
            // The fields are copied before the erase below, which destroys the entry that `s`
            // refers to. A `times` of -1 fails the > 0 test, so it is not counted down and the
            // entry stays.
            answer = {s.status, s.body, s.headers, s.reason};
            if (s.times > 0 && --s.times == 0)
                entries.erase(entry);
            return true;
        }
    }
    return false;
}

// Redirects and scripts come before the session check, so they answer requests that carry no
// token.
RedfishService::Answer RedfishService::dispatch(const HttpRecord& request)
{
    const std::string uri = ResourceTree::key(request.uri);
    // Both sides go through key, so a login is recognised whatever its case, trailing slash or
    // query. It is exempt from the token check, as it is the way to obtain a token; a GET of the
    // same URI is not.
    const bool isLogin = request.method == "POST" && uri == ResourceTree::key(SessionsUri);
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto redirect = redirects.find(uri);
        if (redirect != redirects.end())
            return {308, "", {{"Location", redirect->second}}};
        Answer scripted;
        if (takeScript(request, scripted))
            return scripted;
        if (requireSession && !isLogin) {
            const std::string token = request.header("X-Auth-Token");
            if (!sessions.count(token) || expired.count(token))
                return failure(401, messageIdOf(401), "There is no valid session established with the implementation.");
        }
    }
    // The block above has released the mutex by now. login and endSession lock it themselves, and
    // a second lock by the same thread would be undefined behaviour.
    if (isLogin)
        return login(request);
    // Runs just for requests that reach the resources; redirected, scripted, refused and login
    // requests have returned before it.
    updateRules.beforeRequest(request.method, request.uri);
    return resource(request);
}

RedfishService::Answer RedfishService::login(const HttpRecord& request)
{
    Json::Value body;
    // The object test guards the lookups below, since JsonCpp throws when a member is asked of an
    // array or a plain value. A missing member reads as null and becomes an empty string.
    if (!parseJson(request.body, body) || !body.isObject())
        return failure(400, messageIdOf(400), "The login body is not a JSON object.");
    const std::string user = body["UserName"].asString();
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = users.find(user);
    if (known == users.end() || known->second != body["Password"].asString())
        return failure(401, "Base.1.0.InsufficientPrivilege", "The user name or password is not accepted.");
    const std::string token = newToken();
    // Session numbers come from a counter that logout does not lower, so a URI is not handed out
    // twice. The first login gets number 1.
    const std::string uri = std::string(SessionsUri) + "/" + std::to_string(nextSession++);
    sessions[token] = uri;
    ++logins;
    Json::Value session;
    session["@odata.id"] = uri;
    session["UserName"] = user;
    // The tree's own mutex is taken here while the service's is held. Keep that order: code
    // holding the tree's mutex must not come back for this one.
    resources.set(uri, session);
    return {201, compact(session), {{"Content-Type", "application/json"}, {"X-Auth-Token", token},
                                    {"Location", std::string(BaseUrl) + uri}}};
}

RedfishService::Answer RedfishService::resource(const HttpRecord& request)
{
    Json::Value document;
    const bool hasBody = !request.body.empty();
    if (hasBody) {
        const std::string type = request.header("Content-Type");
        // Sixteen characters are compared, the length of "application/json", so "application/json;
        // charset=utf-8" passes. A body without any Content-Type is accepted as well.
        if (!type.empty() && type.compare(0, 16, "application/json") != 0)
            return failure(415, messageIdOf(415), "The content type " + type + " is not supported.");
        if (!parseJson(request.body, document))
            return failure(400, messageIdOf(400), "The request body is not well-formed JSON.");
    }
    // The order of the branches decides who owns a URI: the upload store, the namespace pages and
    // the managers' rules are asked before the generic tree. A PUT, PATCH or POST without a body
    // matches none of the generic branches and ends as 405.
    ResourceTree::Result result;
    if (UploadStore::covers(request.uri)) {
        result = stores.handle(request.method, request.uri, request.header("Content-Encoding"), document, hasBody);
    } else if (pages.covers(request.uri)) {
        result = pages.handle(request.method, request.uri, document, hasBody);
    } else if (managerRules.handle(request.method, request.uri, document, hasBody, result)) {
        // answered by the managers' rules
    } else if (request.method == "GET") {
        result = resources.get(request.uri, ResourceTree::asksExpansion(request.uri));
    } else if (request.method == "PUT" && hasBody) {
        result = resources.put(request.uri, document);
    } else if (request.method == "PATCH" && hasBody) {
        result = resources.patch(request.uri, document);
    } else if (request.method == "POST" && hasBody) {
        result = resources.post(request.uri, document);
    } else if (request.method == "DELETE") {
        // The roots have to be read while the provider document is still in the tree. Its pages
        // are forgotten just when the removal succeeded, so a failed DELETE leaves them standing.
        endSession(request.uri);
        const std::vector<std::string> roots = pages.rootsOfProvider(request.uri);
        result = resources.remove(request.uri);
        if (result.status == 200)
            pages.forgetPages(roots);
    } else {
        result.status = request.method == "GET" || request.method == "DELETE" ? 400 : 405;
    }
    // A failure that brings its own body keeps it; one with a null body gets the standard Redfish
    // error document.
    if (result.status >= 400 && result.body.isNull())
        return failure(result.status, messageIdOf(result.status),
                       "The resource " + request.uri + " answers " + reason(result.status) + ".");
    Answer answer{result.status, compact(result.body), jsonHeaders()};
    if (!result.location.empty())
        answer.headers.emplace_back("Location", std::string(BaseUrl) + result.location);
    return answer;
}

void RedfishService::endSession(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string k = ResourceTree::key(uri);
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        // URIs are compared by key, so the DELETE may differ in case or trailing slash. A URI that
        // belongs to no session changes nothing. Returning at once matters, because erase
        // invalidates the iterator.
        if (ResourceTree::key(it->second) == k) {
            sessions.erase(it);
            return;
        }
    }
}

void RedfishService::addUser(const std::string& user, const std::string& password)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Adding a known user again replaces the password; sessions already open stay as they are.
    users[user] = password;
    requireSession = true;
}

void RedfishService::expireSessions()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Tokens are marked and not removed, so a later login, which gets a fresh token, is
    // unaffected.
    for (const auto& s : sessions)
        expired.insert(s.first);
}

size_t RedfishService::sessionCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    size_t live = 0;
    for (const auto& s : sessions)
        live += expired.count(s.first) ? 0 : 1;
    return live;
}

unsigned RedfishService::loginCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return logins;
}

void RedfishService::addRedirect(const std::string& uri, const std::string& location)
{
    std::lock_guard<std::mutex> lock(mutex);
    redirects[ResourceTree::key(uri)] = location;
}

void RedfishService::script(const std::string& method, const std::string& uri, const Scripted& answer)
{
    ScriptEntry entry{answer, true, std::string()};
    // queryOf fills entry.query and reports whether there was a "?". A script URI ending in a bare
    // "?" therefore matches just requests whose query is present but empty.
    entry.anyQuery = !queryOf(uri, entry.query);
    std::lock_guard<std::mutex> lock(mutex);
    scripts[{method, ResourceTree::key(uri)}].push_back(entry);
}

void RedfishService::clearScripts()
{
    std::lock_guard<std::mutex> lock(mutex);
    scripts.clear();
}

void RedfishService::setTaskQueue(const Json::Value& items, int count)
{
    Json::Value queue(Json::objectValue);
    queue["@odata.id"] = TaskQueueUri;
    queue["Members"] = Json::Value(Json::arrayValue);
    unsigned n = 0;
    for (const Json::Value& item : items) {
        // Only object items take a number: an object, the value 5 and another object give members
        // /1, 5 and /2.
        if (!item.isObject()) {
            queue["Members"].append(item);
            continue;
        }
        const std::string uri = std::string(TaskQueueUri) + "/" + std::to_string(++n);
        Json::Value document = item;
        document["@odata.id"] = uri;
        resources.set(uri, document);
        Json::Value link;
        link["@odata.id"] = uri;
        queue["Members"].append(link);
    }
    // Two items with count = 7 announce 7 members while listing 2. setAsGiven is needed below
    // because set would recompute the number from the list.
    queue[RedfishNames::kMembersOdataCount] = count < 0 ? Json::Value(queue["Members"].size()) : Json::Value(count);
    resources.setAsGiven(TaskQueueUri, queue);
}

void RedfishService::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    recording = on;
}

std::vector<RedfishService::HttpRecord> RedfishService::journal() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return records;
}

namespace {
const char* const kHidden = "<hidden>";

// A session token or credentials header never reaches the written journal.
bool secretHeader(const std::string& name)
{
    return sameName(name, "X-Auth-Token") || sameName(name, "Authorization");
}

// A login body is written with its password hidden; any other body as it came.
std::string journalBody(const std::string& body)
{
    Json::Value value;
    // Any JSON object with a top-level "Password" counts as a login body, whatever its URI. It is
    // written out anew from the parsed value, so its spacing and member order can differ from what
    // was sent.
    if (!parseJson(body, value) || !value.isObject() || !value.isMember("Password"))
        return body;
    value["Password"] = kHidden;
    return compact(value);
}
} // namespace

void RedfishService::writeJournal(std::ostream& out) const
{
    // journal returns a copy, so the mutex is not held while the stream is written and requests
    // can go on meanwhile.
    for (const HttpRecord& r : journal()) {
        Json::Value line;
        line["method"] = r.method;
        line["uri"] = r.uri;
        line["session"] = r.session;
        line["headers"] = Json::Value(Json::arrayValue);
        for (const auto& h : r.headers) {
            Json::Value pair(Json::arrayValue);
            pair.append(h.first);
            pair.append(secretHeader(h.first) ? std::string(kHidden) : h.second);
            line["headers"].append(pair);
        }
        line["body"] = journalBody(r.body);
        out << compact(line) << "\n";
    }
}

} // namespace sim
