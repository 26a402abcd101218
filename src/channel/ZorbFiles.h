#pragma once
// Path and file helpers of the channel library: path text operations, a
// whole-file text reader that hands out lines in place, whole-file loading,
// temporary names and wildcard listing.
#include "ustl.h"

namespace zorbsrv {

class Path
{
public:
    static bool IsRooted(const char* path);
    static bool IsAbsolute(const char* path) { return IsRooted(path); }
    static bool Exists(const char* path);
    static bool IsFile(const char* path);
    static bool IsDirectory(const char* path);
    static bool HasExtension(const char* path);
    static ustl::string Combine(int count, const char* const* parts);
    static ustl::string GetFullPath(const char* path);
    static ustl::string FileInApplicationDirectory(const char* name);
    static ustl::string Normalize(const char* path);
    static ustl::string ChangeExtension(const char* path, const char* extension);
    static void SplitPath(const char* path, ustl::string* directory, ustl::string* file);
    static ustl::string GetDirectoryName(const char* path);
    static ustl::string GetFileName(const char* path);
    static ustl::string GetExtension(const char* path);
    static ustl::string GetFileNameWithoutExtension(const char* path);
};

class System
{
public:
    static ustl::string GetApplicationPath() { return ustl::string(); }
    static const char* GetApplicationDirectory() { return "."; }
};

// Reads a whole text file (at most 64 MiB) into one buffer and hands out its
// lines in place: each line ending becomes NUL. All three pointers are null
// while nothing is loaded; cursor lies in [start, end].
class TextFileReader
{
public:
    TextFileReader() = default;
    ~TextFileReader() { Close(); }
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;
    bool Load(const char* path);
    char* ReadLine();
    // Splits line at the first separator into trimmed name and value (both
    // pointing into line); false for an empty line or one without it.
    static bool Split(char* line, char** name, char** value, char separator);
    // Frees the buffer; with wipe, overwrites it first (files holding secrets).
    void Close(bool wipe = false);

private:
    char* m_start = nullptr;  // the buffer, NUL-terminated
    char* m_end = nullptr;    // one past the file's last byte
    char* m_cursor = nullptr; // where the next line starts
};

// A whole file's bytes, followed by two NUL bytes that the size leaves out.
class FileData : public ustl::vector<char>
{
public:
    explicit FileData(const char* mode = "rb") : m_mode(mode) {}
    bool Load(const char* path);
    bool LoadAndAppend(const char* path);

private:
    const char* m_mode; // fopen mode
};

bool FileExists(const char* name);
ustl::string GenerateTempFileName();
ustl::vector<ustl::string> GetFileList(const char* pattern);
ustl::string FindFirstMatchingFile(const char* pattern);

} // namespace zorbsrv
