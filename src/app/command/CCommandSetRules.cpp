// The SET key table with the rule that checks (and sometimes rewrites) the
// value of each key. The command line accepts only the public keys; the
// settings-file readers accept the internal keys as well; the namespace
// document checks run single rules on stored values.
#include "CCommand.h"
#include "SetKeyTable.h"

#include "ConstexprText.h"
#include "VeskSecurity.h"

#include <iterator>

namespace {

// A decimal integer within [low, high]; a text that is not a number is
// refused like a number out of range.
bool inRange(const QString& value, int low, int high, bool quiet)
{
    // An empty text, "12.5" or a number too large for int leaves this false and ends in the same
    // message as a value out of range.
    bool isNumber = false;
    const int number = value.toInt(&isNumber, 10);
    if (isNumber && number >= low && number <= high)
        return true;
    CCommand::printAndLogMessage(
        QString("Invalid options: Value given is out of range (%1-%2)").arg(low).arg(high), quiet);
    return false;
}

bool isOneOf(const QString& value, const QStringList& allowed)
{
    return allowed.contains(value, Qt::CaseInsensitive);
}

// Every comma-separated item (empty items included) is one of the allowed.
bool everyItemOneOf(const QString& value, const QStringList& allowed)
{
    // An empty value splits into one empty item and "ALL," into "ALL" and an empty one. As the
    // allowed lists hold no empty name, both are refused.
    for (const QString& item : value.split(',', Qt::KeepEmptyParts)) {
        if (!isOneOf(item, allowed))
            return false;
    }
    return true;
}

// Hands the verdict back unchanged, so that a rule can check, report and answer in one expression.
bool acceptedOrSay(bool accepted, const QString& message, bool quiet)
{
    if (!accepted)
        CCommand::printAndLogMessage(message, quiet);
    return accepted;
}

// The value is a reference because all rules share one signature; this one leaves it as typed, so
// "true" and "TRUE" are both stored unchanged.
bool trueOrFalse(QString& value, bool quiet)
{
    return acceptedOrSay(isOneOf(value, {"TRUE", "FALSE"}), "Invalid options: Supported values are true or false",
                         quiet);
}

// Both limits are inclusive in these three rules. For the polling interval, counted in minutes by
// its key, 1440 is one day: 1440 passes and 1441 is refused.
bool pollingInterval(QString& value, bool quiet) { return inRange(value, 2, 1440, quiet); }
bool rebootDelay(QString& value, bool quiet) { return inRange(value, 60, 3600, quiet); }
bool stageRetryCount(QString& value, bool quiet) { return inRange(value, 0, 10, quiet); }

bool mode(QString& value, bool quiet)
{
    return acceptedOrSay(isOneOf(value, {"AUTOSTAGE", "AUTODEPLOY", "AUTODEPLOYREBOOT", "ONDEMAND"}),
                         "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot",
                         quiet);
}

bool stagingDirectory(QString& value, bool quiet)
{
    // Only emptiness is checked; whether the directory exists is not tested here.
    return acceptedOrSay(!value.isEmpty(), "Invalid options: Staging directory path cannot be empty", quiet);
}

bool force(QString& value, bool quiet)
{
    // An accepted list that contains ALL comes back shortened to "ALL", so the caller must store
    // the value after this call, not before.
    return acceptedOrSay(CCommand::validateForceValues(value),
                         QString("Invalid options: Supported values are %1, %2, %3, %4, %5 or %6")
                             .arg("DOWNGRADE", "REWRITE", "FIRMWARE", "SOFTWARE", "ALL", "None"),
                         quiet);
}

bool optionalComponents(QString& value, bool quiet)
{
    return acceptedOrSay(CCommand::validateOptionalComponents(value),
                         QString("Invalid options: Supported values are %1, %2, %3, or %4")
                             .arg("SNMP", "BRUME", "WBEM", "None"),
                         quiet);
}

bool rebootAction(QString& value, bool quiet)
{
    // "yes" and "no" are accepted besides the three values the message names, and are stored as
    // typed.
    return acceptedOrSay(isOneOf(value, {"yes", "no", "IFNEEDED", "ALWAYS", "NEVER"}),
                         "Invalid options: Supported values for rebootaction are Always, Never or IfNeeded", quiet);
}

bool rebootMessage(QString& value, bool quiet)
{
    // The length counts UTF-16 units, so a character outside the basic plane counts twice. An
    // empty message passes.
    return acceptedOrSay(value.length() <= 256,
                         QString("Invalid options: Maximum allowed length for rebootmessage is %1 characters").arg(256),
                         quiet);
}

bool baselineUri(QString& value, bool quiet)
{
    // Looks only at the beginning and end of the text, ignoring case; nothing is contacted. "None"
    // is accepted in place of a URI.
    return acceptedOrSay(value.compare("None", Qt::CaseInsensitive) == 0
                             || ((value.startsWith("http://", Qt::CaseInsensitive)
                                  || value.startsWith("https://", Qt::CaseInsensitive))
                                 && value.endsWith(".iso", Qt::CaseInsensitive)),
                         "Invalid options: Baselineuri value must start with http/https and end with .iso", quiet);
}

// Refused without a message.
bool occurredMode(QString& value, bool /*quiet*/)
{
    return value.isEmpty()
        || isOneOf(value, {"DeployedInAutoMode", "DeployedInOnDemandMode", "StagedInAutoMode", "StagedInOnDemandMode",
                           "StagedInOnDemandVantorQueuedMode", "StagedInAutoVantorQueuedMode",
                           "DeployedInOnDemandVantorQueuedMode", "DeployedInAutoVantorQueuedMode", "None"});
}

bool rebootAllowed(QString& value, bool quiet)
{
    // Yes and no are rewritten before the common check, which knows only true and false. "yes"
    // leaves as "True", while "true" stays as typed.
    if (value.compare("YES", Qt::CaseInsensitive) == 0)
        value = "True";
    else if (value.compare("NO", Qt::CaseInsensitive) == 0)
        value = "False";
    return trueOrFalse(value, quiet);
}

// A rule receives no key id, so this function and the next each supply their own to the shared
// login check.
bool vantorUserName(QString& value, bool quiet)
{
    return CCommand::validateVantorLogin(SET_VANTORUSERNAME, value, quiet);
}

bool vantorPassword(QString& value, bool quiet)
{
    return CCommand::validateVantorLogin(SET_VANTORPASSWORD, value, quiet);
}

// Being constexpr, this can run inside the static_assert below, so a lower-case key name stops the
// build. Such a key could not be set, because the command line upper-cases the typed key before
// looking it up.
constexpr bool upperCase(const char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            return false;
    return true;
}

template <std::size_t N>
constexpr bool namesUpperCaseAndUnique(const SetKeyEntry (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!upperCase(rows[i].name))
            return false;
        // Each name is compared with the rows before it, which covers every pair once. A repeated
        // name within one scope would overwrite the earlier id when the lookup tables are filled.
        for (std::size_t j = 0; j < i; ++j)
            if (constexprText::same(rows[j].name, rows[i].name))
                return false;
    }
    return true;
}

using Scope = SetKeyScope;
using Page = SetKeyPage;

// A row's position is part of its meaning: the key with id n must be row n - 1, as find indexes
// the array directly. The scope decides whether the command line accepts the key. A null rule
// means that validateValuesSetCommandParam lets any value through.
constexpr SetKeyEntry kRows[] = {
    {SET_POLLINGINTERVALINMINUTES, "POLLINGINTERVALINMINUTES", Scope::Public, &pollingInterval, Page::Tool},
    {SET_MODE, "MODE", Scope::Public, &mode, Page::Tool},
    {SET_STAGINGDIRECTORY, "STAGINGDIRECTORY", Scope::Public, &stagingDirectory, Page::Tool},
    {SET_FORCE, "FORCE", Scope::Public, &force, Page::Settings},
    {SET_IGNOREWARNINGS, "IGNOREWARNINGS", Scope::Public, &trueOrFalse, Page::Settings},
    {SET_OPTIONALCOMPONENTS, "OPTIONALCOMPONENTS", Scope::Public, &optionalComponents, Page::Settings},
    {SET_ACTION, "ACTION", Scope::Public, &rebootAction, Page::Settings},
    {SET_REBOOTMESSAGE, "REBOOTMESSAGE", Scope::Public, &rebootMessage, Page::Settings},
    {SET_REBOOTDELAY, "REBOOTDELAY", Scope::Public, &rebootDelay, Page::Settings},
    {SET_BASELINEURI, "BASELINEURI", Scope::Public, &baselineUri, Page::Settings},
    {SET_SAVELOGS, "SAVELOGS", Scope::Public, &trueOrFalse, Page::Settings},
    {SET_STAGERETRYCOUNT, "STAGERETRYCOUNT", Scope::Public, &stageRetryCount, Page::Settings},
    {SET_TPMBYPASSFLAG, "TPMBYPASSFLAG", Scope::Public, &trueOrFalse, Page::Settings},
    {SET_OPERATIONREQUESTOR, "OPERATIONREQUESTOR", Scope::SelfUpdate, nullptr, Page::Tool},
    {SET_ISSELFUPDATE, "ISSELFUPDATE", Scope::SelfUpdate, nullptr, Page::Tool},
    {SET_SELFUPDATESTATUS, "SELFUPDATESTATUS", Scope::SelfUpdate, nullptr, Page::Tool},
    {SET_KAVOCOMPNAME, "KAVOCOMPNAME", Scope::SelfUpdate, nullptr, Page::Tool},
    {SET_ZORBMIRELPID, "ZORBMIRELPID", Scope::SelfUpdate, nullptr, Page::Tool},
    {SET_REQUESTSTATUS, "REQUESTSTATUS", Scope::SelfUpdate, nullptr, Page::Settings},
    {SET_BASELINEVERSION, "BASELINEVERSION", Scope::SelfUpdate, nullptr, Page::Settings},
    {SET_INSTALLSTAGEOCCURREDMODE, "INSTALLSTAGEOCCURREDMODE", Scope::Public, &occurredMode, Page::Settings},
    {SET_VERIFY, "VERIFY", Scope::SelfUpdate, nullptr, Page::Tool},
    {SET_REBOOTALLOWED, "REBOOTALLOWED", Scope::Public, &rebootAllowed, Page::Settings},
    {SET_ENABLEVANTORQUEUEDUPDATES, "ENABLEVANTORQUEUEDUPDATES", Scope::Public, &trueOrFalse, Page::Settings},
    {SET_VANTORUSERNAME, "VANTORUSERNAME", Scope::Public, &vantorUserName, Page::None},
    {SET_VANTORPASSWORD, "VANTORPASSWORD", Scope::Public, &vantorPassword, Page::None},
    {SET_DIRECTDEPLOY, "DIRECTDEPLOY", Scope::Internal, nullptr, Page::Settings},
};
static_assert(holdsEveryKeyInOrder(kRows), "one row per SET key, ids 1 to kSetKeyCount in order");
static_assert(namesUpperCaseAndUnique(kRows), "key names are upper case and name one key each");

} // namespace

const SetKeyEntry* SetKeyTable::begin() { return std::begin(kRows); }
const SetKeyEntry* SetKeyTable::end() { return std::end(kRows); }

const SetKeyEntry* SetKeyTable::find(int id)
{
    // Id 1 maps to row 0. Ids below 1 or above kSetKeyCount give null, which callers must test
    // before using the row.
    return id >= 1 && id <= kSetKeyCount ? &kRows[id - 1] : nullptr;
}

// Splits the rows in two: Public keys go to the first table, both SelfUpdate and Internal keys to
// the second. DIRECTDEPLOY thus lands in the second, and the SET rule, which searches the first,
// refuses it.
void CCommand::initSetCommandParamHash(QHash<QString, int>& publicTable, QHash<QString, int>& internalTable)
{
    publicTable.clear();
    internalTable.clear();
    for (const SetKeyEntry* row = SetKeyTable::begin(); row != SetKeyTable::end(); ++row)
        (row->scope == SetKeyScope::Public ? publicTable : internalTable).insert(row->name, row->id);
}

// True does not prove that the key exists, so a caller must establish that first, as the SET rule
// does with its table lookup. The value may have been rewritten on return.
bool CCommand::validateValuesSetCommandParam(int id, QString& value, bool quiet)
{
    const SetKeyEntry* row = SetKeyTable::find(id);
    return !row || !row->rule || row->rule(value, quiet);  // no rule: 0, the internal ids, beyond the table
}

bool CCommand::validateValuesSpecialSetCommandParam(int id, QString& /*value*/, bool allowInternal,
                                                    bool /*quiet*/)
{
    const SetKeyEntry* row = SetKeyTable::find(id);
    // The value plays no part. With allowInternal set, VERIFY is accepted, but DIRECTDEPLOY is
    // not, since its scope is Internal rather than SelfUpdate.
    return row && row->scope == SetKeyScope::SelfUpdate && allowInternal;
}

bool CCommand::validateVantorLogin(int id, const QString& value, bool quiet)
{
    const SetKeyEntry* row = SetKeyTable::find(id);
    // The limit applies to encoded bytes, not characters: ten "ü" count as 20. The message shows
    // the key in lower case, and an id without a row gives an empty name instead of a null access.
    return acceptedOrSay(value.toUtf8().size() <= int(VESK_CREDENTIAL_MAX_LENGTH),
                         QString("Invalid options: Maximum allowed length for %1 is %2 bytes")
                             .arg(QString::fromLatin1(row ? row->name : "").toLower())
                             .arg(VESK_CREDENTIAL_MAX_LENGTH),
                         quiet);
}


// A refused value is left untouched. In an accepted one ALL covers the other items, so
// "firmware,all" becomes "ALL", while "SOFTWARE,firmware" stays exactly as typed.
bool CCommand::validateForceValues(QString& value)
{
    if (!everyItemOneOf(value, {"None", "ALL", "SOFTWARE", "FIRMWARE", "REWRITE", "DOWNGRADE"}))
        return false;
    if (value.split(',').contains("ALL", Qt::CaseInsensitive))
        value = "ALL";
    return true;
}

bool CCommand::validateOptionalComponents(QString& value)
{
    // Unlike the force rule, this rewrites nothing: "snmp,WBEM" is accepted and kept in that form.
    return everyItemOneOf(value, {"None", "WBEM", "BRUME", "SNMP"});
}
