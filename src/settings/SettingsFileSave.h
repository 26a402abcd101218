#pragma once
// Writes a whole file so that a reader never finds it half written: the bytes
// go to a new file of a unique name in the target's folder, which replaces
// the target by a rename only once every byte is on disk. A failed write
// (a full disk, a folder that cannot be written) leaves an earlier file
// unchanged; a symbolic link at the target is replaced, never written
// through. Links on the way to the folder are followed; an own-only folder
// that is itself a link is refused.
#include <QByteArray>
#include <QString>

namespace SettingsFileSave {

// How much the folder must be trusted.
enum class Folder {
    Any,       // any folder the program can write
    OwnOnly,   // a folder of this effective user (the program's own backups)
};

// True when `path` holds exactly `bytes`; otherwise false with `error` set
// to a sentence naming the path and the reason. New files get 0644 (0600 in
// an own-only folder) less the process's umask.
bool write(const QString& path, const QByteArray& bytes, Folder folder, QString& error);

} // namespace SettingsFileSave
