#include "DescriptorTree.h"

#include "UniqueFd.h"

#include <QByteArray>

#include <functional>
#include <vector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls `take` with the name of each entry of the folder but "." and "..",
// through a copy of the descriptor that the listing closes: the folder's
// own descriptor stays open for the deletions. False when the listing
// failed.
bool visit(int folder, const std::function<void(const char* name)>& take)
{
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    bool read = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            read = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            take(entry->d_name);
    }
    ::closedir(dir);
    return read;
}

// The entries of a folder that are not hidden, folders apart from the rest.
struct Entries
{
    std::vector<QByteArray> others;
    std::vector<QByteArray> folders;
};

bool list(int folder, Entries& entries)
{
    return visit(folder, [&](const char* name) {
        struct stat info;
        // An entry gone meanwhile needs no deleting.
        if (name[0] == '.' || ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        (S_ISDIR(info.st_mode) ? entries.folders : entries.others).emplace_back(name);
    });
}

} // namespace

bool DescriptorTree::clear(int folder, const char* own)
{
    Entries entries;
    if (!list(folder, entries))
        return false;
    for (const QByteArray& name : entries.others)
        if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT)
            return false;
    for (const QByteArray& name : entries.folders)
        if (!remove(folder, name.constData(), own))
            return false;
    return true;
}

bool DescriptorTree::remove(int parent, const char* name, const char* own)
{
    struct stat info;
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return S_ISLNK(info.st_mode) && ::unlinkat(parent, name, 0) == 0;
    const UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || !clear(folder.get(), own))
        return false;
    if (own && ::unlinkat(folder.get(), own, 0) != 0 && errno != ENOENT)
        return false;
    Entries left;
    if (!list(folder.get(), left))
        return false;
    if (!left.others.empty())
        return true;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool DescriptorTree::holdsNothing(int folder, bool& empty)
{
    empty = true;
    return visit(folder, [&](const char*) { empty = false; });
}
