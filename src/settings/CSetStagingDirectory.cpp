// The move of the staging folder. Root runs what it stages there and the
// folder is emptied before each refill, so the new folder must pass the
// staging-folder rule (CGlobal::prepareStagingDirectory), neither folder
// may hold the other, and the previous one is removed only when the rule
// accepts its name and it is no link.
#include "CSetCommandExecutor.h"

#include "CGlobal.h"
#include "CLogger.h"
#include "CToviInterface.h"
#include "GlobalConstants.h"

#include <QDir>
#include <QFileInfo>

#define LOG(type, message) CLogger::postGlobal(CLogger::type, "src/setcommandexecutor", __LINE__, (message))

namespace {

// One folder is the other or lies inside it (names compared as cleaned,
// letter case counting, and as the file system resolves them).
bool nested(const QString& one, const QString& other)
{
    const auto inside = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() && (a == b || a.startsWith(b == "/" ? b : b + "/"));
    };
    const QString a = QDir::cleanPath(one), b = QDir::cleanPath(other);
    const QString ra = QFileInfo(a).canonicalFilePath(), rb = QFileInfo(b).canonicalFilePath();
    return inside(a, b) || inside(b, a) || inside(ra, rb) || inside(rb, ra);
}

bool isEmptyFolder(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

bool CSetCommandExecutor::setStagingDirectory(const QString& previous, const QString& directory, CHIntent& tool,
                                              QString& buffer, bool& moved)
{
    if (directory == previous) {
        printUserMessage(QString("Set StagingDirectory: %1\n").arg(directory), false, true, Information, 0);
        return true;
    }
    const QString state = toviInterface().getString(ZORBTOOLS_SETTINGS_NS, "RequestStatus");
    if (directory.startsWith('\\')) {
        buffer += "Failed to set StagingDirectory: Target directory cannot be a UNC path\n";
        return false;
    }
    const QString notAllowed = QString("Failed to set StagingDirectory: Target directory %1 is not allowed\n").arg(directory);
    QString why;
    if (!CGlobal::checkStagingDirectory(directory, why) || nested(directory, previous)) {
        LOG(ERROR, why.isEmpty() ? QString("%1 and %2 hold one another").arg(directory, previous) : why);
        buffer += notAllowed;
        return false;
    }
    const bool existed = QFileInfo::exists(directory);
    if (!CGlobal::prepareStagingDirectory(directory, why)) {
        LOG(ERROR, why);
        buffer += QFileInfo::exists(directory) ? notAllowed
                                               : QStringLiteral("Failed to set StagingDirectory: Target directory could "
                                                                "not be created\n");
        return false;
    }
    // A folder made here goes again when the move fails.
    const auto undo = [&]() {
        if (!existed)
            CGlobal::removeFolder(directory);
        return false;
    };
    if (!m_import && !m_selfUpdate && !isEmptyFolder(directory)) {
        buffer += "Failed to set StagingDirectory: Target directory is not empty\n";
        return false;
    }
    if (state.compare("Staged", Qt::CaseInsensitive) == 0 || state.compare("Scheduled", Qt::CaseInsensitive) == 0
        || state.compare("InstalledPendingReboot", Qt::CaseInsensitive) == 0) {
        if (!CGlobal::copyFolder(previous, directory, {}, true, false, false, {}, 0)) {
            buffer += "Failed to set StagingDirectory: Copy operation Failed\n";
            return undo();
        }
        buffer += QString("Staged components moved to %1\n").arg(directory);
    }
    if (!tool.amm("StagingDirectory", directory)) {
        buffer += "Failed to set StagingDirectory\n";
        return undo();
    }
    buffer += QString("Set StagingDirectory: %1\n").arg(directory);
    moved = true;
    return true;
}

void CSetCommandExecutor::removePreviousStagingDirectory(const QString& previous)
{
    if (!QFileInfo::exists(previous) && !QFileInfo(previous).isSymLink())
        return;
    QString why;
    const bool removable = CGlobal::checkStagingDirectory(previous, why);
    if (!removable)
        LOG(ERROR, why);
    if (removable && CGlobal::removeFolder(previous))
        printUserMessage(QString("Previous staging directory %1 deleted").arg(previous), true, true, Information, 0);
    else
        printUserMessage(QString("Failed to remove previous staging directory %1").arg(previous), true, true, Error, 0);
}
