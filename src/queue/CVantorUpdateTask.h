#pragma once
// The queued road's one reader and writer of the controller's update task
// queue items and component repository entries: reads an item (and its
// entry) into records with the program's own member names, writes an item
// back with a PATCH, downloads a component file, and converts the item's
// state, the entry's activation and criticality to small numbers. Every call
// goes through the REST adapter, whose codes pass through: 0 success, 71 not
// found, 22 an answer without a JSON object, others for other failures.
//
// The item record ("id" "T<uri>", "name", "Filename", "state" (eTaskState),
// "updatableby" (the controller's strings), "command", "uri", "date",
// "scheduledatetime", "resultlog", "result" (the whole "Result" object),
// "CurrentTime", "StartAfter", "Expire", "waittimeseconds" (from
// "WaitTimeSeconds", an integer or a text holding one), "component" (the
// entry's record)) and the component record ("id" "C<uri>", "name",
// "filename", "version", "locked", "componenttype", "componenturi",
// "activates", "updatableby" ("Bmc" read as "VANTOR", "RuntimeAgent" as
// "MIREL/KAVO"), "citicality", "sizebytes" (64 bits), "deviceguid",
// "targetguids", "executionparameters" (always set, "" when absent),
// "configuration"): a member is set only when its source member of the
// answer exists (exact name) with the expected kind, a text or list not
// empty; a missing or odd member is never an error.
#include "CHIntent.h"

#include <QString>

class CToviAdapter;

class CVantorUpdateTask
{
public:
    enum eTaskState { Unknown = 0, Pending = 1, InProgress = 2, Complete = 3, Expired = 4, Exception = 5 };
    enum eActivates { ActivatesUnknown = 0, Immediately = 1, AfterReboot = 2, AfterDeviceReset = 3, AfterHardPowerCycle = 4 };
    enum eCriticality { CriticalityUnknown = 0, Optional = 1, Recommended = 2, Critical = 3 };

    // The adapter is the caller's (not owned).
    explicit CVantorUpdateTask(CToviAdapter* adapter);
    // Without an adapter, which the object would own; every call then fails.
    CVantorUpdateTask();
    ~CVantorUpdateTask();
    CVantorUpdateTask(const CVantorUpdateTask&) = delete;
    CVantorUpdateTask& operator=(const CVantorUpdateTask&) = delete;

    void initialize();

    // `item` always becomes a new record, empty when the GET fails (its code
    // is returned). The entry named by "Component" is read with up to five
    // attempts, each failure followed by a 5000 ms wait (a service stop ends
    // the attempts); when all fail the item has no "component" and the last
    // code is returned.
    int getUpdateTaskQueueItem(const QString& uri, QSharedPointer<CHIntent>& item);
    // Fills `component` from the entry; untouched on a failed GET (its code).
    int getComponentData(const QString& uri, QSharedPointer<CHIntent> component);
    // One PATCH of the body to the item: the adapter's code.
    int updateUpdateTaskQUeueItem(const QString& uri, QSharedPointer<CHIntent> body);
    // The repository file `source` into the local file `destination`: 1 for
    // an empty argument (nothing sent), else the download's code.
    int downloadComponent(const QString& source, const QString& destination);
    // The queue and its items belong to the controller: nothing is deleted (1).
    int deleteUpdateTaskQueue();
    int deleteUpdateTaskQueueItem();

    // A member of a controller's answer read as a list of texts: a list as it
    // is, a single text as a one-element list, anything else empty.
    static QStringList textList(const CHIntent& answer, const QString& name);
    // The records of a controller's answers, as described above.
    static QSharedPointer<CHIntent> itemRecordFrom(const CHIntent& answer);
    static void componentRecordFrom(const CHIntent& answer, CHIntent& component);

    // Strings compare without regard to case; an unknown one gives 0. Back
    // to text: the table's spelling, "Unknown" ("unknown" for the other two)
    // for a number outside it.
    static eTaskState getaTaskStateFromString(const QString& state);
    static QString getStringFromTaskState(eTaskState state);
    eActivates geteActivateFromString(const QString& activates) const;
    QString getStringFromeActivates(eActivates activates) const;
    eCriticality getCriticalityFromString(const QString& criticality) const;
    QString getStringFromeCriticality(eCriticality criticality) const;

private:
    CToviAdapter* toviAdapter;   // every call goes through it; null only for the default-built object
    bool ownsAdapter;            // the destructor deletes toviAdapter
};
