/*
 * Implements the storage layer of a small string and container library: allocation that throws
 * instead of returning null, byte rotation, bit strings, strings and raw memory blocks.
 * string_buffer and memblock share one ownership rule: capacity 0 means the data is empty or
 * belongs to someone else, and a nonzero capacity means the object must free it. A string can thus
 * link to a caller's text and copy it only when it is changed. Growth goes through reserve, which
 * may round sizes up.
 */
#define USTL_IMPLEMENTATION
#include "ustl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <cwchar>
#include <cwctype>

// A request for 0 bytes becomes 1, because malloc(0) may return null and would then look like a
// failure.
void* umalloc(size_t size)
{
    void* p = malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* ucalloc(size_t count, size_t size)
{
    void* p = calloc(count ? count : 1, size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Size 0 becomes 1, since realloc with 0 may free the block and return null. When this throws, the
// old block is still valid and still the caller's.
void* urealloc(void* ptr, size_t size)
{
    void* p = realloc(ptr, size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void ufree(void* ptr)
{
    free(ptr);
}

char* ustrdup(const char* text)
{
    size_t n = text ? strlen(text) : 0;
    char* copy = static_cast<char*>(umalloc(n + 1));
    if (n)
        memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

namespace ustl {

namespace {

int floorLog2(uint32_t x)
{
    int r = -1;
    while (x) {
        x >>= 1;
        ++r;
    }
    return r;
}

// The string and block bucket rule: the first of 16, 32, 48, 64 strictly
// above value, or 0 when value is 64 or more.
size_t bucket(size_t value)
{
    for (size_t b = 16; b <= 64; b += 16)
        if (b > value)
            return b;
    return 0;
}

} // namespace

// Gives a power of two strictly above x: 5 gives 8 and 16 gives 32, while 0 and 1 both give 2.
// From 2147483648 on no such power fits in 32 bits, so the largest value is returned.
uint32_t NextPow2(uint32_t x)
{
    int lg = x < 2 ? 0 : floorLog2(x);
    if (lg > 30)
        return 0xFFFFFFFFu;
    return 1u << (lg + 1);
}

// Swaps the neighbouring byte ranges before and after middle, keeping the order inside each:
// "abcde" with middle at 2 becomes "cdeab".
void rotate_fast(void* first, void* middle, void* last)
{
    uint8_t* f = static_cast<uint8_t*>(first);
    uint8_t* m = static_cast<uint8_t*>(middle);
    uint8_t* l = static_cast<uint8_t*>(last);
    size_t left = size_t(m - f), right = size_t(l - m);
    if (!left || !right)
        return;
    // The shorter side goes through a stack buffer; long shorter sides fall
    // back to the in-place rotation.
    uint8_t tmp[512];
    if (left <= right && left <= sizeof tmp) {
        memcpy(tmp, f, left);
        memmove(f, m, right);
        memcpy(f + right, tmp, left);
    } else if (right < left && right <= sizeof tmp) {
        memcpy(tmp, m, right);
        memmove(f + right, f, left);
        memcpy(f, tmp, right);
    } else {
        std::rotate(f, m, l);
    }
}

void reverse(void* first, void* last)
{
    std::reverse(static_cast<uint8_t*>(first), static_cast<uint8_t*>(last));
}

// The length of text on entry sets the width, so it must arrive filled and terminated. Bit 0 goes
// to the last character: the word 5 over "00000000" gives "00000101".
void convert_to_bitstring(const uint32_t* words, size_t count, char* text)
{
    size_t len = strlen(text);
    size_t bit = 0;
    for (size_t pos = len; pos > 0 && bit < count * 32; --pos, ++bit)
        text[pos - 1] = (words[bit / 32] >> (bit % 32)) & 1 ? '1' : '0';
}

// Reads from the end of the text: "101" sets bits 0 and 2, giving 5. A character other than '0'
// counts as a set bit, and bits beyond the text are cleared.
void convert_from_bitstring(const char* text, uint32_t* words, size_t count)
{
    size_t len = strlen(text);
    for (size_t bit = 0; bit < count * 32; ++bit) {
        uint32_t mask = 1u << (bit % 32);
        bool set = bit < len && text[len - 1 - bit] != '0';
        if (set)
            words[bit / 32] |= mask;
        else
            words[bit / 32] &= ~mask;
    }
}

// ---- string_buffer ---------------------------------------------------------

template <typename C>
C string_buffer<C>::s_empty[1] = {0};

template <typename C>
string_buffer<C>::~string_buffer()
{
    if (m_capacity)
        ufree(m_data);
}

// n counts characters without the terminator. For char, n = 20 needs 21 bytes and gets the 32-byte
// bucket, so the capacity is 31; n = 100 gets 101 bytes when exact and 128 otherwise. A smaller n
// does not shrink the buffer, but 0 drops both text and buffer.
template <typename C>
void string_buffer<C>::reserve(uint32_t n, bool exact)
{
    if (n == 0) {
        if (m_capacity)
            ufree(m_data);
        m_data = s_empty;
        m_size = m_capacity = 0;
        return;
    }
    if (n <= m_capacity)
        return;
    // The rule works on bytes: (n + 1) characters with the terminator.
    size_t need = (size_t(n) + 1) * sizeof(C);
    size_t alloc = bucket(need);
    if (!alloc)
        alloc = exact || need > 0x7FFFFFFF ? need : NextPow2(uint32_t(need));
    C* fresh;
    if (m_capacity) {
        fresh = static_cast<C*>(urealloc(m_data, alloc));
    } else {
        fresh = static_cast<C*>(umalloc(alloc));
        memcpy(fresh, m_data, (size_t(m_size) + 1) * sizeof(C));
        fresh[m_size] = 0;
    }
    m_data = fresh;
    m_capacity = uint32_t(alloc / sizeof(C) - 1);
    m_data[m_capacity] = 0;
}

// Turns linked text into an owned copy. It must run before a write through m_data, or the write
// would land in the caller's text.
template <typename C>
void string_buffer<C>::own()
{
    if (m_capacity || !m_size)
        return;
    reserve(m_size, true);
}

// Characters gained by lengthening are not set, only the terminator is. With size 0 an owned
// buffer is kept for reuse, and linked text is just let go.
template <typename C>
void string_buffer<C>::resize(uint32_t n)
{
    if (n == 0 && !m_capacity) {
        m_data = s_empty;
        m_size = 0;
        return;
    }
    own();
    if (n > m_capacity)
        reserve(n, false);
    if (m_capacity) {
        m_size = n;
        m_data[n] = 0;
    }
}

// ---- better_string ---------------------------------------------------------

template <typename C>
better_string<C>::better_string(const C* text)
{
    // Links to the caller's text without copying it, so that text must stay alive and unchanged
    // until this string is changed or gone.
    if (text && *text) {
        this->m_data = const_cast<C*>(text);
        this->m_size = uint32_t(std::char_traits<C>::length(text));
    }
}

template <typename C>
better_string<C>::better_string(const C* first, const C* last)
{
    _assign(first, uint32_t(last - first));
}

template <typename C>
better_string<C>::better_string(const better_string& other) : base()
{
    _assign(other.c_str(), other.size());
}

template <typename C>
better_string<C>::better_string(const better_string& other, uint32_t position, uint32_t count)
{
    position = std::min(position, other.size());
    count = std::min(count, other.size() - position);
    _assign(other.c_str() + position, count);
}

template <typename C>
better_string<C>::better_string(uint32_t reserved)
{
    this->reserve(reserved, false);
    this->m_size = 0;
}

template <typename C>
better_string<C>::better_string(const C* format, va_list arguments)
{
    vformat(format, arguments);
}

template <typename C>
better_string<C>& better_string<C>::operator=(const better_string& other)
{
    if (this != &other)
        _assign(other.c_str(), other.size());
    return *this;
}

// A string without a buffer first formats into nothing just to learn the length, then makes room
// and formats again. A format error leaves it empty.
template <>
void better_string<char>::vformat(const char* format, va_list arguments)
{
    this->resize(0);
    for (;;) {
        uint32_t room = this->m_capacity;
        va_list copy;
        // vsnprintf uses up the list it is given, so each pass needs a fresh copy.
        va_copy(copy, arguments);
        int len = vsnprintf(room ? this->m_data : nullptr, room ? size_t(room) + 1 : 0, format, copy);
        va_end(copy);
        if (len < 0) {
            this->resize(0);
            return;
        }
        this->resize(uint32_t(len));
        if (uint32_t(len) < room || (len == 0))
            return;
    }
}

template <typename C>
better_string<C> better_string<C>::Format(const C* format, ...)
{
    better_string s;
    va_list args;
    va_start(args, format);
    s.vformat(format, args);
    va_end(args);
    return s;
}

template <typename C>
better_string<C>& better_string<C>::WUFormatA(const C* format, ...)
{
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
    return *this;
}

template <typename C>
C* better_string<C>::data()
{
    this->own();
    return this->m_data;
}

template <typename C>
C* better_string<C>::end()
{
    this->own();
    return this->m_data + this->m_size;
}

template <typename C>
better_string<C>& better_string<C>::append(const C* text, uint32_t n)
{
    if (!text || !n)
        return *this;
    this->own();
    uint32_t old = this->m_size;
    this->reserve(old + n, false);
    memmove(this->m_data + old, text, size_t(n) * sizeof(C));
    this->m_size = old + n;
    this->m_data[this->m_size] = 0;
    return *this;
}

template <typename C>
better_string<C>& better_string<C>::append(const C* text)
{
    return text ? append(text, uint32_t(std::char_traits<C>::length(text))) : *this;
}

template <typename C>
better_string<C> better_string<C>::operator+(const better_string& right) const
{
    better_string s(*this);
    s.append(right);
    return s;
}

template <typename C>
better_string<C>& better_string<C>::_assign(const C* text, uint32_t n)
{
    if (!text || !n) {
        this->resize(0);
        return *this;
    }
    // A piece of the string's own buffer is copied out first, since the memcpy below may not work
    // on overlapping ranges. The copy lies outside the buffer, so the nested assignment does not
    // come back here.
    if (this->m_capacity && text >= this->m_data && text <= this->m_data + this->m_size) {
        better_string copy(text, text + n); // assigning a piece of itself
        return *this = copy;
    }
    if (!this->m_capacity) {
        this->m_data = this->s_empty;
        this->m_size = 0;
    }
    this->reserve(n, true);
    memcpy(this->m_data, text, size_t(n) * sizeof(C));
    this->m_size = n;
    this->m_data[n] = 0;
    return *this;
}

template <typename C>
better_string<C>& better_string<C>::_assign(const C* text)
{
    return _assign(text, text ? uint32_t(std::char_traits<C>::length(text)) : 0);
}

template <typename C>
better_string<C> better_string<C>::substr(uint32_t position, uint32_t count) const
{
    return better_string(*this, position, count);
}

template <typename C>
uint32_t better_string<C>::find(C ch, uint32_t position) const
{
    for (uint32_t i = std::min(position, this->m_size); i < this->m_size; ++i)
        if (this->m_data[i] == ch)
            return i;
    return npos;
}

// Searches backwards from position, clamped to the last character: in "a/b/c" the set "/" is found
// at 3. The test for 0 comes before the decrement because i is unsigned and would wrap.
template <typename C>
uint32_t better_string<C>::find_last_of(const C* set, uint32_t position, uint32_t setLength) const
{
    if (!this->m_size || !set)
        return npos;
    if (setLength == npos)
        setLength = uint32_t(std::char_traits<C>::length(set));
    uint32_t i = std::min(position, this->m_size - 1);
    for (;; --i) {
        for (uint32_t k = 0; k < setLength; ++k)
            if (this->m_data[i] == set[k])
                return i;
        if (i == 0)
            return npos;
    }
}

namespace {
// The caseless order of two texts whose common first characters compared as
// `r`: where those agree, the shorter text comes first.
int caselessOrder(int r, size_t mine, size_t other)
{
    if (r)
        return r;
    if (mine == other)
        return 0;
    return mine < other ? -1 : 1;
}
} // namespace

// Null counts as an empty text and is not handed to strncasecmp. "abc" against "ABCD" agrees on 3
// characters, so the shorter comes first and the result is -1.
template <>
int better_string<char>::comparei(const char* text) const
{
    size_t other = text ? strlen(text) : 0;
    size_t n = std::min<size_t>(m_size, other);
    return caselessOrder(n ? strncasecmp(m_data, text, n) : 0, m_size, other);
}

// Rotates the erased part to the end and cuts it off there: erasing 2 at position 1 from "abcdef"
// passes through "adefbc" and leaves "adef".
template <typename C>
better_string<C>& better_string<C>::erase(uint32_t position, uint32_t count)
{
    position = std::min(position, this->m_size);
    count = std::min(count, this->m_size - position);
    if (!count)
        return *this;
    C* d = data();
    rotate_fast(d + position, d + position + count, d + this->m_size);
    this->resize(this->m_size - count);
    return *this;
}

// Works from left to right and returns the number of replacements. The search goes on behind the
// inserted text, so replacing "a" by "aa" in "aXa" ends with "aaXaa" and 2. An empty from changes
// nothing; an empty to deletes the matches.
template <typename C>
uint32_t better_string<C>::Replace(const C* from, const C* to)
{
    uint32_t fromLen = from ? uint32_t(std::char_traits<C>::length(from)) : 0;
    uint32_t toLen = to ? uint32_t(std::char_traits<C>::length(to)) : 0;
    if (!fromLen)
        return 0;
    uint32_t count = 0;
    uint32_t pos = 0;
    while (pos + fromLen <= this->m_size) {
        if (memcmp(this->m_data + pos, from, size_t(fromLen) * sizeof(C)) != 0) {
            ++pos;
            continue;
        }
        uint32_t oldSize = this->m_size;
        if (toLen > fromLen) {
            this->resize(oldSize + toLen - fromLen);
            C* d = this->m_data;
            memmove(d + pos + toLen, d + pos + fromLen, size_t(oldSize - pos - fromLen) * sizeof(C));
        } else if (toLen < fromLen) {
            erase(pos + toLen, fromLen - toLen);
        } else {
            // Equal lengths need no resize, which would have made linked text owned, so own is
            // called here.
            this->own();
        }
        if (toLen)
            memcpy(this->m_data + pos, to, size_t(toLen) * sizeof(C));
        pos += toLen;
        ++count;
    }
    return count;
}

template <typename C>
bool better_string<C>::operator==(const C* text) const
{
    size_t n = text ? std::char_traits<C>::length(text) : 0;
    return n == this->m_size && (n == 0 || memcmp(this->m_data, text, n * sizeof(C)) == 0);
}

// Wide texts: vswprintf does not tell the length it needs, so the buffer
// doubles until the text fits.
template <>
void better_string<wchar_t>::vformat(const wchar_t* format, va_list arguments)
{
    this->resize(0);
    // Tries room for 64 characters, then 128 and so on up to 1048576. A negative result can also
    // mean a conversion error, which repeats at each size and ends with an empty string.
    for (uint32_t room = 64; room <= (1u << 20); room *= 2) {
        this->reserve(room, true);
        va_list copy;
        va_copy(copy, arguments);
        int len = vswprintf(this->m_data, size_t(this->m_capacity) + 1, format, copy);
        va_end(copy);
        if (len >= 0) {
            this->m_size = uint32_t(len);
            this->m_data[len] = 0;
            return;
        }
    }
    this->resize(0);
}

template <>
int better_string<wchar_t>::comparei(const wchar_t* text) const
{
    size_t other = text ? wcslen(text) : 0;
    size_t n = std::min<size_t>(m_size, other);
    return caselessOrder(n ? wcsncasecmp(m_data, text, n) : 0, m_size, other);
}

// The member bodies stand in this source file, so other sources can link against them only for the
// character types instantiated here.
template class string_buffer<char>;
template class better_string<char>;
template class string_buffer<wchar_t>;
template class better_string<wchar_t>;

// ---- memblock --------------------------------------------------------------

memblock::memblock(size_t n)
{
    reserve(n, true);
    m_size = n;
}

memblock::memblock(const void* data, size_t n)
{
    assign(data, n);
}

memblock::memblock(const memblock& other)
{
    assign(other.m_data, other.m_size);
}

memblock& memblock::operator=(const memblock& other)
{
    if (this != &other)
        assign(other.m_data, other.m_size);
    return *this;
}

// With exact off, the size goes to the next power of two and, if still small, on to the next
// bucket: 5 gives 8 and then 16, 20 gives 32 and then 48, 40 gives 64.
void memblock::reserve(size_t n, bool exact)
{
    if (n <= m_capacity)
        return;
    size_t alloc = n;
    if (!exact) {
        alloc = n <= 0x7FFFFFFF ? NextPow2(uint32_t(n)) : n;
        size_t b = bucket(alloc);
        if (b && alloc < 64)
            alloc = b;
    }
    uint8_t* fresh;
    if (m_capacity) {
        fresh = static_cast<uint8_t*>(urealloc(m_data, alloc));
    } else {
        fresh = static_cast<uint8_t*>(umalloc(alloc));
        if (m_size)
            memcpy(fresh, m_data, m_size);
    }
    m_data = fresh;
    m_capacity = alloc;
}

void memblock::resize(size_t n, bool exact)
{
    if (n > m_capacity)
        reserve(n, exact);
    m_size = n;
}

// Linked memory is let go first, so reserve has no old bytes to copy. memmove allows data to be a
// piece of this block; such a piece fits the present capacity and causes no reallocation.
void memblock::assign(const void* data, size_t n)
{
    if (!m_capacity) {
        m_data = nullptr;
        m_size = 0;
    }
    resize(n, true);
    if (n)
        memmove(m_data, data, n);
}

// Points at foreign memory without copying. Capacity stays 0, so the memory is not freed here and
// must outlive the link.
void memblock::link(const void* data, size_t n)
{
    deallocate();
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_size = n;
}

void memblock::copy_link()
{
    if (m_capacity || !m_size)
        return;
    const uint8_t* old = m_data;
    size_t n = m_size;
    m_data = nullptr;
    m_size = 0;
    resize(n, true);
    memcpy(m_data, old, n);
}

// Takes over a block that ufree will later release, so it must come from the same allocator. Null
// with a size counts as a failed allocation and throws before the old content is dropped.
void memblock::manage(void* data, size_t n)
{
    if (!data && n)
        throw std::bad_alloc();
    deallocate();
    m_data = static_cast<uint8_t*>(data);
    m_size = m_capacity = n;
}

size_t memblock::erase(size_t position, size_t n)
{
    copy_link();
    position = std::min(position, m_size);
    n = std::min(n, m_size - position);
    rotate_fast(m_data + position, m_data + position + n, m_data + m_size);
    m_size -= n;
    return position;
}

// Opens a gap of n bytes for the caller to fill; its content is not set. With 10 bytes, insert(4,
// 3) grows to 13 and rotates the 3 new bytes to position 4, pushing old bytes 4 to 9 up to 7 to
// 12.
size_t memblock::insert(size_t position, size_t n)
{
    copy_link();
    position = std::min(position, m_size);
    size_t old = m_size;
    resize(old + n, false);
    rotate_fast(m_data + position, m_data + old, m_data + old + n);
    return position;
}

void memblock::shrink_to_fit()
{
    if (!m_capacity)
        return;
    // An empty block is released instead: urealloc would still return a block, and the capacity of
    // 0 would mark it as not owned, so it would not be freed.
    if (!m_size) {
        deallocate();
        return;
    }
    m_data = static_cast<uint8_t*>(urealloc(m_data, m_size));
    m_capacity = m_size;
}

void memblock::deallocate()
{
    if (m_capacity)
        ufree(m_data);
    unlink();
}

// Forgets the memory without freeing it, so an owned block must already be released, as in
// deallocate, or taken over by someone else.
void memblock::unlink()
{
    m_data = nullptr;
    m_size = m_capacity = 0;
}

} // namespace ustl
