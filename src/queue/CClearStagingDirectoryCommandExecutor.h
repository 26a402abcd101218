#pragma once
// "CLEARSTAGING", and the clean-up that the stage, deploy and queued-update
// graphs run before they refill the staging directory: empties the folder
// named by "StagingDirectory" of the tool's namespace and keeps the folder.
// A setting that still names the old default "/opt/zorb/zorbkavo/
// stagingdirectory" is first rewritten to "/var/tmp/kavo/stagingdirectory",
// and that folder is the one emptied.
//
// The executor reads and writes only through a copy of the namespace
// interface made when it is built: the request status it judges is the one
// of that moment, and the rewritten setting reaches the controller but not
// the cache of the interface it was copied from.
//
//   request status                          command   sub-executor   queued sub-executor
//   Staging, Installing, InstalledPendingReboot   refused   refused   clears
//   Staged                                  refused   clears         clears
//   any other                               clears    clears         clears
//
// A folder that the staging-directory rule refuses (a relative path, "/", a
// host's, kavo's own or a datastore's folder, a link, another user's or a
// writable one) is not touched: 1, whether it exists or not.
#include "CCommandExecutor.h"
#include "CToviInterface.h"

class CClearStagingDirectoryCommandExecutor : public CCommandExecutor
{
public:
    CClearStagingDirectoryCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                          bool allowWhenStaged, bool allowInAnyState);

    // 0 when the folder was emptied or does not exist; 1 when refused or
    // when something could not be removed. Missing namespace members raise
    // the interface's std::runtime_error.
    int execute() override;
    // The request-status table above; a refusal is printed.
    bool isCommandAllowed() override;

    // The folder that a setting names once the old default is rewritten:
    // "/var/tmp/kavo/stagingdirectory" for the old default (any case), the
    // setting itself otherwise.
    static QString debrandedStagingDirectory(const QString& configured);

private:
    CToviInterface interfaceCopy;   // the interface as it stood at construction
    bool allowWhenStaged;           // "Staged" does not refuse
    bool allowInAnyState;           // no request status refuses
};
