/*
 * Collects settings from the controller into a SettingsFileWriter and saves them as one file, with
 * a separate JSON export of the system inventory in some cases. execute() picks the target name,
 * decides whether the internal block is wanted, fills the writer block by block and hands the
 * finished text to SettingsFileSave. Because all values are gathered in memory first, the order of
 * the add calls decides the order in which entries reach the writer, internal ones before public
 * ones. The same decision that adds the internal block also starts the inventory export, which
 * reads the staging directory from the controller for itself.
 */
#include "CExportConfigCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "CZorbToolsSystemInventoryNS.h"
#include "GlobalConstants.h"
#include "MemberNames.h"
#include "SettingsFileSave.h"
#include "SettingsFileWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

// The SET ids of the entries, for the readers' rule the writer applies.
enum EntryId {
    // The numbers are given explicitly, so the order of the names here has no effect, and 25 and
    // 26 are not used. Each id must stay paired with the entry name passed beside it in the add
    // calls, since the writer applies its rule by id.
    PollingInterval = 1, Mode = 2, StagingDirectory = 3, Force = 4, IgnoreWarnings = 5, OptionalComponents = 6,
    Action = 7, RebootMessage = 8, RebootDelay = 9, BaselineUri = 10, SaveLogs = 11, StageRetryCount = 12,
    TpmByPassFlag = 13, OperationRequestor = 14, IsSelfUpdate = 15, SelfUpdateStatus = 16, KavoCompName = 17,
    ZorbMirelPid = 18, RequestStatus = 19, BaselineVersion = 20, InstallStageOccurredMode = 21, Verify = 22,
    RebootAllowed = 23, EnableVantorQueuedUpdates = 24, DirectDeploy = 27,
};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CExportConfigCommandExecutor::CExportConfigCommandExecutor(bool autoMode, bool quiet, bool ignoreSelfUpdate,
                                                           CToviInterface& toviInterface, HIntentList parameterList,
                                                           bool fullExport)
    : CCommandExecutor(autoMode, quiet, toviInterface),
      m_ignoreSelfUpdate(ignoreSelfUpdate),
      m_fullExport(fullExport),
      m_parameterList(std::move(parameterList))
{
}

// A missing or null first record, another parameter name and an empty value all lead to the dated
// default, so the result is a usable target even when the user named none.
QString CExportConfigCommandExecutor::fileName()
{
    if (!m_parameterList.isEmpty() && m_parameterList.first()) {
        bool ok = false;
        const QString name = m_parameterList.first()->gs("parameter_name", ok);
        if (ok && name == QLatin1String("FILENAME")) {
            const QString value = m_parameterList.first()->gs("parameter_value", ok);
            if (ok && !value.isEmpty())
                return value;
        }
    }
    return formConfigFileName();
}

int CExportConfigCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    const QString file = fileName();
    const bool isSelfUpdate = toviInterface().getBool(ZORBTOOLS_NS, "IsSelfUpdate");
    // A full export overrides m_ignoreSelfUpdate. With m_fullExport false, IsSelfUpdate true and
    // m_ignoreSelfUpdate true this is false, and the file gets the public block alone; with
    // m_ignoreSelfUpdate false it would be true.
    const bool internal = m_fullExport || (isSelfUpdate && !m_ignoreSelfUpdate);

    SettingsFileWriter writer;
    if (internal)
        addInternalBlock(writer, isSelfUpdate);
    addPublicBlock(writer);

    // A backup is written only into a folder of this user.
    const auto folder = m_ignoreSelfUpdate ? SettingsFileSave::Folder::OwnOnly : SettingsFileSave::Folder::Any;
    QString error;
    int result = RC_OK;
    if (SettingsFileSave::write(file, writer.content().toUtf8(), folder, error)) {
        // The summary is joined on after arg() has run, so a percent sign inside a setting's value
        // is not taken for a placeholder.
        printUserMessage(QString("Exporting configuration setting to %1\n").arg(file) + writer.summary(), false, true,
                         Information, 0);
        printUserMessage(QString("Exported to %1 successfully").arg(file), true, true, Information, 0);
    } else {
        KAVO_LOG(CLogger::ERROR, error);
        printUserMessage(QString("Failed to export: Unable to create %1 file").arg(file), true, true, Error, 0);
        result = RC_FAILURE;
    }

    // This does not depend on the save above: the inventory is exported even when the settings
    // file could not be written, and its own failure shows up in the log alone.
    if (internal) {
        KAVO_LOG(CLogger::INFO, "Exporting system inventory content");
        if (exportSystemInventoryNS() == RC_OK)
            KAVO_LOG(CLogger::INFO, "Successfully exported system inventory content");
        else
            KAVO_LOG(CLogger::ERROR, "Failed to export system inventory content");
    }
    return result;
}

// These entries go in through add(), without the summary label that the public ones carry. The
// integer and boolean members are turned into text first, because the writer takes strings.
void CExportConfigCommandExecutor::addInternalBlock(SettingsFileWriter& writer, bool isSelfUpdate)
{
    CToviInterface& tovi = toviInterface();
    QString baseline = tovi.getString(ZORBTOOLS_SETTINGS_NS, "UriBaseline");
    writer.add("ISSELFUPDATE", IsSelfUpdate, boolText(isSelfUpdate));
    writer.add("KAVOCOMPNAME", KavoCompName, tovi.getString(ZORBTOOLS_NS, "KavoCompName"));
    writer.add("SELFUPDATESTATUS", SelfUpdateStatus, tovi.getString(ZORBTOOLS_NS, "SelfUpdateStatus"));
    writer.add("OPERATIONREQUESTOR", OperationRequestor, tovi.getString(ZORBTOOLS_NS, "OperationRequestor"));
    writer.add("ZORBMIRELPID", ZorbMirelPid, QString::number(tovi.getInteger(ZORBTOOLS_NS, "ZORBMIRELPID")));
    writer.add("REQUESTSTATUS", RequestStatus, tovi.getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus"));
    writer.add("BASELINEVERSION", BaselineVersion, tovi.getString(ZORBTOOLS_SETTINGS_NS, "UriBaselineVersion"));
    // Masking changes the string in place and has to come before the add below; otherwise a user
    // name and password inside the URI would be written to the file.
    CGlobal::maskUsernameAndPassword(baseline);
    writer.add("BASELINEURI", BaselineUri, baseline);
    writer.add("INSTALLSTAGEOCCURREDMODE", InstallStageOccurredMode,
               tovi.getString(ZORBTOOLS_SETTINGS_NS, "InstallOrStageOccurredViaMode"));
    writer.add("VERIFY", Verify, tovi.getString(ZORBTOOLS_NS, "Verify"));
    writer.add("DirectDeploy", DirectDeploy, boolText(tovi.getBool(ZORBTOOLS_SETTINGS_NS, "DirectDeploy")));
}

void CExportConfigCommandExecutor::addPublicBlock(SettingsFileWriter& writer)
{
    CToviInterface& tovi = toviInterface();
    writer.addWithSummary("FORCE", Force, formForceOptions(), "ForceOptions");
    fillRebootOptions(writer);
    // This is a substring test, not a version comparison: 2.3.5 with something before or after it
    // also leaves the staging directory out of the file.
    if (!tovi.getString(ZORBTOOLS_NS, "ServiceVersion").contains("2.3.5"))
        writer.addWithSummary("STAGINGDIRECTORY", StagingDirectory, tovi.getString(ZORBTOOLS_NS, "StagingDirectory"),
                              "StagingDirectory");
    const auto settingsBool = [&tovi](const char* member) {
        return boolText(tovi.getBool(ZORBTOOLS_SETTINGS_NS, member));
    };
    writer.addWithSummary("SAVELOGS", SaveLogs, settingsBool("SaveLogs"), "SaveLogs");
    writer.addWithSummary("TPMBYPASSFLAG", TpmByPassFlag, settingsBool("TpmByPassFlag"), "TpmByPassFlag");
    writer.addWithSummary("POLLINGINTERVALINMINUTES", PollingInterval,
                          QString::number(tovi.getInteger(ZORBTOOLS_NS, "PollingIntervalInMinutes")),
                          "PollingIntervalInMinutes");
    writer.addWithSummary("IGNOREWARNINGS", IgnoreWarnings, settingsBool("IgnoreWarnings"), "IgnoreWarnings");
    writer.addWithSummary("OPTIONALCOMPONENTS", OptionalComponents, formOptionalComponents(), "OptionalComponents");
    writer.addWithSummary("MODE", Mode, tovi.getString(ZORBTOOLS_NS, "Mode"), "Mode");
    writer.addWithSummary("STAGERETRYCOUNT", StageRetryCount,
                          QString::number(tovi.getInteger(ZORBTOOLS_SETTINGS_NS, "StageRetryCount")),
                          "StageRetryCount");
    writer.addWithSummary("ENABLEVANTORQUEUEDUPDATES", EnableVantorQueuedUpdates,
                          settingsBool("EnableVantorQueuedUpdates"), "EnableVantorQueuedUpdates");
    writer.addWithSummary("REBOOTALLOWED", RebootAllowed, settingsBool("RebootAllowed"), "RebootAllowed");
}

QString CExportConfigCommandExecutor::formConfigFileName()
{
    // The time uses two-digit fields on a 24-hour clock, joined by dashes rather than colons, so
    // five past nine in the evening begins with 21-05.
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    return QCoreApplication::applicationDirPath() + "/" + EXPORT_CONFIG_DEFAULT_FILE_NAME + "_"
           + date.toString("dd-MM-yyyy") + "_" + time.toString("HH-mm-ss") + ".dat";
}

void CExportConfigCommandExecutor::fillRebootOptions(SettingsFileWriter& writer)
{
    const HSharedPtr options = toviInterface().getHIntent(ZORBTOOLS_SETTINGS_NS, "RebootOptions");
    // The caller is not told about this case: addPublicBlock goes on with its remaining entries,
    // and the file is written without the three reboot entries.
    if (!options) {
        KAVO_LOG(CLogger::ERROR, "Unable to read RebootOptions");
        return;
    }
    bool ok = false;
    const QString action = options->gs("Action", ok);
    const QString message = options->gs("RebootMessage", ok);
    const int delay = options->gi("DelaySeconds", ok);
    writer.addWithSummary("ACTION", Action, action, "RebootAction");
    writer.addWithSummary("REBOOTMESSAGE", RebootMessage, message, "RebootMessage");
    writer.addWithSummary("REBOOTDELAY", RebootDelay, QString::number(delay), "RebootDelay");
}

// Walks the given pairs, testing the first word as a member name and collecting the second as
// output, so the order follows the pairs and not the object. With Rewrite and FirmwareOnly set,
// the force list becomes REWRITE,FIRMWARE.
QString CExportConfigCommandExecutor::formList(const QString& member, const QList<QPair<QString, QString>>& words)
{
    const HSharedPtr object = toviInterface().getHIntent(ZORBTOOLS_SETTINGS_NS, member);
    if (!object) {
        KAVO_LOG(CLogger::ERROR, QString("Unable to read %1").arg(member));
        return QString();
    }
    QStringList set;
    for (const auto& word : words) {
        if (MemberNames::anySet(*object, word.first))
            set << word.second;
    }
    // None states that the object was read and nothing in it was set; the empty string returned
    // above is kept for an object that could not be read. Merging the two would hide that
    // difference from the writer.
    return set.isEmpty() ? QStringLiteral("None") : set.join(',');
}

QString CExportConfigCommandExecutor::formForceOptions()
{
    return formList("InstallationOptions", {{"Rewrite", "REWRITE"},
                                            {"Downgrade", "DOWNGRADE"},
                                            {"FirmwareOnly", "FIRMWARE"},
                                            {"SoftwareOnly", "SOFTWARE"}});
}

QString CExportConfigCommandExecutor::formOptionalComponents()
{
    return formList("OptionalComponents", {{"BRUME", "BRUME"}, {"SNMP", "SNMP"}, {"WBEM", "WBEM"}});
}

int CExportConfigCommandExecutor::exportSystemInventoryNS()
{
    CZorbToolsSystemInventoryNS inventory;
    toviInterface().getZorbToolsSystemInventoryNS(inventory);
    // Both members are removed before the page is turned into JSON, so they do not reach the file.
    // readExportedInventory strips these and two more on the way back in, so a file that still
    // holds the others can be imported.
    if (inventory.hasMember(TYPE_TAG))
        inventory.removeMember(TYPE_TAG);
    if (inventory.hasMember(ODATA_TYPE))
        inventory.removeMember(ODATA_TYPE);
    const QString json = inventory.toJsonFromHIntent();
    const QString folder = toviInterface().getString(ZORBTOOLS_NS, "StagingDirectory");
    QString refusal;
    // The staging rule comes first, so a refused folder is neither probed nor written to. A folder
    // that passes may still be absent, and it is not created here: the next test ends the export
    // instead.
    if (!CGlobal::checkStagingDirectory(folder, refusal)) {
        KAVO_LOG(CLogger::ERROR, refusal + "; system inventory export failed");
        return RC_FAILURE;
    }
    if (!QDir(folder).exists()) {
        KAVO_LOG(CLogger::ERROR,
                 QString("Staging Directory %1 does not exists; system inventory export failed").arg(folder));
        return RC_FAILURE;
    }
    const QString path = folder + "/" + EXPORT_SYSTEM_INVENTORY_FILE_NAME;
    QString error;
    // The folder has already been judged by checkStagingDirectory, so the save is asked for with
    // Folder::Any, unlike a backup's settings file, which demands OwnOnly.
    if (!SettingsFileSave::write(path, json.toUtf8(), SettingsFileSave::Folder::Any, error)) {
        KAVO_LOG(CLogger::ERROR, error);
        KAVO_LOG(CLogger::ERROR, QString("Could not write to %1; system inventory export failed").arg(path));
        return RC_FAILURE;
    }
    return RC_OK;
}
