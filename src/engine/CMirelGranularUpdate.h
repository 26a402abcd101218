#pragma once
// CMirelGranularUpdate: the progress watcher of one engine run. While the
// engine runs, the calling thread waits for it; this thread follows the
// execution details report that the engine writes for the run in
// "/var/log/mirel" and copies the engine's node and baseline status codes
// into the settings' additional message IDs, so that the controller and the
// management products see the engine's progress.
//
//   created --start()--> polling: every 10 s the newest report not in
//      |                 `existingReports` is looked for
//      |                     | found: reportPath set (read from the next cycle on)
//      |                     v
//      |                 following: every 10 s, a report modified since the
//      |                 last look is read; a changed status is written
//      |                     |
//   StopFileWatcher() -> the cycle ends at its next head; a final look
//                        reads a report modified meanwhile -> run() returns
//
// A watcher is never restarted. The owner stops it, gives it its grace
// period, joins it and only then destroys it; the destructor joins a thread
// still running all the same. Only `stopRequested` is shared with the
// owner's thread; everything else belongs to this thread once it runs. Its
// writes go through the namespace interface, which the owner does not use
// meanwhile; a failed write is not retried and does not stop the watcher.
#include <QString>
#include <QStringList>
#include <QThread>

#include "CHIntent.h"

#include <atomic>
#include <ctime>

class CToviInterface;

class CMirelGranularUpdate : public QThread
{
public:
    // The poll interval, asked of the process clock.
    static constexpr int kPollMs = 10000;

    // `existingReports`: names (no folder) of the execution details reports
    // present before the run. Nothing is started.
    CMirelGranularUpdate(QStringList existingReports, CToviInterface& namespaceInterface);
    ~CMirelGranularUpdate() override;

    // Asks the thread to end after its final look; returns at once.
    void StopFileWatcher();
    // Waits until run() has returned; everything it wrote is then the
    // caller's to read (and to destroy).
    void join();

    // The newest execution details report's absolute path; empty when there
    // is none.
    QString getMirelExecutionDetailsPath();

protected:
    void run() override;

private:
    // The newest report when one that was not there before the run exists;
    // empty otherwise. An idle folder costs one listing and no file status.
    QString newReport();
    // Reads the report when it was modified after `lastSeen`.
    void lookAtReport(timespec& lastSeen);
    void StatusUpdate();
    bool setNodeStatus(const HSharedPtr& report);
    bool setBaselineStatus(const HSharedPtr& report);
    void publish(const QString& code, const QString& arguments);

    QString reportPath;                    // the report followed; "" until one is chosen, then fixed
    std::atomic<bool> stopRequested{false}; // set by the owner's thread, read at each cycle's head
    QString lastBaselineStatusCode;        // last baseline code written
    QString lastNodeStatusCode;            // last node code written (after the rewrite of a completion)
    QString lastNodeStatusArgs;            // last node arguments written
    const QStringList existingReports;     // reports of earlier runs, never followed
    CToviInterface& namespaceInterface;    // not owned; used by this thread alone while it runs
    // Set by run() as it returns; join() reads it after QThread::wait(), so
    // that the end of run() is ordered before the owner's next step also
    // where the wait found the thread already finished.
    std::atomic<bool> runEnded{false};
};
