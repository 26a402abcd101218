#pragma once
// The channel library's own foundation: a string with linked or owned
// storage, a byte block and a vector built on it, and a few memory and
// algorithm helpers. The library does not use Qt or the standard containers
// on its wire paths, so it carries these.
//
// Growth: a string's allocation is the first of 16, 32, 48, 64 above n + 1,
// then n + 1 (exact) or the next power of two above it; a block's non-exact
// request is raised to the next power of two, below 64 to the same buckets.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

void* umalloc(size_t size);
void* ucalloc(size_t count, size_t size);
void* urealloc(void* ptr, size_t size);
void ufree(void* ptr);
char* ustrdup(const char* text);

namespace ustl {

const uint32_t npos = 0x7FFFFFFF;

// The smallest power of two strictly above x; 0 and 1 give 2; 0xFFFFFFFF
// when that would pass 2^31.
uint32_t NextPow2(uint32_t x);
void rotate_fast(void* first, void* middle, void* last);
void reverse(void* first, void* last);
void convert_to_bitstring(const uint32_t* words, size_t count, char* text);
void convert_from_bitstring(const char* text, uint32_t* words, size_t count);

template <typename A, typename B>
struct pair
{
    A first;
    B second;
};

// The string buffer. Invariants: an empty string points at the shared empty
// text and owns nothing (capacity 0); an owned buffer holds a NUL at
// data[capacity] and data[size]; capacity 0 with size > 0 is a linked text
// that belongs to someone else and is copied before any write.
template <typename C>
class string_buffer
{
public:
    string_buffer() = default;
    ~string_buffer();
    uint32_t size() const { return m_size; }
    uint32_t length() const { return m_size; }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    const C* c_str() const { return m_data; }
    const C* begin() const { return m_data; }
    bool is_linked() const { return m_capacity == 0 && m_size > 0; }
    void reserve(uint32_t n, bool exact = false);
    void resize(uint32_t n);

protected:
    static C s_empty[1];
    uint32_t m_size = 0;      // characters, terminator not counted
    uint32_t m_capacity = 0;  // usable characters of an owned buffer; 0: not owned
    C* m_data = s_empty;      // the text
    void own();               // copies a linked text into an owned buffer
};

template <typename C>
class better_string : public string_buffer<C>
{
    using base = string_buffer<C>;

public:
    better_string() = default;
    better_string(const C* text);                 // links, no copy
    template <typename P, typename = typename std::enable_if<std::is_same<P, C*>::value>::type>
    better_string(P text) { _assign(text); }      // owned copy of a writable text
    better_string(const C* first, const C* last); // owned copy
    better_string(const better_string& other);
    better_string(const better_string& other, uint32_t position, uint32_t count);
    explicit better_string(uint32_t reserved);
    better_string(const C* format, va_list arguments);
    better_string& operator=(const better_string& other);
    better_string& operator=(const C* text) { return _assign(text); }
    better_string& assign(const better_string& other) { return *this = other; }

    static better_string Format(const C* format, ...);
    better_string& WUFormatA(const C* format, ...);

    C* data();
    C* end();
    better_string& append(const C* text);
    better_string& append(const C* text, uint32_t n);
    better_string& append(const better_string& other) { return append(other.c_str(), other.size()); }
    better_string& operator+=(const better_string& other) { return append(other); }
    better_string& operator+=(const C* text) { return append(text); }
    better_string operator+(const better_string& right) const;
    better_string& _assign(const C* text, uint32_t n);
    better_string& _assign(const C* text);
    better_string substr(uint32_t position, uint32_t count = npos) const;
    uint32_t find(C ch, uint32_t position = 0) const;
    uint32_t find_last_of(const C* set, uint32_t position = npos, uint32_t setLength = npos) const;
    int comparei(const C* text) const;
    better_string& erase(uint32_t position, uint32_t count = npos);
    uint32_t Replace(const C* from, const C* to);
    bool operator==(const C* text) const;

private:
    void vformat(const C* format, va_list arguments);
};

using string = better_string<char>;
using wstring = better_string<wchar_t>;

// A byte block. capacity 0 means not owned (linked or empty).
class memblock
{
public:
    memblock() = default;
    explicit memblock(size_t n);
    memblock(const void* data, size_t n);
    memblock(const memblock& other);
    memblock& operator=(const memblock& other);
    ~memblock() { deallocate(); }
    void* data() { return m_data; }
    const void* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    void reserve(size_t n, bool exact = false);
    void resize(size_t n, bool exact = true);
    void assign(const void* data, size_t n);
    void link(const void* data, size_t n);
    void copy_link();
    void manage(void* data, size_t n);
    size_t erase(size_t position, size_t n);
    size_t insert(size_t position, size_t n);
    void shrink_to_fit();
    void deallocate();
    void unlink();

protected:
    uint8_t* m_data = nullptr; // the bytes
    size_t m_size = 0;         // bytes in use
    size_t m_capacity = 0;     // bytes owned; 0: not owned
};

// A vector of trivially relocatable elements kept in a memblock; size and
// capacity are counted in bytes underneath.
template <typename T>
class vector : private memblock
{
public:
    vector() = default;
    vector(const vector& other) : memblock() { *this = other; }
    vector& operator=(const vector& other)
    {
        if (this != &other) {
            clear();
            for (size_t i = 0; i < other.size(); ++i)
                push_back(other[i]);
        }
        return *this;
    }
    ~vector() { clear(); }
    size_t size() const { return m_size / sizeof(T); }
    bool empty() const { return m_size == 0; }
    T* begin() { return reinterpret_cast<T*>(m_data); }
    const T* begin() const { return reinterpret_cast<const T*>(m_data); }
    T* end() { return begin() + size(); }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }
    T* data() { return begin(); }
    const T* data() const { return begin(); }
    void push_back(const T& value)
    {
        size_t n = m_size;
        memblock::reserve(n + sizeof(T), false);
        new (m_data + n) T(value);
        m_size = n + sizeof(T);
    }
    // Growth zeroes the new elements' bytes (the library's vectors hold
    // bytes and plain records).
    void resize(size_t count, bool exact = true);
    void clear()
    {
        for (size_t i = 0; i < size(); ++i)
            begin()[i].~T();
        m_size = 0;
    }
};

template <typename T>
void vector<T>::resize(size_t count, bool exact)
{
    size_t old = m_size;
    size_t bytes = count * sizeof(T);
    for (size_t i = count; i < size(); ++i)
        begin()[i].~T();
    memblock::resize(bytes, exact);
    if (bytes > old)
        for (size_t i = old / sizeof(T); i < count; ++i)
            new (begin() + i) T();
}

} // namespace ustl

#ifndef USTL_IMPLEMENTATION
namespace ustl {
// Instantiated once, in ustl.cpp.
extern template class string_buffer<char>;
extern template class better_string<char>;
extern template class string_buffer<wchar_t>;
extern template class better_string<wchar_t>;
} // namespace ustl
#endif
