#pragma once
// Comparisons of C texts that run while compiling, for the tables that are
// checked or looked up then (the command table, the log-source table).

namespace constexprText {

// Whether the two zero-ended texts are equal, letter for letter.
constexpr bool same(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

} // namespace constexprText
