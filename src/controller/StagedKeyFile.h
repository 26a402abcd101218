#pragma once
// The key file of the stored controller login, replaced whole or not at all.
// The file sits in a folder of its own user (the database's version folder):
// that folder must be a real folder of the effective user (a link or another
// user's folder is refused) and is closed to 0700 even when it existed. The
// new content goes into a file of a unique, unguessable name beside the key
// file, created 0600 without following a link and synced, and is renamed
// over the key file only by commit(), so that a caller can first store what
// must agree with it and drop the staged copy when that fails.
//
//   stage() --true--> staged --commit() true--> in place
//      |                 |
//    false           commit() false or destruction: staged copy removed,
//  (nothing left)    the old key file untouched
#include <QByteArray>
#include <QString>

class StagedKeyFile
{
public:
    explicit StagedKeyFile(const QString& path);
    // Removes a staged copy that was not committed.
    ~StagedKeyFile();
    StagedKeyFile(const StagedKeyFile&) = delete;
    StagedKeyFile& operator=(const StagedKeyFile&) = delete;

    // Writes the content beside the key file. False, with nothing left
    // behind, when the folder is refused or cannot be made, when anything
    // but a plain file stands at the key file's name, or when the write
    // fails.
    bool stage(const QByteArray& content);
    // Renames the staged copy over the key file; false leaves the old one.
    bool commit();

private:
    bool openFolder();
    void dropStaged();

    QByteArray m_folder;       // the key file's folder; empty when the path has none
    QByteArray m_name;         // the key file's name inside it
    QByteArray m_stagedName;   // the staged copy's name; empty when there is none
    int m_folderFd = -1;       // the folder, opened without following a link
};
