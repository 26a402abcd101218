#pragma once
// The staging folder, judged by the one rule and held open by descriptor.
// Components are downloaded, unpacked and run from it, and the engine's
// files staged into it, all by root, and it is emptied before every refill;
// its name comes from outside (the controller, the infrastructure manager, a
// settings file, SET). So kavo takes a folder only when:
//   - its name may serve (StagingFolderNames.h);
//   - nobody but root and the running user can change the way to it
//     (StagingFolderWalk.h), so that what goes by path afterwards (the
//     engine, esxcli, the copies) reaches the folder that was judged;
//   - it is a folder of the running user that nobody else may write;
//   - kavo made it: it holds kavo's marker file, or kavo takes it over
//     while it is empty. The two defaults are kavo's own and get the marker
//     at their first use whatever they hold, when they are no link and lie
//     under none. Any other folder that holds files is refused.
// What kavo empties, deletes in or changes the mode of, it does through the
// descriptors opened at the judgment, so an exchange of any folder on the
// way afterwards changes nothing. A refused folder is left as it is: the
// whole judgment comes before anything is made, marked or made private.
#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

class StagingFolder
{
public:
    // The marker kavo leaves in each staging folder it makes or takes over;
    // hidden, so that no listing, copy or clear of the folder meets it.
    static constexpr const char* kMarker = ".kavo-staging-directory";

    enum Creation { MakeMissing, ExistingOnly };

    StagingFolder() = default;

    // The judgment alone, which changes nothing. A missing folder passes on
    // its name and on the folders above it; a file at or above the name
    // only keeps take from making it.
    static bool judge(const QString& path, QString& error);

    // The judgment, then the folder made when missing (with MakeMissing;
    // every missing folder above it too, 0700), marked when kavo made it,
    // when it is empty or when it is a default, and made 0700. False, with
    // `error` a sentence naming the folder and the reason, when it is
    // refused or (ExistingOnly) missing.
    bool take(const QString& path, Creation creation, QString& error);

    // Empties the folder taken: all but its hidden entries, the marker
    // among them, through its descriptor; a sub-folder kavo took goes with
    // its marker. True when nothing failed.
    bool clear();
    // Deletes the entry `name` (a bare name) of the folder taken when it is
    // a regular file: true, or true when there is none; false, with `error`
    // set, when something else stands there or it cannot be deleted.
    bool removeFile(const QString& name, QString& error);
    // Deletes the folder taken: its content, its marker, then the folder
    // itself, which stays when a hidden entry of another is left in it.
    bool remove();

private:
    bool judged(const QString& path, bool create, QString& error);

    UniqueFd m_parent;   // the folder that holds it
    UniqueFd m_folder;   // the staging folder
    QByteArray m_name;   // its name in m_parent
};
