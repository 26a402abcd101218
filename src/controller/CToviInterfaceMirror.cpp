// The namespace interface's mirror of the program's request state into the
// infrastructure manager's InstallState, with the guard that keeps a
// manager's new request and an uninitialized page from being overwritten.
#include "CToviInterface.h"

#include "CLogger.h"
#include "CToviAdapter.h"
#include "GlobalConstants.h"
#include "HalyardWords.h"
#include "RetCode.h"

#include <optional>

using namespace HalyardWords;

namespace {

// The State of the document's InstallState; nullopt when either is missing.
std::optional<QString> stateOf(const CHIntent& document)
{
    bool ok = false;
    const HSharedPtr installState = document.gh(kInstallState, ok);
    if (!installState)
        return std::nullopt;
    const QString state = installState->gs(kState, ok);
    return ok ? std::optional<QString>(state) : std::nullopt;
}

// The failure state of the program's request when the manager changed its
// own under it; none for a request that is neither staging, installing nor
// activating.
std::optional<QString> failureStateOf(const QString& requestStatus)
{
    static const struct
    {
        const char* status;
        const char* failure;
    } table[] = {
        {"Staging", "StageFailed"},       {"Staged", "StageFailed"},
        {"Installing", "InstallFailed"},  {"InstalledPendingReboot", "InstallFailed"},
        {"Activating", "ActivateFailed"}, {"Activated", "ActivateFailed"},
    };
    for (const auto& row : table) {
        if (same(requestStatus, row.status))
            return QString::fromLatin1(row.failure);
    }
    return std::nullopt;
}

// The guard over the manager's page `fresh`: its state may be overwritten
// unless it is "Uninitialized" or a "Pending" that the cached page did not
// hold yet (a new request); never when it cannot be read.
bool mayOverwrite(const CHIntent& fresh, const CHIntent& cached)
{
    const std::optional<QString> state = stateOf(fresh);
    KAVO_LOG(CLogger::INFO, QStringLiteral("stateStr=%1\n").arg(state.value_or(QString())));
    if (!state)
        return false;
    if (!same(*state, "Pending"))
        return !same(*state, "Uninitialized");
    const std::optional<QString> old = stateOf(cached);
    KAVO_LOG(CLogger::INFO, QStringLiteral("oldStateStr=%1\n").arg(old.value_or(QString())));
    return old && same(*old, "Pending");
}

const char* const kRefused =
    "State in HALYARD name space is pending/uninitialized; skipping update to HALYARD\n";

} // namespace

int CToviInterface::syncZorbToolstoOS(bool messageOnly, bool viaPut)
{
    Lock lock(m_mutex);
    bool ok = false;
    initialize(ZORBTOOLS_SETTINGS_NS);
    const QString requestStatus = m_settings.gs(kRequestStatus, ok);
    initialize(ZORBTOOLS_NS);
    const QString requestor = m_tool.gs(kRequestor, ok);
    if (!ok || !same(requestor, kHalyard)) {
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Operation requestor is not HALYARD; skipping update to HALYARD namespace"));
        return RC_OK;
    }
    COperatingSystemSettingsNS fresh;
    if (m_adapter.getOperatingSystemSettingsNS(fresh) != RC_OK) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Failed to read OS Settings name space"));
        return RC_FAILURE;
    }
    if (compareOSSettingsNSState(fresh, m_serverSettings) == 0) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("No state mismatch in HALYARD"));
        if (messageOnly)
            syncMessageIDtoHalyard(fresh);
        else
            setHalyardState(fresh, false, viaPut);
        return RC_OK;
    }
    KAVO_LOG(CLogger::INFO, QStringLiteral("State mismatch in HALYARD detected"));
    if (const std::optional<QString> failed = failureStateOf(requestStatus)) {
        const int result = setString(ZORBTOOLS_SETTINGS_NS, kRequestStatus, *failed);
        if (result != RC_OK)
            return result;
        KAVO_LOG(CLogger::INFO,
                 QStringLiteral("Successfully set the requestStatus in KAVO settings to %1").arg(*failed), 7);
    }
    setHalyardState(fresh, false, viaPut);
    return RC_STATE_CHANGED_IN_SERVER_SETTINGS;
}

int CToviInterface::setHalyardState(COperatingSystemSettingsNS& controllerCopy, bool force, bool viaPut)
{
    Lock lock(m_mutex);
    if (!force && !isOverWriteOSSettingsNSState(controllerCopy, m_serverSettings)) {
        KAVO_LOG(CLogger::INFO, kRefused);
        return RC_FAILURE;
    }
    bool ok = false;
    const HSharedPtr cachedState = m_serverSettings.gh(kInstallState, ok);
    if (!cachedState)
        KAVO_LOG(CLogger::INFO, QStringLiteral("InstallState is NUll\n"));
    const HIntentList messageIds = m_settings.ghl(kAdditionalMessageIds, ok);
    const QString via = m_settings.gs(kViaMode, ok);
    const QString requestStatus = m_settings.gs(kRequestStatus, ok);
    const QString messageId = m_settings.gs(kMessageId, ok);
    if (!ok)
        return RC_FAILURE;

    HSharedPtr state(new CHIntent());
    state->amm(kState, requestStatus);
    state->amm(kMessageId, messageId);
    if (cachedState && cachedState->hasMember(kAdditionalMessageIds))
        state->amm(kAdditionalMessageIds, messageIds);
    if (cachedState && cachedState->hasMember(kViaMode))
        state->amm(kViaMode, via);
    state->amm(kTimestamp, getVantorCurrentTime());
    if (!viaPut)
        return setHIntent(OS_SETTINGS_NS, kInstallState, state);

    // The page is written whole: only over a copy just read, so that nothing
    // the manager keeps in it (its baseline, install type, schedule) is lost,
    // and only where the guard lets the program over that very copy: the
    // manager may have placed a new request since `controllerCopy` was read.
    HSharedPtr page;
    const int read = m_adapter.executeRawGetCommand(kServerSettingsUri, page);
    if (read != RC_OK) {
        KAVO_LOG(CLogger::WARN, QStringLiteral("Unable to read the HALYARD name space, its InstallState is not "
                                               "written (retCode = %1)").arg(read));
        return read;
    }
    if (!force && !mayOverwrite(*page, m_serverSettings)) {
        KAVO_LOG(CLogger::INFO, kRefused);
        return RC_FAILURE;
    }
    page->removeMember(kInstallState);
    page->amm(kInstallState, state, true);
    return m_adapter.executeRawPutCommand(page, kServerSettingsUri);
}

bool CToviInterface::isOverWriteOSSettingsNSState(COperatingSystemSettingsNS& controllerCopy,
                                                  COperatingSystemSettingsNS& cached)
{
    Lock lock(m_mutex);
    return mayOverwrite(controllerCopy, cached);
}

int CToviInterface::compareOSSettingsNSState(COperatingSystemSettingsNS& controllerCopy,
                                             COperatingSystemSettingsNS& cached)
{
    Lock lock(m_mutex);
    const std::optional<QString> fresh = stateOf(controllerCopy);
    const std::optional<QString> old = stateOf(cached);
    if (!fresh || !old)
        return -1;
    return QString::compare(*fresh, *old, Qt::CaseInsensitive);
}
