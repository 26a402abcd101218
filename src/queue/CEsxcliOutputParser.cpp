/*
 * Turns the console text of an ESXCLI run into an exit status and a message id. process() stores
 * the trimmed text and takes one of two paths by component type. Install output is recognised by
 * its first line, split into attributes or one error text, and then judged by known phrases; the
 * other type yields a single digit that calculateMessageId() maps to an id. Both paths leave their
 * outcome in exitStatus and messageId, which getDeployResults() hands out while resultsValid is
 * set.
 */
#include "CEsxcliOutputParser.h"

#include "CLogger.h"
#include "GlobalConstants.h"
#include "RetCode.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The two result headers differ only by the colon and are judged alike; the two error headers have
// free text below them instead of "name: value" lines.
enum Header { ResultWithColon = 0, Result = 1, InstallationError = 2, DependencyError = 3 };

bool contains(const QString& text, const char* part)
{
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

} // namespace

CEsxcliOutputParser::CEsxcliOutputParser()
{
    // The keys are matched whole and with regard to case against a first line whose white space
    // was simplified, so a new key must be written with single spaces and none at its ends.
    headerTable.insert(QStringLiteral("Installation Result:"), ResultWithColon);
    headerTable.insert(QStringLiteral("Installation Result"), Result);
    headerTable.insert(QStringLiteral("[InstallationError]"), InstallationError);
    headerTable.insert(QStringLiteral("[DependencyError]"), DependencyError);
}

int CEsxcliOutputParser::process(const QString& output, componentType type)
{
    // Set before parsing, so getDeployResults() also answers after a failed process(). The 100 and
    // UpdateFailed set next remain the outcome for an unknown component type.
    resultsValid = true;
    setResult(100, UpdateFailed);
    consoleOutput = output.trimmed();
    switch (type) {
    case EsxcliInstall:
        if (extractHeaderString() != RC_OK || extractAttributes() != RC_OK)
            return RC_FAILURE;
        calculateDeployResults();
        return RC_OK;
    case ExitStatusLine:
        extractExitStatusAndCalculateMessageId();
        return RC_OK;
    }
    KAVO_LOG(CLogger::ERROR, QStringLiteral("ESXCLI console output from an unknown component type is provided"));
    return RC_FAILURE;
}

int CEsxcliOutputParser::getDeployResults(int& status, QString& name) const
{
    if (!resultsValid)
        return RC_FAILURE;
    status = exitStatus;
    name = messageId;
    return RC_OK;
}

// Call this before the object parses another install output: extractAttributes() adds result lines
// to those already held, so an old "Message" would stand in for one the new output lacks. The
// status and id keep their values but are no longer handed out.
void CEsxcliOutputParser::clearResults()
{
    headerString.clear();
    attributes.clear();
    errorText.clear();
    resultsValid = false;
}

void CEsxcliOutputParser::calculateMessageId(int status, QString& name)
{
    exitStatus = status;
    calculateMessageId();
    name = messageId;
}

void CEsxcliOutputParser::calculateMessageId()
{
    // Statuses without a case of their own, such as 4 or 7, become UpdateFailed.
    switch (exitStatus) {
    case 0: messageId = UpdateSuccessOnly; break;
    case 1: messageId = UpdateRebootRequired; break;
    case 2:
    case 3: messageId = UpToDate; break;
    case 5: messageId = UpdateCancelled; break;
    case 6: messageId = UpdateDependencyFailure; break;
    case 100: messageId = UpdateInternalError; break;
    default: messageId = UpdateFailed; break;
    }
}

// Sets the pair directly, past the mapping above, so the two can differ: an unchanged host without
// a reboot gets 2 with UpdateSuccessOnly, while the mapping gives UpToDate for 2.
void CEsxcliOutputParser::setResult(int status, const QString& name)
{
    exitStatus = status;
    messageId = name;
}

QString CEsxcliOutputParser::consoleOutputText() const
{
    return QStringLiteral("ESXCLI console output is : %1").arg(consoleOutput);
}

int CEsxcliOutputParser::extractHeaderString()
{
    // process() has trimmed the text, so this is its first line that is not blank. Empty output
    // gives an empty header, which is not in the table and ends as status 7.
    headerString = consoleOutput.section(QLatin1Char('\n'), 0, 0).simplified();
    if (headerTable.contains(headerString))
        return RC_OK;
    setResult(7, UpdateFailed);
    KAVO_LOG(CLogger::ERROR,
             QStringLiteral("ESXCLI console output has an unknown header string = [%1]").arg(headerString));
    KAVO_LOG(CLogger::INFO, consoleOutputText());
    return RC_FAILURE;
}

int CEsxcliOutputParser::extractAttributes()
{
    QStringList lines = consoleOutput.split(QLatin1Char('\n'));
    lines.removeFirst();
    const int header = headerTable.value(headerString, -1);
    if (header == InstallationError || header == DependencyError) {
        // Joined into one line with single spaces, so that a phrase the console broke across lines
        // is still found.
        errorText = lines.join(QLatin1Char('\n')).simplified();
        attributes.clear();
        return RC_OK;
    }
    for (const QString& line : lines) {
        const QString simple = line.simplified();
        const QStringList parts = simple.split(QLatin1Char(':'));
        if (parts.size() < 2) {
            KAVO_LOG(CLogger::INFO, QStringLiteral("Ignoring line [%1]").arg(simple));
            continue;
        }
        // Only the first colon separates: "Message: a: b" is stored as "Message" with the value
        // "a: b".
        attributes.insert(parts.first().simplified(), parts.mid(1).join(QLatin1Char(':')).simplified());
    }
    errorText.clear();
    return RC_OK;
}

// RC_OK means that the header was known, not that the update worked; a failed update shows only in
// the status and id.
int CEsxcliOutputParser::calculateDeployResults()
{
    switch (headerTable.value(headerString, -1)) {
    case ResultWithColon:
    case Result: {
        // A missing "Message" reads as empty and ends as status 7; a missing "Reboot Required"
        // counts as no reboot.
        const QString message = attributes.value(QStringLiteral("Message"));
        const bool reboot = attributes.value(QStringLiteral("Reboot Required")).compare(
                                QLatin1String("true"), Qt::CaseInsensitive) == 0;
        // A required reboot outweighs both kinds of success: "Operation finished successfully"
        // gives 0, but 1 with "Reboot Required: true".
        if (contains(message, "Host is not changed"))
            setResult(reboot ? 1 : 2, reboot ? UpdateRebootRequired : UpdateSuccessOnly);
        else if (contains(message, "Operation finished successfully") || contains(message, "update completed successfully"))
            setResult(reboot ? 1 : 0, reboot ? UpdateRebootRequired : UpdateSuccessOnly);
        else {
            setResult(7, UpdateFailed);
            KAVO_LOG(CLogger::ERROR,
                     QStringLiteral("ESXCLI console output Message string [%1] does not match known values")
                         .arg(message));
            KAVO_LOG(CLogger::INFO, consoleOutputText());
        }
        return RC_OK;
    }
    case InstallationError:
        if (contains(errorText, "Could not find a trusted signer")) {
            setResult(100, UpdateInvalidFile);
        } else {
            setResult(7, UpdateFailed);
            KAVO_LOG(CLogger::ERROR, QStringLiteral("ESXCLI console output has an unknown installation error"));
            KAVO_LOG(CLogger::INFO, consoleOutputText());
        }
        return RC_OK;
    case DependencyError:
        if (contains(errorText, "change the host acceptance level")) {
            setResult(6, UpdateDependencyFailure);
        } else {
            setResult(7, UpdateFailed);
            KAVO_LOG(CLogger::ERROR, QStringLiteral("ESXCLI console output has an unknown dependency error"));
            KAVO_LOG(CLogger::INFO, consoleOutputText());
        }
        return RC_OK;
    }
    return RC_FAILURE;
}

int CEsxcliOutputParser::extractExitStatusAndCalculateMessageId()
{
    static const QRegularExpression pattern(QStringLiteral("Exit Status: ([0-9])"));
    const QRegularExpressionMatch match = pattern.match(consoleOutput);
    if (match.hasMatch()) {
        // "Exit Status: 5" is cut after the colon to "5", which then maps to UpdateCancelled.
        exitStatus = match.captured(0).section(QLatin1Char(':'), 1).trimmed().toInt();
    } else {
        // 7 has no case in the mapping, so a text without a status ends as UpdateFailed, still
        // with RC_OK returned.
        exitStatus = 7;
        KAVO_LOG(CLogger::ERROR, QStringLiteral("ESXCLI console output does not have exit status"));
        KAVO_LOG(CLogger::INFO, consoleOutputText());
    }
    calculateMessageId();
    return RC_OK;
}
