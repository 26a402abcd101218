#pragma once
// Reads what `esxcli software vib install` prints for one offline bundle and
// decides the installation's exit status and update-result name; also maps
// any exit status (a firmware program's too) to its update-result name.
// The installer owns one parser and reuses it: clearResults, process, then
// getDeployResults for every component.
//
//   exit status   name                        meaning
//   0             "Success"                   installed
//   1             "SystemResetRequired"       installed, the host must reboot
//   2, 3          "AlreadyUpToDate"           nothing to install
//   4, 7, other   "UpdateFailed"              failed, or no known result
//   5             "UpdateCancelled"
//   6             "UpdateDependencyFailure"
//   100           "InternalError"             starting value
// The install-output decision sets its own pair in two rows: "Host is not
// changed" gives 2 with "Success", an untrusted signer 100 with
// "UpdateInvalidFile".
#include <QMap>
#include <QString>

class CEsxcliOutputParser
{
public:
    // What produced the output: esxcli's install (the one the installer
    // hands in), or a tool that ends its output with "Exit Status: <digit>".
    enum componentType : int { EsxcliInstall = 0, ExitStatusLine = 1 };

    CEsxcliOutputParser();

    // Parses one output: 0 when it was understood, 1 otherwise (the results
    // are then valid all the same: 7 or 100 with "UpdateFailed").
    int process(const QString& output, componentType type);
    // 0 with the results of the last process; 1 (outputs untouched) when
    // none was run since clearResults.
    int getDeployResults(int& status, QString& name) const;
    // Forgets the parse: header, attributes and error text, and the
    // results' validity (the status and name themselves stay).
    void clearResults();
    // The name of `status` by the table above; both kept as the results.
    void calculateMessageId(int status, QString& name);
    void calculateMessageId();

private:
    int extractHeaderString();
    int extractAttributes();
    int calculateDeployResults();
    int extractExitStatusAndCalculateMessageId();
    // The INFO line of the whole output that follows each failure's ERROR
    // line.
    QString consoleOutputText() const;
    void setResult(int status, const QString& name);

    QString consoleOutput;               // the output being parsed, trimmed
    QString headerString;                // its first line, white space simplified
    QMap<QString, int> headerTable;      // the known headers: 0, 1 result, 2 installation, 3 dependency error
    QMap<QString, QString> attributes;   // "name: value" lines of a result output
    QString errorText;                   // the body of an error output, simplified
    int exitStatus = 100;                // the parsed exit status
    QString messageId;                   // the update-result name of exitStatus
    bool resultsValid = false;           // process ran since the last clearResults
};
