#pragma once
// "STATUS" in the controller task-queue mode: the usual status fields, then
// an inventory of the components that the update task queue holds: how many
// "ApplyUpdate" items there are, who may apply them, whether a reboot will be
// needed, and per queued file its name, version, state, criticality and
// appliers. One GET of the expanded task queue and one of the expanded
// component repository, joined by file name; nothing is written anywhere.
// A failed read shows as zero counts or empty values; the result is always 0.
#include "CCommandExecutor.h"

#include <QMap>
#include <QSharedPointer>
#include <QStringList>

class CToviAdapter;

class CPendleStatusCommandExecutor : public CCommandExecutor
{
public:
    CPendleStatusCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface, bool offlineEnvironment,
                                 bool serverSettings, CToviAdapter& toviAdapter);

    int execute() override;
    bool isCommandAllowed() override;

    // Counts the queue's apply items and keeps a summary per file name
    // ("State", "UpdatableBy" joined by ",", "Name").
    void getExpandedUpdateTask();
    // Adds each queued file's "Version", "Criticality" and "Activates" ("no"
    // for "Immediately" in any case, else "yes") from the repository.
    void getExpandedComponentInfo();
    void printResultOnConsole();

private:
    bool offlineEnvironment;    // handed to the status printer
    [[maybe_unused]] bool serverSettings;   // "serversettings" was given; kept, not read
    CToviAdapter& toviAdapter;  // the two collection reads
    int applyItemCount = 0;     // "ApplyUpdate" items of the queue
    int agentUpdatableCount = 0;    // ... that "RuntimeAgent" may apply (exact case)
    int vantorUpdatableCount = 0;   // ... that "Bmc" may apply
    int uefiUpdatableCount = 0;     // ... that "Uefi" may apply
    int rebootRequired = 0;         // 1 once a queued component activates after a reboot
    QMap<QString, QSharedPointer<CHIntent>> componentsByFile;   // summary of the last item per file name
    QStringList fileNames;          // the apply items' file names in queue order, repeats kept
};
