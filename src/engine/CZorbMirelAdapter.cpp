// The engine adapter object, its exit-code tables and where the engine's
// reports lie.
#include "CZorbMirelAdapter.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "EngineNames.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFile>

using namespace EngineNames;

CZorbMirelAdapter::CZorbMirelAdapter(QString engineDirectory, QString sourcePath, CToviInterface& namespaceInterface,
                                     CToviAdapter& restAdapter, bool offlineEnvironment, bool debranded)
    : sourcePath(sourcePath),
      engineDirectory(engineDirectory),
      namespaceInterface(namespaceInterface),
      restAdapter(restAdapter),
      offlineEnvironment(offlineEnvironment),
      debranded(debranded)
{
    // The order matters to compareZorbMirelFiles(), which stops at the first name it can't find in
    // the engine folder, its x64 folder or x64/rest. The unbranded list also demands the three
    // REST files.
    if (debranded)
        requiredEngineFiles << BRISELNAME << ZORBMIRELBINARY_DEBRANDED << BRISELDLLNAME << kServiceDebranded
                            << GATHERLOGS_SCRIPT << QStringLiteral("vantorrest") << QStringLiteral("vantorrest_vesk.so")
                            << QStringLiteral("redfish.conf");
    else
        requiredEngineFiles << BRISELNAME << ZORBMIRELBINARY << BRISELDLLNAME << kServiceBranded << GATHERLOGS_SCRIPT;
}

CZorbMirelAdapter::~CZorbMirelAdapter() = default;

QString CZorbMirelAdapter::traceText(const char* operation)
{
    // The empty second argument consumes the %2 marker, which would otherwise stay in the logged
    // line.
    return QStringLiteral("In CZorbMirelAdapter::%1():%2\n").arg(QLatin1String(operation), QString());
}

QString CZorbMirelAdapter::x64Folder() const
{
    return QDir(engineDirectory + QStringLiteral("/x64")).absolutePath();
}

QString CZorbMirelAdapter::engineProgram() const
{
    return QDir(x64Folder()).absoluteFilePath(debranded ? ZORBMIRELBINARY_DEBRANDED : ZORBMIRELBINARY);
}

double CZorbMirelAdapter::engineVersionNumber() const
{
    // Before the version check has run, the string is empty and the result is 0.0. Callers
    // comparing with 8.1 then treat the engine as an older one, so prepareInputFileContents()
    // leaves out the login block.
    bool ok = false;
    const double number = engineVersion.toDouble(&ok);
    return ok ? number : 0.0;
}

namespace {

// A Linux exit status keeps only the low eight bits, so a negative code comes back as 256 plus
// that code: -3 arrives as 253. Codes that aren't negative repeat the same number in both columns.
struct ExitCodeRow
{
    int exitCode;         // as the engine ends; the negative forms as QProcess sees them on other hosts
    int alternative;      // the same result's other spelling
    RetCode result;
    const char* nodeStatus;
};

const ExitCodeRow kExitCodes[] = {
    {0, 0, RC_ENGINE_SUCCESS, "Success"},
    {1, 1, RC_ENGINE_SUCCESS_REBOOT_REQUIRED, "SuccessRebootRequired"},
    {3, 3, RC_ENGINE_UP_TO_DATE, "UptoDate"},
    {-1, 255, RC_ENGINE_GENERAL_FAILURE, "GeneralFailure"},
    {-2, 254, RC_ENGINE_BAD_PARAMETER, "BadParameter"},
    {-3, 253, RC_COMPONENT_FAILED_TO_DEPLOY, "FailedToRunComponent"},
    {-4, 252, RC_FAILURE, "CommandFailed"},
};

// The pointer refers to the static table and stays valid. It is null for an unlisted code such as
// 2, so callers must test it first.
const ExitCodeRow* rowOf(int exitCode)
{
    for (const ExitCodeRow& row : kExitCodes)
        if (row.exitCode == exitCode || row.alternative == exitCode)
            return &row;
    return nullptr;
}

} // namespace

RetCode CZorbMirelAdapter::validateCommandResponse(int exitCode)
{
    KAVO_LOG(CLogger::INFO, traceText("validateCommandResponse"));
    const ExitCodeRow* row = rowOf(exitCode);
    // An unlisted code gives the same result as -4 or 252; only the node status text tells the two
    // apart.
    return row ? row->result : RC_FAILURE;
}

QString CZorbMirelAdapter::convertToToviNodeStatus(int exitCode)
{
    KAVO_LOG(CLogger::INFO, traceText("convertToToviNodeStatus"));
    const ExitCodeRow* row = rowOf(exitCode);
    return QLatin1String(row ? row->nodeStatus : "Unknown");
}

QString CZorbMirelAdapter::getDefaultDirectoryFilePath(bool debranded)
{
    return debranded ? kNodeLogFolderDebranded : kNodeLogFolderBranded;
}

QString CZorbMirelAdapter::getPathToInstallDetailsXML(bool debranded)
{
    // absolutePath() drops a trailing slash, so exactly one separator precedes the file name.
    return QDir(getDefaultDirectoryFilePath(debranded)).absolutePath() + QStringLiteral("/")
        + (debranded ? kInstallDetailsDebranded : kInstallDetailsBranded);
}

int CZorbMirelAdapter::removeInstallDetailsXML(bool debranded)
{
    const QString path = getPathToInstallDetailsXML(debranded);
    CGlobal::deleteFile(path);
    // Success is judged by the file's absence, not by the deletion's answer, so a report that
    // never existed gives RC_OK.
    return QFileInfo::exists(path) ? RC_FAILURE : RC_OK;
}

int CZorbMirelAdapter::removeExecutionDetailsXMLs()
{
    const QDir folder(kEngineLogFolder);
    int result = RC_OK;
    // One failed deletion doesn't stop the loop: the remaining reports are still tried and the
    // failure is kept. An empty or missing folder gives RC_OK.
    for (const QString& name : folder.entryList({kExecutionDetailsPattern}, QDir::Files | QDir::System))
        if (!CGlobal::deleteFile(folder.absoluteFilePath(name)))
            result = RC_FAILURE;
    return result;
}
