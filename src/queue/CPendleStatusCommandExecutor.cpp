/*
 * Prints an inventory of the update components waiting in the task queue. execute first prints the
 * general report, then reads the queue and starts one summary record per file name, completes
 * those records from the component repository, and prints totals and details. The steps share the
 * counters, the list of file names and the map of summaries, so they must run in that order. Read
 * failures show up as empty lists, not as an error code.
 */
#include "CPendleStatusCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CVantorUpdateTask.h"
#include "CZorbToolsReport.h"
#include "GlobalConstants.h"

namespace {

const QString kDashes = QStringLiteral("--------------------");

// The success flag is dropped, so callers are not told whether the member could be read.
QString text(const CHIntent& record, const char* name)
{
    bool ok = false;
    return record.gs(QLatin1String(name), ok);
}

void line(const QString& label, const QString& value)
{
    CGlobal::printOnConsole(CZorbToolsReport::formatLine(label, value), true);
}

// The members of an expanded collection; none when it could not be read or
// counts no member.
HIntentList expandedMembers(CToviAdapter& adapter, const QString& uri, const char* countLine)
{
    // The result of the request is not checked; a collection left null counts as zero members and
    // gives an empty list.
    QSharedPointer<CHIntent> collection;
    adapter.executeRawGetCommand(uri, collection);
    bool ok = false;
    const long long count = collection ? collection->gll(MEMBERS_ODATA_COUNT, ok) : 0;
    if (!ok || count <= 0)
        return HIntentList();
    KAVO_LOG(CLogger::INFO, QLatin1String(countLine) + QString::number(count));
    return collection->ghl(MEMBERS_TAG, ok);
}

// Letter case does not matter; any other text means that the component takes effect later.
bool isImmediate(const QString& activates)
{
    return activates.compare(QLatin1String("Immediately"), Qt::CaseInsensitive) == 0;
}

} // namespace

CPendleStatusCommandExecutor::CPendleStatusCommandExecutor(bool autoMode, bool quiet, CToviInterface& toviInterface,
                                                           bool offlineEnvironment, bool serverSettings,
                                                           CToviAdapter& toviAdapter)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      offlineEnvironment(offlineEnvironment),
      serverSettings(serverSettings),
      toviAdapter(toviAdapter)
{
}

bool CPendleStatusCommandExecutor::isCommandAllowed()
{
    return true;
}

int CPendleStatusCommandExecutor::execute()
{
    // The executor's own adapter is reused for the report. Its results come out first, above the
    // inventory.
    CZorbToolsReport report(toviInterface(), toviAdapter, QString(), false);
    report.printResults(offlineEnvironment);
    // Must precede getExpandedComponentInfo, which creates no summaries and would log every
    // repository entry as not queued. Both steps add to the members without resetting them, so a
    // second call on the same object would count on top of the first.
    getExpandedUpdateTask();
    getExpandedComponentInfo();
    printResultOnConsole();
    return RC_OK;
}

void CPendleStatusCommandExecutor::getExpandedUpdateTask()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("In CPendleStatusCommandExecutor::getExpandedUpdateTask()"));
    const HIntentList members = expandedMembers(toviAdapter, EXPANDED_VANTOR_TASK_QUEUE_QUERY,
                                                "Number of entries in the task queue is ");
    for (const QSharedPointer<CHIntent>& item : members) {
        // The queue can hold other commands too; they are neither counted nor listed.
        if (text(*item, "Command").compare(QLatin1String("ApplyUpdate"), Qt::CaseInsensitive) != 0)
            continue;
        ++applyItemCount;
        const QString fileName = text(*item, "Filename");
        // The list keeps the queue's order for printing, while the map is there for lookup by file
        // name. A file queued twice is listed twice, but both listings show the summary of the
        // later task.
        fileNames.append(fileName);
        KAVO_LOG(CLogger::INFO, QStringLiteral("Component name is %1").arg(fileName));
        QSharedPointer<CHIntent> summary(new CHIntent(QString()));
        summary->amm(QStringLiteral("State"), text(*item, "State"));
        const QStringList appliers = CVantorUpdateTask::textList(*item, QStringLiteral("UpdatableBy"));
        summary->amm(QStringLiteral("UpdatableBy"), appliers.join(QLatin1Char(',')));
        // One task may raise several counters: "RuntimeAgent" and "Uefi" together add 1 to each of
        // two. The three totals can therefore add up to more than applyItemCount.
        agentUpdatableCount += appliers.contains(QStringLiteral("RuntimeAgent")) ? 1 : 0;
        uefiUpdatableCount += appliers.contains(QStringLiteral("Uefi")) ? 1 : 0;
        vantorUpdatableCount += appliers.contains(QStringLiteral("Bmc")) ? 1 : 0;
        summary->amm(QStringLiteral("Name"), text(*item, "Name"));
        componentsByFile.insert(fileName, summary);
    }
}

void CPendleStatusCommandExecutor::getExpandedComponentInfo()
{
    KAVO_LOG(CLogger::INFO, QStringLiteral("In CPendleStatusCommandExecutor::getExpandedComponentInfo()"));
    const HIntentList members = expandedMembers(toviAdapter, EXPANDED_VANTOR_COMPONENT_QUEUE_QUERY,
                                                "Number of entries in the component repository is ");
    for (const QSharedPointer<CHIntent>& entry : members) {
        const QString fileName = text(*entry, "Filename");
        KAVO_LOG(CLogger::INFO, QStringLiteral("Component name is %1").arg(fileName));
        // The map gives a null pointer for a file that has no ApplyUpdate task; such an entry is
        // logged and left out of the report.
        const QSharedPointer<CHIntent> summary = componentsByFile.value(fileName);
        if (!summary) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("Component %1 of the repository is not in the task queue").arg(fileName));
            continue;
        }
        // The pointer shares the record held in the map, so what is added here appears in the
        // printout without inserting it again.
        summary->amm(QStringLiteral("Version"), text(*entry, "Version"));
        summary->amm(QStringLiteral("Criticality"), text(*entry, "Criticality"));
        const bool immediate = isImmediate(text(*entry, "Activates"));
        // The answer is turned round before it is stored: "Immediately" becomes "no" and
        // everything else "yes", because the report asks whether a reboot is needed.
        summary->amm(QStringLiteral("Activates"), immediate ? QStringLiteral("no") : QStringLiteral("yes"));
        // One component that does not activate at once is enough to set this for the whole queue;
        // later ones cannot clear it. Entries skipped above have no say in it.
        if (rebootRequired == 0 && !immediate)
            rebootRequired = 1;
    }
}

void CPendleStatusCommandExecutor::printResultOnConsole()
{
    CGlobal::printOnConsole(QStringLiteral("\n%1").arg(kDashes), true);
    CGlobal::printOnConsole(QStringLiteral("[ INVENTORY REPORT ]"), true);
    CGlobal::printOnConsole(QStringLiteral("%1\n").arg(kDashes), true);
    line(QStringLiteral("ComponentCountInVantorTaskQueue"), QString::number(applyItemCount));
    line(QStringLiteral("KAVOUpdateableComponents"), QString::number(agentUpdatableCount));
    line(QStringLiteral("UEFIUpdateableComponents"), QString::number(uefiUpdatableCount));
    line(QStringLiteral("VantorUpdateableComponents"), QString::number(vantorUpdatableCount));
    line(QStringLiteral("RebootRequiredAfterDeploy"), rebootRequired ? QStringLiteral("yes") : QStringLiteral("no"));
    // Raised before use, so the numbering starts at 1.
    int n = 0;
    for (const QString& fileName : fileNames) {
        CGlobal::printOnConsole(QStringLiteral("\nComponent %1)\n").arg(++n), true);
        // Not null here, because getExpandedUpdateTask inserts a summary for each file name it
        // appends to the list.
        const QSharedPointer<CHIntent> summary = componentsByFile.value(fileName);
        line(QStringLiteral("ComponentFileName"), fileName);
        line(QStringLiteral("ComponentName"), text(*summary, "Name"));
        // "Activates" already holds "yes" or "no" at this point, not the repository's text. It is
        // set, like Version and Criticality, only when the repository lists the file.
        line(QStringLiteral("RebootRequired"), text(*summary, "Activates"));
        line(QStringLiteral("VersionInVantorTaskQueue"), text(*summary, "Version"));
        line(QStringLiteral("State"), text(*summary, "State"));
        line(QStringLiteral("Criticality"), text(*summary, "Criticality"));
        line(QStringLiteral("UpdatableBy"), text(*summary, "UpdatableBy"));
    }
}
