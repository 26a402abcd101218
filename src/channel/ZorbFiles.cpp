/*
 * Handles path names as plain text and loads whole files for the channel library. The path
 * operations build on a few helpers: SplitPath() cuts at the last slash and serves the name,
 * directory and extension getters, while Combine() joins parts and serves the full-path functions
 * and the file listing. Loading comes in two forms, both capped at 64 MiB: TextFileReader keeps
 * one buffer and cuts it into lines in place, and FileData is a byte vector that can be appended
 * to. Load() must succeed before ReadLine() yields anything, and the lines it returns die with the
 * buffer at Close() or the next Load().
 */
#include "ZorbFiles.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorbsrv {

namespace {

// A file of exactly this size is still accepted. When appending, readAll() counts the bytes
// already held as well.
const long kMaxFile = 67108864; // 64 MiB

ustl::string owned(const char* text, size_t n)
{
    ustl::string s;
    s._assign(text, uint32_t(n));
    return s;
}

ustl::string owned(const char* text)
{
    return owned(text, text ? strlen(text) : 0);
}

// Position of the last of the characters in set, or -1.
long lastOf(const char* path, const char* set)
{
    long found = -1;
    for (long i = 0; path && path[i]; ++i)
        if (strchr(set, path[i]))
            found = i;
    return found;
}

// stat() follows symbolic links, so a link is judged by its target and a dangling one counts as
// missing. *mode is written only on success.
bool statMode(const char* path, mode_t* mode)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return false;
    *mode = st.st_mode;
    return true;
}

// Reads the whole of an open file into data from offset `at`; false when it
// would pass the cap.
bool readAll(FILE* f, ustl::vector<char>& data, size_t at)
{
    if (fseek(f, 0, SEEK_END) != 0)
        return false;
    long size = ftell(f);
    // The combined size is checked before data is touched, so a refusal here leaves the earlier
    // contents as they were.
    if (size < 0 || size > kMaxFile || long(at) + size > kMaxFile)
        return false;
    rewind(f);
    // Two extra bytes make room for the terminators while they are still inside the vector's size.
    // With at = 0 and a 5-byte file the size goes to 7, bytes 5 and 6 become NUL, and the size
    // drops back to 5. A later append starts at 5 and overwrites them.
    data.resize(at + size_t(size) + 2);
    size_t got = size ? fread(data.data() + at, 1, size_t(size), f) : 0;
    data.resize(at + got + 2);
    data[at + got] = 0;
    data[at + got + 1] = 0;
    data.resize(at + got);
    // The two NUL bytes stay in the block's memory past the size.
    return got == size_t(size);
}

} // namespace

bool Path::IsRooted(const char* path) { return path && path[0] == '/'; }

bool Path::Exists(const char* path)
{
    mode_t m;
    return statMode(path, &m);
}

bool Path::IsFile(const char* path)
{
    mode_t m;
    return statMode(path, &m) && S_ISREG(m);
}

bool Path::IsDirectory(const char* path)
{
    mode_t m;
    return statMode(path, &m) && S_ISDIR(m);
}

bool Path::HasExtension(const char* path)
{
    // Separators are searched along with the dot so that a dot in a directory name does not count:
    // in "a.d/file" the last hit is the slash, hence no extension.
    long i = lastOf(path, ".:/\\");
    return i >= 0 && path[i] == '.';
}

// The last rooted part wins and everything before it is dropped: {"/a", "/b", "c"} gives "/b/c".
// Null and empty parts are skipped, and a slash is added only where the text so far does not
// already end in a separator.
ustl::string Path::Combine(int count, const char* const* parts)
{
    int start = 0;
    for (int i = count - 1; i >= 0; --i)
        if (parts[i] && parts[i][0] == '/') {
            start = i;
            break;
        }
    ustl::string out;
    for (int i = start; i < count; ++i) {
        if (!parts[i] || !parts[i][0])
            continue;
        if (!out.empty()) {
            char last = out.c_str()[out.size() - 1];
            if (last != '/' && last != ':' && last != '\\')
                out.append("/");
        }
        out.append(parts[i]);
    }
    return out;
}

// A relative path is put behind the working directory but not tidied, so "." and ".." stay in it.
// A null path yields the working directory itself. If that cannot be read, the path comes back as
// given.
ustl::string Path::GetFullPath(const char* path)
{
    if (IsRooted(path))
        return owned(path);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return owned(path);
    const char* parts[2] = {cwd, path};
    return Combine(2, parts);
}

ustl::string Path::FileInApplicationDirectory(const char* name)
{
    const char* parts[2] = {System::GetApplicationDirectory(), name};
    return Combine(2, parts);
}

// Works on the text alone and never looks at the disk, so symbolic links are not resolved.
// "/a/./b/../c" keeps the segments a and c and becomes "/a/c".
ustl::string Path::Normalize(const char* path)
{
    ustl::string full = GetFullPath(path);
    // Segments as (start, length) pairs over the full text.
    ustl::vector<ustl::pair<uint32_t, uint32_t>> segs;
    const char* t = full.c_str();
    uint32_t n = full.size();
    for (uint32_t i = 0; i < n;) {
        while (i < n && t[i] == '/')
            ++i;
        uint32_t s = i;
        while (i < n && t[i] != '/')
            ++i;
        uint32_t len = i - s;
        if (len == 0 || (len == 1 && t[s] == '.'))
            continue;
        if (len == 2 && t[s] == '.' && t[s + 1] == '.') {
            // A ".." with no segment left to remove is dropped, so "/.." cannot climb above the
            // root and ends as "/".
            if (!segs.empty())
                segs.resize(segs.size() - 1);
            continue;
        }
        segs.push_back({s, len});
    }
    ustl::string out;
    bool rooted = n && t[0] == '/';
    for (size_t k = 0; k < segs.size(); ++k) {
        if (rooted || k)
            out.append("/");
        out.append(t + segs[k].first, segs[k].second);
    }
    if (out.empty() && rooted)
        out.append("/");
    return out;
}

// A null or empty extension just removes the old one with its dot. The new one may be given with
// or without a dot: "a.txt" with "bin" or ".bin" becomes "a.bin".
ustl::string Path::ChangeExtension(const char* path, const char* extension)
{
    ustl::string out = owned(path);
    long i = lastOf(path, ".:/\\");
    if (i >= 0 && path[i] == '.')
        out.resize(uint32_t(i));
    if (extension && extension[0]) {
        out.append(".");
        out.append(extension[0] == '.' ? extension + 1 : extension);
    }
    return out;
}

// The directory keeps its trailing slash: "/a/b.txt" splits into "/a/" and "b.txt", and "/a/b/"
// into itself and an empty name. Either output may be null. Both parts are copied before an output
// is assigned, so path may point into one of them.
void Path::SplitPath(const char* path, ustl::string* directory, ustl::string* file)
{
    const char* p = path ? path : "";
    const char* slash = strrchr(p, '/');
    ustl::string dir, name;
    if (!slash) {
        name = owned(p);
    } else {
        dir = owned(p, size_t(slash - p) + 1);
        name = owned(slash + 1);
        if (!slash[1])
            dir = owned(p);
    }
    if (directory)
        *directory = dir;
    if (file)
        *file = name;
}

ustl::string Path::GetDirectoryName(const char* path)
{
    ustl::string d;
    SplitPath(path, &d, nullptr);
    return d;
}

ustl::string Path::GetFileName(const char* path)
{
    ustl::string f;
    SplitPath(path, nullptr, &f);
    return f;
}

// Returned without the dot, and from the last dot only: "archive.tar.gz" gives "gz", and
// GetFileNameWithoutExtension() gives "archive.tar".
ustl::string Path::GetExtension(const char* path)
{
    ustl::string f = GetFileName(path);
    const char* dot = strrchr(f.c_str(), '.');
    return dot ? owned(dot + 1) : ustl::string();
}

ustl::string Path::GetFileNameWithoutExtension(const char* path)
{
    ustl::string f = GetFileName(path);
    const char* dot = strrchr(f.c_str(), '.');
    return dot ? owned(f.c_str(), size_t(dot - f.c_str())) : f;
}

bool TextFileReader::Load(const char* path)
{
    Close();
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    bool ok = false;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size >= 0 && size <= kMaxFile) {
            rewind(f);
            m_start = static_cast<char*>(umalloc(size_t(size) + 1));
            size_t got = fread(m_start, 1, size_t(size), f);
            m_start[got] = 0;
            m_end = m_start + got;
            m_cursor = m_start;
            // A short read counts as failure, and the partial buffer is then released, so a caller
            // never sees half a file.
            ok = got == size_t(size);
        }
    }
    fclose(f);
    if (!ok)
        Close();
    return ok;
}

// Returns null only at the end of the text; a blank line is an empty string. A carriage return is
// also turned into NUL but does not end the scan, so "a\r\nb" gives "a" and then "b". A last line
// without a line ending stops at the NUL that Load() put behind the data.
char* TextFileReader::ReadLine()
{
    if (!m_start || m_cursor >= m_end)
        return nullptr;
    char* line = m_cursor;
    while (m_cursor < m_end) {
        char c = *m_cursor;
        if (c == '\r' || c == '\n')
            *m_cursor = 0;
        ++m_cursor;
        if (c == '\n')
            break;
    }
    return line;
}

// Writes NULs into line, so the text must be modifiable. Only the first separator splits: "k =
// a=b" with '=' gives "k" and "a=b". Name or value may come out empty; on false both pointers are
// null.
bool TextFileReader::Split(char* line, char** name, char** value, char separator)
{
    *name = *value = nullptr;
    if (!line)
        return false;
    while (*line == ' ' || *line == '\t')
        ++line;
    char* sep = *line ? strchr(line, separator) : nullptr;
    if (!sep)
        return false;
    *sep = 0;
    for (char* e = sep; e > line && (e[-1] == ' ' || e[-1] == '\t');)
        *--e = 0;
    char* v = sep + 1;
    while (*v == ' ' || *v == '\t')
        ++v;
    for (char* e = v + strlen(v); e > v && (e[-1] == ' ' || e[-1] == '\t');)
        *--e = 0;
    *name = line;
    *value = v;
    return true;
}

// The volatile pointer keeps the compiler from dropping writes to memory about to be freed. The
// loop runs to m_end, so NULs set by ReadLine() or Split() do not cut it short. The destructor and
// Load() close without wiping, so a holder of secrets has to call Close(true) first.
void TextFileReader::Close(bool wipe)
{
    if (wipe && m_start)
        for (volatile char* p = m_start; p < m_end; ++p)
            *p = 0;
    ufree(m_start);
    m_start = m_end = m_cursor = nullptr;
}

bool FileData::Load(const char* path)
{
    clear();
    return LoadAndAppend(path);
}

// Appends behind the present contents. After a short read the result is false, but the bytes that
// did arrive stay in the vector.
bool FileData::LoadAndAppend(const char* path)
{
    FILE* f = path ? fopen(path, m_mode) : nullptr;
    if (!f)
        return false;
    bool ok = readAll(f, *this, size());
    fclose(f);
    return ok;
}

bool FileExists(const char* name)
{
    return name && access(name, F_OK) == 0;
}

// mkstemp() creates the file, and it is left there empty to hold the name, so the caller has to
// delete it. The fallback is a name relative to the working directory, such as "zorbe000001.tmp",
// for which nothing is created; the atomic counter keeps threads from getting the same number.
ustl::string GenerateTempFileName()
{
    static std::atomic<long> counter{1};
    char name[] = "/tmp/zorbeXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
        close(fd);
        return owned(name);
    }
    return ustl::string::Format("zorbe%06ld.tmp", counter++);
}

// Wildcards work in the last path component only, ignoring case; the directory part is taken
// literally. Entries are not filtered by type, so "*" also matches subdirectories, "." and "..".
// The order is that of readdir(), and an unreadable directory gives an empty list.
ustl::vector<ustl::string> GetFileList(const char* pattern)
{
    ustl::vector<ustl::string> list;
    ustl::string dir, file;
    Path::SplitPath(pattern, &dir, &file);
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return list;
    while (struct dirent* e = readdir(d)) {
        if (fnmatch(file.c_str(), e->d_name, FNM_CASEFOLD) != 0)
            continue;
        const char* parts[2] = {dir.c_str(), e->d_name};
        list.push_back(Path::Combine(2, parts));
    }
    closedir(d);
    return list;
}

// First in directory order, which need not be alphabetical; an empty string when nothing matches.
ustl::string FindFirstMatchingFile(const char* pattern)
{
    ustl::vector<ustl::string> list = GetFileList(pattern);
    return list.empty() ? ustl::string() : list[0];
}

} // namespace zorbsrv
