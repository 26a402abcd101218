#pragma once
// An ordered list of HTTP header pairs as the Redfish client keeps them:
// insertion order is wire order, names compare without regard to ASCII case,
// and a name may repeat (cookies).
#include <string>
#include <utility>
#include <vector>

namespace zorbsrv {

class HttpHeaders
{
public:
    using Pair = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Pair>::const_iterator;

    // Position of the first pair named `name` (any case), or end().
    const_iterator find_first(const char* name) const;
    // Adds or replaces a header. Leading spaces of value are skipped (null is
    // empty). An existing name is left alone unless replace is set; then its
    // value is overwritten in place, except for Cookie and Set-Cookie, which
    // accumulate as further pairs.
    void AddHeader(const char* name, const char* value, bool replace);
    // AddHeader(name, value, true) for each pair of other, in order.
    void MergeHeaders(const HttpHeaders* other);
    // Value of the first pair named `name`, or the empty string.
    std::string GetHeader(const char* name) const;
    // Appends a pair whatever the list holds.
    void append(const char* name, const char* value);
    void clear() { m_pairs.clear(); }

    const_iterator begin() const { return m_pairs.begin(); }
    const_iterator end() const { return m_pairs.end(); }
    size_t size() const { return m_pairs.size(); }
    bool empty() const { return m_pairs.empty(); }

private:
    std::vector<Pair> m_pairs;   // in insertion order
};

// Whole-text equality without regard to ASCII case.
bool equalsNoCase(const std::string& a, const char* b);

} // namespace zorbsrv
