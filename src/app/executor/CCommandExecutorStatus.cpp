// The status writers of the executor base: the request's state, its message
// ID and the additional message IDs in the settings namespace, mirrored to
// the infrastructure manager's document.
#include "CCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

namespace {

// The records of the controller's list always fill all its places.
constexpr int kAdditionalRecords = 10;

// States after which the failed dependencies of the inventory are reported
// (letter case ignored); "Activated" only when the caller asks for it.
bool reportsFailedDependencies(const QString& status, bool activatedWithoutDependencies)
{
    // The flag works in reverse: false makes "Activated" report the failed dependencies, true
    // leaves them out. The three states below report them whatever the flag says.
    if (status.compare("Activated", Qt::CaseInsensitive) == 0)
        return !activatedWithoutDependencies;
    for (const char* state : {"InstallFailed", "InstalledPendingReboot", "ActivateFailed"})
        if (status.compare(state, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The mode record of a stage or deployment; none for every other state,
// whose letter case must match exactly.
QString modeMessageId(const QString& status, bool autoMode)
{
    if (status == "Staging")
        return convertRetCodeToMessageID(autoMode ? RC_STAGED_IN_AUTO_MODE : RC_STAGED_IN_ON_DEMAND_MODE);
    if (status == "Installing" || status == "Activated")
        return convertRetCodeToMessageID(autoMode ? RC_DEPLOYED_IN_AUTO_MODE : RC_DEPLOYED_IN_ON_DEMAND_MODE);
    // The empty text tells the caller to write no mode, so a later "InstalledPendingReboot" does
    // not overwrite the mode recorded at "Installing".
    return QString();
}

// An empty ID still gives a record with an empty "MessageID"; the fillers of the ten-record list
// are made this way.
HSharedPtr messageRecord(const QString& messageId)
{
    HSharedPtr record = HSharedPtr::create();
    record->amm("MessageID", messageId);
    return record;
}

} // namespace

// Called last by the writers, once their namespace writes are done. A request that changed
// meanwhile is told to the user as well as logged, any other failure is only logged, and both
// codes go back to the caller.
int CCommandExecutor::mirrorToManager()
{
    const int result = m_toviInterface.syncZorbToolstoOS(false, false);
    if (result == RC_STATE_CHANGED_IN_SERVER_SETTINGS)
        printUserMessage("Operation request was changed unexpectedly while processing previous request", true,
                         true, Error, 0);
    else if (result != RC_OK)
        KAVO_LOG(CLogger::ERROR, "Failed to sync data from KAVO namespace to HALYARD namespace\n");
    return result;
}

int CCommandExecutor::setStatusAndMessageID(const QString& status, RetCode retCode, QList<RetCode> additionalIds,
                                            bool activatedWithoutDependencies, const QStringList& /*unused*/,
                                            QList<QStringList> additionalArgs, const QString& engineMessageId)
{
    const QString id = convertRetCodeToMessageID(retCode);
    KAVO_LOG(CLogger::INFO, QString("retCode=%1").arg(int(retCode)));
    KAVO_LOG(CLogger::INFO, QString("messageID=%1").arg(id));
    KAVO_LOG(CLogger::INFO, QString("AdditionalMessageID count=%1").arg(additionalIds.size()));
    // Comes before the check for an empty ID, so a retCode without a message ID still drops the
    // additional IDs of the previous call, while state, message ID and mirror are left alone.
    m_toviInterface.clearAdditionalMessageIDNS(true);
    if (id.isEmpty())
        return retCode;

    // A state the controller never got must not be reported as written: the
    // failed write's code goes back, not the one given.
    int written = m_toviInterface.setString(ZORBTOOLS_SETTINGS_NS, "MessageID", id);
    // The state is written only once its message ID is stored. A failure of either write returns
    // before the additional records, the mode and the mirror.
    if (written == RC_OK)
        written = writeRequestStatus(m_toviInterface, status);
    if (written != RC_OK) {
        KAVO_LOG(CLogger::INFO, "Failed to set state & message\n");
        return written;
    }
    KAVO_LOG(CLogger::INFO, QString("State successfully set to %1").arg(status), 7);
    KAVO_LOG(CLogger::INFO, QString("MessageID successfully set to %1").arg(id), 7);

    if (reportsFailedDependencies(status, activatedWithoutDependencies)
        && m_toviInterface.getBool(ZORBTOOLS_SYSTEM_INVENTORY_NS, "HasFailedDependencies")) {
        // The list was passed by value, so the appended ID does not show up in the caller's own
        // list.
        additionalIds.append(RC_FAILED_DEPENDENCY_COMPONENT);
        QStringList names;
        for (const HSharedPtr& component :
             m_toviInterface.getHIntentList(ZORBTOOLS_SYSTEM_INVENTORY_NS, "FailedDependencyComponents")) {
            // Stays false for a null component, which is then skipped like one without a file
            // name.
            bool ok = false;
            const QString name = component ? component->gs("ComponentFileName", ok) : QString();
            if (ok)
                names.append(name);
        }
        // The names are the arguments of the 108 record, at its position.
        const int position = additionalIds.size() - 1;
        // Arguments are matched to IDs by position, so the gaps are filled with empty lists first.
        // With two IDs from the caller and no arguments, the appended ID is at position 2 and
        // three lists are needed.
        while (additionalArgs.size() <= position)
            additionalArgs.append(QStringList());
        // All names go into one argument: "a" and "b" become the single text "a,b". Without names
        // the list stays empty and the record gets no "MessageArgs".
        additionalArgs[position] = names.isEmpty() ? QStringList() : QStringList{names.join(',')};
    }

    // With neither an ID nor an engine message the list stays as the clearing above left it, even
    // when the controller's last message ID is known.
    if (!additionalIds.isEmpty() || !engineMessageId.isEmpty()) {
        // A failed write of this list is only logged; the mode and the mirror still follow, and
        // the result returned is the mirror's.
        const int listWritten = m_toviInterface.setHIntentList(
            ZORBTOOLS_SETTINGS_NS, "AdditionalMessageIDs",
            getAdditionalMessageIdsPtr(additionalIds, additionalArgs, engineMessageId));
        KAVO_LOG(CLogger::INFO, QString("RetCode for messageArgs for additional message id is %1")
                                    .arg(convertRetCodeToMessageID(RetCode(listWritten))));
    }

    const QString mode = modeMessageId(status, isAutoMode());
    if (!mode.isEmpty())
        m_toviInterface.setString(ZORBTOOLS_SETTINGS_NS, "InstallOrStageOccurredViaMode", mode);
    return mirrorToManager();
}

int CCommandExecutor::writeRequestStatus(CToviInterface& toviInterface, const QString& status)
{
    // Static and given the interface, so that a state can be written without an executor at hand.
    return toviInterface.setString(ZORBTOOLS_SETTINGS_NS, "RequestStatus", status);
}

int CCommandExecutor::setAdditionalMessageID(const QList<RetCode>& ids)
{
    // Refused before anything is written, so an empty list does not wipe the stored records.
    if (ids.isEmpty())
        return RC_FAILURE;
    if (m_toviInterface.setHIntentList(ZORBTOOLS_SETTINGS_NS, "AdditionalMessageIDs",
                                       getAdditionalMessageIdsPtr(ids, {}, QString()))
        != RC_OK) {
        KAVO_LOG(CLogger::INFO, "Failed to set additional message\n");
        return RC_FAILURE;
    }
    return mirrorToManager();
}

HIntentList CCommandExecutor::getAdditionalMessageIdsPtr(const QList<RetCode>& ids, const QList<QStringList>& args,
                                                         const QString& engineMessageId)
{
    HIntentList records;
    if (!CToviAdapter::vantormsgid.isEmpty())
        records.append(messageRecord(CToviAdapter::vantormsgid));
    if (!engineMessageId.isEmpty()) {
        KAVO_LOG(CLogger::INFO, QString("MIRELadditionalMessageID = %1").arg(engineMessageId));
        records.append(messageRecord(engineMessageId));
    }
    // The loop ends on the number of records, while i counts IDs. With both leading records
    // present eight places are left: three IDs are followed by five fillers, and of nine IDs the
    // ninth is dropped. Without leading records ten IDs fit.
    for (int i = 0; records.size() < kAdditionalRecords; ++i) {
        if (i >= ids.size()) {
            records.append(messageRecord(QString()));
            continue;
        }
        QString qualified;
        CGlobal::getRedfishMessageID(ids.at(i), qualified);
        KAVO_LOG(CLogger::INFO, QString("additionalMessageID = %1").arg(qualified));
        HSharedPtr record = messageRecord(qualified);
        // Uses i and not the record's place, so the leading records do not shift the arguments. A
        // shorter argument list is allowed: the IDs beyond its end get no "MessageArgs".
        if (i < args.size() && !args.at(i).isEmpty())
            record->amm("MessageArgs", args.at(i));
        records.append(record);
    }
    return records;
}

// For progress within a running command: it writes neither "MessageID" nor "RequestStatus" itself
// and does not call mirrorToManager.
void CCommandExecutor::setGranularMessage(RetCode retCode, const QString& argument, bool replace)
{
    KAVO_LOG(CLogger::INFO, "Clearing previous Additional Message ID's from KAVO Settings \n");
    m_toviInterface.clearAdditionalMessageIDNS(false);
    QString id;
    CGlobal::getRedfishMessageID(retCode, id);
    const int result = m_toviInterface.SetAdditionalMessageID(id, argument, replace);
    // Logged before the result is checked, so this line alone does not prove that the message was
    // stored; a failure adds the line at the end.
    KAVO_LOG(CLogger::INFO, QString("Granular status update  is : %1").arg(id), 7);
    if (!argument.isEmpty())
        KAVO_LOG(CLogger::INFO, QString("Granular status Args are : %1").arg(argument), 7);
    if (result != RC_OK)
        KAVO_LOG(CLogger::INFO, "Unable to set granular message \n");
}
