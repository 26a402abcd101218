/*
 * Stores headers in a flat vector that is searched from the front, so where a name repeats the
 * earliest pair is the one found. AddHeader and GetHeader both rely on that search, while append
 * bypasses it.
 */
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
    for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
        if (equalsNoCase(it->first, name))
            return it;
    }
    return m_pairs.end();
}

void HttpHeaders::AddHeader(const char* name, const char* value, bool replace)
{
    if (!name)
        return;
    if (!value)
        value = "";
    // A value made only of spaces ends up empty; the pair is still stored.
    while (*value == ' ')
        ++value;
    const auto found = find_first(name);
    if (found != m_pairs.end()) {
        if (!replace)
            return;
        if (!equalsNoCase(found->first, "Cookie") && !equalsNoCase(found->first, "Set-Cookie")) {
            // The iterator is const, so the pair is reached by its index. The name keeps the
            // spelling it was first added with.
            m_pairs[static_cast<size_t>(found - m_pairs.begin())].second = value;
            return;
        }
    }
    m_pairs.emplace_back(name, value);
}

void HttpHeaders::MergeHeaders(const HttpHeaders* other)
{
    if (!other)
        return;
    // If other repeats a name that is not a cookie, its last value wins.
    for (const Pair& p : *other)
        AddHeader(p.first.c_str(), p.second.c_str(), true);
}

std::string HttpHeaders::GetHeader(const char* name) const
{
    const auto found = find_first(name);
    return found == m_pairs.end() ? std::string() : found->second;
}

void HttpHeaders::append(const char* name, const char* value)
{
    m_pairs.emplace_back(name ? name : "", value ? value : "");
}

} // namespace zorbsrv
