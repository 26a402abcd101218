// The system-inventory document filled from the engine's reports: the
// components staged, the results of a deploy, the results after activation,
// and the check that the staged packages are still there.
//
// The document is the caller's and only changed in memory here; the caller
// PUTs it whole.
#include "CZorbMirelAdapter.h"

#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "ReportTree.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using ReportTree::put;

namespace {

// Fills and updates the caller's inventory document as a deployment moves on. getInventoryResults
// turns needsInstallComponents, which readComponentsfromXML leaves in the adapter, into
// ComponentInventory records. updateDeployResults then reads the install details and either
// rebuilds those records or merges results into them, as isDirectRoad decides.
// updateActivationResults turns results that wait for a reboot into Success, sparing the names the
// verify pass put in pendingComponentNames. compareComponents only reads the document and compares
// its file names with the staging directory.
const QString kInventory = QStringLiteral("ComponentInventory");
const QString kComponentCount = QStringLiteral("ComponentCount");
const QString kFirmwareCount = QStringLiteral("FirmwareComponentCount");
const QString kSoftwareCount = QStringLiteral("SoftwareAndDriverComponentCount");
const QString kFileName = QStringLiteral("ComponentFileName");
const QString kResult = QStringLiteral("DeploymentResult");
const QString kNotInstalled = QStringLiteral("NotInstalled");
const QString kNoInventory = QStringLiteral("Failed to read ComponentInventory from systeminventory");

// An empty version is stored as the word NotInstalled, so a record never shows a blank version: ""
// becomes "NotInstalled" while "2.1" stays "2.1".
QString orNotInstalled(const QString& version)
{
    return version.isEmpty() ? kNotInstalled : version;
}

// Compares whole strings without regard to case: "software" equals "Software", but "Software "
// with a trailing space does not. The second text is read as Latin-1, so keep the literals passed
// here within that set.
bool sameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A result the engine gives a component that is installed and waits for the
// reboot.
bool isRebootResult(const QString& result)
{
    // Two wordings mean the same state, one a single token and one a sentence.
    // updateActivationResults changes only records that match one of them, so a new wording has to
    // be added here to be picked up.
    return sameText(result, "SuccessRebootRequired")
        || sameText(result, "Success, reboot required to activate new version");
}

// The read status is dropped. Callers look only at whether the list is empty or how long it is, so
// they cannot tell why nothing came back.
HIntentList inventoryOf(const CHIntent& document)
{
    bool ok = false;
    return document.ghl(kInventory, ok);
}

QString successFlagText(const QString& fileName, bool success)
{
    return QStringLiteral("Component %1 IsComponentSuccess flag is %2").arg(fileName).arg(success ? 1 : 0);
}

} // namespace

// Needs readComponentsfromXML to have run first, since the component list, both flags and both
// failure lists are members which that method fills.
int CZorbMirelAdapter::getInventoryResults(CZorbToolsSystemInventoryNS& inventory)
{
    KAVO_LOG(CLogger::INFO, traceText("getInventoryResults"));
    // With nothing to install only the count is written. The per-type counts, NodeStatus and
    // ComponentInventory stay as the caller had them, which is why updateDeployResults tests for
    // the per-type counts before reading them.
    if (needsInstallComponents.isEmpty()) {
        put(inventory, kComponentCount, 0);
        return RC_OK;
    }
    HIntentList converted;
    int softwareAndDriver = 0, firmware = 0;
    bool reboot = false;
    // The callee resets both counters but only ever raises the reboot flag, so reboot has to be
    // false before the call.
    modifyListToInventoryToviFormat(needsInstallComponents, converted, softwareAndDriver, firmware, reboot);
    put(inventory, QStringLiteral("HasFailedDependencies"), hasFailedDependencies);
    put(inventory, QStringLiteral("HasOmittedComponents"), hasOmittedComponents);
    put(inventory, QStringLiteral("NodeStatus"), QStringLiteral("ReadyToDeploy"));
    put(inventory, QStringLiteral("RebootRequiredAfterDeploy"), reboot);
    // The total counts every record, whatever its type. Two Software, one Driver, one Firmware and
    // one component with an empty type give a ComponentCount of 5, a software and driver count of
    // 3 and a firmware count of 1.
    put(inventory, kComponentCount, converted.size());
    put(inventory, kSoftwareCount, softwareAndDriver);
    put(inventory, kFirmwareCount, firmware);
    put(inventory, kInventory, converted);
    if (hasFailedDependencies)
        put(inventory, QStringLiteral("FailedDependencyComponents"), failedDependencyComponents);
    if (verificationFailedComponents.isEmpty())
        return RC_OK;
    // The failure code is returned only after the whole document is filled, so the caller can
    // still store which components failed verification.
    put(inventory, QStringLiteral("FailedDependencyVerificationFailedComponents"), verificationFailedComponents);
    return RC_COMP_SECURITY_VERFICATION_FAILED;
}

// Builds one new record per engine component and appends it to inventory, which is not cleared
// here, so the caller passes an empty list. The counters restart at zero on each call.
bool CZorbMirelAdapter::modifyListToInventoryToviFormat(HIntentList engineComponents, HIntentList& inventory,
                                                        int& softwareAndDriverCount, int& firmwareCount,
                                                        bool& rebootRequired)
{
    softwareAndDriverCount = 0;
    firmwareCount = 0;
    for (const HSharedPtr& component : engineComponents) {
        HSharedPtr record(new CHIntent());
        record->amm(kFileName, ReportTree::text(component, QStringLiteral("filename")));
        record->amm(QStringLiteral("ComponentName"), ReportTree::text(component, QStringLiteral("name")));
        const QString type = ReportTree::text(component, QStringLiteral("typeofcomponent"));
        // Software and drivers share one counter. A component of another type is still recorded,
        // but adds to neither count.
        if (sameText(type, "Software") || sameText(type, "Driver"))
            ++softwareAndDriverCount;
        else if (sameText(type, "Firmware"))
            ++firmwareCount;
        record->amm(QStringLiteral("ComponentType"), type);
        record->amm(QStringLiteral("VersionInBaseline"), ReportTree::text(component, QStringLiteral("version")));
        record->amm(QStringLiteral("InstalledVersion"),
                    orNotInstalled(ReportTree::text(component, QStringLiteral("installedversion"))));
        const QString reboot = ReportTree::text(component, QStringLiteral("reboot_required"));
        // One component that needs a reboot is enough for the whole set: "No", "Required", "No"
        // gives true. The engine's own wording goes into the record unchanged.
        if (!rebootRequired && (sameText(reboot, "Yes") || sameText(reboot, "Required")))
            rebootRequired = true;
        record->amm(QStringLiteral("RebootRequired"), reboot);
        inventory.append(record);
    }
    return true;
}

// Returns the engine's validated result code, not a mere read status. A missing or unreadable
// report gives RC_FAILURE before the document is touched.
int CZorbMirelAdapter::updateDeployResults(CZorbToolsSystemInventoryNS& inventory)
{
    KAVO_LOG(CLogger::INFO, traceText("updateDeployResults"));
    const QString path = getPathToInstallDetailsXML(debranded);
    if (!QFileInfo::exists(path)) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("The %1 file does not exists.\n").arg(path));
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Reading the report xml file %1\n").arg(path));
    const HSharedPtr report = CHIntent::toHIntentFromNormalXMLFile(path);
    if (!report) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Error in reading the file %1\n").arg(path));
        return RC_FAILURE;
    }
    put(inventory, QStringLiteral("IsInstallerSuccess"), ReportTree::flag(report, QStringLiteral("IsInstallerSuccess")));
    put(inventory, QStringLiteral("HasOmittedComponents"),
        ReportTree::flag(report, QStringLiteral("HasOmittedComponents")));
    const int code = ReportTree::number(report, QStringLiteral("NodeReturnCode"));
    // The raw code and the validated one are both needed: NodeStatus is converted from the raw
    // code, while the reboot flag and the return value come from the validated one.
    const int result = validateCommandResponse(code);
    put(inventory, QStringLiteral("RebootRequiredAfterDeploy"), result == RC_ENGINE_SUCCESS_REBOOT_REQUIRED);
    put(inventory, QStringLiteral("NodeStatus"), convertToToviNodeStatus(code));
    // This count from the report is final only when there is no ComponentResults section. On the
    // other paths it is overwritten further down.
    put(inventory, kComponentCount, ReportTree::number(report, kComponentCount));

    const HSharedPtr results = ReportTree::at(report, {QStringLiteral("ComponentResults")});
    if (!results) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("ComponentResults section is empty in file %1").arg(path));
        return result;
    }
    HIntentList installed = ReportTree::list(results, QStringLiteral("Component"));
    if (installed.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No components found in %1\n").arg(path));
    } else if (isDirectRoad()) {
        // The direct road does not use the staged records: the list is built anew from the install
        // details.
        updateComponentDetailsListFromInstallDetails(installed, inventory);
        put(inventory, QStringLiteral("HasFailedDependencies"),
            ReportTree::flag(report, QStringLiteral("HasFailedDependencies")));
        put(inventory, kFirmwareCount, 0);
        put(inventory, kSoftwareCount, 0);
        // The install details carry no component type: the count is that of
        // the components deployed.
        put(inventory, kComponentCount, inventoryOf(inventory).size());
        // Returning here matters: both per-type counts were just set to 0, so the sum at the end
        // would replace the component count with 0.
        return result;
    } else {
        // The staged records stay and only receive results, so their types and baseline versions,
        // which the install details do not supply, are kept.
        updateExistingComponentDetailsList(installed, inventory);
    }
    // A stage that found nothing to install writes no per-type counts: such a
    // count adds nothing, where the missing-integer value would store a large
    // negative total.
    const auto count = [&inventory](const QString& name) {
        bool ok = false;
        return inventory.hasMember(name) ? inventory.gi(name, ok) : 0;
    };
    // Also reached when the report lists no components. Staged counts of 2 firmware and 3 software
    // or driver components give 5, and absent counts give 0.
    put(inventory, kComponentCount, count(kFirmwareCount) + count(kSoftwareCount));
    return result;
}

// Either condition is enough: the DirectDeploy setting, or the named requestor compared without
// regard to case. Both values are read on each call, so a changed setting takes effect at the next
// one.
bool CZorbMirelAdapter::isDirectRoad()
{
    const bool directDeploy = namespaceInterface.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"));
    const QString requestor = namespaceInterface.getString(ZORBTOOLS_NS, QStringLiteral("OperationRequestor"));
    return directDeploy || requestor.compare(QLatin1String("Vantor Tessary"), Qt::CaseInsensitive) == 0;
}

// Replaces the whole ComponentInventory with one record per installed component, so records
// already in the document are lost.
void CZorbMirelAdapter::updateComponentDetailsListFromInstallDetails(HIntentList& installed,
                                                                    CZorbToolsSystemInventoryNS& inventory)
{
    HIntentList records;
    QStringList failed;
    for (const HSharedPtr& component : installed) {
        // In the install details ComponentName holds the file name, and the display name is in
        // ComponentDescription. The record's own ComponentName is therefore filled from the
        // description.
        const QString fileName = ReportTree::text(component, QStringLiteral("ComponentName"));
        HSharedPtr record(new CHIntent());
        record->amm(kFileName, fileName);
        record->amm(QStringLiteral("ComponentName"), ReportTree::text(component, QStringLiteral("ComponentDescription")));
        record->amm(QStringLiteral("InstalledVersion"),
                    orNotInstalled(ReportTree::text(component, QStringLiteral("InstalledVersion"))));
        record->amm(QStringLiteral("PreviousInstalledVersion"),
                    orNotInstalled(ReportTree::text(component, QStringLiteral("PreviousVersion"))));
        // Only a ResultCode of 1 gives Yes; any other number gives No.
        record->amm(QStringLiteral("RebootRequired"),
                    QLatin1String(ReportTree::number(component, QStringLiteral("ResultCode")) == 1 ? "Yes" : "No"));
        record->amm(kResult, ReportTree::text(component, QStringLiteral("ComponentReturnCode")));
        // Type and baseline version are written empty so that these records carry every key a
        // staged record has.
        record->amm(QStringLiteral("ComponentType"), QString());
        record->amm(QStringLiteral("VersionInBaseline"), QString());
        const bool success = ReportTree::flag(component, QStringLiteral("IsComponentSuccess"));
        if (!success)
            failed.append(fileName);
        KAVO_LOG(CLogger::INFO, successFlagText(fileName, success));
        records.append(record);
    }
    put(inventory, kInventory, records);
    if (!failed.isEmpty())
        put(inventory, QStringLiteral("FailedComponents"), failed);
}

// Joins the staged records with the install details by file name and updates the matches in place.
// The number and order of the records do not change.
int CZorbMirelAdapter::updateExistingComponentDetailsList(HIntentList& installed,
                                                          CZorbToolsSystemInventoryNS& inventory)
{
    QHash<QString, HSharedPtr> byName;
    // The lookup is by exact name, including case. If a name occurs twice in the report, the later
    // entry replaces the earlier one.
    for (const HSharedPtr& component : installed)
        byName.insert(ReportTree::text(component, QStringLiteral("ComponentName")), component);
    HIntentList records = inventoryOf(inventory);
    if (records.isEmpty()) {
        KAVO_LOG(CLogger::ERROR, kNoInventory);
        return RC_FAILURE;
    }
    QStringList failed;
    // The program's own package name is read at most once, and only when some record has no result
    // in the report.
    bool ownPackageRead = false;
    QString ownPackage;
    for (const HSharedPtr& record : records) {
        const QString fileName = ReportTree::text(record, kFileName);
        const HSharedPtr component = byName.value(fileName);
        if (!component) {
            if (!ownPackageRead) {
                ownPackage = namespaceInterface.getString(ZORBTOOLS_NS, QStringLiteral("KavoCompName"));
                ownPackageRead = true;
            }
            // A staged record without a result was not part of the deploy and is marked so. The
            // program's own package is the exception and keeps whatever result it has.
            if (fileName.compare(ownPackage, Qt::CaseInsensitive) != 0)
                put(*record, kResult, QStringLiteral("ComponentNotSelectedForDeploy"));
            continue;
        }
        put(*record, QStringLiteral("PreviousInstalledVersion"),
            orNotInstalled(ReportTree::text(component, QStringLiteral("PreviousVersion"))));
        put(*record, QStringLiteral("InstalledVersion"),
            orNotInstalled(ReportTree::text(component, QStringLiteral("InstalledVersion"))));
        const bool success = ReportTree::flag(component, QStringLiteral("IsComponentSuccess"));
        if (!success)
            failed.append(fileName);
        KAVO_LOG(CLogger::INFO, successFlagText(fileName, success));
        put(*record, kResult, ReportTree::text(component, QStringLiteral("ComponentReturnCode")));
    }
    // The list is put back explicitly, so the update does not depend on whether inventoryOf handed
    // out the document's own records or copies.
    put(inventory, kInventory, records);
    if (!failed.isEmpty())
        put(inventory, QStringLiteral("FailedComponents"), failed);
    return RC_OK;
}

int CZorbMirelAdapter::updateActivationResults(CZorbToolsSystemInventoryNS& inventory, bool allRebootResults)
{
    KAVO_LOG(CLogger::INFO, traceText("updateActivationResults"));
    put(inventory, QStringLiteral("NodeStatus"), QStringLiteral("Success"));
    HIntentList records = inventoryOf(inventory);
    if (records.isEmpty()) {
        KAVO_LOG(CLogger::INFO, kNoInventory);
        return RC_FAILURE;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Component Inventory is getting updated after activation\n"));
    // In either case the pending names are ignored and every record waiting for a reboot is
    // settled.
    const bool everyRecord = offlineEnvironment || allRebootResults;
    bool changed = false;
    for (const HSharedPtr& record : records) {
        // Failed, unselected and already successful components keep their results; only a reboot
        // result may turn into Success.
        if (!isRebootResult(ReportTree::text(record, kResult)))
            continue;
        // The verify pass still found this component in need of installation, so its reboot result
        // stays. If A.rpm and B.rpm both wait for a reboot and A.rpm is pending, only B.rpm
        // becomes Success. The verify pass therefore has to come first.
        if (!everyRecord && pendingComponentNames.contains(ReportTree::text(record, kFileName)))
            continue;
        put(*record, kResult, QStringLiteral("Success"));
        changed = true;
    }
    put(inventory, kInventory, records);
    // With the pending names in force, finding nothing to change is a normal outcome. When every
    // record was eligible, success requires that at least one was changed.
    if (!everyRecord)
        return RC_OK;
    return changed ? RC_OK : RC_FAILURE;
}

// True means that something is missing, or that there is no inventory to compare; false means that
// each record not excluded was found.
bool CZorbMirelAdapter::compareComponents(CZorbToolsSystemInventoryNS& inventory, QStringList& exclusions)
{
    KAVO_LOG(CLogger::INFO, traceText("compareComponents"));
    const HIntentList records = inventoryOf(inventory);
    if (records.isEmpty()) {
        KAVO_LOG(CLogger::INFO, kNoInventory);
        return true;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("Getting component names from the system inventory"));
    // The directory is listed once for all records. The System flag brings in entries such as
    // broken links, so presence means that a name exists, not that its content can be read.
    const QStringList entries = QDir(engineDirectory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const HSharedPtr& record : records) {
        const QString fileName = ReportTree::text(record, kFileName);
        KAVO_LOG(CLogger::INFO, QStringLiteral("component names :%1\n").arg(fileName));
        // Exclusions are tested before presence, so an excluded package may be absent without
        // counting as missing.
        if (exclusions.contains(fileName, Qt::CaseInsensitive)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Skipping component since it is present in exclusion list\n"));
            continue;
        }
        // The first missing file decides the answer, and later records are not looked at. Names
        // are compared without regard to case.
        if (!entries.contains(fileName, Qt::CaseInsensitive)) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("one or more components are missing in staging directory\n"));
            return true;
        }
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("all the components are present in staging directory\n"));
    return false;
}
