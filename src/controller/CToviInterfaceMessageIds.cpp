// The namespace interface's additional message IDs: the list of detail
// messages in the settings, its removal (in the manager's InstallState too
// while the manager owns the request), the main message ID copied to the
// manager, and the time stamp of the last refresh.
#include "CToviInterface.h"

#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "RetCode.h"

#include <QDateTime>

using namespace HalyardWords;

namespace {

constexpr int kRecords = 10;   // the list always holds this many

// An empty ID still yields a record that has the member, which is how the list gets its filler
// entries; getAddMsgIDStrList skips those when reading.
HSharedPtr messageRecord(const QString& messageId)
{
    HSharedPtr record(new CHIntent());
    record->amm(kMessageId, messageId);
    return record;
}

} // namespace

// Clears the old list, stores the new one in the settings, then syncs to the manager. With
// `split`, "a,,b" becomes three arguments, the middle one empty, so positions are kept; without it
// the text stays one argument.
int CToviInterface::SetAdditionalMessageID(QString messageId, QString args, bool split)
{
    // The methods called below lock m_mutex again on this thread, so it has to be recursive;
    // holding it here keeps other callers out between the clear and the write.
    Lock lock(m_mutex);
    HSharedPtr first = messageRecord(messageId);
    if (!args.isEmpty())
        first->amm(QStringLiteral("MessageArgs"),
                   split ? args.split(QLatin1Char(','), Qt::KeepEmptyParts) : QStringList{args});
    HIntentList list{first};
    // One real record is followed by nine blank ones.
    while (list.size() < kRecords)
        list.append(messageRecord(QString()));

    // With false only the settings are touched; the manager's InstallState is left to the sync
    // below. The outcome does not stop the write.
    clearAdditionalMessageIDNS(false);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Additional Messsage id is = %1").arg(messageId));
    const int written = setHIntentList(ZORBTOOLS_SETTINGS_NS, kAdditionalMessageIds, list);
    if (written != RC_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to set additional message\n"));
        return written;
    }
    // Asks for the full state, not just the message ID, by a whole-page PUT. A result other than
    // RC_OK does not take the list back out of the settings.
    const int mirrored = syncZorbToolstoOS(false, true);
    if (mirrored != RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to sync data from KAVO namespace to HALYARD namespace\n"));
    return mirrored;
}

// Whole documents are PUT only over copies just fetched, so that nothing
// written there since the cache was read is undone.
int CToviInterface::clearAdditionalMessageIDNS(bool alsoManager)
{
    Lock lock(m_mutex);
    const int fetched = m_adapter.getZorbToolsSettingsNS(m_settings);
    if (fetched != RC_OK) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Unable to read the KAVO settings name space, its additional message "
                                               "IDs are not cleared (retCode = %1)").arg(fetched));
        return fetched;
    }
    m_settings.removeMember(kAdditionalMessageIds);
    const int cleared = m_adapter.putZorbToolsSettingsNS(m_settings);
    // From here on, each early return reports the settings PUT; the manager's result is returned
    // only once its own PUT is tried.
    if (!alsoManager)
        return cleared;
    bool ok = false;
    const QString requestor = m_tool.gs(kRequestor, ok);
    if (!ok || !(same(requestor, kHalyard) || same(requestor, "ZORBE Halyard")))
        return cleared;
    HSharedPtr page;
    if (m_adapter.executeRawGetCommand(kServerSettingsUri, page) != RC_OK)
        return cleared;
    const HSharedPtr installState = page->gh(kInstallState, ok);
    if (!installState)
        return cleared;
    installState->removeMember(kAdditionalMessageIds);
    page->amm(kInstallState, installState);
    return m_adapter.executeRawPutCommand(page, kServerSettingsUri);
}

int CToviInterface::syncMessageIDtoHalyard(COperatingSystemSettingsNS& controllerCopy)
{
    Lock lock(m_mutex);
    if (!isOverWriteOSSettingsNSState(controllerCopy, m_serverSettings)) {
        KAVO_LOG(CLogger::WARN,
                 QStringLiteral("State in HALYARD name space is pending/uninitialized; skipping update to HALYARD\n"));
        return RC_FAILURE;
    }
    bool ok = false;
    // A missing InstallState is only logged: `ok` is set anew by the next read, so the message ID
    // alone decides whether to go on.
    if (!m_serverSettings.gh(kInstallState, ok))
        KAVO_LOG(CLogger::INFO, QStringLiteral("InstallState is NUll\n"));
    const QString messageId = m_settings.gs(kMessageId, ok);
    if (!ok)
        return RC_FAILURE;
    HSharedPtr state = messageRecord(messageId);
    state->amm(kTimestamp, getVantorCurrentTime());
    return setHIntent(OS_SETTINGS_NS, kInstallState, state);
}

// The stamp is UTC to the whole second, so a second call within the same second finds an equal
// cached value: setString sends nothing and still returns RC_OK.
void CToviInterface::setLastOperationTime()
{
    Lock lock(m_mutex);
    KAVO_LOG(CLogger::INFO, QStringLiteral("Setting Last Operation Time"));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    if (setString(ZORBTOOLS_NS, QStringLiteral("LastOperationTime"), now) == RC_OK)
        KAVO_LOG(CLogger::INFO, QStringLiteral("Last Operation Time is set to %1").arg(now));
    else
        KAVO_LOG(CLogger::WARN, QStringLiteral("Setting Last Operation Time is failed"));
}
