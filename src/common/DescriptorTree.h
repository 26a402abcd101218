#pragma once
// Deleting a folder tree through descriptors: every entry is reached from the
// descriptor of the folder that holds it, a sub-folder is opened without
// following a link, and a link is removed as a link. A folder on the way
// exchanged for a link while the deletion runs is never followed: the walk
// holds the folders it opened and names nothing by path.
//
// As in the folder listings (CGlobalFolders.cpp), hidden entries (names that
// begin with ".") are never deleted one by one: a folder that holds one stays.
// Permissions are left as they are: deleting a file needs write access to
// its folder, not to the file.

namespace DescriptorTree {

// Deletes what the folder open at `folder` holds but its hidden entries:
// files, links and special files first, then the tree of each sub-folder.
// `own`, when given, is the hidden name of the marker a caller leaves in the
// folders it makes: a sub-folder that holds one is the caller's, so its
// marker goes with it, while the folder cleared keeps its own. True when no
// deletion failed.
bool clear(int folder, const char* own = nullptr);

// Deletes the entry `name` of the folder open at `parent`: a link as a link,
// a folder with its tree (clear, `own` as there) and its marker `own`, then
// the folder itself unless a plain entry is left in it (the answer is then
// true) or a hidden one (false). False for a missing entry and for a file.
bool remove(int parent, const char* name, const char* own = nullptr);

// Whether the folder open at `folder` holds no entry at all, hidden ones
// included, into `empty`; false when it cannot be listed.
bool holdsNothing(int folder, bool& empty);

} // namespace DescriptorTree
