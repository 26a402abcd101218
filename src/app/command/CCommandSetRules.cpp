// The SET keys with their fixed ids, and the rule that checks (and sometimes
// rewrites) the value of each. The command line accepts only the public keys;
// the settings-file readers accept the internal keys as well; the namespace
// document checks run single rules on stored values.
#include "CCommand.h"

#include "VeskSecurity.h"

namespace {

// A decimal integer within [low, high]; a text that is not a number is
// refused like a number out of range.
bool inRange(const QString& value, int low, int high, bool quiet)
{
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
    for (const QString& item : value.split(',', Qt::KeepEmptyParts)) {
        if (!isOneOf(item, allowed))
            return false;
    }
    return true;
}

bool acceptedOrSay(bool accepted, const QString& message, bool quiet)
{
    if (!accepted)
        CCommand::printAndLogMessage(message, quiet);
    return accepted;
}

} // namespace

void CCommand::initSetCommandParamHash(QHash<QString, int>& publicTable, QHash<QString, int>& internalTable)
{
    publicTable.clear();
    internalTable.clear();
    publicTable = {
        {"POLLINGINTERVALINMINUTES", 1}, {"MODE", 2}, {"STAGINGDIRECTORY", 3}, {"FORCE", 4},
        {"IGNOREWARNINGS", 5}, {"OPTIONALCOMPONENTS", 6}, {"ACTION", 7}, {"REBOOTMESSAGE", 8},
        {"REBOOTDELAY", 9}, {"BASELINEURI", 10}, {"SAVELOGS", 11}, {"STAGERETRYCOUNT", 12},
        {"TPMBYPASSFLAG", 13}, {"INSTALLSTAGEOCCURREDMODE", 21}, {"REBOOTALLOWED", 23},
        {"ENABLEVANTORQUEUEDUPDATES", 24}, {"VANTORUSERNAME", 25}, {"VANTORPASSWORD", 26},
    };
    internalTable = {
        {"OPERATIONREQUESTOR", 14}, {"ISSELFUPDATE", 15}, {"SELFUPDATESTATUS", 16},
        {"KAVOCOMPNAME", 17}, {"ZORBMIRELPID", 18}, {"REQUESTSTATUS", 19},
        {"BASELINEVERSION", 20}, {"VERIFY", 22}, {"DIRECTDEPLOY", 27},
    };
}

bool CCommand::validateValuesSetCommandParam(int id, QString& value, bool quiet)
{
    const QString trueOrFalse = "Invalid options: Supported values are true or false";
    switch (id) {
    case 1: return inRange(value, 2, 1440, quiet);
    case 2:
        return acceptedOrSay(isOneOf(value, {"AUTOSTAGE", "AUTODEPLOY", "AUTODEPLOYREBOOT", "ONDEMAND"}),
                             "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot",
                             quiet);
    case 3:
        return acceptedOrSay(!value.isEmpty(), "Invalid options: Staging directory path cannot be empty", quiet);
    case 4:
        return acceptedOrSay(validateForceValues(value),
                             QString("Invalid options: Supported values are %1, %2, %3, %4, %5 or %6")
                                 .arg("DOWNGRADE", "REWRITE", "FIRMWARE", "SOFTWARE", "ALL", "None"),
                             quiet);
    case 5:
    case 11:
    case 13:
    case 24:
        return acceptedOrSay(isOneOf(value, {"TRUE", "FALSE"}), trueOrFalse, quiet);
    case 6:
        return acceptedOrSay(validateOptionalComponents(value),
                             QString("Invalid options: Supported values are %1, %2, %3, or %4")
                                 .arg("SNMP", "BRUME", "WBEM", "None"),
                             quiet);
    case 7:
        return acceptedOrSay(isOneOf(value, {"yes", "no", "IFNEEDED", "ALWAYS", "NEVER"}),
                             "Invalid options: Supported values for rebootaction are Always, Never or IfNeeded",
                             quiet);
    case 8:
        return acceptedOrSay(value.length() <= 256,
                             QString("Invalid options: Maximum allowed length for rebootmessage is %1 characters")
                                 .arg(256),
                             quiet);
    case 9: return inRange(value, 60, 3600, quiet);
    case 10:
        return acceptedOrSay(value.compare("None", Qt::CaseInsensitive) == 0
                                 || ((value.startsWith("http://", Qt::CaseInsensitive)
                                      || value.startsWith("https://", Qt::CaseInsensitive))
                                     && value.endsWith(".iso", Qt::CaseInsensitive)),
                             "Invalid options: Baselineuri value must start with http/https and end with .iso",
                             quiet);
    case 12: return inRange(value, 0, 10, quiet);
    case 21:
        // Refused without a message.
        return value.isEmpty()
            || isOneOf(value, {"DeployedInAutoMode", "DeployedInOnDemandMode", "StagedInAutoMode",
                               "StagedInOnDemandMode", "StagedInOnDemandVantorQueuedMode",
                               "StagedInAutoVantorQueuedMode", "DeployedInOnDemandVantorQueuedMode",
                               "DeployedInAutoVantorQueuedMode", "None"});
    case 23:
        if (value.compare("YES", Qt::CaseInsensitive) == 0)
            value = "True";
        else if (value.compare("NO", Qt::CaseInsensitive) == 0)
            value = "False";
        return acceptedOrSay(isOneOf(value, {"TRUE", "FALSE"}), trueOrFalse, quiet);
    case 25:
    case 26:
        return validateVantorLogin(id, value, quiet);
    default:
        return true;  // no rule: 0, the internal ids, 27 and beyond
    }
}

bool CCommand::validateValuesSpecialSetCommandParam(int id, QString& /*value*/, bool allowInternal,
                                                    bool /*quiet*/)
{
    switch (id) {
    case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 22:
        return allowInternal;
    default:
        return false;
    }
}

bool CCommand::validateVantorLogin(int id, const QString& value, bool quiet)
{
    return acceptedOrSay(value.toUtf8().size() <= int(VESK_CREDENTIAL_MAX_LENGTH),
                         QString("Invalid options: Maximum allowed length for %1 is %2 bytes")
                             .arg(id == 25 ? "vantorusername" : "vantorpassword")
                             .arg(VESK_CREDENTIAL_MAX_LENGTH),
                         quiet);
}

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
    return everyItemOneOf(value, {"None", "WBEM", "BRUME", "SNMP"});
}
