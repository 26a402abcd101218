#pragma once
// CZorbToolsReport: the status report and, after it, the inventory report,
// printed on the console or into a results file. It only reads: every value
// comes from the namespace documents through CToviInterface, the controller's
// security state through CToviAdapter, and the user-facing texts of message
// IDs from a message registry file (the tool's own beside the program, or
// the deployment engine's in the staging directory). It writes nothing back.
//
// A report object lives for one call: built on the caller's stack, asked
// once to printResults, destroyed.
//
//   printResults(offline)
//     readStatusFields     every status value into the report content; a
//                          missing or mistyped member raises the namespace
//                          interface's std::runtime_error here, before any
//                          line is printed
//     displayStatusFields  the status lines in their fixed order
//     then, by request status (letter case ignored):
//       queued mode (83 to 86)            nothing more
//       Staged, Installing, Scheduled     the staging inventory (FormatType 0),
//         (Scheduled without the retry-at-schedule-time message ID)
//       Idle, Pending, Staging, StageFailed, ScheduleFailed,
//         Scheduled with that ID           nothing more
//       any other                          the deploy inventory (FormatType 1)
//
// Line layout, of every labelled line of both reports: the label padded with
// "." to 40 characters, ": ", the value padded with blanks to 40 characters;
// nothing is cut. A line goes to the console, or into the results file in
// UTF-8 ended by "\n" (dropped when the file could not be opened, which is
// logged once).
//
// Secrets: the baseline URI and the manager's URL are shown with any login
// in them masked.
#include "CHIntent.h"

#include <QFile>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CToviAdapter;
class CToviInterface;

class CZorbToolsReport
{
public:
    // The form of the inventory report.
    enum FormatType {
        StagingResults = 0,   // the summary without "IsInstallerSuccess" and "NodeStatus", components
                              // without "DeploymentResult" and "PreviousInstalledVersion"
        DeployResults = 1,    // everything
    };

    // With writeToFile the results file is opened (truncated) for the lines.
    CZorbToolsReport(CToviInterface& namespaces, CToviAdapter& adapter, QString reportFileName, bool writeToFile);
    ~CZorbToolsReport();
    CZorbToolsReport(const CZorbToolsReport&) = delete;
    CZorbToolsReport& operator=(const CZorbToolsReport&) = delete;

    void printResults(bool offline);

    // ---- Status report (CZorbToolsReportStatus.cpp) -----------------------
    void readStatusFields(bool offline);
    void displayStatusFields();
    // The "User Action Needed" text by mode, requestor and request state: 0
    // when decided (possibly empty), 1 when a failure state found no
    // resolution text (`text` then untouched).
    int getUserActionNeededFromModeAndState(bool offline, QString& text);

    // ---- Lines ------------------------------------------------------------
    // The layout of one labelled line.
    static QString formatLine(const QString& label, const QString& value);
    void displayOneLine(QString label, QString value);
    // The line of a report content member, its value read as text.
    void displayOneLineComponentReport(QString label);
    void printReportMessage(QString text);

    // ---- Inventory report (CZorbToolsReportInventory.cpp) -----------------
    // A new inventory content from "SystemInventory": true when it holds any
    // summary member of the form.
    bool readInventoryReport(FormatType format);
    void displayInventoryReport(FormatType format);
    // Software and driver components into the first list, firmware into the
    // second, as records of the seven shown members (empty when missing);
    // components of any other type are logged and left out.
    void createTypeList(HIntentList components, HIntentList& softwareAndDrivers, HIntentList& firmware);
    void displayComponentList(QString title, HIntentList& components, FormatType format);

    // ---- Message registries ---------------------------------------------
    // The entry's "Resolution" (with withMessage, its "Message" followed by
    // the resolution, or the message alone for a resolution "None") from the
    // tool's registry or the engine's; "" when nothing is found, each
    // problem logged once as an ERROR. The file is read on every call.
    QString getResolutionForMessageID(QString messageId, bool withMessage, bool engineRegistry);

private:
    void initializeReportContent();
    // Status steps (CZorbToolsReportStatus.cpp).
    QString taskStatusText(bool offline);
    void readManager(const QString& requestor);
    void readOptions();
    void readSchedule();
    void readUserAction(bool offline);
    void readCurrentOperation(bool offline);
    // The failure road of the user action: 0 with `text`, or 1.
    int failureResolution(QString& text);
    // The status is "Scheduled" and the message IDs hold the retry at
    // schedule time.
    bool scheduledForRetry();

    CToviInterface& m_namespaces;            // source of every namespace member
    CToviAdapter& m_adapter;                 // source of the controller's security state
    // The status fields, label to value: string members but for "Polling
    // Interval In Minutes" (integer) and "EnableVantorQueuedUpdates" (bool).
    QSharedPointer<CHIntent> m_reportContent;
    // What readInventoryReport copied; null until then.
    QSharedPointer<CHIntent> m_inventoryContent;
    QString m_requestStatus;                 // Settings "RequestStatus" as readStatusFields read it
    QString m_reportFileName;
    bool m_writeToFile;                      // lines into the file, else onto the console
    QFile m_reportFile;                      // open while the object lives, when writing to a file
};
