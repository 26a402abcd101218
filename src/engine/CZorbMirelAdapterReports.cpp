// The engine adapter's readers of the engine's execution details and
// combined reports, the removal of the program's own packages from what the
// engine would install, and the storage-driver rule of the verify pass.
//
// The reports are the engine's: a missing element never stops a reader, and
// only a missing, unreadable or ambiguous report is a failure.
#include "CZorbMirelAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "EngineNames.h"
#include "EnginePackageLists.h"
#include "GlobalConstants.h"
#include "ReportTree.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

using namespace EngineNames;

namespace {

// Reads two kinds of engine report and keeps what later steps need in the adapter.
// lastEngineErrorCode takes an error code from the newest execution details. readComponentsfromXML
// loads the combined report, passes its install list through removeKavoComponents, then adds
// component types for a stage or calls VerificationFailedCompCheck for a verify pass. It also
// collects failed dependencies, which the two getters at the end and getInventoryResults hand on.
// The lists and flags are shared members, so those readers depend on readComponentsfromXML having
// run.
const QString kFileName = QStringLiteral("filename");
const QString kName = QStringLiteral("name");
const QString kComponent = QStringLiteral("component");

// File names of the program's earlier releases the fixed list does not name.
const QRegularExpression& earlierReleasePatterns()
{
    // Built on the first call and kept for the life of the process, so the expression is not
    // rebuilt for each component.
    static const QRegularExpression patterns(
        QStringLiteral("(^zorbkavo)-1.[0-8].*.linux.x86_64.rpm|(^kavo)-[1-2].[0-1].*.linux.x86_64.rpm|"
                       "(^kavo)-2.2.*.linux.x86_64.rpm|(^kavo)-2.3.*.linux.x86_64.rpm"),
        QRegularExpression::CaseInsensitiveOption);
    return patterns;
}

// The fixed names have to match in full, ignoring case. Only if none does are the patterns tried,
// and there a match on part of the name is enough.
bool isEarlierRelease(const QString& fileName)
{
    for (const char* name : kavo_engine::kEarlierToolPackages)
        if (fileName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return earlierReleasePatterns().match(fileName).hasMatch();
}

// Unlike the tool's own packages, these names have to match exactly, including case.
bool isStorageDriver(const QString& fileName)
{
    for (const char* name : kavo_engine::kStorageDriverPackages)
        if (fileName == QLatin1String(name))
            return true;
    return false;
}

// Tests the display name, not the file name, and accepts the words anywhere in it.
bool isToolComponent(const QString& name)
{
    return name.contains(QLatin1String("Kavo Tools"), Qt::CaseInsensitive);
}

// A component record of the failed-dependency report in the tool's format.
HSharedPtr failedDependencyRecord(const HSharedPtr& component)
{
    HSharedPtr record(new CHIntent());
    record->amm(QStringLiteral("ComponentFileName"), ReportTree::text(component, kFileName));
    record->amm(QStringLiteral("ComponentName"), ReportTree::text(component, kName));
    record->amm(QStringLiteral("VersionInBaseline"), ReportTree::text(component, QStringLiteral("version")));
    // The reason sits one level down, inside the list element. readComponentsfromXML compares this
    // text with the signature failure constant, so it has to be stored as the engine wrote it.
    const HSharedPtr reasons = ReportTree::at(component, {QStringLiteral("failed_dependencies_list")});
    record->amm(QStringLiteral("ReasonForFailedDependency"),
                ReportTree::text(reasons, QStringLiteral("failed_dependency")));
    return record;
}

// The engine's component types by file name, from its inventory report.
QHash<QString, QString> inventoryTypes(const HSharedPtr& report)
{
    // Stays empty when the report has no inventory section; the caller then leaves the component
    // types as they are.
    QHash<QString, QString> types;
    const HSharedPtr inventory = ReportTree::at(report, {QStringLiteral("inventoryreport")});
    if (!inventory) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("There are no components in inventory report"));
        return types;
    }
    for (const HSharedPtr& component : ReportTree::list(inventory, kComponent)) {
        bool named = false, typed = false;
        const QString name = component->gs(kFileName, named);
        const QString type = component->gs(QStringLiteral("typeofcomponent"), typed);
        // A component lacking either value gets no entry, so an absent type never overwrites one
        // already present. If a file name occurs twice, the later type is kept.
        if (named && typed)
            types.insert(name, type);
    }
    return types;
}

} // namespace

QString CZorbMirelAdapter::getMessageIDFromMirelExecutionDetailsXML()
{
    return lastEngineErrorCode();
}

// An empty string stands for every case without a code: no report, an unreadable one, or a missing
// element. The log tells most of these apart, the return value does not.
QString CZorbMirelAdapter::lastEngineErrorCode()
{
    const QString newest = ReportTree::newestFile(kEngineLogFolder, kExecutionDetailsPattern);
    if (newest.isEmpty())
        return QString();
    // newestFile's result is joined to the log folder here, because the checks and the reader
    // below need a full path.
    const QString path = QDir(kEngineLogFolder).absoluteFilePath(newest);
    if (!QFileInfo::exists(path)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL_Execution_Details xml file does not exists.\n"));
        return QString();
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("MIREL_Execution_Details xml %1 exists.\n").arg(path));
    const HSharedPtr report = CHIntent::toHIntentFromNormalXMLFile(path);
    if (!report) {
        KAVO_LOG(CLogger::WARN,
                 QStringLiteral("Error in reading the file or the file  %1 is not xml formatted file.\n").arg(path));
        return QString();
    }
    // After a startup error the code is taken from errorreport alone, and the node results are not
    // consulted.
    if (ReportTree::flag(report, QStringLiteral("startuperror"))) {
        const HSharedPtr errorReport = ReportTree::at(report, {QStringLiteral("errorreport")});
        if (!errorReport) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("<errorreport> element does not exist in file %1").arg(path));
            return QString();
        }
        return ReportTree::text(errorReport, QStringLiteral("errorcode"));
    }
    const HSharedPtr nodeResults = ReportTree::at(report, {QStringLiteral("noderesults")});
    if (!nodeResults) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("<noderesults> element does not exist in file %1").arg(path));
        return QString();
    }
    // The loop does not stop at a match, so the last localhost node with an error element decides.
    // Codes "E1" and then "E2" give "E2"; a later localhost node without an error leaves the code
    // as it was.
    QString code;
    for (const HSharedPtr& node : ReportTree::list(nodeResults, QStringLiteral("node"))) {
        if (ReportTree::text(node, kName).compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            continue;
        // An empty error element is one without its code.
        if (node->hasMember(QStringLiteral("error")))
            code = ReportTree::text(ReportTree::at(node, {QStringLiteral("error")}), QStringLiteral("code"));
        else
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("<error> element does not exist in file %1 for localhost node.").arg(path));
    }
    return code;
}

// Returns RC_OK even when there is nothing to install, which is told through nothingToInstall. The
// method sets selfUpdateFound but never clears it, so the caller starts it as false.
int CZorbMirelAdapter::readComponentsfromXML(HIntentList& components, bool& selfUpdateFound,
                                             QString& selfUpdateFileName, bool& nothingToInstall, bool verifyPass)
{
    components.clear();
    const QString pattern = debranded ? kCombinedReportDebranded : kCombinedReportBranded;
    QDir folder(engineDirectory);
    QStringList names = folder.entryList({pattern}, QDir::Files);
    if (offlineEnvironment && !names.isEmpty() && !QFileInfo::exists(folder.absoluteFilePath(names.first()))) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The combined report xml file was not found in default path checking in "
                                               "/tmp/ZORBMIREL/localhost path as well"));
        folder.setPath(ZORBMIREL_TEMP_LOCATION_LINUX);
        names = folder.entryList({pattern}, QDir::Files);
    }
    // Two matching reports leave no way to tell which belongs to this run, so neither is used. The
    // verify pass removes old reports before it starts the engine for this reason.
    if (names.size() > 1) {
        KAVO_LOG(CLogger::ERROR, QStringLiteral("There are multiple reports found, Staging will fail."));
        return RC_FAILURE;
    }
    if (names.isEmpty()) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("The combined report xml file does not exists in %1\n").arg(engineDirectory));
        return RC_FAILURE;
    }
    // Built from folder rather than engineDirectory, since the offline branch above may have moved
    // folder to the temporary location.
    const QString path = folder.absolutePath() + QStringLiteral("/") + names.first();
    if (!QFileInfo::exists(path)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The combined report xml file does not exist"));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Reading the report xml file %1").arg(path));
    const HSharedPtr report = CHIntent::toHIntentFromNormalXMLFile(path);
    if (!report) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Error in reading the mapping file %1").arg(path));
        return RC_FAILURE;
    }

    const HSharedPtr needsInstall = ReportTree::at(
        report, {QStringLiteral("updatetobeappliedreport"), QStringLiteral("system"), QStringLiteral("needs_install")});
    // No needs_install element counts as a good outcome. The method ends here, without going on to
    // the dependency part of the report.
    if (!needsInstall) {
        nothingToInstall = true;
        KAVO_LOG(CLogger::INFO, QStringLiteral("needs to install components is empty in the combined report"));
        return RC_OK;
    }
    nothingToInstall = false;
    // The list goes into the member first and is filtered there, because getInventoryResults later
    // reads the member and not the caller's copy.
    needsInstallComponents = ReportTree::list(needsInstall, kComponent);
    removeKavoComponents(needsInstallComponents);
    if (needsInstallComponents.isEmpty()) {
        // Only the program's own packages were listed: nothing is left for
        // the engine to install.
        nothingToInstall = true;
        KAVO_LOG(CLogger::INFO, QStringLiteral("There are no needs install components in the combined report"));
    } else {
        components = needsInstallComponents;
        if (verifyPass) {
            // May set nothingToInstall back to true, when a storage driver is all that is left.
            // Component types and the self-update search matter only to a stage and are skipped.
            VerificationFailedCompCheck(nothingToInstall);
        } else {
            // The types come from another section of the same report and are matched by file name.
            // modifyListToInventoryToviFormat needs them for its software and firmware counts.
            const QHash<QString, QString> types = inventoryTypes(report);
            for (const HSharedPtr& component : needsInstallComponents) {
                bool named = false;
                const QString fileName = component->gs(kFileName, named);
                if (named && types.contains(fileName))
                    ReportTree::put(*component, QStringLiteral("typeofcomponent"), types.value(fileName));
                // The first tool component wins; once the flag is set, later ones leave the file
                // name alone.
                if (!selfUpdateFound && isToolComponent(ReportTree::text(component, kName))) {
                    selfUpdateFound = true;
                    selfUpdateFileName = fileName;
                }
            }
        }
    }

    const HSharedPtr system =
        ReportTree::at(report, {QStringLiteral("updatetobeappliedreport"), QStringLiteral("system")});
    if (!system) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The content inside %1 tag is empty").arg(QStringLiteral("system")));
    } else {
        hasFailedDependencies = ReportTree::flag(system, QStringLiteral("has_failed_dependencies"));
        hasOmittedComponents = ReportTree::flag(system, QStringLiteral("has_omitted_components"));
    }
    // The failed dependency section is read only when the report's own flag announces it.
    if (!hasFailedDependencies)
        return RC_OK;
    const HSharedPtr failed =
        ReportTree::at(report, {QStringLiteral("faileddependencyreport"), QStringLiteral("system")});
    // A flag without its section is logged but does not fail the run: the flag stays set and the
    // list gains nothing.
    if (!failed) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Failed to read failed dependency components from report xml file %1").arg(path));
        return RC_OK;
    }
    const HIntentList failedComponents = ReportTree::list(failed, kComponent);
    KAVO_LOG(CLogger::INFO,
             QStringLiteral("Reading %1 number of failed dependency components").arg(failedComponents.size()));
    // Signature failures go into both lists, other failures into one. Three failed components, one
    // of them with the signature reason, add three records to failedDependencyComponents and one
    // to verificationFailedComponents; that one is enough for getInventoryResults to return its
    // security code.
    for (const HSharedPtr& component : failedComponents) {
        const HSharedPtr record = failedDependencyRecord(component);
        if (ReportTree::text(record, QStringLiteral("ReasonForFailedDependency"))
                .compare(QLatin1String(kavo_engine::kSignatureValidationFailed), Qt::CaseInsensitive)
            == 0)
            verificationFailedComponents.append(record);
        failedDependencyComponents.append(record);
    }
    return RC_OK;
}

// Takes out the program's own packages under two rules, changing the list in place. erase returns
// the element after the removed one, so the iterator is advanced by hand only when a component is
// kept.
void CZorbMirelAdapter::removeKavoComponents(HIntentList& components)
{
    for (auto it = components.begin(); it != components.end();) {
        const QString fileName = ReportTree::text(*it, kFileName);
        // An earlier release is dropped on its file name alone; neither its version nor a rewrite
        // request is considered.
        if (isEarlierRelease(fileName)) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Removing KAVO component[%1] from installset to block rewrite/downgrade ")
                         .arg(fileName));
            it = components.erase(it);
            continue;
        }
        // All three conditions must hold: a tool component, of the same version, with no rewrite
        // requested. A tool component of another version stays in the list and can become the
        // self-update. The package under sourcePath is consulted only after the first two tests
        // pass.
        if (isToolComponent(ReportTree::text(*it, kName))
            && CGlobal::isKavoSameVersion(ReportTree::text(*it, QStringLiteral("version")))
            && !CGlobal::isKavoRewriteRequested(sourcePath + QStringLiteral("/") + fileName)) {
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("\tSkipping KAVO component[%1] to block rewrite to lower build number")
                         .arg(fileName));
            it = components.erase(it);
            continue;
        }
        ++it;
    }
}

// Works on the list left by removeKavoComponents, so the program's own packages do not affect the
// count. A lone storage driver means nothing is left to install. With a storage driver and A.rpm,
// the count is 2, A.rpm is noted as pending and nothingToInstall is not changed.
int CZorbMirelAdapter::VerificationFailedCompCheck(bool& nothingToInstall)
{
    const int count = needsInstallComponents.size();
    for (const HSharedPtr& component : needsInstallComponents) {
        const QString fileName = ReportTree::text(component, kFileName);
        const bool storageDriver = isStorageDriver(fileName);
        if (count == 1 && storageDriver) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("SATA drivers are present "));
            nothingToInstall = true;
        } else if (count > 1 && !storageDriver) {
            // updateActivationResults reads these names later and leaves their reboot results
            // standing.
            pendingComponentNames.append(fileName);
            KAVO_LOG(CLogger::INFO, QStringLiteral("names of needs_install field components %1").arg(fileName));
        }
    }
    return RC_FAILURE;
}

bool CZorbMirelAdapter::getFailedDependencyCompFlag()
{
    return hasFailedDependencies;
}

// Returns the list by value, so a caller that changes its result does not alter the adapter's own
// list.
HIntentList CZorbMirelAdapter::getFailedDependencyCompList()
{
    return failedDependencyComponents;
}
