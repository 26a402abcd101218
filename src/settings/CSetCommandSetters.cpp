// The setters of the SET parameters: each stores one value in a working
// copy of the tool's namespace or of "Settings" and appends its message to
// the run's buffer. The staging folder's setter is in CSetStagingDirectory.cpp.
#include "CSetCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviAdapter.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "MemberNames.h"

namespace {

bool is(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Both bounds are allowed values. A refusal leaves its reason in the buffer, so the caller only
// has to return false; 1441 for the polling interval yields "(2-1440)".
bool inRange(int value, int low, int high, const char* name, QString& buffer)
{
    if (value >= low && value <= high)
        return true;
    buffer += QString("Failed to set %1: Value given is out of range (%2-%3)\n").arg(name).arg(low).arg(high);
    return false;
}

// The state-dependent text of the two list setters.
QString listMessage(const QString& state, const QString& label, const QString& value, const QString& later)
{
    // A staged request was built with the old choice, so the text asks for a new stage command and
    // `later` is not used. The ForceOptions label is spelled as plain words in the middle of the
    // sentence.
    if (is(state, "staged"))
        return QString("Set %1: %2\nCurrent deploy status is staged. For %3 to take effect reissue the stage command\n")
            .arg(label, value, label == "ForceOptions" ? QStringLiteral("force options") : label);
    if (is(state, "pending"))
        return QString("Set %1: %2\n").arg(label, value);
    return QString("Set %1: %2\n%3\n").arg(label, value, later);
}

// The mode change's event for the audit writer; the change is logged by the
// caller, beside it.
void postModeEvent(const QString& text)
{
    // Without a logger the event is dropped and the mode change goes on.
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(text, 0, QString(), false, 3, 1);
}

} // namespace

bool CSetCommandExecutor::setPollingInterval(int minutes, CHIntent& tool, QString& buffer)
{
    // The range test stands first, so a value outside 2 to 1440 never reaches the settings.
    if (!inRange(minutes, 2, 1440, "PollingIntervalInMinutes", buffer) || !tool.amm("PollingIntervalInMinutes", minutes))
        return false;
    buffer += QString("Set PollingIntervalInMinutes : %1\n").arg(minutes);
    return true;
}

bool CSetCommandExecutor::setStageRetryCount(int count, CHIntent& settings, QString& buffer)
{
    // Zero is a valid count, and 10 is the highest one stored.
    if (!inRange(count, 0, 10, "StageRetryCount", buffer) || !settings.amm("StageRetryCount", count))
        return false;
    buffer += QString("Set StageRetryCount: %1\n").arg(count);
    return true;
}

// The service is not touched here: the two flags tell the caller which step to run. They are only
// ever set to true, so the caller must pass them in as false.
bool CSetCommandExecutor::setMode(const QString& newMode, CHIntent& tool, QString& buffer, bool& registerService,
                                  bool& deregisterService)
{
    const QString stored = toviInterface().getString(ZORBTOOLS_NS, "Mode");
    // Nothing is stored and the result is false, although nothing failed: the caller has no change
    // to save.
    if (stored.compare(newMode, Qt::CaseInsensitive) == 0) {
        printUserMessage(QString("Mode already set to %1").arg(newMode), true, true, Information, 0);
        return false;
    }
    // "auto" is looked for anywhere in the name, so AutoStage, AutoDeploy and AutoDeployReboot all
    // count. A change between two of them leaves both booleans false, and the service is neither
    // registered nor removed.
    const bool toAutomatic = is(stored, "ondemand") && newMode.contains("auto", Qt::CaseInsensitive);
    const bool toOnDemand = stored.contains("auto", Qt::CaseInsensitive) && is(newMode, "ondemand");
    // The service follows the stored Mode only after it is written: a step
    // that cannot run now leaves the Mode as it is, so that the Mode never
    // names a service state the host does not have.
    if ((toAutomatic && !m_registerService->canRunNow()) || (toOnDemand && !m_deregisterService->canRunNow()))
        return false;
    // The flags, the event and CGlobal::isAuto follow only after this store succeeds; a failure
    // leaves them as they were.
    if (!tool.amm("Mode", newMode)) {
        buffer += "Failed to set Mode\n";
        return false;
    }
    buffer += QString("Set Mode: %1\n").arg(newMode);
    if (toAutomatic) {
        registerService = true;
        buffer += "Service will be registered and started\n";
        const QString change = QStringLiteral("KAVO's mode of operation is changing from OnDemand to Automatic");
        KAVO_LOG(CLogger::INFO, change);
        postModeEvent(change);
        // The running process switches its own mode here, without reading the Mode back.
        CGlobal::isAuto = true;
    } else if (toOnDemand) {
        deregisterService = true;
        buffer += "Service will be stopped and unregistered\n";
        const QString change = QStringLiteral("KAVO's mode of operation is changing from Automatic to OnDemand");
        KAVO_LOG(CLogger::INFO, change);
        postModeEvent(change);
        CGlobal::isAuto = false;
    }
    return true;
}

// Turns the words found in `value` into boolean switches of the object named by `object` and puts
// that object back into `settings`. Words that are not named keep their switch, so choices add up
// over several calls until "None" clears them.
bool CSetCommandExecutor::setListMembers(const QString& object, const QString& value, const WordMembers& words,
                                         bool allWord, CHIntent& settings)
{
    bool ok = false;
    const HSharedPtr options = settings.gh(object, ok);
    // An empty value is a failure and not a request to clear; "None" is the word for that.
    if (value.isEmpty() || !options)
        return false;
    // A switch is changed under the name the page holds it by, whatever its
    // letter case, and added under the word's own only when the page lacks it.
    const auto setMember = [&](const QString& member, bool on) {
        // The page may hold a member under more than one spelling; each gets the same value, so
        // they cannot disagree afterwards.
        QStringList names = MemberNames::held(*options, member);
        if (names.isEmpty())
            names << member;
        for (const QString& name : names)
            if (!options->amm(name, on))
                return false;
        return true;
    };
    // Substring tests, in this order: each word, then "ALL", last "None".
    const auto setAll = [&](bool on) {
        // The first switch that cannot be stored ends the walk, and the failure passes up through
        // setMember and setAll to the caller.
        for (const auto& word : words)
            if (!setMember(word.second, on))
                return false;
        return true;
    };
    // This loop only turns switches on. "downgrade,rewrite" sets Downgrade and Rewrite and leaves
    // FirmwareOnly as it was.
    for (const auto& word : words)
        if (value.contains(word.first, Qt::CaseInsensitive) && !setMember(word.second, true))
            return false;
    // "ALL" counts only for a list that allows it; otherwise it is passed over without an error.
    if (allWord && value.contains("ALL", Qt::CaseInsensitive) && !setAll(true))
        return false;
    // Being last, "None" wins over the words before it: "REWRITE,NONE" first turns Rewrite on and
    // then turns all the listed switches off.
    if (value.contains("None", Qt::CaseInsensitive) && !setAll(false))
        return false;
    // Reached only when each switch change succeeded; an early return above skips this store of
    // the whole object.
    return settings.amm(object, options);
}

bool CSetCommandExecutor::setInstallationOptions(const QString& value, CHIntent& settings, QString& buffer)
{
    const QString state = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    // The words are matched as parts of the value, so "FirmwareOnly" as well as "FIRMWARE" sets
    // FirmwareOnly. The user's name for this setting is ForceOptions, which the messages use,
    // while the stored object is InstallationOptions.
    if (!setListMembers("InstallationOptions", value,
                        {{"DOWNGRADE", "Downgrade"}, {"REWRITE", "Rewrite"}, {"FIRMWARE", "FirmwareOnly"},
                         {"SOFTWARE", "SoftwareOnly"}},
                        true, settings)) {
        buffer += "Failed to set ForceOptions\n";
        return false;
    }
    buffer += listMessage(state, "ForceOptions", value, "Force options will take effect during next stage/deploy operation");
    return true;
}

bool CSetCommandExecutor::setOptionalComponents(const QString& value, CHIntent& settings, QString& buffer)
{
    const QString state = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    // allWord is false here, so "ALL" selects nothing and each component must be named; "None"
    // still turns all three off.
    if (!setListMembers("OptionalComponents", value, {{"BRUME", "BRUME"}, {"SNMP", "SNMP"}, {"WBEM", "WBEM"}}, false,
                        settings)) {
        buffer += "Failed to set OptionalComponents\n";
        return false;
    }
    buffer += listMessage(state, "OptionalComponents", value,
                          "OptionalComponents settings will take effect during next stage/deploy operation");
    return true;
}

// An empty action, an empty message or a negative delay means that part was not given and its
// stored value stays. A delay of 0 is a real value and is stored.
bool CSetCommandExecutor::setRebootOptions(const QString& action, const QString& message, int delay,
                                           CHIntent& settings, QString& buffer)
{
    bool ok = false;
    const HSharedPtr options = settings.gh("RebootOptions", ok);
    QString text;
    // `stored` carries success from step to step: once it is false, the later parts and the final
    // store are skipped.
    bool stored = options != nullptr;
    if (stored && !action.isEmpty()) {
        stored = options->amm("Action", action);
        text += QString("Set RebootAction: %1\n").arg(action);
    }
    if (stored && !message.isEmpty()) {
        stored = options->amm("RebootMessage", message);
        text += QString("Set RebootMessage: %1\n").arg(message);
    }
    if (stored && delay >= 0) {
        stored = options->amm("DelaySeconds", delay);
        text += QString("Set RebootDelay: %1\n").arg(delay);
    }
    stored = stored && settings.amm("RebootOptions", options);
    // The lines gathered in `text` are shown only if everything was stored; otherwise the single
    // failure line replaces them. With an action, no message and a delay of 0, the buffer gets the
    // RebootAction and RebootDelay lines, then the closing note.
    buffer += stored ? text + "RebootOptions settings will take effect during the next activation operation\n"
                     : QStringLiteral("Failed to set RebootOptions\n");
    return stored;
}

bool CSetCommandExecutor::setUriBaseline(const QString& value, CHIntent& settings, QString& buffer, bool& pending,
                                         bool internal)
{
    // Cleared first, so that a failed store does not leave the caller with an earlier true.
    pending = false;
    if (!settings.amm("UriBaseline", value)) {
        buffer += "Failed to set Baseline URI\n";
        return false;
    }
    // The value has been stored as given; only this copy is masked, so the message does not show a
    // user name or password from the URI.
    QString shown = value;
    CGlobal::maskUsernameAndPassword(shown);
    buffer += QString("Set Baseline URI: %1\n").arg(shown);
    CToviInterface& tovi = toviInterface();
    const QString state = tovi.getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    const QString mode = tovi.getString(ZORBTOOLS_NS, "Mode");
    // The new baseline still awaits a command or the service only when the change is not internal,
    // not made in the pending state and not part of an import. In those three cases the stored
    // version is kept too.
    if (!internal && !is(state, "pending") && !m_import) {
        pending = true;
        // The write that empties UriBaselineVersion is an argument of the log call, so the log
        // line cannot be removed without losing it. Its failure is logged but does not fail the
        // setter.
        KAVO_LOG(CLogger::INFO, settings.amm("UriBaselineVersion", QString()) ? "Cleared Baseline version"
                                                                              : "Failed to clear Baseline version");
        buffer += mode.startsWith("Auto", Qt::CaseInsensitive)
                      ? "The Mode is already set to Auto. Service will pick up the new baseline setting automatically\n"
                      : "Issue stage/deploy/deployreboot command for the new baseline setting to take effect\n";
    }
    // A real baseline switches the queued updates off, while "None" leaves the flag alone. This
    // matches admitBaselineUri, which accepts a baseline other than "None" only with an empty task
    // queue. As above, the write sits inside the log call and cannot fail the setter.
    if (!is(value, "None") && tovi.getBool(ZORBTOOLS_SETTINGS_NS, "EnableVantorQueuedUpdates"))
        KAVO_LOG(CLogger::INFO,
                 settings.amm("EnableVantorQueuedUpdates", false) ? "Succesfully disabled enablevantorqueuedupdates flag"
                                                                  : "Failed to disable enablevantorqueuedupdates flag");
    return true;
}

bool CSetCommandExecutor::setEnableVantorQueuedUpdates(const QString& value, CHIntent& settings, QString& buffer)
{
    // The system is checked before the value is read, so on a lower release neither TRUE nor FALSE
    // is stored.
    if (!toviInterface().toviAdapter().isVrel10OrHigher()) {
        buffer += "Set enable Vantor queued flag is valid only on systems Vrel10 and above\n";
        return false;
    }
    // Every text other than "TRUE", in whatever letter case, is stored as false; setFlag, by
    // contrast, refuses unknown words.
    const bool on = is(value, "TRUE");
    const bool stored = settings.amm("EnableVantorQueuedUpdates", on);
    buffer += QString(stored ? "Successfully set Enable Vantor queued update to : %1\n"
                             : "Failed to set Enable Vantor queued update to : %1\n")
                  .arg(on ? "true" : "false");
    return stored;
}

bool CSetCommandExecutor::setRebootAllowed(const QString& value, CHIntent& settings, QString& buffer)
{
    // Read like the queued updates flag: "true" and "TRUE" give true, all else gives false.
    const bool on = is(value, "TRUE");
    const bool stored = settings.amm("RebootAllowed", on);
    buffer += QString(stored ? "Successfully set reboot allowed flag to : %1\n"
                             : "Failed to set reboot allowed flag to : %1\n")
                  .arg(on ? "true" : "false");
    return stored;
}

// Shared by the setters of SaveLogs, TpmByPassFlag and IgnoreWarnings. `member` is the name stored
// and `text` the name shown.
bool CSetCommandExecutor::setFlag(const QString& member, const QString& value, CHIntent& settings, QString& buffer,
                                  const QString& text)
{
    const bool on = is(value, "true");
    // Only "true" and "false" are accepted. With "yes" both tests fail, nothing is written and the
    // failure line is added, the same line a failed store gives.
    if ((on || is(value, "false")) && settings.amm(member, on)) {
        buffer += QString("Set %1: %2\n").arg(text, on ? "True" : "False");
        return true;
    }
    buffer += QString("Failed to set %1\n").arg(text);
    return false;
}

bool CSetCommandExecutor::setSaveLogs(const QString& value, CHIntent& settings, QString& buffer)
{
    return setFlag("SaveLogs", value, settings, buffer, "SaveLogs");
}

bool CSetCommandExecutor::setTpmByPassFlag(const QString& value, CHIntent& settings, QString& buffer)
{
    return setFlag("TpmByPassFlag", value, settings, buffer, "TpmByPassFlag");
}

bool CSetCommandExecutor::setIgnoreWarnings(const QString& value, CHIntent& settings, QString& buffer)
{
    return setFlag("IgnoreWarnings", value, settings, buffer, "IgnoreWarnings");
}

bool CSetCommandExecutor::setIsSelfUpdate(const QString& value, CHIntent& tool)
{
    const bool on = is(value, "true");
    // As in setFlag, another word stores nothing and returns false, but no message is added; the
    // caller learns of it from the result alone.
    return (on || is(value, "false")) && tool.amm("IsSelfUpdate", on);
}

bool CSetCommandExecutor::setZORBMIRELPID(const QString& value, CHIntent& tool)
{
    // The member is stored as a decimal number; text that is not one converts to 0, and 0 is
    // stored.
    return tool.amm("ZORBMIRELPID", value.toInt(nullptr, 10));
}

bool CSetCommandExecutor::setOperationRequestor(const QString& value, CHIntent& tool)
{
    // The text is stored unchecked. admitBaselineUri and admitEnableVantorQueuedUpdates compare
    // this member with fixed names, so a new spelling here changes what they admit.
    return tool.amm("OperationRequestor", value);
}

bool CSetCommandExecutor::setSelfUpdateStatus(const QString& value, CHIntent& tool)
{
    return tool.amm("SelfUpdateStatus", value);
}

bool CSetCommandExecutor::setKavoCompName(const QString& value, CHIntent& tool)
{
    return tool.amm("KavoCompName", value);
}

bool CSetCommandExecutor::setRequestStatus(const QString& value, CHIntent& settings)
{
    // This is the state that the admission and mode checks read, and they compare it with fixed
    // words. A word they do not know is accepted here and then matches none of their lists.
    return settings.amm("RequestStatus", value);
}

bool CSetCommandExecutor::setBaselineVersion(const QString& value, CHIntent& settings)
{
    // The same member that setUriBaseline empties when a new baseline is left pending, so a
    // version set before that call is lost.
    return settings.amm("UriBaselineVersion", value);
}

bool CSetCommandExecutor::setInstallStageOccuredMode(const QString& value, CHIntent& settings)
{
    KAVO_LOG(CLogger::INFO, QString("Setting occuredmode=%1").arg(value));
    // The text is stored as given; admitInstallStageOccurredMode keeps it from changing during
    // Staging and Installing.
    return settings.amm("InstallOrStageOccurredViaMode", value);
}

bool CSetCommandExecutor::setAutoVerify(const QString& value, CHIntent& tool)
{
    KAVO_LOG(CLogger::INFO, QString("Setting autoVerify=%1").arg(value));
    // Verify is stored as the text itself and not as a boolean, so a reader of the member has to
    // interpret the word.
    return tool.amm("Verify", value);
}

bool CSetCommandExecutor::setDirectDeploy(const QString& value, CHIntent& settings)
{
    // Everything but "true" turns it off, without a refusal. The log shows the outcome as 1 or 0,
    // while the member is stored as a boolean.
    const bool on = is(value, "true");
    KAVO_LOG(CLogger::INFO, QString("Setting DIRECT_DEPLOY=%1").arg(on ? 1 : 0));
    return settings.amm("DirectDeploy", on);
}
