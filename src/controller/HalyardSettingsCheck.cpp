/*
 * Decides whether a server-settings document can be acted on by passing each member name through a
 * chain of tests. validate() hands top-level names to topMemberPasses(), which sends InstallState
 * on to installStatePasses() and from there, member by member, to stateMemberPasses(). Only
 * members that are present get tested, so none is required: an InstallState without a State
 * passes. No state is kept between calls.
 */
#include "HalyardSettingsCheck.h"

#include "CLogger.h"
#include "RetCode.h"

#include <QStringList>

namespace {

const QStringList kInstallTypes = {"FirmwareOnly", "FirmwareAndOSDrivers", "FirmwareOnlyOffline"};
// A new state must be added here before a document carrying it can pass, since a word outside the
// list refuses the whole document.
const QStringList kStates = {"Uninitialized", "NotFound",     "Pending",     "Staging",
                             "Staged",        "StageFailed",  "Installing",  "InstalledPendingReboot",
                             "InstallFailed", "Activating",   "Activated",   "ActivationFailed",
                             "ScheduleFailed", "Scheduled"};
// Members taken by name whatever they hold.
const QStringList kAnyValue = {"ApplianceUri", "BaselineUri", "BaselineUriTimestamp", "InstallSchedule",
                               "EnableVantorQueuedUpdates", "Modified", "Name", "Type", "@odata.type"};
const QStringList kAnyValueInState = {"MessageID", "AdditionalMessageIDs", "InstalledStateTimestamp",
                                      "InstallOrStageOccurredViaMode"};

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A member read as text and logged under `label`; accepted when it reads and
// is one of the words.
bool textIn(const CHIntent& record, const QString& member, const char* label, const QStringList& words)
{
    bool ok = false;
    const QString value = record.getStringMember(member, ok);
    // Logged before the decision, so a refused value can be found in the log next to its read
    // result.
    KAVO_LOG(CLogger::INFO, QStringLiteral("%1=%2, ok=%3\n").arg(QLatin1String(label), value).arg(ok ? 1 : 0));
    return ok && words.contains(value, Qt::CaseInsensitive);
}

} // namespace

int HalyardSettingsCheck::validate(const CHIntent& serverSettings)
{
    for (const QString& member : serverSettings.getMemberList()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("member=%1\n").arg(member));
        // A fault inside InstallState gives two ERROR lines: first the inner member's name, then
        // InstallState itself from here.
        if (!topMemberPasses(serverSettings, member)) {
            KAVO_LOG(CLogger::ERROR, QStringLiteral("KAVO cannot understand member %1 on zorbserversettings\n").arg(member));
            return RC_FAILURE;
        }
    }
    return RC_OK;
}

bool HalyardSettingsCheck::topMemberPasses(const CHIntent& document, const QString& member)
{
    // The stored type decides, not the value: false passes, while the text "true" is refused.
    if (same(member, "ForceInstall"))
        return document.type(member) == QMetaType::Bool;
    if (same(member, "InstallState"))
        return installStatePasses(document, member);
    if (same(member, "InstallType"))
        return textIn(document, member, "installType", kInstallTypes);
    // The last resort for names without a rule of their own. A name found in no list is refused,
    // so a new member must be added to kAnyValue or given a branch above.
    return kAnyValue.contains(member, Qt::CaseInsensitive);
}

bool HalyardSettingsCheck::installStatePasses(const CHIntent& document, const QString& member)
{
    bool ok = false;
    const HSharedPtr installState = document.getHIntentMember(member, ok);
    // An InstallState that does not read as a child record is refused here, which also guards the
    // dereferences below. An empty child passes, as the loop then has nothing to refuse.
    if (!ok || !installState)
        return false;
    for (const QString& name : installState->getMemberList()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("installStateMember=%1\n").arg(name));
        if (!stateMemberPasses(*installState, name)) {
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("KAVO cannot understand member %1 in InstallState on zorbserversettings\n").arg(name));
            return false;
        }
    }
    return true;
}

bool HalyardSettingsCheck::stateMemberPasses(const CHIntent& installState, const QString& member)
{
    if (same(member, "State"))
        return textIn(installState, member, "osSettingsStateStr", kStates);
    // These names are accepted only inside InstallState; a MessageID at the top level is refused,
    // because kAnyValue does not hold it.
    return kAnyValueInState.contains(member, Qt::CaseInsensitive);
}
