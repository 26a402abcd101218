#pragma once
// The way from "/" to a staging folder, taken one entry at a time through
// descriptors: each folder is opened from the one above it without following
// a link and checked by fstat, and each link on the way is read from the
// folder that holds it and followed by hand. So the folder at the end is the
// one the checks were made on, and nobody but root and the running user can
// change the way afterwards:
//   - every folder on the way, and every link, belongs to root or to the
//     running user;
//   - no folder on the way may be written by group or others, unless it is
//     sticky (/tmp, /var/tmp): then nobody else may rename or remove what
//     lies in it, and the entry below it belongs to root or the running user
//     as every entry on the way does.
// The staging folder itself is judged by its own, stricter rule (StagingFolder.h).
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace StagingFolderWalk {

enum class End {
    Folder,        // the folder is there, open
    Missing,       // the folder is not there (nor, perhaps, folders above it)
    NotAFolder,    // something else stands at the name or on the way
    LinkAtTheEnd,  // the name itself is a link
    LeadsNowhere,  // a link on the way leads to nothing
    Refused,       // a folder or link on the way others could change, or one that cannot be read or made
};

struct Walk
{
    End end = End::Missing;
    // The folder as the file system resolves it: the part walked, then the
    // parts not reached as named.
    QString real;
    QString refusal;      // NotAFolder and Refused: the reason, a sentence
    UniqueFd parent;      // Folder: the folder that holds it
    UniqueFd folder;      // Folder: the folder itself
    QByteArray name;      // Folder: its name in `parent`
    struct stat info {};  // Folder: what fstat tells of it
    bool made = false;    // Folder: this walk made it
};

// Walks to `clean` (absolute, cleaned, not "/"). With `create`, every
// missing folder that the named path holds is made (0700) as it is met, and
// checked as a folder that was there.
Walk walk(const QString& clean, bool create);

} // namespace StagingFolderWalk
