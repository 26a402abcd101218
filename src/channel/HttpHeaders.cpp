#include "HttpHeaders.h"

#include <cstring>
#include <strings.h>

namespace zorbsrv {

bool equalsNoCase(const std::string& a, const char* b)
{
    return b && a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

HttpHeaders::const_iterator HttpHeaders::find_first(const char* name) const
{
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (equalsNoCase(it->first, name))
            return it;
    }
    return pairs.end();
}

void HttpHeaders::AddHeader(const char* name, const char* value, bool replace)
{
    if (!name)
        return;
    if (!value)
        value = "";
    while (*value == ' ')
        ++value;
    const auto found = find_first(name);
    if (found != pairs.end()) {
        if (!replace)
            return;
        if (!equalsNoCase(found->first, "Cookie") && !equalsNoCase(found->first, "Set-Cookie")) {
            pairs[static_cast<size_t>(found - pairs.begin())].second = value;
            return;
        }
    }
    pairs.emplace_back(name, value);
}

void HttpHeaders::MergeHeaders(const HttpHeaders* other)
{
    if (!other)
        return;
    for (const Pair& p : *other)
        AddHeader(p.first.c_str(), p.second.c_str(), true);
}

std::string HttpHeaders::GetHeader(const char* name) const
{
    const auto found = find_first(name);
    return found == pairs.end() ? std::string() : found->second;
}

void HttpHeaders::append(const char* name, const char* value)
{
    pairs.emplace_back(name ? name : "", value ? value : "");
}

} // namespace zorbsrv
