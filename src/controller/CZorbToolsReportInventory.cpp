// The inventory report: what the last staging pass found or the last deploy
// pass did, copied from the "SystemInventory" document and printed in the
// report's line layout.
#include "CZorbToolsReport.h"

#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

namespace {

const QString kInventory = ZORBTOOLS_SYSTEM_INVENTORY_NS;

// Flags enter the content as these words, so the display code prints Yes or No without knowing
// which members were booleans.
QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The members a component entry shows, in their order; the sorted lists
// hold exactly these.
const char* const kShownMembers[] = {"ComponentFileName",        "ComponentName",     "DeploymentResult",
                                     "InstalledVersion",         "PreviousInstalledVersion",
                                     "VersionInBaseline",        "RebootRequired"};

} // namespace

// Starts from a fresh content, so nothing of an earlier form is left over. The members asked for
// depend on the form, on the component count and on the failed dependency flag; the display step
// then prints what was copied.
bool CZorbToolsReport::readInventoryReport(FormatType format)
{
    m_inventoryContent.reset(new CHIntent());
    CHIntent& content = *m_inventoryContent;
    bool summary = false;
    // Each member is read by its kind when the document has it.
    const auto present = [this, &summary](const char* member, bool counts) {
        const bool has = m_namespaces.hasMember(kInventory, QLatin1String(member));
        if (!has)
            KAVO_LOG(CLogger::INFO,
                     QStringLiteral("Field %1 does not exist in %2 namespace").arg(QLatin1String(member), kInventory));
        // Presence decides, not value: a flag that is false or a count of 0 still makes the report
        // worth printing. Members passed with counts false, such as the lists, cannot do so alone.
        summary = summary || (has && counts);
        return has;
    };
    const auto copyBool = [&](const char* member) {
        if (present(member, true))
            content.amm(QLatin1String(member), yesNo(m_namespaces.getBool(kInventory, QLatin1String(member))));
    };
    // Counts stay integers in the content because gi and gll read them back as numbers later.
    const auto copyInteger = [&](const char* member, bool counts) {
        if (present(member, counts))
            content.amm(QLatin1String(member), m_namespaces.getInteger(kInventory, QLatin1String(member)));
    };
    const auto copyList = [&](const char* member) {
        if (present(member, false))
            content.amm(QLatin1String(member), m_namespaces.getHIntentList(kInventory, QLatin1String(member)));
    };
    // For the staging form these two are not even looked up, so their absence is not logged as a
    // missing field.
    if (format == DeployResults) {
        copyBool("IsInstallerSuccess");
        if (present("NodeStatus", true))
            content.amm(QStringLiteral("NodeStatus"), m_namespaces.getString(kInventory, QStringLiteral("NodeStatus")));
    }
    // Kept as a bool beside the copied text, since the content holds Yes or No and the test
    // further down needs the flag itself.
    bool hasFailedDependencies = false;
    if (present("HasFailedDependencies", true)) {
        hasFailedDependencies = m_namespaces.getBool(kInventory, QStringLiteral("HasFailedDependencies"));
        content.amm(QStringLiteral("HasFailedDependencies"), yesNo(hasFailedDependencies));
    }
    copyBool("HasOmittedComponents");
    copyBool("RebootRequiredAfterDeploy");
    copyInteger("ComponentCount", true);
    bool ok = false;
    // hasMember guards the read, so a missing count behaves like 0: the partial counts and the
    // component list are then neither looked up nor copied.
    if (content.hasMember(QStringLiteral("ComponentCount")) && content.gi(QStringLiteral("ComponentCount"), ok) >= 1) {
        copyInteger("SoftwareAndDriverComponentCount", false);
        copyInteger("FirmwareComponentCount", false);
        copyList("ComponentInventory");
    }
    // The flag governs the list. When it is false or missing, a list that the document may still
    // hold is not copied and so does not reach the report.
    if (hasFailedDependencies)
        copyList("FailedDependencyComponents");
    return summary;
}

void CZorbToolsReport::displayInventoryReport(FormatType format)
{
    // The heading follows the document and not the form: a staging report over an inventory that
    // has this member gets the short heading.
    const bool deployHeading = m_namespaces.hasMember(kInventory, QStringLiteral("IsInstallerSuccess"));
    // The rule is as wide as the heading it frames: "[ INVENTORY REPORT ]" has 20 characters, and
    // the longer heading adds a blank and 50 more, which makes 71. Change the texts and these
    // numbers together.
    const QString rule(deployHeading ? 20 : 71, QLatin1Char('-'));
    printReportMessage(QStringLiteral("\n%1").arg(rule));
    printReportMessage(deployHeading
                           ? QStringLiteral("[ INVENTORY REPORT ]")
                           : QStringLiteral("[ INVENTORY REPORT ] <The report is based on the staging results alone>"));
    printReportMessage(QStringLiteral("%1\n").arg(rule));

    CHIntent& content = *m_inventoryContent;
    bool ok = false;
    // Members that were not copied are skipped, so the report shows no label for something the
    // inventory does not have.
    const auto line = [&](const char* member) {
        if (content.hasMember(QLatin1String(member)))
            displayOneLine(QLatin1String(member), content.gs(QLatin1String(member), ok));
    };
    line("ComponentCount");
    line("HasFailedDependencies");
    line("HasOmittedComponents");
    if (format == DeployResults) {
        line("IsInstallerSuccess");
        line("NodeStatus");
    }
    line("RebootRequiredAfterDeploy");
    const long long count =
        content.hasMember(QStringLiteral("ComponentCount")) ? content.gll(QStringLiteral("ComponentCount"), ok) : 0;
    // A missing count was read as 0 above, so it ends the report here too, before the component
    // and failed dependency lists.
    if (count < 1)
        return;

    // Under DirectDeploy both stay 0 and their lines are left out. That does no harm, because the
    // direct branch below prints one undivided list and does not consult them.
    long long softwareCount = 0, firmwareCount = 0;
    if (!m_namespaces.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"))) {
        line("SoftwareAndDriverComponentCount");
        line("FirmwareComponentCount");
        softwareCount = content.gll(QStringLiteral("SoftwareAndDriverComponentCount"), ok);
        // A count that could not be read becomes 0, which also keeps its component list from being
        // printed below.
        softwareCount = ok ? softwareCount : 0;
        firmwareCount = content.gll(QStringLiteral("FirmwareComponentCount"), ok);
        firmwareCount = ok ? firmwareCount : 0;
    }
    if (content.hasMember(QStringLiteral("ComponentInventory"))) {
        HIntentList components = content.ghl(QStringLiteral("ComponentInventory"), ok);
        // Direct deployment prints the inventory's own records, whatever their type. The other
        // branch prints the reduced records that createTypeList builds, so components of an
        // unknown type appear in the first case but not in the second.
        if (m_namespaces.getBool(ZORBTOOLS_SETTINGS_NS, QStringLiteral("DirectDeploy"))) {
            displayComponentList(QStringLiteral("Components"), components, format);
        } else {
            HIntentList software, firmware;
            createTypeList(components, software, firmware);
            // A list goes by its count, not by its length.
            if (softwareCount > 0)
                displayComponentList(QStringLiteral("SOFTWARE AND DRIVER COMPONENTS"), software, format);
            if (firmwareCount > 0)
                displayComponentList(QStringLiteral("FIRMWARE COMPONENTS"), firmware, format);
        }
    }

    const HIntentList failed = content.ghl(QStringLiteral("FailedDependencyComponents"), ok);
    if (failed.isEmpty())
        return;
    printReportMessage(QStringLiteral("\n%1\n").arg(QStringLiteral("FAILED DEPENDENCY COMPONENTS")));
    int number = 0;
    for (const HSharedPtr& record : failed) {
        printReportMessage(QStringLiteral("Component %1)\n").arg(++number));
        for (const char* member : {"ComponentFileName", "ComponentName", "VersionInBaseline"})
            if (record->hasMember(QLatin1String(member)))
                displayOneLine(QLatin1String(member), record->gs(QLatin1String(member), ok));
        if (!record->hasMember(QStringLiteral("ReasonForFailedDependency")))
            continue;
        displayOneLine(QStringLiteral("ReasonForFailedDependency"),
                       QStringLiteral("Following components or libraries are not installed on the system"));
        // The reason is a comma-separated list, printed one part to a line: "libA,libB" gives two
        // lines. The label of 30 blanks is still padded by formatLine, so each part follows 30
        // blanks, 10 dots and the colon. Parts are not trimmed, so a blank after a comma is kept.
        for (const QString& part : record->gs(QStringLiteral("ReasonForFailedDependency"), ok).split(QLatin1Char(',')))
            displayOneLine(QString(30, QLatin1Char(' ')), part);
    }
}

// Takes both kinds of record: those straight from the inventory, which may lack members, and those
// from createTypeList, which have every shown member written. Numbering starts at 1 for each list.
void CZorbToolsReport::displayComponentList(QString title, HIntentList& components, FormatType format)
{
    printReportMessage(QStringLiteral("\n%1").arg(title));
    int number = 0;
    bool ok = false;
    for (const HSharedPtr& component : components) {
        printReportMessage(QStringLiteral("\nComponent %1)\n").arg(++number));
        for (const char* member : kShownMembers) {
            const QString name = QLatin1String(member);
            if (!component->hasMember(name))
                continue;
            // In the staging form these two are dropped even when the record has them.
            if (format != DeployResults && (name == QLatin1String("DeploymentResult")
                                            || name == QLatin1String("PreviousInstalledVersion")))
                continue;
            const QString value = component->gs(name, ok);
            // An empty baseline version is left out entirely, while other members that are present
            // but empty still print their label.
            if (name == QLatin1String("VersionInBaseline") && value.isEmpty())
                continue;
            displayOneLine(name, value);
        }
    }
}

// Appends to the two lists without clearing them, so the caller must pass empty ones. The order of
// the components is kept within each list.
void CZorbToolsReport::createTypeList(HIntentList components, HIntentList& softwareAndDrivers, HIntentList& firmware)
{
    bool ok = false;
    for (const HSharedPtr& component : components) {
        const QString type = component->gs(QStringLiteral("ComponentType"), ok);
        HIntentList* list = nullptr;
        if (type.compare(QLatin1String("software"), Qt::CaseInsensitive) == 0
            || type.compare(QLatin1String("driver"), Qt::CaseInsensitive) == 0)
            list = &softwareAndDrivers;
        else if (type.compare(QLatin1String("firmware"), Qt::CaseInsensitive) == 0)
            list = &firmware;
        if (!list) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Component %1 is not Software or Driver or Firmware")
                                        .arg(component->gs(QStringLiteral("ComponentFileName"), ok)));
            continue;
        }
        // A new record is built instead of sharing the component, so the inventory content stays
        // unchanged. ComponentType is not carried over, as the list itself now tells the type.
        HSharedPtr entry(new CHIntent());
        // Written without a hasMember test, so displayComponentList finds every name and prints a
        // missing member as an empty value, apart from VersionInBaseline, which it skips when
        // empty.
        for (const char* member : kShownMembers)
            entry->amm(QLatin1String(member), component->gs(QLatin1String(member), ok));
        list->append(entry);
    }
}
