/*
 * Follows a running engine by polling its log folder and passes the progress it reports on to the
 * namespace. run() first waits for a report whose name is not in existingReports, then rereads
 * that report whenever its modification time moves on. The node's status is preferred and the
 * baseline's is the fallback; the last codes and arguments are remembered so that unchanged ones
 * are not published again. Stopping is a request through a flag, and join() waits for the loop to
 * end.
 */
#include "CMirelGranularUpdate.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "EngineNames.h"
#include "ReportTree.h"

#include <QDir>
#include <QFileInfo>

using namespace EngineNames;

namespace {

const QString kStatusCode = QStringLiteral("status_code");
const QString kCompletion = QStringLiteral("DeploymentCompleted");

} // namespace

CMirelGranularUpdate::CMirelGranularUpdate(QStringList existingReports, CToviInterface& namespaceInterface)
    : existingReports(existingReports), namespaceInterface(namespaceInterface)
{
}

CMirelGranularUpdate::~CMirelGranularUpdate()
{
    // Never destroyed under a running run().
    stopRequested = true;
    // The flag has to be set before this wait: run() loops until it sees it, so the wait would
    // otherwise not end.
    join();
}

void CMirelGranularUpdate::join()
{
    wait();
    // Pairs with the release store at the end of run(), so what the loop wrote is visible to the
    // joining thread.
    runEnded.load(std::memory_order_acquire);
}

void CMirelGranularUpdate::StopFileWatcher()
{
    // Only asks for the stop; the loop still finishes its current sleep and a last look, so join()
    // is needed before relying on its end.
    stopRequested = true;
    KAVO_LOG(CLogger::INFO, QStringLiteral("Stopped File Watcher"));
}

void CMirelGranularUpdate::run()
{
    // Starts at the current time, so a report is read only if it was modified after the loop
    // began.
    timespec lastSeen;
    clock_gettime(CLOCK_REALTIME, &lastSeen);
    while (!stopRequested) {
        CGlobal::sleep(kPollMs);
        if (reportPath.isEmpty())
            reportPath = newReport();   // read from the next cycle on
        else
            lookAtReport(lastSeen);
    }
    // Picks up what the engine wrote after the last poll, and reads a report that was found only
    // in the final cycle.
    if (!reportPath.isEmpty())
        lookAtReport(lastSeen);
    runEnded.store(true, std::memory_order_release);
}

QString CMirelGranularUpdate::getMirelExecutionDetailsPath()
{
    const QString newest = ReportTree::newestFile(kEngineLogFolder, kExecutionDetailsPattern);
    if (newest.isEmpty())
        return QString();
    const QString path = QDir(kEngineLogFolder).absoluteFilePath(newest);
    if (QFileInfo::exists(path))
        KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL_Execution_Details xml %1 exists.\n").arg(path));
    return path;
}

QString CMirelGranularUpdate::newReport()
{
    // Names only: the modification times are needed only once a report of
    // this run may be among them.
    const QStringList names =
        QDir(kEngineLogFolder).entryList({kExecutionDetailsPattern}, QDir::Files, QDir::Unsorted);
    bool unseen = false;
    for (const QString& name : names)
        unseen = unseen || !existingReports.contains(name);
    if (!unseen)
        return QString();
    // The newest file can still be an old report that was written to again; it is refused here and
    // the next cycle searches anew.
    const QString path = getMirelExecutionDetailsPath();
    return existingReports.contains(QFileInfo(path).fileName()) ? QString() : path;
}

void CMirelGranularUpdate::lookAtReport(timespec& lastSeen)
{
    timespec modified;
    if (!ReportTree::modificationTime(reportPath, modified) || !ReportTree::later(modified, lastSeen))
        return;
    // Taken before the report is read, so a later write during the read still triggers another
    // look.
    lastSeen = modified;
    StatusUpdate();
}

void CMirelGranularUpdate::StatusUpdate()
{
    const HSharedPtr report = CHIntent::toHIntentFromNormalXMLFile(reportPath);
    if (!report) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Error in reading the file %1\n").arg(reportPath));
        return;
    }
    // The baseline is consulted only when the node carries no status code; an unchanged node
    // status counts as handled.
    if (!setNodeStatus(report))
        setBaselineStatus(report);
}

bool CMirelGranularUpdate::setNodeStatus(const HSharedPtr& report)
{
    const HSharedPtr node = ReportTree::at(report, {QStringLiteral("noderesults"), QStringLiteral("node")});
    bool ok = false;
    QString code = node ? node->gs(kStatusCode, ok) : QString();
    if (!ok)
        return false;
    bool argumentsPresent = false;
    const QString arguments = node->gs(QStringLiteral("status_args"), argumentsPresent);
    // Missing arguments count as unchanged, so a repeated code without them is not published
    // twice.
    if (code == lastNodeStatusCode && (!argumentsPresent || arguments == lastNodeStatusArgs))
        return true;
    lastNodeStatusCode = code;
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL Granular status update Node Status Code is  %1\n").arg(code));
    if (!argumentsPresent) {
        publish(code, QString());
        return true;
    }
    if (code.contains(kCompletion)) {
        // The completion carries the arguments last published, so there is no new component to
        // show.
        if (arguments == lastNodeStatusArgs)
            return true;
        // A component's completion is shown as the deployment going on with
        // the next one.
        QStringList parts = code.split(QLatin1Char('.'));
        // Only the part after the last dot is replaced: "A.B.DeploymentCompleted" becomes
        // "A.B.ComponentDeploymentInProgress".
        parts.last() = QStringLiteral("ComponentDeploymentInProgress");
        code = parts.join(QLatin1Char('.'));
        // The rewritten code is what gets remembered, so the same completion read again passes the
        // first comparison and is stopped by the equal arguments instead.
        lastNodeStatusCode = code;
    }
    lastNodeStatusArgs = arguments;
    publish(code, arguments);
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL Granular status update Node Args are is  %1\n").arg(arguments));
    return true;
}

bool CMirelGranularUpdate::setBaselineStatus(const HSharedPtr& report)
{
    const HSharedPtr baseline =
        ReportTree::at(report, {QStringLiteral("baselineresults"), QStringLiteral("baseline")});
    bool ok = false;
    const QString code = baseline ? baseline->gs(kStatusCode, ok) : QString();
    // A missing code and an unchanged one both end here with nothing published.
    if (!ok || code == lastBaselineStatusCode)
        return false;
    lastBaselineStatusCode = code;
    publish(code, QString());
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL Granular status update Baseline Status Code is  %1\n").arg(code));
    return true;
}

void CMirelGranularUpdate::publish(const QString& code, const QString& arguments)
{
    namespaceInterface.SetAdditionalMessageID(code, arguments, true);
}
