// The report object, its line layout and where its lines go, and the choice
// of the inventory report after the status lines.
#include "CZorbToolsReport.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"
#include "RegistryMessage.h"
#include "RetCode.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Pad width for label and value alike. formatLine negates it because a negative field width makes
// QString::arg left-align, which puts the fill after the text.
constexpr int kColumn = 40;

} // namespace

// Both references are stored, not copied, so the interface and the adapter must outlive the
// report. A failed open does not stop the report: it is logged here, and the file stays closed for
// printReportMessage to test.
CZorbToolsReport::CZorbToolsReport(CToviInterface& namespaces, CToviAdapter& adapter, QString reportFileName,
                                   bool writeToFile)
    : m_namespaces(namespaces), m_adapter(adapter), m_reportFileName(reportFileName), m_writeToFile(writeToFile),
      m_reportFile(reportFileName)
{
    initializeReportContent();
    if (m_writeToFile && !m_reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        KAVO_LOG(CLogger::ERROR, QStringLiteral("Failed to open %1 for writing").arg(m_reportFileName));
}

CZorbToolsReport::~CZorbToolsReport()
{
    if (m_reportFile.isOpen())
        m_reportFile.close();
}

void CZorbToolsReport::initializeReportContent()
{
    m_reportContent.reset(new CHIntent());
    // Seeding these labels lets a status step return early, as readSchedule does without a date,
    // and still leave an empty value to print.
    for (const char* label : {"System Update Manager", "Update Manager URL", "Task Status", "Baseline URI",
                              "Baseline Version", "Mode of Operation", "Optional Components", "Schedule",
                              "Scheduled Status", "Current Vantor Time in UTC"})
        m_reportContent->amm(QString::fromLatin1(label), QString());
    // readOptions writes Yes and has no branch for No, so the default has to be set here.
    m_reportContent->amm(QStringLiteral("Force Deploy"), QStringLiteral("No"));
}

QString CZorbToolsReport::formatLine(const QString& label, const QString& value)
{
    // "Schedule" with "None" gives 8 letters and 32 dots, the colon and blank, then 4 letters and
    // 36 blanks: 82 characters in all.
    return QStringLiteral("%1: %2").arg(label, -kColumn, QLatin1Char('.')).arg(value, -kColumn, QLatin1Char(' '));
}

void CZorbToolsReport::displayOneLine(QString label, QString value)
{
    printReportMessage(formatLine(label, value));
}

void CZorbToolsReport::displayOneLineComponentReport(QString label)
{
    bool ok = false;
    displayOneLine(label, m_reportContent->gs(label, ok));
}

void CZorbToolsReport::printReportMessage(QString text)
{
    if (!m_writeToFile) {
        CGlobal::printOnConsole(text, true);
        return;
    }
    if (m_reportFile.isOpen()) {
        m_reportFile.write(text.toUtf8());
        m_reportFile.write("\n", 1);
    }
}

// Looks at the message IDs and not at the status; printResults tests for Scheduled first and calls
// this only then.
bool CZorbToolsReport::scheduledForRetry()
{
    QString retryId;
    CGlobal::getRedfishMessageID(RC_RETRY_STAGE_AT_SCHEDULE_TIME, retryId);
    const QStringList ids = CToviInterface::getAddMsgIDStrList(
        m_namespaces.getHIntentList(ZORBTOOLS_SETTINGS_NS, QStringLiteral("AdditionalMessageIDs")));
    return ids.contains(retryId, Qt::CaseInsensitive);
}

void CZorbToolsReport::printResults(bool offline)
{
    // Must come first: it sets m_requestStatus, which the comparisons below use, and fills the
    // content that the display step prints.
    readStatusFields(offline);
    displayStatusFields();
    if (m_namespaces.isPendleMode()) {
        KAVO_LOG(CLogger::INFO, QStringLiteral("Pendle Mode : Fetch Vantor task queue directly"));
        return;
    }
    const auto is = [this](const char* state) {
        return m_requestStatus.compare(QLatin1String(state), Qt::CaseInsensitive) == 0;
    };
    const bool scheduled = is("Scheduled");
    const bool retry = scheduled && scheduledForRetry();
    // The deploy form is the fallback, so a status that matches no name below, even an empty one,
    // gets the full inventory.
    FormatType format = DeployResults;
    // A Scheduled request without the retry ID is taken by this branch, so the bare "scheduled"
    // that ends the next condition can only mean a retry.
    if (is("Staged") || is("Installing") || (scheduled && !retry))
        format = StagingResults;
    else if (is("Idle") || is("Pending") || is("Staging") || is("StageFailed") || is("ScheduleFailed") || scheduled)
        return;
    // The read has to precede the display, which dereferences the content created there. When it
    // finds no summary member, not even the heading is printed.
    if (readInventoryReport(format))
        displayInventoryReport(format);
}

QString CZorbToolsReport::getResolutionForMessageID(QString messageId, bool withMessage, bool engineRegistry)
{
    const QString path =
        engineRegistry
            ? QDir(m_namespaces.getString(ZORBTOOLS_NS, QStringLiteral("StagingDirectory")))
                  .absoluteFilePath(QStringLiteral("MIRELRegistryEN.json"))
            : QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(REGISTRY_EN);
    return registryResolution(path, messageId, withMessage);
}
